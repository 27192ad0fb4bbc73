#pragma once

#include "platform/TInputLimits.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// Raised by the in-memory table for a use it cannot carry out: a value its field cannot take, a
// write outside an edit, an operation on a closed table. Texts name tables and fields, never values.
class EMemDataError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class TFieldType : std::uint8_t
{
    Integer = 1, // signed 32-bit
    String = 2,  // text; the size limits editors, never the stored value
    Boolean = 3,
    Float = 4,    // double
    DateTime = 5, // local date and time, whole milliseconds
};

enum class TDataSetState
{
    Inactive,
    Browse,
    Edit,
    Insert,
    CalcFields, // inside OnCalcFields: only calculated fields may be written
    Filter,     // inside OnFilterRecord: fields read the row being tested
};

class TMemData;

// How a table holds a date-time: the wall-clock time in milliseconds (Julian day * 86400000 plus
// the milliseconds of the day), with no time zone, so that storing, sorting and the text and
// binary forms need no time-zone look-up. The fields hand out and take QDateTime in local time.
struct TWallClock
{
    qint64 ms = 0;
    friend bool operator==(const TWallClock& a, const TWallClock& b) { return a.ms == b.ms; }
};
Q_DECLARE_METATYPE(TWallClock)

// One column of a table. Its value accessors read and write the table's active row: the current
// row, or inside a filter or calculation handler the row being handled.
class TMemField
{
public:
    TMemField(const TMemField&) = delete;
    TMemField& operator=(const TMemField&) = delete;

    const QString& FieldName() const { return m_Name; }
    TFieldType DataType() const { return m_Type; }
    int Size() const { return m_Size; }
    int Index() const { return m_Index; }
    bool Calculated() const { return m_Calculated; }
    TMemData& DataSet() const { return *m_Table; }

    int Tag() const { return m_Tag; }
    void SetTag(int tag) { m_Tag = tag; }
    // The column caption of grids; the field name when none was set.
    QString DisplayLabel() const { return m_DisplayLabel.isEmpty() ? m_Name : m_DisplayLabel; }
    void SetDisplayLabel(const QString& label);
    // Hidden fields are left out of grids and of the ".mds" text form.
    bool Visible() const { return m_Visible; }
    void SetVisible(bool visible);
    // Grids and bound editors do not change a read-only field; code still may.
    bool ReadOnly() const { return m_ReadOnly; }
    void SetReadOnly(bool readOnly) { m_ReadOnly = readOnly; }

    QVariant Value() const; // null is an invalid QVariant
    bool IsNull() const { return !Value().isValid(); }
    QString AsString() const; // the text form (see TextOf); empty for null
    qint32 AsInteger() const; // 0 for null
    double AsFloat() const;   // 0 for null
    bool AsBoolean() const;   // false for null
    QDateTime AsDateTime() const;

    // Assignments need the table in edit or insert state (calculated fields: inside OnCalcFields).
    // The value is converted to the field's type (EMemDataError when it cannot be); then calculated
    // fields are refreshed and OnChange runs, on every assignment.
    void SetValue(const QVariant& value);
    void SetAsString(const QString& text) { SetValue(text); }
    void SetAsInteger(qint32 value) { SetValue(value); }
    void SetAsFloat(double value) { SetValue(value); }
    void SetAsBoolean(bool value) { SetValue(value); }
    void SetAsDateTime(const QDateTime& value) { SetValue(value); }
    void Clear() { SetValue(QVariant()); }

    // Converts a value to what this field stores (an invalid QVariant for null; a TWallClock for a
    // date-time). Text follows the text form: empty is null; integers decimal; Booleans
    // "True"/"False" in any case; floats with "." or "," as decimal separator; date-times as
    // DateTimeText writes them.
    QVariant Convert(const QVariant& value) const;
    // The text form of a value of this field (as stored or as Value gives it).
    QString TextOf(const QVariant& value) const;

    std::function<void(TMemField&)> OnChange;

private:
    friend class TMemData;
    TMemField(TMemData* table, QString name, TFieldType type, int size, int tag, bool calculated, int index);

    TMemData* m_Table;
    QString m_Name;
    TFieldType m_Type;
    int m_Size;
    int m_Tag;
    bool m_Calculated;
    int m_Index;
    QString m_DisplayLabel;
    bool m_Visible = true;
    bool m_ReadOnly = false;
};

// Text forms shared by the fields and the ".mds" form.
namespace MemDataText
{
// "2024.05.01. 14:05:09"; the date alone ("2024.05.01.") at midnight. 24-hour, no milliseconds.
QString DateTimeText(const QDateTime& value);
// Reads what DateTimeText writes; an invalid QDateTime when the text is not of that form.
QDateTime ParseDateTime(const QString& text);
// General format, up to 15 significant digits, the user's decimal separator, no thousands
// separators.
QString FloatText(double value);
// Accepts "." and "," as decimal separator; false when the text is not a number.
bool ParseFloat(const QString& text, double* value);
QChar DecimalSeparator();
} // namespace MemDataText

// Receives the changes of a table's shown rows (positions are 0-based rows of the filtered and
// sorted view). Nothing is reported while the table's controls are disabled; a table changed
// meanwhile reports one reset when they are enabled again.
class TMemDataListener
{
public:
    virtual ~TMemDataListener() = default;
    virtual void MemDataBeginReset() = 0;
    virtual void MemDataEndReset() = 0;
    virtual void MemDataBeginInsert(int row) = 0;
    virtual void MemDataEndInsert() = 0;
    virtual void MemDataBeginRemove(int row) = 0;
    virtual void MemDataEndRemove() = 0;
    // The row at from moves so that it ends up at to.
    virtual void MemDataBeginMove(int from, int to) = 0;
    virtual void MemDataEndMove() = 0;
    virtual void MemDataRowsChanged(int first, int last) = 0;
    virtual void MemDataHeaderChanged() = 0;
    virtual void MemDataCurrentChanged(int row) = 0;
    virtual void MemDataDestroyed() = 0;
};

struct TSortField
{
    QString name;
    bool descending = false;
};

// A remembered row; valid while that row exists and is shown.
struct TBookmark
{
    int row = -1;
    quint64 serial = 0;
    bool IsNull() const { return row < 0; }
};

// The in-memory table: typed nullable fields in declaration order, a current row with append, edit,
// post, cancel and delete, handlers for new rows, field changes, posts, filtering and calculated
// fields, a stable sort, bookmarks, record numbers, nesting DisableControls and a binary form.
// Rows are stored in one contiguous array of cells; filtering and sorting work on lists of row
// indices. Main thread only.
class TMemData
{
public:
    explicit TMemData(QString name = {});
    ~TMemData();
    TMemData(const TMemData&) = delete;
    TMemData& operator=(const TMemData&) = delete;

    const QString& Name() const { return m_Name; }

    // Field definitions change only while the table is closed (or has no fields yet).
    TMemField& AddField(const QString& name, TFieldType type, int size = 0, int tag = 0);
    TMemField& AddCalculatedField(const QString& name, TFieldType type, int size = 0);
    void RemoveFields();
    int FieldCount() const { return static_cast<int>(m_Fields.size()); }
    TMemField& Field(int index) const { return *m_Fields.at(static_cast<size_t>(index)); }
    // Field names match without regard to case.
    TMemField* FindField(const QString& name) const;
    TMemField& FieldByName(const QString& name) const; // EMemDataError when missing

    // Makes room for this many rows in all (before a bulk load).
    void ReserveRows(int rows);

    // Opening gives an empty table; closing drops every row.
    void Open();
    void Close();
    bool Active() const { return m_State != TDataSetState::Inactive; }
    TDataSetState State() const { return m_ScopeRow >= 0 ? m_ScopeState : m_State; }
    bool Editing() const { return m_State == TDataSetState::Edit || m_State == TDataSetState::Insert; }

    // Navigation posts a pending edit first.
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return m_Eof; }
    bool Bof() const { return m_Bof; }
    // 1-based position of the current row among the shown rows; 0 when there is none.
    int RecNo() const;
    void SetRecNo(int recNo);
    int RecordCount() const; // shown rows
    bool IsEmpty() const { return RecordCount() == 0; }
    // Moves to the first shown row whose fields hold the values; false (and no move) when none does.
    bool Locate(const QString& fieldName, const QVariant& value);
    bool Locate(const QStringList& fieldNames, const QVariantList& values);

    // Append adds a row at the end, runs OnNewRecord and leaves it in insert state. Edit on an empty
    // table appends. Post ends an edit or insert (and is nothing otherwise): the row takes its sorted
    // place and is hidden when the filter refuses it; AfterPost runs. Cancel drops an insert or
    // restores the values an edit started from. Delete drops the current row (an insert is
    // cancelled); the cursor goes to the following row, or to the last one with Eof set.
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Posts a pending edit or insert.
    void CheckBrowseMode();

    TBookmark GetBookmark() const;
    bool BookmarkValid(const TBookmark& bookmark) const;
    // Posts a pending edit; false (and no move) when the bookmark is not valid.
    bool GotoBookmark(const TBookmark& bookmark);

    // Rows are shown when Filtered is set and OnFilterRecord accepts them (or it is not set).
    // Filtering is applied to a row when it is posted; SetFiltered and Refilter apply it to all.
    std::function<bool(TMemData&)> OnFilterRecord;
    void SetFiltered(bool filtered);
    bool Filtered() const { return m_Filtered; }
    void Refilter();

    // Rows are kept in this order; equal keys keep the order in which their rows were added.
    void SetSortFields(const std::vector<TSortField>& fields);
    const std::vector<TSortField>& SortFields() const { return m_SortFields; }

    std::function<void(TMemData&)> OnNewRecord;
    std::function<void(TMemData&)> AfterPost;
    // Sets the calculated fields of the active row; runs for a row when it is added, changed or
    // posted, and for every row on RefreshCalcFields.
    std::function<void(TMemData&)> OnCalcFields;
    void RefreshCalcFields();

    // Nesting; while disabled, listeners hear nothing, and a table changed meanwhile reports one
    // reset when the outermost EnableControls runs.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_DisableCount > 0; }
    void AddListener(TMemDataListener* listener);
    void RemoveListener(TMemDataListener* listener);

    // Binary form: a magic word, a version, the stored (not calculated) fields' names, types and
    // sizes, then every row. Loading replaces the rows only when the whole input is good; the rows go
    // to fields of the same name (when the table has no fields, they are made from the input), no
    // handler but OnCalcFields runs, and the cursor is on the first row.
    QByteArray SaveToBinary();
    // The program's own bytes (a copy, the rows kept before a change): only their form is checked.
    [[nodiscard]] bool LoadFromBinary(const QByteArray& data, QString* errorText = nullptr);
    // Bytes from outside: also the field and row counts against the limits, before any row is
    // built; the error names the table and the limit.
    [[nodiscard]] bool LoadFromBinary(const QByteArray& data, const TInputLimits& limits, QString* errorText = nullptr);
    // Written atomically, readable by the owner only.
    [[nodiscard]] bool SaveToBinaryFile(const QString& fileName, QString* errorText = nullptr);
    // A file from outside, within the limits.
    [[nodiscard]] bool LoadFromBinaryFile(const QString& fileName, QString* errorText = nullptr,
                                          const TInputLimits& limits = {});

    // Reading shown rows without moving the cursor (the grid model, the text form): the value as
    // Value gives it, and its text form.
    QVariant ViewValue(int viewRow, int fieldIndex) const;
    QString ViewText(int viewRow, int fieldIndex) const;
    TBookmark ViewBookmark(int viewRow) const;
    // The shown row a bookmark stands for; -1 when it is not valid (its row gone or not shown).
    int ViewRow(const TBookmark& bookmark) const;
    int CurrentViewRow() const; // -1 when there is none

private:
    friend class TMemField;
    class TActiveRowScope;

    bool LoadBinary(const QByteArray& data, const TInputLimits* limits, QString* errorText);

    void CheckActive() const;
    int ActiveRow() const { return m_ScopeRow >= 0 ? m_ScopeRow : m_Current; }
    QVariant CellValue(int fieldIndex) const;
    void SetCellValue(TMemField& field, const QVariant& value);
    QVariant& Cell(int row, int field) { return m_Cells[static_cast<size_t>(row) * m_Fields.size() + field]; }
    const QVariant& Cell(int row, int field) const
    {
        return m_Cells[static_cast<size_t>(row) * m_Fields.size() + field];
    }

    int NewRow();
    void FreeRow(int row);
    void ClearRows();
    bool Accepts(int row) const;
    bool HasSort() const { return !m_SortKeys.empty(); }
    bool SortsBefore(int a, int b) const;
    void InvalidateView();
    void EnsureView() const;
    int SortedPosition(int row) const; // in m_View, which does not hold row
    int ViewPosition(int row) const;   // -1 when not shown
    void SetCurrent(int viewPos, bool notify = true);
    bool PrepareMove(); // false (and no current row) when no row is shown
    void MoveTo(int viewPos, bool bof, bool eof);
    void SetNoCurrent(bool notify = true);
    void ChangeView();
    void CalculateRow(int row);
    bool Notifying() const { return m_DisableCount == 0 && !m_Listeners.empty(); }
    void MarkChanged() { m_ChangedWhileDisabled = true; }
    void BeginReset();
    void EndReset();
    void NotifyRowsChanged(int first, int last);
    void NotifyCurrent();
    void RemoveFromOrder(int row);
    void EraseFromView(int pos); // told to the listeners
    void PlaceAfterPost(int row, bool wasInsert, bool notify);
    void RestoreEditBackup();
    template <class TCall> void ForListeners(TCall call);

    QString m_Name;
    std::vector<std::unique_ptr<TMemField>> m_Fields;
    QHash<QString, int> m_FieldIndex;      // lower-case name -> index
    QHash<QString, int> m_FieldIndexExact; // name as declared -> index
    std::vector<int> m_CalcFields;
    std::vector<std::pair<int, bool>> m_SortKeys; // field index, descending
    std::vector<TSortField> m_SortFields;

    std::vector<QVariant> m_Cells; // row-major, one cell per field
    std::vector<quint64> m_Serial; // per row slot; 0 = free
    std::vector<int> m_FreeRows;
    quint64 m_NextSerial = 1;
    std::vector<int> m_Order; // live rows in the order they were added

    mutable std::vector<int> m_View; // shown rows: filtered, sorted
    mutable bool m_ViewValid = true;
    mutable int m_CurPos = -1;  // place of m_Current in m_View, while the view is valid
    mutable int m_Current = -1; // row slot of the cursor
    int m_ScopeRow = -1;        // row handled by OnFilterRecord or OnCalcFields; -1 outside them
    TDataSetState m_ScopeState = TDataSetState::Browse;
    int m_EditingRow = -1; // row in edit or insert state
    bool m_Inserting = false;
    int m_RowBeforeInsert = -1;
    quint64 m_SerialBeforeInsert = 0;
    std::vector<QVariant> m_EditBackup;
    bool m_Eof = true;
    bool m_Bof = true;
    TDataSetState m_State = TDataSetState::Inactive;
    bool m_Filtered = false;

    int m_DisableCount = 0;
    bool m_ChangedWhileDisabled = false;
    bool m_MovedWhileDisabled = false;
    std::vector<TMemDataListener*> m_Listeners;
};

// Disables a table's controls for the life of the object.
class TControlsDisabled
{
public:
    explicit TControlsDisabled(TMemData& table) : m_Table(table) { m_Table.DisableControls(); }
    ~TControlsDisabled() { m_Table.EnableControls(); }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

private:
    TMemData& m_Table;
};
