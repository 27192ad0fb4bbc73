/*
 * Checks TUDPConnector through a TChannel on the data channel index, against the same loopback
 * simulator and fake clock as the client tests. SetUp builds the connector with a 10 ms inactive
 * sleep and creates the channel over it. Connect opens the connector and waits for IsConnected.
 * Tests then write through the channel or the connector and read answers back with NextItem, or
 * examine the simulator, the log and ConnectionFailed.
 */
#include "transports/udp/UdpTestSupport.h"

#include "connection/TChannel.h"
#include "support/TLogCapture.h"
#include "transports/TUDPConnector.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
class UdpConnectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TUDPSettings settings;
        settings.modulePort = m_Sim.Port();
        TConnectorTiming connectorTiming;
        connectorTiming.inactiveSleep = 10ms;
        m_Connector = std::make_shared<TUDPConnector>(settings, ShortUdpTiming(m_Clock), connectorTiming);
        m_Channel = TChannel::Create(DataChannelIndex, smData, m_Connector);
        m_Config.ModuleIpAddress = "127.0.0.1";
    }

    void TearDown() override
    {
        // The channel, created with the connector, is released before it.
        m_Channel.reset();
        m_Connector.reset();
    }

    void Connect()
    {
        m_Connector->Open(m_Config);
        ASSERT_TRUE(SimWait::Until([&] { return m_Connector->IsConnected(); }));
    }

    // Waits for the next item on the data channel.
    QString NextItem()
    {
        QString item;
        // Until's result is ignored; on timeout an empty item is returned and the caller's check
        // fails.
        SimWait::Until([&] { return m_Channel->Read(item); });
        return item;
    }

    TLogCapture m_Log;
    TFakeClock m_Clock;
    TSimUdpModule m_Sim;
    TUDPConfig m_Config;
    std::shared_ptr<TUDPConnector> m_Connector;
    std::shared_ptr<TChannel> m_Channel;
};

TEST_F(UdpConnectorTest, AnswersReachTheDataChannelWhateverIndexWasWritten)
{
    EXPECT_FALSE(m_Connector->IsConnected());
    Connect();
    m_Sim.SetAnswer("PROP => ID:UID?", "ID:UID=1234");
    m_Channel->Write("PROP => ID:UID?\r\n");
    EXPECT_TRUE(NextItem().contains("ID:UID=1234"));

    m_Sim.SetAnswer("PROP => Version:HW_Description?", "Version:HW_Description=Quarl4_K4*#2");
    // Written with the information channel index, yet the answer is read from the data channel.
    m_Connector->Write(InformationChannelIndex, "PROP => Version:HW_Description?\r\n");
    EXPECT_TRUE(NextItem().contains("Quarl4_K4"));
    EXPECT_EQ(m_Sim.ReceivedRequests(), (QStringList{"PROP => ID:UID?", "PROP => Version:HW_Description?"}));
}

TEST_F(UdpConnectorTest, FaultyDatagramsNeverReachTheChannel)
{
    Connect();
    TSimUdpFaults faults;
    // Each fault is sent once ahead of every answer, so five requests give five log lines per
    // fault kind, and none of the faulty datagrams reaches the channel.
    faults.wrongSizesBeforeAnswer = true;
    faults.keyAnswerBeforeAnswer = true;
    faults.otherAddressBeforeAnswer = true;
    faults.overlongLengthBeforeAnswer = true;
    m_Sim.SetFaults(faults);
    for (int i = 0; i < 5; ++i)
    {
        const QString request = "PROP => IN" + QString::number(i) + ":NAME?";
        m_Sim.SetAnswer(request, "IN" + QString::number(i) + ":NAME=Door " + QString::number(i));
        m_Channel->Write(request + "\r\n");
        const QString item = NextItem();
        EXPECT_TRUE(item.contains("Door " + QString::number(i))) << item.toStdString();
        EXPECT_FALSE(item.contains("BOGUS"));
    }
    QString extra;
    EXPECT_FALSE(m_Channel->Read(extra)) << extra.toStdString();
    EXPECT_TRUE(m_Connector->IsConnected());
    EXPECT_EQ(m_Log.Count("OnUdpRead", "Wrong package received. Size = 19"), 5);
    EXPECT_EQ(m_Log.Count("OnUdpRead", "Wrong package received. Size = 2"), 5);
    EXPECT_EQ(m_Log.Count("OnUdpRead", "unknown sender"), 5);
    EXPECT_EQ(m_Log.Count("OnUdpRead", "Wrong package received. Length = "), 5);
}

TEST_F(UdpConnectorTest, WriteWhileNotConnectedIsLoggedAndNotSent)
{
    m_Sim.SetFaults(TSimUdpFaults{.silence = true});
    // The first write comes before Open and the second after the key offer but before any key
    // answer; both are refused with a log line.
    m_Connector->Write(DataChannelIndex, "PROP => ID:UID?\r\n");
    m_Connector->Open(m_Config);
    ASSERT_TRUE(SimWait::Until([&] { return m_Sim.KeyOffers() == 1; }));
    m_Connector->Write(DataChannelIndex, "PROP => ID:UID?\r\n");
    EXPECT_EQ(m_Log.Count("Write (UDP.Connector)", "Not connected"), 2);
    EXPECT_TRUE(m_Connector->Active()) << "the connector stays open";
    EXPECT_TRUE(m_Sim.ReceivedRequests().isEmpty());
}

TEST_F(UdpConnectorTest, OpenWhileActiveIsIgnoredAndCloseSaysFarewell)
{
    Connect();
    // A second Open while active is ignored, so the client logs its open only once.
    m_Connector->Open(m_Config);
    EXPECT_EQ(m_Log.Count("Open (UDP.Client)", "Open 127.0.0.1"), 1);
    m_Connector->Close();
    EXPECT_FALSE(m_Connector->IsConnected());
    EXPECT_TRUE(SimWait::Until([&] { return m_Sim.Farewells() == 1; }));
    m_Connector->Close();
    EXPECT_EQ(m_Log.Count("Close (UDP.Client)", "Close 127.0.0.1"), 1) << "closing an inactive connector does nothing";
}

TEST_F(UdpConnectorTest, ConnectionFailedFollowsTheClientsTest)
{
    Connect();
    m_Sim.SetFaults(TSimUdpFaults{.silence = true});
    m_Connector->Write(DataChannelIndex, "PROP => ID:UID?\r\n");
    EXPECT_FALSE(m_Connector->ConnectionFailed());
    // 22 s without an answer to the write is more than 20 whole seconds; the check is repeated to
    // show the result is recomputed on each call.
    m_Clock.Advance(22s);
    EXPECT_TRUE(m_Connector->ConnectionFailed());
    EXPECT_TRUE(m_Connector->ConnectionFailed()) << "not latched";
}

TEST_F(UdpConnectorTest, DestroyingTheConnectorSaysFarewell)
{
    Connect();
    m_Channel.reset();
    m_Connector.reset();
    EXPECT_TRUE(SimWait::Until([&] { return m_Sim.Farewells() == 1; }));
}
} // namespace
