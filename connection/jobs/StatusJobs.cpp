// Handlers of property reads and writes, status, passwords, custom commands and arm orders.

#include "Common/TLogger.h"
#include "connection/ModuleCommand.h"
#include "connection/jobs/Jobs.h"
#include "platform/TLanguageManager.h"

using namespace ModuleCommand;

namespace Jobs
{
namespace
{
// How the lines of a job went: all answered, the answers in order, the line that failed.
struct TLinesOutcome
{
    bool Succeeded = false;
    QStringList Answers;
    QString FailedLine;
};

// Sends each line as request(line) under repeat, in order, until one fails or the job is
// cancelled. Progress: mode, one step per line; after line n (counted from 1) the position is n.
TLinesOutcome SendLines(TJobContext& context, const QStringList& lines, QString (*request)(const QString&),
                        TRepeat repeat, TTransferMode mode)
{
    context.SetProgress(mode, context.Job().ProgressbarText, static_cast<int>(lines.size()), 0, true);
    TLinesOutcome outcome;
    for (const QString& line : lines)
    {
        if (context.IsCancelled())
            return outcome;
        QString answer;
        const TRunResult result = context.Transact({request(line), 1, repeat}, answer);
        if (result == TRunResult::Cancelled)
            return outcome;
        if (result != TRunResult::Answered)
        {
            outcome.FailedLine = line;
            return outcome;
        }
        outcome.Answers.append(answer);
        context.SetProgressPosition(static_cast<int>(outcome.Answers.size()));
    }
    outcome.Succeeded = !context.IsCancelled();
    return outcome;
}
// The restart and the factory reset report their outcome themselves, even for a silent job.
void AdjustWrite(TJobContext& context, TCompletion& completion)
{
    const QString& todo = context.Job().Todo;
    if (context.IsCancelled())
        return;
    if (todo.contains(QLatin1String("IPState:SRTime=86395")))
    {
        if (completion.Succeeded)
        {
            LogLine(ltDebug, completion.Sender, "Module restarted");
            context.SetMessage(mtInformation, LangText("ModuleRestartSuccess"));
        }
        else
        {
            LogLine(ltError, completion.Sender, "Module restart failed");
            context.SetMessage(mtError, LangText("ModuleRestartFailed"));
        }
    }
    else if (todo.contains(QLatin1String("REM:FRESET=1")))
    {
        if (!completion.Succeeded)
        {
            LogLine(ltError, completion.Sender, "Factory reset disabled");
            context.SetMessage(mtError, LangText("FactoryResestModuleDisabled"));
        }
    }
    else
        return;
    completion.FailureConst.clear();
    completion.FailureLogText.clear();
}

// The jobs that send each CR-separated line of Todo as one request, and how they differ.
struct TLineJob
{
    const char* sender;
    QString (*request)(const QString& line);
    TRepeat repeat;
    TTransferMode mode;
    bool keepAnswers; // the answers, joined by CR, are the result text; otherwise it is empty
    const char* failureConst;
    const char* failureLogText;
    bool logFailedLine;                                            // the failed line follows the log text
    void (*adjust)(TJobContext& context, TCompletion& completion); // the job's own ending; may be nullptr
    bool configuration; // a read or write of the configuration: its failure is told until answered
};

// A mailbox job keeps no property read that arrived while a waiting request was pending: asked again.
const TLineJob ReadRow{"ReadModuleProperties (DataSlot)",
                       &PropRequest,
                       TRepeat::Query,
                       tmRead,
                       true,
                       "ReadFailure",
                       "Read error",
                       false,
                       nullptr,
                       true};
// The write's position is the number of lines written, as the read's is: the bar is full once the
// last line is written.
const TLineJob WriteRow{"WriteModuleProperties (DataSlot)",
                        &PropRequest,
                        TRepeat::Command,
                        tmWrite,
                        false,
                        "WritingFailure",
                        "Write error",
                        false,
                        &AdjustWrite,
                        true};
// A custom line is sent as it is; one that failed while a waiting request was pending is sent again.
const TLineJob CustomRow{"RunCustomCommand (DataSlot)", &RawRequest, TRepeat::Command, tmWrite, false, "WritingFailure",
                         "Error, command = ",           true,        nullptr,          false};

void RunLineJob(TJobContext& context, const TLineJob& row)
{
    const QString sender = QString::fromLatin1(row.sender);
    const QStringList lines = SplitTodo(context.Job().Todo);
    QString refusal;
    if (!CheckCommands(lines, refusal))
        return context.Refuse(sender, refusal);
    const TLinesOutcome outcome = SendLines(context, lines, row.request, row.repeat, row.mode);
    TCompletion completion;
    completion.Succeeded = outcome.Succeeded;
    completion.Sender = sender;
    completion.FailureConst = QString::fromLatin1(row.failureConst);
    completion.FailureLogText = QString::fromLatin1(row.failureLogText);
    if (row.logFailedLine)
        completion.FailureLogText += outcome.FailedLine;
    completion.HasResult = true;
    if (row.keepAnswers)
        completion.Result = outcome.Answers.join('\r');
    if (row.adjust)
        row.adjust(context, completion);
    if (row.configuration)
        TellFailureUntilAnswered(context, completion);
    context.Complete(completion);
}
} // namespace

void ReadModuleProperties(TJobContext& context)
{
    RunLineJob(context, ReadRow);
}

void WriteModuleProperties(TJobContext& context)
{
    RunLineJob(context, WriteRow);
}

void RunCustomCommand(TJobContext& context)
{
    RunLineJob(context, CustomRow);
}

void StopFollow(TJobContext& context)
{
    const TJob& job = context.Job();
    context.SetProgress(tmInitialize1, job.ProgressbarText, 0, 0, false);
    for (const QString& command : EventReportSwitches(false))
    {
        if (context.IsCancelled())
            break;
        // The answers do not matter, but a switch that stepped aside is still sent.
        QString answer;
        context.Transact({command, 1, TRepeat::Command}, answer);
    }
    TCompletion completion;
    completion.Succeeded = true;
    completion.Sender = "StopFollow (DataSlot)";
    completion.Callback = TCallbackPolicy::None; // no callback runs for this job
    context.Complete(completion);
}

void CheckPassword(TJobContext& context)
{
    const TJob& job = context.Job();
    const QString sender = QStringLiteral("CheckPassword (DataSlot)");
    QString refusal;
    if (!CheckCommandValue(job.Todo, TValueKind::Text, refusal))
        return context.Refuse(sender, refusal, "ADMIN_PASSWORD_NOT_ACCEPTED");
    QString result;
    // Only the module's refusal tells a wrong password. A request it leaves unanswered ends the
    // check: asked again, a slow module would only get more to answer late.
    bool unanswered = false;
    for (int attempt = 0; attempt < 2 && result.isEmpty() && !unanswered && !context.IsCancelled(); ++attempt)
    {
        for (const char* level : {"AP2", "AP1"})
        {
            QString answer;
            // The digest is masked in every log line that carries the request.
            const TRunResult run = context.Transact({PasswordRequest(level, job.Todo), 1, TRepeat::Command}, answer);
            if (run == TRunResult::Answered)
            {
                result = QLatin1String(level) == QLatin1String("AP2") ? QStringLiteral("SUPER_ADMIN_PASSWORD_ACCEPTED")
                                                                      : QStringLiteral("ADMIN_PASSWORD_ACCEPTED");
                break;
            }
            unanswered = run == TRunResult::TimedOut;
            if (unanswered || context.IsCancelled())
                break;
        }
    }
    const bool accepted = !result.isEmpty();
    TCompletion completion;
    completion.Succeeded = accepted;
    completion.Sender = sender;
    completion.FailureConst = unanswered ? "CheckPasswordNoAnswer" : "CheckPasswordFailed";
    completion.FailureLogText = unanswered ? "No answer" : "Failed";
    completion.HasResult = true;
    completion.ResultAlways = true;
    completion.Result = accepted     ? result
                        : unanswered ? QStringLiteral("ADMIN_PASSWORD_NOT_ANSWERED")
                                     : QStringLiteral("ADMIN_PASSWORD_NOT_ACCEPTED");
    context.Complete(completion);
}

void ChangePasswords(TJobContext& context)
{
    const TJob& job = context.Job();
    const QString sender = QStringLiteral("ChangePasswords (DataSlot)");
    const QStringList commands = SplitTodo(job.Todo);
    QString refusal;
    if (!CheckCommands(commands, refusal))
        return context.Refuse(sender, refusal, QStringLiteral("CHANGE_PASSWORD_FAILED"));
    bool succeeded = !commands.isEmpty();
    for (const QString& command : commands)
    {
        QString answer;
        // The new password's digest is masked in every log line that carries the request.
        succeeded = context.Transact({PropRequest(command), 1, TRepeat::Command}, answer) == TRunResult::Answered;
        if (!succeeded || context.IsCancelled())
            break;
    }
    succeeded = succeeded && !context.IsCancelled();
    TCompletion completion;
    completion.Succeeded = succeeded;
    completion.Sender = sender;
    completion.HasResult = true;
    completion.ResultAlways = true;
    completion.Result =
        succeeded ? QStringLiteral("CHANGE_PASSWORD_SUCCESS") : QStringLiteral("CHANGE_PASSWORD_FAILED");
    context.Complete(completion);
}

void GetStatus(TJobContext& context)
{
    const TJob& job = context.Job();
    const QString sender = QStringLiteral("GetStatus (DataSlot)");
    QString refusal;
    if (!CheckCommandValue(job.Todo, TValueKind::Text, refusal))
        return context.Refuse(sender, refusal);
    context.SetProgress(tmInitialize1, job.ProgressbarText, 0, 0, true);
    QString request = PropRequest(job.Todo);
    QString answer;
    // A status that arrived while a waiting request was pending is asked for again, never taken as empty.
    bool succeeded =
        context.Transact({request, 1, TRepeat::Query}, answer) == TRunResult::Answered && !context.IsCancelled();
    QString result = succeeded ? answer : QString();
    const QString continued = QStringLiteral("<cntd.>");
    if (succeeded && answer.contains(continued))
    {
        result.remove(result.indexOf(continued), continued.size());
        request = PropRequest(QStringLiteral("REM:STS2?"));
        QString second;
        succeeded =
            context.Transact({request, 1, TRepeat::Query}, second) == TRunResult::Answered && !context.IsCancelled();
        const QString name = QStringLiteral("REM:STS2=");
        const qsizetype at = second.indexOf(name);
        if (at >= 0)
            second.remove(at, name.size());
        result += second;
    }
    TCompletion completion;
    completion.Succeeded = succeeded;
    completion.Sender = sender;
    completion.FailureConst = "ReadFailure";
    completion.FailureLogText = "Error, query = " + LogText(request);
    completion.HasResult = true;
    completion.Result = result;
    context.Complete(completion);
}

void ArmOrDisarm(TJobContext& context)
{
    const TJob& job = context.Job();
    const QString sender = QStringLiteral("ArmOrDisarm (DataSlot)");
    const QString result = job.JobType == jtArm ? QStringLiteral("ARM") : QStringLiteral("DISARM");
    QString refusal;
    if (!CheckCommandValue(job.Todo, TValueKind::Text, refusal))
        return context.Refuse(sender, refusal, result);
    context.SetProgress(tmInitialize1, job.ProgressbarText, 0, 0, false);
    QString answer;
    const bool succeeded =
        context.Transact({PropRequest(job.Todo), 1, TRepeat::Command}, answer) == TRunResult::Answered;
    context.ResetProgress();
    context.Sleep(context.ArmSettle());
    TCompletion completion;
    completion.Succeeded = succeeded && !context.IsCancelled();
    completion.Sender = sender;
    completion.HasResult = true;
    completion.ResultAlways = true;
    completion.Result = result;
    completion.Callback = TCallbackPolicy::NoneIfCancelled; // a cancelled order runs neither callback
    context.Complete(completion);
}
} // namespace Jobs
