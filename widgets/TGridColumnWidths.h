#pragma once

#include <QByteArray>

class QAbstractItemView;

// The width settings of a grid, for table and tree views alike: columns that follow their content,
// columns that fill the grid's width ("ColumnAutoWidth", kept as a property of the view), columns
// sized to their content once (the grid menu's best fit), and widths a saved layout gave.
namespace GridColumnWidths
{
// The columns start at the width their content needs (caption and rows shown) and widen as longer
// values come; a table's rows are one line high and its texts do not wrap. The first call also sets
// whether the columns fill the width (a saved setting may change that afterwards).
void Prepare(QAbstractItemView* view, bool fillsWidth = false);
bool AutoWidth(const QAbstractItemView* view);
// The columns share the room they leave in proportion to their own widths.
void SetAutoWidth(QAbstractItemView* view, bool value);
// While the columns do not fill the width, column (a log's message) takes the room the others
// leave; -1 for none.
void SetStretchColumn(QAbstractItemView* view, int column);
// column never shows narrower than width (a date and time: as wide as its widest text, whatever a
// saved layout or the rows shown so far say).
void SetLeastWidth(QAbstractItemView* view, int column, int width);
// Sizes every shown column to its caption and content (the user's widths too); a grouped grid's
// first column also to its group rows' captions. Columns that fill the width keep doing so.
void ApplyBestFit(QAbstractItemView* view);
// Widens the columns of a prepared view to their content now, unless the widths came from a saved
// layout (done by itself as rows come).
void FitContents(QAbstractItemView* view);
// The view's widths came from the user's saved layout: no content widens them.
void SetSavedWidths(QAbstractItemView* view, bool saved);
bool SavedWidths(const QAbstractItemView* view);
// The header state to save (QHeaderView::saveState), each column at its own width rather than at
// its share of the grid's present width.
QByteArray SaveState(QAbstractItemView* view);
} // namespace GridColumnWidths
