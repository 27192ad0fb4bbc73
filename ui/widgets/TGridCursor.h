#pragma once

class QAbstractItemView;

// A list grid's cursor and its table's current row part ways: the table's cursor moves with the
// data module's work (reads, appends, clones), the grid's with the user's clicks and keys. The row
// an action works on is the one the user sees picked, so an action takes the grid's cursor over
// first. A grid without a cursor (nothing picked since its table was last filled) leaves the
// table's current row as it is.
void TakeGridCursor(QAbstractItemView* view);
