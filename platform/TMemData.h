#pragma once

#include "platform/TInputLimits.h"
#include "platform/TMemCursor.h"
#include "platform/TMemDataNotifier.h"
#include "platform/TMemField.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

struct TSortField
{
    QString name;
    bool descending = false;
};

// The in-memory table: typed nullable fields in declaration order, a current row with append, edit,
// post, cancel and delete, handlers for new rows, field changes, posts, filtering and calculated
// fields, a stable sort, bookmarks, record numbers, nesting DisableControls and a binary form.
// This class is the table's public face and holds its fields and handlers; the rows, the cursor and
// the edit are its cursor's (TMemCursor, with the row store TMemRowStore, the shown rows
// TMemDataView and the handlers' runs TMemRowHandlers), the listeners its notifier's
// (TMemDataNotifier), and the binary form is MemDataBinary's. Main thread only.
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
    // The same for a name written in the code, found without making a string of it (a filter or a
    // calculation asks for its fields by name on every row).
    template <size_t N> TMemField* FindField(const char (&name)[N]) const
    {
        return FindUtf8(QByteArrayView(name, static_cast<qsizetype>(qstrnlen(name, N))));
    }
    template <size_t N> TMemField& FieldByName(const char (&name)[N]) const
    {
        if (TMemField* field = FindField(name))
            return *field;
        return FieldByName(QString::fromUtf8(name, static_cast<qsizetype>(qstrnlen(name, N))));
    }

    // Makes room for this many rows in all (before a bulk load).
    void ReserveRows(int rows) { m_Cursor.ReserveRows(rows); }

    // Opening gives an empty table; closing drops every row.
    void Open() { m_Cursor.Open(); }
    void Close() { m_Cursor.Close(); }
    bool Active() const { return m_Cursor.Active(); }
    TDataSetState State() const { return m_Cursor.State(); }
    bool Editing() const { return m_Cursor.Editing(); }

    // Navigation posts a pending edit first.
    void First() { m_Cursor.First(); }
    void Last() { m_Cursor.Last(); }
    void Next() { m_Cursor.Next(); }
    void Prior() { m_Cursor.Prior(); }
    bool Eof() const { return m_Cursor.Eof(); }
    bool Bof() const { return m_Cursor.Bof(); }
    // 1-based position of the current row among the shown rows; 0 when there is none.
    int RecNo() const { return m_Cursor.RecNo(); }
    void SetRecNo(int recNo) { m_Cursor.SetRecNo(recNo); }
    int RecordCount() const { return m_Cursor.RecordCount(); } // shown rows
    bool IsEmpty() const { return RecordCount() == 0; }
    // Moves to the first shown row whose fields hold the values; false (and no move) when none does.
    bool Locate(const QString& fieldName, const QVariant& value)
    {
        return m_Cursor.Locate(QStringList{fieldName}, QVariantList{value});
    }
    bool Locate(const QStringList& fieldNames, const QVariantList& values)
    {
        return m_Cursor.Locate(fieldNames, values);
    }

    // Append adds a row at the end, runs OnNewRecord and leaves it in insert state. Edit on an empty
    // table appends. Post ends an edit or insert (and is nothing otherwise): the row takes its sorted
    // place and is hidden when the filter refuses it; AfterPost runs. Cancel drops an insert or
    // restores the values an edit started from. Delete drops the current row (an insert is
    // cancelled); the cursor goes to the following row, or to the last one with Eof set.
    void Append() { m_Cursor.Append(); }
    // Append without OnNewRecord: every cell of the new row starts null. For a caller that sets every
    // field of the row itself (a module's reply row), where the new-row defaults would all be overwritten.
    void AppendBlank() { m_Cursor.Append(false); }
    void Edit() { m_Cursor.Edit(); }
    void Post() { m_Cursor.Post(); }
    void Cancel() { m_Cursor.Cancel(); }
    void Delete() { m_Cursor.Delete(); }
    // Posts a pending edit or insert.
    void CheckBrowseMode() { m_Cursor.CheckBrowseMode(); }

    TBookmark GetBookmark() const { return m_Cursor.GetBookmark(); }
    bool BookmarkValid(const TBookmark& bookmark) const { return m_Cursor.BookmarkValid(bookmark); }
    // Posts a pending edit; false (and no move) when the bookmark is not valid.
    bool GotoBookmark(const TBookmark& bookmark) { return m_Cursor.GotoBookmark(bookmark); }

    // Rows are shown when Filtered is set and OnFilterRecord accepts them (or it is not set).
    // Filtering is applied to a row when it is posted; SetFiltered and Refilter apply it to all.
    std::function<bool(TMemData&)> OnFilterRecord;
    void SetFiltered(bool filtered) { m_Cursor.SetFiltered(filtered); }
    bool Filtered() const { return m_Cursor.Filtered(); }
    void Refilter() { m_Cursor.Refilter(); }

    // Rows are kept in this order; equal keys keep the order in which their rows were added.
    void SetSortFields(const std::vector<TSortField>& fields);
    const std::vector<TSortField>& SortFields() const { return m_SortFields; }

    std::function<void(TMemData&)> OnNewRecord;
    std::function<void(TMemData&)> AfterPost;
    // Sets the calculated fields of the active row; runs for a row when it is loaded, posted or
    // cancelled, for a row in an edit when one of them is read after a field of the row changed, and
    // for every row on RefreshCalcFields.
    std::function<void(TMemData&)> OnCalcFields;
    void RefreshCalcFields() { m_Cursor.RefreshCalcFields(); }

    // A look-up table may know keys it does not list (a value stored before the list changed, one
    // the module's edition does not offer): the caption of such a key, empty when it knows none.
    std::function<QString(const QString& key)> UnlistedCaption;

    // Nesting; while disabled, listeners hear nothing, and a table changed meanwhile reports one
    // reset when the outermost EnableControls runs.
    void DisableControls() { m_Notifier.Disable(); }
    void EnableControls();
    bool ControlsDisabled() const { return m_Notifier.Disabled(); }
    void AddListener(TMemDataListener* listener) { m_Notifier.Add(listener); }
    void RemoveListener(TMemDataListener* listener) { m_Notifier.Remove(listener); }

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

    // Replaces every row by rows parsed for this table (a store of its columns' types) as if they were
    // appended one by one with no handler but OnCalcFields: the listeners hear one reset, and the
    // cursor is on the last row added (the last shown row when that one is hidden).
    void TakeRows(TMemRowStore&& rows);

    // Reading shown rows without moving the cursor (the grid model, the text form): the value as
    // Value gives it, and its text form.
    QVariant ViewValue(int viewRow, int fieldIndex) const { return m_Cursor.ViewValue(viewRow, fieldIndex); }
    QString ViewText(int viewRow, int fieldIndex) const { return m_Cursor.ViewText(viewRow, fieldIndex); }
    // A text field's value in a shown row without a copy (a writer that walks every cell, in browse
    // mode): valid until the table next changes, and while a row is edited a read of it can work its
    // calculated fields out again, so a view is used at once; a null view for null, for a field of
    // another type and out of range.
    QStringView ViewString(int viewRow, int fieldIndex) const { return m_Cursor.ViewString(viewRow, fieldIndex); }
    TBookmark ViewBookmark(int viewRow) const { return m_Cursor.ViewBookmark(viewRow); }
    // The shown row a bookmark stands for; -1 when it is not valid (its row gone or not shown).
    int ViewRow(const TBookmark& bookmark) const { return m_Cursor.ViewRow(bookmark); }
    int CurrentViewRow() const { return m_Cursor.CurrentViewRow(); } // -1 when there is none

private:
    friend class TMemField;
    friend class TMemRowHandlers;

    bool LoadBinary(const QByteArray& data, const TInputLimits* limits, QString* errorText);
    TMemField* FindUtf8(QByteArrayView name) const;
    QVariant CellValue(int fieldIndex) const { return m_Cursor.CellValue(fieldIndex); }
    void SetCellValue(TMemField& field, const QVariant& value, bool changeRule)
    {
        m_Cursor.SetCellValue(field, value, changeRule);
    }
    void NotifyHeaderChanged();

    QString m_Name;
    std::vector<std::unique_ptr<TMemField>> m_Fields;
    QHash<QString, int> m_FieldIndex;      // lower-case name -> index
    QHash<QString, int> m_FieldIndexExact; // name as declared -> index
    std::vector<int> m_CalcFields;
    std::vector<TSortField> m_SortFields;
    TMemDataNotifier m_Notifier;
    TMemCursor m_Cursor{*this, m_Notifier};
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
