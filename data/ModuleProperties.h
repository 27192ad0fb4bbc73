#pragma once

#include "platform/TMemData.h"

#include <QString>
#include <QStringList>

#include <vector>

// The module's scalar parameters ("CFG") as fields of one table row: one declaration, in field
// order, from which the property table, its mirror and the list of exchanged fields are made.
namespace ModuleProperties
{
// Field tags: a module parameter, read and written; a derived companion or a value only read.
inline constexpr int TagParameter = 1;
inline constexpr int TagDerived = 0;

struct TPropertyField
{
    QString Name; // GROUP:SECTION.KEY, as the module's command language names the parameter
    TFieldType Type;
    int Size; // text fields: the most characters; 0 otherwise
    int Tag;
};

// Every field, in field order (also the column order of "properties.mds").
const std::vector<TPropertyField>& Fields();
// The names of the fields exchanged with the module (tag 1), in field order.
const QStringList& ParameterNames();

// The fields of the property table.
void DeclareFields(TMemData& table);
// The fields of the mirror: the same names and types, without the values that are only read and
// never compared ("FOTA:CFG.VER").
void DeclareMirrorFields(TMemData& mirror);
} // namespace ModuleProperties
