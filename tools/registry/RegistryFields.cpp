/*
 * Defines the columns of the registry tables the tool's lists hold, and applies such a definition
 * to a TMemData. Each table's list is a function-local static built on the first call, so the
 * returned reference stays valid for the rest of the program. Define adds the fields in list
 * order, each with one tag, and then sets the sort order.
 */
#include "tools/registry/RegistryFields.h"

namespace
{
// Short aliases keep the definition tables narrow.
constexpr TFieldType Text = TFieldType::String;
constexpr TFieldType Integer = TFieldType::Integer;
} // namespace

const TFieldDefinitions& RegistryFields::ServerConfigCloud()
{
    // Text fields carry a size and Integer fields 0; UID comes first, as PrepareSQL takes the
    // first field tagged 1 as the row's key.
    static const TFieldDefinitions fields{{"UID", Text, 10}, {"ADDRESS", Text, 60}, {"PORT", Integer, 0}};
    return fields;
}

const TFieldDefinitions& RegistryFields::ServerConfigVornmon()
{
    static const TFieldDefinitions fields{{"UID", Text, 10},
                                          {"PROTOCOL", Integer, 0},
                                          {"ADDRESS", Text, 50},
                                          {"PORT", Integer, 0},
                                          {"PASSWORD", Text, 50}};
    return fields;
}

const TFieldDefinitions& RegistryFields::ServerConfigQorNext()
{
    static const TFieldDefinitions fields{
        {"UID", Text, 10},       {"ADDRESS", Text, 60},       {"PORT", Integer, 0},     {"COMPANY", Text, 60},
        {"USER_NAME", Text, 60}, {"USER_PASSWORD", Text, 60}, {"PROTOCOL", Integer, 0}, {"PASSWORD", Text, 50}};
    return fields;
}

const TFieldDefinitions& RegistryFields::Module()
{
    static const TFieldDefinitions fields{{"UID", Text, 10},
                                          {"NAME", Text, 50},
                                          {"COMMENT", Text, 255},
                                          {"UID_MODULE_TYPE", Text, 10},
                                          {"UID_SERVER", Text, 10},
                                          {"IDENTIFIER", Text, 50},
                                          {"USER_NAME", Text, 50},
                                          {"PASSWORD", Text, 50},
                                          {"ICCID", Text, 20},
                                          {"PHONE_NUMER", Text, 30},
                                          {"ICCID2", Text, 20},
                                          {"PHONE_NUMER2", Text, 30},
                                          {"MAC_IDENTIFIER", Text, 50},
                                          {"PROTOCOL", Integer, 0}};
    return fields;
}

// Passing tag 1 marks every field for PrepareSQL, which writes only fields tagged 1; the default 0
// leaves them out.
void RegistryFields::Define(TMemData& list, const TFieldDefinitions& fields, const std::vector<TSortField>& sortFields,
                            int tag)
{
    for (const TFieldDefinition& field : fields)
        list.AddField(field.name, field.type, field.size, tag);
    // The sort order is set only after every field is added.
    list.SetSortFields(sortFields);
}
