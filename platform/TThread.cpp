/*
 * Base of a worker thread whose Execute runs on a std::thread, with cooperative stopping and calls
 * handed to the main thread. RequestStop sets a flag, wakes Sleep and WakeForStop, and drops this
 * thread's queued calls. Synchronize puts a call in one process-wide queue and blocks; the main
 * thread runs queued calls in CheckSynchronize, either from a queued event or while WaitFor or
 * ProcessingSleep wait. The queue's mutex guards its deque and every call's flags.
 */
#include "platform/TThread.h"

#include "platform/PlatformLog.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <deque>
#include <memory>

namespace
{
// Captured during static initialisation, which runs on the main thread before main().
const std::thread::id g_MainThreadId = std::this_thread::get_id();

// Shared by the worker and the queue, so its flags stay readable after either lets go of it; the
// flags change only under the queue's mutex.
struct TSyncCall
{
    const TThread* owner = nullptr;
    std::function<void()> fn;
    bool started = false; // the main thread has taken it
    bool done = false;
    bool dropped = false;
};

struct TSyncQueue
{
    std::mutex mutex;
    std::condition_variable arrived;  // main thread waits here for new calls
    std::condition_variable finished; // workers wait here for their call to be run or dropped
    std::deque<std::shared_ptr<TSyncCall>> pending;
};

TSyncQueue& Queue()
{
    static TSyncQueue queue;
    return queue;
}
} // namespace

TThread::TThread(QString name) : m_Name(std::move(name)) {}

TThread::~TThread()
{
    if (m_Thread.joinable())
    {
        // The final class should have stopped the loop before its members went.
        PlatformLog::Write(PlatformLog::Level::Error, "Destroy (" + m_Name + ")",
                           "The thread still runs while its object is destroyed");
        // Waits on even past the 3000 ms, since StopAndJoin does not return before the loop ends.
        StopAndJoin(std::chrono::milliseconds(3000));
    }
}

void TThread::Start()
{
    // A second Start while running is ignored; after a join the object can start again with fresh
    // flags.
    if (m_Thread.joinable())
        return;
    m_DoTerminate = false;
    m_Terminated = false;
    m_Thread = std::thread([this] { Run(); });
}

void TThread::Run()
{
    try
    {
        Execute();
    }
    catch (const std::exception& e)
    {
        PlatformLog::Write(PlatformLog::Level::Error, "Execute (" + m_Name + ")", QString::fromUtf8(e.what()));
    }
    catch (...)
    {
        PlatformLog::Write(PlatformLog::Level::Error, "Execute (" + m_Name + ")", "Unknown exception");
    }
    // Set after Execute whatever it threw; the notify wakes a main thread waiting in
    // CheckSynchronize so WaitFor rechecks at once.
    m_Terminated = true;
    Queue().arrived.notify_all();
}

void TThread::RequestStop()
{
    {
        // Set under the sleep mutex, so a Sleep between testing the flag and waiting cannot miss
        // the notify.
        std::lock_guard<std::mutex> sleepLock(m_SleepMutex);
        m_DoTerminate = true;
    }
    m_SleepWake.notify_all();
    WakeForStop();

    TSyncQueue& queue = Queue();
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        for (auto it = queue.pending.begin(); it != queue.pending.end();)
        {
            if ((*it)->owner == this)
            {
                (*it)->dropped = true;
                it = queue.pending.erase(it);
            }
            else
                ++it;
        }
    }
    // Wakes the workers of dropped calls, so Synchronize returns false in them.
    queue.finished.notify_all();
}

int TThread::PendingSynchronizedCalls() const
{
    TSyncQueue& queue = Queue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    return static_cast<int>(
        std::count_if(queue.pending.begin(), queue.pending.end(),
                      [this](const std::shared_ptr<TSyncCall>& call) { return call->owner == this; }));
}

// True at once when no thread runs. On the main thread it keeps running queued calls while it
// polls, since the worker may be blocked in Synchronize waiting for that same thread.
bool TThread::WaitFor(std::chrono::milliseconds timeout)
{
    if (!m_Thread.joinable())
        return true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!m_Terminated.load())
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            PlatformLog::Write(PlatformLog::Level::Error, "WaitFor (" + m_Name + ")",
                               QString("Thread did not end within %1 ms").arg(timeout.count()));
            return false;
        }
        if (IsMainThread())
            CheckSynchronize(10);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool TThread::Stop(std::chrono::milliseconds timeout)
{
    RequestStop();
    if (!WaitFor(timeout))
        return false;
    // A thread cannot join itself, so on its own thread it returns without a join.
    if (m_Thread.joinable() && m_Thread.get_id() != std::this_thread::get_id())
        m_Thread.join();
    return true;
}

bool TThread::StopAndJoin(std::chrono::milliseconds timeout)
{
    if (!m_Thread.joinable())
        return true;
    if (m_Thread.get_id() == std::this_thread::get_id())
    {
        PlatformLog::Write(PlatformLog::Level::Error, "StopAndJoin (" + m_Name + ")", "Called on the thread itself");
        RequestStop();
        return false;
    }
    RequestStop();
    const bool inTime = WaitFor(timeout);
    if (!inTime)
    {
        // Freeing the object under a running loop would be worse than waiting for it.
        PlatformLog::Write(PlatformLog::Level::Error, "StopAndJoin (" + m_Name + ")",
                           "Waiting on until the loop has ended");
        while (!m_Terminated.load())
        {
            if (IsMainThread())
                CheckSynchronize(10);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        PlatformLog::Write(PlatformLog::Level::Warning, "StopAndJoin (" + m_Name + ")", "The loop has ended");
    }
    m_Thread.join();
    return inTime;
}

bool TThread::Sleep(std::chrono::milliseconds duration)
{
    std::unique_lock<std::mutex> lock(m_SleepMutex);
    // True after the whole duration; false as soon as a stop is requested, also when one was
    // requested before the call.
    return !m_SleepWake.wait_for(lock, duration, [this] { return m_DoTerminate.load(); });
}

bool TThread::IsMainThread()
{
    return std::this_thread::get_id() == g_MainThreadId;
}

bool TThread::Synchronize(const std::function<void()>& fn)
{
    // On the main thread the call runs at once; queuing it would wait for the thread that waits.
    if (IsMainThread())
    {
        fn();
        return true;
    }
    TSyncQueue& queue = Queue();
    auto call = std::make_shared<TSyncCall>();
    call->owner = this;
    call->fn = fn;
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        // Checked under the queue lock, so a RequestStop either sees this call and drops it or
        // this call sees the stop request.
        if (m_DoTerminate.load())
            return false;
        queue.pending.push_back(call);
    }
    queue.arrived.notify_all();
    // Posting CheckSynchronize(0) lets the event loop run the call without anyone polling.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { CheckSynchronize(0); }, Qt::QueuedConnection);

    std::unique_lock<std::mutex> lock(queue.mutex);
    const auto wait = std::chrono::milliseconds(m_SynchronizeWaitMs.load());
    // Only taking the call is timed; once started, the worker waits without limit in the next
    // wait.
    if (!queue.finished.wait_for(lock, wait, [&] { return call->started || call->dropped; }))
    {
        // The main thread is blocked outside every loop that runs queued calls: give up.
        for (auto it = queue.pending.begin(); it != queue.pending.end(); ++it)
        {
            if (*it == call)
            {
                queue.pending.erase(it);
                break;
            }
        }
        call->dropped = true;
        lock.unlock();
        PlatformLog::Write(
            PlatformLog::Level::Error, "Synchronize (" + m_Name + ")",
            QString("The main thread did not take the call within %1 ms; it was dropped").arg(wait.count()));
        return false;
    }
    // A call the main thread has begun uses what fn refers to until it returns.
    queue.finished.wait(lock, [&] { return call->done || call->dropped; });
    // False only when RequestStop dropped the call; a call whose fn threw still counts as done.
    return call->done;
}

// Main thread only. With an empty queue it waits up to timeoutMs for a call, then runs every
// queued call, also those added meanwhile, and returns whether it ran any; with timeout 0 and an
// empty queue it returns false at once.
bool TThread::CheckSynchronize(int timeoutMs)
{
    if (!IsMainThread())
        return false;
    TSyncQueue& queue = Queue();
    bool ranAny = false;
    std::unique_lock<std::mutex> lock(queue.mutex);
    if (queue.pending.empty() && timeoutMs > 0)
        queue.arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !queue.pending.empty(); });
    while (!queue.pending.empty())
    {
        std::shared_ptr<TSyncCall> call = queue.pending.front();
        queue.pending.pop_front();
        // Lets the worker past its timed wait before fn runs, however long fn takes.
        call->started = true;
        queue.finished.notify_all();
        // Unlocked while fn runs, so workers can queue calls and RequestStop can take the lock.
        lock.unlock();
        try
        {
            call->fn();
        }
        catch (const std::exception& e)
        {
            PlatformLog::Write(PlatformLog::Level::Error, "CheckSynchronize (Thread)", QString::fromUtf8(e.what()));
        }
        catch (...)
        {
            PlatformLog::Write(PlatformLog::Level::Error, "CheckSynchronize (Thread)", "Unknown exception");
        }
        ranAny = true;
        lock.lock();
        call->done = true;
        queue.finished.notify_all();
    }
    return ranAny;
}

// On the main thread it keeps running queued calls for the whole duration: for 100 ms,
// CheckSynchronize(100) returns after a call or the timeout, and the loop waits again for what is
// left until none is.
void TThread::ProcessingSleep(std::chrono::milliseconds duration)
{
    if (!IsMainThread())
    {
        std::this_thread::sleep_for(duration);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + duration;
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        CheckSynchronize(static_cast<int>(left.count()));
    }
}
