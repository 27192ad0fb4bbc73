/*
 * Shows a grouping proxy as a flat, always-expanded tree and keeps the current row in step with
 * the table model's current row in both directions. Group rows span all columns, are drawn in bold
 * and cannot be collapsed. SetGrouping attaches a proxy and wires the signals. LayOut redoes the
 * spans, the expansion and the current row after each reset. FollowTable moves the view to a table
 * row, and m_Following stops that move from being sent back to the proxy.
 */
#include "ui/TGroupedTreeView.h"

#include "platform/TGroupingProxyModel.h"
#include "platform/TMemDataModel.h"

TGroupedTreeView::TGroupedTreeView(QWidget* parent) : QTreeView(parent)
{
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

TGroupedTreeView::~TGroupedTreeView()
{
    Disconnect();
    if (selectionModel())
        disconnect(selectionModel(), nullptr, this, nullptr);
    m_Grouping = nullptr;
}

void TGroupedTreeView::Disconnect()
{
    if (!m_Grouping)
        return;
    disconnect(m_Grouping, nullptr, this, nullptr);
    if (TMemDataModel* table = m_Grouping->TableModel())
        disconnect(table, nullptr, this, nullptr);
}

void TGroupedTreeView::SetGrouping(TGroupingProxyModel* grouping)
{
    // Disconnect reads the old m_Grouping, so it must run before the new one is stored.
    Disconnect();
    m_Grouping = grouping;
    setModel(grouping);
    if (!grouping)
        return;
    QFont bold = font();
    bold.setBold(true);
    grouping->SetGroupRowData(Qt::FontRole, bold);
    // The grouping lays itself out again by resets.
    connect(grouping, &QAbstractItemModel::modelReset, this, &TGroupedTreeView::LayOut);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (!m_Following && m_Grouping)
            m_Grouping->SetCurrent(current);
    });
    if (TMemDataModel* table = grouping->TableModel())
        connect(table, &TMemDataModel::CurrentRowChanged, this, &TGroupedTreeView::FollowTable);
    LayOut();
}

void TGroupedTreeView::LayOut()
{
    if (!m_Grouping)
        return;
    // The first GroupCount() top-level rows are treated as the group rows.
    for (int group = 0; group < m_Grouping->GroupCount(); ++group)
        setFirstColumnSpanned(group, QModelIndex(), true);
    expandAll();
    if (TMemDataModel* table = m_Grouping->TableModel())
        FollowTable(table->CurrentRow());
}

void TGroupedTreeView::FollowTable(int tableRow)
{
    if (!m_Grouping)
        return;
    const QModelIndex index = m_Grouping->IndexOfTableRow(tableRow);
    // A row the proxy cannot place leaves the current index alone, and an index that is already
    // current is not set again.
    if (!index.isValid() || index == currentIndex())
        return;
    m_Following = true;
    setCurrentIndex(index);
    m_Following = false;
}
