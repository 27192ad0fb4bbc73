/*
 * Shows a TGroupingProxyModel as a flat, fully expanded tree: group rows span the columns in bold,
 * and the table's rows sit beneath them. The view and the underlying TMemDataModel keep their
 * current rows in step both ways: a current-index change in the view goes to the grouping, and the
 * table's CurrentRowChanged moves the view's current index, with m_Following stopping the echo.
 * Each reset of the grouping runs LayOut, which spans and expands the groups again. Group rows are
 * drawn and sized from the first shown column, not from the model's first column.
 */
#include "widgets/TGroupedTreeView.h"

#include "platform/TGroupingProxyModel.h"
#include "platform/TMemDataModel.h"

#include <QAbstractItemDelegate>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>

#include <algorithm>

TGroupedTreeView::TGroupedTreeView(QWidget* parent) : QTreeView(parent)
{
    // Groups stay expanded: the user can neither collapse them nor toggle them by double click.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

TGroupedTreeView::~TGroupedTreeView()
{
    // Signals of the grouping, its table and the selection model no longer call this view once it
    // is being destroyed.
    Disconnect();
    if (selectionModel())
        disconnect(selectionModel(), nullptr, this, nullptr);
    m_Grouping = nullptr;
}

void TGroupedTreeView::Disconnect()
{
    if (!m_Grouping)
        return;
    // Every connection from the grouping, and from its table, to this view, whatever the signal.
    disconnect(m_Grouping, nullptr, this, nullptr);
    if (TMemDataModel* table = m_Grouping->TableModel())
        disconnect(table, nullptr, this, nullptr);
}

void TGroupedTreeView::SetGrouping(TGroupingProxyModel* grouping)
{
    Disconnect();
    m_Grouping = grouping;
    // setModel gives the view a new selection model, so the currentChanged connection below is
    // made on that one.
    setModel(grouping);
    if (!grouping)
        return;
    QFont bold = font();
    bold.setBold(true);
    // Group rows are given the view's font in bold for FontRole.
    grouping->SetGroupRowData(Qt::FontRole, bold);
    // The grouping lays itself out again by resets.
    connect(grouping, &QAbstractItemModel::modelReset, this, &TGroupedTreeView::LayOut);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        // Skipped while FollowTable sets the index, so a change that came from the table is not
        // sent back to it.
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
    for (int group = 0; group < m_Grouping->GroupCount(); ++group)
        setFirstColumnSpanned(group, QModelIndex(), true);
    expandAll();
    // The reset lost the current index: it is taken again from the table's current row.
    if (TMemDataModel* table = m_Grouping->TableModel())
        FollowTable(table->CurrentRow());
}

void TGroupedTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view itself draws a spanned row from the model's first column alone, so a hidden or moved
    // first column would leave the group's caption out.
    if (!m_Grouping || !m_Grouping->IsGroupRow(index))
    {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    const QHeaderView* columns = header();
    const int first = FirstShownColumn();
    if (first < 0)
        return;
    // right ends up at the far edge of the rightmost shown column, so the caption cell reaches
    // across every shown column whatever their order.
    int right = 0;
    for (int column = 0; column < columns->count(); ++column)
        if (!columns->isSectionHidden(column))
            right = std::max(right, columnViewportPosition(column) + columnWidth(column));
    const QModelIndex cell = index.siblingAtColumn(first);
    QStyleOptionViewItem cellOption = option;
    const int left = columnViewportPosition(first);
    cellOption.rect = QRect(left, option.rect.top(), right - left, option.rect.height());
    // OnlyOne draws the cell as a single item, with no joins to neighbouring cells.
    cellOption.viewItemPosition = QStyleOptionViewItem::OnlyOne;
    if (selectionModel() && selectionModel()->isSelected(cell))
        cellOption.state |= QStyle::State_Selected;
    if (hasFocus() && currentIndex() == cell)
        cellOption.state |= QStyle::State_HasFocus;
    itemDelegateForIndex(cell)->paint(painter, cellOption, cell);
}

int TGroupedTreeView::FirstShownColumn() const
{
    const QHeaderView* columns = header();
    for (int visual = 0; visual < columns->count(); ++visual)
        if (const int column = columns->logicalIndex(visual); !columns->isSectionHidden(column))
            return column;
    return -1;
}

void TGroupedTreeView::FitColumn(int column)
{
    // Only with a grouping and an existing column; the width then comes from sizeHintForColumn
    // below.
    if (m_Grouping && column >= 0 && column < header()->count())
        resizeColumnToContents(column);
}

int TGroupedTreeView::sizeHintForColumn(int column) const
{
    int width = QTreeView::sizeHintForColumn(column);
    // Only the first shown column holds the group captions, so only it widens for them.
    if (!m_Grouping || column != FirstShownColumn())
        return width;
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // The item text's margins on both sides, as the delegate draws them.
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    // A caption 120 pixels wide in bold with margins of 6 needs 126; the widest caption or row
    // wins.
    for (int group = 0; group < m_Grouping->GroupCount(); ++group)
        width = std::max(width, metrics.horizontalAdvance(m_Grouping->GroupTextOf(group)) + margins);
    return width;
}

void TGroupedTreeView::FollowTable(int tableRow)
{
    if (!m_Grouping)
        return;
    const QModelIndex index = m_Grouping->IndexOfTableRow(tableRow);
    // A table row with no row in the grouping, or one already current, leaves the view as it is
    // and sends nothing back.
    if (!index.isValid() || index == currentIndex())
        return;
    m_Following = true;
    // Without scrolling to the row, now or (a tree not shown yet) when the tree is shown.
    const bool autoScroll = hasAutoScroll();
    setAutoScroll(false);
    setCurrentIndex(index);
    setAutoScroll(autoScroll);
    m_Following = false;
}
