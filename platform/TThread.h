#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Worker thread base: Execute runs on its own thread until m_DoTerminate is set; m_Terminated is
// set when it has returned. Synchronize runs a call on the main thread and waits for it; the main
// thread runs such calls from its event loop and from every loop in which it waits for a worker
// (CheckSynchronize), so a worker waiting in Synchronize and a main thread waiting for that worker
// cannot dead-lock.
class TThread
{
public:
    explicit TThread(QString name);
    virtual ~TThread();

    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts the thread (the Parts' "resume" of a thread created suspended).
    void Start();
    bool Started() const { return m_Thread.joinable(); }

    // Sets m_DoTerminate, drops this thread's pending synchronised calls and wakes its sleeps.
    void RequestStop();
    // Waits at most timeoutMs for m_Terminated; on the main thread pending synchronised calls of
    // other threads run meanwhile. Logs and returns false when it gives up.
    bool WaitFor(std::chrono::milliseconds timeout);
    // RequestStop + WaitFor + join when the loop has ended.
    bool Stop(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

    bool Terminated() const { return m_Terminated.load(); }
    bool StopRequested() const { return m_DoTerminate.load(); }
    const QString& Name() const { return m_Name; }

    // Main-thread side of Synchronize: runs every pending call; when none is pending, waits up to
    // timeoutMs for one to arrive. Returns true when at least one call ran. Called from the main
    // thread only (elsewhere it returns false at once).
    static bool CheckSynchronize(int timeoutMs = 0);
    static bool IsMainThread();
    // Sleeps on the calling thread while running synchronised calls when it is the main thread.
    static void ProcessingSleep(std::chrono::milliseconds duration);

protected:
    virtual void Execute() = 0;

    // Runs fn on the main thread and waits for it. Returns false (fn not run) when this thread is
    // being stopped. Called on the main thread itself it runs fn at once.
    bool Synchronize(const std::function<void()>& fn);

    // Sleeps up to duration; returns early (false) when a stop is requested.
    bool Sleep(std::chrono::milliseconds duration);

    std::atomic<bool> m_DoTerminate{false};
    std::atomic<bool> m_Terminated{false};

private:
    void Run();

    QString m_Name;
    std::thread m_Thread;
    std::mutex m_SleepMutex;
    std::condition_variable m_SleepWake;
};
