/*
 * Tests how a slot gets its channel from whichever connector a source function returns at the
 * moment. BindChannel builds a new channel only when that connector changes, including to none,
 * and otherwise returns the one it has. TConnectorHolder plays the manager that swaps connectors
 * under a lock, and TReadingSlot a slot loop that binds and then drains its channel on each pass.
 * The last test runs dispatch, writes, rebinding and connector swaps on separate threads at once.
 */
#include "connection/TSlot.h"
#include "connection/TChannel.h"
#include "connection/TConnector.h"
#include "sim/SimWait.h"
#include "support/TLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
class TPlainConnector : public TConnector
{
public:
    bool IsConnected() const override { return true; }
    void Write(uint16_t, const QByteArray&) override { ++writes; }
    std::atomic<int> writes{0};
};

// The connection manager's side: the current connector, swapped under a lock.
class TConnectorHolder
{
public:
    void Set(std::shared_ptr<TConnector> connector)
    {
        // The old connector is moved out under the lock but freed when the method returns, after
        // the lock is dropped, so its destructor never runs while m_Lock is held.
        std::shared_ptr<TConnector> old;
        {
            std::lock_guard lock(m_Lock);
            old = std::move(m_Connector);
            m_Connector = std::move(connector);
        }
    }
    std::shared_ptr<TConnector> Get() const
    {
        std::lock_guard lock(m_Lock);
        // The copy keeps the connector alive for the caller even if Set swaps it out right after.
        return m_Connector;
    }
    TConnectorSource Source()
    {
        // Captures this, so the holder must outlive any slot using the source; each test declares
        // the holder first for that reason.
        return [this] { return Get(); };
    }

private:
    mutable std::mutex m_Lock;
    std::shared_ptr<TConnector> m_Connector;
};

// A slot whose loop binds its channel and reads every item, as the data and information slots do.
class TReadingSlot : public TSlot
{
public:
    // Index 6 and data mode are what the channel checks below expect.
    TReadingSlot(TConnectorSource source, bool start) : TSlot(6, smData, std::move(source), FastTiming(), "ReadingSlot")
    {
        // With start false, tests call BindChannel from the test thread without a loop racing
        // them.
        if (start)
            Start();
    }
    ~TReadingSlot() override { StopAndJoin(std::chrono::milliseconds(3000)); }

    static TSlotTiming FastTiming()
    {
        TSlotTiming timing;
        timing.stopWait = std::chrono::milliseconds(2000);
        return timing;
    }

    using TSlot::BindChannel;
    std::atomic<int> items{0};
    std::atomic<int> passes{0};

protected:
    void Execute() override
    {
        while (!m_DoTerminate.load())
        {
            // Binding on every pass is what picks up a swapped connector by the next pass.
            std::shared_ptr<TChannel> channel = BindChannel();
            QString item;
            // The channel may be null; otherwise it is read until it is empty.
            while (channel && channel->Read(item))
                ++items;
            ++passes;
            Sleep(std::chrono::milliseconds(1));
        }
    }
};

TEST(TSlotTest, RebuildsChannelOnlyWhenConnectorChanges)
{
    TConnectorHolder holder;
    auto first = std::make_shared<TPlainConnector>();
    holder.Set(first);
    TReadingSlot slot(holder.Source(), false);

    auto channel = slot.BindChannel();
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->ChannelIndex(), 6);
    EXPECT_EQ(channel->SplitMode(), smData);
    EXPECT_EQ(channel->Connector(), first);
    EXPECT_EQ(first->RegisteredChannel(6), channel);
    // With the same connector, the second call returns the same channel.
    EXPECT_EQ(slot.BindChannel(), channel);

    auto second = std::make_shared<TPlainConnector>();
    holder.Set(second);
    auto rebuilt = slot.BindChannel();
    EXPECT_NE(rebuilt, channel);
    EXPECT_EQ(rebuilt->Connector(), second);
    EXPECT_EQ(second->RegisteredChannel(6), rebuilt);
    // Channel() returns the last bound channel without binding again.
    EXPECT_EQ(slot.Channel(), rebuilt);
}

TEST(TSlotTest, WithoutConnectorBuildsAnUnboundChannelOnce)
{
    TConnectorHolder holder;
    auto connector = std::make_shared<TPlainConnector>();
    holder.Set(connector);
    TReadingSlot slot(holder.Source(), false);
    auto bound = slot.BindChannel();
    // An item queued in the old channel; the unbound channel built next must not inherit it.
    bound->GetDataFromConnector(6, "old\r\nOK\r\n");

    holder.Set(nullptr);
    connector.reset();
    auto unbound = slot.BindChannel();
    EXPECT_NE(unbound, bound);
    EXPECT_EQ(unbound->Connector(), nullptr);
    QString item;
    EXPECT_FALSE(unbound->Read(item)); // nothing from the old connector
    // With still no connector, the unbound channel is kept rather than rebuilt on every call.
    EXPECT_EQ(slot.BindChannel(), unbound);

    auto next = std::make_shared<TPlainConnector>();
    holder.Set(next);
    EXPECT_EQ(slot.BindChannel()->Connector(), next);
}

TEST(TSlotTest, StopRequestEndsTheLoop)
{
    TConnectorHolder holder;
    holder.Set(std::make_shared<TPlainConnector>());
    TReadingSlot slot(holder.Source(), true);
    ASSERT_TRUE(SimWait::Until([&] { return slot.passes.load() > 2; }));
    // Execute polls this flag, so the loop ends on its next check.
    slot.SetDoTerminateThread(true);
    EXPECT_TRUE(slot.DoTerminateThread());
    ASSERT_TRUE(SimWait::Until([&] { return slot.IsTerminated(); }));
}

// The connector thread keeps delivering while the slot replaces its channel again and again and the
// manager swaps and frees connectors: nothing is used after it is freed (run under the sanitizer).
TEST(TSlotConcurrencyTest, DispatchWhileSlotRebindsAndConnectorsAreFreed)
{
    TConnectorHolder holder;
    holder.Set(std::make_shared<TPlainConnector>());
    TReadingSlot slot(holder.Source(), true);

    std::atomic<bool> stop{false};
    std::thread dispatcher([&] {
        while (!stop.load())
        {
            // Get returns a copy, so the connector stays alive during dispatch even if Set frees
            // the holder's reference meanwhile.
            if (std::shared_ptr<TConnector> connector = holder.Get())
                connector->DispatcheOnReceiveEvent(6, "ITEM\r\nOK\r\n");
        }
    });
    std::thread writer([&] {
        while (!stop.load())
        {
            // Writes through a copy of the current channel while the slot may be replacing it.
            if (std::shared_ptr<TChannel> channel = slot.Channel())
                channel->Write("PROP => X?\r\n");
        }
    });
    for (int i = 0; i < 200; ++i)
    {
        // Every seventh swap, at i = 0, 7, 14 and so on, leaves no connector, so the slot also
        // goes through unbound channels.
        holder.Set(i % 7 == 0 ? nullptr : std::make_shared<TPlainConnector>());
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    holder.Set(std::make_shared<TPlainConnector>());
    // The last connector is kept, so dispatch finally reaches a channel the slot reads.
    ASSERT_TRUE(SimWait::Until([&] { return slot.items.load() > 0; }));
    stop = true;
    dispatcher.join();
    writer.join();
}
} // namespace
