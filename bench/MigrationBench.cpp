// Speed of the registry tool's migration of an older module list: the load of a 20,000-row
// ".modules2" file into candidate servers and modules with what the wizard's pages then ask of them
// (the module type given to every candidate, the server name of every candidate module), and the
// import of every candidate into a registry that has none of them. Each figure stands beside the same work on a tenth
// of the rows, times ten, so the ratio shows how the work grows with the rows (goal <= 2x: with the rows, not with
// their square). Every row pair shares a server, so the list holds half as many servers as rows; every tenth row also
// names a direct connection. Usage: migration_bench

#include "BenchGoal.h"
#include "Common/TLogger.h"
#include "platform/TLanguageManager.h"
#include "platform/TZipArchive.h"
#include "tools/registry/MaintenanceTexts.h"
#include "tools/registry/TdmMigration.h"
#include "tools/registry/TdmRegistryAccess.h"
#include "tools/registry/TdmWizardImportLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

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

struct TRun
{
    double load = 0;
    double import = 0;
    int servers = 0;
    int modules = 0;
    int added = 0;
    bool ok = false;
};

// One load and one import of a list of that many rows, into a registry of its own.
TRun Migrate(const QString& folder, int rows)
{
    TRun run;
    const QString file = folder + QStringLiteral("/list%1.modules2").arg(rows);
    if (!TZipArchive(file, Password).Save({{"Quarl4.info", "[Info]\r\n"}, {"modules2.mds", ModuleList(rows)}}))
        return run;
    const QString shipped = QCoreApplication::applicationDirPath() + "/../share/VORN/Common/ModuleManager.mm3";
    TdmRegistryAccess registry(folder + QStringLiteral("/registry%1.mm3").arg(rows), shipped);
    TdmWizardImportLog log;
    TdmMigration migration(registry, log, Password, QString());
    QElapsedTimer timer;
    timer.start();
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
    run.load = timer.nsecsElapsed() / 1e9;
    run.servers = migration.mdServers.RecordCount();
    run.modules = migration.mdModules.RecordCount();
    timer.restart();
    run.ok = migration.Import();
    run.import = timer.nsecsElapsed() / 1e9;
    run.added = migration.Counters().ModuleSuccess;
    if (!run.ok || run.added != run.modules)
        std::printf("migration: the import of %d rows added %d of %d modules\n", rows, run.added, run.modules);
    run.ok = run.ok && run.added == run.modules;
    return run;
}

void Figure(const char* name, double program, double reference, const char* referenceName, double goal)
{
    const double ratio = program / reference;
    std::printf("%-34s %9.3f ms   %-38s %9.3f ms   %6.2fx %s\n", name, 1000 * program, referenceName, 1000 * reference,
                ratio, GoalStatus(ratio, goal).c_str());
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

    const TRun small = Migrate(folder.path(), SmallRows);
    const TRun large = Migrate(folder.path(), Rows);
    SetApplicationLogger(nullptr);
    if (!small.ok || !large.ok)
        return 1;
    std::printf("migration: %d rows, %d candidate servers, %d candidate modules\n", Rows, large.servers, large.modules);
    Figure("migration load 20,000 rows", large.load, 10 * small.load, "load of 2,000 rows, x10", 2);
    Figure("migration import 20,000 rows", large.import, 10 * small.import, "import of 2,000 rows, x10", 2);
    return 0;
}
