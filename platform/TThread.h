#pragma once

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Worker thread base: Execute runs on its own thread until m_DoTerminate is set; m_Terminated is
// set when it has returned. Synchronize runs a call on the main thread and waits for it; the main
// thread runs such calls from its event loop and from every loop in which it waits for a worker
// (CheckSynchronize), so a worker waiting in Synchronize and a main thread waiting for that worker
// cannot dead-lock.
//
// Lifetime: a thread's loop uses the members of the final class, so those must outlive it. Every
// final class therefore calls StopAndJoin first thing in its destructor, before any of its members
// goes; the base destructor only catches a class that forgot.
class TThread
{
public:
    // Longest wait of a worker for the main thread to take a synchronised call.
    static constexpr std::chrono::milliseconds DefaultSynchronizeWait{60000};

    explicit TThread(QString name);
    virtual ~TThread();

    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts the thread (the "resume" of a thread created suspended).
    void Start();
    bool Started() const { return m_Thread.joinable(); }

    // Sets m_DoTerminate, drops this thread's pending synchronised calls and wakes its sleeps.
    void RequestStop();
    // Waits at most timeoutMs for m_Terminated; on the main thread pending synchronised calls of
    // other threads run meanwhile. Logs and returns false when it gives up.
    bool WaitFor(std::chrono::milliseconds timeout);
    // RequestStop + WaitFor + join when the loop has ended.
    bool Stop(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
    // Stops the thread for good: RequestStop, the bounded wait of WaitFor (logged when it gives
    // up), then waits on until the loop has ended (on the main thread running the synchronised
    // calls of other threads meanwhile) and joins. Returns whether the bounded wait sufficed.
    bool StopAndJoin(std::chrono::milliseconds timeout);

    // Synchronised calls of this thread queued for the main thread and not yet taken by it.
    int PendingSynchronizedCalls() const;

    // Longest wait of Synchronize for the main thread to take the call (DefaultSynchronizeWait).
    void SetSynchronizeWait(std::chrono::milliseconds wait) { m_SynchronizeWaitMs = wait.count(); }

    bool Terminated() const { return m_Terminated.load(); }
    bool StopRequested() const { return m_DoTerminate.load(); }
    // Passes the loop has finished. A pass that began after a change has seen it once this has
    // grown by two since the change: a test waits for that before it checks that nothing happened.
    uint64_t Passes() const { return m_Passes.load(); }
    const QString& Name() const { return m_Name; }

    // Main-thread side of Synchronize: runs every pending call; when none is pending, waits up to
    // timeoutMs for one to arrive. Returns true when at least one call ran. Called from the main
    // thread only (elsewhere it returns false at once).
    static bool CheckSynchronize(int timeoutMs = 0);
    static bool IsMainThread();
    // Sleeps on the calling thread while running synchronised calls when it is the main thread.
    static void ProcessingSleep(std::chrono::milliseconds duration);
    // Watches ready() on the calling thread, without sleeping, for at most span; true as soon as it
    // holds. For a hand-over between two threads that usually comes within microseconds: waking a
    // sleeping thread costs more than that on a busy machine. A span of 0 asks ready() once. After
    // the first microseconds the watch gives its processor to any other thread that waits for one
    // at each look: on a machine with more threads than processors the thread that is to make
    // ready() true may be waiting behind this one.
    template <class TReady> static bool SpinFor(std::chrono::microseconds span, TReady ready)
    {
        if (ready())
            return true;
        if (span.count() <= 0)
            return false;
        const auto start = std::chrono::steady_clock::now();
        const auto yieldFrom = start + std::min(span, std::chrono::microseconds(20));
        const auto end = start + span;
        for (auto now = start; now < end; now = std::chrono::steady_clock::now())
        {
            if (now < yieldFrom)
                CpuRelax();
            else
                std::this_thread::yield();
            if (ready())
                return true;
        }
        return ready();
    }

protected:
    virtual void Execute() = 0;
    // Called by RequestStop: a subclass wakes its own waits here so that the loop sees the stop at
    // once.
    virtual void WakeForStop() {}

    // Runs fn on the main thread and waits for it. Returns false (fn not run) when this thread is
    // being stopped, or when the main thread has not taken the call within the synchronise wait
    // (logged); a call the main thread has begun is always waited for. Called on the main thread
    // itself it runs fn at once.
    bool Synchronize(const std::function<void()>& fn);

    // Sleeps up to duration; returns early (false) when a stop is requested.
    bool Sleep(std::chrono::milliseconds duration);
    // Called by the loop at the end of every pass.
    void CountPass() { ++m_Passes; }

    std::atomic<bool> m_DoTerminate{false};
    std::atomic<bool> m_Terminated{false};
    std::atomic<uint64_t> m_Passes{0};

private:
    void Run();
    // Tells the processor that the thread is waiting in a loop (eases a sibling hardware thread).
    static void CpuRelax()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    QString m_Name;
    std::atomic<int64_t> m_SynchronizeWaitMs{DefaultSynchronizeWait.count()};
    std::thread m_Thread;
    std::mutex m_SleepMutex;
    std::condition_variable m_SleepWake;
};
