/*
 * Turns the current row of a list into the statements that write it into a registry table. It
 * gathers the fields tagged 1 with their values, then asks BuildSql for one statement, or for an
 * update followed by an insert-if-missing when appending.
 */
#include "tools/registry/PrepareSQL.h"

#include "registrydb/RegistrySql.h"

TRegistryResult PrepareSQL(TDBOperation operation, const QString& table, const TMemData& list,
                           QList<TSqlStatement>& statements)
{
    // Cleared first, so every failure and opNone return with no statement.
    statements.clear();
    if (operation == opNone)
        return {};
    if (!list.Active() || list.IsEmpty())
        return TRegistryResult::Failure("no row of " + list.Name() + " to write into " + table);
    TRegistryFields fields;
    for (int i = 0; i < list.FieldCount(); ++i)
    {
        const TMemField& field = list.Field(i);
        if (field.Tag() != 1)
            continue;
        // Texts are stored as text, an empty one as ''; an empty value of another type as NULL.
        if (field.DataType() == TFieldType::String)
            fields.append({field.FieldName(), field.AsString()});
        else
            fields.append({field.FieldName(), field.Value()});
    }
    TSqlStatement statement;
    if (operation != opAppend)
    {
        const TRegistryResult built = BuildSql(operation, table, fields, statement);
        // A successful build can still give an empty statement, which is not kept.
        if (built && !statement.IsEmpty())
            statements.append(statement);
        return built;
    }
    // A row holding only its key has nothing to set, so only the insert runs.
    if (fields.size() > 1)
    {
        const TRegistryResult update = BuildSql(opEdit, table, fields, statement);
        if (!update)
            return update;
        statements.append(statement);
    }
    const TRegistryResult insert = BuildSql(opAppend, table, fields, statement, TAppendForm::InsertIfMissing);
    if (!insert)
    {
        // Drops the update already added, so a failed append returns no statement.
        statements.clear();
        return insert;
    }
    statements.append(statement);
    return {};
}
