/*
 * Turns one pending row change into a single SQL statement with "?" placeholders and its values in
 * binding order. Table and column names cannot be bound, so both builders check them before
 * splicing them into the text. The first field is always the key that WHERE clauses and existence
 * checks compare. BuildCopySql reuses BuildSql's checks, then writes an INSERT ... SELECT that
 * reads the copied columns from the source row.
 */
#include "registrydb/RegistrySql.h"

#include <QRegularExpression>

namespace
{
// Accepts "MODULE_2" but not "2X", "a-b" or an empty name.
bool IsPlainIdentifier(const QString& name)
{
    static const QRegularExpression pattern("^[A-Za-z_][A-Za-z0-9_]*$");
    return pattern.match(name).hasMatch();
}

QString Placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks.append("?");
    return marks.join(",");
}
} // namespace

TRegistryResult BuildSql(TOperation operation, const QString& table, const TRegistryFields& fields,
                         TSqlStatement& statement, TAppendForm appendForm)
{
    statement = {};
    // Succeeds with an empty statement before any name is checked, which Write treats as nothing
    // to do.
    if (operation == opNone)
        return {};
    if (!IsPlainIdentifier(table))
        return TRegistryResult::Failure("invalid table name: " + table);
    if (fields.isEmpty())
        return TRegistryResult::Failure("no fields to write into " + table);
    QStringList names;
    for (const TRegistryField& field : fields)
    {
        if (!IsPlainIdentifier(field.name))
            return TRegistryResult::Failure("invalid column name in " + table + ": " + field.name);
        names.append(field.name);
    }
    const TRegistryField& key = fields.first();

    switch (operation)
    {
    case opAppend:
    case opClone: {
        // appendForm applies only to opAppend; a clone always inserts plainly.
        const TAppendForm form = operation == opAppend ? appendForm : TAppendForm::Insert;
        for (const TRegistryField& field : fields)
            statement.values.append(field.value);
        if (form == TAppendForm::InsertIfMissing)
        {
            // Fields UID, NAME of MODULE give "INSERT INTO MODULE(UID,NAME) SELECT ?,? WHERE NOT
            // EXISTS (SELECT 1 FROM MODULE WHERE UID = ?)", bound to uid, name, uid.
            statement.sql = "INSERT INTO " + table + "(" + names.join(",") + ") SELECT " + Placeholders(names.size()) +
                            " WHERE NOT EXISTS (SELECT 1 FROM " + table + " WHERE " + key.name + " = ?)";
            statement.values.append(key.value);
            break;
        }
        statement.sql = QString(form == TAppendForm::InsertOrReplace ? "INSERT OR REPLACE INTO " : "INSERT INTO ") +
                        table + "(" + names.join(",") + ") VALUES (" + Placeholders(names.size()) + ")";
        break;
    }
    case opEdit: {
        // The key only selects the row, so at least one other field is needed.
        if (fields.size() < 2)
            return TRegistryResult::Failure("no fields to change in " + table);
        QStringList assignments;
        for (qsizetype i = 1; i < fields.size(); ++i)
        {
            assignments.append(fields[i].name + " = ?");
            statement.values.append(fields[i].value);
        }
        // Fields UID, NAME, PORT give "UPDATE T SET NAME = ?,PORT = ? WHERE UID = ?", bound to
        // name, port, uid, so the key's value comes last.
        statement.sql = "UPDATE " + table + " SET " + assignments.join(",") + " WHERE " + key.name + " = ?";
        statement.values.append(key.value);
        break;
    }
    case opDelete:
        statement.sql = "DELETE FROM " + table + " WHERE " + key.name + " = ?";
        statement.values.append(key.value);
        break;
    case opNone:
        break;
    }
    return {};
}

TRegistryResult BuildCopySql(const QString& table, const TRegistryFields& fields, const QStringList& copied,
                             const QVariant& sourceKey, TSqlStatement& statement)
{
    statement = {};
    // Run for its checks of the names and of an empty field list; the text it builds is replaced
    // below.
    TRegistryResult result = BuildSql(opClone, table, fields, statement);
    if (!result)
        return result;
    const QString& key = fields.first().name;
    // Case-insensitive, like SQLite's column names, so "uid" cannot pass the key in as a copied
    // column.
    if (copied.contains(key, Qt::CaseInsensitive))
        return TRegistryResult::Failure("the key of a copy in " + table + " cannot be copied: " + key);
    QStringList names;
    QStringList sources;
    QVariantList values;
    for (const TRegistryField& field : fields)
    {
        names.append(field.name);
        if (copied.contains(field.name, Qt::CaseInsensitive))
            sources.append(field.name);
        else
        {
            sources.append("?");
            values.append(field.value);
        }
    }
    values.append(sourceKey);
    // Fields UID, NAME, PASSWORD with copied "password" give "... SELECT ?,?,PASSWORD FROM T WHERE
    // UID = ? LIMIT 1", bound to uid, name, sourceKey.
    statement.sql = "INSERT INTO " + table + "(" + names.join(",") + ") SELECT " + sources.join(",") + " FROM " +
                    table + " WHERE " + key + " = ? LIMIT 1";
    statement.values = values;
    return {};
}
