#include "widgets/TGridColumnWidths.h"

#include "widgets/TGridLayoutState.h"
#include "widgets/TGroupedTreeView.h"

#include <QHeaderView>
#include <QTableView>
#include <QTreeView>
#include <QVariant>

namespace GridColumnWidths
{
namespace
{
const char* const AutoWidthProperty = "ColumnAutoWidth";
}

bool AutoWidth(const QAbstractItemView* view)
{
    return view && view->property(AutoWidthProperty).toBool();
}

void SetAutoWidth(QAbstractItemView* view, bool value)
{
    QHeaderView* header = GridLayoutState::Header(view);
    if (!header)
        return;
    view->setProperty(AutoWidthProperty, value);
    header->setSectionResizeMode(value ? QHeaderView::Stretch : QHeaderView::Interactive);
}

void ApplyBestFit(QAbstractItemView* view)
{
    QHeaderView* header = GridLayoutState::Header(view);
    if (!header)
        return;
    // Sizing to the content needs columns that keep their own widths.
    const bool autoWidth = AutoWidth(view);
    if (autoWidth)
        header->setSectionResizeMode(QHeaderView::Interactive);
    if (auto* table = qobject_cast<QTableView*>(view))
        table->resizeColumnsToContents();
    else if (auto* tree = qobject_cast<QTreeView*>(view))
        for (int column = 0; column < header->count(); ++column)
        {
            if (header->isSectionHidden(column))
                continue;
            if (auto* grouped = qobject_cast<TGroupedTreeView*>(tree))
                grouped->FitColumn(column);
            else
                tree->resizeColumnToContents(column);
        }
    if (autoWidth)
        SetAutoWidth(view, true);
}
} // namespace GridColumnWidths
