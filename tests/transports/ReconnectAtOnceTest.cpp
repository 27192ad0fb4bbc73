// A connection ended by the user and asked for again at once is made again at once, on every
// network transport: nothing of the link before (the beat of an unanswered key offer, a reconnect
// delay, a connect step, a module query schedule) holds the new handshake back. The transports run
// with their built-in intervals on a clock that stands still, so a connect that waited for any
// interval would never come.

#include "transports/LinkPeers.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
class ReconnectAtOnceTest : public testing::TestWithParam<TLinkPeerCase>
{
};

TEST_P(ReconnectAtOnceTest, ConnectAfterADisconnectIsAnsweredWithoutWaitingForAnInterval)
{
    const std::unique_ptr<TLinkPeer> peer = GetParam().Make();
    ASSERT_TRUE(peer->Loaded());
    TManagedLink link(*peer, StillClock());

    link.Connect();
    ASSERT_TRUE(PumpUntil([&] { return link.Identified(); }, 10s)) << link.EventsText().toStdString();
    link.Manager().Disconnect();
    ASSERT_TRUE(PumpUntil([&] { return link.Disconnected(); }, 10s)) << link.EventsText().toStdString();
    const int answeredBefore = peer->Module().Commands().Count("PROP => Version:HW_Description?");

    link.Connect();
    // The bound only keeps a broken case from hanging: the transport's clock never moves, so a
    // connect that waited for an interval would not come at all.
    ASSERT_TRUE(PumpUntil([&] { return link.Identified(2); }, 10s)) << link.EventsText().toStdString();
    EXPECT_GT(peer->Module().Commands().Count("PROP => Version:HW_Description?"), answeredBefore);
    EXPECT_EQ(link.Events("ReConnected"), 2) << link.EventsText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Transports, ReconnectAtOnceTest, testing::ValuesIn(EveryNetworkTransport()),
                         [](const testing::TestParamInfo<TLinkPeerCase>& info) { return info.param.Name; });
} // namespace
