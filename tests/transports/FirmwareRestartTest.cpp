// The end of a firmware upload the module has taken (its checksum answered), on every network
// transport: the program says goodbye and closes the link first, then the module's notice stays for
// the restart wait. Nothing reaches the module from the moment it took the image: no request, no
// test report or life signal, no re-open of the link (also when the relay reports the module lost),
// no login.

#include "transports/LinkPeers.h"

#include "platform/TLanguageManager.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
class FirmwareRestartTest : public testing::TestWithParam<TLinkPeerCase>
{
};

// The requests the module took after the image's checksum (none when it never took one).
QStringList RequestsAfterTheChecksum(const QStringList& requests)
{
    for (qsizetype i = requests.size() - 1; i >= 0; --i)
        if (requests[i].startsWith("PROP => FLASH:FWCRC="))
            return requests.mid(i + 1);
    return {QStringLiteral("(no checksum)")};
}

TEST_P(FirmwareRestartTest, TheLinkIsClosedBeforeTheNoticeAndNothingReachesTheRestartingModule)
{
    const std::unique_ptr<TLinkPeer> peer = GetParam().Make();
    ASSERT_TRUE(peer->Loaded());
    TFakeClock clock;
    TManagedLink link(*peer, clock.Clock(), [](TConnectionManagerTiming& timing) { timing.firmwareRestartWait = 2s; });
    TConnectionManager& manager = link.Manager();
    link.Connect();
    ASSERT_TRUE(PumpUntil([&] { return link.Identified(); }, 10s)) << link.EventsText().toStdString();

    // The job as the main window's data module hands it over: its callback ends the connection,
    // with the restart wait when the module took the image.
    auto result = std::make_shared<TJobResult>();
    int callbacks = 0;
    TJob job;
    job.JobType = jtFirmwareUpload;
    job.Todo = "0123456789ABCDEF0123456789ABCDEF";
    job.ForcedCallback = true;
    job.Result = result;
    job.CallbackProcedure = [&] {
        ++callbacks;
        if (result->Given)
            manager.DisconnectForRestart();
    };
    ASSERT_TRUE(Offer(*manager.DataSlot(), job));

    ASSERT_TRUE(PumpUntil([&] { return manager.RestartWaitRuns(); }, 10s)) << link.EventsText().toStdString();
    // The notice comes once the link is closed: the far end has the goodbye while the notice shows
    // (the far end's loop sees it a moment later), not once the wait is over.
    ASSERT_TRUE(PumpUntil([&] { return peer->SessionEnded() || !manager.RestartWaitRuns(); }, 10s));
    EXPECT_TRUE(peer->SessionEnded());
    EXPECT_TRUE(manager.RestartWaitRuns());
    EXPECT_FALSE(manager.Connected());
    EXPECT_FALSE(manager.Connecting());
    EXPECT_TRUE(peer->Module().Flash().FirmwareCrcMatched());
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(manager.ProgressbarTransferMode(), tmInitialize2);
    EXPECT_EQ(manager.ProgressbarText(), LangText("ApplyFirmwareUpdate"));
    EXPECT_FALSE(manager.ProgressbarCancelButtonIsEnabled());
    const int received = peer->Received();

    // The module restarts: the relay may say it went, and every beat of the link falls due.
    peer->LoseModule();
    clock.Advance(60s);
    ASSERT_TRUE(PumpUntil([&] { return !manager.RestartWaitRuns(); }, 10s));
    EXPECT_EQ(manager.ProgressbarTransferMode(), tmNone);
    EXPECT_EQ(peer->Received(), received);
    EXPECT_TRUE(peer->SessionEnded());
    EXPECT_FALSE(manager.Connected());
    EXPECT_FALSE(manager.Connecting());
    EXPECT_EQ(RequestsAfterTheChecksum(peer->Module().Commands().Requests()), QStringList());
    EXPECT_EQ(link.Events("ReConnected"), 1) << link.EventsText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Transports, FirmwareRestartTest, testing::ValuesIn(EveryNetworkTransport()),
                         [](const testing::TestParamInfo<TLinkPeerCase>& info) { return info.param.Name; });
} // namespace
