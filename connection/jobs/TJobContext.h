#pragma once

#include "connection/JobTypes.h"

#include <QString>

#include <chrono>

class TDataSlot;
class TJobRunner;
struct TJobRun;

// How one request ended. A cancelled request is never an answer.
enum class TRunResult
{
    Answered,    // an answer without "#ERROR#" arrived in time
    Failed,      // the module answered "#ERROR#"
    TimedOut,    // no answer before the deadline
    Cancelled,   // the job was cancelled (or the slot is stopping) while waiting
    NotSent,     // a mailbox request gave the channel to a waiting request before it was written: it is
                 // always sent again after Waiting
    SteppedAside // a mailbox request gave the channel to a waiting request after it was written; the
                 // request's repeat rule says whether it is sent again after Waiting
};

// True when a mailbox request gave the channel to a waiting request, before or after it was written.
inline bool GaveWay(TRunResult result)
{
    return result == TRunResult::NotSent || result == TRunResult::SteppedAside;
}

// When a request of a mailbox job is sent again after its pause for a waiting request. Every
// attempt is followed by Waiting; a request that was never written is always sent again; a cancel
// ends the repeats.
enum class TRepeat
{
    Query,         // also sent again when it was answered while a waiting request was pending: an
                   // answer that came then is not kept
    Command,       // an answered command is done; sent again when it stepped aside, or failed while
                   // a waiting request was pending (the failure is the waiting request's doing)
    NotAfterWrite, // as Command, but a request that was written and then stepped aside is not sent
                   // again (adding twice adds twice)
    Resume         // only a request never written is sent again; the handler resends from a point
                   // of its own (the firmware upload goes back to the start of a block)
};

// One request of a job: its line (ending in CR LF), its time-out factor (1, or 100 for the slow
// table changes) and its repeat rule.
struct TRequest
{
    QString Text;
    int TimeOutFactor = 1;
    TRepeat Repeat = TRepeat::Command;
};

// Which of the job's callbacks ends it. "May call" below is: not cancelled, or a waiting request.
enum class TCallbackPolicy
{
    Standard,             // success callback when it may call, (succeeded or forced) and assigned;
                          // otherwise the failure callback
    NoSuccessIfCancelled, // as Standard, but a cancelled job never runs the success callback, not
                          // even as a waiting request (table reads, counts and changes)
    NoneIfCancelled,      // as Standard, but a cancelled mailbox job runs neither (arm, disarm)
    FailureOnly,          // the success callback ran once per chunk: at the end only the failure
                          // callback, in every case (follow, debug log)
    FailureOnlyOnFailure, // success callback when it may call, (not failed or forced) and assigned;
                          // the failure callback only for a failure that may call (voice upload)
    IgnoreForced,         // the failure callback after a failure, a cancelled mailbox job or with
                          // no success callback, even when forced; otherwise the success callback
                          // (voice delete: the success callback tells the user the voice is gone)
    Always,               // the success callback whatever the outcome (firmware upload)
    None                  // no callback (stop follow)
};

// How a handler ended, for Complete.
struct TCompletion
{
    bool Succeeded = false;
    QString Sender;            // log sender of the handler
    QString FailureConst;      // language constant of the failure message; empty: no message
    QString FailureLogText;    // logged with ltError on failure
    bool HasResult = false;    // Result becomes ResultText for the success callback
    bool ResultAlways = false; // ... and for the failure callback too
    QString Result;
    TCallbackPolicy Callback = TCallbackPolicy::Standard;
    // Only the user's own stop (TDataSlot::CancelByUser) ends the job silently; any other cancel (the
    // link lost, the connect given up, the link closed) is a failure: logged and told, and the
    // failure callback may run for it.
    bool OnlyUserCancelIsSilent = false;
    // The failure's message stays on the screen until the user answers it, whatever the connection
    // does meanwhile (an upload, whose end closes the connection).
    bool FailureMessageStays = false;
};

// What a job handler uses of the data slot: its job, the request transaction, the cancel flag,
// progress, messages and the one completion path. The handlers live in connection/jobs/.
class TJobContext
{
public:
    TJobContext(TDataSlot& slot, TJobRunner& runner);

    const TJob& Job() const;
    bool IsWaitingRequest() const;
    bool IsCancelled() const;
    // True when the user stopped the job (TDataSlot::CancelByUser).
    bool IsCancelledByUser() const;
    TConnectionMode ConnectionMode() const;

    // The request transaction: sends request, and again after Waiting as its repeat rule says;
    // Waiting follows every attempt. Returns how the last attempt ended; answer holds its answer.
    TRunResult Transact(const TRequest& request, QString& answer);
    // One attempt without Waiting and without repeat: the last words of a cancelled job.
    TRunResult RunOnce(const QString& request, QString& answer);

    // Progress calls are skipped for a silent job.
    void SetProgress(TTransferMode mode, const QString& text, int max, int position, bool cancelEnabled);
    void SetProgressPosition(int position);
    void ResetProgress();
    void SetMessage(TMessageType type, const QString& text);
    // Sleeps up to duration; false when the slot stops meanwhile.
    bool Sleep(std::chrono::milliseconds duration);
    // The pause after an arm or disarm order, before its callback.
    std::chrono::milliseconds ArmSettle() const;

    // Runs the success callback with answer as its result text (a chunk of a follow or debug log).
    void RunChunkCallback(const QString& answer);
    // The completion steps: progress reset, failure message, choice of callback, ClearJob, callback.
    void Complete(const TCompletion& completion);
    // Ends a job whose input the command check refused: nothing was sent. result, when not empty, is
    // the job's result text for its callback.
    void Refuse(const QString& sender, const QString& reason, const QString& result = {},
                TCallbackPolicy callback = TCallbackPolicy::Standard);

private:
    TDataSlot& m_Slot;
    TJobRunner& m_Runner;
    TJobRun& m_Run;
};
