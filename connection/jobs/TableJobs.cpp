// Handlers of the module's tables and logs: row reads, counts, the add, modify, delete and reset
// commands, the multi-line table change, the event follow and the debug log.

#include "Common/CommonHelpers.h"
#include "Common/TLogMask.h"
#include "Common/TLogger.h"
#include "connection/ModuleCommand.h"
#include "connection/jobs/Jobs.h"
#include "platform/TLanguageManager.h"

#include <algorithm>

using namespace ModuleCommand;

namespace Jobs
{
namespace
{
// One table command (add, modify, delete, reset) under sender; logs its failure.
TRunResult RunTableCommand(TJobContext& context, const QString& sender, const TRequest& request)
{
    // Transact already resends as the request's repeat rule says, so result is how the last
    // attempt ended.
    QString answer;
    const TRunResult result = context.Transact(request, answer);
    // Failed, TimedOut and a last attempt that gave way are all logged as errors, for example an
    // add that was written and then stepped aside, which NotAfterWrite does not send again. A
    // cancel is left unlogged here.
    if (result != TRunResult::Answered && result != TRunResult::Cancelled)
        LogLine(ltError, sender, "Error, command = " + LogText(request.Text));
    return result;
}

// Completion of the add, modify, delete and reset jobs: a cancelled table change runs no success
// callback, not even as a waiting request. A failure is told until the user answers it.
void CompleteTableChange(TJobContext& context, const QString& sender, bool succeeded, const QString& failureConst,
                         const QString& failureLogText)
{
    TCompletion completion;
    // An answered change whose job was cancelled meanwhile still counts as not succeeded, so
    // together with NoSuccessIfCancelled no success callback runs for it.
    completion.Succeeded = succeeded && !context.IsCancelled();
    completion.Sender = sender;
    completion.FailureConst = failureConst;
    completion.FailureLogText = failureLogText;
    completion.Callback = TCallbackPolicy::NoSuccessIfCancelled;
    TellFailureUntilAnswered(context, completion);
    context.Complete(completion);
}

// The single-row table changes: what each checks, the request it sends and how it ends.
struct TRowChange
{
    // The log sender, used for the refusal, the command's error line and the completion.
    const char* sender;
    bool filter;           // the job's Filter is part of the request
    bool filterMayBeEmpty; // ... and may be empty
    bool values;           // the job's Todo (the values) is part of the request
    // Builds the request line from the job; called only after every check has passed.
    QString (*request)(const TJob& job);
    // Passed to Transact with the time-out factor 100.
    TRepeat repeat;
    const char* failureConst;
    const char* failureLogText;
};

// An add has no filter and needs non-empty values; NotAfterWrite keeps a written add from being
// sent a second time.
const TRowChange AddRow{"AddRecord (DataSlot)",
                        false,
                        false,
                        true,
                        [](const TJob& job) { return AddRequest(job.Table, job.Todo); },
                        TRepeat::NotAfterWrite,
                        "AddFailure",
                        "Add record failed."};
// A modify takes the job's Filter, which may be empty, and non-empty values; it has no failure log
// text of its own.
const TRowChange ModifyRow{"ModifyRecord (DataSlot)",
                           true,
                           true,
                           true,
                           [](const TJob& job) { return ModifyRequest(job.Table, job.Filter, job.Todo); },
                           TRepeat::Command,
                           "ModifyFailure",
                           ""};
// An empty filter would delete every row: emptying a table is the reset job's work.
const TRowChange DeleteRow{"DeleteRecord (DataSlot)",
                           true,
                           false,
                           false,
                           [](const TJob& job) { return DeleteRequest(job.Table, job.Filter); },
                           TRepeat::Command,
                           "DeleteFailure",
                           "Delete failed."};

// The rows of one answer (the lines before its last CR; CR CR counts as one CR) and the last of them.
// Looks at the text in place: an answer is read once per request.
void AnswerRows(const QString& answer, int& rows, QString& last)
{
    // With CR CR in the answer, a copy has each CR CR collapsed to one CR and is split; the text
    // after the last CR is not a row. Example: "<1>a\r\r<2>b\r\r" becomes "<1>a\r<2>b\r", splits
    // into "<1>a", "<2>b" and "", so rows is 2 and last is "<2>b".
    if (answer.contains(QLatin1String("\r\r")))
    {
        const QStringList lines = QString(answer).replace(QLatin1String("\r\r"), QLatin1String("\r")).split('\r');
        rows = std::max(0, static_cast<int>(lines.size()) - 1);
        last = rows > 0 ? lines[rows - 1] : QString();
        return;
    }
    // Without CR CR, each CR ends one row, counted without copying the answer.
    rows = static_cast<int>(answer.count(QLatin1Char('\r')));
    // With no rows, last is left as the caller passed it.
    if (rows == 0)
        return;
    const qsizetype end = answer.lastIndexOf(QLatin1Char('\r'));
    // The last row runs from just after the CR before the last one, or from 0 when there is none.
    // Example: "<5>x\r<6>y\r" gives end 9 and start 5, so last is "<6>y".
    const qsizetype start = end > 0 ? answer.lastIndexOf(QLatin1Char('\r'), end - 1) + 1 : 0;
    last = answer.mid(start, end - start);
}

void ChangeRow(TJobContext& context, const TRowChange& row)
{
    const TJob& job = context.Job();
    const QString sender = QString::fromLatin1(row.sender);
    QString refusal;
    // The table must be a valid text value, the filter is checked only when the change uses it,
    // and the values may never be empty. A refused job sends nothing.
    if (!CheckCommandValue(job.Table, TValueKind::Text, refusal) ||
        (row.filter && !CheckItemList(job.Filter, row.filterMayBeEmpty, refusal)) ||
        (row.values && !CheckItemList(job.Todo, false, refusal)))
        return context.Refuse(sender, refusal);
    // All three row changes show tmDelete progress with no maximum and no cancel button.
    context.SetProgress(tmDelete, job.ProgressbarText, 0, 0, false);
    // Factor 100 is the slow table change's time-out.
    const TRunResult result = RunTableCommand(context, sender, {row.request(job), 100, row.repeat});
    // Only an Answered last attempt counts; CompleteTableChange also requires that the job was not
    // cancelled.
    CompleteTableChange(context, sender, result == TRunResult::Answered, QString::fromLatin1(row.failureConst),
                        QString::fromLatin1(row.failureLogText));
}
} // namespace

void SelectRecords(TJobContext& context)
{
    const TJob& job = context.Job();
    const QString sender = QStringLiteral("SelectRecords (DataSlot)");
    // The rows pass the link's and the data slot's logs while the job runs.
    const TLogMask::THiddenColumns hidden(job.MaskedColumns);
    QString refusal;
    // Unlike a delete, a select accepts an empty filter.
    if (!CheckCommandValue(job.Table, TValueKind::Text, refusal) || !CheckItemList(job.Filter, true, refusal))
        return context.Refuse(sender, refusal);

    // The first progress, without a maximum, covers the count request; its cancel button is
    // enabled.
    context.SetProgress(tmInitialize1, LangText("Initialize"), 0, 0, true);
    int count = 0;
    QString failedRequest;
    // GetRecordCount's own failedRequest is overwritten, so the log names the count step rather
    // than its request.
    bool failed = !GetRecordCount(context, job.Table, job.Filter, count, failedRequest);
    if (failed)
        failedRequest = QStringLiteral("GetRecordCount");
    QString result;
    // A count of 0 sends no row request and ends as a success with an empty result.
    if (!failed && count > 0 && !context.IsCancelled())
    {
        context.SetProgress(tmRead, job.ProgressbarText, count, 0, true);
        // How many rows one request asks for depends on the connection mode and the table.
        const int perRequest = RecordsPerRequest(context.ConnectionMode(), job.Table);
        // start is the row index the next request asks from. It is advanced from the index of the
        // last row received, not by adding up row counts.
        int start = 0;
        int received = 0;
        while (received < count && !failed && !context.IsCancelled())
        {
            const QString request = RowsRequest(job.Table, job.Filter, start, perRequest);
            QString answer;
            // Query: an answer that came while a waiting request was pending is dropped and the
            // rows are asked for again.
            const TRunResult outcome = context.Transact({request, 1, TRepeat::Query}, answer);
            // A cancel is not a failure here; Succeeded still ends false through IsCancelled.
            if (outcome == TRunResult::Cancelled)
                break;
            // Failed, TimedOut or a last attempt that gave way ends the read and names this
            // request in the failure log.
            if (outcome != TRunResult::Answered)
            {
                failed = true;
                failedRequest = request;
                break;
            }
            int rows = 0;
            QString last;
            AnswerRows(answer, rows, last);
            // The whole answer, CRs included, is appended, so the result is the answers joined in
            // order.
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
            bool ok = false;
            // A row starts with "<index>": the digits between the first character and '>'.
            // Example: "<17>..." gives mid(1, 2), which is "17".
            const int index = last.mid(1, last.indexOf('>') - 1).toInt(&ok);
            // An index below start would not move the read forward.
            if (!ok || index < start)
            {
                // The next request would ask for the same rows again.
                LogLine(ltError, sender, "No row index in the answer to " + LogText(request));
                failed = true;
                failedRequest = request;
                break;
            }
            // Example: start 0 and a last row "<9>..." make the next request ask from 10.
            start = index + 1;
            context.SetProgressPosition(received);
        }
        // Set to count also after an early stop.
        context.SetProgressPosition(count);
    }
    TCompletion completion;
    completion.Succeeded = !failed && !context.IsCancelled();
    completion.Sender = sender;
    completion.FailureConst = "SelectFailure";
    completion.FailureLogText = "Error, select = " + LogText(failedRequest);
    // The joined rows reach only the success callback, since ResultAlways stays false.
    completion.HasResult = true;
    completion.Result = result;
    completion.Callback = TCallbackPolicy::NoSuccessIfCancelled; // not even for a waiting request
    TellFailureUntilAnswered(context, completion);
    context.Complete(completion);
}

void AddRecord(TJobContext& context)
{
    ChangeRow(context, AddRow);
}

void ModifyRecord(TJobContext& context)
{
    ChangeRow(context, ModifyRow);
}

void DeleteRecord(TJobContext& context)
{
    ChangeRow(context, DeleteRow);
}

void ResetTable(TJobContext& context)
{
    const TJob& job = context.Job();
    const QString sender = QStringLiteral("ResetTable (DataSlot)");
    const QStringList tables = job.Table.isEmpty() ? job.Todo.split(';', Qt::SkipEmptyParts) : QStringList{job.Table};
    QString refusal;
    // Every table is checked before the first reset, so a refusal leaves all of them untouched.
    for (const QString& table : tables)
        if (!CheckCommandValue(table, TValueKind::Text, refusal))
            return context.Refuse(sender, refusal);
    context.SetProgress(tmReset, job.ProgressbarText, static_cast<int>(tables.size()), 0, false);
    bool failed = false;
    int done = 0;
    for (const QString& table : tables)
    {
        // A cancel between tables leaves the tables already reset as they are.
        if (context.IsCancelled())
            break;
        const TRunResult result = RunTableCommand(context, sender, {ResetRequest(table), 100, TRepeat::Command});
        if (result == TRunResult::Cancelled)
            break;
        if (result != TRunResult::Answered)
        {
            failed = true;
            break;
        }
        // The progress maximum is the number of tables; each answered reset advances it by one.
        context.SetProgressPosition(++done);
    }
    CompleteTableChange(context, sender, !failed, "ResetFailure", "Reset failed.");
}

void CountRecords(TJobContext& context)
{
    const TJob& job = context.Job();
    const QString sender = QStringLiteral("GetRecordCount (DataSlot)");
    QString refusal;
    if (!CheckCommandValue(job.Table, TValueKind::Text, refusal) || !CheckItemList(job.Filter, true, refusal))
        return context.Refuse(sender, refusal, QStringLiteral("0"));
    context.SetProgress(tmInitialize1, LangText("Initialize"), 0, 0, true);
    int count = 0;
    QString failedRequest;
    const bool succeeded = GetRecordCount(context, job.Table, job.Filter, count, failedRequest);
    TCompletion completion;
    completion.Succeeded = succeeded && !context.IsCancelled();
    completion.Sender = sender;
    completion.HasResult = true;
    completion.ResultAlways = true; // the count, 0 after a failure
    completion.Result = QString::number(count);
    completion.Callback = TCallbackPolicy::NoSuccessIfCancelled;
    // No FailureConst is set, so a failed count shows no message.
    context.Complete(completion);
}

void DoMultiTodos(TJobContext& context)
{
    const TJob& job = context.Job();
    const QString sender = QStringLiteral("DoMultiTodos (DataSlot)");
    struct TStep
    {
        TRequest request; // empty text: a line of an unknown kind, done without a request
        QString command;  // part 1, for the log
    };
    // Every line is checked before the first is sent, so a refused line leaves the table untouched.
    const QStringList lines = SplitTodo(job.Todo);
    QList<TStep> steps;
    QString refusal;
    bool refused = false;
    for (const QString& line : lines)
    {
        // Etx separates the kind from its parts; split always returns at least one piece, so
        // first() exists even for an empty line.
        const QStringList parts = line.split(Etx);
        const QString& kind = parts.first();
        // ADD, MOD and DEL change the job's Table; PROP sends a property request instead.
        const bool table = kind == QLatin1String("ADD") || kind == QLatin1String("MOD") || kind == QLatin1String("DEL");
        // MOD carries two parts after its kind, and every other known kind carries one.
        const int expectedParts = kind == QLatin1String("MOD") ? 3 : 2;
        TStep step;
        if (table || kind == QLatin1String("PROP"))
        {
            if (parts.size() != expectedParts)
            {
                // The message counts parts without the kind. Example: "MOD" with one part reads
                // "has 1 parts instead of 2".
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
            else if (kind == QLatin1String("DEL") && !CheckItemList(parts[1], job.IntendedClear, refusal))
                refused = true;
            else if (kind == QLatin1String("PROP") && !CheckCommandValue(parts[1], TValueKind::Text, refusal))
                refused = true;
            // The first refused line stops the scan; refusal holds its reason.
            if (refused)
                break;
            step.command = parts[1];
            if (kind == QLatin1String("ADD"))
                step.request = {AddRequest(job.Table, parts[1]), 100, TRepeat::NotAfterWrite};
            else if (kind == QLatin1String("MOD"))
                step.request = {ModifyRequest(job.Table, parts[1], parts[2]), 100, TRepeat::Command};
            else if (kind == QLatin1String("DEL"))
                step.request = {DeleteRequest(job.Table, parts[1]), 100, TRepeat::Command};
            else
                step.request = {PropRequest(parts[1]), 1, TRepeat::Command};
        }
        else
            step.command = parts.size() > 1 ? parts[1] : QString();
        steps.append(step);
    }
    if (refused)
        return context.Refuse(sender, refusal);

    // The maximum counts every step, unknown lines included.
    context.SetProgress(tmWrite, job.ProgressbarText, static_cast<int>(steps.size()), 0, true);
    bool failed = false;
    int done = 0;
    for (const TStep& step : steps)
    {
        if (context.IsCancelled())
            break;
        bool succeeded = true;
        if (!step.request.Text.isEmpty())
        {
            QString answer;
            const TRunResult result = context.Transact(step.request, answer);
            if (result == TRunResult::Cancelled)
                break;
            // Any last attempt other than Answered stops the remaining lines.
            succeeded = result == TRunResult::Answered;
        }
        LogLine(ltDebug, sender, LogText("success = " + BoolText(succeeded) + ", command = " + step.command));
        if (!succeeded)
        {
            failed = true;
            break;
        }
        context.SetProgressPosition(++done);
    }
    TCompletion completion;
    completion.Succeeded = !failed && !context.IsCancelled();
    completion.Sender = sender;
    completion.FailureConst = "ModifyFailure";
    completion.FailureLogText = "Error code = 0";
    // How many lines the module took, also after a failure, so the caller knows what is done.
    completion.HasResult = true;
    completion.ResultAlways = true;
    // done counts the lines taken before a failure or cancel, unknown lines included.
    completion.Result = QString::number(done);
    TellFailureUntilAnswered(context, completion);
    context.Complete(completion);
}

void Follow(TJobContext& context)
{
    const TJob& job = context.Job();
    const QString sender = QStringLiteral("Follow (DataSlot)");
    const bool usb = context.ConnectionMode() == cmUSB;
    QString refusal;
    // The success callback runs per chunk; at the end only the failure callback runs, in every case.
    if (usb && !CheckCommandValue(job.Todo, TValueKind::Text, refusal))
        return context.Refuse(sender, refusal, QString(), TCallbackPolicy::FailureOnly);

    context.SetProgress(tmInitialize1, job.ProgressbarText, 0, 0, false);
    bool ok = true;
    if (usb)
    {
        // The property request goes first, then the switches that turn event reports on; each must
        // be answered or the follow fails.
        QStringList requests{PropRequest(job.Todo)};
        requests += EventReportSwitches(true);
        for (const QString& request : requests)
        {
            QString answer;
            ok = context.Transact({request, 1, TRepeat::Command}, answer) == TRunResult::Answered;
            if (!ok || context.IsCancelled())
                break;
        }
    }
    int count = 0;
    if (ok && !context.IsCancelled())
    {
        bool number = false;
        // A numeric Filter gives the number of events directly; anything else has the EVENTS table
        // counted.
        count = job.Filter.toInt(&number);
        if (!number)
        {
            QString failedRequest;
            ok = GetRecordCount(context, QStringLiteral("EVENTS"), QString(), count, failedRequest);
        }
    }
    if (ok && !context.IsCancelled())
    {
        context.SetProgress(tmRead, job.ProgressbarText, count, 0, true);
        // Each events request covers step events: 2 over USB, 1 otherwise.
        const int step = usb ? 2 : 1;
        int remaining = count;
        while (ok && !context.IsCancelled() && remaining > 0)
        {
            QString answer;
            const TRunResult result = context.Transact({EventsRequest(remaining, step), 1, TRepeat::Query}, answer);
            if (result == TRunResult::Cancelled)
                break;
            ok = result == TRunResult::Answered;
            // A chunk reaches the success callback when it was answered, or when the job forces
            // its callback, and never once the job is cancelled.
            if (!context.IsCancelled() && (ok || job.ForcedCallback))
                context.RunChunkCallback(answer);
            // remaining falls by step after every request; the loop ends once it is 0 or less.
            remaining -= step;
            context.SetProgressPosition(count - remaining);
        }
    }
    // Read once, so the failure report and the switch-off below see the same value.
    const bool cancelled = context.IsCancelled();
    // The failure is logged even for a silent job; only the message is skipped.
    if (!ok && !cancelled)
    {
        LogLine(ltError, sender, "Follow failed.");
        if (!job.SilentMode)
            context.SetMessage(mtError, LangText("InitFollowFailure"));
    }
    if (cancelled)
    {
        // The module stops reporting; the answers do not matter.
        context.SetProgress(tmInitialize1, job.ProgressbarText, 0, 0, false);
        // This runs after a cancel in every connection mode. RunOnce sends each switch once,
        // without Waiting and without a repeat.
        for (const QString& request : EventReportSwitches(false))
        {
            QString answer;
            context.RunOnce(request, answer);
        }
    }
    TCompletion completion;
    completion.Succeeded = ok && !cancelled;
    completion.Sender = sender;
    completion.Callback = TCallbackPolicy::FailureOnly;
    context.Complete(completion);
}

void GetDebugLog(TJobContext& context)
{
    const TJob& job = context.Job();
    const QString sender = QStringLiteral("GetDebugLog (DataSlot)");
    const TConnectionMode mode = context.ConnectionMode();
    context.SetProgress(tmRead, job.ProgressbarText, 0, 0, false);
    int count = 0;
    bool ok = false;
    QString failure;
    // "ALL" in any letter case has the DEBLOG table counted.
    if (job.Filter.compare(QLatin1String("ALL"), Qt::CaseInsensitive) == 0)
    {
        QString failedRequest;
        ok = GetRecordCount(context, QStringLiteral("DEBLOG"), QString(), count, failedRequest);
        if (!ok)
            failure = "Error, select = " + LogText(failedRequest);
    }
    else
    {
        // Otherwise Filter, trimmed, is the row count itself. Example: " 12 " reads 12 rows; a
        // negative or non-numeric value fails before any request.
        count = job.Filter.trimmed().toInt(&ok);
        ok = ok && count >= 0;
        if (!ok)
            failure = "The number of debug-log rows is not a number: " + job.Filter;
    }
    if (ok && !context.IsCancelled())
    {
        context.SetProgress(tmRead, job.ProgressbarText, count, 0, false);
        // Each request covers step rows: 1 over cmYUX and 2 otherwise.
        const int step = mode == cmYUX ? 1 : 2;
        int remaining = count;
        while (ok && remaining > 0 && !context.IsCancelled())
        {
            const QString request = DebugLogRequest(remaining, step);
            QString answer;
            const TRunResult result = context.Transact({request, 1, TRepeat::Query}, answer);
            if (result == TRunResult::Cancelled)
                break;
            ok = result == TRunResult::Answered;
            if (!ok)
                failure = "Error, select = " + LogText(request);
            // As with the follow, a failed chunk still reaches the callback when the job forces
            // it.
            if (!context.IsCancelled() && (ok || job.ForcedCallback))
                context.RunChunkCallback(answer);
            remaining -= step;
            context.SetProgressPosition(count - remaining);
        }
    }
    // A failed read is told as such; the failure callback alone would look like a short log.
    TCompletion completion;
    completion.Succeeded = ok && !context.IsCancelled();
    completion.Sender = sender;
    completion.FailureConst = "ReadFailure";
    completion.FailureLogText = failure;
    completion.Callback = TCallbackPolicy::FailureOnly; // the success callback ran per chunk
    context.Complete(completion);
}
} // namespace Jobs
