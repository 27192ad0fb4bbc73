#pragma once

#include "connection/JobTypes.h"
#include "connection/TSlot.h"
#include "connection/jobs/TJobContext.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class TChannel;

// Time-outs and intervals of the data slot.
struct TDataSlotTiming
{
    // Request time-outs until the slot is first bound to a connector.
    std::chrono::milliseconds createTimeOutTable{3000};
    std::chrono::milliseconds createTimeOutOther{3000};
    std::chrono::milliseconds createTimeOutWaiting{1000};
    // Request time-outs once bound to a connector: table requests, property requests ("PROP =>"),
    // and any request while a waiting request is pending (USB, every other transport).
    std::chrono::milliseconds timeOutTable{20000};
    std::chrono::milliseconds timeOutOther{20000};
    std::chrono::milliseconds timeOutWaitingUSB{2000};
    std::chrono::milliseconds timeOutWaitingOther{5000};

    std::chrono::milliseconds connectorPoll{50}; // wait for a connector after a new binding
    std::chrono::milliseconds afterJobSleep{10}; // pause after a job
    std::chrono::milliseconds idleSleep{100};    // pause of a pass without a job
    std::chrono::milliseconds readPoll{10};      // between reads of an answer
    // After a request is written its thread watches this long for the answer before it sleeps: a
    // module on a near link answers within it, and the answer is then taken without a wake-up.
    std::chrono::microseconds answerSpin{200};
    std::chrono::milliseconds waitingRequestSettle{50}; // ExecuteJob: after announcing a waiting request
    std::chrono::milliseconds waitingPoll{10};          // a paused mailbox job looks this often
    std::chrono::milliseconds waitingClearDelay{500};   // after the pause, before discarding leftovers
    std::chrono::milliseconds lateAnswerSettle{500};    // after an unanswered request, before the next is written
    std::chrono::milliseconds clearPoll{10};            // between two discarded leftovers
    std::chrono::milliseconds armSettle{500};           // after an arm or disarm order, before its callback
    TSlotTiming slot;
};

// What the data slot asks of the connection manager.
struct TDataSlotLinks
{
    std::function<TConnectionMode()> connectionMode; // the waiting-request time-out differs for USB
    std::function<bool()> disconnecting;             // a paused job does not clear leftovers then
};

// Runs fn on the main thread and waits for it; false when the call was dropped (its thread stops).
using TSynchronizer = std::function<bool(const std::function<void()>&)>;

// One job being run: the caller's copy, its identity for Cancel, and where its callback runs.
struct TJobRun
{
    TJob Job;
    uint64_t Serial = 0;
    bool WaitingRequest = false;
    TSynchronizer Synchronizer;
    bool Completed = false;
    std::chrono::milliseconds TimeOut{0}; // a waiting request's own time-out; 0: the slot's
};

// The thread that runs module jobs over the data channel (index 6, smData).
//
// Mailbox: callers on the main thread offer one job at a time (CreateJob, refused while HasJob); the
// thread runs it (ExecuteJob with waitingRequest false), then clears the mailbox before it runs the
// job's callback on the main thread, so a callback may queue the next job at once.
//
// Waiting requests: the connection manager runs its own jobs on its thread (ExecuteJob with
// waitingRequest true). The channel carries one request/answer transaction at a time: a mailbox
// request steps aside as soon as a waiting request is announced (WaitingRequest), the job pauses in
// Waiting until the manager clears the flag, discards what arrived meanwhile and repeats the request
// as the request's repeat rule says (Transact).
//
// Cancel belongs to the job that runs when it is set (the mailbox job and the waiting request in
// progress) and ends with that job; a cancel with no job running is ignored, so it never empties
// the next job.
//
// Job handlers are functions chosen by job type (Jobs::HandlerFor, connection/jobs/); each is given a
// TJobContext, sends its requests through Transact and ends with Complete.
//
// One job's run (its requests and answers, the pause for a waiting request, the completion and the
// callback) is carried out by a TJobRunner on the thread that runs the job; the slot keeps its thread,
// the mailbox, the channel shared by all jobs, the cancel targets, messages and progress.
class TDataSlot : public TSlot
{
public:
    TDataSlot(int16_t index, TSplitMode splitMode, TConnectorSource connectorSource, TDataSlotLinks links = {},
              const TDataSlotTiming& timing = {});
    ~TDataSlot() override;

    // Puts job into the mailbox when it is empty; false (and nothing changed) while a job is pending.
    bool CreateJob(const TJob& job);
    bool HasJob() const { return m_HasJob.load(); }
    // Mailbox jobs run to their end, callback included. The mailbox is free before the callback
    // runs, so this, not HasJob, tells that a job is wholly over.
    uint64_t FinishedMailboxJobs() const { return m_FinishedMailboxJobs.load(); }
    // Mailbox jobs are numbered in the order CreateJob takes them: the number of the job taken last,
    // and that of the last job run to its end, callback included. A caller that has just offered a job
    // waits for its own job's end by waiting until the second reaches the first: a job that was still
    // ending when it offered its own (one whose callback offered it) does not count.
    uint64_t MailboxSerial() const { return m_MailboxSerial.load(); }
    uint64_t FinishedMailboxSerial() const { return m_FinishedMailboxSerial.load(); }
    // Runs job in the calling thread. synchronizer runs the job's callback on the main thread; when
    // empty the slot's own thread synchronisation is used. The connection manager passes its own.
    // timeOut: a waiting request's time-out, when not 0, in place of the slot's waiting-request one.
    void ExecuteJob(const TJob& job, bool waitingRequest, const TSynchronizer& synchronizer = {},
                    std::chrono::milliseconds timeOut = {});

    // The answer of the last job, for its callback: reading returns it and clears it. It is shared by
    // every job; a callback that must have its own job's answer reads TJob::Result instead.
    QString ResultText();
    void SetResultText(const QString& text);

    // True while the running job (mailbox or waiting request) has been told to stop.
    bool Cancel() const;
    // true: cancels the jobs running now; false: withdraws a cancel that has not yet taken effect.
    void SetCancel(bool value);
    // The user stops the running mailbox job (the progress window's cancel, a close the user
    // confirmed): as SetCancel(true), and the job knows that the stop was the user's own, not the
    // link's (a lost link, a connect given up, a disconnect).
    void CancelByUser();
    // The type of the mailbox job that has been taken and not yet cleared; jtNone when there is none.
    TJobType MailboxJobType() const;

    bool WaitingRequest() const { return m_WaitingRequest.load(); }
    // false first discards what the data channel holds.
    void SetWaitingRequest(bool value);
    bool WaitingOperationProgress() const { return m_WaitingOperationProgress.load(); }
    // A mailbox job has given way to a waiting request and waits in its pause for it to end.
    bool MailboxJobPaused() const { return m_MailboxJobPaused.load(); }

    // The oldest message a job left for the user (mtNone when there is none).
    TMessageType MessageType() const;
    QString MessageText() const;
    // Takes the oldest message and removes it, in one step; false when there is none. stays, when
    // given, tells whether the message is to stay on the screen until the user has answered it, also
    // when the connection changes meanwhile (why an upload failed).
    bool TakeMessage(TMessageType& type, QString& text, bool* stays = nullptr);
    // Leaves a message; mtQuestion is refused with std::invalid_argument "The question is prohibited!".
    void SetMessage(TMessageType type, const QString& text, bool stays = false);

    TTransferMode ProgressbarTransferMode() const { return m_ProgressbarTransferMode.load(); }
    int ProgressbarMax() const { return m_ProgressbarMax.load(); }
    int ProgressbarPosition() const { return m_ProgressbarPosition.load(); }
    bool ProgressbarCancelButtonIsEnabled() const { return m_ProgressbarCancelButtonIsEnabled.load(); }
    QString ProgressbarText() const;

    // The request time-outs in force (ms).
    int TimeOutInMsTable() const { return m_TimeOutInMsTable.load(); }
    int TimeOutInMsOther() const { return m_TimeOutInMsOther.load(); }
    int TimeOutWaitingRequest() const { return m_TimeOutWaitingRequest.load(); }

    // Texts of the job failures, registered with the language manager as built-in texts.
    static void RegisterTexts();

protected:
    void Execute() override;
    void WakeForStop() override;

private:
    friend class TJobContext;
    friend class TJobRunner;

    void RunJob(TJobRun& run);
    void UpdateTimeOuts();
    std::shared_ptr<TChannel> CurrentChannel();

    void SetProgress(TTransferMode mode, const QString& text, int max, int position, bool cancelEnabled,
                     bool silentMode);
    void SetProgressPosition(int position, bool silentMode);
    void ResetProgress(bool silentMode);

    const TDataSlotTiming m_Timing;
    const TDataSlotLinks m_Links;

    mutable std::mutex m_JobLock; // guards m_Job, the serials' changes and the cancel targets
    TJob m_Job;
    std::atomic<bool> m_HasJob{false};
    std::atomic<uint64_t> m_FinishedMailboxJobs{0};
    std::atomic<uint64_t> m_FinishedMailboxSerial{0};
    std::mutex m_MailboxWaitLock; // with m_MailboxArrived: an idle pass ends when a job comes
    std::condition_variable m_MailboxArrived;
    uint64_t m_NextSerial = 0;
    std::atomic<uint64_t> m_MailboxSerial{0};
    std::atomic<uint64_t> m_WaitingSerial{0};
    std::atomic<uint64_t> m_CancelMailboxSerial{0};
    std::atomic<uint64_t> m_CancelWaitingSerial{0};
    std::atomic<uint64_t> m_UserCancelMailboxSerial{0}; // the mailbox job the user stopped

    std::mutex m_TransactionLock;     // one request/answer transaction on the channel at a time
    bool m_AnswerOutstanding = false; // under m_TransactionLock: the last request got no answer
    std::mutex m_BindingLock;         // guards m_BoundChannel
    std::shared_ptr<TChannel> m_BoundChannel;

    std::atomic<int> m_TimeOutInMsTable;
    std::atomic<int> m_TimeOutInMsOther;
    std::atomic<int> m_TimeOutWaitingRequest;

    std::atomic<bool> m_WaitingRequest{false};
    std::atomic<bool> m_WaitingOperationProgress{false};
    std::atomic<bool> m_MailboxJobPaused{false};

    mutable std::mutex m_MessageLock; // guards m_Messages
    struct TMessage
    {
        TMessageType Type = mtNone;
        QString Text;
        bool Stays = false;
    };
    std::deque<TMessage> m_Messages;

    std::atomic<TTransferMode> m_ProgressbarTransferMode{tmNone};
    std::atomic<int> m_ProgressbarMax{0};
    std::atomic<int> m_ProgressbarPosition{0};
    std::atomic<bool> m_ProgressbarCancelButtonIsEnabled{false};
    mutable std::mutex m_ProgressLock; // guards m_ProgressbarText
    QString m_ProgressbarText;

    mutable std::mutex m_ResultLock; // guards m_ResultText
    QString m_ResultText;
};

// The data slot of the program, created by the connection manager.
extern std::atomic<TDataSlot*> g_DataSlot;
