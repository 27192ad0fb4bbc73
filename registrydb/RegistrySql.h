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

// A new row of table from fields, where the columns named in copied take their values from the row
// whose first field (the key) is sourceKey: "INSERT INTO table(fields) SELECT ?, column, ... FROM
// table WHERE key = ?". The key itself is never copied. Inserts nothing when there is no such row.
[[nodiscard]] TRegistryResult BuildCopySql(const QString& table, const TRegistryFields& fields,
                                           const QStringList& copied, const QVariant& sourceKey,
                                           TSqlStatement& statement);
