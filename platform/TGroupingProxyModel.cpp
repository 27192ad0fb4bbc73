/*
 * Shows a flat source model as a two-level tree: each top-level row is a group, one per distinct
 * group text, and its children are the source rows with that text. Rebuild fills m_Groups, sorted
 * by key, and m_Place, the reverse map from source row to (group, row in group). Data rows carry
 * their group index + 1 as internal id, and group rows carry 0. SetSourceModel turns every
 * structural change of the source into one model reset, with m_Changing counting nested begin/end
 * signal pairs. A value change reaches a full regroup only when a row's group text really changed;
 * otherwise it is passed on row by row.
 */
#include "platform/TGroupingProxyModel.h"

#include "platform/TMemDataModel.h"
#include "platform/TSourceTable.h"

#include <QAbstractProxyModel>

#include <algorithm>
#include <map>

namespace
{
// Data rows carry their group's number + 1 as internal id; group rows carry 0.
constexpr quintptr GroupRowId = 0;
} // namespace

TGroupingProxyModel::TGroupingProxyModel(QObject* parent) : QAbstractItemModel(parent) {}

void TGroupingProxyModel::SetSourceModel(QAbstractItemModel* source)
{
    // This reset is closed at the end of the method, after the new source's groups are built, so
    // views never see the old groups mapped onto the new source.
    beginResetModel();
    for (const QMetaObject::Connection& connection : m_Connections)
        disconnect(connection);
    m_Connections.clear();
    // Pending begin signals of the old source will never get their end signals, so the counter
    // starts again from zero for the new source.
    m_Changing = 0;
    m_Source = source;
    if (source)
    {
        // A change of the source's rows or columns lays the groups out again, as one reset that
        // starts before the source changes.
        const auto begin = [this] {
            // Only the first of nested begins opens the reset. For example, rowsAboutToBeRemoved
            // arriving inside a modelAboutToBeReset raises the counter from 1 to 2 without a
            // second beginResetModel.
            if (m_Changing++ == 0)
                beginResetModel();
        };
        const auto end = [this] {
            // An end without a begin is ignored, and an inner end only lowers the count (2 to 1).
            // Only the last end, going from 1 to 0, rebuilds and closes the reset.
            if (m_Changing == 0 || --m_Changing > 0)
                return;
            Rebuild();
            endResetModel();
        };
        using M = QAbstractItemModel;
        m_Connections = {
            connect(source, &M::modelAboutToBeReset, this, begin),
            connect(source, &M::modelReset, this, end),
            connect(source, &M::rowsAboutToBeInserted, this, begin),
            connect(source, &M::rowsInserted, this, end),
            connect(source, &M::rowsAboutToBeRemoved, this, begin),
            connect(source, &M::rowsRemoved, this, end),
            connect(source, &M::rowsAboutToBeMoved, this, begin),
            connect(source, &M::rowsMoved, this, end),
            connect(source, &M::layoutAboutToBeChanged, this, begin),
            connect(source, &M::layoutChanged, this, end),
            connect(source, &M::columnsAboutToBeInserted, this, begin),
            connect(source, &M::columnsInserted, this, end),
            connect(source, &M::columnsAboutToBeRemoved, this, begin),
            connect(source, &M::columnsRemoved, this, end),
            connect(source, &M::dataChanged, this, &TGroupingProxyModel::SourceDataChanged),
            connect(source, &M::headerDataChanged, this, &M::headerDataChanged),
            connect(source, &QObject::destroyed, this,
                    [this] {
                        // With no change pending, this is an ordinary regroup. With one pending,
                        // the source's end signal will not come, so the open reset is closed here.
                        if (m_Changing == 0)
                            return Regroup();
                        m_Changing = 0;
                        Rebuild();
                        endResetModel();
                    }),
        };
    }
    Rebuild();
    endResetModel();
}

void TGroupingProxyModel::SetGroupColumn(int sourceColumn)
{
    m_GroupColumn = sourceColumn;
    Regroup();
}

void TGroupingProxyModel::SetGroupText(TGroupText groupText)
{
    m_GroupText = std::move(groupText);
    Regroup();
}

void TGroupingProxyModel::SetGroupRowData(int role, const QVariant& value)
{
    m_GroupRowData.insert(role, value);
    // The signal covers column 0 of every group row, from the first group to the last.
    if (GroupCount() > 0)
        emit dataChanged(index(0, 0), index(GroupCount() - 1, 0), {role});
}

void TGroupingProxyModel::Regroup()
{
    if (m_Changing > 0)
        return; // the source's change in progress ends in a reset anyway
    beginResetModel();
    Rebuild();
    endResetModel();
}

void TGroupingProxyModel::Rebuild()
{
    // Both tables are rebuilt from scratch; without a source the model has no rows at all.
    m_Groups.clear();
    m_Place.clear();
    if (!m_Source)
        return;
    const int rows = m_Source->rowCount();
    // With the column out of range, the cell is invalid and its data null. Unless m_GroupText is
    // set, every row then shares the single group with empty text.
    const bool hasColumn = m_GroupColumn >= 0 && m_GroupColumn < m_Source->columnCount();
    // Maps each text to its group's index at creation. The indices stay valid while rows are
    // filed, because sorting happens only afterwards.
    std::map<QString, size_t> byText; // one group per shown value
    for (int row = 0; row < rows; ++row)
    {
        const QModelIndex cell = hasColumn ? m_Source->index(row, m_GroupColumn) : QModelIndex();
        const QString text = m_GroupText ? m_GroupText(row) : cell.data(Qt::DisplayRole).toString();
        // A new text gets the index the group is about to take, m_Groups.size(); a known text
        // returns its existing index.
        auto [it, added] = byText.try_emplace(text, m_Groups.size());
        if (added)
        {
            // The key is read as a number once per group, not at each comparison of the sort.
            TGroup group{cell.data(Qt::EditRole), text, false, 0, {}};
            // A null key or a text such as "abc" leaves isNumber false; a key that converts, such
            // as "12", gives 12.
            group.number = group.key.toDouble(&group.isNumber);
            m_Groups.push_back(std::move(group));
        }
        m_Groups[it->second].rows.push_back(row);
    }
    // Keys 10, 2, "b" and "" sort as 2, 10, then the two texts in locale order. The stable sort
    // keeps first-appearance order for texts the locale compares as equal.
    std::stable_sort(m_Groups.begin(), m_Groups.end(), [](const TGroup& a, const TGroup& b) {
        if (a.isNumber && b.isNumber && a.number != b.number)
            return a.number < b.number;
        if (a.isNumber != b.isNumber)
            return a.isNumber; // numbers before texts and empty values
        return QString::localeAwareCompare(a.text, b.text) < 0;
    });
    // Rebuilt after the sort because group indices change; each source row's placeholder is
    // overwritten, since every row was filed into some group.
    m_Place.assign(static_cast<size_t>(rows), {-1, -1});
    for (size_t group = 0; group < m_Groups.size(); ++group)
        for (size_t i = 0; i < m_Groups[group].rows.size(); ++i)
            m_Place[static_cast<size_t>(m_Groups[group].rows[i])] = {static_cast<int>(group), static_cast<int>(i)};
}

void TGroupingProxyModel::SourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                            const QList<int>& roles)
{
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    // A group-text function may read any column, so with one set, every change counts as touching
    // the group.
    const bool groupTouched =
        m_GroupText || (topLeft.column() <= m_GroupColumn && m_GroupColumn <= bottomRight.column());
    // An empty role list means every role changed.
    if (groupTouched && (roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(Qt::EditRole)))
    {
        // A row may have moved to another group; lay out again only when some group changed.
        std::vector<std::pair<int, QString>> before;
        // The old group text of each changed row is taken from the current layout. Rows beyond
        // m_Place, which the layout does not know yet, are skipped.
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
            if (row >= 0 && static_cast<size_t>(row) < m_Place.size())
                before.emplace_back(row, m_Groups[static_cast<size_t>(m_Place[static_cast<size_t>(row)].first)].text);
        for (const auto& [row, text] : before)
        {
            const QString now =
                m_GroupText ? m_GroupText(row) : m_Source->index(row, m_GroupColumn).data(Qt::DisplayRole).toString();
            // The first row whose text differs triggers a full regroup; the reset makes per-row
            // change signals unnecessary.
            if (now != text)
            {
                Regroup();
                return;
            }
        }
    }
    // Forwarded one row at a time because consecutive source rows can lie in different groups. For
    // example, rows 3 to 5 in groups 0, 1 and 0 give three signals.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
    {
        const QModelIndex first = mapFromSource(m_Source->index(row, topLeft.column()));
        const QModelIndex last = mapFromSource(m_Source->index(row, bottomRight.column()));
        if (first.isValid() && last.isValid())
            emit dataChanged(first, last, roles);
    }
}

QString TGroupingProxyModel::GroupTextOf(int group) const
{
    return group >= 0 && group < GroupCount() ? m_Groups[static_cast<size_t>(group)].text : QString();
}

bool TGroupingProxyModel::IsGroupRow(const QModelIndex& index) const
{
    // The model check keeps another model's index with internal id 0 from counting as a group row.
    return index.isValid() && index.model() == this && index.internalId() == GroupRowId;
}

int TGroupingProxyModel::SourceRow(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this || index.internalId() == GroupRowId)
        return -1;
    // Undoes the + 1 encoding; the bounds check rejects indices left from before a rebuild.
    const size_t group = static_cast<size_t>(index.internalId() - 1);
    if (group >= m_Groups.size() || index.row() < 0 || static_cast<size_t>(index.row()) >= m_Groups[group].rows.size())
        return -1;
    return m_Groups[group].rows[static_cast<size_t>(index.row())];
}

QModelIndex TGroupingProxyModel::IndexOfSourceRow(int sourceRow, int column) const
{
    if (sourceRow < 0 || static_cast<size_t>(sourceRow) >= m_Place.size() || column < 0 || column >= columnCount())
        return QModelIndex();
    const auto [group, row] = m_Place[static_cast<size_t>(sourceRow)];
    // The source row's place is encoded as the proxy row within its group, with the group index +
    // 1 as id.
    return createIndex(row, column, static_cast<quintptr>(group) + 1);
}

QModelIndex TGroupingProxyModel::mapToSource(const QModelIndex& index) const
{
    const int row = SourceRow(index);
    return row < 0 ? QModelIndex() : m_Source->index(row, index.column());
}

QModelIndex TGroupingProxyModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != m_Source)
        return QModelIndex();
    return IndexOfSourceRow(sourceIndex.row(), sourceIndex.column());
}

TMemDataModel* TGroupingProxyModel::TableModel() const
{
    return SourceTable(m_Source);
}

int TGroupingProxyModel::TableRow(const QModelIndex& index) const
{
    // Walks down through every proxy layer until a model that is not a proxy. The row counts only
    // when that model is a TMemDataModel.
    QModelIndex source = mapToSource(index);
    while (source.isValid())
    {
        auto* proxy = qobject_cast<const QAbstractProxyModel*>(source.model());
        if (!proxy)
            break;
        source = proxy->mapToSource(source);
    }
    return source.isValid() && qobject_cast<const TMemDataModel*>(source.model()) ? source.row() : -1;
}

QModelIndex TGroupingProxyModel::IndexOfTableRow(int tableRow) const
{
    TMemDataModel* table = TableModel();
    if (!table || tableRow < 0 || tableRow >= table->rowCount())
        return QModelIndex();
    // Down through the proxies between the table and this model.
    std::vector<QAbstractProxyModel*> chain;
    // Collects the proxies from this model's source downward.
    for (auto* proxy = qobject_cast<QAbstractProxyModel*>(m_Source.data()); proxy;
         proxy = qobject_cast<QAbstractProxyModel*>(proxy->sourceModel()))
        chain.push_back(proxy);
    QModelIndex index = table->index(tableRow, 0);
    // Maps back up from the bottom proxy to the top. A row filtered out on the way stays an
    // invalid index, so the result is invalid.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        index = (*it)->mapFromSource(index);
    return mapFromSource(index);
}

void TGroupingProxyModel::SetCurrent(const QModelIndex& index)
{
    const int row = TableRow(index);
    TMemDataModel* table = TableModel();
    // Avoids setting a row that is already current.
    if (row >= 0 && table && table->CurrentRow() != row)
        table->SetCurrentRow(row);
}

QModelIndex TGroupingProxyModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount())
        return QModelIndex();
    // Top-level rows are group rows with id 0; anything past the last group is invalid.
    if (!parent.isValid())
        return row < GroupCount() ? createIndex(row, column, GroupRowId) : QModelIndex();
    // Children exist only under column 0 of a group row.
    if (!IsGroupRow(parent) || parent.column() != 0)
        return QModelIndex();
    const size_t group = static_cast<size_t>(parent.row());
    if (group >= m_Groups.size() || static_cast<size_t>(row) >= m_Groups[group].rows.size())
        return QModelIndex();
    return createIndex(row, column, static_cast<quintptr>(group) + 1);
}

QModelIndex TGroupingProxyModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == GroupRowId)
        return QModelIndex();
    // A data row's parent is its group row, at row id - 1, column 0.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, GroupRowId);
}

int TGroupingProxyModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return GroupCount();
    if (IsGroupRow(parent) && parent.column() == 0 && parent.row() < GroupCount())
        return static_cast<int>(m_Groups[static_cast<size_t>(parent.row())].rows.size());
    return 0;
}

int TGroupingProxyModel::columnCount(const QModelIndex&) const
{
    // At least one column, so group rows stay visible over a source without columns.
    return m_Source ? std::max(1, m_Source->columnCount()) : 1;
}

bool TGroupingProxyModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant TGroupingProxyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_Source)
        return QVariant();
    if (IsGroupRow(index))
    {
        if (index.row() >= GroupCount())
            return QVariant();
        if (role == Qt::DisplayRole)
            return m_Groups[static_cast<size_t>(index.row())].text;
        if (role == GroupRowRole)
            return true;
        // Group rows give the same data in every column; roles not set through SetGroupRowData
        // give a null value.
        return m_GroupRowData.value(role);
    }
    return mapToSource(index).data(role);
}

bool TGroupingProxyModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const QModelIndex source = mapToSource(index);
    // A group row maps to no source index, so editing it fails.
    return source.isValid() && m_Source->setData(source, value, role);
}

Qt::ItemFlags TGroupingProxyModel::flags(const QModelIndex& index) const
{
    if (IsGroupRow(index))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const QModelIndex source = mapToSource(index);
    // Data rows are marked as never having children, so views show no expander on them.
    return source.isValid() ? (m_Source->flags(source) | Qt::ItemNeverHasChildren) : Qt::NoItemFlags;
}

QVariant TGroupingProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // There are no vertical headers.
    if (orientation == Qt::Horizontal && m_Source)
        return m_Source->headerData(section, orientation, role);
    return QVariant();
}
