#pragma once

#include "cloud/TQorNextClientLink.h"
#include "cloud/Types.h"
#include "platform/TThread.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class TQorNextHttp;
struct TQorNextHttpResult;

struct TQorNextTiming
{
    std::chrono::milliseconds passInterval{100}; // one pass of the state machine
    std::chrono::milliseconds abortPoll{20};     // how often a running request looks for a stop
    std::chrono::milliseconds closeWait{2000};   // DoBeforeDestroy lets a held session log out this long
    std::chrono::milliseconds stopWait{3000};    // then waits this long for the thread
};

// The worker thread that talks to the QOR.Next cloud service: for each job it logs in, fetches the
// device list or one device's relay parameters, and logs out, a step per pass every 100 ms.
//
// Jobs: Open hands over a job under the lock and returns its number. The thread applies a step's
// result only while the job it was taken for is still the current one; Open, Close and Abandon
// abort a running request of the current job. The job's done runs once on the main thread when
// its result is in place (after a failed login too), and never once the thread is being stopped.
//
// Sessions: a session is logged out on the host it was opened on, also when its job was replaced,
// abandoned or closed.
class TQorNextClient : public TThread, public TQorNextClientLink
{
public:
    // Messages the client ends a job with; the callers look them up as language constants.
    static constexpr const char* ConnectionError = "ConnectionError";
    static constexpr const char* SecureConnectionFailed = "SecureConnectionFailed";
    static constexpr const char* InvalidResponse = "InvalidResponse";
    static constexpr const char* RequestFailed = "RequestFailed";

    explicit TQorNextClient(const TQorNextSettings& settings = {}, const TQorNextTiming& timing = {});
    ~TQorNextClient() override;

    TQorNextJobNumber Open(const TQorNextClientJob& job, std::function<void()> done) override;
    // Ends the current job without its done; a held session is logged out in the next pass.
    void Close();
    // Close, a bounded wait for the logout, then stops the thread within the timing's bound.
    // False when the thread did not stop in time.
    bool DoBeforeDestroy();

    QString ErrorMessage() override;
    QList<TQorNextDevice> TakeDeviceList() override;
    TQorNextConnectionParameters ConnectionParameters() override { return Locked(m_ConnectionParameters); }
    bool Begun(TQorNextJobNumber job) override;
    void Abandon(TQorNextJobNumber job) override;

    TQorNextClientTodoType Todo() const { return Locked(m_Todo); }
    TQorNextStatus Status() const { return Locked(m_Status); }
    bool Active() const { return Locked(m_Active); }

    TQorNextProgressMode ProgressbarTransferMode() const { return Locked(m_ProgressbarTransferMode); }
    QString ProgressbarText() const { return Locked(m_ProgressbarText); }
    int ProgressbarMax() const { return 0; }
    int ProgressbarPosition() const { return 0; }
    bool ProgressbarCancelButtonIsEnabled() const { return false; }

    static QString StatusName(TQorNextStatus status);
    static void RegisterTexts();

protected:
    void Execute() override;

private:
    // The shared state as one pass of the thread found it.
    struct TPass
    {
        uint64_t epoch = 0;
        TQorNextJobNumber number = 0;
        TQorNextClientJob job;
        TQorNextStatus status = nsDisconnected;
        TQorNextClientTodoType todo = tdNothing;
    };

    // A copy of a shared field, read under the lock.
    template <typename T> T Locked(const T& field) const
    {
        std::lock_guard lock(m_CriticalSection);
        return field;
    }

    void RunPass();
    bool TakePass(TPass& pass);
    // Runs change under the lock when the pass's job is still current; false otherwise.
    bool Apply(const TPass& pass, const std::function<void()>& change);
    bool SetStatus(TPass& pass, TQorNextStatus status);
    void SetProgress(TQorNextProgressMode mode, const QString& text);

    // Posts one request of the pass's job and reads the answer; a failed exchange (no answer, a
    // status other than 200) or an answer that is not JSON ends the job.
    template <typename TResponse>
    std::optional<TResponse> Request(TPass& pass, const char* method, const char* path, const QString& body);
    // Ends the job that the service refused with message (a generic one when it sent none).
    void EndRefused(TPass& pass, const char* method, const QString& message);
    void Login(TPass& pass);
    void GetDeviceListFromServer(TPass& pass);
    void GetKandrosIdentifierFromServer(TPass& pass);
    // Logs the held session out on the host it was opened on and forgets it; true when the service
    // answered with status 200.
    bool Logout();
    void ForgetSession();
    // Ends the pass's job with message (and storeResult run under the lock) when it is still the
    // current job, then runs the job's done on the main thread.
    void FinalizeTodo(TPass& pass, const QString& message, const std::function<void()>& storeResult = {});

    TQorNextHttpResult Post(const QString& sender, const QUrl& url, const QByteArray& body, const TPass* pass);
    QUrl ServiceUrl(const QString& host, uint32_t port, const QString& path) const;
    static QString FailureMessage(const TQorNextHttpResult& result);
    static QString RefusalMessage(const QString& serviceMessage);

    const TQorNextSettings m_Settings;
    const TQorNextTiming m_Timing;

    // Guards every field below up to the thread's own ones.
    mutable std::mutex m_CriticalSection;
    uint64_t m_Epoch = 0; // raised by Open, Close and Abandon: the thread's results before are stale
    TQorNextJobNumber m_JobNumber = 0;
    bool m_JobRunning = false;
    TQorNextClientJob m_QorNextClientJob;
    std::function<void()> m_Done;
    TQorNextStatus m_Status = nsDisconnected;
    TQorNextClientTodoType m_Todo = tdNothing;
    bool m_Active = false;
    QString m_ErrorMessage;
    QList<TQorNextDevice> m_DeviceList;
    TQorNextConnectionParameters m_ConnectionParameters;
    TQorNextProgressMode m_ProgressbarTransferMode = pmNone;
    QString m_ProgressbarText;

    // The thread's own: its HTTPS client and the session it holds.
    std::unique_ptr<TQorNextHttp> m_Http;
    QString m_SessionId;
    QString m_SessionHost;
    uint32_t m_SessionPort = 0;
    TQorNextJobNumber m_SessionJob = 0;
    std::atomic<bool> m_SessionOpen{false}; // read by DoBeforeDestroy
};

// The program's cloud client, created and freed by the start-up block.
extern TQorNextClient* g_QorNextClient;
