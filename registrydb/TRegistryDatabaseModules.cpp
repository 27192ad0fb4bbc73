// Copying rows in the registry file.
#include "registrydb/RegistrySql.h"
#include "registrydb/TRegistryDatabase.h"

#include "Common/TLogger.h"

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
    if (!(result = Execute(statement, sender, &written)) || written > 0)
        return result;
    // The row it was copied from is gone (the other program deleted it): the copy is what the list shows.
    return Write(opClone, table, fields, TAppendForm::Insert, sender);
}
