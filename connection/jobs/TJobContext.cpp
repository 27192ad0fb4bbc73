/*
 * Gives a job handler one object through which it reaches its job, cancellation, transactions,
 * progress, messages and completion. Each call forwards to the data slot or the job runner given
 * at construction. Progress calls pass on the job's SilentMode. Refuse ends a job whose input was
 * refused before anything was sent: it logs the refusal, shows an error, and completes.
 */
#include "connection/jobs/TJobContext.h"

#include "Common/TLogger.h"
#include "connection/ModuleCommand.h"
#include "connection/TDataSlot.h"
#include "connection/TJobRunner.h"
#include "platform/TLanguageManager.h"

#include <algorithm>
#include <chrono>

TJobContext::TJobContext(TDataSlot& slot, TJobRunner& runner) : m_Slot(slot), m_Runner(runner), m_Run(runner.JobRun())
{
}

const TJob& TJobContext::Job() const
{
    return m_Run.Job;
}

bool TJobContext::IsWaitingRequest() const
{
    return m_Run.WaitingRequest;
}

bool TJobContext::IsCancelled() const
{
    return m_Runner.IsCancelled();
}

bool TJobContext::IsCancelledByUser() const
{
    return m_Runner.IsCancelledByUser();
}

TConnectionMode TJobContext::ConnectionMode() const
{
    // When no connection-mode link is set, cmNone is reported.
    return m_Slot.m_Links.connectionMode ? m_Slot.m_Links.connectionMode() : cmNone;
}

TRunResult TJobContext::Transact(const TRequest& request, QString& answer)
{
    return m_Runner.Transact(request, answer);
}

TRunResult TJobContext::RunOnce(const QString& request, QString& answer)
{
    // Unlike Transact, whose repeat comes from the request, this passes a fixed count of 1 to the
    // runner's Run.
    return m_Runner.Run(request, 1, answer);
}

void TJobContext::SetProgress(TTransferMode mode, const QString& text, int max, int position, bool cancelEnabled)
{
    m_Slot.SetProgress(mode, text, max, position, cancelEnabled, m_Run.Job.SilentMode);
}

void TJobContext::SetProgressPosition(int position)
{
    m_Slot.SetProgressPosition(position, m_Run.Job.SilentMode);
}

void TJobContext::ResetProgress()
{
    m_Slot.ResetProgress(m_Run.Job.SilentMode);
}

void TJobContext::SetMessage(TMessageType type, const QString& text)
{
    m_Slot.SetMessage(type, text);
}

bool TJobContext::Sleep(std::chrono::milliseconds duration)
{
    return m_Slot.Sleep(duration);
}

std::chrono::milliseconds TJobContext::ArmSettle() const
{
    return m_Slot.m_Timing.armSettle;
}

void TJobContext::RunChunkCallback(const QString& answer)
{
    // A chunk's answer goes to a callback only when the job names a callback procedure.
    if (m_Run.Job.CallbackProcedure)
        m_Runner.RunCallback(m_Run.Job.CallbackProcedure, true, answer);
}

void TJobContext::Complete(const TCompletion& completion)
{
    m_Runner.Complete(completion);
}

void TJobContext::Refuse(const QString& sender, const QString& reason, const QString& result, TCallbackPolicy callback)
{
    // A refused value is a fault of the input, not of the link: the user is told even for a silent job.
    LogLine(ltError, sender, "Refused, nothing sent: " + reason);
    // This message is set with no SilentMode check, unlike the progress calls.
    SetMessage(mtError, LangText(QString::fromLatin1(ModuleCommand::CommandValueNotSentConst)));
    TCompletion completion;
    completion.Sender = sender;
    // A non-empty result is reported even though the job failed, because ResultAlways follows
    // HasResult. Succeeded is not set here.
    completion.HasResult = !result.isEmpty();
    completion.ResultAlways = completion.HasResult;
    completion.Result = result;
    completion.Callback = callback;
    Complete(completion);
}
