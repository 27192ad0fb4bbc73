#pragma once

#include "platform/TMemData.h"
#include "registrydb/TRegistryDatabase.h"

// Reads the rows of a registry query into an in-memory list, the one way both programs read the
// registry's tables. Every row is kept: a value its field cannot hold (text in an INTEGER column, an
// integer beyond 32 bits) is left empty in the list and named in the log under sender (table, row
// UID, column); the file keeps it. A list without fields gets a text field per column; columns
// without a field are skipped. No handler but the calculated fields' runs while the rows are read
// (those are worked out once at the end), and the list is left open on its first row. A query that
// fails is logged under sender and leaves the list as it was.
[[nodiscard]] TRegistryResult ReadRegistryList(TRegistryDatabase& database, TMemData& list, const QString& table,
                                               const TSqlStatement& query, const QString& sender);

// The registry's server kinds (SERVER_TYPE.UID) in the file's order; a query that fails is logged
// under sender and leaves types empty.
[[nodiscard]] TRegistryResult ReadServerTypes(TRegistryDatabase& database, QStringList& types,
                                              const QString& sender = {});
// Refills list (UID, NAME) with the kinds that have a name in the current language (the constant
// "ServerType" + UID), in the order given; a kind without one is not offered. The list is left on
// its first row.
void FillServerTypeList(TMemData& list, const QStringList& types);
