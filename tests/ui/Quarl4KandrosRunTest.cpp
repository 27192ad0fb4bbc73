#include "platform/TIniFile.h"
#include "support/ExternalTool.h"
#include "support/ProgramRun.h"
#include "support/QtPrinters.h"

#include <QDate>

#include <csignal>

namespace
{
using namespace ProgramRun;

class TQuarl4KandrosRun : public TProgramRun
{
protected:
    TQuarl4KandrosRun() : TProgramRun("Quarl4Kandros", "Quarl4 v2") {}

    QStringList DailyLogs() const { return TProgramRun::DailyLogs("*_kandros.log"); }

    QString Message(const char* section) const
    {
        return TIniFile(Share() + "/VORN/Common/Messages.bla", false).ReadString(section, "1033");
    }
};

class TQuarl4KandrosSignal : public TQuarl4KandrosRun, public testing::WithParamInterface<int>
{
};
} // namespace

// A normal start writes the day's log with the banner and "Run.."; SIGTERM or SIGINT closes the
// program as closing its window does: "Done." from "Application", every line written, exit code 0.
TEST_P(TQuarl4KandrosSignal, StartsLogsAndClosesOnSignal)
{
    QProcess& program = Start();
    ASSERT_TRUE(WaitUntilRunning(program)) << program.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(program.processId()), GetParam());
    ASSERT_TRUE(Finish(program));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

    const QStringList logs = DailyLogs();
    ASSERT_EQ(logs.size(), 1) << logs.join(", ").toStdString();
    const QDate date = QDate::fromString(logs[0].left(8), "yyyyMMdd");
    EXPECT_TRUE(date == QDate::currentDate() || date == QDate::currentDate().addDays(-1)) << logs[0].toStdString();
    EXPECT_EQ(logs[0].mid(8), "_kandros.log");
    const QString fileName = Logs() + "/" + logs[0];
    EXPECT_EQ(ModeOf(fileName), 0600);
    EXPECT_EQ(ModeOf(Logs()), 0700);

    const QStringList lines = LogLines(fileName);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(QRegularExpression(R"(^\d\d:\d\d:\d\d:\d\d\d \| Start  \| $)").match(lines[0]).hasMatch())
        << lines[0].toStdString();
    const QString all = lines.join('\n');
    EXPECT_TRUE(all.contains("Start  | Application version: 2.1.0.153"));
    EXPECT_TRUE(all.contains("Start  | Application path: " + QFileInfo(Program()).canonicalFilePath()) ||
                all.contains("Start  | Application path: " + Program()));
    EXPECT_TRUE(all.contains("Start  | Application local: " + Appdata()));
    const int run = IndexOfMatch(lines, ApplicationEvent("Run.."));
    const int done = IndexOfMatch(lines, ApplicationEvent("Done."));
    EXPECT_GE(run, 0) << all.toStdString();
    EXPECT_GT(done, run) << all.toStdString();
    // The cloud client outlives the connection manager.
    const int managerDestroyed = IndexOfMatch(lines, Event("Destroy (ConnectionManager)", "Destroy.."));
    const int cloudClientDestroyed = IndexOfMatch(lines, Event("Destroy (QOR.Next.Client)", "Destroy.."));
    EXPECT_GT(managerDestroyed, done) << all.toStdString();
    EXPECT_GT(cloudClientDestroyed, managerDestroyed) << all.toStdString();
    EXPECT_FALSE(QFileInfo::exists(LockFile())) << "the instance lock is released at exit";
    // The main data module took the user's settings file from the all-users one, readable by the
    // user only; no error ended the creation of the forms and data modules.
    EXPECT_EQ(ModeOf(Appdata() + "/Quarl4Kandros.local"), 0600);
    EXPECT_FALSE(all.contains("| DPR ")) << all.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, TQuarl4KandrosSignal, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

// The first start makes the user's registry from the shipped one, brings it up to date and adds the
// built-in servers (the cloud server at the settings' default server address); sqlite3 finds a sound
// file with the three schema markers, readable by its owner only.
TEST_F(TQuarl4KandrosRun, FirstStartSeedsAndUpgradesTheRegistry)
{
    const QString registry = Home() + "/.local/share/VORN/Common/ModuleManager.mm3";
    ASSERT_TRUE(QFileInfo::exists(Share() + "/VORN/Common/ModuleManager.mm3"));
    ASSERT_FALSE(QFileInfo::exists(registry));
    QProcess& program = Start();
    ASSERT_TRUE(WaitUntilRunning(program)) << program.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(Finish(program));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

    EXPECT_EQ(ModeOf(registry), 0600);
    EXPECT_EQ(ModeOf(QFileInfo(registry).absolutePath()), 0700);
    const TToolResult check =
        RunTool("sqlite3",
                {registry, "PRAGMA integrity_check; SELECT group_concat(FUNCTION, ',') FROM FUNCTIONS;"
                           "SELECT S.UID, S.BUILT_IN, C.ADDRESS, C.PORT FROM SERVER S LEFT JOIN SERVER_CONFIG_CLOUD C "
                           "ON C.UID = S.UID_SERVER_CONFIG ORDER BY S.UID;"});
    ASSERT_TRUE(check.Ok()) << check.errors.toStdString();
    EXPECT_EQ(check.output, "ok\nBINORCOM,QOR.NEXT,MAC.ADDRESS\n8AB04CAEE1|1|192.0.2.20|2020\nC72EBF0F7C|1||\n");
}

// A second start of the same user is refused with the MultipleRun text and writes no log of its own.
TEST_F(TQuarl4KandrosRun, SecondInstanceIsRefused)
{
    QProcess& first = Start();
    ASSERT_TRUE(WaitUntilRunning(first)) << first.readAllStandardError().toStdString();
    QProcess& second = Start();
    ASSERT_TRUE(Finish(second));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(second.exitCode(), 0);
    const QString errors = QString::fromUtf8(second.readAllStandardError());
    EXPECT_FALSE(Message("MultipleRun").isEmpty());
    EXPECT_TRUE(errors.contains(Message("MultipleRun"))) << errors.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(Finish(first));
    EXPECT_EQ(first.exitCode(), 0);
    const QStringList logs = DailyLogs();
    ASSERT_EQ(logs.size(), 1);
    const QStringList lines = LogLines(Logs() + "/" + logs[0]);
    EXPECT_EQ(lines.filter("Start  | Application version: ").size(), 1);
    EXPECT_EQ(lines.filter(ApplicationEvent("Run..")).size(), 1);
}

// A missing required file stops the start: the MissingFiles text names the list of what is missing,
// written to the user's Logs folder; no log is started.
TEST_F(TQuarl4KandrosRun, MissingRequiredFileIsRefusedWithTheList)
{
    struct TCase
    {
        const char* name;
        bool emptyProgramFolder;  // no Localization beside the program
        const char* removeShared; // a file taken out of the all-users folder
        int lines;
    };
    const TCase cases[] = {
        {"no Localization", true, nullptr, 6},
        {"no CidCodeNames.bla", false, "VORN/Common/CidCodeNames.bla", 3},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        QDir(Home()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Home()));
        const QString programDir = m_Root.path() + "/program";
        ASSERT_TRUE(QDir().mkpath(programDir));
        if (c.emptyProgramFolder)
            m_Environment.insert("KANDROS_PROGRAM_DIR", programDir);
        else
            m_Environment.remove("KANDROS_PROGRAM_DIR");
        if (c.removeShared)
        {
            ASSERT_TRUE(QFile::remove(Share() + "/" + c.removeShared));
        }

        QProcess& program = Start();
        ASSERT_TRUE(Finish(program));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(program.exitCode(), 0);
        const QString report = Logs() + "/Quarl4Kandros_error.log";
        const QString errors = QString::fromUtf8(program.readAllStandardError());
        EXPECT_TRUE(errors.contains(Message("MissingFiles"))) << errors.toStdString();
        EXPECT_TRUE(errors.contains(report)) << errors.toStdString();

        const QStringList missing = QString::fromUtf8(ReadWholeFile(report)).split("\r\n", Qt::SkipEmptyParts);
        ASSERT_EQ(missing.size(), c.lines) << missing.join('\n').toStdString();
        const QString first =
            c.emptyProgramFolder ? programDir + "/Localization/" : Share() + "/VORN/Common/CidCodeNames.bla";
        EXPECT_EQ(missing[0], "Not found " + first);
        EXPECT_EQ(missing.last(), "Not found " + Share() + "/VORN/Quarl4 v2/Quarl4Kandros.common");
        EXPECT_EQ(ModeOf(report), 0600);
        EXPECT_TRUE(DailyLogs().isEmpty());
    }
}
