// The data slot's job handlers, one member function per job type. A handler sends its requests
// with Run, calls Waiting after each, and ends with Complete (or clears the job itself where no
// callback runs). A request that stepped aside for a waiting request is sent again after Waiting.

#include "Common/TLogMask.h"
#include "Common/TLogger.h"
#include "connection/ModuleCommand.h"
#include "connection/TDataSlot.h"
#include "platform/TLanguageManager.h"

using namespace ModuleCommand;

namespace
{
QStringList SplitTodo(const QString& todo)
{
    return todo.split('\r', Qt::SkipEmptyParts);
}

// Spells a flag as True or False for the per-line debug log of DoMultiTodos.
QString BoolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// A request as it appears in a log line: without its line end, secrets masked.
QString LogText(const QString& request)
{
    QString text = request;
    // Strips any run of trailing CR and LF before masking, so "A?\r\n" is logged as "A?".
    while (text.endsWith('\r') || text.endsWith('\n'))
        text.chop(1);
    return TLogMask::MaskSecrets(text);
}

// Checks every command of a CR-separated Todo; the first refusal wins.
bool CheckCommands(const QStringList& commands, QString& error)
{
    for (const QString& command : commands)
        if (!CheckCommandValue(command, TValueKind::Text, error))
            return false;
    return true;
}
} // namespace

// Returns the member function that runs a job of the given type; jtArm and jtDisarm share
// ArmOrDisarm, which tells them apart by JobType. Any other type yields nullptr, which cannot be
// invoked.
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
    case jtSelect:
        return &TDataSlot::SelectRecords;
    case jtAdd:
        return &TDataSlot::AddRecord;
    case jtModify:
        return &TDataSlot::ModifyRecord;
    case jtDelete:
        return &TDataSlot::DeleteRecord;
    case jtReset:
        return &TDataSlot::ResetTable;
    case jtCount:
        return &TDataSlot::CountRecords;
    case jtFollow:
        return &TDataSlot::Follow;
    case jtMultiTodo:
        return &TDataSlot::DoMultiTodos;
    case jtChangePasswords:
        return &TDataSlot::ChangePasswords;
    case jtGetStatus:
        return &TDataSlot::GetStatus;
    case jtGetDebugLog:
        return &TDataSlot::GetDebugLog;
    case jtArm:
    case jtDisarm:
        return &TDataSlot::ArmOrDisarm;
    case jtFirmwareUpload:
        return &TDataSlot::FirmwareUpload;
    case jtVoiceUpload:
        return &TDataSlot::VoiceUpload;
    case jtDeleteVoice:
        return &TDataSlot::VoiceDelete;
    default:
        return nullptr;
    }
}

void TDataSlot::ReadModuleProperties(TJobRun& run)
{
    const TJob& job = run.Job;
    const QStringList commands = SplitTodo(job.Todo);
    QString refusal;
    if (!CheckCommands(commands, refusal))
        return RefuseJob(run, "ReadModuleProperties (DataSlot)", refusal);
    // The bar's maximum is the command count and its position counts the commands answered.
    SetProgress(tmRead, job.ProgressbarText, static_cast<int>(commands.size()), 0, true, job.SilentMode);
    QStringList answers;
    int done = 0;
    bool failed = false;
    while (done < commands.size() && !failed && !IsCancelled(run))
    {
        QString answer;
        // Timeout factor 1, against 100 for the table commands that go through RunTableCommand.
        const TRunResult result = Run(run, PropRequest(commands[done]), 1, answer);
        // A mailbox job keeps nothing that arrived while a waiting request was pending.
        const bool pausedMailbox = MustStepAside(run);
        // Only an answer kept outside a mailbox pause moves done on; any other outcome leaves done
        // unchanged, so the same command is sent on the next pass.
        if (result == TRunResult::Answered && !pausedMailbox)
        {
            answers.append(answer);
            ++done;
            SetProgressPosition(done, job.SilentMode);
        }
        else if (GaveWay(result) || (pausedMailbox && result != TRunResult::Cancelled))
        {
            // sent again after the pause
        }
        else if (result != TRunResult::Cancelled)
            failed = true;
        // Runs after every request, answered or not, so a waiting request gets its turn before the
        // next send.
        Waiting(run);
    }
    TCompletion completion;
    // Needs every command answered and no cancel: three commands with done at 2 when a cancel came
    // give false.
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
    QString refusal;
    if (!CheckCommands(commands, refusal))
        return RefuseJob(run, sender, refusal);
    SetProgress(tmWrite, job.ProgressbarText, static_cast<int>(commands.size()), 0, true, job.SilentMode);
    int done = 0;
    bool failed = false;
    while (done < commands.size() && !failed && !IsCancelled(run))
    {
        QString answer;
        const TRunResult result = Run(run, PropRequest(commands[done]), 1, answer);
        if (result == TRunResult::Answered)
        {
            SetProgressPosition(done, job.SilentMode);
            ++done;
        }
        else if (GaveWay(result))
        {
            // sent again after the pause
        }
        else if (result != TRunResult::Cancelled)
            failed = true;
        Waiting(run);
    }
    // Read once, so the success flag and the restart and factory-reset branches below see the same
    // cancel state.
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
        // Only a failed factory reset is reported; a successful one adds no message.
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

// Sends each switch from EventReportSwitches(false) and ignores the answer. Only a switch that
// gave way is sent again, and a cancel skips the switches left.
void TDataSlot::StopFollow(TJobRun& run)
{
    const TJob& job = run.Job;
    SetProgress(tmInitialize1, job.ProgressbarText, 0, 0, false, job.SilentMode);
    for (const QString& command : EventReportSwitches(false))
    {
        // The answers do not matter, but a switch that stepped aside is still sent.
        QString answer;
        // Resends the same switch while it gave way, with Waiting between tries; a failure moves
        // on to the next switch without a resend.
        while (!IsCancelled(run) && GaveWay(Run(run, command, 1, answer)))
            Waiting(run);
        if (IsCancelled(run))
            break;
        Waiting(run);
    }
    // No callback runs for this job.
    run.Completed = true;
    // A cancel only breaks the loop, so the progress reset and ClearJob run then too.
    ResetProgress(job.SilentMode);
    ClearJob(run);
}

// Tries level AP2, whose acceptance reports SUPER_ADMIN_PASSWORD_ACCEPTED, then AP1, and keeps the
// first level answered. The pair is tried for at most two rounds, so at most four password
// requests are sent.
void TDataSlot::CheckPassword(TJobRun& run)
{
    const TJob& job = run.Job;
    QString refusal;
    if (!CheckCommandValue(job.Todo, TValueKind::Text, refusal))
        return RefuseJob(run, "CheckPassword (DataSlot)", refusal, "ADMIN_PASSWORD_NOT_ACCEPTED");
    QString result;
    // Stops after the second round, on the first accepted level, or on cancel.
    for (int attempt = 0; attempt < 2 && result.isEmpty() && !IsCancelled(run); ++attempt)
    {
        for (const char* level : {"AP2", "AP1"})
        {
            QString answer;
            TRunResult outcome;
            // The digest is masked in every log line that carries the request.
            while (GaveWay(outcome = Run(run, PasswordRequest(level, job.Todo), 1, answer)) && !IsCancelled(run))
                Waiting(run);
            // Any outcome but Answered for AP2 falls through to AP1 in the same round.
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
    // With ResultAlways set, a failed check still carries ADMIN_PASSWORD_NOT_ACCEPTED as its
    // result.
    completion.ResultAlways = true;
    completion.Result = accepted ? result : QStringLiteral("ADMIN_PASSWORD_NOT_ACCEPTED");
    Complete(run, completion);
}

void TDataSlot::RunCustomCommand(TJobRun& run)
{
    const TJob& job = run.Job;
    const QStringList lines = SplitTodo(job.Todo);
    QString refusal;
    if (!CheckCommands(lines, refusal))
        return RefuseJob(run, "RunCustomCommand (DataSlot)", refusal);
    SetProgress(tmWrite, job.ProgressbarText, static_cast<int>(lines.size()), 0, true, job.SilentMode);
    int done = 0;
    bool failed = false;
    QString failedLine;
    while (done < lines.size() && !failed && !IsCancelled(run))
    {
        QString answer;
        const TRunResult result = Run(run, RawRequest(lines[done]), 1, answer);
        if (result == TRunResult::Answered)
        {
            ++done;
            SetProgressPosition(done, job.SilentMode);
        }
        else if (GaveWay(result) || (MustStepAside(run) && result != TRunResult::Cancelled))
        {
            // sent again after the pause
        }
        else if (result != TRunResult::Cancelled)
        {
            failed = true;
            // Kept for FailureLogText; it stays empty after success or cancel, so a failure on
            // line "X" logs "Error, command = X".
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

// Sends one request until the TRepeat rule says stop and returns the last outcome, or Cancelled
// when a cancel is seen between tries. The answer is cleared before each resend, so it never holds
// two replies run together.
TRunResult TDataSlot::RunRepeated(const TJobRun& run, const QString& request, int timeOutFactor, QString& answer,
                                  TRepeat repeat)
{
    for (;;)
    {
        const TRunResult result = Run(run, request, timeOutFactor, answer);
        // A mailbox job keeps no answer that arrived while a waiting request was pending, and a
        // failure then is the waiting request's doing, not the module's verdict.
        const bool paused = result != TRunResult::Cancelled && MustStepAside(run);
        bool again = false;
        switch (repeat)
        {
        // Resends whenever the request gave way or the job paused, even after an answer, since a
        // paused mailbox keeps no answer.
        case TRepeat::Query:
            again = GaveWay(result) || paused;
            break;
        // Resends on a pause only when there was no answer, so a command the module confirmed is
        // not sent twice.
        case TRepeat::Command:
            again = GaveWay(result) || (paused && result != TRunResult::Answered);
            break;
        // Resends after NotSent, or after a non-answer during a pause, but never after
        // SteppedAside.
        case TRepeat::NotAfterWrite:
            again = result == TRunResult::NotSent ||
                    (result != TRunResult::SteppedAside && paused && result != TRunResult::Answered);
            break;
        }
        // Runs before the decision, so it also follows the last send of the loop.
        Waiting(run);
        if (!again)
            return result;
        answer.clear();
        // A cancel seen after Waiting ends the loop as Cancelled instead of resending.
        if (IsCancelled(run))
            return TRunResult::Cancelled;
    }
}

// A non-empty filter counts the matching rows with a row-count request; an empty one asks for the
// table's statex. count starts at 0 and failedRequest holds the request from the send until
// parsing succeeds, so after any failure the caller can name it.
bool TDataSlot::GetRecordCount(const TJobRun& run, const QString& table, const QString& filter, int& count,
                               QString& failedRequest)
{
    const QString sender = QStringLiteral("GetRecordCount (DataSlot)");
    count = 0;
    const bool rowCount = !filter.isEmpty();
    const QString request = rowCount ? RowCountRequest(table, filter) : StatexRequest(table);
    QString answer;
    // Asked again only while a waiting request interrupts it: a table the module refuses ends here.
    const TRunResult result = RunRepeated(run, request, 1, answer, TRepeat::Query);
    failedRequest = request;
    // A cancel seen after the answer arrived still counts as a failure.
    if (result == TRunResult::Cancelled || IsCancelled(run))
    {
        LogLine(ltError, sender, "Canceled.");
        return false;
    }
    if (result != TRunResult::Answered)
    {
        LogLine(ltError, sender, "Error, select = " + LogText(request));
        return false;
    }
    // The parsed maximum is dropped; only count goes back to the caller.
    int max = -1;
    QString error;
    if (!(rowCount ? ParseRowCount(answer, count, max, error) : ParseStatex(answer, count, max, error)))
    {
        LogLine(ltError, sender, error);
        return false;
    }
    failedRequest.clear();
    return true;
}

// Sends a table command with timeout factor 100 under the given resend rule. A failure is logged
// with the masked request, while a cancel returns without a log line.
TRunResult TDataSlot::RunTableCommand(const TJobRun& run, const QString& sender, const QString& request, TRepeat repeat)
{
    QString answer;
    const TRunResult result = RunRepeated(run, request, 100, answer, repeat);
    if (result != TRunResult::Answered && result != TRunResult::Cancelled)
        LogLine(ltError, sender, "Error, command = " + LogText(request));
    return result;
}

// Passes one chunk of answer to the job's success callback, or does nothing when no callback is
// set.
void TDataSlot::RunChunkCallback(TJobRun& run, const QString& answer)
{
    if (run.Job.CallbackProcedure)
        RunCallback(run, run.Job.CallbackProcedure, true, answer);
}

// Ends a job whose input failed a check without setting Succeeded. A non-empty result is passed as
// always given, so CountRecords' refusal still yields "0" and ArmOrDisarm's its ARM or DISARM.
void TDataSlot::RefuseJob(TJobRun& run, const QString& sender, const QString& reason, const QString& result)
{
    // A refused value is a fault of the input, not of the link: the user is told even for a silent job.
    LogLine(ltError, sender, "Refused, nothing sent: " + reason);
    // Each %s in the language text becomes the refusal reason.
    SetMessage(mtError, LangText(QString::fromLatin1(CommandValueRefusedConst)).replace("%s", reason));
    TCompletion completion;
    completion.Sender = sender;
    completion.HasResult = !result.isEmpty();
    completion.ResultAlways = completion.HasResult;
    completion.Result = result;
    Complete(run, completion);
}

// Counts the rows first, then reads them in pages of RecordsPerRequest and appends each raw answer
// to the result. Each next page starts after the highest row index seen, not after the number of
// rows read.
void TDataSlot::SelectRecords(TJobRun& run)
{
    const TJob& job = run.Job;
    const QString sender = QStringLiteral("SelectRecords (DataSlot)");
    QString refusal;
    if (!CheckCommandValue(job.Table, TValueKind::Text, refusal) || !CheckItemList(job.Filter, true, refusal))
        return RefuseJob(run, sender, refusal);

    SetProgress(tmInitialize1, LangText("Initialize"), 0, 0, true, job.SilentMode);
    int count = 0;
    QString failedRequest;
    // After a count failure the failure log names GetRecordCount instead of the request.
    bool failed = !GetRecordCount(run, job.Table, job.Filter, count, failedRequest);
    if (failed)
        failedRequest = QStringLiteral("GetRecordCount");
    QString result;
    // A count of zero skips the read and succeeds with an empty result.
    if (!failed && count > 0 && !IsCancelled(run))
    {
        SetProgress(tmRead, job.ProgressbarText, count, 0, true, job.SilentMode);
        // With no connectionMode link the page size is taken for cmNone.
        const int perRequest = RecordsPerRequest(m_Links.connectionMode ? m_Links.connectionMode() : cmNone, job.Table);
        int start = 0;
        int received = 0;
        while (received < count && !failed && !IsCancelled(run))
        {
            const QString request = RowsRequest(job.Table, job.Filter, start, perRequest);
            QString answer;
            const TRunResult outcome = RunRepeated(run, request, 1, answer, TRepeat::Query);
            if (outcome == TRunResult::Cancelled)
                break;
            if (outcome != TRunResult::Answered)
            {
                failed = true;
                failedRequest = request;
                break;
            }
            // Double CRs collapse before the split, and the last part is a trailer, not a row:
            // "<5>a\r<6>b\r" splits into three parts, giving 2 rows.
            const QStringList lines = QString(answer).replace(QLatin1String("\r\r"), QLatin1String("\r")).split('\r');
            const int rows = std::max(0, static_cast<int>(lines.size()) - 1);
            result += answer;
            if (rows == 0)
            {
                // Rows deleted since the count: the table holds no more rows from here on.
                LogLine(ltWarning, sender,
                        "No rows from index " + QString::number(start) + " on; " + QString::number(received) + " of " +
                            QString::number(count) + " counted rows read.");
                break;
            }
            received += rows;
            // The index lies between the row's first character and its first '>': "<12>..." gives
            // 12, so the next page starts at 13.
            const QString& last = lines[rows - 1];
            bool ok = false;
            const int index = last.mid(1, last.indexOf('>') - 1).toInt(&ok);
            // A missing index, or one below start, would ask for the same rows again, so the
            // select fails instead of looping.
            if (!ok || index < start)
            {
                // The next request would ask for the same rows again.
                LogLine(ltError, sender, "No row index in the answer to " + LogText(request));
                failed = true;
                failedRequest = request;
                break;
            }
            start = index + 1;
            SetProgressPosition(received, job.SilentMode);
        }
        // Sets the bar to full even after an early stop.
        SetProgressPosition(count, job.SilentMode);
    }
    const bool cancelled = IsCancelled(run);
    if (cancelled)
        run.Job.CallbackProcedure = nullptr; // not even for a waiting request
    TCompletion completion;
    completion.Succeeded = !failed && !cancelled;
    completion.Sender = sender;
    completion.FailureConst = "SelectFailure";
    completion.FailureLogText = "Error, select = " + LogText(failedRequest);
    completion.HasResult = true;
    completion.Result = result;
    Complete(run, completion);
}

void TDataSlot::AddRecord(TJobRun& run)
{
    const TJob& job = run.Job;
    const QString sender = QStringLiteral("AddRecord (DataSlot)");
    QString refusal;
    if (!CheckCommandValue(job.Table, TValueKind::Text, refusal) || !CheckItemList(job.Todo, false, refusal))
        return RefuseJob(run, sender, refusal);
    SetProgress(tmDelete, job.ProgressbarText, 0, 0, false, job.SilentMode);
    // NotAfterWrite makes a SteppedAside outcome end the add instead of sending it again.
    const TRunResult result = RunTableCommand(run, sender, AddRequest(job.Table, job.Todo), TRepeat::NotAfterWrite);
    CompleteTableChange(run, sender, result == TRunResult::Answered, "AddFailure", "Add record failed.");
}

void TDataSlot::ModifyRecord(TJobRun& run)
{
    const TJob& job = run.Job;
    const QString sender = QStringLiteral("ModifyRecord (DataSlot)");
    QString refusal;
    if (!CheckCommandValue(job.Table, TValueKind::Text, refusal) || !CheckItemList(job.Filter, true, refusal) ||
        !CheckItemList(job.Todo, false, refusal))
        return RefuseJob(run, sender, refusal);
    SetProgress(tmDelete, job.ProgressbarText, 0, 0, false, job.SilentMode);
    const TRunResult result =
        RunTableCommand(run, sender, ModifyRequest(job.Table, job.Filter, job.Todo), TRepeat::Command);
    // A failed modify is passed an empty failure log text.
    CompleteTableChange(run, sender, result == TRunResult::Answered, "ModifyFailure", QString());
}

// Deletes the rows that match a non-empty filter with one table command, resent under the Command
// rule.
void TDataSlot::DeleteRecord(TJobRun& run)
{
    const TJob& job = run.Job;
    const QString sender = QStringLiteral("DeleteRecord (DataSlot)");
    QString refusal;
    // An empty filter would delete every row: emptying a table is the reset job's work.
    if (!CheckCommandValue(job.Table, TValueKind::Text, refusal) || !CheckItemList(job.Filter, false, refusal))
        return RefuseJob(run, sender, refusal);
    SetProgress(tmDelete, job.ProgressbarText, 0, 0, false, job.SilentMode);
    const TRunResult result = RunTableCommand(run, sender, DeleteRequest(job.Table, job.Filter), TRepeat::Command);
    CompleteTableChange(run, sender, result == TRunResult::Answered, "DeleteFailure", "Delete failed.");
}

void TDataSlot::ResetTable(TJobRun& run)
{
    const TJob& job = run.Job;
    const QString sender = QStringLiteral("ResetTable (DataSlot)");
    const QStringList tables = job.Table.isEmpty() ? job.Todo.split(';', Qt::SkipEmptyParts) : QStringList{job.Table};
    QString refusal;
    for (const QString& table : tables)
        if (!CheckCommandValue(table, TValueKind::Text, refusal))
            return RefuseJob(run, sender, refusal);
    SetProgress(tmReset, job.ProgressbarText, static_cast<int>(tables.size()), 0, false, job.SilentMode);
    bool failed = false;
    int done = 0;
    for (const QString& table : tables)
    {
        if (IsCancelled(run))
            break;
        // The first table that fails stops the rest; done counts the tables reset.
        const TRunResult result = RunTableCommand(run, sender, ResetRequest(table), TRepeat::Command);
        if (result == TRunResult::Cancelled)
            break;
        if (result != TRunResult::Answered)
        {
            failed = true;
            break;
        }
        SetProgressPosition(++done, job.SilentMode);
    }
    CompleteTableChange(run, sender, !failed, "ResetFailure", "Reset failed.");
}

// Shared ending for add, modify, delete and reset: the completion carries no result, and a cancel
// turns a success into a failure.
void TDataSlot::CompleteTableChange(TJobRun& run, const QString& sender, bool succeeded, const QString& failureConst,
                                    const QString& failureLogText)
{
    const bool cancelled = IsCancelled(run);
    // A cancelled table change runs no success callback, not even as a waiting request.
    if (cancelled)
        run.Job.CallbackProcedure = nullptr;
    TCompletion completion;
    completion.Succeeded = succeeded && !cancelled;
    completion.Sender = sender;
    completion.FailureConst = failureConst;
    completion.FailureLogText = failureLogText;
    Complete(run, completion);
}

void TDataSlot::CountRecords(TJobRun& run)
{
    const TJob& job = run.Job;
    // The job's log lines and those of GetRecordCount share one sender name.
    const QString sender = QStringLiteral("GetRecordCount (DataSlot)");
    QString refusal;
    if (!CheckCommandValue(job.Table, TValueKind::Text, refusal) || !CheckItemList(job.Filter, true, refusal))
        return RefuseJob(run, sender, refusal, QStringLiteral("0"));
    SetProgress(tmInitialize1, LangText("Initialize"), 0, 0, true, job.SilentMode);
    int count = 0;
    QString failedRequest;
    // On failure count stays 0, which is still passed as the result.
    const bool succeeded = GetRecordCount(run, job.Table, job.Filter, count, failedRequest);
    const bool cancelled = IsCancelled(run);
    if (cancelled)
        run.Job.CallbackProcedure = nullptr;
    TCompletion completion;
    completion.Succeeded = succeeded && !cancelled;
    completion.Sender = sender;
    completion.HasResult = true;
    completion.ResultAlways = true; // the count, 0 after a failure
    completion.Result = QString::number(count);
    Complete(run, completion);
}

void TDataSlot::Follow(TJobRun& run)
{
    const TJob& job = run.Job;
    const QString sender = QStringLiteral("Follow (DataSlot)");
    const TConnectionMode mode = m_Links.connectionMode ? m_Links.connectionMode() : cmNone;
    const bool usb = mode == cmUSB;
    // The success callback runs per chunk; at the end only the failure callback runs, in every case.
    const TCallbackProcedure chunkCallback = job.CallbackProcedure;
    run.Job.CallbackProcedure = nullptr;
    QString refusal;
    if (usb && !CheckCommandValue(job.Todo, TValueKind::Text, refusal))
        return RefuseJob(run, sender, refusal);

    SetProgress(tmInitialize1, job.ProgressbarText, 0, 0, false, job.SilentMode);
    bool ok = true;
    if (usb)
    {
        QStringList requests{PropRequest(job.Todo)};
        requests += EventReportSwitches(true);
        for (const QString& request : requests)
        {
            QString answer;
            ok = RunRepeated(run, request, 1, answer, TRepeat::Command) == TRunResult::Answered;
            if (!ok || IsCancelled(run))
                break;
        }
    }
    int count = 0;
    if (ok && !IsCancelled(run))
    {
        bool number = false;
        // A numeric Filter such as "40" skips the count; an empty or other text asks for the
        // EVENTS count.
        count = job.Filter.toInt(&number);
        if (!number)
        {
            QString failedRequest;
            ok = GetRecordCount(run, QStringLiteral("EVENTS"), QString(), count, failedRequest);
        }
    }
    if (ok && !IsCancelled(run))
    {
        SetProgress(tmRead, job.ProgressbarText, count, 0, true, job.SilentMode);
        // Over USB a count of 4 takes two requests, with remaining 4 and then 2, and the bar reads
        // 2 and then 4.
        const int step = usb ? 2 : 1;
        int remaining = count;
        while (ok && !IsCancelled(run) && remaining > 0)
        {
            QString answer;
            const TRunResult result = RunRepeated(run, EventsRequest(remaining, step), 1, answer, TRepeat::Query);
            if (result == TRunResult::Cancelled)
                break;
            ok = result == TRunResult::Answered;
            // A failed chunk still reaches the callback when ForcedCallback is set; a cancel skips
            // the callback.
            if (!IsCancelled(run) && (ok || job.ForcedCallback) && chunkCallback)
                RunCallback(run, chunkCallback, true, answer);
            remaining -= step;
            SetProgressPosition(count - remaining, job.SilentMode);
        }
    }
    const bool cancelled = IsCancelled(run);
    if (!ok && !cancelled)
    {
        LogLine(ltError, sender, "Follow failed.");
        if (!job.SilentMode)
            SetMessage(mtError, LangText("InitFollowFailure"));
    }
    if (cancelled)
    {
        // The module stops reporting; the answers do not matter.
        SetProgress(tmInitialize1, job.ProgressbarText, 0, 0, false, job.SilentMode);
        // Each switch is sent once, with no resend after giving way.
        for (const QString& request : EventReportSwitches(false))
        {
            QString answer;
            Run(run, request, 1, answer);
        }
    }
    TCompletion completion;
    completion.Succeeded = ok && !cancelled;
    completion.Sender = sender;
    Complete(run, completion);
}

// Checks every line, builds one step per line, and then sends the steps in order, stopping at the
// first failure or cancel.
void TDataSlot::DoMultiTodos(TJobRun& run)
{
    const TJob& job = run.Job;
    const QString sender = QStringLiteral("DoMultiTodos (DataSlot)");
    struct TStep
    {
        QString request; // empty: a line of an unknown kind, done without a request
        QString command; // part 1, for the log
        int factor = 100;
        TRepeat repeat = TRepeat::Command;
    };
    // Every line is checked before the first is sent, so a refused line leaves the table untouched.
    const QStringList lines = SplitTodo(job.Todo);
    QList<TStep> steps;
    QString refusal;
    bool refused = false;
    for (const QString& line : lines)
    {
        // MOD takes two Etx-separated parts and ADD, DEL and PROP one each, so a line "DEL", Etx,
        // "f" has parts.size() 2.
        const QStringList parts = line.split(Etx);
        const QString& kind = parts.first();
        const bool table = kind == QLatin1String("ADD") || kind == QLatin1String("MOD") || kind == QLatin1String("DEL");
        const int expectedParts = kind == QLatin1String("MOD") ? 3 : 2;
        TStep step;
        // Only ADD, MOD, DEL and PROP are checked and turned into requests; any other kind keeps
        // an empty request and is later logged as succeeded without a send, its second part, if
        // any, naming it in the log.
        if (table || kind == QLatin1String("PROP"))
        {
            if (parts.size() != expectedParts)
            {
                // A MOD line with only one part reports "1 parts instead of 2".
                refusal = "A \"" + kind + "\" line has " + QString::number(parts.size() - 1) + " parts instead of " +
                          QString::number(expectedParts - 1) + ".";
                refused = true;
            }
            else if (table && !CheckCommandValue(job.Table, TValueKind::Text, refusal))
                refused = true;
            else if (kind == QLatin1String("ADD") && !CheckItemList(parts[1], true, refusal))
                refused = true;
            else if (kind == QLatin1String("MOD") &&
                     (!CheckItemList(parts[1], false, refusal) || !CheckItemList(parts[2], true, refusal)))
                refused = true;
            else if (kind == QLatin1String("DEL") && !CheckItemList(parts[1], false, refusal))
                refused = true;
            else if (kind == QLatin1String("PROP") && !CheckCommandValue(parts[1], TValueKind::Text, refusal))
                refused = true;
            if (refused)
                break;
            // The first part is what the debug log names for the step.
            step.command = parts[1];
            if (kind == QLatin1String("ADD"))
            {
                step.request = AddRequest(job.Table, parts[1]);
                step.repeat = TRepeat::NotAfterWrite;
            }
            else if (kind == QLatin1String("MOD"))
                step.request = ModifyRequest(job.Table, parts[1], parts[2]);
            else if (kind == QLatin1String("DEL"))
                step.request = DeleteRequest(job.Table, parts[1]);
            else
            {
                step.request = PropRequest(parts[1]);
                // Property lines use timeout factor 1 and the Command rule; table lines keep
                // factor 100.
                step.factor = 1;
            }
        }
        else
            step.command = parts.size() > 1 ? parts[1] : QString();
        steps.append(step);
    }
    if (refused)
        return RefuseJob(run, sender, refusal);

    SetProgress(tmWrite, job.ProgressbarText, static_cast<int>(steps.size()), 0, true, job.SilentMode);
    bool failed = false;
    int done = 0;
    for (const TStep& step : steps)
    {
        if (IsCancelled(run))
            break;
        bool succeeded = true;
        // A step with no request counts as succeeded.
        if (!step.request.isEmpty())
        {
            QString answer;
            const TRunResult result = RunRepeated(run, step.request, step.factor, answer, step.repeat);
            if (result == TRunResult::Cancelled)
                break;
            succeeded = result == TRunResult::Answered;
        }
        LogLine(ltDebug, sender, LogText("success = " + BoolText(succeeded) + ", command = " + step.command));
        if (!succeeded)
        {
            failed = true;
            break;
        }
        SetProgressPosition(++done, job.SilentMode);
    }
    TCompletion completion;
    completion.Succeeded = !failed && !IsCancelled(run);
    completion.Sender = sender;
    completion.FailureConst = "ModifyFailure";
    // These failure texts are the same whichever line failed; the per-line debug log shows which
    // one.
    completion.FailureLogText = "Error code = 0";
    Complete(run, completion);
}

// Sends each password command through the Command rule and ends with CHANGE_PASSWORD_SUCCESS or
// CHANGE_PASSWORD_FAILED as its result.
void TDataSlot::ChangePasswords(TJobRun& run)
{
    const TJob& job = run.Job;
    const QString sender = QStringLiteral("ChangePasswords (DataSlot)");
    const QStringList commands = SplitTodo(job.Todo);
    QString refusal;
    if (!CheckCommands(commands, refusal))
        return RefuseJob(run, sender, refusal, QStringLiteral("CHANGE_PASSWORD_FAILED"));
    bool succeeded = !commands.isEmpty();
    for (const QString& command : commands)
    {
        QString answer;
        // The new password's digest is masked in every log line that carries the request.
        succeeded = RunRepeated(run, PropRequest(command), 1, answer, TRepeat::Command) == TRunResult::Answered;
        if (!succeeded || IsCancelled(run))
            break;
    }
    succeeded = succeeded && !IsCancelled(run);
    TCompletion completion;
    completion.Succeeded = succeeded;
    completion.Sender = sender;
    completion.HasResult = true;
    completion.ResultAlways = true;
    completion.Result =
        succeeded ? QStringLiteral("CHANGE_PASSWORD_SUCCESS") : QStringLiteral("CHANGE_PASSWORD_FAILED");
    Complete(run, completion);
}

void TDataSlot::GetStatus(TJobRun& run)
{
    const TJob& job = run.Job;
    const QString sender = QStringLiteral("GetStatus (DataSlot)");
    QString refusal;
    if (!CheckCommandValue(job.Todo, TValueKind::Text, refusal))
        return RefuseJob(run, sender, refusal);
    SetProgress(tmInitialize1, job.ProgressbarText, 0, 0, true, job.SilentMode);
    QString request = PropRequest(job.Todo);
    QString answer;
    // A status that arrived while a waiting request was pending is asked for again, never taken as empty.
    bool succeeded = RunRepeated(run, request, 1, answer, TRepeat::Query) == TRunResult::Answered && !IsCancelled(run);
    QString result = succeeded ? answer : QString();
    const QString continued = QStringLiteral("<cntd.>");
    // Only the first "<cntd.>" is removed.
    if (succeeded && answer.contains(continued))
    {
        result.remove(result.indexOf(continued), continued.size());
        // Reassigned so that a failure log after a continuation names the second request.
        request = PropRequest(QStringLiteral("REM:STS2?"));
        QString second;
        succeeded = RunRepeated(run, request, 1, second, TRepeat::Query) == TRunResult::Answered && !IsCancelled(run);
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
    // After a continuation this names the REM:STS2? request, even if the first request was the one
    // that failed.
    completion.FailureLogText = "Error, query = " + LogText(request);
    completion.HasResult = true;
    completion.Result = result;
    Complete(run, completion);
}

// Reads the debug log in chunks and passes each to the success callback, with a chunk size of 1
// over cmYUX and 2 otherwise.
void TDataSlot::GetDebugLog(TJobRun& run)
{
    const TJob& job = run.Job;
    const QString sender = QStringLiteral("GetDebugLog (DataSlot)");
    const TConnectionMode mode = m_Links.connectionMode ? m_Links.connectionMode() : cmNone;
    // The success callback runs per chunk; at the end only the failure callback runs, in every case.
    const TCallbackProcedure chunkCallback = job.CallbackProcedure;
    run.Job.CallbackProcedure = nullptr;

    SetProgress(tmRead, job.ProgressbarText, 0, 0, false, job.SilentMode);
    int count = 0;
    bool ok = false;
    QString failure;
    // "ALL", in any case, counts the DEBLOG table; any other Filter must be a whole number of at
    // least 0 after trimming.
    if (job.Filter.compare(QLatin1String("ALL"), Qt::CaseInsensitive) == 0)
    {
        QString failedRequest;
        ok = GetRecordCount(run, QStringLiteral("DEBLOG"), QString(), count, failedRequest);
        if (!ok)
            failure = "Error, select = " + LogText(failedRequest);
    }
    else
    {
        // " 10 " gives 10, while "-1" or text fails before any request.
        count = job.Filter.trimmed().toInt(&ok);
        ok = ok && count >= 0;
        if (!ok)
            failure = "The number of debug-log rows is not a number: " + job.Filter;
    }
    if (ok && !IsCancelled(run))
    {
        SetProgress(tmRead, job.ProgressbarText, count, 0, false, job.SilentMode);
        // A count of 4 with step 2 asks for remaining 4 and then 2.
        const int step = mode == cmYUX ? 1 : 2;
        int remaining = count;
        while (ok && remaining > 0 && !IsCancelled(run))
        {
            const QString request = DebugLogRequest(remaining, step);
            QString answer;
            const TRunResult result = RunRepeated(run, request, 1, answer, TRepeat::Query);
            if (result == TRunResult::Cancelled)
                break;
            ok = result == TRunResult::Answered;
            if (!ok)
                failure = "Error, select = " + LogText(request);
            // As in Follow, a failed chunk reaches the callback only when ForcedCallback is set.
            if (!IsCancelled(run) && (ok || job.ForcedCallback) && chunkCallback)
                RunCallback(run, chunkCallback, true, answer);
            remaining -= step;
            SetProgressPosition(count - remaining, job.SilentMode);
        }
    }
    // A failed read is told as such; the failure callback alone would look like a short log.
    TCompletion completion;
    completion.Succeeded = ok && !IsCancelled(run);
    completion.Sender = sender;
    completion.FailureConst = "ReadFailure";
    completion.FailureLogText = failure;
    Complete(run, completion);
}

void TDataSlot::ArmOrDisarm(TJobRun& run)
{
    const TJob& job = run.Job;
    const QString sender = QStringLiteral("ArmOrDisarm (DataSlot)");
    const QString result = job.JobType == jtArm ? QStringLiteral("ARM") : QStringLiteral("DISARM");
    QString refusal;
    if (!CheckCommandValue(job.Todo, TValueKind::Text, refusal))
        return RefuseJob(run, sender, refusal, result);
    SetProgress(tmInitialize1, job.ProgressbarText, 0, 0, false, job.SilentMode);
    QString answer;
    const bool succeeded = RunRepeated(run, PropRequest(job.Todo), 1, answer, TRepeat::Command) == TRunResult::Answered;
    ResetProgress(job.SilentMode);
    // Waits whatever the outcome, so a cancel is read only after the pause.
    Sleep(m_Timing.armSettle);
    const bool cancelled = IsCancelled(run);
    // With a waiting request pending, both callbacks stay on the job for Complete.
    if (cancelled && !run.WaitingRequest)
    {
        // A cancelled order runs neither callback.
        run.Job.CallbackProcedure = nullptr;
        run.Job.CallbackProcedureCaseOfFailure = nullptr;
    }
    TCompletion completion;
    completion.Succeeded = succeeded && !cancelled;
    completion.Sender = sender;
    completion.HasResult = true;
    completion.ResultAlways = true;
    completion.Result = result;
    Complete(run, completion);
}
