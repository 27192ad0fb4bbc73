#pragma once

#include "connection/JobTypes.h"
#include "connection/jobs/TJobContext.h"

#include <QString>
#include <QStringList>

// The data slot's job handlers, one function per job type, by family: tables and logs
// (TableJobs.cpp), status and the other module commands (StatusJobs.cpp), and the transfers into
// the module's flash memory (FlashJobs.cpp). Each handler sends its requests through the context's
// Transact and ends with its Complete (or Refuse, when a value is refused before anything is sent).
namespace Jobs
{
using THandler = void (*)(TJobContext&);
// The handler of a job type; nullptr for a type without one.
THandler HandlerFor(TJobType type);

// Tables and logs.
void SelectRecords(TJobContext& context);
void AddRecord(TJobContext& context);
void ModifyRecord(TJobContext& context);
void DeleteRecord(TJobContext& context);
void ResetTable(TJobContext& context);
void CountRecords(TJobContext& context);
void DoMultiTodos(TJobContext& context);
void Follow(TJobContext& context);
void GetDebugLog(TJobContext& context);

// Status and commands.
void ReadModuleProperties(TJobContext& context);
void WriteModuleProperties(TJobContext& context);
void StopFollow(TJobContext& context);
void CheckPassword(TJobContext& context);
void RunCustomCommand(TJobContext& context);
void ChangePasswords(TJobContext& context);
void GetStatus(TJobContext& context);
void ArmOrDisarm(TJobContext& context);

// Flash transfers.
void FirmwareUpload(TJobContext& context);
void VoiceUpload(TJobContext& context);
void VoiceDelete(TJobContext& context);
// The texts of a voice upload that fails before the module is touched; registered by each voice job.
void RegisterVoiceTexts();

// Shared steps.
// A read or write of the module's configuration that the user sees (not silent): its failure, a lost
// link included (only the user's own stop ends it without a word), is told in a box that stays until
// the user answers it, whatever the connection does meanwhile.
void TellFailureUntilAnswered(const TJobContext& context, TCompletion& completion);
QStringList SplitTodo(const QString& todo);
// A request as it appears in a log line: without its line end, secrets masked.
QString LogText(const QString& request);
// Checks every command of a CR-separated Todo; the first refusal wins.
[[nodiscard]] bool CheckCommands(const QStringList& commands, QString& error);
// The count query of table with filter (ROWCNT form) or without (STATEX form); failedRequest is
// the request whose failure ended it.
[[nodiscard]] bool GetRecordCount(TJobContext& context, const QString& table, const QString& filter, int& count,
                                  QString& failedRequest);
} // namespace Jobs
