#include "transports/RelayEndToEnd.h"
#include "transports/udp/UdpTestSupport.h"

#include "transports/TVORNMonConnector.h"

using namespace std::chrono_literals;
using namespace RelayTest;

namespace
{
class VORNMonEndToEndTest : public RelayEndToEndTest
{
public:
    VORNMonEndToEndTest() { m_Relay.SetRequestHandler(m_Module.Handler()); }

    TSimTcpServer& Server() override { return m_Relay; }
    TSimVORNMonRelay& Relay() { return m_Relay; }
    TFakeClock& Clock() { return m_Clock; }

protected:
    TConnectionMode Mode() const override { return cmVORNMon; }
    std::shared_ptr<TConnector> CreateConnector() override
    {
        TConnectorTiming connectorTiming;
        connectorTiming.inactiveSleep = 5ms;
        TVORNMonTiming timing = FastVORNMonTiming(m_Clock.Clock());
        // The client waits this long before it makes a lost link again by itself: the connection
        // manager sees the link go, and its reopen makes the link again at once.
        timing.reconnectInterval = 2000ms;
        return std::make_shared<TVORNMonConnector>(VORNMonConstants(), timing, connectorTiming, "2");
    }
    TConnectorConfig Config() override { return VORNMonConfig(m_Relay.Port()); }

    TFakeClock m_Clock;
    TSimVORNMonRelay m_Relay{SimVORNMonKeys()};
};

TEST_F(VORNMonEndToEndTest, ConnectIdentifyReadWriteAndDisconnect)
{
    Connect();
    ASSERT_TRUE(PumpUntil([&] { return Identified(); })) << m_Main.events.join(" | ").toStdString();
    EXPECT_EQ(m_Manager->ConnectedModuleType(), "Quarl4_K6_PRO_WiFi");
    ReadAndWrite();
    EXPECT_EQ(m_Relay.Handshakes(), 1);
    EXPECT_EQ(m_Relay.LinkRequests(), 1);
    EXPECT_EQ(m_Relay.TagErrors(), 0);
    EXPECT_EQ(m_Relay.CounterErrors(), 0);
    EXPECT_EQ(m_Relay.SessionErrors(), 0);
    m_Manager->Disconnect();
    // The manager's state turns before the program event it records reaches the main thread.
    ASSERT_TRUE(
        PumpUntil([&] { return !m_Manager->Connected() && !m_Relay.HasClient() && Events("Disconnected") > 0; }));
    EXPECT_EQ(Events("Disconnected"), 1) << m_Main.events.join(" | ").toStdString();
}

TEST_P(VORNMonEndToEndTest, FaultEndsWithTheManagersMessageAndACleanReconnect)
{
    RunCase();
}

VORNMonEndToEndTest& Mon(RelayEndToEndTest& test)
{
    return static_cast<VORNMonEndToEndTest&>(test);
}

// Message n goes in two pieces, cut at every offset of the messages in turn.
int CycleCut(int packet, int size)
{
    return size > 1 ? 1 + packet % (size - 1) : 0;
}

// Moves the clock on until the client gives the half-open link up: each step makes a life signal
// due. The clock stands still once the manager has seen the link go, so nothing else falls due
// while it connects again.
void SilentLifeSignals(RelayEndToEndTest& t)
{
    Mon(t).Relay().SetSilentLifeSignals(true);
    for (int step = 0; step < 8 && t.Events("Disconnected") == 0; ++step)
    {
        const int sentBefore = Mon(t).Relay().LifeSignals();
        Mon(t).Clock().Advance(46s);
        PumpUntil([&] { return Mon(t).Relay().LifeSignals() > sentBefore || t.Events("Disconnected") > 0; }, 3000ms);
    }
}

std::function<void(RelayEndToEndTest&)> LoginStatus(const char* status)
{
    return [status](RelayEndToEndTest& t) { Mon(t).Relay().SetLoginStatus(status); };
}

std::function<void(RelayEndToEndTest&)> LinkStatus(const char* status, int count)
{
    return [status, count](RelayEndToEndTest& t) { Mon(t).Relay().SetLinkStatus(status, count); };
}

INSTANTIATE_TEST_SUITE_P(
    Relay, VORNMonEndToEndTest,
    testing::Values(
        TRelayCase{"RefusedLogin", LoginStatus("UNAUTHORIZED"), true, "ReBlockedByServer", LoginStatus("OK"), true},
        TRelayCase{"Blocked", LoginStatus("BLOCKED"), true, "ReBlockedByServer", LoginStatus("OK"), true},
        TRelayCase{"AccessDenied", LinkStatus("ACCESS DENIED", 1), true, "ReBlockedByServer", nullptr, true},
        TRelayCase{"ModuleOffline", LinkStatus("DEVICE OFFLINE", 2), true, "ReModuleNotAvailable", nullptr, false},
        TRelayCase{"ModuleBusy", LinkStatus("BUSY", 1), true, "ReModuleNotAvailable", nullptr, false},
        TRelayCase{"LinkDropped", [](RelayEndToEndTest& t) { t.Server().DropConnection(); }, false, "Disconnected",
                   nullptr, false},
        TRelayCase{"ModuleLost", [](RelayEndToEndTest& t) { Mon(t).Relay().LoseModule(); }, false, "Disconnected",
                   nullptr, false},
        TRelayCase{"LifeSignalsUnanswered", SilentLifeSignals, false, "Disconnected",
                   [](RelayEndToEndTest& t) { Mon(t).Relay().SetSilentLifeSignals(false); }, false},
        TRelayCase{"GarbageBetweenMessages",
                   [](RelayEndToEndTest& t) {
                       t.Server().SetGarbage([](int packet) -> QByteArray {
                           switch (packet % 4)
                           {
                           case 0:
                               return "noise without items##";
                           case 1:
                               return "STATUS=OK#CRC=" + QByteArray(32, 'Z') + "##";
                           case 2:
                               return "STATUS=INVALID SESSION#CRC=" + QByteArray(32, '0') + "##"; // wrong tag
                           default:
                               return {};
                           }
                       });
                   },
                   true, nullptr, nullptr, false},
        TRelayCase{"SplitWritesAtEveryOffset", [](RelayEndToEndTest& t) { t.Server().SetSplit(CycleCut); }, true,
                   nullptr, nullptr, false}),
    [](const testing::TestParamInfo<TRelayCase>& info) { return std::string(info.param.name); });
} // namespace
