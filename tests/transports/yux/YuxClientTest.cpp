// The YUX client and connector against the simulated relay on loopback.

#include "transports/RelayTestSupport.h"
#include "transports/udp/UdpTestSupport.h"

#include "sim/SimWait.h"
#include "sim/TSimCommandModule.h"
#include "support/TLogCapture.h"
#include "transports/TYuxConnector.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace RelayTest;

namespace
{
// The query the client sends the module after authentication; module bytes are handed on only once
// it is answered.
const QString ModuleQuery = "PROP => Version:HW_Description?";

class YuxClientTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Each request the relay gets goes to the simulated module, whose reply bytes the relay
        // sends back framed.
        m_Relay.SetRequestHandler([this](const QString& request) { return m_Module.Handle(request).bytes; });
    }

    // Defaults to the fast timing's query interval; a test passes a shorter one when it needs
    // repeated queries quickly.
    void Start(std::chrono::milliseconds moduleQueryInterval = FastYuxTiming().moduleQueryInterval)
    {
        TYuxTiming timing = FastYuxTiming(m_Clock.Clock());
        timing.moduleQueryInterval = moduleQueryInterval;
        m_Client = std::make_unique<TYuxClient>(YuxConstants(), timing);
        m_Client->Open(YuxConfig(m_Relay.Port()));
    }

    // Both are needed: authentication alone does not show that the module has answered its query.
    bool ModuleAnswered() { return m_Client->Authenticated() && m_Client->IsConnected(); }

    // Module bytes delivered so far, as the text of their frames.
    QString Delivered()
    {
        QByteArray bytes;
        while (m_Client->Read(bytes))
            m_Delivered += bytes;
        // Bytes are read a chunk at a time and may end mid-frame, so all of them are kept and
        // decoded into frame text together.
        return QString::fromLatin1(YuxPacket::FramePayloads(m_Delivered));
    }

    TLogCapture m_Log;
    TFakeClock m_Clock;
    TSimCommandModule m_Module;
    // The relay is built with the module's identifier, so it can tell whether the client addresses
    // the right module.
    TSimYuxRelay m_Relay{SimYuxKeys(), ModuleIdentifier};
    std::unique_ptr<TYuxClient> m_Client;
    QByteArray m_Delivered;
};

TEST_F(YuxClientTest, AuthenticatesAndHandsOnModuleBytesOnlyOnceTheModuleHasAnsweredItsQuery)
{
    // The first two queries are refused: those replies stay with the client. The third is
    // answered; one that crossed the answer on its way goes unanswered.
    m_Module.SetHandler([](const QString& request, int count) -> std::optional<TSimCommandModule::TReply> {
        // The first two queries get the module's error reply.
        if (request == ModuleQuery && count <= 2)
            return TSimCommandModule::TReply{TSimCommandModule::Error()};
        // An empty reply from the fourth query on means no answer, so a query that crossed the
        // answer on its way adds nothing.
        if (request == ModuleQuery && count > 3)
            return TSimCommandModule::TReply{};
        // Anything else the module handles as usual, which answers the third query.
        return std::nullopt;
    });
    // A 50 ms query interval makes the refused queries repeat soon.
    Start(50ms);
    ASSERT_TRUE(SimWait::Until([&] { return ModuleAnswered(); }, 5000ms));
    EXPECT_EQ(m_Relay.Authentications(), 1);
    EXPECT_EQ(m_Relay.GoodChallengeAnswers(), 1);
    EXPECT_EQ(m_Relay.BadHandshakes(), 0);
    EXPECT_EQ(m_Relay.ClientIdentifier(), OwnIdentifier);
    // At least three, since two were refused before the answer came; queries that crossed the
    // answer may add more.
    EXPECT_GE(m_Relay.Requests().count(ModuleQuery), 3);
    ASSERT_TRUE(SimWait::Until([&] { return !Delivered().isEmpty(); }));
    EXPECT_EQ(Delivered(), "Version:HW_Description=Quarl4_K6_PRO_WiFi*#2\r\nOK\r\n")
        << "the refusals before the answer are not handed on";
    EXPECT_EQ(m_Log.Count("ReceiveAES (YUX.Client)", "Successfully authenticated."), 1);
}

TEST_F(YuxClientTest, WritesReachTheModuleAndItsAnswersComeBack)
{
    m_Module.SetProperty("IN1:NAME", "Front door");
    // Only the first module query is answered: on a slow machine a repeated query can cross the
    // answer, and its own answer would come among those of the request below.
    m_Module.SetHandler([](const QString& request, int count) -> std::optional<TSimCommandModule::TReply> {
        if (request == ModuleQuery && count > 1)
            return TSimCommandModule::TReply{};
        return std::nullopt;
    });
    Start();
    ASSERT_TRUE(SimWait::Until([&] { return ModuleAnswered(); }, 5000ms));
    ASSERT_TRUE(SimWait::Until([&] { return Delivered().contains("OK\r\n"); }))
        << "the answer to the module query is handed on whole first";
    // Clears what has been gathered so the next check sees only the answer to the write.
    m_Delivered.clear();
    // Starts at -1 so the check proves Write set it to 0.
    int errorCode = -1;
    ASSERT_TRUE(m_Client->Write(DataChannelIndex, "PROP => IN1:NAME?\r\n", errorCode));
    EXPECT_EQ(errorCode, 0);
    ASSERT_TRUE(SimWait::Until([&] { return Delivered().contains("OK\r\n"); }));
    EXPECT_EQ(Delivered(), "IN1:NAME=Front door\r\nOK\r\n");
    // Every message reached the relay with the module identifier it expects.
    EXPECT_EQ(m_Relay.WrongIdentifiers(), 0);
}

TEST_F(YuxClientTest, AWriteWhoseTailIsTwoBytesGoesAsLongMessagesOnly)
{
    Start();
    ASSERT_TRUE(SimWait::Until([&] { return ModuleAnswered(); }, 5000ms));
    // 111 frames of 16 bytes: 2664 frame bytes, eleven messages of 242 and a tail of 2.
    const QString request = "PROP => NOTE=" + QString(1776 - 15, 'n');
    int errorCode = 0;
    ASSERT_TRUE(m_Client->Write(DataChannelIndex, (request + "\r\n").toUtf8(), errorCode));
    ASSERT_TRUE(SimWait::Until([&] { return m_Relay.Requests().contains(request); }))
        << "the module gets the request whole, its last frame's check value included";
    const std::vector<int> lengths = m_Relay.MessageLengths();
    ASSERT_GE(lengths.size(), 12u);
    // 11 × 242 = 2662 of the 2664 frame bytes, so the last message carries the two left over.
    EXPECT_EQ(std::vector<int>(lengths.end() - 12, lengths.end()),
              (std::vector<int>{242, 242, 242, 242, 242, 242, 242, 242, 242, 242, 242, 2}));
    // None of the messages counted here went out short.
    EXPECT_EQ(m_Relay.ShortMessages(), 0);
}

TEST_F(YuxClientTest, FailureTestCountsWholeSecondsOfTheOldestUnansweredReportOrData)
{
    Start();
    ASSERT_TRUE(SimWait::Until([&] { return ModuleAnswered(); }, 5000ms));
    EXPECT_FALSE(m_Client->GetConnectionFailed());

    // An unanswered test report: more than 13 whole seconds fail the link.
    m_Relay.SetSilentTestReports(true);
    // Taken now so the wait below sees the one new report the jump makes due.
    const int reports = m_Relay.TestReports();
    // 46 s makes a test report due; the relay takes it but does not answer.
    m_Clock.Advance(46s);
    ASSERT_TRUE(SimWait::Until([&] { return m_Relay.TestReports() > reports; }));
    // Thirteen whole seconds since the report are not yet more than 13.
    m_Clock.Advance(13s);
    EXPECT_FALSE(m_Client->GetConnectionFailed()) << "13 whole seconds are not more than 13";
    m_Clock.Advance(1s);
    // Now 14 seconds have passed, so the failure shows, and it shows again when asked a second
    // time.
    EXPECT_TRUE(m_Client->GetConnectionFailed());
    EXPECT_TRUE(m_Client->GetConnectionFailed()) << "not latched";
    // Nothing is waiting for data, so the data part of the text reads 0sec while the test part
    // reads 14sec; the message is logged once even though the failure was asked for twice.
    EXPECT_EQ(m_Log.Count("GetConnectionFailed (YUX.Client)",
                          "Connection failed, elasped time is 0sec (data), 14sec (test)."),
              1)
        << "said once while it lasts";
}

TEST_F(YuxClientTest, UnansweredDataFailsTheLinkAfterThirtyWholeSeconds)
{
    Start();
    ASSERT_TRUE(SimWait::Until([&] { return ModuleAnswered(); }, 5000ms));
    // The module takes this request but never answers, so the data stays unanswered.
    m_Module.SetSilent("PROP => IN1:NAME?");
    int errorCode = 0;
    ASSERT_TRUE(m_Client->Write(DataChannelIndex, "PROP => IN1:NAME?\r\n", errorCode));
    // The clock is moved only after the request has reached the relay, so the time counts from a
    // write that has gone out.
    ASSERT_TRUE(SimWait::Until([&] { return m_Relay.Requests().contains("PROP => IN1:NAME?"); }));
    // Thirty whole seconds are not more than 30; one second more fails the link.
    m_Clock.Advance(30s);
    EXPECT_FALSE(m_Client->GetConnectionFailed());
    m_Clock.Advance(1s);
    EXPECT_TRUE(m_Client->GetConnectionFailed());
}

TEST_F(YuxClientTest, ARefusedLoginBlocksUntilClosed)
{
    // The relay refuses every login until this is turned off again.
    m_Relay.SetRefuseLogin(true);
    Start();
    ASSERT_TRUE(SimWait::Until([&] { return m_Client->Blocked(); }));
    EXPECT_FALSE(m_Client->Authenticated());
    EXPECT_EQ(m_Relay.GoodChallengeAnswers(), 0);
    // An authentication repeated before the refusal came is refused too; each refusal is logged.
    EXPECT_TRUE(SimWait::Until(
        [&] { return m_Log.Count("ReceiveAES (YUX.Client)", "Blocked.") == m_Relay.Authentications(); }));
    EXPECT_GE(m_Relay.Authentications(), 1);

    m_Relay.SetRefuseLogin(false);
    // Close clears the blocked state, so a later Open can log in again.
    m_Client->Close();
    EXPECT_FALSE(m_Client->Blocked());
    m_Client->Open(YuxConfig(m_Relay.Port()));
    ASSERT_TRUE(SimWait::Until([&] { return ModuleAnswered(); }, 5000ms));
}

TEST_F(YuxClientTest, ALostConnectionIsMadeAgainWithAFreshAuthentication)
{
    Start();
    ASSERT_TRUE(SimWait::Until([&] { return ModuleAnswered(); }, 5000ms));
    // After the drop the client connects again without help and has to answer a new challenge.
    m_Relay.DropConnection();
    ASSERT_TRUE(
        SimWait::Until([&] { return m_Relay.Connections() == 2 && m_Relay.GoodChallengeAnswers() == 2; }, 5000ms));
    ASSERT_TRUE(SimWait::Until([&] { return ModuleAnswered(); }, 5000ms));
    // Two authentications in all: the first one and the one after the drop.
    EXPECT_EQ(m_Relay.Authentications(), 2);
}

TEST_F(YuxClientTest, AWriteThatCannotGoOutIsAFailure)
{
    Start();
    ASSERT_TRUE(SimWait::Until([&] { return ModuleAnswered(); }, 5000ms));
    // With new connections refused and the current one dropped, the client cannot get a link back
    // for the write.
    m_Relay.SetRefuseConnections(true);
    m_Relay.DropConnection();
    // Waits until the client knows it has lost its login before writing.
    ASSERT_TRUE(SimWait::Until([&] { return !m_Client->Authenticated(); }));
    int errorCode = 0;
    EXPECT_FALSE(m_Client->Write(DataChannelIndex, "PROP => IN1:NAME?\r\n", errorCode));
    // A failed write has to come with a non-zero error code and a log line.
    EXPECT_NE(errorCode, 0);
    EXPECT_GE(m_Log.Count("Write (YUX.Client)", "Not every byte was sent"), 1);
}

TEST_F(YuxClientTest, SecretsStayOutOfTheLogAndTheHexDumps)
{
    // The value only has to look like a secret; the test checks it stays out of the log in plain
    // text and as a hex dump.
    const QString digest = "0D107D09F5BBE40CADE3DE5C71E9E9B7";
    // Any request for a PERM property is answered with the secret, so it crosses the receive path
    // as well.
    m_Module.SetHandler([&](const QString& request, int) -> std::optional<TSimCommandModule::TReply> {
        if (request.startsWith("PROP => PERM:"))
            return TSimCommandModule::TReply{TSimCommandModule::Ok("PERM:AP1=" + digest)};
        return std::nullopt;
    });
    Start();
    ASSERT_TRUE(SimWait::Until([&] { return ModuleAnswered(); }, 5000ms));
    int errorCode = 0;
    ASSERT_TRUE(m_Client->Write(DataChannelIndex, ("PROP => PERM:AP1=" + digest + "\r\n").toUtf8(), errorCode));
    ASSERT_TRUE(SimWait::Until([&] { return Delivered().contains(digest); }));
    const QString log = m_Log.Lines().join('\n');
    EXPECT_FALSE(log.contains(digest));
    // The first 8 bytes of the secret as uppercase hex split by spaces, the form a hex dump would
    // show.
    EXPECT_FALSE(log.contains(QString::fromLatin1(digest.toLatin1().left(8).toHex(' ').toUpper())))
        << "not in a hex dump either";
    // The write is logged once with its value masked.
    EXPECT_EQ(m_Log.Count("Write (YUX.Client)", "Write PROP => PERM:AP1=*****"), 1);
    // The receive buffer is logged masked as well.
    EXPECT_GE(m_Log.Count("ReceiveMessage (YUX.Client)", ">> m_ProcessDataBuffer = *****"), 1);
}

TEST(YuxConnectorTest, ConnectsReadsFramesAndClosesOnAFailedWrite)
{
    TLogCapture log;
    TSimCommandModule module;
    TSimYuxRelay relay(SimYuxKeys(), ModuleIdentifier);
    // The relay sends each request on to the module and its reply back.
    relay.SetRequestHandler([&](const QString& request) { return module.Handle(request).bytes; });
    TConnectorTiming connectorTiming;
    // A short idle sleep lets the connector's loop change the progress text soon after
    // authentication.
    connectorTiming.inactiveSleep = 5ms;
    auto connector = std::make_shared<TYuxConnector>(YuxConstants(), FastYuxTiming(), connectorTiming);

    // A UDP configuration is the wrong kind for a YUX connector; it is refused and logged.
    connector->Open(TUDPConfig{"127.0.0.1"});
    EXPECT_FALSE(connector->Active()) << "another transport's configuration is refused";
    EXPECT_EQ(log.Count("Open (YuxConnector)", "No YUX configuration"), 1);

    connector->Open(YuxConfig(relay.Port()));
    ASSERT_TRUE(SimWait::Until([&] { return connector->IsConnected(); }, 5000ms));
    QString detail;
    // The assignment happens inside the condition, so the last text read is kept for the check
    // below.
    ASSERT_TRUE(SimWait::Until([&] { return !(detail = connector->CustomProgressbarTextConst()).isEmpty(); }))
        << "the connector's loop switches the progress text once authenticated";
    EXPECT_EQ(detail, "ConnectingToModule");
    EXPECT_TRUE(connector->Authentication());

    relay.SetRefuseConnections(true);
    // Refusing connections before the drop keeps the connector from linking up again before the
    // write.
    relay.DropConnection();
    ASSERT_TRUE(SimWait::Until([&] { return !connector->IsConnected(); }));
    connector->Write(DataChannelIndex, "PROP => IN1:NAME?\r\n");
    // The failed write is logged once with ErrorCode=-1.
    EXPECT_EQ(log.Count("Write (YuxConnector)", "ErrorCode=-1"), 1);
    EXPECT_FALSE(connector->Active()) << "the connection manager opens it again";
}
} // namespace
