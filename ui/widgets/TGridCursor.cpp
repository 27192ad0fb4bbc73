/*
 * Makes the row the user has picked in a grid the current row of the TMemDataModel table beneath
 * it, before an action works on that row.
 */
#include "ui/widgets/TGridCursor.h"

#include "platform/TMemDataModel.h"
#include "platform/TSourceTable.h"

#include <QAbstractItemView>

void TakeGridCursor(QAbstractItemView* view)
{
    if (!view)
        return;
    const QModelIndex index = SourceTableIndex(view->currentIndex());
    auto* table = qobject_cast<TMemDataModel*>(const_cast<QAbstractItemModel*>(index.model()));
    // An index whose model is not a TMemDataModel leaves the table as it is, and so does a row
    // that is already current.
    if (table && index.row() != table->CurrentRow())
        table->SetCurrentRow(index.row());
}
