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

// The module's notice shows (from the data slot or from the manager).
bool NoticeShows(TConnectionManager& manager)
{
    const TDataSlot* slot = manager.DataSlot();
    return manager.ProgressbarTransferMode() == tmInitialize2 ||
           (slot && slot->ProgressbarTransferMode() == tmInitialize2);
}

bool LinkOpen(TConnectionManager& manager)
{
    const std::shared_ptr<TConnector> connector = manager.Connector();
    return manager.Connected() || (connector && connector->IsConnected());
}

TEST_P(FirmwareRestartTest, TheLinkIsClosedBeforeTheNoticeAndNothingReachesTheRestartingModule)
{
    const std::unique_ptr<TLinkPeer> peer = GetParam().Make();
    ASSERT_TRUE(peer->Loaded());
    // The manager and the transport read the same clock; the wait runs on it, not on the real one.
    TFakeClock clock;
    TManagedLink link(*peer, clock.Clock(), [](TConnectionManagerTiming& timing) { timing.firmwareRestartWait = 30s; });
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

    // The notice never shows while the link is open: the program says goodbye and closes the link
    // first. The far end has the goodbye while the notice shows (its loop sees it a moment later).
    bool openUnderNotice = false;
    const auto watch = [&] {
        if (NoticeShows(manager) && LinkOpen(manager))
            openUnderNotice = true;
    };
    ASSERT_TRUE(PumpUntil(
        [&] {
            watch();
            return manager.RestartWaitRuns() && peer->SessionEnded();
        },
        10s))
        << link.EventsText().toStdString();
    EXPECT_FALSE(openUnderNotice);
    EXPECT_FALSE(manager.Connected());
    EXPECT_FALSE(manager.Connecting());
    EXPECT_TRUE(peer->Module().Flash().FirmwareCrcMatched());
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(manager.ProgressbarTransferMode(), tmInitialize2);
    EXPECT_EQ(manager.ProgressbarText(), LangText("ApplyFirmwareUpdate"));
    EXPECT_FALSE(manager.ProgressbarCancelButtonIsEnabled());
    const int received = peer->Received();

    // The module restarts: the relay may say it went, and every beat of the link falls due. The wait
    // runs its time on the manager's clock and ends, with nothing sent to the module and no link
    // opened again.
    peer->LoseModule();
    clock.Advance(31s);
    ASSERT_TRUE(PumpUntil(
        [&] {
            watch();
            return !manager.RestartWaitRuns();
        },
        10s));
    EXPECT_FALSE(openUnderNotice);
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
