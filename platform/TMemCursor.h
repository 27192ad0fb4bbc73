#pragma once

#include "platform/MemDataTypes.h"
#include "platform/TMemDataNotifier.h"
#include "platform/TMemDataView.h"
#include "platform/TMemField.h"
#include "platform/TMemRowHandlers.h"
#include "platform/TMemRowStore.h"

#include <QStringList>
#include <QVariant>

#include <utility>
#include <vector>

class TMemData;

// The rows of one in-memory table as its users move over them and change them: the row store, the
// shown rows (TMemDataView), the current row with Eof and Bof, the edit or insert of the current row
// with its values to go back to, bookmarks, and what the listeners are told of each of these
// changes. The table (TMemData) is its public face and gives it the fields, the handlers and the
// listeners; what each operation does is told there.
class TMemCursor
{
public:
    TMemCursor(TMemData& table, TMemDataNotifier& notifier);
    TMemCursor(const TMemCursor&) = delete;
    TMemCursor& operator=(const TMemCursor&) = delete;

    void ReserveRows(int rows);
    void Open();
    void Close();
    bool Active() const { return m_State != TDataSetState::Inactive; }
    TDataSetState State() const { return m_Handlers.Row() >= 0 ? m_Handlers.State() : m_State; }
    bool Editing() const { return m_State == TDataSetState::Edit || m_State == TDataSetState::Insert; }
    void CheckActive() const;

    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return m_Eof; }
    bool Bof() const { return m_Bof; }
    int RecNo() const;
    void SetRecNo(int recNo);
    int RecordCount() const;
    bool Locate(const QStringList& fieldNames, const QVariantList& values);

    // newRecord: OnNewRecord runs on the new row (else every cell stays null).
    void Append(bool newRecord = true);
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode();

    TBookmark GetBookmark() const;
    bool BookmarkValid(const TBookmark& bookmark) const;
    bool GotoBookmark(const TBookmark& bookmark);

    void SetFiltered(bool filtered);
    bool Filtered() const { return m_Filtered; }
    void Refilter();
    // Column index and descending; the view is built again by ChangeView.
    void SetSortKeys(std::vector<std::pair<int, bool>> keys);
    // The shown rows are built again (filter or order changed); the cursor stays on its row when that
    // is still shown, else goes to the first row.
    void ChangeView();
    void RefreshCalcFields();

    // The value of a field in the active row: the current row, or the row a handler is given.
    QVariant CellValue(int fieldIndex) const;
    // changeRule: the field's OnChange runs after the value is set.
    void SetCellValue(TMemField& field, const QVariant& value, bool changeRule = true);

    QVariant ViewValue(int viewRow, int fieldIndex) const;
    QString ViewText(int viewRow, int fieldIndex) const;
    QStringView ViewString(int viewRow, int fieldIndex) const;
    TBookmark ViewBookmark(int viewRow) const;
    int ViewRow(const TBookmark& bookmark) const;
    int CurrentViewRow() const;

    // Tells the listeners what they missed while the controls were disabled.
    void TellMissed(const TMemDataNotifier::TMissed& missed);
    void NotifyCurrent();

    // The rows in the order they were added (the binary form).
    const TMemRowStore& Rows() const { return m_Rows; }
    // Drops every row, silently, and takes the state (a table whose fields are made anew is closed).
    void Reset(TDataSetState state);
    // Replaces every row by loaded ones (see TMemRowStore::Adopt), silently: open, the calculated
    // fields worked out, the cursor on the first shown row.
    void Adopt(std::vector<QVariant> cells);
    // Replaces every row by those of a store of the table's columns (see TMemRowStore::Take),
    // silently: the calculated fields worked out, the cursor on the last row added as after appending
    // the rows one by one (or, when it is not shown, on the last shown row).
    void TakeRows(TMemRowStore&& rows);

private:
    int ActiveRow() const { return m_Handlers.Row() >= 0 ? m_Handlers.Row() : m_Current; }
    // The row slot of a shown row for reading one of its cells (its calculated fields settled first
    // while it is edited); -1 when the table is closed or the row or field is out of range.
    int ShownRow(int viewRow, int fieldIndex) const;
    void ClearRows();
    void EnsureView() const;
    void SetCurrent(int viewPos, bool notify = true);
    bool PrepareMove(); // false (and no current row) when no row is shown
    void MoveTo(int viewPos, bool bof, bool eof);
    void SetNoCurrent(bool notify = true);
    void NotifyRowsChanged(int first, int last);
    void PlaceAfterPost(int row, bool wasInsert, bool notify);
    void RestoreEditBackup();
    // The edited row's calculated fields set again when a field of the row changed since they were
    // last set: they are worked out once for the row's changes, when they are next read or the row
    // is posted, not at each field set.
    void SettleCalcFields() const;

    TMemData& m_Table;
    TMemDataNotifier& m_Notifier;
    TMemRowStore m_Rows;
    mutable TMemRowHandlers m_Handlers{m_Table, m_Rows};
    mutable TMemDataView m_View{m_Rows, m_Notifier}; // shown rows: filtered, sorted
    mutable int m_CurPos = -1;                       // place of m_Current in m_View, while the view is valid
    mutable int m_Current = -1;                      // row slot of the cursor
    int m_EditingRow = -1;                           // row in edit or insert state
    bool m_Inserting = false;
    int m_RowBeforeInsert = -1;
    quint64 m_SerialBeforeInsert = 0;
    std::vector<QVariant> m_EditBackup;
    mutable bool m_CalcPending = false; // the edited row's calculated fields are out of date
    bool m_Eof = true;
    bool m_Bof = true;
    TDataSetState m_State = TDataSetState::Inactive;
    bool m_Filtered = false;
};
