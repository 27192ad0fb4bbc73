/*
 * Passes a grid's width settings on to the view's TGridColumnFit, which Of makes on first use,
 * while the two queries use Existing so that asking never makes one. The fill-width setting is
 * also kept as the view's "ColumnAutoWidth" property, which AutoWidth reads without any fit
 * object. Prepare sets that property only when the view has none yet, fixes a table's rows at one
 * line, and only then lets the columns follow their content.
 */
#include "widgets/TGridColumnWidths.h"

#include "widgets/TGridColumnFit.h"
#include "widgets/TGridLayoutState.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QVariant>

#include <algorithm>

namespace GridColumnWidths
{
namespace
{
const char* const AutoWidthProperty = "ColumnAutoWidth";

// One line of text, with room for a small icon or a check box beside it.
int OneLineHeight(const QTableView& table)
{
    QStyleOptionViewItem option;
    option.initFrom(&table);
    option.font = table.font();
    option.fontMetrics = table.fontMetrics();
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    option.text = QStringLiteral("Ág");
    // Asks the style how tall an item is with one line of display text and a small-icon
    // decoration, in the table's own font, so the row holds what the style draws.
    const int icon = table.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &table);
    option.decorationSize = QSize(icon, icon);
    const int item = table.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &table).height();
    // The row must also hold a check box indicator and may not go below the vertical header's
    // least section size: the largest of the three wins.
    const int indicator = table.style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, &table);
    // A pixel of air above and below.
    return std::max({item, indicator, table.verticalHeader()->minimumSectionSize()}) + 2;
}
} // namespace

void Prepare(QAbstractItemView* view, bool fillsWidth)
{
    TGridColumnFit* fit = TGridColumnFit::Of(view);
    if (!fit)
        return;
    // Only when the property was never set, so a value set on the view earlier is kept rather than
    // replaced by this default.
    if (!view->property(AutoWidthProperty).isValid())
        SetAutoWidth(view, fillsWidth);
    if (auto* table = qobject_cast<QTableView*>(view))
    {
        // A date and time, a message: on one line, cut at the column's end rather than wrapped.
        table->setWordWrap(false);
        // Rows take this height by default; with wrapping off, one line is all a cell shows.
        table->verticalHeader()->setDefaultSectionSize(OneLineHeight(*table));
    }
    // Last, so the columns are sized to their content with the fill setting already given to the
    // fit object.
    fit->FollowContents();
}

bool AutoWidth(const QAbstractItemView* view)
{
    return view && view->property(AutoWidthProperty).toBool();
}

void SetAutoWidth(QAbstractItemView* view, bool value)
{
    TGridColumnFit* fit = TGridColumnFit::Of(view);
    if (!fit)
        return;
    // Kept on the view as well, so AutoWidth answers from the property alone.
    view->setProperty(AutoWidthProperty, value);
    fit->SetFillsWidth(value);
}

void SetStretchColumn(QAbstractItemView* view, int column)
{
    if (TGridColumnFit* fit = TGridColumnFit::Of(view))
        fit->SetStretchColumn(column);
}

void SetLeastWidth(QAbstractItemView* view, int column, int width)
{
    if (TGridColumnFit* fit = TGridColumnFit::Of(view))
        fit->SetLeastWidth(column, width);
}

void ApplyBestFit(QAbstractItemView* view)
{
    if (TGridColumnFit* fit = TGridColumnFit::Of(view))
        fit->BestFit();
}

void FitContents(QAbstractItemView* view)
{
    if (TGridColumnFit* fit = TGridColumnFit::Of(view))
        fit->FitContents();
}

void SetSavedWidths(QAbstractItemView* view, bool saved)
{
    if (TGridColumnFit* fit = TGridColumnFit::Of(view))
        fit->SetSavedWidths(saved);
}

bool SavedWidths(const QAbstractItemView* view)
{
    // Existing rather than Of: a view whose widths were never managed answers false and gets no
    // fit object.
    const TGridColumnFit* fit = TGridColumnFit::Existing(GridLayoutState::Header(view));
    return fit && fit->SavedWidths();
}

QByteArray SaveState(QAbstractItemView* view)
{
    if (TGridColumnFit* fit = TGridColumnFit::Existing(GridLayoutState::Header(view)))
        return fit->SaveState();
    // Without a fit object the header's state is saved as it stands; a view with no header saves
    // an empty array.
    const QHeaderView* header = GridLayoutState::Header(view);
    return header ? header->saveState() : QByteArray();
}
} // namespace GridColumnWidths
