// The data slot's job handlers, one member function per job type. A handler sends its requests
// with Run, calls Waiting after each, and ends with Complete (or clears the job itself where no
// callback runs). A request that stepped aside for a waiting request is sent again after Waiting.

#include "Common/TLogger.h"
#include "connection/TDataSlot.h"
#include "platform/TLanguageManager.h"

namespace
{
const QString PropPrefix = QStringLiteral("PROP => ");
const QString LineEnd = QStringLiteral("\r\n");

QStringList SplitTodo(const QString& todo)
{
    return todo.split('\r', Qt::SkipEmptyParts);
}

// The three switches of the module's reports on added, changed and deleted event rows.
QStringList EventReportSwitches(bool on)
{
    const QString value = on ? QStringLiteral("=1") : QStringLiteral("=0");
    return {"TAB => EVENTS<00>EVREP_ADD" + value, "TAB => EVENTS<00>EVREP_CHONE" + value,
            "TAB => EVENTS<00>EVREP_DEL" + value};
}
} // namespace

TDataSlot::THandler TDataSlot::HandlerFor(TJobType type)
{
    switch (type)
    {
    case jtRead:
        return &TDataSlot::ReadModuleProperties;
    case jtWrite:
        return &TDataSlot::WriteModuleProperties;
    case jtStopFollow:
        return &TDataSlot::StopFollow;
    case jtCheckPassword:
        return &TDataSlot::CheckPassword;
    case jtRunCustomCommand:
        return &TDataSlot::RunCustomCommand;
    default:
        return nullptr;
    }
}

void TDataSlot::ReadModuleProperties(TJobRun& run)
{
    const TJob& job = run.Job;
    const QStringList commands = SplitTodo(job.Todo);
    SetProgress(tmRead, job.ProgressbarText, static_cast<int>(commands.size()), 0, true, job.SilentMode);
    QStringList answers;
    int done = 0;
    bool failed = false;
    while (done < commands.size() && !failed && !IsCancelled(run))
    {
        QString answer;
        const TRunResult result = Run(run, PropPrefix + commands[done] + LineEnd, 1, answer);
        // A mailbox job keeps nothing that arrived while a waiting request was pending.
        const bool pausedMailbox = MustStepAside(run);
        if (result == TRunResult::Answered && !pausedMailbox)
        {
            answers.append(answer);
            ++done;
            SetProgressPosition(done, job.SilentMode);
        }
        else if (result == TRunResult::SteppedAside || (pausedMailbox && result != TRunResult::Cancelled))
        {
            // sent again after the pause
        }
        else if (result != TRunResult::Cancelled)
            failed = true;
        Waiting(run);
    }
    TCompletion completion;
    completion.Succeeded = !failed && done == commands.size() && !IsCancelled(run);
    completion.Sender = "ReadModuleProperties (DataSlot)";
    completion.FailureConst = "ReadFailure";
    completion.FailureLogText = "Read error";
    completion.HasResult = true;
    completion.Result = answers.join('\r');
    Complete(run, completion);
}

void TDataSlot::WriteModuleProperties(TJobRun& run)
{
    const TJob& job = run.Job;
    const QString sender = QStringLiteral("WriteModuleProperties (DataSlot)");
    const QStringList commands = SplitTodo(job.Todo);
    SetProgress(tmWrite, job.ProgressbarText, static_cast<int>(commands.size()), 0, true, job.SilentMode);
    int done = 0;
    bool failed = false;
    while (done < commands.size() && !failed && !IsCancelled(run))
    {
        QString answer;
        const TRunResult result = Run(run, PropPrefix + commands[done] + LineEnd, 1, answer);
        if (result == TRunResult::Answered)
        {
            SetProgressPosition(done, job.SilentMode);
            ++done;
        }
        else if (result == TRunResult::SteppedAside)
        {
            // sent again after the pause
        }
        else if (result != TRunResult::Cancelled)
            failed = true;
        Waiting(run);
    }
    const bool cancelled = IsCancelled(run);
    TCompletion completion;
    completion.Succeeded = !failed && done == commands.size() && !cancelled;
    completion.Sender = sender;
    completion.HasResult = true; // empty result text for the callback
    if (!cancelled && job.Todo.contains(QLatin1String("IPState:SRTime=86395")))
    {
        // The restart command reports its outcome even for a silent job.
        if (completion.Succeeded)
        {
            LogLine(ltDebug, sender, "Module restarted");
            SetMessage(mtInformation, LangText("ModuleRestartSuccess"));
        }
        else
        {
            LogLine(ltError, sender, "Module restart failed");
            SetMessage(mtError, LangText("ModuleRestartFailed"));
        }
    }
    else if (!cancelled && job.Todo.contains(QLatin1String("REM:FRESET=1")))
    {
        if (!completion.Succeeded)
        {
            LogLine(ltError, sender, "Factory reset disabled");
            SetMessage(mtError, LangText("FactoryResestModuleDisabled"));
        }
    }
    else
    {
        completion.FailureConst = "WritingFailure";
        completion.FailureLogText = "Write error";
    }
    Complete(run, completion);
}

void TDataSlot::StopFollow(TJobRun& run)
{
    const TJob& job = run.Job;
    SetProgress(tmInitialize1, job.ProgressbarText, 0, 0, false, job.SilentMode);
    for (const QString& command : EventReportSwitches(false))
    {
        // The answers do not matter, but a switch that stepped aside is still sent.
        QString answer;
        while (!IsCancelled(run) && Run(run, command + LineEnd, 1, answer) == TRunResult::SteppedAside)
            Waiting(run);
        if (IsCancelled(run))
            break;
        Waiting(run);
    }
    // No callback runs for this job.
    run.Completed = true;
    ResetProgress(job.SilentMode);
    ClearJob(run);
}

void TDataSlot::CheckPassword(TJobRun& run)
{
    const TJob& job = run.Job;
    QString result;
    for (int attempt = 0; attempt < 2 && result.isEmpty() && !IsCancelled(run); ++attempt)
    {
        for (const char* level : {"AP2", "AP1"})
        {
            QString answer;
            TRunResult outcome;
            // The digest is masked in every log line that carries the request.
            while ((outcome = Run(run, PropPrefix + "PERM:" + level + "=" + job.Todo + LineEnd, 1, answer)) ==
                       TRunResult::SteppedAside &&
                   !IsCancelled(run))
                Waiting(run);
            if (outcome == TRunResult::Answered)
            {
                result = QLatin1String(level) == QLatin1String("AP2") ? QStringLiteral("SUPER_ADMIN_PASSWORD_ACCEPTED")
                                                                      : QStringLiteral("ADMIN_PASSWORD_ACCEPTED");
                break;
            }
            if (IsCancelled(run))
                break;
        }
    }
    const bool accepted = !result.isEmpty();
    TCompletion completion;
    completion.Succeeded = accepted;
    completion.Sender = "CheckPassword (DataSlot)";
    completion.FailureConst = "CheckPasswordFailed";
    completion.FailureLogText = "Failed";
    completion.HasResult = true;
    completion.ResultAlways = true;
    completion.Result = accepted ? result : QStringLiteral("ADMIN_PASSWORD_NOT_ACCEPTED");
    Complete(run, completion);
}

void TDataSlot::RunCustomCommand(TJobRun& run)
{
    const TJob& job = run.Job;
    const QStringList lines = SplitTodo(job.Todo);
    SetProgress(tmWrite, job.ProgressbarText, static_cast<int>(lines.size()), 0, true, job.SilentMode);
    int done = 0;
    bool failed = false;
    QString failedLine;
    while (done < lines.size() && !failed && !IsCancelled(run))
    {
        QString answer;
        const TRunResult result = Run(run, lines[done] + LineEnd, 1, answer);
        if (result == TRunResult::Answered)
        {
            ++done;
            SetProgressPosition(done, job.SilentMode);
        }
        else if (result == TRunResult::SteppedAside || (MustStepAside(run) && result != TRunResult::Cancelled))
        {
            // sent again after the pause
        }
        else if (result != TRunResult::Cancelled)
        {
            failed = true;
            failedLine = lines[done];
        }
        Waiting(run);
    }
    TCompletion completion;
    completion.Succeeded = !failed && done == lines.size() && !IsCancelled(run);
    completion.Sender = "RunCustomCommand (DataSlot)";
    completion.FailureConst = "WritingFailure";
    completion.FailureLogText = "Error, command = " + failedLine;
    completion.HasResult = true; // the answers are not kept
    Complete(run, completion);
}
