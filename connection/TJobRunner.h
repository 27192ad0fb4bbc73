#pragma once

#include "connection/JobTypes.h"
#include "connection/jobs/TJobContext.h"

#include <QString>

class TChannel;
class TDataSlot;
struct TJobRun;

// One job's run over the data slot's channel: its requests and their answers, the pause of a mailbox
// job while a waiting request is pending, the completion and the callback.
//
// It runs on the thread that runs the job (the data slot's for a mailbox job, the connection
// manager's for a waiting request) and lives as long as the run. It keeps no state of its own: the
// job's is in the run, and what all jobs share (the channel, the one transaction at a time, the
// cancel targets, the mailbox, progress and messages) stays with the slot.
class TJobRunner
{
public:
    TJobRunner(TDataSlot& slot, TJobRun& run) : m_Slot(slot), m_Run(run) {}

    TJobRun& JobRun() const { return m_Run; }
    // True when the job has been cancelled or the slot stops.
    bool IsCancelled() const;
    // True when the user stopped this mailbox job (TDataSlot::CancelByUser).
    bool IsCancelledByUser() const;

    // One request and its answer (request ends in CR LF); timeOutFactor 1 or 100.
    TRunResult Run(const QString& request, int timeOutFactor, QString& answer);
    // Sends request, and again after Waiting as its repeat rule says; Waiting follows every attempt.
    TRunResult Transact(const TRequest& request, QString& answer);

    // The completion steps: progress reset, failure message, choice of callback, ClearJob, callback.
    void Complete(const TCompletion& completion);
    // Ends a job without a handler result (no handler, exception): failed, failure callback.
    void Abandon(const QString& reason);
    // Frees the mailbox of the job (a mailbox job) and drops a cancel aimed at it.
    void ClearJob();
    // Runs callback through the run's synchroniser, the result stored right before it; failed: the
    // job ended in a failure (TJobResult::Failed).
    void RunCallback(const TCallbackProcedure& callback, bool setResult, const QString& result, bool failed = false);

private:
    // Pause of a mailbox job while a waiting request is pending; then discards leftovers.
    void Waiting();
    // Logs that a mailbox request gave way before it was written.
    TRunResult NotSent(const QString& requestText) const;
    // Reads and discards what arrives for the settle time after an unanswered request, so its late
    // answer is not taken for the next request's. Answered when the time is over; Cancelled or
    // NotSent (a waiting request was announced) when interrupted.
    TRunResult Settle(TChannel* channel);
    // True when a mailbox request must give the channel to a waiting request.
    bool MustStepAside() const;

    TDataSlot& m_Slot;
    TJobRun& m_Run;
};
