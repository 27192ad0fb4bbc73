#pragma once

#include "platform/TMemData.h"

#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>

// Small reads and writes of the registry's lists that every piece of the module registry makes.
namespace RegistryListAccess
{
// A field of the current row.
QString Text(const TMemData& list, const char* field);
void SetValue(TMemData& list, const char* field, const QVariant& value);
// Appends and posts one row.
void AppendRow(TMemData& list, std::initializer_list<std::pair<const char*, QVariant>> values);

// A field of a shown row, without moving the cursor; empty (0) when the list lacks the field.
QString ViewText(const TMemData& list, int row, const QString& fieldName);
qint32 ViewInteger(const TMemData& list, int row, const QString& fieldName);
// The shown row of list whose field holds value; -1 when none does. The cursor does not move.
int FindViewRow(const TMemData& list, const QString& fieldName, const QString& value);
} // namespace RegistryListAccess
