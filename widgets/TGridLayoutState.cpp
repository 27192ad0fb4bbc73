/*
 * Saves and restores a header's column layout by column name. Header finds the header of a table
 * or tree view, and ColumnNames lists the model's columns by field name, else by caption. Restore
 * first decodes the saved state on a throwaway table so its columns can be read, then applies the
 * state whole when the names agree, or else moves, hides and resizes each current column found by
 * name. When it succeeds, the header's fit object, if it has one, takes the widths as saved.
 */
#include "widgets/TGridLayoutState.h"

#include "platform/TMemDataModel.h"
#include "widgets/TGridColumnFit.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>

namespace GridLayoutState
{
namespace
{
// The widths the header shows now are the user's: no content widens them.
void TookSavedWidths(const QHeaderView& header)
{
    if (TGridColumnFit* fit = TGridColumnFit::Existing(&header))
        fit->SetSavedWidths(true);
}
} // namespace

QHeaderView* Header(const QAbstractItemView* view)
{
    if (auto* table = qobject_cast<const QTableView*>(view))
        return table->horizontalHeader();
    if (auto* tree = qobject_cast<const QTreeView*>(view))
        return tree->header();
    return nullptr;
}

QStringList ColumnNames(const QHeaderView& header)
{
    QStringList names;
    const QAbstractItemModel* model = header.model();
    if (!model)
        return names;
    for (int column = 0; column < model->columnCount(); ++column)
    {
        // The model's field-name role when it gives a value; otherwise the caption.
        QString name = model->headerData(column, Qt::Horizontal, TMemDataModel::FieldNameRole).toString();
        if (name.isEmpty())
            name = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        names << name;
    }
    return names;
}

bool Restore(QHeaderView& header, const QByteArray& state, const QStringList& names)
{
    if (!header.model() || state.isEmpty())
        return false;
    // The saved layout read on a grid of its own, whose header takes as many columns as it names.
    QStandardItemModel savedModel(0, header.count());
    QTableView savedGrid;
    savedGrid.setModel(&savedModel);
    QHeaderView& saved = *savedGrid.horizontalHeader();
    // A state that does not decode leaves header as it was.
    if (!saved.restoreState(state))
        return false;
    const int savedCount = saved.count();
    const QStringList current = ColumnNames(header);
    // Same columns, or no names to pair by: the state is applied as a whole, and only when its
    // column count equals the header's.
    if (names.isEmpty() || names == current)
    {
        if (savedCount != header.count() || !header.restoreState(state))
            return false;
        TookSavedWidths(header);
        return true;
    }
    // Each saved column needs a name, or the names cannot be paired with the state.
    if (names.size() != savedCount)
        return false;
    int place = 0;
    // Walks the saved visual order, and place counts only columns found now: saved C, B, A with B
    // gone puts C at place 0 and A at 1, and unknown columns end up after them.
    for (int visual = 0; visual < savedCount; ++visual)
    {
        const int from = saved.logicalIndex(visual);
        const int column = current.indexOf(names[from]);
        if (column < 0)
            continue;
        header.moveSection(header.visualIndex(column), place++);
        header.setSectionHidden(column, saved.isSectionHidden(from));
        // A hidden column keeps its present width.
        if (!saved.isSectionHidden(from))
            header.resizeSection(column, saved.sectionSize(from));
    }
    const int sorted = saved.sortIndicatorSection();
    // The sort column is mapped by name like the others, with its saved order.
    if (sorted >= 0 && sorted < savedCount)
        header.setSortIndicator(current.indexOf(names[sorted]), saved.sortIndicatorOrder());
    TookSavedWidths(header);
    return true;
}

void SortByIndicator(QAbstractItemView* view)
{
    const QHeaderView* header = Header(view);
    if (!header || header->sortIndicatorSection() < 0)
        return;
    if (auto* table = qobject_cast<QTableView*>(view); table && table->isSortingEnabled())
        table->sortByColumn(header->sortIndicatorSection(), header->sortIndicatorOrder());
    else if (auto* tree = qobject_cast<QTreeView*>(view); tree && tree->isSortingEnabled())
        tree->sortByColumn(header->sortIndicatorSection(), header->sortIndicatorOrder());
}
} // namespace GridLayoutState
