// Finding modules by identifier and copying rows in the registry file.
#include "registrydb/RegistrySql.h"
#include "registrydb/TRegistryDatabase.h"
#include "registrydb/YuxIdentifier.h"

#include "Common/TLogger.h"

// The LEFT JOIN still returns a row for a server without a SERVER_CONFIG_VORNMON row. For any
// server type other than the Vornmon type, YuxIdentifier::ServerGroupCode gives no code, so such a
// server ends with groupCode empty.
TRegistryResult TRegistryDatabase::ServerGroupCode(const QString& serverUid, std::optional<QString>& groupCode)
{
    // This is cleared first, so a failed query or an unknown server UID leaves no code from an
    // earlier call. The query result is still returned unchanged.
    groupCode.reset();
    TRegistryRows rows;
    const TRegistryResult result = Select({"SELECT S.UID_SERVER_TYPE, C.PROTOCOL, C.PASSWORD FROM SERVER S "
                                           "LEFT JOIN SERVER_CONFIG_VORNMON C ON C.UID = S.UID_SERVER_CONFIG "
                                           "WHERE S.UID = ? ORDER BY S.rowid, C.rowid LIMIT 1",
                                           {serverUid}},
                                          rows);
    if (result && !rows.rows.isEmpty())
    {
        const QVariantList& row = rows.rows.first();
        // The protocol is passed on as the raw QVariant, not converted, so that ServerGroupCode
        // can reject a protocol that the file holds as text.
        groupCode = YuxIdentifier::ServerGroupCode(row[0].toString(), row[1], row[2].toString());
    }
    return result;
}

TRegistryResult TRegistryDatabase::FindModuleUID(const QString& serverUid, const QString& identifier,
                                                 const QString& moduleType, QString& moduleUid)
{
    // The output is cleared up front, so every early return and every lookup that finds no row
    // leaves moduleUid empty.
    moduleUid.clear();
    // An empty identifier is a success with no UID, and it runs no query at all. Forms would give
    // an empty list for it anyway.
    if (identifier.isEmpty())
        return {};
    std::optional<QString> groupCode;
    TRegistryResult result = ServerGroupCode(serverUid, groupCode);
    if (!result)
        return result;
    // Forms has one or two entries, the stored form first. With group code "1A2", both "B05" and
    // "1A2B05" give ["1A2B05", "B05"]. Without a code, "B05" gives ["B05"], and then both IN
    // placeholders below get "B05".
    const QStringList forms = YuxIdentifier::Forms(identifier, groupCode);
    // The stored form first; among rows of one form, the oldest.
    QString sql = "SELECT UID FROM MODULE WHERE UID_SERVER = ? AND IDENTIFIER IN (?, ?)";
    QVariantList values{serverUid, forms.value(0), forms.value(forms.size() - 1)};
    if (!moduleType.isEmpty())
    {
        sql += " AND UID_MODULE_TYPE = ?";
        values.append(moduleType);
    }
    // The values must follow the order of the placeholders. So the stored form for this ORDER BY
    // placeholder is appended after the optional module type.
    sql += " ORDER BY IDENTIFIER = ? DESC, rowid LIMIT 1";
    values.append(forms.value(0));
    TRegistryRows rows;
    // A successful query that matches no row leaves moduleUid empty and still returns success.
    if ((result = Select({sql, values}, rows)) && !rows.rows.isEmpty())
        moduleUid = rows.rows.first().value(0).toString();
    return result;
}

// When the copy statement cannot be built, the failure is logged under the given sender, or under
// Sender("Run") when none is given. Nothing is written in that case.
TRegistryResult TRegistryDatabase::WriteCopy(const QString& table, const TRegistryFields& fields,
                                             const QStringList& copied, const QVariant& sourceKey,
                                             const QString& sender)
{
    TSqlStatement statement;
    TRegistryResult result = BuildCopySql(table, fields, copied, sourceKey, statement);
    if (!result)
    {
        LogLine(ltError, sender.isEmpty() ? Sender("Run") : sender, result.Message());
        return result;
    }
    qint64 written = 0;
    // Execute reports through written how many rows it wrote. Only a successful run that wrote
    // none goes on to the insert below.
    if (!(result = Execute(statement, sender, &written)) || written > 0)
        return result;
    // The row it was copied from is gone (the other program deleted it): the copy is what the list shows.
    return Write(opClone, table, fields, TAppendForm::Insert, sender);
}
