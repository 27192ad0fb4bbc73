#pragma once

#include <functional>

class QAbstractItemView;
class QModelIndex;

// A grid whose rows a dialog edits: no cell of it takes an edit (a double click, F2 or a typed key
// opens no editor in the grid), and a double click on a row or Enter on the row picked calls open
// with that row's index, which opens the row's dialog.
void OpenRowDialogFrom(QAbstractItemView* view, std::function<void(const QModelIndex& row)> open);
