/*
 * Tests the USB connector against the simulated bus and module. The cases cover request and answer
 * round trips, information items, injected framing faults, how messages are cut into frames and
 * reports, and the frame counter. They also cover concurrent writers, unplug and replug scans,
 * refused opens, foreign devices, closing under a reader, writing while unconnected, keeping
 * passwords out of the log, and a bounded destroy. THIDLinkTest builds the bus, the module, the
 * connector and the data and information channels, but each test must call Connect itself.
 * TearDown releases the channels and the connector first. It then requires that no bus handle is
 * left open and that no violation occurred, and only then drops the module.
 */
#include "transports/THIDConnector.h"
#include "connection/TChannel.h"
#include "sim/SimLinkFrame.h"
#include "sim/SimWait.h"
#include "sim/TSimHidBus.h"
#include "sim/TSimHidModule.h"
#include "support/FastTimings.h"
#include "support/TLogCapture.h"
#include "transports/THIDApiDevice.h"
#include "transports/hid/HidTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace
{
using namespace std::chrono_literals;

// The program's side over the simulated bus: a USB connector with a data and an information
// channel, and the simulated module answering on the bus.
class THIDLinkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        bus = TSimHidBus::Create();
        module = std::make_unique<TSimHidModule>(bus);
        connector = std::make_shared<THIDConnector>(bus, FastHidTiming(), FastConnectorTiming());
        // The data channel uses frame index 6 and the information channel index 10. The
        // frame-split test encodes index 6 to reach the data channel.
        data = TChannel::Create(6, smData, connector);
        information = TChannel::Create(10, smInformation, connector);
    }

    void TearDown() override
    {
        data.reset();
        information.reset();
        connector.reset();
        // Releasing the connector must have closed every handle it opened.
        EXPECT_EQ(bus->LiveHandles(), 0);
        EXPECT_EQ(bus->Violations(), 0);
        module.reset();
    }

    bool Connect()
    {
        connector->Open({});
        // Open only starts connecting, so this polls until the connector reports that it is
        // connected.
        return SimWait::Until([&] { return connector->IsConnected(); });
    }

    // Polls channel.Read until it yields an item. Returns nullopt if none arrives within the
    // timeout.
    static std::optional<QString> ReadItem(TChannel& channel, std::chrono::milliseconds timeout = 2000ms)
    {
        QString item;
        if (SimWait::Until([&] { return channel.Read(item); }, timeout))
            return item;
        return std::nullopt;
    }

    std::optional<QString> Request(const QString& request, std::chrono::milliseconds timeout = 2000ms)
    {
        // The request goes out with "\r\n" appended, but the module records it without that
        // ending, as the ReceivedRequests checks show.
        data->Write(request + "\r\n");
        return ReadItem(*data, timeout);
    }

    TLogCapture log; // first: outlives every thread that logs
    std::shared_ptr<TSimHidBus> bus;
    std::unique_ptr<TSimHidModule> module;
    std::shared_ptr<THIDConnector> connector;
    std::shared_ptr<TChannel> data;
    std::shared_ptr<TChannel> information;
};

TEST_F(THIDLinkTest, RequestAndAnswerRoundTrip)
{
    module->SetAnswer("PROP => Version:HW_Description?", "Version:HW_Description=QX-4 v2.1");
    // An empty answer arrives as an empty item, which is distinct from nullopt (no item at all).
    module->SetAnswer("PROP => Empty?", "");
    ASSERT_TRUE(Connect());
    EXPECT_EQ(Request("PROP => Version:HW_Description?"), "Version:HW_Description=QX-4 v2.1");
    EXPECT_EQ(Request("PROP => Empty?"), "");
    // A request with no answer set comes back as #ERROR#0#.
    EXPECT_EQ(Request("PROP => Unknown?"), "#ERROR#0#");
    EXPECT_EQ(module->ReceivedRequests(),
              QStringList({"PROP => Version:HW_Description?", "PROP => Empty?", "PROP => Unknown?"}));
    EXPECT_EQ(module->HostCrcErrors(), 0);
    EXPECT_EQ(module->HostReportErrors(), 0);
    // Exactly one "Connection opened" log line means the connector opened once, with no reopen.
    EXPECT_EQ(log.Count("Open (HID.Connector)", "Connection opened"), 1);
}

TEST_F(THIDLinkTest, SilentModuleGivesNoItem)
{
    TSimFaults faults;
    faults.silence = true;
    module->SetFaults(faults);
    module->SetAnswer("PROP => X?", "X=1");
    ASSERT_TRUE(Connect());
    // The short timeout suits an answer that never comes. The request must still have reached the
    // module.
    EXPECT_EQ(Request("PROP => X?", 200ms), std::nullopt);
    EXPECT_EQ(module->ReceivedRequests(), QStringList({"PROP => X?"}));
}

TEST_F(THIDLinkTest, InformationItemsArriveInOrder)
{
    ASSERT_TRUE(Connect());
    module->PushInformation("EVENT 1");
    module->PushInformation(QString::fromUtf8("ÁLLAPOT: élesítve"));
    EXPECT_EQ(ReadItem(*information), "EVENT 1");
    EXPECT_EQ(ReadItem(*information), QString::fromUtf8("ÁLLAPOT: élesítve"));
    QString item;
    // Information items must not reach the data channel.
    EXPECT_FALSE(data->Read(item));
}

struct TFaultCase
{
    const char* name;
    TSimFaults faults;
};

// Builds a fault set from a captureless lambda, which converts to the function pointer this takes.
TSimFaults Faults(void (*set)(TSimFaults&))
{
    TSimFaults faults;
    set(faults);
    return faults;
}

const TFaultCase FaultCases[] = {
    {"SplitOddly", Faults([](TSimFaults& f) { f.splitOddly = true; })},
    {"GarbageBetweenFrames", Faults([](TSimFaults& f) { f.garbageBetweenFrames = true; })},
    {"BadCrcFrames", Faults([](TSimFaults& f) { f.badCrcFrames = true; })},
    {"OverlongCountReport", Faults([](TSimFaults& f) { f.overlongCountReport = true; })},
    {"WrongMarkerReport", Faults([](TSimFaults& f) { f.wrongMarkerReport = true; })},
    {"Everything", Faults([](TSimFaults& f) {
         // All five faults at once.
         f.splitOddly = f.garbageBetweenFrames = f.badCrcFrames = f.overlongCountReport = f.wrongMarkerReport = true;
     })},
};

class THIDFaultTest : public THIDLinkTest, public testing::WithParamInterface<TFaultCase>
{
};

// Whatever the module does around them, the real answers arrive whole and nothing slipped in
// reaches the reader.
TEST_P(THIDFaultTest, AnswersSurvive)
{
    // A long answer with non-ASCII text, so it spans many frames and reports and meets each fault
    // several times.
    const QString longAnswer = "CFG::[0]::{<NAME=Bejárati ajtó><ZONE=1><DELAY=30>}"
                               "{<NAME=Garázs><ZONE=2><DELAY=0>}{<NAME=Ablak><ZONE=3><DELAY=15>}";
    module->SetAnswer("CFG::[*]?", longAnswer);
    module->SetAnswer("PROP => A?", "A=1");
    module->SetFaults(GetParam().faults);
    ASSERT_TRUE(Connect());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Request("CFG::[*]?"), longAnswer);
        EXPECT_EQ(Request("PROP => A?"), "A=1");
        EXPECT_EQ(Request("PROP => B?"), "#ERROR#0#");
    }
    module->PushInformation("EVENT");
    EXPECT_EQ(ReadItem(*information), "EVENT");
    QString item;
    EXPECT_FALSE(data->Read(item));
    EXPECT_EQ(log.Count("", "BOGUS"), 0);
    if (GetParam().faults.overlongCountReport)
    {
        // An overlong report must be refused and logged with its frame byte count of 61, not
        // passed on.
        EXPECT_GE(log.Count("ReadDataFromUnderLayer (HID.Connector)", "Report refused, frame byte count = 61"), 1);
    }
    if (GetParam().faults.badCrcFrames)
    {
        EXPECT_GE(log.Count("CheckIncomingData (Connector)", "CRC error!"), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, THIDFaultTest, testing::ValuesIn(FaultCases),
                         [](const testing::TestParamInfo<TFaultCase>& info) { return std::string(info.param.name); });

TEST_F(THIDLinkTest, FrameSplitAcrossTwoReportsAtEveryOffset)
{
    ASSERT_TRUE(Connect());
    // Cuts one frame at every byte offset from 1 to FrameLength - 1, using split as the frame
    // counter. The answer must come out whole each time.
    for (int split = 1; split < SimLink::FrameLength; ++split)
    {
        SCOPED_TRACE(split);
        const QByteArray answer = "S" + QByteArray::number(split) + "\r\nOK\r\n";
        const QByteArray frame = SimLink::EncodeFrame(static_cast<uint8_t>(split), 6, answer);
        module->SendReports({SimLink::MakeReport(frame.left(split)), SimLink::MakeReport(frame.mid(split))});
        EXPECT_EQ(ReadItem(*data), "S" + QString::number(split));
    }
}

struct TReportCase
{
    // Bytes written, and the frame byte count expected in the second byte of each report, in
    // order.
    int messageLength;
    std::vector<int> reportCounts;
};

class THIDReportTest : public THIDLinkTest, public testing::WithParamInterface<TReportCase>
{
};

TEST_P(THIDReportTest, MessageBecomesFramesInReports)
{
    ASSERT_TRUE(Connect());
    bus->ClearHostReports();
    QByteArray message;
    for (int i = 0; i < GetParam().messageLength; ++i)
        message.append(char('a' + i % 26));
    connector->Write(7, message);

    const std::vector<QByteArray> reports = bus->HostReports();
    ASSERT_EQ(reports.size(), GetParam().reportCounts.size());
    for (size_t i = 0; i < reports.size(); ++i)
    {
        // Each report starts with the 0x01 marker, followed by its frame byte count.
        EXPECT_EQ(static_cast<uint8_t>(reports[i][0]), 0x01);
        EXPECT_EQ(static_cast<uint8_t>(reports[i][1]), GetParam().reportCounts[i]);
    }
    QByteArray joined;
    for (const SimLink::TFrame& frame : module->ReceivedFrames())
    {
        EXPECT_EQ(frame.Index, 7);
        // A frame carries at most 16 payload bytes, and the payloads joined in order must give
        // back the message.
        EXPECT_LE(frame.Payload.size(), 16);
        joined += frame.Payload;
    }
    EXPECT_EQ(joined, message);
    EXPECT_EQ(module->HostReportErrors(), 0);
    EXPECT_EQ(module->HostCrcErrors(), 0);
}

// The counts imply 24 bytes per frame and at most 60 frame bytes per report. For example, 40 bytes
// make frames of 16, 16 and 8 payload bytes, which is 3 × 24 = 72 frame bytes, sent as 60 + 12. A
// 17-byte message still takes two full frames, 48 bytes. An empty message sends no report.
INSTANTIATE_TEST_SUITE_P(Lengths, THIDReportTest,
                         testing::Values(TReportCase{0, {}}, TReportCase{16, {24}}, TReportCase{40, {60, 12}},
                                         TReportCase{80, {60, 60}}, TReportCase{17, {48}}),
                         [](const testing::TestParamInfo<TReportCase>& info) {
                             return "Bytes" + std::to_string(info.param.messageLength);
                         });

TEST_F(THIDLinkTest, FrameCounterRunsFrom1To254AndWraps)
{
    ASSERT_TRUE(Connect());
    // 300 full 16-byte frames. Counters run 1..254 and then wrap to 1, so frame 253 carries 254
    // and frame 254 carries 1.
    connector->Write(7, QByteArray(300 * 16, 'c'));
    const auto frames = module->ReceivedFrames();
    ASSERT_EQ(frames.size(), 300u);
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(frames[i].Counter, i % 254 + 1) << i;
}

// Two threads send at once: each message's frames stay together and the counter never repeats or
// skips.
TEST_F(THIDLinkTest, ConcurrentWritersNeverInterleaveFrames)
{
    ASSERT_TRUE(Connect());
    constexpr int Messages = 40;
    // Each 80-byte message is exactly 5 frames of 16 bytes.
    auto send = [&](uint16_t index, char fill) {
        for (int i = 0; i < Messages; ++i)
            connector->Write(index, QByteArray(80, fill));
    };
    std::thread a(send, 7, 'a');
    std::thread b(send, 8, 'b');
    a.join();
    b.join();
    const auto frames = module->ReceivedFrames();
    // 2 writers × 40 messages × 5 frames = 400 frames.
    ASSERT_EQ(frames.size(), static_cast<size_t>(2 * Messages * 5));
    for (size_t i = 0; i < frames.size(); ++i)
    {
        ASSERT_EQ(frames[i].Counter, i % 254 + 1) << i;
        // i - i % 5 is the first frame of frame i's message. This holds only because every message
        // is 5 frames and messages never interleave.
        const SimLink::TFrame& first = frames[i - i % 5];
        ASSERT_EQ(frames[i].Index, first.Index) << i;
        ASSERT_EQ(frames[i].Payload, QByteArray(16, first.Index == 7 ? 'a' : 'b')) << i;
    }
}

TEST_F(THIDLinkTest, UnplugReportsOnceScansAtMostOncePerIntervalAndReconnects)
{
    module->SetAnswer("PROP => A?", "A=1");
    ASSERT_TRUE(Connect());
    // One read handle and one write handle, as the refused-open test shows.
    ASSERT_EQ(bus->LiveHandles(), 2);
    log.Clear();
    const size_t scansBefore = bus->EnumerateTimes().size();

    bus->Unplug();
    ASSERT_TRUE(SimWait::Until([&] { return !connector->IsConnected(); }));
    // Two scans for the lost device come after the read error.
    ASSERT_TRUE(SimWait::Until([&] { return bus->EnumerateTimes().size() >= scansBefore + 2; }));
    // The read error must be logged once only, not on every loop, with code 1167.
    EXPECT_EQ(log.Count("ReadDataFromUnderLayer (HID.Connector)", "ErrorCode = 1167"), 1);
    EXPECT_GE(log.Count("Open (HID.Connector)", "Device not found"), 1);
    EXPECT_TRUE(connector->ConnectionFailed());
    EXPECT_EQ(bus->LiveHandles(), 0);

    bus->Replug();
    ASSERT_TRUE(SimWait::Until([&] { return connector->IsConnected(); }));
    EXPECT_EQ(Request("PROP => A?"), "A=1");
    // Every scan but the last one found nothing, and the scans kept their interval.
    const auto scans = bus->EnumerateTimes();
    // At least one more scan after the replug, the one that found the device.
    ASSERT_GE(scans.size(), scansBefore + 3);
    for (size_t i = scansBefore + 1; i < scans.size(); ++i)
        EXPECT_GE(scans[i] - scans[i - 1], 95ms);
    // One "Device not found" line per new scan except the last, which found the device.
    EXPECT_EQ(log.Count("Open (HID.Connector)", "Device not found"), static_cast<int>(scans.size() - scansBefore - 1));
    EXPECT_EQ(log.Count("Open (HID.Connector)", "Device found"), 1);
    // The dead handles were closed before the new ones were opened.
    EXPECT_EQ(bus->LiveHandles(), 2);
    // 4 opens: the read and write handles at connect, and both again at the reconnect.
    EXPECT_EQ(bus->TotalOpens(), 4);
}

TEST_F(THIDLinkTest, ReplugBeforeTheNextScanReopensWithoutLeaking)
{
    ASSERT_TRUE(Connect());
    for (int i = 0; i < 3; ++i)
    {
        bus->Unplug();
        ASSERT_TRUE(SimWait::Until([&] { return !connector->IsConnected(); }));
        bus->Replug();
        ASSERT_TRUE(SimWait::Until([&] { return connector->IsConnected(); }));
        EXPECT_EQ(bus->LiveHandles(), 2);
    }
    // 8 opens: 2 at connect plus 2 for each of the 3 replugs.
    EXPECT_EQ(bus->TotalOpens(), 8);
}

TEST_F(THIDLinkTest, RefusedOpenLeavesNoHandleAndIsRetried)
{
    bus->SetRefuseOpen(true);
    connector->Open({});
    // "Device found" logged twice while opens are refused shows the device was found, failed to
    // open and was tried again.
    ASSERT_TRUE(SimWait::Until([&] { return log.Count("Open (HID.Connector)", "Device found") >= 2; }));
    EXPECT_FALSE(connector->IsConnected());
    EXPECT_EQ(bus->LiveHandles(), 0);

    // The read handle opens, the write handle is refused: the read handle must not stay open. The
    // count starts while every open is still refused, so the next attempt is the one it counts.
    bus->RefuseNthOpen(2);
    bus->SetRefuseOpen(false);
    ASSERT_TRUE(SimWait::Until([&] { return bus->TotalOpens() >= 1; }));
    ASSERT_TRUE(SimWait::Until([&] { return connector->IsConnected(); }));
    // Three opens: the read handle of the refused attempt, then both handles of the retry. The
    // wait for TotalOpens >= 1 shows refused opens are not counted.
    EXPECT_EQ(bus->TotalOpens(), 3);
    EXPECT_EQ(bus->LiveHandles(), 2);
}

TEST_F(THIDLinkTest, LeavesOtherDevicesAlone)
{
    // One device shares the module's product id and the other its vendor id. Only the module's
    // exact pair may be opened, so just its two handles are live.
    bus->AddOtherDevice("/dev/hidraw-other", 0x1234, 0x0054);
    bus->AddOtherDevice("/dev/hidraw-other2", 0x04D8, 0x0055);
    ASSERT_TRUE(Connect());
    EXPECT_EQ(bus->LiveHandles(), 2);
}

// Close and re-open from another thread while the connector thread reads and data flows: no handle
// is used after it was closed and none is left open.
TEST_F(THIDLinkTest, CloseWhileReadingNeverClosesUnderTheReader)
{
    ASSERT_TRUE(Connect());
    std::atomic<bool> stop{false};
    // Keeps information flowing, so a read is usually in progress when Close is called.
    std::thread pusher([&] {
        while (!stop.load())
        {
            module->PushInformation("TICK");
            std::this_thread::sleep_for(1ms);
        }
    });
    for (int i = 0; i < 8; ++i)
    {
        connector->Close();
        EXPECT_FALSE(connector->IsConnected());
        // A read in progress keeps its handle until it returns; then the reading thread closes it.
        EXPECT_TRUE(SimWait::Until([&] { return bus->LiveHandles() == 0; }, 500ms));
        ASSERT_TRUE(Connect());
        // Writing after each reconnect exercises the new write handle while data flows.
        connector->Write(7, "ping");
    }
    stop = true;
    pusher.join();
    connector->Close();
    EXPECT_TRUE(SimWait::Until([&] { return bus->LiveHandles() == 0; }, 500ms));
    EXPECT_EQ(bus->Violations(), 0);
}

TEST_F(THIDLinkTest, WriteWhileNotConnectedIsLoggedAndSendsNothing)
{
    connector->Write(6, "PROP => A?\r\n");
    EXPECT_TRUE(bus->HostReports().empty());
    // The same code 1167 as the unplug read error, logged once. No report is sent.
    EXPECT_EQ(log.Count("WriteToHID (HID.Connector)", "ErrorCode = 1167"), 1);
}

TEST_F(THIDLinkTest, PasswordsStayOutOfTheLog)
{
    ASSERT_TRUE(Connect());
    data->Write("PROP => PERM:AP1=Titok123\r\n");
    ASSERT_TRUE(SimWait::Until([&] { return module->ReceivedRequests().size() == 1; }));
    EXPECT_EQ(module->ReceivedRequests().front(), "PROP => PERM:AP1=Titok123");
    EXPECT_EQ(log.Count("", "Titok123"), 0);
    // The password must not appear as the spaced upper-case hex of a report dump either.
    EXPECT_EQ(log.Count("", QByteArray("Titok123").toHex(' ').toUpper()), 0);
    EXPECT_EQ(log.Count("", "54 69 74 6F 6B"), 0); // "Titok" as the report dump would show it
    // The write is still logged, but only up to the start of the password.
    EXPECT_EQ(log.Count("Write (HID.Connector)", "Data = PROP => PERM:AP1="), 1);
}

TEST_F(THIDLinkTest, DestroyWhileConnectedStopsAndClosesInTime)
{
    ASSERT_TRUE(Connect());
    // The bounded stop did not give up: the loop had ended when it returned.
    connector->DoBeforeDestroy();
    // The connector's loop has ended once DoBeforeDestroy returns.
    EXPECT_TRUE(connector->Terminated());
    EXPECT_EQ(log.Count("", "did not end within"), 0);
    EXPECT_EQ(bus->LiveHandles(), 0);
}

TEST(THIDApiDeviceTest, MissingPathIsRefused)
{
    THIDApiDeviceFactory factory;
    // A path that cannot exist must give nullptr. Any entries the real enumeration finds, possibly
    // none, must match the requested vendor and product ids.
    EXPECT_EQ(factory.Open("/dev/does-not-exist-kandros"), nullptr);
    for (const THIDDeviceEntry& entry : factory.Enumerate(0x04D8, 0x0054))
    {
        EXPECT_EQ(entry.VendorId, 0x04D8);
        EXPECT_EQ(entry.ProductId, 0x0054);
    }
}
} // namespace
