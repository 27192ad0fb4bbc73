// The simulated module as a program of its own: it announces its port, answers a key offer on
// loopback, prints its image on "dump" and ends cleanly on SIGTERM or the end of its input; it lists
// its options for --help, and the README's command for a newcomer starts it where the program looks.

#include "sim/SimModuleProgram.h"
#include "sim/TSimConfigModule.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QSettings>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

namespace
{
constexpr int WaitMs = 15000;

QString WholeModuleFile()
{
    return SimModuleProgram::WholeModuleImage();
}

class TSimModuleProgram : public testing::Test
{
protected:
    void TearDown() override
    {
        if (m_Process.state() != QProcess::NotRunning)
        {
            m_Process.kill();
            m_Process.waitForFinished(WaitMs);
        }
    }

    QProcess& Start(const QStringList& arguments)
    {
        m_Process.start(SimModuleProgram::Program(), arguments);
        EXPECT_TRUE(m_Process.waitForStarted(WaitMs));
        return m_Process;
    }

    int ReadPort() { return SimModuleProgram::ReadPort(m_Process, WaitMs); }

    // Standard output up to the line "END".
    QString ReadDump()
    {
        QString text;
        for (;;)
        {
            while (!m_Process.canReadLine())
                if (!m_Process.waitForReadyRead(WaitMs))
                    return "(no END)";
            const QString line = QString::fromUtf8(m_Process.readLine());
            if (line == "END\n")
                return text;
            text += line;
        }
    }

    QProcess m_Process;
};
} // namespace

TEST_F(TSimModuleProgram, AnswersOnLoopbackDumpsItsImageAndEndsWithItsInput)
{
    Start({"--image", WholeModuleFile(), "--admin-password", "1234"});
    const int port = ReadPort();
    ASSERT_GT(port, 0);

    // A key offer (1, 0, 16 bytes) is answered with the session key under the offered key.
    QUdpSocket socket;
    ASSERT_TRUE(socket.bind(QHostAddress::LocalHost, 0));
    socket.writeDatagram(QByteArray::fromHex("0100") + QByteArray(16, '\x5A'), QHostAddress::LocalHost,
                         static_cast<quint16>(port));
    ASSERT_TRUE(socket.waitForReadyRead(WaitMs));
    const QByteArray answer = socket.receiveDatagram().data();
    ASSERT_EQ(answer.size(), 18);
    EXPECT_EQ(answer.left(2), QByteArray::fromHex("0100"));

    TSimConfigModule golden;
    ASSERT_TRUE(golden.Load(WholeModuleFile()));
    m_Process.write("dump\n");
    const QString dump = ReadDump();
    EXPECT_TRUE(dump.contains("[TABLE EVSCH")) << dump.left(200).toStdString();
    EXPECT_EQ(dump.trimmed(), golden.Dump().trimmed());

    m_Process.closeWriteChannel();
    ASSERT_TRUE(m_Process.waitForFinished(WaitMs));
    EXPECT_EQ(m_Process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_Process.exitCode(), 0);
}

TEST_F(TSimModuleProgram, EndsOnSigtermAndTakesTheGivenPort)
{
    // A free port found by binding and letting go of it.
    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    const int wanted = probe.localPort();
    probe.close();
    Start({"--image", WholeModuleFile(), "--port", QString::number(wanted), "--delay", "10"});
    ASSERT_EQ(ReadPort(), wanted);
    ::kill(static_cast<pid_t>(m_Process.processId()), SIGTERM);
    ASSERT_TRUE(m_Process.waitForFinished(WaitMs));
    EXPECT_EQ(m_Process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_Process.exitCode(), 0);
}

TEST_F(TSimModuleProgram, RefusesBadArguments)
{
    const QStringList cases[] = {
        {"--image", WholeModuleFile() + ".missing"},
        {"--port", "70000"},
        {"--delay", "-5"},
        {"stray"},
    };
    for (const QStringList& arguments : cases)
    {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        Start(arguments);
        ASSERT_TRUE(m_Process.waitForFinished(WaitMs));
        EXPECT_EQ(m_Process.exitCode(), 2);
        EXPECT_TRUE(m_Process.readAllStandardError().startsWith("sim_module: "));
    }
}

// --help (or -h) lists every option and ends with 0, without starting the module.
TEST_F(TSimModuleProgram, HelpListsEveryOption)
{
    for (const char* help : {"--help", "-h"})
    {
        SCOPED_TRACE(help);
        Start({help});
        ASSERT_TRUE(m_Process.waitForFinished(WaitMs));
        EXPECT_EQ(m_Process.exitCode(), 0);
        const QString shown = QString::fromUtf8(m_Process.readAllStandardOutput());
        for (const char* option : {"--image", "--port", "--super-admin-password", "--admin-password", "--delay",
                                   "--write-delay", "--yux-relay", "--vornmon-relay", "--api-relay", "--relay-keys"})
            EXPECT_TRUE(shown.contains(option)) << option << " in:\n" << shown.toStdString();
        EXPECT_TRUE(shown.startsWith("Usage: ")) << "not \"PORT <n>\": the module did not start";
        EXPECT_TRUE(m_Process.readAllStandardError().isEmpty());
    }
}

// The README's command for a newcomer, run from the source folder as it stands there, starts the
// module on the port the program's Direkt IP reaches with the shipped settings.
TEST_F(TSimModuleProgram, TheReadmeCommandStartsItOnTheProgramsDirectIpPort)
{
    const QString source = QString::fromUtf8(TestPaths::DataDir) + "/../..";
    QFile readme(source + "/README.md");
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    QStringList commands;
    for (const QString& line : QString::fromUtf8(readme.readAll()).split('\n'))
        if (line.startsWith("build/bin/sim_module "))
            commands << line;
    ASSERT_EQ(commands.size(), 1) << commands.join('\n').toStdString();
    QStringList arguments = QProcess::splitCommand(commands[0]);
    arguments.removeFirst();
    const qsizetype port = arguments.indexOf("--port") + 1;
    ASSERT_GT(port, 0);
    ASSERT_LT(port, arguments.size());
    const QSettings shipped(source + "/resources/Settings/Quarl4Kandros.common", QSettings::IniFormat);
    EXPECT_EQ(arguments[port], shipped.value("Connection/UdpModulePort").toString());
    // Here on a free port: runs side by side do not compete for the program's port.
    arguments[port] = "0";
    m_Process.setWorkingDirectory(source);
    Start(arguments);
    EXPECT_GT(ReadPort(), 0) << m_Process.readAllStandardError().toStdString();
}
