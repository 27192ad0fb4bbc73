// The simulated module as a program of its own: it announces its port, answers a key offer on
// loopback, prints its image on "dump" and ends cleanly on SIGTERM or the end of its input.

#include "sim/SimModuleProgram.h"
#include "sim/TSimConfigModule.h"
#include "support/TestPaths.h"

#include <QNetworkDatagram>
#include <QProcess>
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
