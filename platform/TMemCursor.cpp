// The cursor and the edit of an in-memory table, in one piece: every move and every edit changes
// the current row, the shown rows and what the listeners are told together (an append shows its row
// at once, a post moves it to its sorted place or hides it, a cancel or delete chooses the row the
// cursor goes to), so the steps that keep these three in step stay side by side here. The rows, the
// shown rows, the handlers' runs and the listeners themselves are TMemRowStore's, TMemDataView's,
// TMemRowHandlers' and TMemDataNotifier's.
#include "platform/TMemCursor.h"

#include "platform/TMemData.h"

#include <algorithm>

TMemCursor::TMemCursor(TMemData& table, TMemDataNotifier& notifier) : m_Table(table), m_Notifier(notifier) {}

// Raises EMemDataError naming the table when it is closed.
void TMemCursor::CheckActive() const
{
    if (!Active())
        throw EMemDataError(("Cannot use the closed table " + m_Table.Name()).toStdString());
}

// ---------------------------------------------------------------------------------------------
// Rows and the view

void TMemCursor::ReserveRows(int rows)
{
    // A zero or negative count reserves nothing.
    if (rows <= 0)
        return;
    m_Rows.Reserve(rows);
    m_View.Reserve(rows);
}

// The row store is reset with one column type per field, read from the table's fields as they are
// now. The cursor, the edit state and the backup are all cleared, and Bof and Eof are both set, as
// for an empty table.
void TMemCursor::ClearRows()
{
    std::vector<TFieldType> columns;
    for (int index = 0; index < m_Table.FieldCount(); ++index)
        columns.push_back(m_Table.Field(index).DataType());
    m_Rows.Reset(std::move(columns));
    m_View.Clear();
    m_Current = -1;
    m_CurPos = -1;
    m_EditingRow = -1;
    m_Inserting = false;
    m_EditBackup.clear();
    m_CalcPending = false;
    m_Eof = true;
    m_Bof = true;
}

// The view is built lazily: callers invalidate it, and it is rebuilt here on first use. The
// editing row and the insert flag are passed to Build, which is why Post builds the view before it
// clears them.
void TMemCursor::EnsureView() const
{
    if (m_View.Valid())
        return;
    SettleCalcFields(); // the order or the filter may read them
    m_View.Build([this](int row) { return m_Handlers.Accepts(row, m_Filtered); }, m_EditingRow, m_Inserting);
    // The position is worked out again from the row index because a rebuild can put the row at
    // another position.
    m_CurPos = m_View.Position(m_Current);
    if (m_Current >= 0 && m_CurPos < 0)
    {
        // The cursor's row is no longer shown: the last shown row becomes current.
        m_CurPos = m_View.Size() - 1;
        m_Current = m_CurPos >= 0 ? m_View.At(m_CurPos) : -1;
    }
}

// Sets the view position and the row it maps to together; -1 clears the current row but leaves Bof
// and Eof as they are.
void TMemCursor::SetCurrent(int viewPos, bool notify)
{
    m_CurPos = viewPos;
    m_Current = viewPos >= 0 ? m_View.At(viewPos) : -1;
    if (notify)
        NotifyCurrent();
}

void TMemCursor::SetNoCurrent(bool notify)
{
    m_CurPos = -1;
    m_Current = -1;
    m_Eof = true;
    m_Bof = true;
    if (notify)
        NotifyCurrent();
}

// While listeners are being told, the new position goes out at once. While notification is
// disabled, the move is only recorded with MarkMoved, for TellMissed to report later.
void TMemCursor::NotifyCurrent()
{
    if (m_Notifier.Notifying())
        m_Notifier.Each([this](TMemDataListener* listener) { listener->MemDataCurrentChanged(m_CurPos); });
    else if (m_Notifier.Disabled())
        m_Notifier.MarkMoved();
}

// Outside notification the change is only recorded. An invalid view leaves positions unknown, so
// listeners get a full reset around the rebuild instead of a row range; an empty or reversed range
// sends nothing.
void TMemCursor::NotifyRowsChanged(int first, int last)
{
    if (!m_Notifier.Notifying())
    {
        m_Notifier.MarkChanged();
        return;
    }
    if (!m_View.Valid())
    {
        // Positions are not known until the view is built: the listeners start over.
        m_Notifier.Each([](TMemDataListener* listener) { listener->MemDataBeginReset(); });
        EnsureView();
        m_Notifier.Each([](TMemDataListener* listener) { listener->MemDataEndReset(); });
        return;
    }
    if (first >= 0 && last >= first)
        m_Notifier.Each([&](TMemDataListener* listener) { listener->MemDataRowsChanged(first, last); });
}

// The shown rows are built again (filter or order changed); the cursor stays on its row when that
// is still shown, else goes to the first row.
void TMemCursor::ChangeView()
{
    // The row index is kept to tell whether EnsureView left the cursor on the same row.
    const int previous = m_Current;
    const bool notify = m_Notifier.Notifying();
    if (notify)
        m_Notifier.Each([](TMemDataListener* listener) { listener->MemDataBeginReset(); });
    m_View.Invalidate();
    EnsureView();
    if (m_View.Empty())
        SetNoCurrent(false);
    else if (m_Current != previous || m_Current < 0)
    {
        SetCurrent(0, false);
        m_Bof = true;
        m_Eof = false;
    }
    if (notify)
        m_Notifier.Each([](TMemDataListener* listener) { listener->MemDataEndReset(); });
    else
        m_Notifier.MarkChanged();
    // The position is sent even when it is unchanged, since the reset may have moved the row
    // within the view.
    NotifyCurrent();
}

void TMemCursor::RefreshCalcFields()
{
    if (!Active() || !m_Handlers.Calculates())
        return;
    for (const int row : m_Rows.Order())
        m_Handlers.Calculate(row);
    // New calculated values can change the order, so a sorted view is rebuilt. Without a sort the
    // positions hold, and listeners are told that every shown row changed.
    if (m_View.HasSort())
    {
        ChangeView();
        return;
    }
    EnsureView();
    NotifyRowsChanged(0, m_View.Size() - 1);
}

// ---------------------------------------------------------------------------------------------
// Open, close, navigation

void TMemCursor::Open()
{
    if (Active())
        return;
    // Open and Close wrap the clearing in a notifier reset, so listeners drop every row at once.
    m_Notifier.BeginReset();
    ClearRows();
    m_State = TDataSetState::Browse;
    m_Notifier.EndReset();
}

void TMemCursor::Close()
{
    if (!Active())
        return;
    m_Notifier.BeginReset();
    ClearRows();
    m_State = TDataSetState::Inactive;
    m_Notifier.EndReset();
}

bool TMemCursor::PrepareMove()
{
    // A pending edit is posted first, so a move never leaves a row half edited; an empty view also
    // leaves no current row.
    CheckActive();
    CheckBrowseMode();
    EnsureView();
    if (!m_View.Empty())
        return true;
    SetNoCurrent();
    return false;
}

void TMemCursor::MoveTo(int viewPos, bool bof, bool eof)
{
    m_Bof = bof;
    m_Eof = eof;
    SetCurrent(viewPos);
}

void TMemCursor::First()
{
    if (PrepareMove())
        MoveTo(0, true, false);
}

void TMemCursor::Last()
{
    if (PrepareMove())
        MoveTo(m_View.Size() - 1, false, true);
}

void TMemCursor::Next()
{
    if (!PrepareMove())
        return;
    // At the last row Next only sets Eof: with 3 rows at position 2, Next stays at 2 with Eof
    // true.
    if (m_CurPos + 1 < m_View.Size())
        MoveTo(m_CurPos + 1, false, false);
    else
        m_Eof = true;
}

void TMemCursor::Prior()
{
    if (!PrepareMove())
        return;
    if (m_CurPos > 0)
        MoveTo(m_CurPos - 1, false, false);
    else
    {
        // With no current row, Prior goes to the first row rather than staying nowhere.
        if (m_CurPos < 0)
            SetCurrent(0);
        m_Bof = true;
    }
}

int TMemCursor::RecNo() const
{
    if (!Active())
        return 0;
    EnsureView();
    // One-based: position -1, with no current row, gives 0.
    return m_CurPos + 1;
}

void TMemCursor::SetRecNo(int recNo)
{
    // A number outside 1..RecordCount leaves the cursor where it was, though any open edit has
    // already been posted.
    if (PrepareMove() && recNo >= 1 && recNo <= m_View.Size())
        MoveTo(recNo - 1, false, false);
}

int TMemCursor::RecordCount() const
{
    if (!Active())
        return 0;
    EnsureView();
    return m_View.Size();
}

bool TMemCursor::Locate(const QStringList& fieldNames, const QVariantList& values)
{
    CheckActive();
    CheckBrowseMode();
    // Fields and values pair by position, so lists of different lengths are refused before any
    // search.
    if (fieldNames.size() != values.size())
        throw EMemDataError(("Locate in " + m_Table.Name() + ": as many values as fields are needed").toStdString());
    std::vector<std::pair<int, QVariant>> keys;
    for (qsizetype i = 0; i < fieldNames.size(); ++i)
    {
        const TMemField& field = m_Table.FieldByName(fieldNames[i]);
        try
        {
            // Each value is converted to its field's type before matching, so rows are compared
            // against the stored form.
            keys.emplace_back(field.Index(), field.Convert(values[i]));
        }
        catch (const EMemDataError&)
        {
            return false; // a value the field cannot hold matches no row
        }
    }
    EnsureView();
    // The first shown row, in view order, that matches every key wins; a miss leaves the cursor
    // where it was.
    for (int pos = 0; pos < m_View.Size(); ++pos)
    {
        const int row = m_View.At(pos);
        const bool match = std::all_of(keys.begin(), keys.end(), [&](const std::pair<int, QVariant>& key) {
            return m_Rows.Holds(row, key.first, key.second);
        });
        if (match)
        {
            MoveTo(pos, false, false);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Editing

QVariant TMemCursor::CellValue(int fieldIndex) const
{
    CheckActive();
    const int row = ActiveRow();
    if (row < 0)
        return QVariant();
    // A calculated field of the row under edit is worked out only when read, so a run of
    // SetCellValue calls leads to one calculation.
    if (m_CalcPending && row == m_EditingRow && m_Table.Field(fieldIndex).Calculated())
        SettleCalcFields();
    return m_Rows.Value(row, fieldIndex);
}

void TMemCursor::SettleCalcFields() const
{
    if (!m_CalcPending)
        return;
    // The flag is cleared before Calculate runs, so a handler that reads a calculated field
    // through CellValue does not start the calculation again.
    m_CalcPending = false;
    if (m_EditingRow >= 0)
        m_Handlers.Calculate(m_EditingRow);
}

void TMemCursor::SetCellValue(TMemField& field, const QVariant& value, bool changeRule)
{
    CheckActive();
    const TDataSetState state = State();
    if (field.Calculated())
    {
        // Calculated fields may be set only while State() reports CalcFields. They are written
        // without marking a calculation pending and without telling listeners.
        if (state != TDataSetState::CalcFields)
            throw EMemDataError(
                ("Field " + field.FieldName() + " of " + m_Table.Name() + " is calculated").toStdString());
        m_Rows.SetValue(ActiveRow(), field.Index(), field.Convert(value));
        return;
    }
    if (state != TDataSetState::Edit && state != TDataSetState::Insert)
        throw EMemDataError(
            ("Field " + field.FieldName() + ": " + m_Table.Name() + " is not in edit or insert state").toStdString());
    QVariant converted = field.Convert(value); // fails before anything changes
    const int row = m_Current;
    m_Rows.SetValue(row, field.Index(), std::move(converted));
    // With calculation handlers present, any edit makes the calculated fields stale until the next
    // read or Post.
    m_CalcPending = m_Handlers.Calculates();
    NotifyRowsChanged(m_CurPos, m_CurPos);
    // OnChange runs after the value is stored and listeners are told, so the handler sees the new
    // value; changeRule false skips it.
    if (changeRule && field.OnChange)
        field.OnChange(field);
}

void TMemCursor::CheckBrowseMode()
{
    if (Editing())
        Post();
}

void TMemCursor::Append(bool newRecord)
{
    CheckActive();
    CheckBrowseMode();
    const bool notify = m_Notifier.Notifying();
    // Without notification the view is not built here, so a run of appends leads to one build
    // later.
    if (notify)
        EnsureView();
    // The row that was current before the insert is kept with its serial, so Cancel can go back to
    // it after checking with Live that it still exists.
    m_RowBeforeInsert = m_Current;
    m_SerialBeforeInsert = m_Current >= 0 ? m_Rows.Serial(m_Current) : 0;
    const int row = m_Rows.Add();
    m_EditingRow = row;
    m_Inserting = true;
    m_State = TDataSetState::Insert;
    // With a built view, the new row is appended to it and its position becomes current; otherwise
    // the view stays invalid.
    if (m_View.Valid())
        m_CurPos = m_View.AppendTold(row, notify);
    else
        m_Notifier.MarkChanged();
    m_Current = row;
    m_Bof = false;
    m_Eof = false;
    NotifyCurrent();
    // If OnNewRecord throws, the insert is cancelled, removing the new row and moving the cursor
    // back, before the exception is rethrown.
    try
    {
        m_CalcPending = m_Handlers.Calculates();
        if (newRecord && m_Table.OnNewRecord)
            m_Table.OnNewRecord(m_Table);
    }
    catch (...)
    {
        Cancel();
        throw;
    }
}

void TMemCursor::Edit()
{
    CheckActive();
    if (Editing())
        return;
    // Edit on a table with no shown rows starts an insert instead.
    if (m_Current < 0)
    {
        EnsureView();
        if (m_Current < 0)
        {
            Append();
            return;
        }
    }
    // The row's values are copied so Cancel and Delete can restore them.
    m_EditBackup = m_Rows.Values(m_Current);
    m_EditingRow = m_Current;
    m_Inserting = false;
    m_State = TDataSetState::Edit;
}

void TMemCursor::Post()
{
    if (!Editing())
        return;
    const int row = m_Current;
    const bool wasInsert = m_State == TDataSetState::Insert;
    const bool notify = m_Notifier.Notifying();
    // Built while the row still counts as being edited, so it keeps its place in the view.
    if (notify || !wasInsert)
        EnsureView();
    m_State = TDataSetState::Browse;
    m_EditingRow = -1;
    m_Inserting = false;
    m_EditBackup.clear();
    m_CalcPending = false;
    // Calculated fields are worked out once the row has left edit state and before it is placed,
    // so the filter and the sort see final values.
    m_Handlers.Calculate(row);
    PlaceAfterPost(row, wasInsert, notify);
    // AfterPost runs last, when the row already has its place and the cursor its position.
    if (m_Table.AfterPost)
        m_Table.AfterPost(m_Table);
}

void TMemCursor::PlaceAfterPost(int row, bool wasInsert, bool notify)
{
    if (!m_View.Valid())
    {
        m_Notifier.MarkChanged(); // placed when the view is next built
        return;
    }
    const int pos = m_CurPos;
    // If the view's row at the cursor is not the posted row, it cannot be moved in place, so
    // listeners get a full reset and the view is rebuilt when next needed.
    if (pos < 0 || m_View.At(pos) != row)
    {
        m_Notifier.BeginReset();
        m_View.Invalidate();
        m_Notifier.EndReset();
        return;
    }
    // A posted row that the filter rejects leaves the view. The cursor takes the row that moved
    // into its place, or the new last row: removing position 4 of 5 lands on position 3.
    if (!m_Handlers.Accepts(row, m_Filtered))
    {
        m_View.EraseTold(pos);
        if (m_View.Empty())
            SetNoCurrent();
        else
            SetCurrent(std::min(pos, m_View.Size() - 1));
        return;
    }
    if (m_View.HasSort())
    {
        if (wasInsert && !notify)
        {
            // Rows added in bulk are sorted once, when the view is next needed.
            m_View.Invalidate();
            m_Notifier.MarkChanged();
            return;
        }
        // Only the posted row can be out of order, so it alone is moved to its sorted place.
        const int to = m_View.SortedPlaceOf(pos);
        if (to != pos)
        {
            m_View.MoveTold(pos, to, notify);
            m_CurPos = to;
            NotifyRowsChanged(to, to);
            NotifyCurrent();
            return;
        }
    }
    NotifyRowsChanged(pos, pos);
}

void TMemCursor::RestoreEditBackup()
{
    // Writes the values Edit copied back over the current row.
    m_Rows.SetValues(m_Current, m_EditBackup);
    m_EditBackup.clear();
}

void TMemCursor::Cancel()
{
    if (!Editing())
        return;
    const int row = m_Current;
    m_CalcPending = false;
    // Cancelling an edit keeps the row at its position; only its values, and the calculated fields
    // from them, go back.
    if (m_State == TDataSetState::Edit)
    {
        RestoreEditBackup();
        m_State = TDataSetState::Browse;
        m_EditingRow = -1;
        m_Handlers.Calculate(row);
        NotifyRowsChanged(m_CurPos, m_CurPos);
        return;
    }
    const bool notify = m_Notifier.Notifying();
    if (notify)
        EnsureView();
    m_State = TDataSetState::Browse;
    m_EditingRow = -1;
    m_Inserting = false;
    // The inserted row leaves the view first, while its position is still known, and then leaves
    // the store.
    if (m_View.Valid() && m_CurPos >= 0)
    {
        const int pos = m_CurPos;
        m_View.EraseTold(pos);
    }
    else
        m_View.Invalidate();
    m_Rows.Remove(row);
    m_Current = -1;
    m_CurPos = -1;
    // Back to the row that was current before the insert.
    m_Current = m_Rows.Live(m_RowBeforeInsert, m_SerialBeforeInsert) ? m_RowBeforeInsert : -1;
    EnsureView();
    m_CurPos = m_View.Position(m_Current);
    // If the earlier row is gone or not shown, the last shown row becomes current; an empty view
    // leaves no current row.
    if (m_CurPos < 0 && !m_View.Empty())
        m_CurPos = m_View.Size() - 1;
    if (m_CurPos < 0)
        SetNoCurrent();
    else
        MoveTo(m_CurPos, false, false);
}

void TMemCursor::Delete()
{
    CheckActive();
    // Deleting an unposted insert is the same as cancelling it.
    if (m_State == TDataSetState::Insert)
    {
        Cancel();
        return;
    }
    EnsureView();
    if (m_Current < 0)
        throw EMemDataError(("Cannot delete from the empty table " + m_Table.Name()).toStdString());
    // An open edit is discarded, not posted, before the row goes.
    if (m_State == TDataSetState::Edit)
    {
        RestoreEditBackup();
        m_CalcPending = false;
        m_State = TDataSetState::Browse;
        m_EditingRow = -1;
    }
    const int row = m_Current;
    const int pos = m_CurPos;
    m_View.EraseTold(pos);
    m_Rows.Remove(row);
    const int size = m_View.Size();
    if (size == 0)
        SetNoCurrent();
    else
        MoveTo(std::min(pos, size - 1), false, pos >= size);
}

// ---------------------------------------------------------------------------------------------
// Bookmarks, filter, sort, controls

TBookmark TMemCursor::GetBookmark() const
{
    if (!Active() || m_Current < 0)
        return TBookmark();
    // ViewRow checks the row index and serial together with Live before it uses a bookmark.
    return TBookmark{m_Current, m_Rows.Serial(m_Current)};
}

bool TMemCursor::BookmarkValid(const TBookmark& bookmark) const
{
    return ViewRow(bookmark) >= 0;
}

int TMemCursor::ViewRow(const TBookmark& bookmark) const
{
    if (!Active() || bookmark.IsNull() || !m_Rows.Live(bookmark.row, bookmark.serial))
        return -1;
    EnsureView();
    // A live row that the filter hides has no position, so its bookmark counts as invalid.
    return m_View.Position(bookmark.row);
}

bool TMemCursor::GotoBookmark(const TBookmark& bookmark)
{
    CheckActive();
    CheckBrowseMode();
    if (!BookmarkValid(bookmark))
        return false;
    MoveTo(m_View.Position(bookmark.row), false, false);
    return true;
}

void TMemCursor::SetFiltered(bool filtered)
{
    // On a closed table the flag is only stored, and takes effect when the view is next built.
    if (!Active())
    {
        m_Filtered = filtered;
        return;
    }
    CheckBrowseMode();
    if (m_Filtered == filtered)
        return;
    m_Filtered = filtered;
    ChangeView();
}

void TMemCursor::Refilter()
{
    if (!Active())
        return;
    CheckBrowseMode();
    ChangeView();
}

void TMemCursor::SetSortKeys(std::vector<std::pair<int, bool>> keys)
{
    if (Active())
        CheckBrowseMode();
    // Unlike SetFiltered, this sends no reset and does not move the cursor.
    m_View.SetSortKeys(std::move(keys));
}

void TMemCursor::TellMissed(const TMemDataNotifier::TMissed& missed)
{
    // What was recorded while notification was off is replayed: a change as a full reset, then the
    // current position for either a change or a move.
    if (missed.changed)
    {
        m_Notifier.Each([](TMemDataListener* listener) { listener->MemDataBeginReset(); });
        EnsureView();
        m_Notifier.Each([](TMemDataListener* listener) { listener->MemDataEndReset(); });
    }
    if (missed.changed || missed.moved)
    {
        EnsureView();
        m_Notifier.Each([this](TMemDataListener* listener) { listener->MemDataCurrentChanged(m_CurPos); });
    }
}

int TMemCursor::ShownRow(int viewRow, int fieldIndex) const
{
    if (!Active() || fieldIndex < 0 || fieldIndex >= m_Table.FieldCount())
        return -1;
    EnsureView();
    if (viewRow < 0 || viewRow >= m_View.Size())
        return -1;
    const int row = m_View.At(viewRow);
    // A shown row under edit has its pending calculated fields settled first, so a grid reads
    // current values.
    if (m_CalcPending && row == m_EditingRow)
        SettleCalcFields();
    return row;
}

QVariant TMemCursor::ViewValue(int viewRow, int fieldIndex) const
{
    const int row = ShownRow(viewRow, fieldIndex);
    if (row < 0)
        return QVariant();
    return MemDataValue::Public(m_Table.Field(fieldIndex).DataType(), m_Rows.Value(row, fieldIndex));
}

QString TMemCursor::ViewText(int viewRow, int fieldIndex) const
{
    const int row = ShownRow(viewRow, fieldIndex);
    if (row < 0)
        return QString();
    return m_Table.Field(fieldIndex).TextOf(m_Rows.Value(row, fieldIndex));
}

QStringView TMemCursor::ViewString(int viewRow, int fieldIndex) const
{
    const int row = ShownRow(viewRow, fieldIndex);
    return row < 0 ? QStringView() : m_Rows.Text(row, fieldIndex);
}

TBookmark TMemCursor::ViewBookmark(int viewRow) const
{
    if (!Active())
        return TBookmark();
    EnsureView();
    if (viewRow < 0 || viewRow >= m_View.Size())
        return TBookmark();
    const int row = m_View.At(viewRow);
    return TBookmark{row, m_Rows.Serial(row)};
}

int TMemCursor::CurrentViewRow() const
{
    if (!Active())
        return -1;
    EnsureView();
    return m_CurPos;
}

void TMemCursor::Reset(TDataSetState state)
{
    ClearRows();
    m_State = state;
}

void TMemCursor::Adopt(std::vector<QVariant> cells)
{
    // All rows are replaced in browse state, and the cursor goes to the first shown row without
    // telling listeners.
    Reset(TDataSetState::Browse);
    m_Rows.Adopt(std::move(cells));
    for (const int row : m_Rows.Order())
        m_Handlers.Calculate(row);
    m_View.Invalidate();
    EnsureView();
    if (m_View.Empty())
        SetNoCurrent(false);
    else
    {
        SetCurrent(0, false);
        m_Bof = true;
        m_Eof = false;
    }
}

void TMemCursor::TakeRows(TMemRowStore&& rows)
{
    CheckActive();
    CheckBrowseMode();
    m_Rows.Take(std::move(rows));
    m_View.Clear();
    for (const int row : m_Rows.Order())
        m_Handlers.Calculate(row);
    m_View.Invalidate();
    // The last stored row becomes current before EnsureView, which keeps it when it is shown and
    // otherwise takes the last shown row.
    m_Current = m_Rows.Order().empty() ? -1 : m_Rows.Order().back();
    m_CurPos = -1;
    EnsureView();
    if (m_View.Empty())
        SetNoCurrent(false);
    else
    {
        // Bof and Eof are cleared without telling listeners of the new position.
        m_Bof = false;
        m_Eof = false;
    }
}
