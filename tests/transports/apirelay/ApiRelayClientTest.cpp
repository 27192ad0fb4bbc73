// The API relay client against the simulated relay on loopback.

#include "transports/RelayTestSupport.h"
#include "transports/udp/UdpTestSupport.h"

#include "sim/SimWait.h"
#include "sim/TSimCommandModule.h"
#include "support/TLogCapture.h"
#include "transports/TTCPClient.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace std::chrono_literals;
using namespace RelayTest;

namespace
{
// A simulated relay on loopback passes each request from the data channel to a simulated command
// module and sends back its answer; the client runs on a fake clock, so tests move every interval
// by hand.
class ApiRelayClientTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The one property the tests ask for; its answer "IN1:NAME=Front door\r\nOK\r\n" is what
        // each Ask expects.
        m_Module.SetProperty("IN1:NAME", "Front door");
        m_Relay.SetRequestHandler([this](const QString& request) { return m_Module.Handle(request).bytes; });
    }

    void Start(TTCPClientTiming timing = FastApiRelayTiming())
    {
        // The fake clock replaces the clock also in timings a test passes in, so m_Clock.Advance
        // drives every interval.
        timing.tcp.client.clock = m_Clock.Clock();
        m_Client = std::make_unique<TTCPClient>(ApiRelayConstants(), timing, "7.1.2.3");
        m_Client->Open(ApiRelayConfig(m_Relay.Port()));
    }

    bool Linked() const { return m_Client->Linked(); }

    // Reads until the client holds nothing more and keeps the bytes across calls, since one answer
    // can arrive over several reads.
    QByteArray Delivered()
    {
        QByteArray bytes;
        while (m_Client->Read(bytes))
            m_Delivered += bytes;
        return m_Delivered;
    }

    // Sends a request on "CM" and waits for the module's whole answer.
    QByteArray Ask(const QByteArray& request)
    {
        // Cleared first so that endsWith looks only at this answer and not at one from an earlier
        // Ask.
        m_Delivered.clear();
        EXPECT_TRUE(m_Client->Write(DataChannelIndex, request));
        EXPECT_TRUE(SimWait::Until([&] { return Delivered().endsWith("OK\r\n"); }));
        return Delivered();
    }

    // Each connect attempt logs "Connecting.." once, so the count is the number of attempts begun.
    int Attempts() { return m_Log.Count("Connect (TCP.Client)", "Connecting.."); }

    // Waits until the client has begun its connect number attempts: the attempt's line is logged
    // before the attempt takes its start time and ends the connect given up on, so the pass of the
    // loop that logged it must have ended as well.
    bool AttemptBegun(int attempts)
    {
        if (!SimWait::Until([&] { return Attempts() == attempts; }))
            return false;
        // One more pass after the line appears means the pass that logged it has ended, so a clock
        // advance made after this falls after the attempt's start time.
        const uint64_t passes = m_Client->Passes();
        return SimWait::Until([&] { return m_Client->Passes() > passes; });
    }

    TLogCapture m_Log;
    TFakeClock m_Clock;
    TSimCommandModule m_Module;
    // The relay gets the same login literal and device identifier as the client, so it can check
    // the login.
    TSimApiRelay m_Relay{LoginLiteral, DeviceIdentifier};
    std::unique_ptr<TTCPClient> m_Client;
    QByteArray m_Delivered;
};

TEST_F(ApiRelayClientTest, LogsInWithTheFiveStepsAndCarriesModuleTextBothWays)
{
    Start();
    ASSERT_TRUE(SimWait::Until([&] { return Linked(); }, 5000ms));
    const QStringList commands = m_Relay.Commands();
    ASSERT_EQ(commands.size(), 5) << commands.join(" | ").toStdString();
    EXPECT_EQ(commands[0], "SRID=CLIENT,00000000,Quarl4,V7.1.2.3");
    EXPECT_EQ(commands[1], "SRDEVID=" + DeviceIdentifier);
    EXPECT_TRUE(commands[2].startsWith("SRCAUTH=")); // the relay checks it against its own digest
    EXPECT_EQ(commands[3], "SROPENECHO=CM");
    EXPECT_EQ(commands[4], "SROPEN=ST");
    EXPECT_EQ(m_Relay.Logins(), 1);
    EXPECT_EQ(m_Client->SID(), m_Relay.SessionsIssued().value(0));
    EXPECT_FALSE(m_Client->ConnectionFailed());

    EXPECT_EQ(Ask("PROP => IN1:NAME?\r\n"), "IN1:NAME=Front door\r\nOK\r\n");
    EXPECT_EQ(m_Relay.Requests(), QStringList{"PROP => IN1:NAME?"});
    EXPECT_EQ(m_Relay.CheckErrors(), 0) << "every frame carries its CRC-8";
    // mid(8) skips the eight characters of "SRCAUTH=", leaving only the answer itself.
    EXPECT_EQ(m_Log.Count("", commands[2].mid(8)), 0) << "the seed answer is not logged";
    EXPECT_EQ(m_Log.Count("Execute (TCP.Client)", "Socket created."), 1);
    EXPECT_EQ(m_Log.Count("DoReceive (TCP.Client)", "Start receive data on TCP.."), 1);
    EXPECT_EQ(m_Log.Count("DoReceive (TCP.Client)", "Stop receive data on TCP."), 0);
}

// Acknowledgements and status items are logged with their channel prefix, but Ask still gets
// exactly the module's text.
TEST_F(ApiRelayClientTest, AcknowledgementsAndStatusItemsReachNoReader)
{
    m_Relay.SetAcknowledge(true);
    m_Relay.SetStatusItems(true);
    Start();
    ASSERT_TRUE(SimWait::Until([&] { return Linked(); }, 5000ms));
    EXPECT_EQ(Ask("PROP => IN1:NAME?\r\n"), "IN1:NAME=Front door\r\nOK\r\n");
    EXPECT_EQ(m_Log.Count("Receive (TCP.Client)", "ST data = STSIGNAL"), 1);
    EXPECT_EQ(m_Log.Count("Receive (TCP.Client)", "CM data = CMOK"), 1);

    // Index 4 goes out on "ST"; indexes without a relay channel go nowhere.
    EXPECT_TRUE(m_Client->Write(4, "HELLO"));
    EXPECT_FALSE(m_Client->Write(10, "HELLO"));
    // The relay sees the written text with the "ST" channel prefix in front of it.
    ASSERT_TRUE(SimWait::Until([&] { return !m_Relay.StatusTexts().isEmpty(); }));
    EXPECT_EQ(m_Relay.StatusTexts(), QStringList{"STHELLO"});
}

TEST_F(ApiRelayClientTest, APingFollowsAMinuteWithoutTrafficAndItsAnswerIsDropped)
{
    Start();
    ASSERT_TRUE(SimWait::Until([&] { return Linked(); }, 5000ms));
    // 61 s goes just past the minute without traffic that brings a ping.
    m_Clock.Advance(61s);
    ASSERT_TRUE(SimWait::Until([&] { return m_Relay.Pings() == 1; }));
    EXPECT_EQ(m_Relay.Commands().last(), "SRPING=90");
    EXPECT_EQ(Ask("PROP => IN1:NAME?\r\n"), "IN1:NAME=Front door\r\nOK\r\n") << "the ping's answer is not module text";
    EXPECT_EQ(m_Relay.CheckErrors(), 0);
    EXPECT_TRUE(Linked());
}

// After ReportFailure the client logs in again and offers the session it was issued; an explicit
// Close and Open offers "00000000" instead and so starts a fresh session.
TEST_F(ApiRelayClientTest, ARelayFailureReconnectsWithTheSessionItGaveLastAndAnOpenStartsAnew)
{
    Start();
    ASSERT_TRUE(SimWait::Until([&] { return Linked(); }, 5000ms));
    m_Relay.ReportFailure();
    ASSERT_TRUE(SimWait::Until([&] { return m_Relay.Logins() == 2 && Linked(); }, 5000ms));
    const QStringList issued = m_Relay.SessionsIssued();
    // The first login offered "00000000"; the reconnect offered the session issued to that first
    // login.
    EXPECT_EQ(m_Relay.SessionsOffered(), (QStringList{"00000000", issued.value(0)}));
    EXPECT_EQ(Ask("PROP => IN1:NAME?\r\n"), "IN1:NAME=Front door\r\nOK\r\n");

    // Receiving stops with each close and starts with each open; the socket is created once and
    // serves every connect.
    const auto receiving = [&](const char* text) { return m_Log.Count("DoReceive (TCP.Client)", text); };
    m_Client->Close();
    EXPECT_FALSE(Linked());
    EXPECT_EQ(receiving("Stop receive data on TCP."), 1);
    // Waiting until the relay has no client makes the third login come on a new connection.
    ASSERT_TRUE(SimWait::Until([&] { return !m_Relay.HasClient(); }));
    m_Client->Open(ApiRelayConfig(m_Relay.Port()));
    ASSERT_TRUE(SimWait::Until([&] { return m_Relay.Logins() == 3 && Linked(); }, 5000ms));
    EXPECT_EQ(m_Relay.SessionsOffered().value(2), "00000000");
    EXPECT_EQ(receiving("Start receive data on TCP.."), 2);

    m_Client->DoBeforeDestroy();
    EXPECT_TRUE(m_Client->Terminated()) << "the one reader has ended";
    EXPECT_EQ(m_Log.Count("Execute (TCP.Client)", "Terminated."), 1);
    // The second stop line comes from DoBeforeDestroy; the first came from the Close.
    EXPECT_EQ(receiving("Stop receive data on TCP."), 2);
    EXPECT_EQ(m_Log.Count("Execute (TCP.Client)", "Socket created."), 1);
}

// A frame nobody asked for waits in the client; the next Write clears it and logs a warning, so
// the answer to Ask carries no stale text.
TEST_F(ApiRelayClientTest, AStaleItemIsDroppedByTheNextSend)
{
    Start();
    ASSERT_TRUE(SimWait::Until([&] { return Linked(); }, 5000ms));
    m_Relay.SendFrame("CMSTALE\r\nOK\r\n");
    // The item waits for the reader (its log line is written before it is put there).
    ASSERT_TRUE(SimWait::Until([&] { return m_Client->Waiting() == "STALE\r\nOK\r\n"; }));
    EXPECT_EQ(m_Log.Count("Receive (TCP.Client)", "CM data = CMSTALE"), 1);
    EXPECT_EQ(Ask("PROP => IN1:NAME?\r\n"), "IN1:NAME=Front door\r\nOK\r\n");
    EXPECT_EQ(m_Log.Count("Write (TCP.Client)", "Warning! Clear buffer before send"), 1);
}

// Each refused attempt sets ConnectionFailed and logs "Next attempt in"; each 5 s advance brings
// exactly one more attempt, and the third, made after refusals are switched off, links.
TEST_F(ApiRelayClientTest, AFailedConnectIsReportedAndTriedAgainEveryFiveSecondsWhileOpen)
{
    m_Relay.SetRefuseConnections(true);
    TTCPClientTiming timing = FastApiRelayTiming();
    timing.reconnectInterval = 5s;
    Start(timing);
    ASSERT_TRUE(SimWait::Until([&] { return m_Client->ConnectionFailed(); }));
    EXPECT_EQ(Attempts(), 1);
    m_Clock.Advance(5s);
    ASSERT_TRUE(SimWait::Until([&] { return m_Log.Count("Connect (TCP.Client)", "Next attempt in") == 2; }));
    EXPECT_EQ(Attempts(), 2);
    EXPECT_TRUE(m_Client->ConnectionFailed());
    m_Relay.SetRefuseConnections(false);
    m_Clock.Advance(5s);
    ASSERT_TRUE(SimWait::Until([&] { return Linked(); }, 5000ms));
    EXPECT_FALSE(m_Client->ConnectionFailed());
    EXPECT_EQ(Attempts(), 3);
    EXPECT_EQ(m_Relay.SessionsOffered(), QStringList{"00000000"}) << "the refused connections never logged in";
}

// A connect the client gave up on (the relay held it past the deadline) that completes later
// finds nothing to log in for: the relay is asked to close both channels, and the socket closes.
TEST_F(ApiRelayClientTest, AConnectCompletingAfterTheDeadlineClosesBothChannelsAndSendsNothingElse)
{
    // Held connections are neither completed nor refused, so the client's connect can only time
    // out.
    m_Relay.HoldConnections(true);
    ASSERT_TRUE(SimWait::Until([&] { return m_Relay.Holding(); }, 10000ms)) << "the relay's queue could not be filled";
    TTCPClientTiming timing = FastApiRelayTiming();
    // A 10-minute reconnect interval keeps the test to one attempt.
    timing.reconnectInterval = 10min; // one attempt only
    Start(timing);
    ASSERT_TRUE(AttemptBegun(1));
    // FastApiRelayTiming sets connectTimeout to 2 s, so the clock moves 3 s, past the deadline.
    m_Clock.Advance(timing.tcp.connectTimeout + 1s);
    ASSERT_TRUE(SimWait::Until([&] { return m_Client->ConnectionFailed(); }));
    EXPECT_EQ(m_Log.Count("Connect (TCP.Client)", "Connection timed out."), 1);
    // While it holds, the relay has taken no connection at all.
    EXPECT_EQ(m_Relay.Connections(), 0);

    // The system repeats the connection request after about a second, then after longer pauses.
    m_Relay.HoldConnections(false);
    ASSERT_TRUE(SimWait::Until([&] { return m_Relay.Connections() == 1 && !m_Relay.HasClient(); }, 40000ms))
        << "the connect that was given up never completed, or its socket stayed open";
    // The late connection gets only the two close frames and no login.
    EXPECT_EQ(m_Relay.Frames(), (QStringList{"SRCLOSE=CM", "SRCLOSE=ST"}));
    EXPECT_EQ(m_Relay.CheckErrors(), 0);
    EXPECT_EQ(m_Log.Count("Execute (TCP.Client)", "Disconnecting.."), 1);
    EXPECT_TRUE(m_Client->ConnectionFailed()) << "still the failed connect it was";
    EXPECT_FALSE(Linked());
    EXPECT_EQ(Attempts(), 1);
}

// The next attempt ends a connect given up on: only the new connection reaches the relay.
TEST_F(ApiRelayClientTest, TheNextAttemptEndsAConnectGivenUpOn)
{
    m_Relay.HoldConnections(true);
    ASSERT_TRUE(SimWait::Until([&] { return m_Relay.Holding(); }, 10000ms)) << "the relay's queue could not be filled";
    TTCPClientTiming timing = FastApiRelayTiming();
    // Advancing 61 s gives up the first connect; a further 60 s reaches 121 s, past the 2-minute
    // reconnect interval, so the second attempt starts and ends the first.
    timing.tcp.connectTimeout = 1min; // the second connect completes well before its deadline
    timing.reconnectInterval = 2min;
    Start(timing);
    ASSERT_TRUE(AttemptBegun(1));
    m_Clock.Advance(61s);
    ASSERT_TRUE(SimWait::Until([&] { return m_Client->ConnectionFailed(); }));
    m_Clock.Advance(60s);
    ASSERT_TRUE(AttemptBegun(2));
    EXPECT_EQ(m_Log.Count("Connect (TCP.Client)", "The connect given up on is ended."), 1);

    m_Relay.HoldConnections(false);
    // After the release only the second connect gets through: one connection, one login, no
    // SRCLOSE and no disconnect.
    ASSERT_TRUE(SimWait::Until([&] { return Linked(); }, 40000ms));
    EXPECT_EQ(m_Relay.Connections(), 1);
    EXPECT_EQ(m_Relay.Logins(), 1);
    EXPECT_FALSE(m_Relay.Commands().contains("SRCLOSE=CM"));
    EXPECT_EQ(m_Log.Count("Execute (TCP.Client)", "Disconnecting.."), 0);
    EXPECT_FALSE(m_Client->ConnectionFailed());
}

// Each bad setting is refused inside Open: the client is neither opened nor linked, reports a
// failed connect and logs one line from Open.
TEST_F(ApiRelayClientTest, AConnectionThatCannotBeUsedIsRefusedAndReported)
{
    const TTCPConfig good = ApiRelayConfig(m_Relay.Port());
    struct TCase
    {
        const char* name;
        TTCPConfig config;
        const char* logged;
    } const cases[] = {
        {"port 0", {good.ServerAddress, 0, good.SimIdentifier}, "Port out of range"},
        {"port 65536", {good.ServerAddress, 65536, good.SimIdentifier}, "Port out of range"},
        {"port of a negative number",
         {good.ServerAddress, static_cast<uint32_t>(-1), good.SimIdentifier},
         "Port out of range"},
        {"no address", {"", good.ServerPort, good.SimIdentifier}, "No relay address"},
        {"no device", {good.ServerAddress, good.ServerPort, ""}, "device identifier"},
        {"comma in device", {good.ServerAddress, good.ServerPort, "K6,SRCLOSE=CM"}, "device identifier"},
        {"start byte in device", {good.ServerAddress, good.ServerPort, "K6\x1A"}, "device identifier"},
        {"end byte in device",
         {good.ServerAddress, good.ServerPort,
          "K6\x1B"
          "SRCLOSE=CM"},
         "device identifier"},
    };
    Start();
    ASSERT_TRUE(SimWait::Until([&] { return Linked(); }, 5000ms));
    for (const TCase& c : cases)
    {
        // Each case starts from a closed client, and clearing the log after each case keeps the
        // counts per case.
        m_Client->Close();
        m_Client->Open(c.config);
        EXPECT_FALSE(m_Client->Opened()) << c.name;
        EXPECT_FALSE(m_Client->Linked()) << c.name;
        EXPECT_TRUE(m_Client->ConnectionFailed()) << c.name;
        EXPECT_EQ(m_Log.Count("Open (TCP.Client)", c.logged), 1) << c.name;
        m_Log.Clear();
    }
    m_Client->Open(good);
    ASSERT_TRUE(SimWait::Until([&] { return Linked(); }, 5000ms));
    // Two logins: the first one and the reopen with good settings; no relay command holds SRCLOSE,
    // so none of the refused identifiers' text reached the relay.
    EXPECT_EQ(m_Relay.Logins(), 2);
    for (const QString& command : m_Relay.Commands())
        EXPECT_FALSE(command.contains("SRCLOSE")) << command.toStdString();
}

// The write holds the end and start bytes around a SRCLOSE command, and it is refused as a whole,
// so the relay sees only the request that follows.
TEST_F(ApiRelayClientTest, WritesThatHoldAFrameMarkerAreRefused)
{
    Start();
    ASSERT_TRUE(SimWait::Until([&] { return Linked(); }, 5000ms));
    EXPECT_FALSE(m_Client->Write(DataChannelIndex, "PROP => NAME=\x1B\x1A"
                                                   "SRCLOSE=CM00\x1B\r\n"));
    EXPECT_EQ(Ask("PROP => IN1:NAME?\r\n"), "IN1:NAME=Front door\r\nOK\r\n");
    EXPECT_EQ(m_Relay.Requests(), QStringList{"PROP => IN1:NAME?"});
    EXPECT_FALSE(m_Relay.Commands().contains("SRCLOSE=CM"));
}

// A login the relay refuses at one step is reported and made again once the relay lets it through.
TEST_F(ApiRelayClientTest, AFailedLoginIsReportedAndMadeAgain)
{
    // Each fault is switched on before Open and off after the failure is reported; the client's
    // own retry then links with exactly one more login and takes the newest session.
    struct TCase
    {
        const char* name;
        std::function<void(TSimApiRelay&, bool)> fault;
        const char* logged;
    } const cases[] = {
        {"unknown device", [](TSimApiRelay& r, bool on) { r.SetUnknownDevice(on); },
         "Connection or authentication failed"},
        {"answer refused", [](TSimApiRelay& r, bool on) { r.SetRefuseAnswer(on); },
         "Connection or authentication failed"},
        {"CM not opened", [](TSimApiRelay& r, bool on) { r.SetOpenEchoFails(on); },
         "Connection or authentication failed"},
        {"relay silent", [](TSimApiRelay& r, bool on) { r.SetSilent(on); }, "No answer from the relay in time"},
    };
    TTCPClientTiming timing = FastApiRelayTiming();
    // A 300 ms reply timeout makes the silent relay fail quickly.
    timing.replyTimeout = 300ms;
    Start(timing);
    ASSERT_TRUE(SimWait::Until([&] { return Linked(); }, 5000ms));
    for (const TCase& c : cases)
    {
        m_Client->Close();
        c.fault(m_Relay, true);
        const int logins = m_Relay.Logins();
        m_Client->Open(ApiRelayConfig(m_Relay.Port()));
        ASSERT_TRUE(SimWait::Until([&] { return m_Client->ConnectionFailed(); }, 5000ms)) << c.name;
        EXPECT_FALSE(Linked()) << c.name;
        // At least once, because retries made while the fault is still on can log the line again.
        EXPECT_GE(m_Log.Count("", c.logged), 1) << c.name;
        EXPECT_GE(m_Log.Count("Authenticate (TCP.Client)", "Result = false"), 1) << c.name;
        c.fault(m_Relay, false);
        ASSERT_TRUE(SimWait::Until([&] { return Linked(); }, 5000ms)) << c.name;
        EXPECT_EQ(m_Relay.Logins(), logins + 1) << c.name;
        EXPECT_FALSE(m_Client->ConnectionFailed()) << c.name;
        EXPECT_EQ(m_Client->SID(), m_Relay.SessionsIssued().last()) << c.name;
        m_Log.Clear();
    }
    EXPECT_EQ(Ask("PROP => IN1:NAME?\r\n"), "IN1:NAME=Front door\r\nOK\r\n");
}
} // namespace
