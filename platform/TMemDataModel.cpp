/*
 * Presents one TMemData table to Qt views as a flat table model, with a column for each visible
 * field index and a row for each of the table's shown rows. It registers as the table's listener
 * and turns the table's begin/end notices into Qt's begin/end calls. It keeps its own column list
 * and row count, so these change only at the points Qt expects. Cell reads go to the table's view
 * values. Cell writes move the table to the row, edit it, set the field and post it, logging any
 * exception.
 */
#include "platform/TMemDataModel.h"

#include "platform/PlatformLog.h"

// A null table gives an empty model that listens to nothing.
TMemDataModel::TMemDataModel(TMemData* table, QObject* parent) : QAbstractTableModel(parent), m_Table(table)
{
    if (m_Table)
        m_Table->AddListener(this);
    TakeShape();
}

TMemDataModel::~TMemDataModel()
{
    if (m_Table)
        m_Table->RemoveListener(this);
}

// Runs at construction, at the end of an outermost reset and when the table is destroyed; inserts
// and removes adjust only m_RowCount. Example: fields A (visible), B (hidden) and C (visible) give
// columns [0, 2].
void TMemDataModel::TakeShape()
{
    m_Columns.clear();
    m_RowCount = 0;
    if (!m_Table)
        return;
    for (int i = 0; i < m_Table->FieldCount(); ++i)
        if (m_Table->Field(i).Visible())
            m_Columns.push_back(i);
    m_RowCount = m_Table->RecordCount();
}

int TMemDataModel::ColumnOfField(const QString& fieldName) const
{
    const TMemField* field = m_Table ? m_Table->FindField(fieldName) : nullptr;
    if (!field)
        return -1;
    // A hidden field has an index but no column, so the scan gives -1 for it.
    for (size_t column = 0; column < m_Columns.size(); ++column)
        if (m_Columns[column] == field->Index())
            return static_cast<int>(column);
    return -1;
}

TMemField* TMemDataModel::FieldOfColumn(int column) const
{
    if (!m_Table || column < 0 || column >= static_cast<int>(m_Columns.size()))
        return nullptr;
    return &m_Table->Field(m_Columns[static_cast<size_t>(column)]);
}

int TMemDataModel::rowCount(const QModelIndex& parent) const
{
    // Returns the cached count, not the table's, so during a begin/end pair Qt still sees the
    // count from before the change.
    return parent.isValid() ? 0 : m_RowCount;
}

int TMemDataModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_Columns.size());
}

QVariant TMemDataModel::data(const QModelIndex& index, int role) const
{
    const TMemField* field = index.isValid() ? FieldOfColumn(index.column()) : nullptr;
    // A row past the cached count gives null without asking the table.
    if (!field || index.row() >= m_RowCount)
        return QVariant();
    switch (role)
    {
    case FieldSizeRole:
        return field->Size();
    case FieldNameRole:
        return field->FieldName();
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::CheckStateRole:
        break;
    default:
        return QVariant();
    }
    const QVariant value = m_Table->ViewValue(index.row(), field->Index());
    // Boolean cells show only a check box: DisplayRole gives null, CheckStateRole gives the state
    // and EditRole gives the raw value for bound editors.
    if (field->DataType() == TFieldType::Boolean)
    {
        if (role == Qt::CheckStateRole)
            return value.toBool() ? Qt::Checked : Qt::Unchecked;
        return role == Qt::EditRole ? value : QVariant();
    }
    if (role == Qt::CheckStateRole)
        return QVariant();
    return value;
}

bool TMemDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TMemField* field = index.isValid() ? FieldOfColumn(index.column()) : nullptr;
    if (!field || index.row() >= m_RowCount || field->ReadOnly() || field->Calculated())
        return false;
    QVariant newValue = value;
    // A check box click sends Qt::Checked or Qt::Unchecked, which becomes true or false.
    if (field->DataType() == TFieldType::Boolean && role == Qt::CheckStateRole)
        newValue = value.toInt() == Qt::Checked;
    else if (role != Qt::EditRole && role != Qt::DisplayRole)
        return false;

    TMemData& table = *m_Table;
    bool startedEdit = false;
    try
    {
        // Both row and serial must match for an open edit to be reused. Otherwise the table moves
        // to the target, and this call starts an edit and posts it itself. An edit already open on
        // that row is left open.
        const TBookmark target = table.ViewBookmark(index.row());
        if (!table.Editing() || table.GetBookmark().row != target.row || table.GetBookmark().serial != target.serial)
        {
            if (!table.GotoBookmark(target))
                return false;
            table.Edit();
            startedEdit = true;
        }
        field->SetValue(newValue);
        if (startedEdit)
            table.Post();
        return true;
    }
    catch (const std::exception& e)
    {
        // Exceptions stop here: they are logged with the table's name, and only an edit this call
        // started is cancelled.
        PlatformLog::Write(PlatformLog::Level::Error, "setData (" + table.Name() + ")", QString::fromUtf8(e.what()));
        if (startedEdit)
            table.Cancel();
        return false;
    }
}

Qt::ItemFlags TMemDataModel::flags(const QModelIndex& index) const
{
    const TMemField* field = index.isValid() ? FieldOfColumn(index.column()) : nullptr;
    if (!field)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Boolean cells become checkable rather than editable, so views toggle them with a click.
    if (m_EditableCells && !field->ReadOnly() && !field->Calculated())
        flags |= field->DataType() == TFieldType::Boolean ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return flags;
}

QVariant TMemDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal)
    {
        const TMemField* field = FieldOfColumn(section);
        if (!field)
            return QVariant();
        if (role == Qt::DisplayRole)
            return field->DisplayLabel();
        if (role == FieldNameRole)
            return field->FieldName();
        return QVariant();
    }
    // Vertical headers fall back to Qt's default row numbers.
    return QAbstractTableModel::headerData(section, orientation, role);
}

void TMemDataModel::SetCurrentRow(int row)
{
    // Rows outside the cached range are ignored; exceptions are logged and not passed to the
    // caller.
    if (!m_Table || row < 0 || row >= m_RowCount)
        return;
    try
    {
        const TBookmark target = m_Table->ViewBookmark(row);
        m_Table->GotoBookmark(target);
    }
    catch (const std::exception& e)
    {
        PlatformLog::Write(PlatformLog::Level::Error, "SetCurrentRow (" + m_Table->Name() + ")",
                           QString::fromUtf8(e.what()));
    }
}

int TMemDataModel::CurrentRow() const
{
    return m_Table ? m_Table->CurrentViewRow() : -1;
}

void TMemDataModel::MemDataBeginReset()
{
    // Resets nest, and only the outermost begin and end reach Qt. Example: two begins then two
    // ends give one beginResetModel, then one TakeShape and endResetModel at the second end.
    if (m_ResetDepth++ == 0)
        beginResetModel();
}

void TMemDataModel::MemDataEndReset()
{
    // An end with no open reset is ignored.
    if (m_ResetDepth == 0 || --m_ResetDepth > 0)
        return;
    TakeShape();
    endResetModel();
}

void TMemDataModel::MemDataBeginInsert(int row)
{
    beginInsertRows(QModelIndex(), row, row);
}

void TMemDataModel::MemDataEndInsert()
{
    // The count changes between Qt's begin and end, so the row added is counted only after the
    // insert is complete.
    ++m_RowCount;
    endInsertRows();
}

void TMemDataModel::MemDataBeginRemove(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
}

void TMemDataModel::MemDataEndRemove()
{
    // As with inserts, the row leaves the count only once the removal is done.
    --m_RowCount;
    endRemoveRows();
}

// Example: from 2 to 5 gives Qt a destination of 6; from 5 to 2 gives 2.
void TMemDataModel::MemDataBeginMove(int from, int to)
{
    // Qt names the row before which the moved row goes, counted before the move.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
}

void TMemDataModel::MemDataEndMove()
{
    endMoveRows();
}

void TMemDataModel::MemDataRowsChanged(int first, int last)
{
    // The range is clamped to the cached rows: first 3 and last 10 with 6 rows emits 3 to 5.
    // Nothing is emitted when there are no columns or the range is empty.
    last = std::min(last, m_RowCount - 1);
    if (m_Columns.empty() || first < 0 || last < first)
        return;
    emit dataChanged(index(first, 0), index(last, static_cast<int>(m_Columns.size()) - 1));
}

void TMemDataModel::MemDataHeaderChanged()
{
    if (!m_Columns.empty())
        emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(m_Columns.size()) - 1);
}

void TMemDataModel::MemDataCurrentChanged(int row)
{
    emit CurrentRowChanged(row);
}

void TMemDataModel::MemDataDestroyed()
{
    // The table is gone: dropping the pointer keeps the destructor from calling RemoveListener on
    // it, and TakeShape then yields no columns and no rows.
    beginResetModel();
    m_Table = nullptr;
    TakeShape();
    endResetModel();
}
