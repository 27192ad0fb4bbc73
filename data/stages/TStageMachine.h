#pragma once

#include "connection/JobTypes.h"
#include "data/TStageLinks.h"
#include "data/TStageTable.h"
#include "data/TTableWriter.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class TMainSettings;
class TMemData;
class TPropertyTable;

// What the stage machine asks of the data module it serves: the stages of the property row, and
// the tables put back when a read fails.
class TStageHost
{
public:
    virtual ~TStageHost() = default;
    // The first read stage: the tables reinitialised (without the status module), then "CFG" read.
    virtual void StartReadProperties() = 0;
    // The last write stage: the parameters changed since the last read or write.
    virtual void StartWriteProperties() = 0;
    // A read failed: the tables go back to their state before any read.
    virtual void ReinitTables() = 0;
};

// A module table's part in the sequences, given by the data module that holds it.
struct TTableStage
{
    // The read stage: raises the counter and queues its job (ReadMemdata does both).
    std::function<void()> Read;
    // The table the write stage sends (StageTable::WriteInfo names the module's table and key).
    TMemData* Memdata = nullptr;
};

// The read and write sequences of the module's configuration: one module job per stage, driven by
// the read/write timer. A stage raises READ_WRITE_OPERATION_STATUS of the settings row from odd to
// even when it queues its job, its success callback raises it again, its failure ends the sequence
// (0). Every sequence has a number: a change of the counter that no stage of the running sequence
// made (the window starting a sequence, a cancel) begins a new one, and the callbacks of an older
// sequence change no stage state. It also holds the table writer's job and what ends a read and a
// write. Main thread only; job callbacks arrive there through the data slot.
class TStageMachine
{
public:
    TStageMachine(TMainSettings& settings, TPropertyTable& properties, TStageHost& host);
    TStageMachine(const TStageMachine&) = delete;
    TStageMachine& operator=(const TStageMachine&) = delete;

    // The built-in texts of the stages' messages.
    static void RegisterTexts();

    // READ_WRITE_OPERATION_STATUS += 1; also the success callback of a stage's job. Nothing while
    // the counter is 0 (no sequence runs).
    void StepOperationStatusCallback();
    // READ_WRITE_OPERATION_STATUS := 0.
    void ResetReadWriteOperationStatus();
    // Failure callback of every stage: the sequence stops (0). A failed read clears ENABLE_WRITE,
    // EVENTS_FOLLOW and IMPORT and reinitialises the tables without the status module; a failed
    // write (type 1) keeps the tables, their row states, ENABLE_WRITE and IMPORT, so the write can
    // be repeated. The property views suspended by the read are resumed.
    void ResetOperationStatusCallback();
    // The last write stage succeeded: IMPORT off, writing on, the mirror refreshed. (Each table's
    // row states were reset when its own stage succeeded.)
    void SuccessWriteOperationStatusCallback();
    // The read ended: IMPORT off, writing on; then the modem firmware offer or event following
    // (READ_WRITE_OPERATION_POST_OP).
    void SuccessReadOperationStatusCallback();
    // The first write stage: with IMPORT, empties the module tables whose write stage will run;
    // without it the stage is passed over.
    void ResetTables();
    // The table writer: one multi-todo job with the table's change lines (TableWriter). A table that
    // cannot be sent is refused before anything is sent, with a message naming table and field; the
    // rows keep their states and the sequence ends. When the job succeeds the table's row states are
    // reset; when it fails the rows of the lines the module took (as the job itself reports them, in
    // its own TJobResult) are marked done.
    void WriteMemdata(const QString& table, const QString& keyField, const QString& progressbarText, TMemData& memdata,
                      const TCallbackProcedure& callbackProcedure,
                      const TCallbackProcedure& callbackProcedureCaseOfFailure, TWriteMode writeMode);

    // One tick of the read/write timer: starts the stage that the type and the odd status name, or
    // skips it (+2) when the variant or a missing data module leaves it out; an even status waits.
    // When a sequence is over (type set, status 0) the type returns to -1; IMPORT is left as the
    // sequence's end set it. A stage that throws ends its sequence. True while a sequence runs.
    bool RunReadWriteStage();

    // Until a table is registered its stages are skipped, and ResetTables leaves its module table.
    void RegisterTableStage(TConfigTable table, const TTableStage& stage);
    // The memory table registered for a module table's write stage; nullptr while none is.
    TMemData* RegisteredMemdata(TConfigTable table) const { return m_TableStages[size_t(table)].Memdata; }
    // A read stage of a plain table: the reply's values go to fieldNames in the module's column
    // order (TableReply), every row as read (0); then the counter is raised.
    void ReadMemdata(const QString& table, TMemData& memdata, const QStringList& fieldNames,
                     const QString& progressbarText);
    // Queues a stage's job: its callbacks are bound to the running sequence and end the stage if
    // they throw; when no data slot takes it the stage fails at once. False in that case.
    bool QueueStageJob(TJob job, const QString& sender);
    // The number of the running sequence.
    quint64 StageSequence() const { return m_StageSequence; }
    // The whole write's progress while the job of one of its stages runs with jobPosition of its
    // lines done: the lines the stages before it send and the job's own, of every line the write
    // sends (counted when it began); a write that sends no line counts its stages instead. False
    // while no write runs.
    [[nodiscard]] bool WriteProgress(int jobPosition, int& position, int& max) const;

    void SetModemFotaLink(TModemFotaLink* link) { m_FotaLink = link; }
    void SetEventFollowLink(TEventFollowLink* link) { m_EventFollowLink = link; }

private:
    void SetOperationStatus(int status);
    // callback bound to the running sequence: later it runs only while that sequence runs, and a
    // throw ends the sequence.
    TCallbackProcedure StageCallback(TCallbackProcedure callback);
    void EndStageOnError(const QString& sender, const QString& what);
    void StartStage(const TStage& stage, int status);
    // Queues a job whose callbacks are already bound; when no data slot takes it, its failure
    // callback runs at once.
    bool QueueBoundJob(const TJob& job, const QString& sender);
    // The module tables ResetTables empties: those whose write stage will add their rows again.
    QStringList TablesToReset() const;
    // Counts the lines each stage of the write now beginning will send (m_WritePlan).
    void PlanWrite();

    TMainSettings& m_Settings;
    TPropertyTable& m_Properties;
    TStageHost& m_Host;
    std::array<TTableStage, ConfigTableCount> m_TableStages;
    quint64 m_StageSequence = 1;
    // The lines each write stage sends (by (status - 1) / 2), for the write of sequence
    // m_WritePlanSequence.
    std::array<int, StageTable::LastWriteStatus / 2 + 1> m_WritePlan{};
    quint64 m_WritePlanSequence = 0;
    bool m_OwnStatusChange = false;
    TModemFotaLink* m_FotaLink = nullptr;
    TEventFollowLink* m_EventFollowLink = nullptr;
};
