// The transport-client base: the loop survives a failed pass, writers on other threads learn
// whether their bytes went out, and the delivery buffer keeps within its cap.

#include "transports/TTransportClient.h"

#include "sim/SimWait.h"
#include "support/TLogCapture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <stdexcept>

using namespace std::chrono_literals;

namespace
{
// A client without a socket: its "socket" records what it is given and takes one byte less when
// told to, and a pass can throw or hold until released.
class TProbeClient final : public TTransportClient
{
public:
    // The delivery cap handed to the base: with 16, delivering 10 and then 10 more bytes keeps the
    // newest 16 and drops 4, as the buffer test checks.
    static constexpr qsizetype Cap = 16;

    explicit TProbeClient(const TTransportClientTiming& timing) : TTransportClient("Probe.Client", Cap, timing)
    {
        // Starting in the constructor keeps the loop running for the probe's whole life.
        Start();
    }
    // Stopping here matters: by the time the base destructor runs, the probe's mutex, condition
    // variable and list are already destroyed, while a loop still running could call Pass or
    // SendOnSocket on them.
    ~TProbeClient() override { StopAndJoin(); }

    bool SendFromOutside(const QByteArray& bytes) { return Send(bytes); }
    qsizetype Queued() { return QueuedSends(); }
    void StopNow() { StopAndJoin(); }
    void DeliverBytes(const QByteArray& bytes) { Deliver(bytes); }

    // Only the next pass throws: Pass clears the message with std::exchange as it throws, so later
    // passes run normally.
    void ThrowOnce(const char* message)
    {
        std::lock_guard lock(m_Lock);
        m_Throw = message;
    }
    // The notify comes after the lock is released, so a held pass wakes at once; without it, the
    // pass would still notice within one 5 ms wait slice.
    void Hold(bool hold)
    {
        {
            std::lock_guard lock(m_Lock);
            m_Hold = hold;
        }
        m_Released.notify_all();
    }
    QList<QByteArray> Sent()
    {
        std::lock_guard lock(m_Lock);
        return m_Sent;
    }

    // passes counts every pass that got past any hold, including one that then throws; recoveries
    // counts RecoverSocket calls.
    std::atomic<int> passes{0};
    std::atomic<int> recoveries{0};
    std::atomic<bool> takeOneByteLess{false};
    // True only while Pass is held, so a test knows the loop is stuck before it writes.
    std::atomic<bool> holding{false};

protected:
    void Pass() override
    {
        std::unique_lock lock(m_Lock);
        holding = m_Hold;
        // The wait also checks m_DoTerminate and is cut into 5 ms slices, so StopAndJoin ends a
        // held pass even with no notify.
        while (m_Hold && !m_DoTerminate.load())
            m_Released.wait_for(lock, 5ms);
        holding = false;
        ++passes;
        if (m_Throw)
            throw std::runtime_error(std::exchange(m_Throw, nullptr));
    }
    int SocketDescriptor() const override { return -1; }
    void ReadSocket() override {}
    // The bytes are always recorded, but when the flag is set one byte fewer is reported written,
    // which the base treats as a failed send.
    qint64 SendOnSocket(const QByteArray& bytes) override
    {
        std::lock_guard lock(m_Lock);
        m_Sent.append(bytes);
        return takeOneByteLess.load() ? bytes.size() - 1 : bytes.size();
    }
    void RecoverSocket() override { ++recoveries; }
    void Finish() override {}

private:
    std::mutex m_Lock;
    std::condition_variable m_Released;
    const char* m_Throw = nullptr;
    bool m_Hold = false;
    QList<QByteArray> m_Sent;
};

// A 5 ms read timeout keeps passes quick; the 2 s send and stop waits leave room on a busy
// machine.
TTransportClientTiming FastTiming()
{
    TTransportClientTiming timing;
    timing.readTimeout = 5ms;
    timing.sendWait = 2000ms;
    timing.stopWait = 2000ms;
    return timing;
}

// RecoverSocket runs once in both cases, and each message is logged once; only the "Socket error"
// message also logs the recovering-socket line.
TEST(TransportClientTest, AFailedPassIsLoggedTheSocketRebuiltAndTheLoopGoesOn)
{
    struct TCase
    {
        const char* message;
        int socketLines;
    } const cases[] = {{"Unexpected item in the stream", 0}, {"Socket error 10054", 1}};
    for (const TCase& c : cases)
    {
        TLogCapture log;
        TProbeClient client(FastTiming());
        client.ThrowOnce(c.message);
        ASSERT_TRUE(SimWait::Until([&] { return client.recoveries.load() == 1; }));
        const int passes = client.passes.load();
        // More than two further passes show the loop outlived the pass that threw.
        ASSERT_TRUE(SimWait::Until([&] { return client.passes.load() > passes + 2; })) << "the loop goes on";
        EXPECT_TRUE(client.SendFromOutside("after")) << "and still sends";
        EXPECT_EQ(log.Count("Execute (Probe.Client)", c.message), 1);
        EXPECT_EQ(log.Count("Execute (Probe.Client)", "Exception in Socket operation. Recovering Socket.."),
                  c.socketLines)
            << c.message;
    }
}

TEST(TransportClientTest, AWriterOnAnotherThreadLearnsWhetherEveryByteWentOut)
{
    TProbeClient client(FastTiming());
    EXPECT_TRUE(client.SendFromOutside("whole"));
    // "short by one" is 12 bytes, so the socket reports 11 and Send returns false, while Sent
    // still lists both writes.
    client.takeOneByteLess = true;
    EXPECT_FALSE(client.SendFromOutside("short by one"));
    EXPECT_EQ(client.Sent(), (QList<QByteArray>{"whole", "short by one"}));
}

// The loop is held, so the 50 ms send wait runs out; after the release several passes run and the
// bytes still never reach the socket.
TEST(TransportClientTest, AWriteTheLoopDoesNotTakeInTimeFailsAndNeverGoesOutLater)
{
    TLogCapture log;
    TTransportClientTiming timing = FastTiming();
    timing.sendWait = 50ms;
    TProbeClient client(timing);
    client.Hold(true);
    ASSERT_TRUE(SimWait::Until([&] { return client.holding.load(); }));
    EXPECT_FALSE(client.SendFromOutside("late"));
    EXPECT_EQ(log.Count("Send (Probe.Client)", "Not sent in time"), 1);
    client.Hold(false);
    const int passes = client.passes.load();
    ASSERT_TRUE(SimWait::Until([&] { return client.passes.load() > passes + 2; }));
    EXPECT_TRUE(client.Sent().isEmpty());
}

// 20 bytes into a 16-byte buffer drops the oldest 4 ("0123") with one log line; one Read takes all
// 16, and a second finds nothing.
TEST(TransportClientTest, DeliveryBufferKeepsTheNewestBytesUpToItsCap)
{
    TLogCapture log;
    TProbeClient client(FastTiming());
    client.DeliverBytes("0123456789");
    client.DeliverBytes("ABCDEFGHIJ");
    QByteArray bytes;
    ASSERT_TRUE(client.Read(bytes));
    EXPECT_EQ(bytes, "456789ABCDEFGHIJ");
    EXPECT_EQ(client.DroppedBytes(), 4);
    EXPECT_EQ(log.Count("Deliver (Probe.Client)", "the oldest 4 bytes dropped"), 1);
    EXPECT_FALSE(client.Read(bytes)) << "taken once";
}

TEST(TransportClientTest, StoppingReleasesAWaitingWriter)
{
    TTransportClientTiming timing = FastTiming();
    // A 60 s wait would block the writer far past the test, so only the stop can release it;
    // Queued() == 1 makes sure the write is waiting before the stop.
    timing.sendWait = 60000ms;
    TProbeClient client(timing);
    client.Hold(true);
    ASSERT_TRUE(SimWait::Until([&] { return client.holding.load(); }));
    std::atomic<int> result{-1};
    std::thread writer([&] { result = client.SendFromOutside("never") ? 1 : 0; });
    ASSERT_TRUE(SimWait::Until([&] { return client.Queued() == 1; }));
    client.StopNow(); // the loop was held: the writer's bytes never went out
    writer.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_TRUE(client.Sent().isEmpty());
}
} // namespace
