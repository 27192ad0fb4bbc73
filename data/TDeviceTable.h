#pragma once

#include "data/TStageTable.h"
#include "platform/TMemData.h"
#include "platform/TRecordStatus.h"

#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

class TdmMain;

// Holds the views of one or more tables disabled for its life; nests (each level restores one).
using TViewsOff = TControlsDisabled;

// One module table ("device table") held in a memory table: its read stage, its write stage and the
// editing operations of the table's dialogs. Every device table's data module owns one per table
// and, where the table takes part in the configuration read and write, registers it as a stage.
//
// Read: the counter is raised, a "jtSelect" job is queued (QueueStageJob retries every 10 ms until
// the data slot takes it). Its reply is split as TableReply splits it; each line goes through
// StoreLine with the table's views off. A bad line is skipped or ends the stage, as BadLines says;
// no error leaves the callback: the views come back and the stage ends through the main data
// module's reset, with the message "TableReadFailure" (the table, and why in the user's language:
// "TableReplyFaulty" for a bad line, else "UnexpectedErrorReason"; the error itself is logged). On
// success AfterRead runs and the counter rises.
//
// Write: the registered memory table goes through TdmMain::WriteMemdata with the module table and
// key field that StageTable::WriteInfo names.
class TDeviceTable
{
public:
    // What a reply line that cannot be stored does.
    enum TBadLines
    {
        blSkip, // logged and passed over; the next line is read
        blFail, // logged; the stage fails and the following lines are not read
    };

    struct TBinding
    {
        TConfigTable Table = TConfigTable::Schemes;
        QString ModuleTable;  // "EVSCH"
        QString ReadProgress; // constant of the read's progress text
        QStringList Fields;   // field of value n of a line (the module's row index is not kept); empty: unused
        int MinValues = 0;    // a line with fewer values is bad
        TBadLines BadLines = blSkip;
        QString Sender; // log sender of the reply, "RefreshShemas (dmMain)"
        // Fields whose values no log shows (a password-like value): masked in the reply lines
        // logged here and, through the select job, in the link's logs of the reply.
        QStringList MaskedFields = {};
    };

    // A reply line that cannot be stored.
    struct TBadLine : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    TDeviceTable(TdmMain& main, TMemData& memdata, TBinding binding);
    // The read-failure text; the data slot's "ReadFailure" is a different message.
    static void RegisterTexts();
    virtual ~TDeviceTable() = default;
    TDeviceTable(const TDeviceTable&) = delete;
    TDeviceTable& operator=(const TDeviceTable&) = delete;

    TMemData& Memdata() { return m_Memdata; }
    const TBinding& Binding() const { return m_Binding; }
    TdmMain& Main() { return m_Main; }

    // RegisterTableStage: the read stage (Read) and the write stage (the memory table).
    void RegisterStages();
    // The read stage.
    void Read();
    // The read's success callback: the module's reply (TDataSlot::ResultText) into the table.
    void Refresh();
    // The same from a reply text; throws TBadLine for a bad line under blFail (the rows before it stay).
    void RefreshFrom(const QString& resultText);

    // ---- Editing (main thread; the views' rules of RowState)
    // Posts a pending edit, records the unique names of nameField (when given) and appends a row.
    void Append(const QString& nameField = {});
    // False on an empty table; otherwise a pending edit is posted, the names recorded and the
    // current row put into edit.
    bool Modify(const QString& nameField = {});
    // STATUS becomes status unless it is 1, and the row is posted.
    void Post(TRecordStatus status);
    void Cancel();
    // A row the module never had goes; any other is marked 3 (hidden, sent as a deletion).
    void Delete();

    // An archive's rows have replaced the table's (each row through the field rules, then every
    // loaded field set back to its saved value): brings row states and derived tables in line.
    virtual void AfterArchiveLoad() {}

    // The value positions of MaskedFields in a reply line.
    QList<int> MaskedColumns() const;

    // Value of a field of the main data module's property row; empty when there is none.
    QString Property(const QString& name) const;

protected:
    // Before the lines are stored (views off): opens the table when closed.
    virtual void BeforeRefresh();
    // Stores one line's values (without the module's row index) into a new row and posts it with STATUS 0. Throws
    // TBadLine for a line it cannot store; the row is cancelled.
    virtual void StoreLine(const QStringList& values);
    // After the last line (views still off): goes to the first row.
    virtual void AfterRefresh();
    // After the views are back, before the counter rises.
    virtual void AfterRead() {}
    // A field's value from a reply piece: an integer field takes a number only (TBadLine otherwise).
    static void SetPiece(TMemField& field, const QString& piece);
    // The value SetPiece sets.
    static QVariant PieceValue(const TMemField& field, const QString& piece);
    // The field of value n of a reply line (Binding().Fields), looked up once per reply; nullptr where
    // the value is not kept. LineField throws as FieldByName does for a field the table lacks.
    TMemField* LineField(qsizetype n) const;
    // The table's STATUS field, looked up once per reply; nullptr when it has none.
    TMemField* StatusField() const { return m_StatusField; }

private:
    TdmMain& m_Main;
    TMemData& m_Memdata;
    TBinding m_Binding;
    std::vector<TMemField*> m_LineFields;
    TMemField* m_StatusField = nullptr;
};
