#include "platform/TThread.h"

#include "platform/PlatformLog.h"
#include "sim/SimWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace
{
class TCountingThread : public TThread
{
public:
    TCountingThread() : TThread("CountingThread") {}
    std::atomic<int> synchronisedRuns{0};
    std::atomic<int> attempts{0};

protected:
    void Execute() override
    {
        while (!m_DoTerminate)
        {
            ++attempts;
            if (Synchronize([this] { ++synchronisedRuns; }))
                continue;
            Sleep(std::chrono::milliseconds(5));
        }
    }
};
} // namespace

// A worker that keeps calling Synchronize while the main thread waits for it to stop: the main
// thread's wait must keep running the worker's calls until the stop is requested, and the stop must
// then finish without dead-lock.
TEST(TThreadTest, MainThreadWaitRunsSynchronisedCallsAndStopsWithoutDeadlock)
{
    TCountingThread thread;
    thread.Start();
    const auto start = std::chrono::steady_clock::now();
    while (thread.synchronisedRuns < 20 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        TThread::CheckSynchronize(10);
    EXPECT_GE(thread.synchronisedRuns.load(), 20);
    EXPECT_TRUE(thread.Stop(std::chrono::milliseconds(2000)));
    EXPECT_TRUE(thread.Terminated());
}

namespace
{
class TBlockedInSynchronize : public TThread
{
public:
    TBlockedInSynchronize() : TThread("Blocked") {}
    std::atomic<bool> callRan{false};
    std::atomic<bool> synchronizeResult{true};

protected:
    void Execute() override
    {
        synchronizeResult = Synchronize([this] { callRan = true; });
        while (!m_DoTerminate)
            Sleep(std::chrono::milliseconds(10));
    }
};
} // namespace

// The worker sits in Synchronize while the main thread stops it without first serving the queue:
// the pending call is dropped (not run) and the stop completes.
TEST(TThreadTest, StopDropsPendingCallOfTheStoppedThread)
{
    TBlockedInSynchronize thread;
    thread.Start();
    // The call is queued: a stop that came before it would leave nothing to drop.
    ASSERT_TRUE(SimWait::Until([&] { return thread.PendingSynchronizedCalls() == 1; }));
    EXPECT_TRUE(thread.Stop(std::chrono::milliseconds(2000)));
    EXPECT_FALSE(thread.callRan.load());
    EXPECT_FALSE(thread.synchronizeResult.load());
    EXPECT_EQ(thread.PendingSynchronizedCalls(), 0);
}

TEST(TThreadTest, SynchronizeOnMainThreadRunsAtOnce)
{
    class TInline : public TThread
    {
    public:
        TInline() : TThread("Inline") {}
        bool Call()
        {
            bool ran = false;
            Synchronize([&] { ran = true; });
            return ran;
        }

    protected:
        void Execute() override {}
    } thread;
    EXPECT_TRUE(thread.Call());
}

TEST(TThreadTest, SleepEndsEarlyOnStopRequest)
{
    class TSleeper : public TThread
    {
    public:
        TSleeper() : TThread("Sleeper") {}

    protected:
        void Execute() override { Sleep(std::chrono::seconds(30)); }
    } thread;
    thread.Start();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(thread.Stop(std::chrono::milliseconds(2000)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(TThreadTest, StopGivesUpAfterItsBound)
{
    class TStubborn : public TThread
    {
    public:
        TStubborn() : TThread("Stubborn") {}
        std::atomic<bool> release{false};

    protected:
        void Execute() override
        {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } thread;
    thread.Start();
    EXPECT_FALSE(thread.Stop(std::chrono::milliseconds(50)));
    thread.release = true;
    EXPECT_TRUE(thread.Stop(std::chrono::milliseconds(2000)));
}

namespace
{
// A worker that offers one call to the main thread, with a short wait for the main thread to take it.
class TOneCall : public TThread
{
public:
    TOneCall() : TThread("OneCall") { SetSynchronizeWait(std::chrono::milliseconds(50)); }
    ~TOneCall() override { StopAndJoin(std::chrono::milliseconds(2000)); }
    std::atomic<bool> returned{false};
    std::atomic<bool> result{true};
    std::atomic<bool> callRan{false};

protected:
    void Execute() override
    {
        result = Synchronize([this] { callRan = true; });
        returned = true;
        while (!m_DoTerminate)
            Sleep(std::chrono::milliseconds(10));
    }
};

bool WaitWithoutServing(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return condition();
}
} // namespace

// The main thread is blocked outside every loop that runs queued calls: the worker gives up after its
// bound, and the call it gave up is never run afterwards.
TEST(TThreadTest, SynchronizeGivesUpWhenTheMainThreadDoesNotTakeTheCall)
{
    TOneCall thread;
    thread.Start();
    ASSERT_TRUE(WaitWithoutServing([&] { return thread.returned.load(); }));
    EXPECT_FALSE(thread.result.load());
    EXPECT_FALSE(TThread::CheckSynchronize(20));
    EXPECT_FALSE(thread.callRan.load());
}

namespace
{
// A loop that goes on after the stop request until it is released, and uses its own members to the
// end.
class TLateLoop : public TThread
{
public:
    TLateLoop() : TThread("LateLoop") {}
    ~TLateLoop() override { StopAndJoin(std::chrono::milliseconds(2000)); }
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    std::vector<int> used{1, 2, 3};

protected:
    void Execute() override
    {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        used.push_back(4);
        finished = true;
    }
};
} // namespace

// StopAndJoin keeps its bound for the log, then waits on: the loop has ended when it returns.
TEST(TThreadTest, StopAndJoinReturnsOnlyWhenTheLoopHasEnded)
{
    // The loop is let go only once StopAndJoin has said that its bound is over and it waits on.
    static std::atomic<bool> waitingOn{false};
    waitingOn = false;
    PlatformLog::SetSink([](PlatformLog::Level, const QString& sender, const QString& text) {
        if (sender == "StopAndJoin (LateLoop)" && text == "Waiting on until the loop has ended")
            waitingOn = true;
    });
    TLateLoop thread;
    thread.Start();
    // Released after the wait's bound in any case, so a StopAndJoin that never says so fails below
    // instead of hanging.
    std::thread releaser([&] {
        SimWait::Until([] { return waitingOn.load(); });
        thread.release = true;
    });
    EXPECT_FALSE(thread.StopAndJoin(std::chrono::milliseconds(1))) << "the bound was over before the loop ended";
    releaser.join();
    PlatformLog::SetSink(nullptr);
    EXPECT_TRUE(thread.finished.load());
    EXPECT_TRUE(thread.Terminated());
    EXPECT_EQ(thread.used.size(), 4u);
    EXPECT_FALSE(thread.Started()) << "joined";
}
