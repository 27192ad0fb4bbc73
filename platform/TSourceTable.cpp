/*
 * Finds the table model under a grid's model by walking down through the proxies one level at a
 * time. Standard Qt proxies and the grouping proxy are each unwrapped by their own source
 * accessor, and indexes are mapped down the same way. ViewColumnOfField maps a field to the grid's
 * column by the field name that each proxy's headers carry.
 */
#include "platform/TSourceTable.h"

#include "platform/TGroupingProxyModel.h"
#include "platform/TMemDataModel.h"

#include <QAbstractProxyModel>

namespace
{
// The model one step below a proxy; nullptr for a model that is no proxy.
QAbstractItemModel* Below(const QAbstractItemModel* model)
{
    if (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model))
        return proxy->sourceModel();
    // The grouping proxy is checked with its own SourceModel and mapToSource, apart from the
    // QAbstractProxyModel case.
    if (const auto* grouping = qobject_cast<const TGroupingProxyModel*>(model))
        return grouping->SourceModel();
    return nullptr;
}

QModelIndex MapBelow(const QModelIndex& index)
{
    if (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(index.model()))
        return proxy->mapToSource(index);
    if (const auto* grouping = qobject_cast<const TGroupingProxyModel*>(index.model()))
        return grouping->mapToSource(index);
    return QModelIndex();
}
} // namespace

TMemDataModel* SourceTable(const QAbstractItemModel* model)
{
    while (model)
    {
        // qobject_cast keeps constness, so the const is cast away to return a model the caller can
        // change.
        if (auto* table = qobject_cast<TMemDataModel*>(const_cast<QAbstractItemModel*>(model)))
            return table;
        model = Below(model);
    }
    return nullptr;
}

QModelIndex SourceTableIndex(const QModelIndex& index)
{
    QModelIndex source = index;
    // Ends at the table model or at an invalid index: a model that is no proxy maps to an invalid
    // index, so the loop cannot run forever.
    while (source.isValid() && !qobject_cast<const TMemDataModel*>(source.model()))
        source = MapBelow(source);
    return source;
}

int ViewColumnOfField(const QAbstractItemModel* model, const QString& fieldName)
{
    const TMemDataModel* table = SourceTable(model);
    // The field must exist in the table even when the grid shows it under another column.
    const TMemField* field = table && table->Table() ? table->Table()->FindField(fieldName) : nullptr;
    if (!field)
        return -1;
    if (model == table)
        return table->ColumnOfField(fieldName);
    // The proxies pass the table's field names on with their headers, each under its own column.
    for (int column = 0; column < model->columnCount(); ++column)
        if (model->headerData(column, Qt::Horizontal, TMemDataModel::FieldNameRole).toString() == field->FieldName())
            return column;
    return -1;
}
