#include "platform/TIniFile.h"
#include "support/ExternalTool.h"
#include "support/ProgramRun.h"
#include "support/QtPrinters.h"

#include <QDate>

#include <csignal>

namespace
{
using namespace ProgramRun;

// Mobrix started from the build tree with folders of its own.
class TMobrixRun : public TProgramRun
{
protected:
    TMobrixRun() : TProgramRun("Mobrix", "Mobrix") {}

    QStringList DailyLogs() const { return TProgramRun::DailyLogs("*_Mobrix.log"); }
    QString DailyLog() const { return Logs() + "/" + QDate::currentDate().toString("yyyyMMdd") + "_Mobrix.log"; }

    QString Message(const char* section) const
    {
        return TIniFile(Share() + "/VORN/Common/Messages.bla", false).ReadString(section, "1033");
    }

    // Starts Mobrix, waits until it runs, closes it with signalNumber; true when it ended cleanly.
    bool RunAndClose(int signalNumber = SIGTERM)
    {
        QProcess& program = Start();
        if (!WaitUntilRunning(program))
        {
            ADD_FAILURE() << program.readAllStandardError().toStdString();
            return false;
        }
        ::kill(static_cast<pid_t>(program.processId()), signalNumber);
        if (!Finish(program))
            return false;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        return program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
    }

    // The texts of the "Start  | " lines.
    static QStringList StartTexts(const QStringList& lines)
    {
        static const QRegularExpression start(R"(^\d\d:\d\d:\d\d:\d\d\d \| Start  \| (.*)$)");
        QStringList texts;
        for (const QString& line : lines)
        {
            const auto m = start.match(line);
            if (m.hasMatch())
                texts.append(m.captured(1));
        }
        return texts;
    }

    // The lines the application manager adds to the banner, in order.
    QStringList ManagerStartTexts() const
    {
        return {"Application version: 2.1.0.153", "Application common: " + CommonAppdata(),
                "Application local: " + Appdata(), "Data common: " + Share() + "/VORN/Common",
                "Data local: " + UserData() + "/VORN/Common"};
    }
};

class TMobrixSignal : public TMobrixRun, public testing::WithParamInterface<int>
{
};
} // namespace

// Mobrix keeps its files in folders without a version suffix: the daily log YYYYMMDD_Mobrix.log
// (private), opened by the banner and the application manager's start lines, and the user's
// settings copied from the template. SIGTERM and SIGINT close it as closing its window does.
TEST_P(TMobrixSignal, StartsLogsAndClosesOnSignal)
{
    ASSERT_TRUE(RunAndClose(GetParam()));

    EXPECT_EQ(DailyLogs(), QStringList{QFileInfo(DailyLog()).fileName()});
    EXPECT_EQ(ModeOf(DailyLog()), 0600);
    EXPECT_EQ(ModeOf(Logs()), 0700);
    EXPECT_EQ(ModeOf(Appdata()), 0700);
    EXPECT_FALSE(QFileInfo::exists(UserData() + "/VORN/Mobrix v2"));
    EXPECT_FALSE(QFileInfo::exists(UserData() + "/VORN/Quarl4 v2"));
    EXPECT_EQ(ReadWholeFile(Appdata() + "/Mobrix.local"), ReadWholeFile(CommonAppdata() + "/Mobrix.local"));
    EXPECT_EQ(ModeOf(Appdata() + "/Mobrix.local"), 0600);

    const QStringList lines = LogLines(DailyLog());
    const QStringList start = StartTexts(lines);
    ASSERT_GE(start.size(), 18) << lines.join('\n').toStdString();
    EXPECT_EQ(start[0], "");
    EXPECT_TRUE(start[8].startsWith("OS version: "));
    EXPECT_TRUE(start[9].startsWith("OS region"));
    EXPECT_TRUE(start[10] == "Application path: " + Program() ||
                start[10] == "Application path: " + QFileInfo(Program()).canonicalFilePath())
        << start[10].toStdString();
    EXPECT_EQ(start.mid(11, 5), ManagerStartTexts());
    EXPECT_TRUE(start[16].startsWith("System MAC address: "));
    EXPECT_EQ(start[17], "");
    EXPECT_TRUE(start.filter("UI language").isEmpty());

    const int run = IndexOfMatch(lines, ApplicationEvent("Run.."));
    const int done = IndexOfMatch(lines, ApplicationEvent("Done."));
    EXPECT_GT(run, 0) << lines.join('\n').toStdString();
    EXPECT_GT(done, run);
    EXPECT_FALSE(QFileInfo::exists(LockFile())) << "the instance lock is released at exit";
}

INSTANTIATE_TEST_SUITE_P(Signals, TMobrixSignal, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

// A second start of the same user is refused with the MultipleRun text; the first goes on.
TEST_F(TMobrixRun, SecondInstanceIsRefused)
{
    QProcess& first = Start();
    ASSERT_TRUE(WaitUntilRunning(first)) << first.readAllStandardError().toStdString();
    QProcess& second = Start();
    ASSERT_TRUE(Finish(second));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(second.exitCode(), 0);
    const QString errors = QString::fromUtf8(second.readAllStandardError());
    ASSERT_FALSE(Message("MultipleRun").isEmpty());
    EXPECT_TRUE(errors.contains(Message("MultipleRun"))) << errors.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(Finish(first));
    EXPECT_EQ(first.exitCode(), 0);
    const QStringList lines = LogLines(DailyLog());
    EXPECT_EQ(lines.filter("Start  | Application version: ").size(), 2) << "both wrote their start lines";
    EXPECT_EQ(lines.filter(ApplicationEvent("Run..")).size(), 1);
}

// A missing required item stops the start: the list of it and every later item goes to
// AppdataPath/Logs/Mobrix_error.log, which the MissingFiles text names; the log holds only the start
// lines.
TEST_F(TMobrixRun, MissingRequiredFileIsRefusedWithTheList)
{
    struct TCase
    {
        const char* name;
        bool emptyProgramFolder;  // no Localization beside the program
        const char* removeShared; // a file taken out of the all-users folder
        int lines;
    };
    const TCase cases[] = {
        {"no Localization", true, nullptr, 4},
        {"no Mobrix.local template", false, "VORN/Mobrix/Mobrix.local", 2},
        {"no Mobrix.common", false, "VORN/Mobrix/Mobrix.common", 1},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        QDir(Home()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Home()));
        QDir(Share()).removeRecursively();
        ASSERT_TRUE(CopyFolder(QString(TestPaths::BinDir) + "/../share", Share()));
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
        const QString report = Logs() + "/Mobrix_error.log";
        const QString errors = QString::fromUtf8(program.readAllStandardError());
        EXPECT_TRUE(errors.contains(Message("MissingFiles"))) << errors.toStdString();
        EXPECT_TRUE(errors.contains(report)) << errors.toStdString();

        const QStringList missing = QString::fromUtf8(ReadWholeFile(report)).split("\r\n", Qt::SkipEmptyParts);
        ASSERT_EQ(missing.size(), c.lines) << missing.join('\n').toStdString();
        EXPECT_EQ(missing.last(), "Not found " + CommonAppdata() + "/Mobrix.common");
        if (c.emptyProgramFolder)
        {
            EXPECT_EQ(missing[0], "Not found " + programDir + "/Localization/");
        }
        EXPECT_EQ(ModeOf(report), 0600);

        const QStringList lines = LogLines(DailyLog());
        EXPECT_EQ(StartTexts(lines).mid(11, 5), ManagerStartTexts());
        EXPECT_EQ(StartTexts(lines).size(), lines.size()) << lines.join('\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(Appdata() + "/Mobrix.local"));
    }
}

// Mobrix shares the registry file, the shared services and the widgets with the main program, and
// nothing of the device link: no connection manager, data slot, channel, connector or transport.
TEST(MobrixBinary, HoldsNothingOfTheDeviceLink)
{
    const TToolResult symbols = RunTool("nm", {"-C", QString(TestPaths::BinDir) + "/Mobrix"}, {}, 120000);
    ASSERT_TRUE(symbols.Ok()) << symbols.errors.toStdString();
    const QString text = QString::fromUtf8(symbols.output);
    ASSERT_TRUE(text.contains("TApplicationManager::CanRunApplication")) << "the binary carries its symbols";
    ASSERT_TRUE(text.contains("TRegistryDatabase::Connect"));
    for (const char* name : {"TConnectionManager", "TDataSlot", "TInformationSlot", "TChannel", "TConnector",
                             "THIDConnector", "THIDDevice", "TUDPConnector", "TUDPClient", "hid_open"})
        EXPECT_FALSE(text.contains(name)) << name;
}

// The first start makes the user's registry from the shipped one and brings it up to date under the
// tool's rules: sqlite3 finds a sound file with the three markers and the built-in direct server,
// which the tool writes with BUILT_IN 0.
TEST_F(TMobrixRun, FirstStartSeedsAndUpgradesTheRegistry)
{
    const QString registry = UserData() + "/VORN/Common/ModuleManager.mm3";
    ASSERT_FALSE(QFileInfo::exists(registry));
    ASSERT_TRUE(RunAndClose());

    EXPECT_EQ(ModeOf(registry), 0600);
    EXPECT_EQ(ModeOf(QFileInfo(registry).absolutePath()), 0700);
    const TToolResult check =
        RunTool("sqlite3", {registry, "PRAGMA integrity_check; SELECT group_concat(FUNCTION, ',') FROM FUNCTIONS; "
                                      "SELECT UID_SERVER_TYPE || '|' || BUILT_IN FROM SERVER;"});
    ASSERT_TRUE(check.Ok()) << check.errors.toStdString();
    EXPECT_EQ(check.output, "ok\nBINORCOM,QOR.NEXT,MAC.ADDRESS\nB42DB1CBCF|0\n");
}

// The user's Mobrix.local decides the debug lines (here the statement that adds the built-in server at
// the first start): none with Logging 0, plain with Expert.Mode 1, otherwise encrypted ("@@ " and
// hexadecimal); without a user file the template's settings apply.
TEST_F(TMobrixRun, DebugLinesFollowTheUserSettings)
{
    struct TCase
    {
        const char* name;
        const char* local; // nullptr: no user file, the template is copied
        int lines;
        bool plain;
    };
    const TCase cases[] = {
        {"Logging 0", "[Debug]\r\nLogging=0\r\nExpert.Mode=1\r\n", 0, false},
        {"Expert.Mode 1", "[Debug]\r\nLogging=1\r\nExpert.Mode=1\r\n", 1, true},
        {"template", nullptr, 1, false},
    };
    const QString sender = QString("AppendServer (TdmRegistryAccess)").leftJustified(45, ' ');
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        QDir(Home()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Home()));
        if (c.local)
        {
            ASSERT_TRUE(WriteTextFile(Appdata() + "/Mobrix.local", c.local));
        }
        ASSERT_TRUE(RunAndClose());

        const QStringList lines = LogLines(DailyLog()).filter(" | Debug  | " + sender + " | ");
        ASSERT_EQ(lines.size(), c.lines) << LogLines(DailyLog()).join('\n').toStdString();
        for (const QString& line : lines)
        {
            const QString text = line.mid(line.indexOf(sender) + sender.size() + 3);
            if (c.plain)
            {
                EXPECT_EQ(text, "SQL = INSERT INTO SERVER(UID,NAME,COMMENT,BUILT_IN,UID_SERVER_CONFIG,UID_SERVER_TYPE) "
                                "VALUES (?,?,?,?,?,?)");
            }
            else
            {
                EXPECT_TRUE(QRegularExpression("^@@ [0-9A-F]+$").match(text).hasMatch()) << text.toStdString();
            }
        }
    }
}
