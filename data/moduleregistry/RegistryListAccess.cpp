/*
 * Thin helpers over TMemData. Text, SetValue and AppendRow work on the current row through
 * FieldByName, while the view helpers read a shown row by index through FindField and ViewValue,
 * so the cursor never moves.
 */
#include "data/moduleregistry/RegistryListAccess.h"

QString RegistryListAccess::Text(const TMemData& list, const char* field)
{
    return list.FieldByName(field).AsString();
}

void RegistryListAccess::SetValue(TMemData& list, const char* field, const QVariant& value)
{
    list.FieldByName(field).SetValue(value);
}

void RegistryListAccess::AppendRow(TMemData& list, std::initializer_list<std::pair<const char*, QVariant>> values)
{
    list.Append();
    for (const auto& [name, value] : values)
        list.FieldByName(name).SetValue(value);
    list.Post();
}

QString RegistryListAccess::ViewText(const TMemData& list, int row, const QString& fieldName)
{
    const TMemField* field = list.FindField(fieldName);
    return field ? list.ViewValue(row, field->Index()).toString() : QString();
}

qint32 RegistryListAccess::ViewInteger(const TMemData& list, int row, const QString& fieldName)
{
    const TMemField* field = list.FindField(fieldName);
    return field ? list.ViewValue(row, field->Index()).toInt() : 0;
}

int RegistryListAccess::FindViewRow(const TMemData& list, const QString& fieldName, const QString& value)
{
    const TMemField* field = list.FindField(fieldName);
    // A closed list gives -1 before any row is read. The search is linear and returns the first
    // match, so when values repeat, a later row with the same value is never returned.
    if (!field || !list.Active())
        return -1;
    for (int row = 0; row < list.RecordCount(); ++row)
        if (list.ViewValue(row, field->Index()).toString() == value)
            return row;
    return -1;
}
