#pragma once

#include <QByteArray>
#include <QStringList>

class QAbstractItemView;
class QHeaderView;

// A grid's saved column layout (order, widths, hidden columns, sorting) kept with the names of the
// columns it was saved from, so it comes back onto the same columns when the table has gained,
// lost or moved a field since.
namespace GridLayoutState
{
// The header of a table or tree view (null for other views).
QHeaderView* Header(const QAbstractItemView* view);
// The names of a header's columns in the model's order: the field names of a table's columns,
// else their captions.
QStringList ColumnNames(const QHeaderView& header);
// Puts a header state (QHeaderView::saveState) saved from columns named names onto header, column
// by name: a saved column the model no longer has is left out, a column the layout does not know
// keeps its designed width after the known ones. Without names (a layout kept before the names
// were) the state is taken only when it has as many columns as the model. The widths taken are the
// user's: no content widens them (TGridColumnFit). False when nothing was taken.
bool Restore(QHeaderView& header, const QByteArray& state, const QStringList& names);
// Sorts a view that the user may sort by the column and order its header shows.
void SortByIndicator(QAbstractItemView* view);
} // namespace GridLayoutState
