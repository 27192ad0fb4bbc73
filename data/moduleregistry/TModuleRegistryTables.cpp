/*
 * Defines the fields and event handlers of the module registry's in-memory lists when the object
 * is built. cdsServer holds servers, each pointing through UID_SERVER_CONFIG to a row of the
 * config list for its type. The config lists filter and seed their rows by the current server's
 * config UID. cdsModule holds modules, with a calculated display form of the identifier. The md
 * lists are plain field layouts with no handlers here. Static helpers map a server type to its
 * config list or registry table name.
 */
#include "data/moduleregistry/TModuleRegistryTables.h"

#include "data/moduleregistry/RegistryListAccess.h"
#include "platform/TDBHelper.h"
#include "registrydb/RegistryTypes.h"

namespace
{
// One field: its name, type, size (0 for integers), tag (RegistryColumn or 0) and an optional
// caption.
struct TFieldDef
{
    const char* name;
    TFieldType type;
    int size;
    int tag;
    const char* caption;
};

void AddFields(TMemData& list, std::initializer_list<TFieldDef> fields)
{
    for (const TFieldDef& def : fields)
    {
        // A null caption skips SetDisplayLabel; every field defined in this file passes nullptr.
        TMemField& field = list.AddField(def.name, def.type, def.size, def.tag);
        if (def.caption)
            field.SetDisplayLabel(QString::fromUtf8(def.caption));
    }
}

// Short aliases that keep the field tables below in columns.
constexpr TFieldType Text = TFieldType::String;
constexpr TFieldType Int = TFieldType::Integer;

bool IsKnownServerType(const QString& type)
{
    // Only these four types are known; cdsServer's filter hides servers of any other type.
    return type == Registry::ServerTypeVornmon || type == Registry::ServerTypeCloud ||
           type == Registry::ServerTypeDirect || type == Registry::ServerTypeQorNext;
}
} // namespace

TModuleRegistryTables::TModuleRegistryTables()
{
    DefineLists();
}

void TModuleRegistryTables::DefineLists()
{
    AddFields(cdsServer, {
                             {"UID", Text, 10, RegistryColumn, nullptr},
                             {"NAME", Text, 50, RegistryColumn, nullptr},
                             {"UID_SERVER_TYPE", Text, 10, RegistryColumn, nullptr},
                             {"BUILT_IN", Int, 0, RegistryColumn, nullptr},
                             {"UID_SERVER_CONFIG", Text, 10, RegistryColumn, nullptr},
                             {"COMMENT", Text, 255, RegistryColumn, nullptr},
                             {"ADDRESS", Text, 50, 0, nullptr},
                             {"PORT", Int, 0, 0, nullptr},
                         });
    // A new server gets fresh identifiers for itself and for its config UID, and the VORNmon type;
    // no config row is added here.
    cdsServer.OnNewRecord = [](TMemData& list) {
        TDBHelper::InitFieldsOnNewRecord(list);
        RegistryListAccess::SetValue(list, "UID", GetNewGuidAsIdentifier());
        RegistryListAccess::SetValue(list, "UID_SERVER_TYPE", Registry::ServerTypeVornmon);
        RegistryListAccess::SetValue(list, "UID_SERVER_CONFIG", GetNewGuidAsIdentifier());
    };
    cdsServer.OnFilterRecord = [](TMemData& list) {
        return IsKnownServerType(RegistryListAccess::Text(list, "UID_SERVER_TYPE"));
    };

    AddFields(cdsServerConfigCloud, {
                                        {"UID", Text, 10, RegistryColumn, nullptr},
                                        {"ADDRESS", Text, 60, RegistryColumn, nullptr},
                                        {"PORT", Int, 0, RegistryColumn, nullptr},
                                    });
    cdsServerConfigCloud.SetSortFields({{"ADDRESS"}, {"PORT"}});
    AddFields(cdsServerConfigVornmon, {
                                          {"UID", Text, 10, RegistryColumn, nullptr},
                                          {"PROTOCOL", Int, 0, RegistryColumn, nullptr},
                                          {"ADDRESS", Text, 50, RegistryColumn, nullptr},
                                          {"PORT", Int, 0, RegistryColumn, nullptr},
                                          {"PASSWORD", Text, 50, RegistryColumn, nullptr},
                                      });
    cdsServerConfigVornmon.SetSortFields({{"ADDRESS"}, {"PORT"}, {"PASSWORD"}});
    AddFields(cdsServerConfigQorNext, {
                                          {"UID", Text, 10, RegistryColumn, nullptr},
                                          {"ADDRESS", Text, 60, RegistryColumn, nullptr},
                                          {"PORT", Int, 0, RegistryColumn, nullptr},
                                          {"COMPANY", Text, 60, RegistryColumn, nullptr},
                                          {"USER_NAME", Text, 60, RegistryColumn, nullptr},
                                          {"USER_PASSWORD", Text, 60, RegistryColumn, nullptr},
                                          {"PROTOCOL", Int, 0, RegistryColumn, nullptr},
                                          {"PASSWORD", Text, 50, RegistryColumn, nullptr},
                                      });
    // Each config list seeds new rows with the current server's config UID and shows only rows
    // that carry it. With cdsServer closed that UID is empty.
    for (TMemData* config : ConfigLists())
    {
        // The handlers capture this, so they read this object's cdsServer.
        config->OnNewRecord = [this](TMemData& list) {
            TDBHelper::InitFieldsOnNewRecord(list);
            RegistryListAccess::SetValue(list, "UID", CurrentConfigUid());
        };
        config->OnFilterRecord = [this](TMemData& list) {
            return RegistryListAccess::Text(list, "UID") == CurrentConfigUid();
        };
    }

    AddFields(cdsModule, {
                             {"UID", Text, 10, RegistryColumn, nullptr},
                             {"NAME", Text, 50, RegistryColumn, nullptr},
                             {"COMMENT", Text, 255, RegistryColumn, nullptr},
                             {"UID_MODULE_TYPE", Text, 10, RegistryColumn, nullptr},
                             {"UID_SERVER", Text, 10, RegistryColumn, nullptr},
                             {"IDENTIFIER", Text, 50, RegistryColumn, nullptr},
                             {"USER_NAME", Text, 50, RegistryColumn, nullptr},
                             {"PASSWORD", Text, 50, RegistryColumn, nullptr},
                             {"ICCID", Text, 20, RegistryColumn, nullptr},
                             {"PHONE_NUMER", Text, 30, RegistryColumn, nullptr},
                             {"ICCID2", Text, 20, RegistryColumn, nullptr},
                             {"PHONE_NUMER2", Text, 30, RegistryColumn, nullptr},
                             {"MAC_IDENTIFIER", Text, 50, RegistryColumn, nullptr},
                             {"PROTOCOL", Int, 0, RegistryColumn, nullptr},
                         });
    // IDENTIFIER.DISPLAY is not stored; OnCalcFields derives it from IDENTIFIER, so "ABC123" shows
    // as "ABC/123".
    cdsModule.AddCalculatedField("IDENTIFIER.DISPLAY", Text, 50);
    cdsModule.OnCalcFields = [](TMemData& list) {
        RegistryListAccess::SetValue(list, "IDENTIFIER.DISPLAY",
                                     IdentifierDisplay(RegistryListAccess::Text(list, "IDENTIFIER")));
    };
    // New modules default to the Quarl4 type, the built-in cloud server and the YUX protocol, with
    // a freshly generated UID.
    cdsModule.OnNewRecord = [](TMemData& list) {
        TDBHelper::InitFieldsOnNewRecord(list);
        RegistryListAccess::SetValue(list, "UID", GetNewGuidAsIdentifier());
        RegistryListAccess::SetValue(list, "UID_MODULE_TYPE", Registry::ModuleTypeQuarl4);
        RegistryListAccess::SetValue(list, "UID_SERVER", Registry::BuiltInCloudServer);
        RegistryListAccess::SetValue(list, "PROTOCOL", Registry::ProtocolYux);
    };
    // Only Quarl4 modules are shown. This matches the type the new-record handler sets and the
    // type AddModuleToManager looks up.
    cdsModule.OnFilterRecord = [](TMemData& list) {
        return RegistryListAccess::Text(list, "UID_MODULE_TYPE") == Registry::ModuleTypeQuarl4;
    };
    // Sorting by server first keeps each server's modules together, then orders them by
    // identifier.
    cdsModule.SetSortFields({{"UID_SERVER"}, {"IDENTIFIER"}, {"USER_NAME"}});

    AddFields(mdServerType, {{"UID", Text, 10, 0, nullptr}, {"NAME", Text, 50, 0, nullptr}});
    AddFields(mdProtocols, {{"ID", Int, 0, 0, nullptr}, {"NAME", Text, 10, 0, nullptr}});
    AddFields(mdCloud, {{"UID", Text, 10, 0, nullptr}, {"NAME", Text, 50, 0, nullptr}});
    AddFields(mdUdp, {{"UID", Text, 10, 0, nullptr}, {"NAME", Text, 50, 0, nullptr}});
    // mdVornmon and mdYux share one layout, as do the four per-kind module lists below.
    for (TMemData* relays : {&mdVornmon, &mdYux})
        AddFields(*relays, {
                               {"UID", Text, 10, 0, nullptr},
                               {"NAME", Text, 50, 0, nullptr},
                               {"UID_SERVER_TYPE", Text, 10, 0, nullptr},
                               {"SERVER_TYPE_NAME", Text, 20, 0, nullptr},
                           });
    for (TMemData* modules : {&mdCloudModule, &mdVornmonModule, &mdYuxModule, &mdUdpModule})
        AddFields(*modules, {
                                {"UID", Text, 10, 0, nullptr},
                                {"NAME", Text, 50, 0, nullptr},
                                {"IDENTIFIER", Text, 50, 0, nullptr},
                                {"SERVER_NAME", Text, 50, 0, nullptr},
                            });
}

QString TModuleRegistryTables::IdentifierDisplay(const QString& identifier)
{
    // Only a six-character identifier has a display form, so "ABC123" gives "ABC/123"; any other
    // length, empty included, gives an empty string.
    return identifier.size() == 6 ? identifier.left(3) + "/" + identifier.mid(3) : QString();
}

QList<TMemData*> TModuleRegistryTables::ConfigLists()
{
    // There are three config lists; a direct server has none.
    return {&cdsServerConfigCloud, &cdsServerConfigVornmon, &cdsServerConfigQorNext};
}

// A Direct server or an unknown type has no config list and gets nullptr, so callers must check
// for it.
TMemData* TModuleRegistryTables::ConfigList(const QString& serverType)
{
    if (serverType == Registry::ServerTypeCloud)
        return &cdsServerConfigCloud;
    if (serverType == Registry::ServerTypeVornmon)
        return &cdsServerConfigVornmon;
    if (serverType == Registry::ServerTypeQorNext)
        return &cdsServerConfigQorNext;
    return nullptr;
}

// The registry table name of a server type's config; empty for Direct or an unknown type, matching
// ConfigList.
QString TModuleRegistryTables::ConfigTable(const QString& serverType)
{
    if (serverType == Registry::ServerTypeCloud)
        return "SERVER_CONFIG_CLOUD";
    if (serverType == Registry::ServerTypeVornmon)
        return "SERVER_CONFIG_VORNMON";
    if (serverType == Registry::ServerTypeQorNext)
        return "SERVER_CONFIG_QORNEXT";
    return {};
}

QString TModuleRegistryTables::CurrentConfigUid() const
{
    // Read from cdsServer's current row. While cdsServer is closed it is empty, so the config
    // filters then match only rows with an empty UID, and new config rows get an empty UID.
    return cdsServer.Active() ? RegistryListAccess::Text(cdsServer, "UID_SERVER_CONFIG") : QString();
}

QList<TMemData*> TModuleRegistryTables::ConnectedLists()
{
    // Every list DefineLists sets up except mdProtocols.
    return {&cdsServer,
            &cdsServerConfigCloud,
            &cdsServerConfigVornmon,
            &cdsServerConfigQorNext,
            &cdsModule,
            &mdServerType,
            &mdCloud,
            &mdVornmon,
            &mdYux,
            &mdUdp,
            &mdCloudModule,
            &mdVornmonModule,
            &mdYuxModule,
            &mdUdpModule};
}
