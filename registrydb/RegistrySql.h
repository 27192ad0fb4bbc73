#pragma once

#include "registrydb/RegistryTypes.h"

// The INSERT, UPDATE or DELETE statement for one row of table by operation, every value bound:
// - opAppend ("INSERT INTO", "INSERT OR REPLACE INTO" with TAppendForm::InsertOrReplace, or with
//   TAppendForm::InsertIfMissing "INSERT INTO table(fields) SELECT values WHERE NOT EXISTS" a row with
//   the first field's value) and opClone ("INSERT INTO"): every field;
// - opEdit: "UPDATE table SET" every field but the first "WHERE" first field;
// - opDelete: "DELETE FROM table WHERE" first field.
// The first field is the row's key (UID). opNone gives an empty statement. Table and field names
// must be plain identifiers (letters, digits, "_"); anything else is refused.
[[nodiscard]] TRegistryResult BuildSql(TOperation operation, const QString& table, const TRegistryFields& fields,
                                       TSqlStatement& statement, TAppendForm appendForm = TAppendForm::Insert);
