#include "connection/jobs/Jobs.h"

#include "Common/TLogMask.h"
#include "Common/TLogger.h"
#include "connection/ModuleCommand.h"

namespace Jobs
{
THandler HandlerFor(TJobType type)
{
    switch (type)
    {
    case jtRead:
        return &ReadModuleProperties;
    case jtWrite:
        return &WriteModuleProperties;
    case jtStopFollow:
        return &StopFollow;
    case jtCheckPassword:
        return &CheckPassword;
    case jtRunCustomCommand:
        return &RunCustomCommand;
    case jtSelect:
        return &SelectRecords;
    case jtAdd:
        return &AddRecord;
    case jtModify:
        return &ModifyRecord;
    case jtDelete:
        return &DeleteRecord;
    case jtReset:
        return &ResetTable;
    case jtCount:
        return &CountRecords;
    case jtFollow:
        return &Follow;
    case jtMultiTodo:
        return &DoMultiTodos;
    case jtChangePasswords:
        return &ChangePasswords;
    case jtGetStatus:
        return &GetStatus;
    case jtGetDebugLog:
        return &GetDebugLog;
    // Both orders share one handler, which tells them apart by the job's type.
    case jtArm:
    case jtDisarm:
        return &ArmOrDisarm;
    case jtFirmwareUpload:
        return &FirmwareUpload;
    case jtVoiceUpload:
        return &VoiceUpload;
    case jtDeleteVoice:
        return &VoiceDelete;
    default:
        // Any type not listed yields nullptr, so a caller must check before calling.
        return nullptr;
    }
}

void TellFailureUntilAnswered(const TJobContext& context, TCompletion& completion)
{
    // A silent job keeps the completion's own failure handling untouched.
    if (context.Job().SilentMode)
        return;
    completion.OnlyUserCancelIsSilent = true;
    completion.FailureMessageStays = true;
}

QStringList SplitTodo(const QString& todo)
{
    return todo.split('\r', Qt::SkipEmptyParts);
}

QString LogText(const QString& request)
{
    return TLogMask::MaskSecrets(ModuleCommand::WithoutLineEnd(request));
}

bool CheckCommands(const QStringList& commands, QString& error)
{
    // The loop stops at the first refused command, whose reason stays in error. An empty list
    // passes.
    for (const QString& command : commands)
        if (!ModuleCommand::CheckCommandValue(command, ModuleCommand::TValueKind::Text, error))
            return false;
    return true;
}

bool GetRecordCount(TJobContext& context, const QString& table, const QString& filter, int& count,
                    QString& failedRequest)
{
    const QString sender = QStringLiteral("GetRecordCount (DataSlot)");
    // Zeroed first, so a cancelled or unanswered request leaves count at 0.
    count = 0;
    // A non-empty filter selects the ROWCNT form. An empty one asks STATEX for the whole table.
    const bool rowCount = !filter.isEmpty();
    const QString request =
        rowCount ? ModuleCommand::RowCountRequest(table, filter) : ModuleCommand::StatexRequest(table);
    QString answer;
    // Asked again only while a waiting request interrupts it: a table the module refuses ends here.
    const TRunResult result = context.Transact({request, 1, TRepeat::Query}, answer);
    // Set before any outcome is judged, so every failure path reports the request. Only success
    // clears it.
    failedRequest = request;
    // The runner's cancel flag is checked too, so a cancel that comes along with an answer still
    // ends as cancelled.
    if (result == TRunResult::Cancelled || context.IsCancelled())
    {
        LogLine(ltError, sender, "Canceled.");
        return false;
    }
    if (result != TRunResult::Answered)
    {
        LogLine(ltError, sender, "Error, select = " + LogText(request));
        return false;
    }
    int max = -1;
    QString error;
    if (!(rowCount ? ModuleCommand::ParseRowCount(answer, count, max, error)
                   : ModuleCommand::ParseStatex(answer, count, max, error)))
    {
        LogLine(ltError, sender, error);
        return false;
    }
    failedRequest.clear();
    return true;
}
} // namespace Jobs
