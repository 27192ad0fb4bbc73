// The whole program, as a user meets it: the simulated module answers on UDP loopback, the registry
// holds it under the built-in direct-connection network with its password stored, and Quarl4Kandros
// is started with a command line that connects to it. A Python driver on the accessibility bus (in
// an X server and a D-Bus session of their own) sees the connection, reads the configuration, types
// a channel name, writes it, disconnects and closes the window; the module then holds that name. The program ends with
// 0, logs "Done." and no secret of the run.

#include "Common/TArgumentManager.h"
#include "Common/TEncryptionAES.h"
#include "platform/TIniFile.h"
#include "registrydb/TRegistryDatabase.h"
#include "sim/SimModuleProgram.h"
#include "support/ProgramRun.h"

#include <QCryptographicHash>
#include <QMap>
#include <QRegularExpression>
#include <QStandardPaths>

namespace
{
using namespace ProgramRun;

const QString ModulePassword = QStringLiteral("Ks7#pw21");
const QString ModuleUid = QStringLiteral("A1B2C3D4E5");
constexpr int DriveWaitMs = 110000; // within the test's own limit of 120 s
// Each answer of the module comes this late, so that the progress windows stay up long enough to be
// seen through the accessibility bus.
constexpr int AnswerDelayMs = 40;
// A changed parameter is answered later still: the write of one value would be over too soon.
constexpr int WriteDelayMs = 3000;

class TQuarl4KandrosConnectRun : public TProgramRun
{
protected:
    TQuarl4KandrosConnectRun() : TProgramRun("Quarl4Kandros", "Quarl4 v2") {}

    static QString Tool(const char* name) { return QStandardPaths::findExecutable(name); }

    // The simulated module on a free port of 127.0.0.1; its port.
    int StartModule()
    {
        m_Module.start(SimModuleProgram::Program(),
                       {"--image", SimModuleProgram::WholeModuleImage(), "--super-admin-password", ModulePassword,
                        "--delay", QString::number(AnswerDelayMs), "--write-delay", QString::number(WriteDelayMs)});
        if (!m_Module.waitForStarted(StartWaitMs))
            return -1;
        return SimModuleProgram::ReadPort(m_Module, StartWaitMs);
    }

    // The user's registry, seeded from the shipped one, with the module under the built-in network.
    void SeedRegistry()
    {
        const QString folder = UserData() + "/VORN/Common";
        TRegistryDatabase registry(folder + "/ModuleManager.mm3");
        ASSERT_TRUE(registry.SeedWorkingCopy(Share() + "/VORN/Common/ModuleManager.mm3"));
        ASSERT_TRUE(registry.Connect(TRegistryRules::MainProgram)) << registry.ErrorMessage().toStdString();
        m_StoredPassword = TEncryptionAES::EncryptPassword(ModulePassword);
        ASSERT_FALSE(m_StoredPassword.isEmpty());
        const TRegistryResult written = registry.Write(opAppend, "MODULE",
                                                       {{"UID", ModuleUid},
                                                        {"NAME", "Loopback module"},
                                                        {"UID_MODULE_TYPE", Registry::ModuleTypeQuarl4},
                                                        {"UID_SERVER", Registry::BuiltInNetworkServer},
                                                        {"IDENTIFIER", "127.0.0.1"},
                                                        {"PASSWORD", m_StoredPassword}});
        ASSERT_TRUE(written) << written.Message().toStdString();
        registry.Disconnect();
    }

    // The port of the simulated module; debug lines in clear, so the test can look for secrets.
    void SetModulePort(int port)
    {
        TIniFile local(CommonAppdata() + "/Quarl4Kandros.local");
        ASSERT_TRUE(local.WriteString("Debug", "Logging", "1"));
        ASSERT_TRUE(local.WriteString("Debug", "Expert.Mode", "1"));
        TIniFile common(CommonAppdata() + "/Quarl4Kandros.common");
        ASSERT_TRUE(common.WriteInteger("Connection", "UdpModulePort", port));
    }

    // The module's parameter groups from its image dump ("dump" on its input, ended by "END"): group
    // name -> values.
    QMap<QString, QString> ParameterGroups()
    {
        QMap<QString, QString> groups;
        m_Module.write("dump\n");
        bool inTable = false;
        for (;;)
        {
            while (!m_Module.canReadLine())
                if (!m_Module.waitForReadyRead(StartWaitMs))
                    return {};
            const QString line = QString::fromUtf8(m_Module.readLine()).trimmed();
            if (line == "END")
                return groups;
            if (line.startsWith('['))
                inTable = line.startsWith("[TABLE CFG ");
            static const QRegularExpression row(R"(^<\d+><([^>]+)><\{(.*)\}>$)");
            if (const auto match = row.match(line); inTable && match.hasMatch())
                groups.insert(match.captured(1), match.captured(2));
        }
    }

    void TearDown() override
    {
        if (m_Module.state() != QProcess::NotRunning)
        {
            m_Module.closeWriteChannel();
            if (!m_Module.waitForFinished(StartWaitMs))
                m_Module.kill();
            m_Module.waitForFinished(StartWaitMs);
        }
        TProgramRun::TearDown();
    }

    QProcess m_Module;
    QString m_StoredPassword;
};
} // namespace

TEST_F(TQuarl4KandrosConnectRun, CommandLineConnectsOverUdpAndTheUserDisconnectsAndCloses)
{
    for (const char* tool : {"Xvfb", "dbus-run-session"})
        ASSERT_FALSE(Tool(tool).isEmpty()) << tool << " is missing (scripts/deps installs it)";
    const int port = StartModule();
    ASSERT_GT(port, 0);
    ASSERT_NO_FATAL_FAILURE(SeedRegistry());
    ASSERT_NO_FATAL_FAILURE(SetModulePort(port));

    const QMap<QString, QString> before = ParameterGroups();
    ASSERT_TRUE(before.contains("IPC2:CFG"));

    TArgumentManager argument;
    argument.AddOrSet("CM", "DirectIP");
    argument.AddOrSet("UID", ModuleUid);

    // The session's own environment stays the system's (the accessibility bus needs its folders);
    // the program gets the test's folders through the driver.
    // A screen large enough for the whole window, which has no window manager to fit it.
    QStringList driver = {QString::fromUtf8(TestPaths::SimDir) + "/../acceptance/xvfb_session.py",
                          "-s",
                          "-screen 0 1600x1200x24",
                          "dbus-run-session",
                          "--",
                          "/usr/bin/python3",
                          QString::fromUtf8(TestPaths::SimDir) + "/../ui/driver/drive_quarl4kandros.py",
                          "--program",
                          Program(),
                          "--argument",
                          argument.ToString()};
    for (const char* key : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_RUNTIME_DIR", "LC_ALL"})
        driver << "--env" << QString(key) + "=" + m_Environment.value(key);
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("XDG_DATA_DIRS");
    environment.insert("XDG_RUNTIME_DIR", Runtime());
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start("/usr/bin/python3", driver);
    ASSERT_TRUE(run.waitForStarted(StartWaitMs));
    const bool ended = run.waitForFinished(DriveWaitMs);
    const QString output = QString::fromUtf8(run.readAll());
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    const auto logText = [this] {
        QString text;
        for (const QString& name : QDir(Logs()).entryList(QDir::Files))
            text += LogLines(Logs() + "/" + name).join('\n') + '\n';
        return text;
    };
    if (run.exitCode() != 0)
        ADD_FAILURE() << "program log:\n" << logText().right(6000).toStdString();
    // The read's progress window is seen (its caption names the stage's kind, preparing or reading);
    // the write's says "Írás".
    for (const char* step : {"connected", "progress window seen", "read", "field edited", "progress window 'Írás' seen",
                             "written", "disconnected", "window closed", "PROGRAM EXIT 0"})
        EXPECT_TRUE(output.contains(step)) << step << "\n" << output.toStdString();

    // The module's parameters differ from before by the typed channel name only.
    QMap<QString, QString> expected = before;
    expected["IPC2:CFG"].replace("NAME^", "NAME^Raktar");
    EXPECT_EQ(ParameterGroups(), expected);

    const QStringList logs = DailyLogs("*_kandros.log");
    ASSERT_FALSE(logs.isEmpty());
    const QString all = logText();
    EXPECT_GE(IndexOfMatch(all.split('\n'), ApplicationEvent("Done.")), 0);
    EXPECT_TRUE(all.contains("Param = ")) << "the command line is logged";
    // No secret of the run in any log: the password, its digest, the registry's stored text.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(ModulePassword.toLatin1(), QCryptographicHash::Md5).toHex());
    for (const QString& secret : {ModulePassword, digest, digest.toUpper(), m_StoredPassword})
        EXPECT_FALSE(all.contains(secret, Qt::CaseSensitive)) << secret.toStdString();
    // Nor in any file the program wrote (settings, layout, logs); the registry keeps only its cipher text.
    QDirIterator files(Home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int scanned = 0;
    while (files.hasNext())
    {
        const QString name = files.next();
        const QByteArray data = ReadWholeFile(name);
        ++scanned;
        for (const QString& secret : {ModulePassword, digest, digest.toUpper()})
            EXPECT_FALSE(data.contains(secret.toUtf8())) << secret.toStdString() << " in " << name.toStdString();
    }
    EXPECT_GT(scanned, 2);
}
