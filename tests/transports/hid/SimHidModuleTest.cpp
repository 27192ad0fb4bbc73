// The simulated module's own sending side, read straight off the simulated bus: the reports of one
// send stay together however many threads send at once, as on a device with one output queue.
#include "platform/THIDDevice.h"
#include "sim/SimLinkFrame.h"
#include "sim/TSimHidBus.h"
#include "sim/TSimHidModule.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

constexpr int FramesPerMessage = 20;
constexpr int MessageBytes = FramesPerMessage * SimLink::MaxPayload;
constexpr int ReportsPerMessage =
    (FramesPerMessage * SimLink::FrameLength + SimLink::MaxReportFrameBytes - 1) / SimLink::MaxReportFrameBytes;
constexpr int MessagesPerSender = 150;

// The n-th message of a sender: its own text, so that a frame out of place shows.
QByteArray Message(const QByteArray& sender, int n)
{
    return (sender + QByteArray::number(n) + ";").repeated(MessageBytes).left(MessageBytes);
}

// Notices (the test's thread) and answers (the thread that wrote the request) go out at the same
// time; every message arrives as an unbroken run of frames with the counter running on.
TEST(TSimHidModuleTest, ConcurrentSendsNeverInterleaveReports)
{
    const auto bus = TSimHidBus::Create();
    TSimHidModule module(bus);
    const std::unique_ptr<THIDDevice> handle = bus->Open(TSimHidBus::DevicePath);
    ASSERT_NE(handle, nullptr);

    constexpr int TotalReports = 2 * MessagesPerSender * ReportsPerMessage;
    std::atomic<int> sent{0};
    std::atomic<int> received{0};
    std::atomic<bool> stop{false};
    SimLink::TFrameDecoder decoder;
    std::thread reader([&] {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        std::array<uint8_t, 64> report{};
        while (received.load() < TotalReports && std::chrono::steady_clock::now() < deadline)
        {
            if (handle->Read(report.data(), report.size(), 20) != 64)
                continue;
            const int count = std::min<int>(report[1], SimLink::MaxReportFrameBytes);
            decoder.Feed(QByteArray(reinterpret_cast<const char*>(report.data()) + 4, count));
            ++received;
        }
        stop = true;
    });
    // The bus keeps a bounded queue per handle, as hidraw does: a sender waits while the reader is
    // behind, so that no report is dropped (room for both senders' next message).
    const auto paced = [&](const std::function<void(int)>& send) {
        for (int n = 0; n < MessagesPerSender && !stop.load(); ++n)
        {
            while (sent.load() - received.load() > int(TSimHidBus::QueueLimit) - 2 * ReportsPerMessage)
            {
                if (stop.load())
                    return;
                std::this_thread::yield();
            }
            send(n);
            sent += ReportsPerMessage;
        }
    };
    std::thread answers(paced, [&](int n) { module.Send(TSimHidModule::DataChannel, Message("answer", n)); });
    paced([&](int n) { module.PushInformation(QString::fromLatin1(Message("notice", n).chopped(1))); });
    answers.join();
    reader.join();

    ASSERT_EQ(received.load(), TotalReports);
    EXPECT_EQ(decoder.CrcErrors(), 0);
    const std::vector<SimLink::TFrame> frames = decoder.TakeFrames();
    ASSERT_EQ(frames.size(), size_t(2 * MessagesPerSender * FramesPerMessage));
    int next[2] = {0, 0}; // the next message of the answers and of the notices
    for (size_t first = 0; first < frames.size(); first += FramesPerMessage)
    {
        SCOPED_TRACE(first);
        const uint16_t channel = frames[first].Index;
        ASSERT_TRUE(channel == TSimHidModule::DataChannel || channel == TSimHidModule::InformationChannel);
        const bool answer = channel == TSimHidModule::DataChannel;
        QByteArray payload;
        for (size_t i = first; i < first + FramesPerMessage; ++i)
        {
            ASSERT_EQ(frames[i].Counter, i % 254 + 1) << i;
            ASSERT_EQ(frames[i].Index, channel) << i;
            payload += frames[i].Payload;
        }
        const int n = next[answer ? 0 : 1]++;
        const QByteArray expected = answer ? Message("answer", n) : Message("notice", n).chopped(1) + char(0x03);
        ASSERT_EQ(payload, expected);
    }
    EXPECT_EQ(next[0], MessagesPerSender);
    EXPECT_EQ(next[1], MessagesPerSender);
}
} // namespace
