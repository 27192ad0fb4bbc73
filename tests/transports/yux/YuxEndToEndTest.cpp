/*
 * Runs the shared relay end-to-end cases over the YUX transport. The fixture puts a real YUX
 * connector, driven by a fake clock, against a simulated YUX relay, and the relay passes its
 * requests to the base fixture's simulated module. One plain test connects, identifies, reads,
 * writes and disconnects, then checks the relay's counters. The parameterised cases each inject
 * one fault and leave the running to the base class's RunCase.
 */
#include "transports/RelayEndToEnd.h"
#include "transports/udp/UdpTestSupport.h"

#include "transports/TYuxConnector.h"

using namespace std::chrono_literals;
using namespace RelayTest;

namespace
{
class YuxEndToEndTest : public RelayEndToEndTest
{
public:
    // Without this handler, requests that reach the relay would get no module answers, and
    // identification could not finish.
    YuxEndToEndTest() { m_Relay.SetRequestHandler(m_Module.Handler()); }

    TSimTcpServer& Server() override { return m_Relay; }
    TSimYuxRelay& Relay() { return m_Relay; }
    TFakeClock& Clock() { return m_Clock; }

protected:
    TConnectionMode Mode() const override { return cmYUX; }
    std::shared_ptr<TConnector> CreateConnector() override
    {
        TConnectorTiming connectorTiming;
        connectorTiming.inactiveSleep = 5ms;
        // The YUX timing reads the fake clock, so its time-based steps move only when a case calls
        // Advance.
        TYuxTiming timing = FastYuxTiming(m_Clock.Clock());
        // The client waits this long before it makes a lost link again by itself: the connection
        // manager sees the link go, and its reopen makes the link again at once.
        timing.reconnectDelay = 1000ms;
        return std::make_shared<TYuxConnector>(YuxConstants(), timing, connectorTiming);
    }
    // Points the connector at the port the simulated relay listens on.
    TConnectorConfig Config() override { return YuxConfig(m_Relay.Port()); }

    TFakeClock m_Clock;
    // The relay is built with the simulated keys and with the module identifier it answers for.
    TSimYuxRelay m_Relay{SimYuxKeys(), ModuleIdentifier};
};

TEST_F(YuxEndToEndTest, ConnectIdentifyReadWriteAndDisconnect)
{
    Connect();
    // On failure, the recorded main-thread events are printed to show how far the connect sequence
    // got.
    ASSERT_TRUE(PumpUntil([&] { return Identified(); })) << m_Main.events.join(" | ").toStdString();
    EXPECT_EQ(m_Manager->ConnectedModuleType(), "Quarl4_K6_PRO_WiFi");
    ReadAndWrite();
    // One authentication and no rejected handshakes, wrong identifiers or short messages: the
    // whole session ran on a single clean link.
    EXPECT_EQ(m_Relay.Authentications(), 1);
    EXPECT_EQ(m_Relay.BadHandshakes(), 0);
    EXPECT_EQ(m_Relay.WrongIdentifiers(), 0);
    EXPECT_EQ(m_Relay.ShortMessages(), 0);
    // The module type was asked by the client until it answered, then by the connect sequence.
    EXPECT_GE(m_Module.Commands().Count("PROP => Version:HW_Description?"), 2);
    m_Manager->Disconnect();
    // The manager's state turns before the program event it records reaches the main thread.
    ASSERT_TRUE(
        PumpUntil([&] { return !m_Manager->Connected() && !m_Relay.HasClient() && Events("Disconnected") > 0; }));
    // Only one Disconnected event is allowed, even though pumping continued while the state
    // settled.
    EXPECT_EQ(Events("Disconnected"), 1) << m_Main.events.join(" | ").toStdString();
}

TEST_P(YuxEndToEndTest, FaultEndsWithTheManagersMessageAndACleanReconnect)
{
    // The current TRelayCase supplies the fault, the expected message and the optional restoring
    // step that RunCase drives.
    RunCase();
}

YuxEndToEndTest& Yux(RelayEndToEndTest& test)
{
    // The static_cast holds only because every instantiation of this suite runs on a
    // YuxEndToEndTest fixture.
    return static_cast<YuxEndToEndTest&>(test);
}

// Packet n goes in two pieces, cut at 1 + n % 17: every offset of an 18-byte packet in turn.
int CycleCut(int packet, int)
{
    // The result ranges from 1 to 17, so both pieces of an 18-byte packet are never empty; for
    // example, packet 20 gives 1 + 20 % 17 = 4.
    return 1 + packet % 17;
}

INSTANTIATE_TEST_SUITE_P(
    Relay, YuxEndToEndTest,
    testing::Values(TRelayCase{"RefusedLogin", [](RelayEndToEndTest& t) { Yux(t).Relay().SetRefuseLogin(true); }, true,
                               "ReBlockedByServer", [](RelayEndToEndTest& t) { Yux(t).Relay().SetRefuseLogin(false); },
                               true},
                    TRelayCase{"LinkDropped", [](RelayEndToEndTest& t) { t.Server().DropConnection(); }, false,
                               "Disconnected", nullptr, false},
                    TRelayCase{"RelayStopsAnsweringTestReports",
                               [](RelayEndToEndTest& t) {
                                   // Test reports are still counted but no longer answered.
                                   Yux(t).Relay().SetSilentTestReports(true);
                                   const int reports = Yux(t).Relay().TestReports();
                                   // Advancing 46 s makes the client send a test report, and the
                                   // pump waits until the relay has counted it.
                                   Yux(t).Clock().Advance(46s);
                                   ASSERT_TRUE(PumpUntil([&] { return Yux(t).Relay().TestReports() > reports; }));
                                   // Then 15 s more pass with that report unanswered, after which
                                   // the case expects Disconnected.
                                   Yux(t).Clock().Advance(15s);
                               },
                               false, "Disconnected",
                               [](RelayEndToEndTest& t) { Yux(t).Relay().SetSilentTestReports(false); }, false},
                    TRelayCase{"GarbageBetweenPackets",
                               [](RelayEndToEndTest& t) {
                                   t.Server().SetGarbage([](int packet) {
                                       // Each packet is preceded by 3 + packet % 19 + 5 garbage
                                       // bytes, so the length varies from packet to packet; packet
                                       // 20, for example, gets 3 + 1 + 5 = 9 bytes.
                                       return QByteArray("{}\x7B", 3) + QByteArray(packet % 19, '\x7D') + "noise";
                                   });
                               },
                               true, nullptr, nullptr, false},
                    TRelayCase{"SplitWritesAtEveryOffset", [](RelayEndToEndTest& t) { t.Server().SetSplit(CycleCut); },
                               true, nullptr, nullptr, false}),
    [](const testing::TestParamInfo<TRelayCase>& info) { return std::string(info.param.name); });
} // namespace
