/*
 * Runs the API relay transport end to end through the connection manager: this fixture gives the
 * shared base the simulated relay as its server, a TTCPConnector with fast timings and the relay's
 * config. One test connects, identifies the module, reads, writes and disconnects; a parameterised
 * test runs each TRelayCase, which names a misbehaviour of the relay, the function that switches
 * it on, the program event looked for (or none) and, for the login faults, the function that
 * switches it off. Set and CycleCut build those functions from relay setters and cut offsets.
 */
#include "transports/RelayEndToEnd.h"
#include "transports/udp/UdpTestSupport.h"

#include "transports/TTCPConnector.h"

using namespace std::chrono_literals;
using namespace RelayTest;

namespace
{
class ApiRelayEndToEndTest : public RelayEndToEndTest
{
public:
    // The relay hands each forwarded request to the module fixture's handler, so answers come from
    // the simulated module.
    ApiRelayEndToEndTest() { m_Relay.SetRequestHandler(m_Module.Handler()); }

    TSimTcpServer& Server() override { return m_Relay; }
    TSimApiRelay& Relay() { return m_Relay; }

protected:
    TConnectionMode Mode() const override { return cmVornApi; }
    std::shared_ptr<TConnector> CreateConnector() override
    {
        TConnectorTiming connectorTiming;
        // A 5 ms sleep keeps the connector's idle waits short.
        connectorTiming.inactiveSleep = 5ms;
        TTCPClientTiming timing = FastApiRelayTiming();
        // A lost link is made again by the client only after this long: the connection manager sees
        // it go, and its reopen makes the link again at once.
        timing.reconnectInterval = 500ms;
        // This version string is the one the client puts in its first login command.
        return std::make_shared<TTCPConnector>(ApiRelayConstants(), timing, connectorTiming, "2.1.0.153");
    }
    TConnectorConfig Config() override { return ApiRelayConfig(m_Relay.Port()); }

    TSimApiRelay m_Relay{LoginLiteral, DeviceIdentifier};
};

TEST_F(ApiRelayEndToEndTest, ConnectIdentifyReadWriteAndDisconnect)
{
    Connect();
    ASSERT_TRUE(PumpUntil([&] { return Identified(); })) << m_Main.events.join(" | ").toStdString();
    EXPECT_EQ(m_Manager->ConnectedModuleType(), "Quarl4_K6_PRO_WiFi");
    ReadAndWrite();
    EXPECT_EQ(m_Relay.Logins(), 1);
    EXPECT_EQ(m_Relay.CheckErrors(), 0);
    m_Manager->Disconnect();
    // The manager's state turns before the program event it records reaches the main thread.
    ASSERT_TRUE(
        PumpUntil([&] { return !m_Manager->Connected() && !m_Relay.HasClient() && Events("Disconnected") > 0; }));
    // A requested disconnect brings exactly one Disconnected and never ReModuleNotAvailable.
    EXPECT_EQ(Events("Disconnected"), 1) << m_Main.events.join(" | ").toStdString();
    EXPECT_EQ(Events("ReModuleNotAvailable"), 0) << m_Main.events.join(" | ").toStdString();
}

TEST_P(ApiRelayEndToEndTest, FaultEndsWithTheManagersMessageAndACleanReconnect)
{
    RunCase();
}

ApiRelayEndToEndTest& Api(RelayEndToEndTest& test)
{
    // The cast holds because every case of this suite runs on an ApiRelayEndToEndTest fixture.
    return static_cast<ApiRelayEndToEndTest&>(test);
}

// Frame n goes in two pieces, cut at every offset of the frames in turn.
int CycleCut(int packet, int size)
{
    // Cuts run from 1 to size - 1, so both pieces are never empty: for a 10-byte frame, packet 0
    // cuts at 1, packet 8 at 9 and packet 9 at 1 again; a frame of one byte is not cut.
    return size > 1 ? 1 + packet % (size - 1) : 0;
}

// Switches one of the relay's misbehaviours on or off.
std::function<void(RelayEndToEndTest&)> Set(void (TSimApiRelay::*setter)(bool), bool on)
{
    // Binds a member-function pointer to a relay setter and a value; the lambda reaches the relay
    // through the derived fixture.
    return [setter, on](RelayEndToEndTest& t) { (Api(t).Relay().*setter)(on); };
}

INSTANTIATE_TEST_SUITE_P(
    Relay, ApiRelayEndToEndTest,
    testing::Values(TRelayCase{"ConnectRefused", Set(&TSimApiRelay::SetRefuseConnections, true), true,
                               "ReModuleNotAvailable", Set(&TSimApiRelay::SetRefuseConnections, false), false},
                    TRelayCase{"AnswerRefused", Set(&TSimApiRelay::SetRefuseAnswer, true), true, "ReModuleNotAvailable",
                               Set(&TSimApiRelay::SetRefuseAnswer, false), false},
                    TRelayCase{"UnknownDevice", Set(&TSimApiRelay::SetUnknownDevice, true), true,
                               "ReModuleNotAvailable", Set(&TSimApiRelay::SetUnknownDevice, false), false},
                    TRelayCase{"OpenEchoFails", Set(&TSimApiRelay::SetOpenEchoFails, true), true,
                               "ReModuleNotAvailable", Set(&TSimApiRelay::SetOpenEchoFails, false), false},
                    TRelayCase{"RelaySilent", Set(&TSimApiRelay::SetSilent, true), true, "ReModuleNotAvailable",
                               Set(&TSimApiRelay::SetSilent, false), false},
                    TRelayCase{"LinkDropped", [](RelayEndToEndTest& t) { t.Server().DropConnection(); }, false,
                               "Disconnected", nullptr, false},
                    TRelayCase{"RelayReportsFailure", [](RelayEndToEndTest& t) { Api(t).Relay().ReportFailure(); },
                               false, "Disconnected", nullptr, false},
                    TRelayCase{"GarbageBetweenFrames",
                               [](RelayEndToEndTest& t) {
                                   t.Server().SetGarbage([](int packet) -> QByteArray {
                                       // Garbage cycles through six kinds by packet index: text
                                       // without markers, two end bytes, a start byte followed by
                                       // a short marked piece, a whole status frame, a start byte
                                       // with channel text and no end, and nothing.
                                       switch (packet % 6)
                                       {
                                       case 0:
                                           return "noise\r\n";
                                       case 1:
                                           return "\x1B\x1B";
                                       case 2:
                                           // The literals are split so that the \x escape does not
                                           // swallow the hex digits C, 7 and F that follow it.
                                           return QByteArray("\x1A\x1B") + "\x1A"
                                                                           "C7F"
                                                                           "\x1B";
                                       case 3:
                                           return TSimApiRelay::Frame("STSIGNAL=-70");
                                       case 4:
                                           return "\x1A"
                                                  "CMcut short";
                                       default:
                                           return {};
                                       }
                                   });
                               },
                               true, nullptr, nullptr, false},
                    TRelayCase{"SplitWritesAtEveryOffset", [](RelayEndToEndTest& t) { t.Server().SetSplit(CycleCut); },
                               true, nullptr, nullptr, false},
                    TRelayCase{"AcknowledgementsAndStatusItems",
                               [](RelayEndToEndTest& t) {
                                   Api(t).Relay().SetAcknowledge(true);
                                   Api(t).Relay().SetStatusItems(true);
                               },
                               true, nullptr, nullptr, false}),
    [](const testing::TestParamInfo<TRelayCase>& info) { return std::string(info.param.name); });
} // namespace
