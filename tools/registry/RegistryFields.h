#pragma once

#include "platform/TMemData.h"

#include <vector>

// Field lists of the registry's tables as the tool's lists hold them; the registry lists and the
// archive import's tables share them.
struct TFieldDefinition
{
    const char* name;
    TFieldType type;
    int size;
};
using TFieldDefinitions = std::vector<TFieldDefinition>;

namespace RegistryFields
{
const TFieldDefinitions& ServerConfigCloud();
const TFieldDefinitions& ServerConfigVornmon();
const TFieldDefinitions& ServerConfigQorNext();
// Every column of MODULE.
const TFieldDefinitions& Module();

// Adds the fields (each with the tag) and the sort order to a closed list.
void Define(TMemData& list, const TFieldDefinitions& fields, const std::vector<TSortField>& sortFields = {},
            int tag = 0);
} // namespace RegistryFields
