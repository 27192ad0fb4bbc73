/*
 * Tests the connector base through a test transport. It covers the byte-by-byte frame check that
 * finds 24-byte frames in a stream, dispatch of finished payloads to channels by index, the failed
 * and active flags, and the worker loop. A frame is two sync bytes, a counter, a length, a
 * two-byte index, a 16-byte payload and a two-byte CRC. Frames come from TConnector::BuildFrame,
 * from the simulated module's encoder, or from RawFrame when a length must not match its payload.
 * Feed stands in for the read thread.
 */
#include "connection/TConnector.h"
#include "connection/TChannel.h"
#include "sim/SimLinkFrame.h"
#include "sim/SimWait.h"
#include "support/FastTimings.h"
#include "support/TLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace
{
// A transport whose connected state a test sets; ReadDataFromUnderLayer counts its calls and can
// be told to throw.
class TTestConnector : public TConnector
{
public:
    explicit TTestConnector(const TConnectorTiming& timing = FastConnectorTiming()) : TConnector(timing) {}
    // Joins here, while the overrides and atomics the loop calls still exist; once this destructor
    // returns they are gone and only the base part is left.
    ~TTestConnector() override { StopAndJoin(m_Timing.stopWait); }

    bool IsConnected() const override { return connected.load(); }
    void Write(uint16_t, const QByteArray&) override {}

    // Starts true so the dispatch tests deliver without any setup.
    std::atomic<bool> connected{true};
    std::atomic<int> reads{0};
    std::atomic<int> maintains{0};
    std::atomic<bool> throwInRead{false};

protected:
    void ReadDataFromUnderLayer() override
    {
        ++reads;
        if (throwInRead.load())
            throw std::runtime_error("broken transport");
        // Keeps the loop from spinning while still letting reads pile up fast enough for the waits
        // below.
        Sleep(std::chrono::milliseconds(1));
    }
    void MaintainConnection() override { ++maintains; }
};

// Feeds bytes to the frame check; returns the frames it completed.
std::vector<SimLink::TFrame> Feed(TConnector& connector, const QByteArray& bytes)
{
    std::vector<SimLink::TFrame> frames;
    for (char c : bytes)
    {
        // CheckIncomingData returns true only on the byte that completes a valid frame, and fills
        // index and data then; the counter is not reported, so the frames are stored with 0.
        uint16_t index = 0;
        QByteArray data;
        if (connector.CheckIncomingData(static_cast<uint8_t>(c), index, data))
            frames.push_back({0, index, data});
    }
    return frames;
}

// Bytes 0..21 of a frame with the given header values, completed by a check value computed by the
// simulated module's own CRC.
QByteArray RawFrame(uint8_t length, uint16_t index, const QByteArray& payload)
{
    QByteArray frame = QByteArray::fromHex("55aa09");
    // Index goes low byte first, so 0x1234 is sent as 34 12.
    frame.append(char(length)).append(char(index & 0xFF)).append(char(index >> 8));
    // Pads a short payload with zeros and cuts a long one to 16 bytes, so the frame is always 22
    // bytes before the CRC; the length byte stays as given, which is how 17 or 255 can be sent.
    frame.append(payload.leftJustified(16, '\0', true));
    const uint16_t crc = SimLink::Crc(frame);
    // The CRC goes low byte first, as in the golden frame, where 0x2762 ends it as 62 27.
    return frame.append(char(crc & 0xFF)).append(char(crc >> 8));
}

// Counter 1, length 5, index 6, payload "ABCDE"; check value from Python:
// binascii.crc_hqx(bytes.fromhex("55aa0105060041424344450000000000000000000000"), 0) == 0x2762
const QByteArray GoldenFrame = QByteArray::fromHex("55aa01050600414243444500000000000000000000006227");

TEST(TLinkFrameTest, BuildsTheGoldenFrame)
{
    const auto frame = TConnector::BuildFrame(1, 6, "ABCDE", 5);
    // The hex comparison makes a mismatch print readable bytes.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(frame.data()), 24).toHex(), GoldenFrame.toHex());
    // The simulated module's own encoder agrees with the published check value too.
    EXPECT_EQ(SimLink::EncodeFrame(1, 6, "ABCDE").toHex(), GoldenFrame.toHex());
}

TEST(TLinkFrameTest, CrcMatchesPublishedCheckValue)
{
    // CRC-16/XMODEM check value of "123456789".
    EXPECT_EQ(SimLink::Crc("123456789"), 0x31C3);
}

TEST(TLinkFrameTest, FindsFrameAfterGarbageOfEveryLength)
{
    // Each prefix length from 0 to 40 is cut from this source, wrapping past its 16 bytes, so the
    // golden frame follows many different leftovers.
    const QByteArray garbageSource = QByteArray::fromHex("55aa55aa0155aa1033aa55000310ff55");
    for (int length = 0; length <= 40; ++length)
    {
        SCOPED_TRACE(length);
        TTestConnector connector;
        QByteArray garbage;
        for (int i = 0; i < length; ++i)
            garbage.append(garbageSource[i % garbageSource.size()]);
        const auto frames = Feed(connector, garbage + GoldenFrame);
        // Exactly one frame: the garbage must neither yield a frame nor swallow the start of the
        // real one.
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].Index, 6);
        EXPECT_EQ(frames[0].Payload, "ABCDE");
    }
}

TEST(TLinkFrameTest, LengthOver16IsNeverAccepted)
{
    TLogCapture log;
    TTestConnector connector;
    EXPECT_TRUE(Feed(connector, RawFrame(17, 6, QByteArray(16, 'Q'))).empty());
    EXPECT_TRUE(Feed(connector, RawFrame(255, 6, QByteArray(16, 'Q'))).empty());
    // No CRC error is logged, so lengths 17 and 255 are refused from the header before any check
    // value is compared.
    EXPECT_EQ(log.Count("CheckIncomingData (Connector)", "CRC error!"), 0);
    // 16 is the largest accepted length, and the connector still works after the two refusals.
    ASSERT_EQ(Feed(connector, RawFrame(16, 6, QByteArray(16, 'Q'))).size(), 1u);
}

TEST(TLinkFrameTest, CrcErrorIsLoggedOnceAndNextFrameAccepted)
{
    TLogCapture log;
    TTestConnector connector;
    QByteArray bad = GoldenFrame;
    // Byte 10 is the fifth payload byte, changed from E to X, so the carried CRC no longer
    // matches.
    bad[10] = 'X';
    const auto frames = Feed(connector, bad + SimLink::EncodeFrame(2, 10, "NEXT"));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Index, 10);
    EXPECT_EQ(frames[0].Payload, "NEXT");
    // 2762 is the check value the frame carries, read low byte first from 62 27; the value
    // computed after <> is not pinned here, and the line ends with all 24 received bytes.
    const QStringList lines = log.Lines("CheckIncomingData (Connector)", "CRC error! 2762 <> ");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith("| 55 AA 01 05 06 00 41 42 43 44 58 00 00 00 00 00 00 00 00 00 00 00 62 27 "));
}

TEST(TLinkFrameTest, ConsecutiveFramesAndEmptyPayload)
{
    TTestConnector connector;
    // Sent back to back with no gap, so the second frame must be found right after the first ends.
    const auto frames =
        Feed(connector, SimLink::EncodeFrame(1, 6, "") + SimLink::EncodeFrame(2, 0x1234, "0123456789abcdef"));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].Payload, "");
    EXPECT_EQ(frames[1].Index, 0x1234);
    EXPECT_EQ(frames[1].Payload, "0123456789abcdef");
}

TEST(TConnectorDispatchTest, DeliversByIndexOnlyWhileConnected)
{
    auto connector = std::make_shared<TTestConnector>();
    // Create registers each channel at its index; data mode cuts "A" from a reply ending in
    // \r\nOK\r\n, and information mode cuts "EV" at \x03.
    auto data = TChannel::Create(6, smData, connector);
    auto information = TChannel::Create(10, smInformation, connector);
    QString item;

    // An index with no channel is dropped and does not affect the others.
    connector->DispatcheOnReceiveEvent(4, "X\r\nOK\r\n"); // no slot has index 4
    connector->DispatcheOnReceiveEvent(6, "A\r\nOK\r\n");
    connector->DispatcheOnReceiveEvent(10, QByteArray("EV\x03"));
    ASSERT_TRUE(data->Read(item));
    EXPECT_EQ(item, "A");
    // One item per reply; the OK line is not delivered as an item of its own.
    EXPECT_FALSE(data->Read(item));
    ASSERT_TRUE(information->Read(item));
    EXPECT_EQ(item, "EV");

    // Once IsConnected is false, nothing is delivered, even to a registered index.
    connector->connected = false;
    connector->DispatcheOnReceiveEvent(6, "B\r\nOK\r\n");
    EXPECT_FALSE(data->Read(item));
}

TEST(TConnectorDispatchTest, FreedChannelIsDroppedSilently)
{
    auto connector = std::make_shared<TTestConnector>();
    auto channel = TChannel::Create(6, smData, connector);
    std::weak_ptr<TChannel> watch = channel;
    channel.reset();
    // The connector does not keep the channel alive, so the last reset frees it.
    EXPECT_TRUE(watch.expired());
    connector->DispatcheOnReceiveEvent(6, "A\r\nOK\r\n");
    // Dispatch to the freed index does not bring the entry back.
    EXPECT_EQ(connector->RegisteredChannel(6), nullptr);
}

TEST(TConnectorStateTest, ConnectionFailedIsClearedByReadingAndClosesWhenSet)
{
    TTestConnector connector;
    // An empty config is enough to make the connector active.
    connector.Open({});
    EXPECT_TRUE(connector.Active());
    connector.SetConnectionFailed(true);
    EXPECT_FALSE(connector.Active());
    // ConnectionFailed is read-and-clear: true once, then false; setting it also closed the
    // connector but did not block it.
    EXPECT_TRUE(connector.ConnectionFailed());
    EXPECT_FALSE(connector.ConnectionFailed());
    EXPECT_FALSE(connector.Blocked());
}

TEST(TConnectorStateTest, IdentifiersDiffer)
{
    TTestConnector a;
    TTestConnector b;
    EXPECT_FALSE(a.Identifier().isNull());
    EXPECT_NE(a.Identifier(), b.Identifier());
    EXPECT_TRUE(a.CustomProgressbarTextConst().isEmpty());
}

TEST(TConnectorLoopTest, ReadsOnlyWhileActiveAndConnectedAndSurvivesExceptions)
{
    TLogCapture log;
    auto connector = std::make_unique<TTestConnector>();
    // Before Open the loop runs passes but neither reads nor maintains.
    connector->Start();
    ASSERT_TRUE(SimWait::Until([&] { return connector->Passes() >= 2; }));
    EXPECT_EQ(connector->reads.load(), 0);
    EXPECT_EQ(connector->maintains.load(), 0);

    connector->connected = false;
    // Open while not connected makes the loop call MaintainConnection over and over and never
    // read.
    connector->Open({});
    ASSERT_TRUE(SimWait::Until([&] { return connector->maintains.load() > 10; }));
    EXPECT_EQ(connector->reads.load(), 0);

    connector->connected = true;
    connector->throwInRead = true;
    // A throw from ReadDataFromUnderLayer is logged and the loop goes on; reads must keep rising
    // after throwing stops.
    ASSERT_TRUE(SimWait::Until([&] { return connector->reads.load() > 3; }));
    connector->throwInRead = false;
    const int reads = connector->reads.load();
    ASSERT_TRUE(SimWait::Until([&] { return connector->reads.load() > reads + 3; }));

    connector->Close();
    // DoBeforeDestroy ends the thread before the reset, and "Terminated." must still be logged
    // only once in all.
    connector->DoBeforeDestroy();
    EXPECT_TRUE(connector->Terminated());
    connector.reset();
    EXPECT_GE(log.Count("Execute (Connector)", "broken transport"), 1);
    EXPECT_EQ(log.Count("Execute (Connector)", "Terminated."), 1);
}
} // namespace
