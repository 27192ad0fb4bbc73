#pragma once

#include <QModelIndex>
#include <QString>

class QAbstractItemModel;
class TMemDataModel;

// A grid's model seen through the proxies between it and its table (styles, column filters,
// grouping): the table model below, an index of the grid mapped down to the table, and the grid's
// column of a field.

// The table model under model, through any proxies; model itself when it is one; nullptr when
// there is none.
TMemDataModel* SourceTable(const QAbstractItemModel* model);
// The table model's index under an index of model; invalid for a group row or without a table.
QModelIndex SourceTableIndex(const QModelIndex& index);
// The column of model that shows the table's field; -1 when it is not shown.
int ViewColumnOfField(const QAbstractItemModel* model, const QString& fieldName);
