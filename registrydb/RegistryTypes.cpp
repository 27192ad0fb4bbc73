/*
 * Makes new row identifiers from random GUIDs and sorts failed registry results into the failure
 * kinds the user is told.
 */
#include "registrydb/RegistryTypes.h"

#include <QUuid>

#include <sqlite3.h>

QString GetNewGuidAsIdentifier(int length)
{
    const QString guid = QUuid::createUuid().toString(QUuid::Id128).toUpper();
    // Id128 text has 32 hex digits, so a length above 32 gives all of them and a negative length
    // gives an empty string.
    return guid.left(qMax(0, length));
}

TRegistryFailure TRegistryResult::Kind() const
{
    if (m_Ok)
        return TRegistryFailure::None;
    if (IsLocked())
        return TRegistryFailure::Locked;
    // The primary code: the low byte of an extended one.
    switch (m_Code < 0 ? -1 : m_Code & 0xff)
    {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        return TRegistryFailure::ReadOnly;
    case SQLITE_FULL:
        return TRegistryFailure::DiskFull;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return TRegistryFailure::Damaged;
    default:
        return TRegistryFailure::Other;
    }
}
