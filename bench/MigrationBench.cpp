// Speed of the registry tool's migration of an older module list: the load of a 20,000-row
// ".modules2" file into candidate servers and modules with what the wizard's pages then ask of them
// (the module type given to every candidate, the server name of every candidate module), and the
// import of every candidate into a registry that has none of them; then the export archive of the registry so made,
// imported into a registry that has none of its servers and modules. Each figure stands beside the same work done
// ten times on a tenth of the rows, so the ratio shows how the work grows with the rows (goal <= 2x: with the rows,
// not with their square). The ten small runs are taken five before and five after the large one, so that a change in
// the machine's load meets both alike; beside the wall time, the process's CPU time, which the other work on a shared
// machine hardly moves. Every row pair shares a server, so the list holds half as many servers as rows; every tenth
// row also names a direct connection. Usage: migration_bench

#include "BenchGoal.h"
#include "Common/TLogger.h"
#include "platform/TLanguageManager.h"
#include "platform/TZipArchive.h"
#include "tools/registry/MaintenanceTexts.h"
#include "tools/registry/TdmExportImport.h"
#include "tools/registry/TdmMigration.h"
#include "tools/registry/TdmRegistryAccess.h"
#include "tools/registry/TdmWizardImportLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace
{
constexpr int Rows = 20000;
constexpr int SmallRows = Rows / 10;
const QByteArray Password = "Hd5Wk2Pq8Zr4Ty7Nm3Cs";

QByteArray ModuleList(int rows)
{
    QByteArray text = "\xEF\xBB\xBFNAME\tCOMMENT\tICCID\tPHONE_NUMBER\tSERVER_PASSWORD\tADDRESS\tPORT\tIDENTIFIER\t"
                      "PROTOCOL\tDIRECT_IP_ADDRESS\r\n";
    for (int i = 0; i < rows; ++i)
    {
        // Even servers are YUX relays with a password, odd ones cloud servers.
        const int server = i / 2;
        const bool yux = server % 2 == 0;
        text += QStringLiteral("Module %1\tSite %2\t8936%1\t+36%1\t%3\trelay%4.example.org\t%5\t%6\t%7\t%8\r\n")
                    .arg(i)
                    .arg(i % 97)
                    .arg(yux ? "AB-12" : "")
                    .arg(server)
                    .arg(2100 + server % 7)
                    .arg(100000 + i)
                    .arg(yux ? 2 : 1)
                    .arg(i % 10 == 0 ? QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256)
                                     : QString())
                    .toUtf8();
    }
    return text;
}

// Wall time and the process's CPU time, in seconds.
struct TTimes
{
    double wall = 0;
    double cpu = 0;

    TTimes& operator+=(const TTimes& other)
    {
        wall += other.wall;
        cpu += other.cpu;
        return *this;
    }
};

class TStopwatch
{
public:
    TStopwatch() { Restart(); }
    void Restart()
    {
        m_Wall.restart();
        m_Cpu = Cpu();
    }
    TTimes Elapsed() const { return {m_Wall.nsecsElapsed() / 1e9, Cpu() - m_Cpu}; }

private:
    static double Cpu()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }

    QElapsedTimer m_Wall;
    double m_Cpu = 0;
};

struct TRun
{
    TTimes load;
    TTimes import;
    TTimes archiveImport;
    int servers = 0;
    int modules = 0;
    int added = 0;
    bool ok = false;
};

// One load and one import of a list of that many rows, into a registry of its own, in a folder of
// its own; then the archive import of the registry so made.
TRun Migrate(const QString& parent, int rows, int number)
{
    TRun run;
    const QString folder = parent + QStringLiteral("/run%1").arg(number);
    if (!QDir().mkpath(folder))
        return run;
    const QString file = folder + QStringLiteral("/list%1.modules2").arg(rows);
    if (!TZipArchive(file, Password).Save({{"Quarl4.info", "[Info]\r\n"}, {"modules2.mds", ModuleList(rows)}}))
        return run;
    const QString shipped = QCoreApplication::applicationDirPath() + "/../share/VORN/Common/ModuleManager.mm3";
    TdmRegistryAccess registry(folder + QStringLiteral("/registry%1.mm3").arg(rows), shipped);
    TdmWizardImportLog log;
    TdmMigration migration(registry, log, Password, QString());
    TStopwatch timer;
    QString error;
    if (!migration.LoadFile(file, &error))
    {
        std::printf("migration: the load failed: %s\n", qPrintable(error));
        return run;
    }
    migration.SetModuleType("C65D5A2948");
    TMemData& modules = migration.mdModules;
    for (modules.First(); !modules.Eof(); modules.Next())
        if (!migration.ServerName(modules.FieldByName("UID_SERVER").AsString()))
        {
            std::printf("migration: a candidate module has no candidate server\n");
            return run;
        }
    run.load = timer.Elapsed();
    run.servers = migration.mdServers.RecordCount();
    run.modules = migration.mdModules.RecordCount();
    timer.Restart();
    run.ok = migration.Import();
    run.import = timer.Elapsed();
    run.added = migration.Counters().ModuleSuccess;
    if (!run.ok || run.added != run.modules)
        std::printf("migration: the import of %d rows added %d of %d modules\n", rows, run.added, run.modules);
    run.ok = run.ok && run.added == run.modules;
    if (!run.ok)
        return run;

    // The registry so made, exported and imported into one that has only the built-in servers.
    const QString archive = folder + QStringLiteral("/registry%1.mm3ex").arg(rows);
    TdmWizardImportLog exportLog;
    if (!TdmExportImport(registry, exportLog, Password).ExportToFile(archive))
    {
        std::printf("migration: the export of %d rows failed\n", rows);
        run.ok = false;
        return run;
    }
    TdmRegistryAccess target(folder + QStringLiteral("/imported%1.mm3").arg(rows), shipped);
    TdmWizardImportLog importLog;
    TdmExportImport importer(target, importLog, Password);
    timer.Restart();
    run.ok = importer.ImportFromFile(archive);
    run.archiveImport = timer.Elapsed();
    if (!run.ok || importer.Counters().ModuleSuccess != run.added)
        std::printf("migration: the archive import of %d rows added %d of %d modules\n", rows,
                    importer.Counters().ModuleSuccess, run.added);
    run.ok = run.ok && importer.Counters().ModuleSuccess == run.added;
    return run;
}

void Figure(const char* name, const TTimes& program, const TTimes& reference, const char* referenceName, double goal)
{
    const double ratio = program.wall / reference.wall;
    std::printf("%-34s %9.3f ms   %-34s %9.3f ms   %6.2fx %s; CPU time %.3f s against %.3f s, %.2fx\n", name,
                1000 * program.wall, referenceName, 1000 * reference.wall, ratio, GoalStatus(ratio, goal).c_str(),
                program.cpu, reference.cpu, program.cpu / reference.cpu);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 2;
    TLogger logger(folder.path(), "bench.log", "", "");
    SetApplicationLogger(&logger);
    MaintenanceTexts::Register();
    TLanguageManager::Instance().SetActiveLanguage(MaintenanceTexts::BuiltInLanguageId);

    // Ten runs of a tenth of the rows, five before and five after the large one.
    TRun small;
    TRun large;
    bool ok = true;
    for (int number = 0; ok && number <= 10; ++number)
    {
        const TRun run = Migrate(folder.path(), number == 5 ? Rows : SmallRows, number);
        QDir(folder.path() + QStringLiteral("/run%1").arg(number)).removeRecursively();
        ok = run.ok;
        if (number == 5)
            large = run;
        else
        {
            small.load += run.load;
            small.import += run.import;
            small.archiveImport += run.archiveImport;
        }
    }
    SetApplicationLogger(nullptr);
    if (!ok)
        return 1;
    std::printf("migration: %d rows, %d candidate servers, %d candidate modules\n", Rows, large.servers, large.modules);
    Figure("migration load 20,000 rows", large.load, small.load, "ten loads of 2,000 rows", 2);
    Figure("migration import 20,000 rows", large.import, small.import, "ten imports of 2,000 rows", 2);
    Figure("archive import of that registry", large.archiveImport, small.archiveImport,
           "ten archive imports of 2,000 rows", 2);
    return 0;
}
