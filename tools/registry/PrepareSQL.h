#pragma once

#include "platform/TMemData.h"
#include "registrydb/RegistryTypes.h"
#include "tools/registry/Types.h"

#include <QList>

// The statements that write the current row of a list into a registry table, over the list's fields
// whose Tag is 1 (the first of them the row's key, UID), every value bound with its field's type:
// texts as text (an empty one as ''), integers as integers, an empty value of another type as NULL.
// - opAppend: the row replaces any row with its key, whether or not the table declares the key:
//   "UPDATE table SET ... WHERE UID = ?" (when there is more than the key), then
//   "INSERT INTO table(...) SELECT ... WHERE NOT EXISTS" a row with that key;
// - opClone: "INSERT INTO table(...) VALUES (...)";
// - opEdit, opDelete: the update or delete of the row with that key;
// - opNone: no statement.
// Each statement is run on its own, in order.
[[nodiscard]] TRegistryResult PrepareSQL(TDBOperation operation, const QString& table, const TMemData& list,
                                         QList<TSqlStatement>& statements);
