/*
 * Carries out a data slot's jobs one request at a time over the slot's current channel. Transact
 * repeats Run according to the request's repeat rule and calls Waiting after every attempt; Run
 * takes the slot's transaction lock, settles an answer still owed to an earlier request, writes
 * the request and reads until the matching answer, a cancel, a step-aside or the deadline. Mailbox
 * runs and waiting runs share the channel, and an announced waiting request makes mailbox runs
 * give way. Complete and Abandon end a job by clearing its slot state in ClearJob and then running
 * the chosen callback on the main thread through RunCallback. Cancels are recognised by comparing
 * the slot's cancel serials with this run's serial.
 */
#include "connection/TJobRunner.h"

#include "Common/CommonHelpers.h"
#include "Common/TLogMask.h"
#include "Common/TLogger.h"
#include "connection/ModuleCommand.h"
#include "connection/TChannel.h"
#include "connection/TConnector.h"
#include "connection/TDataSlot.h"
#include "platform/TLanguageManager.h"

#include <QStringBuilder>

#include <algorithm>
#include <memory>
#include <typeinfo>
#include <utility>

namespace
{
const QString RunSender = QStringLiteral("Run (DataSlot)");
const QString WaitingSender = QStringLiteral("Waiting (DataSlot)");

// Gives "nil" without a connector, otherwise the dynamic type name of the object; used only in
// Run's error line.
QString ConnectorClassName(const std::shared_ptr<TConnector>& connector)
{
    if (!connector)
        return QStringLiteral("nil");
    const TConnector& object = *connector;
    return TypeName(typeid(object));
}
} // namespace

// True only for a mailbox run while a waiting request is announced; a waiting run never steps
// aside.
bool TJobRunner::MustStepAside() const
{
    return !m_Run.WaitingRequest && m_Slot.m_WaitingRequest.load();
}

// Termination cancels any run; otherwise each kind of run has its own cancel serial, and ClearJob
// resetting it to 0 ends the cancel for that serial.
bool TJobRunner::IsCancelled() const
{
    if (m_Slot.DoTerminateThread())
        return true;
    return m_Run.WaitingRequest ? m_Slot.m_CancelWaitingSerial.load() == m_Run.Serial
                                : m_Slot.m_CancelMailboxSerial.load() == m_Run.Serial;
}

// Only mailbox runs have a user cancel, and it counts only while the run is actually cancelled.
bool TJobRunner::IsCancelledByUser() const
{
    return !m_Run.WaitingRequest && m_Slot.m_UserCancelMailboxSerial.load() == m_Run.Serial && IsCancelled();
}

TRunResult TJobRunner::Run(const QString& request, int timeOutFactor, QString& answer)
{
    answer.clear();
    const QString expectedName = ModuleCommand::ExpectedName(request);
    const bool property = request.contains(QLatin1String("PROP =>"));
    const QString requestText = ModuleCommand::WithoutLineEnd(request);
    std::shared_ptr<TConnector> connector;
    try
    {
        // Property requests ("PROP =>") use the other time-out and the rest the table time-out;
        // while any waiting request is announced, the run's own TimeOut wins when positive, else
        // the waiting-request time-out.
        int timeOut = property ? m_Slot.m_TimeOutInMsOther.load() : m_Slot.m_TimeOutInMsTable.load();
        if (m_Slot.m_WaitingRequest.load())
            timeOut = m_Run.TimeOut.count() > 0 ? static_cast<int>(m_Run.TimeOut.count())
                                                : m_Slot.m_TimeOutWaitingRequest.load();
        // Example: timeOut 2000 and factor 3 give 6000 ms; a factor of 0 or below counts as 1. The
        // product is formed in 64 bits.
        const auto timeLimit = std::chrono::milliseconds(static_cast<int64_t>(timeOut) * std::max(timeOutFactor, 1));

        // One transaction per channel: a mailbox request waits for a waiting request to finish, and
        // gives way as soon as one is announced. A waiting request waits for a mailbox request to
        // give way, at most for its own time-out.
        std::unique_lock transaction(m_Slot.m_TransactionLock, std::defer_lock);
        if (m_Run.WaitingRequest)
        {
            const auto giveUp = std::chrono::steady_clock::now() + timeLimit;
            // A waiting run polls for the lock until its own time limit, since a mailbox run
            // holding it gives way at its next check of MustStepAside.
            while (!transaction.try_lock())
            {
                if (IsCancelled())
                    return TRunResult::Cancelled;
                if (std::chrono::steady_clock::now() >= giveUp)
                {
                    LogLine(ltError, RunSender,
                            "Run -> " + TLogMask::MaskSecrets(requestText) + " not sent: the channel stayed busy for " +
                                QString::number(timeLimit.count()) + " ms");
                    return TRunResult::TimedOut;
                }
                m_Slot.Sleep(m_Slot.m_Timing.readPoll);
            }
        }
        else
        {
            // A mailbox run polls for the lock and gives up as soon as a waiting request is
            // announced.
            while (!transaction.try_lock())
            {
                if (IsCancelled())
                    return TRunResult::Cancelled;
                if (MustStepAside())
                    return NotSent(requestText);
                m_Slot.Sleep(m_Slot.m_Timing.readPoll);
            }
            // Checked again once the lock is held, because a waiting request may have been
            // announced between the last poll and the lock.
            if (MustStepAside())
                return NotSent(requestText);
        }

        std::shared_ptr<TChannel> channel = m_Slot.CurrentChannel();
        connector = channel ? channel->Connector() : nullptr;
        // The module may still answer the last request: what comes now is not for this one. A
        // cancelled job's last words (a follow switching its reports off) go at once: their answers
        // do not matter, and the next job still settles.
        if (m_Slot.m_AnswerOutstanding && !IsCancelled())
        {
            const TRunResult settled = Settle(channel.get());
            if (settled != TRunResult::Answered)
                return settled == TRunResult::NotSent ? NotSent(requestText) : settled;
            // Cleared only after a settle that ran to its end; on a cancel or step-aside the flag
            // stays set and the next run settles again.
            m_Slot.m_AnswerOutstanding = false;
        }
        // Every request makes these lines: joined in one step, and not at all while debug lines are off.
        const bool debugLines = LogsDebug();
        if (debugLines)
            LogLine(
                ltDebug, RunSender,
                TLogMask::MaskSecrets(u"Run -> " % request % u" <- (timeOut = " % QString::number(timeOut) % u" ms)"));
        if (channel)
            channel->Write(request);
        const auto deadline = std::chrono::steady_clock::now() + timeLimit;

        TRunResult result = TRunResult::TimedOut;
        QString item;
        // Only the first wait after the write watches for a quick answer; a slow one is slept for.
        std::chrono::microseconds spin = m_Slot.m_Timing.answerSpin;
        for (;;)
        {
            QString read;
            if (channel && channel->Read(read))
            {
                // A matched answer that contains "#ERROR#" still ends the loop, but counts as
                // Failed.
                const ModuleCommand::TAnswerMatch match = ModuleCommand::MatchAnswer(request, read);
                if (match == ModuleCommand::TAnswerMatch::Answer)
                {
                    item = read;
                    result = read.contains(QLatin1String("#ERROR#")) ? TRunResult::Failed : TRunResult::Answered;
                    break;
                }
                if (match == ModuleCommand::TAnswerMatch::ModuleType)
                    LogLine(ltDebug, RunSender,
                            "Run -> " + TLogMask::MaskSecrets(requestText) + " drop Version:HW_Description");
                else
                    LogLine(ltDebug, RunSender,
                            "Run -> " + TLogMask::MaskSecrets(requestText) +
                                " skip the answer of another request: " + TLogMask::MaskSecrets(read));
                continue; // an item for somebody else: look at the next one at once
            }
            if (IsCancelled())
            {
                result = TRunResult::Cancelled;
                break;
            }
            if (MustStepAside())
            {
                result = TRunResult::SteppedAside;
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
            {
                result = TRunResult::TimedOut;
                break;
            }
            // The poll interval bounds how late a cancel, a waiting request or the deadline is seen;
            // an answer wakes the wait as soon as its bytes arrive.
            const auto wait = std::min<std::chrono::steady_clock::duration>(m_Slot.m_Timing.readPoll, deadline - now);
            if (channel)
                channel->WaitForData(std::chrono::ceil<std::chrono::milliseconds>(wait), std::exchange(spin, {}));
            else
                m_Slot.Sleep(m_Slot.m_Timing.readPoll);
        }
        // A request that was written and got no answer may still get one, late.
        if (result == TRunResult::TimedOut || result == TRunResult::Cancelled || result == TRunResult::SteppedAside)
            m_Slot.m_AnswerOutstanding = true;

        const bool succeeded = result == TRunResult::Answered;
        if (!expectedName.isEmpty() && debugLines)
            LogLine(ltDebug, RunSender,
                    TLogMask::MaskSecrets(u"*prop= " % expectedName % u" res= " % item % u" pos= " %
                                          QString::number(item.indexOf(expectedName) + 1) % u" (" %
                                          BoolText(succeeded) % u")"));
        // Only an Answered run fills answer, with its line breaks removed; a Failed run leaves it
        // empty.
        if (succeeded)
            answer = QString(item).remove('\n');
        QString outcome;
        switch (result)
        {
        case TRunResult::Answered:
        case TRunResult::Failed:
        case TRunResult::NotSent:
            break;
        case TRunResult::TimedOut:
            outcome = " (timed out)";
            break;
        case TRunResult::Cancelled:
            outcome = " (cancelled)";
            break;
        case TRunResult::SteppedAside:
            outcome = " (stepped aside for a waiting request)";
            break;
        }
        if (debugLines)
            LogLine(ltDebug, RunSender,
                    TLogMask::MaskSecrets(u"Run -> " % requestText % u" result= " % BoolText(succeeded) % u", value=" %
                                          answer % outcome));
        return result;
    }
    catch (const std::exception& e)
    {
        // Any exception makes the run Failed; the unique_lock releases the transaction lock during
        // unwinding, and m_AnswerOutstanding is left as it was.
        LogLine(ltError, RunSender, "(" + ConnectorClassName(connector) + ") " + QString::fromUtf8(e.what()));
        return TRunResult::Failed;
    }
}

// Drains and logs every item the channel delivers for the whole lateAnswerSettle period, then
// reports Answered to mean "settled"; a cancel gives Cancelled and an announced waiting request
// NotSent, which Run turns into its own not-sent result.
TRunResult TJobRunner::Settle(TChannel* channel)
{
    LogLine(ltDebug, RunSender, "The last request is unanswered: settle..");
    const auto end = std::chrono::steady_clock::now() + m_Slot.m_Timing.lateAnswerSettle;
    for (;;)
    {
        QString item;
        while (channel && channel->Read(item))
            LogLine(ltDebug, RunSender, "clear: " + TLogMask::MaskSecrets(item));
        if (IsCancelled())
            return TRunResult::Cancelled;
        if (MustStepAside())
            return TRunResult::NotSent;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return TRunResult::Answered;
        const auto wait = std::min<std::chrono::steady_clock::duration>(m_Slot.m_Timing.readPoll, end - now);
        if (channel)
            channel->WaitForData(std::chrono::ceil<std::chrono::milliseconds>(wait));
        else
            m_Slot.Sleep(std::chrono::ceil<std::chrono::milliseconds>(wait));
    }
}

TRunResult TJobRunner::NotSent(const QString& requestText) const
{
    LogLine(ltDebug, RunSender,
            "Run -> " + TLogMask::MaskSecrets(requestText) + " not sent: the channel goes to a waiting request");
    return TRunResult::NotSent;
}

// Between attempts: a mailbox run sleeps while a waiting request is announced and marks itself
// paused meanwhile. If it slept and is neither cancelled nor disconnecting, it waits
// waitingClearDelay, then tries for the lock up to the waiting-request time-out and drains items
// left in the channel, pausing clearPoll after each. A waiting run never sleeps here, so it only
// logs begin and end.
void TJobRunner::Waiting()
{
    LogLine(ltDebug, WaitingSender, "begin");
    bool slept = false;
    if (!m_Run.WaitingRequest)
    {
        while (m_Slot.m_WaitingRequest.load() && !IsCancelled())
        {
            slept = true;
            m_Slot.m_MailboxJobPaused = true;
            m_Slot.Sleep(m_Slot.m_Timing.waitingPoll);
        }
        // Reset on every mailbox pass, also when the run never paused.
        m_Slot.m_MailboxJobPaused = false;
    }
    const bool disconnecting = m_Slot.m_Links.disconnecting && m_Slot.m_Links.disconnecting();
    if (slept && !IsCancelled() && !disconnecting)
    {
        LogLine(ltDebug, WaitingSender, "sleep");
        m_Slot.Sleep(m_Slot.m_Timing.waitingClearDelay);
        // The leftovers are cleared once the channel is free; a channel that stays busy (a waiting
        // request announced anew) is left as it is: the next request's write clears it anyway.
        std::unique_lock transaction(m_Slot.m_TransactionLock, std::defer_lock);
        const auto giveUp =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(m_Slot.m_TimeOutWaitingRequest.load());
        while (!transaction.try_lock() && !IsCancelled() && !MustStepAside())
        {
            if (std::chrono::steady_clock::now() >= giveUp)
            {
                LogLine(ltDebug, WaitingSender, "The channel stays busy; leftovers not cleared");
                break;
            }
            m_Slot.Sleep(m_Slot.m_Timing.waitingPoll);
        }
        if (transaction.owns_lock() && !MustStepAside())
        {
            if (std::shared_ptr<TChannel> channel = m_Slot.CurrentChannel())
            {
                QString item;
                while (!IsCancelled() && !MustStepAside() && channel->Read(item))
                {
                    LogLine(ltDebug, WaitingSender, "clear: " + TLogMask::MaskSecrets(item));
                    m_Slot.Sleep(m_Slot.m_Timing.clearPoll);
                }
            }
        }
    }
    LogLine(ltDebug, WaitingSender, "end");
}

// Repeats Run until the repeat rule is satisfied. Query repeats whenever a waiting request is
// announced after a run that was not cancelled, even an answered one; Command does so only when
// unanswered; NotAfterWrite repeats on NotSent, or when paused and neither answered nor stepped
// aside; Resume only on NotSent. Waiting runs after every attempt, the last one included.
TRunResult TJobRunner::Transact(const TRequest& request, QString& answer)
{
    for (;;)
    {
        const TRunResult result = Run(request.Text, request.TimeOutFactor, answer);
        // A mailbox job keeps no answer of a query that arrived while a waiting request was pending,
        // and a failure then is the waiting request's doing, not the module's verdict.
        const bool paused = result != TRunResult::Cancelled && MustStepAside();
        bool again = false;
        switch (request.Repeat)
        {
        case TRepeat::Query:
            again = GaveWay(result) || paused;
            break;
        case TRepeat::Command:
            again = GaveWay(result) || (paused && result != TRunResult::Answered);
            break;
        case TRepeat::NotAfterWrite:
            again = result == TRunResult::NotSent ||
                    (result != TRunResult::SteppedAside && paused && result != TRunResult::Answered);
            break;
        case TRepeat::Resume:
            again = result == TRunResult::NotSent;
            break;
        }
        Waiting();
        if (!again)
            return result;
        // A discarded answer is not returned from the next attempt if that one fails.
        answer.clear();
        if (IsCancelled())
            return TRunResult::Cancelled;
    }
}

void TJobRunner::Complete(const TCompletion& completion)
{
    m_Run.Completed = true;
    const TJob& job = m_Run.Job;
    m_Slot.ResetProgress(job.SilentMode);
    const bool cancelled = IsCancelled();
    // A job whose cancel may be the link's ends silently only when the user stopped it.
    const bool silentCancel = cancelled && (!completion.OnlyUserCancelIsSilent || IsCancelledByUser());
    const bool failed = !completion.Succeeded && !silentCancel;
    if (failed)
    {
        if (!completion.FailureLogText.isEmpty())
            LogLine(ltError, completion.Sender, TLogMask::MaskSecrets(completion.FailureLogText));
        if (!job.SilentMode && !completion.FailureConst.isEmpty())
            m_Slot.SetMessage(mtError, LangText(completion.FailureConst), completion.FailureMessageStays);
    }
    // A waiting run may call back even when cancelled; a cancelled mailbox run may not under the
    // mayCall policies.
    const bool mayCall = !cancelled || m_Run.WaitingRequest;
    const bool hasSuccess = static_cast<bool>(job.CallbackProcedure);
    bool success = false;
    bool failure = false;
    // Example: a cancelled mailbox job under Standard gets success false and so the failure
    // callback, while under NoneIfCancelled it gets neither. Always picks the success callback
    // even when it is empty; RunCallback then does nothing.
    switch (completion.Callback)
    {
    case TCallbackPolicy::Standard:
        success = mayCall && (completion.Succeeded || job.ForcedCallback) && hasSuccess;
        failure = !success;
        break;
    case TCallbackPolicy::NoSuccessIfCancelled:
        success = !cancelled && (completion.Succeeded || job.ForcedCallback) && hasSuccess;
        failure = !success;
        break;
    case TCallbackPolicy::NoneIfCancelled:
        success = mayCall && (completion.Succeeded || job.ForcedCallback) && hasSuccess;
        failure = !success && mayCall;
        break;
    case TCallbackPolicy::FailureOnly:
        failure = true;
        break;
    case TCallbackPolicy::FailureOnlyOnFailure:
        success = mayCall && (!failed || job.ForcedCallback) && hasSuccess;
        // A cancel that counts as a failure (not the user's own stop) is told to the failure callback.
        failure = !success && failed && (mayCall || completion.OnlyUserCancelIsSilent);
        break;
    case TCallbackPolicy::IgnoreForced:
        failure = (cancelled && !m_Run.WaitingRequest) || failed || !hasSuccess;
        success = !failure;
        break;
    case TCallbackPolicy::Always:
        success = true;
        break;
    case TCallbackPolicy::None:
        break;
    }
    TCallbackProcedure callback;
    bool setResult = false;
    if (success)
    {
        callback = job.CallbackProcedure;
        setResult = completion.HasResult;
    }
    else if (failure)
    {
        callback = job.CallbackProcedureCaseOfFailure;
        setResult = completion.HasResult && completion.ResultAlways;
    }
    const QString result = completion.Result;
    // The slot stops holding this job before its callback runs; m_Run.Job is kept, as RunCallback
    // still reads its Result.
    ClearJob();
    RunCallback(callback, setResult, result, failed);
}

// Ends a job without a result: the reason is logged as an error and only the failure callback
// runs, marked failed.
void TJobRunner::Abandon(const QString& reason)
{
    m_Run.Completed = true;
    LogLine(ltError, "ExecuteJob (DataSlot)", reason);
    m_Slot.ResetProgress(m_Run.Job.SilentMode);
    const TCallbackProcedure callback = m_Run.Job.CallbackProcedureCaseOfFailure;
    ClearJob();
    RunCallback(callback, false, QString(), true);
}

// Runs under m_JobLock. A waiting run resets only its own cancel serial; a mailbox run resets both
// of its serials and clears the slot's job only if the slot still holds this serial, so a job with
// another serial stays.
void TJobRunner::ClearJob()
{
    std::lock_guard lock(m_Slot.m_JobLock);
    if (m_Run.WaitingRequest)
    {
        if (m_Slot.m_CancelWaitingSerial.load() == m_Run.Serial)
            m_Slot.m_CancelWaitingSerial = 0;
        return;
    }
    if (m_Slot.m_CancelMailboxSerial.load() == m_Run.Serial)
        m_Slot.m_CancelMailboxSerial = 0;
    if (m_Slot.m_UserCancelMailboxSerial.load() == m_Run.Serial)
        m_Slot.m_UserCancelMailboxSerial = 0;
    if (m_Slot.m_HasJob.load() && m_Slot.m_MailboxSerial.load() == m_Run.Serial)
    {
        m_Slot.m_Job = TJob{};
        m_Slot.m_ProgressbarTransferMode = tmNone;
        m_Slot.m_HasJob = false;
    }
}

// Synchronizer returns false when the call did not run, which is logged as a dropped callback.
// Job.Result receives whether a result was set, the text and the failed flag.
void TJobRunner::RunCallback(const TCallbackProcedure& callback, bool setResult, const QString& result, bool failed)
{
    if (!callback)
        return;
    // The result is stored on the main thread right before the callback, so no other job's result
    // can come in between.
    const bool ran = m_Run.Synchronizer([&] {
        if (setResult)
            m_Slot.SetResultText(result);
        if (m_Run.Job.Result)
            *m_Run.Job.Result = {setResult, setResult ? result : QString(), failed};
        callback();
    });
    if (!ran)
        LogLine(ltDebug, "ExecuteJob (DataSlot)", "Callback dropped: the thread is stopping.");
}
