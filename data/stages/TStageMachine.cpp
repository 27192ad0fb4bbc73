/*
 * Drives read and write sequences as a chain of stages, chosen by READ_WRITE_OPERATION_TYPE and an
 * operation-status counter kept in the settings row. An odd status names the stage to start, which
 * RunReadWriteStage finds in StageTable. Starting a job steps the counter to even, and the job's
 * success steps it to the next odd value, so each such stage moves it by two; a skipped stage
 * jumps by two directly. Any change to 0, and any change not made through SetOperationStatus,
 * bumps a sequence number. StageCallback checks that number, so callbacks of an ended sequence are
 * dropped. Failures end the sequence through ResetOperationStatusCallback, and writes first plan
 * their line counts for one combined progress bar.
 */
#include "data/stages/TStageMachine.h"

#include "data/QueueJob.h"
#include "data/TTableReply.h"
#include "data/TUiLink.h"
#include "data/properties/TPropertyTable.h"
#include "data/settings/TMainSettings.h"

#include "Common/TBase64Encoder.h"
#include "Common/TLogMask.h"
#include "Common/TLogger.h"
#include "connection/TDataSlot.h"
#include "platform/TLanguageManager.h"

#include <algorithm>
#include <memory>
#include <numeric>

namespace
{
const QString StatusField = QStringLiteral("READ_WRITE_OPERATION_STATUS");
const QString TypeField = QStringLiteral("READ_WRITE_OPERATION_TYPE");
const QString WriteSender = QStringLiteral("WriteMemdata (dmMain)");

// Rethrows in order to read the message: a std::exception gives what(), anything else a fixed
// text.
QString ExceptionText(std::exception_ptr error)
{
    try
    {
        std::rethrow_exception(std::move(error));
    }
    catch (const std::exception& e)
    {
        return QString::fromUtf8(e.what());
    }
    catch (...)
    {
        return QStringLiteral("unknown exception");
    }
}
} // namespace

void TStageMachine::RegisterTexts()
{
    // The stage table's texts are registered together with this class's own messages.
    StageTable::RegisterTexts();
    TLanguageManager::Instance().RegisterConstants({
        {"TableValueNotSent", "A(z) %s tábla %s sorában a(z) %s mező értéke nem küldhető el a modulnak, mert tiltott "
                              "karaktert (sortörést, vezérlőkaraktert, „<” vagy „>” jelet) tartalmaz. Semmi sem "
                              "került elküldésre, a módosítások megmaradtak."},
        {"TableKeyRefused", "A(z) %s tábla %s sora nem küldhető el a modulnak: a(z) %s kulcs üres, vagy több sor "
                            "is viseli, így a modul mindegyiket módosítaná. Semmi sem került elküldésre, a "
                            "módosítások megmaradtak."},
        {"TableDeletedRow", "egy törölt"},
        {"ReadWriteStageFailed", "Az olvasás vagy írás hibával leállt: %s"},
        {"UnexpectedErrorReason", "váratlan hiba történt."},
        {"ModemHasFotaUpdate", "Szia Uram! FOTA frissítést? (%s)"},
    });
}

TStageMachine::TStageMachine(TMainSettings& settings, TPropertyTable& properties, TStageHost& host)
    : m_Settings(settings), m_Properties(properties), m_Host(host)
{
    // Any change of the counter that no stage of the running sequence made begins a new sequence.
    m_Settings.mdSettings.FieldByName(StatusField).OnChange = [this](TMemField& field) {
        // Example: 3 to 4 through SetOperationStatus keeps sequence N, while a reset to 0, or a 3
        // written by anything else, makes it N+1.
        if (!m_OwnStatusChange || field.AsInteger() == 0)
            ++m_StageSequence;
    };
}

void TStageMachine::SetOperationStatus(int status)
{
    // Marks the write as the machine's own so the handler above keeps the sequence. The flag is
    // restored also when SetSetting throws, which keeps the outer value in nested calls.
    const bool saved = m_OwnStatusChange;
    m_OwnStatusChange = true;
    try
    {
        m_Settings.SetSetting(StatusField, status);
    }
    catch (...)
    {
        m_OwnStatusChange = saved;
        throw;
    }
    m_OwnStatusChange = saved;
}

// ---------------------------------------------------------------------------------------------
// The counter and its callbacks

void TStageMachine::StepOperationStatusCallback()
{
    const int status = m_Settings.Setting(StatusField).AsInteger();
    // Status 0 means no sequence runs. Otherwise it advances one step, e.g. 3 to 4 when a stage's
    // job is queued and 4 to 5 when that job succeeds.
    if (status == 0)
    {
        LogLine(ltDebug, "StepOperationStatusCallback (dmMain)", "No read or write runs; the counter stays 0.");
        return;
    }
    SetOperationStatus(status + 1);
}

void TStageMachine::ResetReadWriteOperationStatus()
{
    SetOperationStatus(0);
}

void TStageMachine::ResetOperationStatusCallback()
{
    // Read before the counter is reset.
    const bool write = m_Settings.Setting(TypeField).AsInteger() == 1;
    ResetReadWriteOperationStatus();
    if (write)
    {
        // Nothing the user changed is lost: the next write sends what the module has not taken.
        LogLine(ltWarning, "ResetOperationStatusCallback (dmMain)",
                "The write stopped; the configuration, its row states and the import flag are kept.");
        // Views resume on a stopped write as well, but the flags and tables stay untouched.
        m_Properties.ResumeViews();
        return;
    }
    // Any exception from the read-path cleanup is held so that ResumeViews still runs, and is
    // rethrown afterwards.
    std::exception_ptr error;
    try
    {
        m_Settings.SetSetting("ENABLE_WRITE", false);
        m_Settings.SetSetting("EVENTS_FOLLOW", false);
        m_Settings.SetSetting("IMPORT", false);
        m_Host.ReinitTables();
    }
    catch (...)
    {
        error = std::current_exception();
    }
    m_Properties.ResumeViews();
    if (error)
        std::rethrow_exception(error);
}

void TStageMachine::SuccessWriteOperationStatusCallback()
{
    // Both success paths reopen writing, clear the import flag and end the sequence before their
    // follow-up work.
    m_Settings.SetSetting("IMPORT", false);
    m_Settings.SetSetting("ENABLE_WRITE", true);
    ResetReadWriteOperationStatus();
    // After a write, the module's properties are copied to the mirror.
    m_Properties.CopyModulePropertiesToMirror();
}

void TStageMachine::SuccessReadOperationStatusCallback()
{
    m_Settings.SetSetting("IMPORT", false);
    m_Settings.SetSetting("ENABLE_WRITE", true);
    ResetReadWriteOperationStatus();
    // -1 asks about a modem FOTA update, and 1 starts event following. Afterwards the value
    // returns to -1, so a post-operation runs once.
    const int postOperation = m_Settings.Setting("READ_WRITE_OPERATION_POST_OP").AsInteger();
    if (postOperation == -1)
    {
        const QString version = m_Properties.PropertyText("FOTA:CFG.VER");
        QString comment;
        // Skipped when the module reports no FOTA version or no FOTA link is set. The comment
        // comes base64-encoded and is decoded as UTF-8 for the question.
        if (!version.isEmpty() && m_FotaLink && m_FotaLink->HasModemFotaUpdate(version, comment))
        {
            const QString question =
                FormatText(LangText("ModemHasFotaUpdate"), {TBase64Encoder::DecodeUTF8(comment.toLatin1())});
            if (UiLink().ShowQuestion(question) == MessageResultYes)
                m_FotaLink->SendModemFotaUpdate();
        }
    }
    else if (postOperation == 1 && m_EventFollowLink)
        m_EventFollowLink->FollowEvents();
    m_Settings.SetSetting("READ_WRITE_OPERATION_POST_OP", -1);
}

// ---------------------------------------------------------------------------------------------
// Sequences and their jobs

TCallbackProcedure TStageMachine::StageCallback(TCallbackProcedure callback)
{
    // An empty callback stays empty, so callers can still test it.
    if (!callback)
        return {};
    // The sequence is captured when the callback is wrapped, not when it runs.
    const quint64 sequence = m_StageSequence;
    return [this, sequence, callback = std::move(callback)] {
        const QString sender = QStringLiteral("StageCallback (dmMain)");
        if (sequence != m_StageSequence)
        {
            LogLine(ltWarning, sender, "A callback of a read or write that has ended was passed over.");
            return;
        }
        // An exception ends the stage here instead of leaving the callback.
        try
        {
            callback();
        }
        catch (...)
        {
            EndStageOnError(sender, ExceptionText(std::current_exception()));
        }
    };
}

void TStageMachine::EndStageOnError(const QString& sender, const QString& what)
{
    LogLine(ltError, sender, what);
    try
    {
        // Tries the full reset first. If that throws, it falls back to zeroing the counter and
        // resuming the views, and logs each failure.
        ResetOperationStatusCallback();
    }
    catch (...)
    {
        LogLine(ltError, sender, ExceptionText(std::current_exception()));
        try
        {
            ResetReadWriteOperationStatus();
        }
        catch (...)
        {
            LogLine(ltError, sender, "The read/write counter could not be reset.");
        }
        m_Properties.ResumeViews();
    }
    // The error's own words are in the log; the user reads that it was not one the program expects.
    UiLink().ShowError(FormatText(LangText("ReadWriteStageFailed"), {LangText("UnexpectedErrorReason")}));
}

bool TStageMachine::QueueBoundJob(const TJob& job, const QString& sender)
{
    // When the job cannot be queued, neither callback will ever run, so the failure path runs at
    // once; without one, the counter is zeroed.
    if (QueueJob(job, sender))
        return true;
    // Neither callback will run: the stage fails here.
    if (job.CallbackProcedureCaseOfFailure)
        job.CallbackProcedureCaseOfFailure();
    else
        ResetReadWriteOperationStatus();
    return false;
}

bool TStageMachine::QueueStageJob(TJob job, const QString& sender)
{
    job.CallbackProcedure = StageCallback(std::move(job.CallbackProcedure));
    // A stage without a failure callback still ends when its job fails.
    if (!job.CallbackProcedureCaseOfFailure)
        job.CallbackProcedureCaseOfFailure = [this] { ResetReadWriteOperationStatus(); };
    job.CallbackProcedureCaseOfFailure = StageCallback(std::move(job.CallbackProcedureCaseOfFailure));
    return QueueBoundJob(job, sender);
}

void TStageMachine::RegisterTableStage(TConfigTable table, const TTableStage& stage)
{
    m_TableStages[size_t(table)] = stage;
}

bool TStageMachine::RunReadWriteStage()
{
    const QString sender = QStringLiteral("RunReadWriteStage (dmMain)");
    const int type = m_Settings.Setting(TypeField).AsInteger();
    const int status = m_Settings.Setting(StatusField).AsInteger();
    // Only a set type with an odd positive status starts a stage; an even status means a job is
    // still running. Example: type 1 and status 5 start stage 5 of the write, while status 6
    // starts nothing.
    if (type != -1 && status > 0 && status % 2 == 1)
    {
        try
        {
            StartStage(StageTable::Find(type, status), status);
        }
        catch (...)
        {
            EndStageOnError(sender, ExceptionText(std::current_exception()));
        }
    }
    // After a sequence ends (counter 0), the type returns to -1 so no stale type remains.
    if (m_Settings.Setting(TypeField).AsInteger() != -1 && m_Settings.Setting(StatusField).AsInteger() == 0)
        m_Settings.SetSetting(TypeField, -1);
    // True while a sequence is still running.
    return m_Settings.Setting(StatusField).AsInteger() != 0;
}

void TStageMachine::StartStage(const TStage& stage, int status)
{
    const QString sender = QStringLiteral("RunReadWriteStage (dmMain)");
    if (stage.Kind == TStageKind::None)
    {
        // An unknown status ends the sequence instead of stalling it.
        LogLine(ltError, sender, "No stage has status " + QString::number(status) + "; the sequence ends.");
        ResetReadWriteOperationStatus();
        return;
    }
    const TTableStage& registered = m_TableStages[size_t(stage.Table)];
    const bool tableStage = stage.Kind == TStageKind::ReadTable || stage.Kind == TStageKind::WriteTable;
    const bool missing = stage.Kind == TStageKind::ReadTable ? !registered.Read : !registered.Memdata;
    // A stage skipped for this variant, or a table stage whose table has no registered reader or
    // table, moves on to the next odd status without a job.
    if (stage.SkippedFor(m_Settings.Setting("IS_WIFI_VERSION").AsBoolean()) || (tableStage && missing))
    {
        SetOperationStatus(status + 2);
        return;
    }
    switch (stage.Kind)
    {
    case TStageKind::ReadProperties:
        m_Host.StartReadProperties();
        break;
    case TStageKind::ReadTable:
        registered.Read();
        break;
    case TStageKind::FinishRead:
        if (registered.Read)
            registered.Read();
        else
        {
            StepOperationStatusCallback();
            SuccessReadOperationStatusCallback();
        }
        break;
    case TStageKind::ResetTables:
        ResetTables();
        break;
    case TStageKind::WriteTable: {
        const TTableWriteInfo& info = StageTable::WriteInfo(stage.Table);
        // Each write stage sends all of its table's changes, stepping the counter on success and
        // ending the sequence on failure.
        WriteMemdata(
            info.ModuleTable, info.KeyField, LangText(info.ProgressConst), *registered.Memdata,
            [this] { StepOperationStatusCallback(); }, [this] { ResetOperationStatusCallback(); }, wmAll);
        break;
    }
    case TStageKind::WriteProperties:
        m_Host.StartWriteProperties();
        break;
    case TStageKind::None:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Tables

QStringList TStageMachine::TablesToReset() const
{
    // Only the tables whose write stage will add their rows again are emptied: a table without its
    // data module has its write stage skipped, and emptying it would lose the module's rows. With
    // every data module there (as in the program) these are all the tables of the write.
    const bool wifi = m_Settings.Setting("IS_WIFI_VERSION").AsBoolean();
    QStringList tables;
    // The last table depends on the variant: APList for Wi-Fi, VoiceCaptions otherwise.
    for (const TConfigTable table : {TConfigTable::Schemes, TConfigTable::Inputs, TConfigTable::InEvents,
                                     TConfigTable::ServiceEvents, TConfigTable::AdminPermissions, TConfigTable::UevCfg,
                                     wifi ? TConfigTable::APList : TConfigTable::VoiceCaptions})
        if (m_TableStages[size_t(table)].Memdata)
            tables.append(StageTable::WriteInfo(table).ModuleTable);
    return tables;
}

void TStageMachine::PlanWrite()
{
    // The plan is tied to the current sequence, and WriteProgress ignores it once the sequence
    // changes.
    m_WritePlan.fill(0);
    m_WritePlanSequence = m_StageSequence;
    const bool import = m_Settings.Setting("IMPORT").AsBoolean();
    const bool wifi = m_Settings.Setting("IS_WIFI_VERSION").AsBoolean();
    // Walks the write stages (type 1) at statuses 1, 3, 5 and onward; slot status / 2 holds each
    // stage's lines. Example: status 5 uses slot 2.
    for (int status = 1; status <= StageTable::LastWriteStatus; status += 2)
    {
        const TStage stage = StageTable::Find(1, status);
        int& lines = m_WritePlan[size_t(status / 2)];
        if (stage.SkippedFor(wifi))
            continue;
        // A reset sends one job but counts one unit per table, and only on an import.
        if (stage.Kind == TStageKind::ResetTables && import)
            lines = int(TablesToReset().size());
        else if (stage.Kind == TStageKind::WriteTable)
        {
            if (TMemData* memdata = m_TableStages[size_t(stage.Table)].Memdata)
            {
                const TTableChanges changes =
                    TableWriter::Build(*memdata, StageTable::WriteInfo(stage.Table).KeyField, wmAll, import);
                // A refused table sends nothing, so it counts 0.
                lines = changes.Refused ? 0 : int(changes.Lines.size());
            }
        }
        else if (stage.Kind == TStageKind::WriteProperties)
        {
            QString todo;
            QString refused;
            QString reason;
            if (m_Properties.BuildModulePropertiesCommand(todo, refused, reason))
                lines = int(todo.split(QLatin1Char('\r'), Qt::SkipEmptyParts).size());
        }
    }
}

bool TStageMachine::WriteProgress(int jobPosition, int& position, int& max) const
{
    const int status = m_Settings.Setting("READ_WRITE_OPERATION_STATUS").AsInteger();
    // An even status: the job of stage status / 2 (counted from 1) runs.
    const size_t stage = size_t(status / 2) - 1;
    if (m_Settings.Setting("READ_WRITE_OPERATION_TYPE").AsInteger() != 1 || status < 2 || status % 2 != 0 ||
        stage >= m_WritePlan.size() || m_WritePlanSequence != m_StageSequence)
        return false;
    const int total = std::accumulate(m_WritePlan.begin(), m_WritePlan.end(), 0);
    if (total <= 0)
    {
        // Nothing to send: the bar moves with the stages.
        position = int(stage);
        max = int(m_WritePlan.size());
        return true;
    }
    // The lines of the earlier stages, plus this job's position clamped to its own count. Example:
    // plan {2,0,5,3} and status 6 give index 2, and a jobPosition of 7 gives 2+0+5 = 7 of 10.
    position = std::accumulate(m_WritePlan.begin(), m_WritePlan.begin() + long(stage), 0) +
               std::clamp(jobPosition, 0, m_WritePlan[stage]);
    max = total;
    return true;
}

void TStageMachine::ResetTables()
{
    // The first stage of every write: the lines of the whole write are counted for its progress.
    PlanWrite();
    StepOperationStatusCallback();
    if (!m_Settings.Setting("IMPORT").AsBoolean())
    {
        // Without an import, a second step ends this stage with no job sent.
        StepOperationStatusCallback();
        return;
    }
    const QStringList tables = TablesToReset();
    if (tables.isEmpty())
    {
        // An empty table list also ends the stage without a job.
        StepOperationStatusCallback();
        return;
    }
    TJob job;
    job.JobType = jtReset;
    // One reset job names every table, separated by ";".
    job.Todo = tables.join(QLatin1Char(';'));
    job.CallbackProcedure = [this] { StepOperationStatusCallback(); };
    job.CallbackProcedureCaseOfFailure = [this] { ResetOperationStatusCallback(); };
    job.ProgressbarText = LangText("ResetTables");
    QueueStageJob(job, "ResetTables (dmMain)");
}

void TStageMachine::WriteMemdata(const QString& table, const QString& keyField, const QString& progressbarText,
                                 TMemData& memdata, const TCallbackProcedure& callbackProcedure,
                                 const TCallbackProcedure& callbackProcedureCaseOfFailure, TWriteMode writeMode)
{
    // The counter becomes even before building, so a refusal below resets it from the running
    // state.
    StepOperationStatusCallback();
    const bool import = m_Settings.Setting("IMPORT").AsBoolean();
    const TTableChanges changes = TableWriter::Build(memdata, keyField, writeMode, import);
    if (changes.Refused)
    {
        // The value may be a secret: only the table and the field are named.
        LogLine(ltError, WriteSender,
                table + "." + changes.RefusedField + " was refused, nothing was sent: " + changes.Reason);
        // Nothing is sent and the row changes stay, so the user can correct the value and write
        // again.
        ResetReadWriteOperationStatus();
        const QString row = TableWriter::RefusedRowText(changes);
        UiLink().ShowError(changes.KeyRefused
                               ? FormatText(LangText("TableKeyRefused"), {table, row, changes.RefusedField})
                               : FormatText(LangText("TableValueNotSent"), {table, row, changes.RefusedField}));
        return;
    }
    for (const QString& line : changes.Lines)
        LogLine(ltDebug, WriteSender, TLogMask::MaskSecrets("TODO: " + line));

    TJob job;
    job.JobType = jtMultiTodo;
    job.Table = table;
    job.Todo = changes.Lines.join(QLatin1Char('\r'));
    job.ProgressbarText = progressbarText;
    // The job's failure reports how many lines the module took, in the job's own result: the data
    // slot's shared result may hold another job's answer by then.
    const auto result = std::make_shared<TJobResult>();
    job.Result = result;
    // The row states follow what the module took, also when the sequence has ended meanwhile.
    const auto rows = std::make_shared<const std::vector<TBookmark>>(changes.Rows);
    // A raw pointer: the table has to outlive the queued job.
    TMemData* target = &memdata;
    const TCallbackProcedure succeeded = StageCallback(callbackProcedure);
    // Both callbacks pass the sequence check; a missing failure callback becomes a counter reset.
    const TCallbackProcedure failed =
        StageCallback(callbackProcedureCaseOfFailure ? callbackProcedureCaseOfFailure
                                                     : TCallbackProcedure([this] { ResetReadWriteOperationStatus(); }));
    job.CallbackProcedure = [target, rows, keyField, import, succeeded] {
        // A failure to mark rows is logged, and the stage callback still runs so the sequence
        // advances.
        try
        {
            TableWriter::MarkDone(*target, *rows, keyField);
            if (import)
                TableWriter::DropDeleted(*target);
        }
        catch (const std::exception& e)
        {
            LogLine(ltError, WriteSender, QString::fromUtf8(e.what()));
        }
        if (succeeded)
            succeeded();
    };
    job.CallbackProcedureCaseOfFailure = [target, rows, keyField, table, failed, result] {
        bool number = false;
        // Example: result text "3" with 5 rows marks the first 3 done, a "9" is capped at 5, and
        // "0", non-numeric text or no result marks none.
        const int reported = result->Given ? result->Text.toInt(&number) : 0;
        const size_t done = number && reported > 0 ? std::min(size_t(reported), rows->size()) : 0;
        if (done > 0)
        {
            LogLine(ltWarning, WriteSender,
                    QString::number(done) + " of " + QString::number(rows->size()) + " lines of " + table +
                        " were carried out before the failure; their rows are marked done.");
            try
            {
                TableWriter::MarkDone(*target, std::vector<TBookmark>(rows->begin(), rows->begin() + long(done)),
                                      keyField);
            }
            catch (const std::exception& e)
            {
                LogLine(ltError, WriteSender, QString::fromUtf8(e.what()));
            }
        }
        else
            LogLine(ltWarning, WriteSender,
                    "None of the " + QString::number(rows->size()) + " lines of " + table +
                        " was carried out; its rows keep their changes.");
        if (failed)
            failed();
    };
    // The callbacks are already wrapped, so QueueBoundJob is used, not QueueStageJob.
    QueueBoundJob(job, WriteSender);
}

void TStageMachine::ReadMemdata(const QString& table, TMemData& memdata, const QStringList& fieldNames,
                                const QString& progressbarText)
{
    const QString sender = QStringLiteral("ReadMemdata (dmMain)");
    // Steps to the even "running" status before the job is queued.
    StepOperationStatusCallback();
    TJob job;
    job.JobType = jtSelect;
    job.Table = table;
    job.ProgressbarText = progressbarText;
    TMemData* target = &memdata;
    job.CallbackProcedure = [this, target, table, fieldNames, sender] {
        // Reads the data slot's shared result when the callback runs; with no slot the reply is
        // empty and no rows are filled.
        TDataSlot* slot = g_DataSlot.load();
        const QString reply = slot ? slot->ResultText() : QString();
        const int rows = TableReply::Fill(*target, TableReply::Rows(reply), fieldNames, sender);
        LogLine(ltDebug, sender, table + ": " + QString::number(rows) + " rows read.");
        StepOperationStatusCallback();
    };
    job.CallbackProcedureCaseOfFailure = [this] { ResetOperationStatusCallback(); };
    // QueueStageJob wraps both callbacks, so a late reply from an ended sequence fills nothing.
    QueueStageJob(job, sender);
}
