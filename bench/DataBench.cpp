// Speed of the data layer, each figure beside a reference measured in the same run and printed as
// a ratio with its goal:
//   mds: load and save of a 100,000-row ".mds" table text against reading and splitting the same
//     lines (and joining and writing them) with no table at all (goal <= 3x); sort of the 100,000 rows
//     against std::sort of the split lines; filter on a flag against a copy of the matching split lines
//     (goal <= 3x); the table's memory a row against the row's text (goal <= 3x);
//   registry: 10,000 modules inserted in one transaction, listed, and one found by its identifier,
//     against the sqlite3 program running the same statements on a copy of the same file (goal <= 2x);
//   zip: save and load of a large configuration's entries through the program's archive against
//     "zip -P" and "unzip -P" of the same entries (goal <= 2x).
// Usage: data_bench [mds] [registry] [zip] (default: all)

#include "BenchGoal.h"
#include "Common/TLogger.h"
#include "platform/TDBHelper.h"
#include "platform/TMemData.h"
#include "platform/TZipArchive.h"
#include "registrydb/TRegistryDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>

namespace
{
// The memory figure divides by this count, and the load check requires exactly this many rows.
constexpr int TableRows = 100000;
// The list check asks for at least this many rows, because the shipped registry may already hold
// modules.
constexpr int Modules = 10000;
// The same password goes to TZipArchive and to zip and unzip -P, so both sides do the same
// encryption work.
const QByteArray Password = "Bn9Hc1Jz1Fd0Kl3Hr9Fs";

// The best of a few runs, in seconds: the first run warms caches and allocators.
double Best(const std::function<void()>& work, int runs = 3)
{
    // Starts far above any real run, so the first run always replaces it.
    double best = 1e9;
    for (int i = 0; i < runs; ++i)
    {
        QElapsedTimer timer;
        timer.start();
        work();
        // Keeping the minimum discards the slower warm-up runs.
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

void Figure(const char* name, double program, double reference, const char* referenceName, double goal)
{
    const double ratio = program / reference;
    // A goal of 0 or less prints "(no goal)"; the sort figure uses this.
    if (goal > 0)
        std::printf("%-34s %9.3f ms   %-38s %9.3f ms   %6.2fx %s\n", name, 1000 * program, referenceName,
                    1000 * reference, ratio, GoalStatus(ratio, goal).c_str());
    else
        std::printf("%-34s %9.3f ms   %-38s %9.3f ms   %6.2fx (no goal)\n", name, 1000 * program, referenceName,
                    1000 * reference, ratio);
    // Each figure appears as soon as it is measured, even when stdout is a pipe.
    std::fflush(stdout);
}

long ResidentKiB()
{
    // The file exists only on Linux; elsewhere the open fails and 0 is returned, which gives a
    // memory figure of 0.
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    // An unreadable file gives an empty array, which callers cannot tell apart from an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& fileName, const QByteArray& data)
{
    QFile file(fileName);
    // True only when every byte was written; a short write counts as a failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// An event-table-like table: whole numbers, texts, a flag and a date.
void DefineTable(TMemData& table)
{
    // The reference lambdas in BenchMds take split column 1 as NAME and column 4 as ACTIVE, which
    // matches this field order.
    table.AddField("ID", TFieldType::Integer);
    table.AddField("NAME", TFieldType::String, 40);
    table.AddField("INPUT", TFieldType::Integer);
    table.AddField("SCHEME", TFieldType::String, 20);
    table.AddField("ACTIVE", TFieldType::Boolean);
    table.AddField("COMMENT", TFieldType::String, 60);
    // The generator and the loader both define the table here, so the saved text and the loaded
    // table have the same fields.
    table.Open();
}

QByteArray MakeTableText()
{
    TMemData table("mdBench");
    DefineTable(table);
    // Reserving up front avoids regrowth during the 100,000 appends.
    table.ReserveRows(TableRows);
    for (int i = 0; i < TableRows; ++i)
    {
        table.Append();
        table.FieldByName("ID").SetAsInteger(i);
        // 7919 shares no factor with 100,000, so the names are all distinct and scattered: row 1
        // is "Event 007919", row 2 "Event 015838". Sorting by NAME therefore does real work.
        table.FieldByName("NAME").SetAsString(
            QStringLiteral("Event %1").arg((i * 7919) % TableRows, 6, 10, QChar('0')));
        table.FieldByName("INPUT").SetAsInteger(i % 64);
        table.FieldByName("SCHEME").SetAsString(QStringLiteral("Scheme %1").arg(i % 12));
        // Every third row is inactive, so the filter keeps 66,666 of the 100,000 rows.
        table.FieldByName("ACTIVE").SetAsBoolean(i % 3 != 0);
        table.FieldByName("COMMENT").SetAsString(QStringLiteral("Zone %1, floor %2").arg(i % 500).arg(i % 9));
        table.Post();
    }
    return TDBHelper::SaveMemdataToBytes(table);
}

using TLines = QList<QList<QByteArray>>;

TLines SplitLines(const QByteArray& text)
{
    TLines lines;
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty())
            lines.append(line.chopped(line.endsWith('\r') ? 1 : 0).split('\t'));
    return lines;
}

QByteArray JoinLines(const TLines& lines)
{
    QByteArray text;
    for (const QList<QByteArray>& line : lines)
        text += line.join('\t') + "\r\n";
    return text;
}

int BenchMds(const QString& folder)
{
    const QString fileName = folder + "/bench.mds";
    if (!WriteAll(fileName, MakeTableText()))
        return 1;

    // Load: the file read and made into rows.
    const QByteArray text = ReadAll(fileName);
    // Memory is sampled around the first load only, into a fresh table, so the difference is the
    // cost of the rows; the timed loads reuse this table.
    const long before = ResidentKiB();
    auto table = std::make_unique<TMemData>("mdBench");
    DefineTable(*table);
    bool loaded = TDBHelper::LoadMemdataFromBytes(*table, text, QString());
    const long after = ResidentKiB();
    const double load =
        Best([&] { loaded = TDBHelper::LoadMemdataFromBytes(*table, ReadAll(fileName), QString()) && loaded; });
    // After four loads the count must still be 100,000, so a load that added rows instead of
    // replacing them would fail here.
    if (!loaded || table->RecordCount() != TableRows)
    {
        std::printf("mds: the table did not load (%d rows)\n", table->RecordCount());
        return 1;
    }
    TLines lines;
    // The reference pays the same ReadAll, so only the table work differs between the two figures.
    const double split = Best([&] { lines = SplitLines(ReadAll(fileName)); });
    Figure("mds load 100,000 rows", load, split, "read and split the lines", 3);

    const QString saved = folder + "/saved.mds";
    const double save = Best([&] { WriteAll(saved, TDBHelper::SaveMemdataToBytes(*table)); });
    const double join = Best([&] { WriteAll(saved + ".lines", JoinLines(lines)); });
    Figure("mds save 100,000 rows", save, join, "join and write the lines", 3);

    // One run: the sort is cleared first, so setting NAME really sorts the rows.
    const double sort = Best(
        [&] {
            table->SetSortFields({});
            table->SetSortFields({{"NAME"}});
        },
        1);
    const double sortLines = Best(
        [&] {
            TLines copy = lines;
            // The first split line stays in place; the rest are ordered by column 1 (NAME) as raw
            // bytes.
            std::sort(copy.begin() + 1, copy.end(),
                      [](const auto& a, const auto& b) { return a.value(1) < b.value(1); });
        },
        1);
    Figure("sort 100,000 rows by NAME", sort, sortLines, "std::sort of the split lines", 0);

    // Switching filtering off and then on makes each run test the callback on every row again.
    table->OnFilterRecord = [](TMemData& t) { return t.FieldByName("ACTIVE").AsBoolean(); };
    const double filter = Best([&] {
        table->SetFiltered(false);
        table->SetFiltered(true);
    });
    const double filterLines = Best([&] {
        TLines kept;
        std::copy_if(lines.begin() + 1, lines.end(), std::back_inserter(kept),
                     [](const auto& line) { return line.value(4) == "True"; });
    });
    Figure("filter 100,000 rows on ACTIVE", filter, filterLines, "copy of the matching split lines", 3);
    // The resident memory the load added, a row, beside the row's text in the file.
    const double rowBytes = 1024.0 * double(after - before) / TableRows;
    const double textBytes = double(text.size()) / TableRows;
    std::printf("%-34s %9.0f bytes a row   %-38s %9.0f bytes   %6.2fx %s\n", "table memory (100,000 rows)", rowBytes,
                "text of a row", textBytes, rowBytes / textBytes, GoalStatus(rowBytes / textBytes, 3).c_str());
    return 0;
}

// The sqlite3 program with the statements on its standard input; seconds, or a negative value.
double Sqlite(const QString& fileName, const QByteArray& statements)
{
    QProcess process;
    // The output is discarded, so listing 10,000 rows costs no console time and cannot fill a
    // pipe; standard error stays readable.
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    // -bail stops at the first failing statement and gives a nonzero exit code, which is checked
    // below.
    process.start("sqlite3", {"-bail", fileName});
    if (!process.waitForStarted())
        return -1;
    process.write(statements);
    // Closing standard input ends sqlite3's reading, so it exits once the statements are done.
    process.closeWriteChannel();
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
    {
        std::fprintf(stderr, "%s", process.readAllStandardError().constData());
        return -1;
    }
    // The timer started before the process, so the figure includes start and exit; BenchRegistry
    // subtracts an empty run for this.
    return timer.nsecsElapsed() / 1e9;
}

QString Quoted(const QVariant& value)
{
    // Doubling quotes turns "O'Neil's shop" into the literal 'O''Neil''s shop'.
    return "'" + value.toString().replace('\'', "''") + "'";
}

int BenchRegistry(const QString& folder)
{
    // Found relative to the executable's folder, so the bench must run from its installed place.
    const QString shipped = QCoreApplication::applicationDirPath() + "/../share/VORN/Common/ModuleManager.mm3";
    const QString program = folder + "/program.mm3";
    const QString reference = folder + "/reference.mm3";
    {
        // Both files start as the shipped registry upgraded by the program's connect.
        TRegistryDatabase seed(program);
        // seed exists only inside this block, so it is destroyed before the file is copied below.
        if (!seed.SeedWorkingCopy(shipped) || !seed.Connect(TRegistryRules::MainProgram))
        {
            std::printf("registry: the shipped registry %s cannot be used\n", qPrintable(shipped));
            return 1;
        }
    }
    // QFile::copy does not overwrite an existing file, so any old copy is removed first.
    QFile::remove(reference);
    if (!QFile::copy(program, reference))
        return 1;

    const QString insert = "INSERT INTO MODULE(UID, NAME, UID_MODULE_TYPE, UID_SERVER, IDENTIFIER, COMMENT) "
                           "VALUES (?, ?, ?, ?, ?, ?)";
    QList<QVariantList> rows;
    for (int i = 0; i < Modules; ++i)
        rows.append({QStringLiteral("B%1").arg(i, 9, 10, QChar('0')), QStringLiteral("Bench module %1").arg(i),
                     "C65D5A2948", "A000000001", QString::number(100000 + i), "O'Neil's shop"});
    const QString list = "SELECT * FROM MODULE";
    const QString find = "SELECT * FROM MODULE WHERE IDENTIFIER = ?";
    // The middle module, "105000", so the find does not hit the first or the last row.
    const QString wanted = QString::number(100000 + Modules / 2);

    TRegistryDatabase registry(program);
    if (!registry.Connect(TRegistryRules::MainProgram))
        return 1;
    bool ok = true;
    QElapsedTimer timer;
    timer.start();
    // After the first failure, "ok &&" skips the remaining statements, although the loop still
    // goes through every row.
    ok = ok && registry.BeginTransaction();
    for (const QVariantList& row : rows)
        ok = ok && registry.Execute({insert, row});
    ok = ok && registry.CommitTransaction();
    // Measured once, not with Best, because a second run would insert the same rows again.
    const double programInsert = timer.nsecsElapsed() / 1e9;
    TRegistryRows listed;
    // The Select comes before "&& ok", so it runs in every pass even after a failure.
    const double programList = Best([&] { ok = registry.Select({list, {}}, listed) && ok; });
    TRegistryRows found;
    const double programFind = Best([&] { ok = registry.Select({find, {wanted}}, found) && ok; });
    registry.Disconnect();
    // The list may hold more than Modules rows because of the shipped modules; the find must
    // return exactly one.
    if (!ok || listed.rows.size() < Modules || found.rows.size() != 1)
    {
        std::printf("registry: the program's statements failed\n");
        return 1;
    }

    // BEGIN IMMEDIATE puts the reference's inserts in one transaction, like the program's.
    QByteArray script = "BEGIN IMMEDIATE;\n";
    for (const QVariantList& row : rows)
    {
        QStringList values;
        for (const QVariant& value : row)
            values.append(Quoted(value));
        // The placeholder list becomes the quoted values, e.g. ('B000000000', 'Bench module 0',
        // ...).
        script += QString(insert).replace("?, ?, ?, ?, ?, ?", values.join(", ")).toUtf8() + ";\n";
    }
    script += "COMMIT;\n";
    // The best of three runs of the program, its start and end alone subtracted.
    const auto sqlite = [&](const QByteArray& statements) {
        double best = 1e9;
        for (int i = 0; i < 3; ++i)
            best = std::min(best, Sqlite(reference, statements));
        return best;
    };
    // The best of three runs of a trivial statement: the cost of starting sqlite3 on the file and
    // ending it.
    const double empty = sqlite("SELECT 1;\n");
    // Run once for the same reason as the program's insert: a rerun would insert the rows again.
    const double referenceInsert = Sqlite(reference, script) - empty;
    const double referenceList = sqlite(list.toUtf8() + ";\n") - empty;
    const double referenceFind = sqlite(QString(find).replace("?", Quoted(wanted)).toUtf8() + ";\n") - empty;
    // A failed run gives -1, and a subtraction can also come out negative; either case stops the
    // figure.
    if (empty < 0 || referenceInsert < 0 || referenceList < 0 || referenceFind < 0)
    {
        std::printf("registry: the sqlite3 program failed\n");
        return 1;
    }
    Figure("registry insert 10,000 modules", programInsert, referenceInsert, "sqlite3, same statements", 2);
    Figure("registry list 10,000+ modules", programList, referenceList, "sqlite3, same statement", 2);
    // Clamped to one microsecond, so a find no slower than sqlite3's start leaves no division by
    // zero.
    Figure("registry find one by identifier", programFind, std::max(referenceFind, 1e-6), "sqlite3, same statement", 2);
    std::printf("%-34s %9.3f ms   (subtracted from each sqlite3 figure)\n", "sqlite3 start and end", 1000 * empty);
    return 0;
}

// A process run; seconds, or a negative value.
double Run(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    // Run in the entries folder, so zip stores the bare names given to it.
    process.setWorkingDirectory(folder);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    // A crash, a timeout or a nonzero exit code all count as failure.
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

int BenchZip(const QString& folder)
{
    // A large configuration: the properties, twelve device tables and the identification file.
    QList<TZipEntry> entries{{"module.info", "[Info]\r\nType=Quarl4_K\r\n"}};
    const QByteArray table = MakeTableText();
    // The properties entry is the first tenth of the text. Each table entry is a twelfth, starting
    // at i/40 of the text, so the tables overlap.
    entries.append({"properties.mds", table.left(table.size() / 10)});
    for (int i = 0; i < 12; ++i)
        entries.append({QStringLiteral("table%1.mds").arg(i, 2, 10, QChar('0')),
                        table.mid(i * table.size() / 40, table.size() / 12)});
    const QString in = folder + "/entries";
    QDir().mkpath(in);
    QStringList names;
    for (const TZipEntry& entry : entries)
    {
        if (!WriteAll(in + "/" + entry.Name, entry.Data))
            return 1;
        names.append(entry.Name);
    }

    const QString archive = folder + "/program.q4k";
    bool ok = true;
    const double save = Best([&] { ok = TZipArchive(archive, Password).Save(entries) && ok; });
    QList<TZipEntry> loaded;
    const double load = Best([&] {
        TZipArchive zip(archive, Password);
        // The patterns match all 14 entries, and the check below requires exactly 14 after the
        // last run.
        ok = zip.Load({"*.mds", "*.info"}, loaded) && ok;
    });
    if (!ok || loaded.size() != entries.size())
    {
        std::printf("zip: the program's archive failed\n");
        return 1;
    }
    const QString reference = folder + "/reference.zip";
    const double zip = Best([&] {
        // zip adds to an existing archive, so the archive is removed in each run to build a fresh
        // one.
        QFile::remove(reference);
        if (Run("zip", QStringList{"-q", "-P", QString::fromLatin1(Password), reference} + names, in) < 0)
            ok = false;
    });
    const double unzip = Best([&] {
        // -p sends the contents to standard output, which Run discards, so the reference writes
        // nothing to disk.
        if (Run("unzip", {"-p", "-P", QString::fromLatin1(Password), reference}, in) < 0)
            ok = false;
    });
    if (!ok)
    {
        std::printf("zip: the zip or unzip program failed\n");
        return 1;
    }
    const qint64 bytes = std::accumulate(entries.begin(), entries.end(), qint64(0),
                                         [](qint64 sum, const TZipEntry& e) { return sum + e.Data.size(); });
    std::printf("zip: %lld entries, %.1f MiB of table text\n", static_cast<long long>(entries.size()),
                bytes / 1048576.0);
    Figure("archive save", save, zip, "zip -P (its process included)", 2);
    Figure("archive load", load, unzip, "unzip -P -p (its process included)", 2);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // The folder and everything the figures write into it are removed when main returns.
    QTemporaryDir folder;
    if (!folder.isValid())
        return 2;
    // The program's log, with its default parameters.
    TLogger logger(folder.path(), "bench.log", "", "");
    // The logger is unregistered at the end, before it goes out of scope.
    SetApplicationLogger(&logger);
    // The arguments after the program's name choose the figures; with none, all three run.
    QStringList figures = application.arguments().mid(1);
    if (figures.isEmpty())
        figures = {"mds", "registry", "zip"};
    int failures = 0;
    for (const QString& figure : figures)
    {
        if (figure == "mds")
            failures += BenchMds(folder.path());
        else if (figure == "registry")
            failures += BenchRegistry(folder.path());
        else if (figure == "zip")
            failures += BenchZip(folder.path());
        else
        {
            std::fprintf(stderr, "data_bench: unknown figure %s\n", qPrintable(figure));
            ++failures;
        }
    }
    SetApplicationLogger(nullptr);
    // Exits with 1 when any figure failed or a name was unknown.
    return failures == 0 ? 0 : 1;
}
