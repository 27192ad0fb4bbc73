#include "data/TdmModuleManager.h"

#include "Common/DefaultServer.h"
#include "Common/TEncryptionAES.h"
#include "Common/TLogger.h"
#include "cloud/TQorNextClient.h"
#include "connection/TConnectionManager.h"
#include "data/TFieldCaptions.h"
#include "data/TUiLink.h"
#include "platform/TDBHelper.h"
#include "platform/TLanguageManager.h"
#include "registrydb/RegistryListReader.h"
#include "registrydb/YuxIdentifier.h"

TdmModuleManager* dmModuleManager = nullptr;

namespace
{
// Tag of the fields that are columns of the list's registry table, in statement order.
constexpr int Column = 1;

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
        TMemField& field = list.AddField(def.name, def.type, def.size, def.tag);
        if (def.caption)
            field.SetDisplayLabel(QString::fromUtf8(def.caption));
    }
}

constexpr TFieldType Text = TFieldType::String;
constexpr TFieldType Int = TFieldType::Integer;

const char* const ServerQuery = "SELECT S.*  \n"
                                "FROM SERVER S\n"
                                "LEFT JOIN SERVER_LIMITATION L ON S.UID = L.UID_SERVER\n"
                                "WHERE (L.UID_MODULE_TYPE IS NULL) OR (L.UID_MODULE_TYPE = ?) \n"
                                "ORDER BY S.UID";

bool IsKnownServerType(const QString& type)
{
    return type == Registry::ServerTypeVornmon || type == Registry::ServerTypeCloud ||
           type == Registry::ServerTypeDirect || type == Registry::ServerTypeQorNext;
}

} // namespace

int TdmModuleManager::FindViewRow(const TMemData& list, const QString& fieldName, const QString& value)
{
    const TMemField* field = list.FindField(fieldName);
    if (!field || !list.Active())
        return -1;
    for (int row = 0; row < list.RecordCount(); ++row)
        if (list.ViewValue(row, field->Index()).toString() == value)
            return row;
    return -1;
}

namespace
{
QString ViewText(const TMemData& list, int row, const QString& fieldName)
{
    const TMemField* field = list.FindField(fieldName);
    return field ? list.ViewValue(row, field->Index()).toString() : QString();
}

qint32 ViewInteger(const TMemData& list, int row, const QString& fieldName)
{
    const TMemField* field = list.FindField(fieldName);
    return field ? list.ViewValue(row, field->Index()).toInt() : 0;
}

QString Str(const TMemData& list, const char* field)
{
    return list.FieldByName(field).AsString();
}

void SetField(TMemData& list, const char* field, const QVariant& value)
{
    list.FieldByName(field).SetValue(value);
}

// Sets a field of the connection settings row, which stays in edit state.
void SetSetting(TMemData& settings, const QString& name, const QVariant& value)
{
    if (!settings.Editing())
        settings.Edit();
    settings.FieldByName(name).SetValue(value);
}

QString Setting(const TMemData& settings, const QString& name)
{
    return settings.FieldByName(name).AsString();
}

void AppendRow(TMemData& list, std::initializer_list<std::pair<const char*, QVariant>> values)
{
    list.Append();
    for (const auto& [name, value] : values)
        list.FieldByName(name).SetValue(value);
    list.Post();
}

void Reopen(TMemData& list)
{
    list.Close();
    list.Open();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Helpers of the server list

// Brings the configuration lists to each server the user moves to, while m_CanScroll is set.
class TdmModuleManager::TServerScrollListener : public TMemDataListener
{
public:
    explicit TServerScrollListener(TdmModuleManager& owner) : m_Owner(owner) {}
    void MemDataBeginReset() override {}
    void MemDataEndReset() override {}
    void MemDataBeginInsert(int) override {}
    void MemDataEndInsert() override {}
    void MemDataBeginRemove(int) override {}
    void MemDataEndRemove() override {}
    void MemDataBeginMove(int, int) override {}
    void MemDataEndMove() override {}
    void MemDataRowsChanged(int, int) override {}
    void MemDataHeaderChanged() override {}
    void MemDataCurrentChanged(int) override
    {
        if (m_Busy)
            return;
        m_Busy = true;
        try
        {
            m_Owner.ServerScrolled();
        }
        catch (const std::exception& e)
        {
            LogLine(ltError, m_Owner.Sender("ServerScrolled"), QString::fromUtf8(e.what()));
        }
        m_Busy = false;
    }
    void MemDataDestroyed() override {}

private:
    TdmModuleManager& m_Owner;
    bool m_Busy = false;
};

// A server lookup: a pending edit of the server list is posted, its controls are disabled, and at
// the end the list (and with it the configuration lists) returns to the row that was current, when
// that row still exists.
class TdmModuleManager::TKeepServerPosition
{
public:
    explicit TKeepServerPosition(TdmModuleManager& owner) : m_Owner(owner)
    {
        TMemData& servers = m_Owner.cdsServer;
        servers.CheckBrowseMode();
        servers.DisableControls();
        if (servers.Active() && !servers.IsEmpty())
            m_Bookmark = servers.GetBookmark();
    }
    ~TKeepServerPosition()
    {
        TMemData& servers = m_Owner.cdsServer;
        try
        {
            if (servers.BookmarkValid(m_Bookmark))
                servers.GotoBookmark(m_Bookmark);
            m_Owner.SelectServerConfig();
        }
        catch (const std::exception& e)
        {
            LogLine(ltError, m_Owner.Sender("GetServerParameters"), QString::fromUtf8(e.what()));
        }
        servers.EnableControls();
    }
    TKeepServerPosition(const TKeepServerPosition&) = delete;
    TKeepServerPosition& operator=(const TKeepServerPosition&) = delete;

private:
    TdmModuleManager& m_Owner;
    TBookmark m_Bookmark;
};

// ---------------------------------------------------------------------------------------------
// Creation

void TdmModuleManager::RegisterTexts()
{
    TQorNextClient::RegisterTexts(); // the messages the cloud client ends a job with
    TLanguageManager::Instance().RegisterConstants({
        {"ServerType45B0413608", "VORNMON vevő"},
        {"ServerTypeFCBEFB21ED", "Felhő"},
        {"ServerTYpeB42DB1CBCF", "Közvetlen kapcsolat"},
        {"ServerType5CEBAF651F", "QOR.Next"},
        {"Cloud8AB04CAEE1", "Cloud (Morbel2, Quarl4, BINORCOM SIA IP)"},
        {"DefaultNetwork", "Alapértelmezett"},
        {"DatabaseIsLocked", "Adatbázis zárolva."},
        {"QorNextGetDeviceListFailed", "Az eszközlista letöltése sikertelen!"},
        {"QorNextGetDeviceListSuccess", "Az eszköulista letöltése sikeres."},
        {"QorNextGetConnectionParametersFailed", "A kapcsolódáshoz szükséges információk lekérdezése sikertelen!"},
        {"QorNextGetConnectionParametersTimeOut", "A szolgáltatás nem válaszolt időben."},
    });
}

TdmModuleManager::TdmModuleManager(const QString& workingFileName, const QString& shippedFileName,
                                   const TModuleManagerTiming& timing)
    : TdmBase("dmModuleManager"), m_Timing(timing), m_Registry(workingFileName, "dmModuleManager", "TdmModuleManager")
{
    RegisterTexts();
    DefineLists();
    m_ScrollListener = std::make_unique<TServerScrollListener>(*this);
    cdsServer.AddListener(m_ScrollListener.get());
    m_DatabaseIsAvailable = m_Registry.SeedWorkingCopy(shippedFileName);
    Refresh();
}

TdmModuleManager::~TdmModuleManager()
{
    if (TQorNextClientLink* link = CloudLink(); link && m_DeviceListJob != 0)
        link->Abandon(m_DeviceListJob);
    cdsServer.RemoveListener(m_ScrollListener.get());
    Disconnect();
}

void TdmModuleManager::DefineLists()
{
    AddFields(cdsServer, {
                             {"UID", Text, 10, Column, nullptr},
                             {"NAME", Text, 50, Column, nullptr},
                             {"UID_SERVER_TYPE", Text, 10, Column, nullptr},
                             {"BUILT_IN", Int, 0, Column, nullptr},
                             {"UID_SERVER_CONFIG", Text, 10, Column, nullptr},
                             {"COMMENT", Text, 255, Column, nullptr},
                             {"ADDRESS", Text, 50, 0, nullptr},
                             {"PORT", Int, 0, 0, nullptr},
                         });
    cdsServer.OnNewRecord = [](TMemData& list) {
        TDBHelper::InitFieldsOnNewRecord(list);
        SetField(list, "UID", GetNewGuidAsIdentifier());
        SetField(list, "UID_SERVER_TYPE", Registry::ServerTypeVornmon);
        SetField(list, "UID_SERVER_CONFIG", GetNewGuidAsIdentifier());
    };
    cdsServer.OnFilterRecord = [](TMemData& list) { return IsKnownServerType(Str(list, "UID_SERVER_TYPE")); };

    AddFields(cdsServerConfigCloud, {
                                        {"UID", Text, 10, Column, nullptr},
                                        {"ADDRESS", Text, 60, Column, nullptr},
                                        {"PORT", Int, 0, Column, nullptr},
                                    });
    cdsServerConfigCloud.SetSortFields({{"ADDRESS"}, {"PORT"}});
    AddFields(cdsServerConfigVornmon, {
                                          {"UID", Text, 10, Column, nullptr},
                                          {"PROTOCOL", Int, 0, Column, nullptr},
                                          {"ADDRESS", Text, 50, Column, nullptr},
                                          {"PORT", Int, 0, Column, nullptr},
                                          {"PASSWORD", Text, 50, Column, nullptr},
                                      });
    cdsServerConfigVornmon.SetSortFields({{"ADDRESS"}, {"PORT"}, {"PASSWORD"}});
    AddFields(cdsServerConfigQorNext, {
                                          {"UID", Text, 10, Column, nullptr},
                                          {"ADDRESS", Text, 60, Column, nullptr},
                                          {"PORT", Int, 0, Column, nullptr},
                                          {"COMPANY", Text, 60, Column, nullptr},
                                          {"USER_NAME", Text, 60, Column, nullptr},
                                          {"USER_PASSWORD", Text, 60, Column, nullptr},
                                          {"PROTOCOL", Int, 0, Column, nullptr},
                                          {"PASSWORD", Text, 50, Column, nullptr},
                                      });
    for (TMemData* config : ConfigLists())
    {
        config->OnNewRecord = [this](TMemData& list) {
            TDBHelper::InitFieldsOnNewRecord(list);
            SetField(list, "UID", CurrentConfigUid());
        };
        config->OnFilterRecord = [this](TMemData& list) { return Str(list, "UID") == CurrentConfigUid(); };
    }

    AddFields(cdsModule, {
                             {"UID", Text, 10, Column, nullptr},
                             {"NAME", Text, 50, Column, nullptr},
                             {"COMMENT", Text, 255, Column, nullptr},
                             {"UID_MODULE_TYPE", Text, 10, Column, nullptr},
                             {"UID_SERVER", Text, 10, Column, nullptr},
                             {"IDENTIFIER", Text, 50, Column, nullptr},
                             {"USER_NAME", Text, 50, Column, nullptr},
                             {"PASSWORD", Text, 50, Column, nullptr},
                             {"ICCID", Text, 20, Column, nullptr},
                             {"PHONE_NUMER", Text, 30, Column, nullptr},
                             {"ICCID2", Text, 20, Column, nullptr},
                             {"PHONE_NUMER2", Text, 30, Column, nullptr},
                             {"MAC_IDENTIFIER", Text, 50, Column, nullptr},
                             {"PROTOCOL", Int, 0, Column, nullptr},
                         });
    cdsModule.AddCalculatedField("IDENTIFIER.DISPLAY", Text, 50);
    cdsModule.OnCalcFields = [](TMemData& list) {
        SetField(list, "IDENTIFIER.DISPLAY", IdentifierDisplay(Str(list, "IDENTIFIER")));
    };
    cdsModule.OnNewRecord = [](TMemData& list) {
        TDBHelper::InitFieldsOnNewRecord(list);
        SetField(list, "UID", GetNewGuidAsIdentifier());
        SetField(list, "UID_MODULE_TYPE", Registry::ModuleTypeQuarl4);
        SetField(list, "UID_SERVER", Registry::BuiltInCloudServer);
        SetField(list, "PROTOCOL", Registry::ProtocolYux);
    };
    cdsModule.OnFilterRecord = [](TMemData& list) {
        return Str(list, "UID_MODULE_TYPE") == Registry::ModuleTypeQuarl4;
    };
    cdsModule.SetSortFields({{"UID_SERVER"}, {"IDENTIFIER"}, {"USER_NAME"}});

    AddFields(mdServerType, {{"UID", Text, 10, 0, nullptr}, {"NAME", Text, 50, 0, nullptr}});
    AddFields(mdProtocols, {{"ID", Int, 0, 0, nullptr}, {"NAME", Text, 10, 0, nullptr}});
    AddFields(mdCloud, {{"UID", Text, 10, 0, nullptr}, {"NAME", Text, 50, 0, nullptr}});
    AddFields(mdUdp, {{"UID", Text, 10, 0, nullptr}, {"NAME", Text, 50, 0, nullptr}});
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

QString TdmModuleManager::IdentifierDisplay(const QString& identifier)
{
    return identifier.size() == 6 ? identifier.left(3) + "/" + identifier.mid(3) : QString();
}

QList<TMemData*> TdmModuleManager::ConfigLists()
{
    return {&cdsServerConfigCloud, &cdsServerConfigVornmon, &cdsServerConfigQorNext};
}

TMemData* TdmModuleManager::ConfigList(const QString& serverType)
{
    if (serverType == Registry::ServerTypeCloud)
        return &cdsServerConfigCloud;
    if (serverType == Registry::ServerTypeVornmon)
        return &cdsServerConfigVornmon;
    if (serverType == Registry::ServerTypeQorNext)
        return &cdsServerConfigQorNext;
    return nullptr;
}

QString TdmModuleManager::ConfigTable(const QString& serverType)
{
    if (serverType == Registry::ServerTypeCloud)
        return "SERVER_CONFIG_CLOUD";
    if (serverType == Registry::ServerTypeVornmon)
        return "SERVER_CONFIG_VORNMON";
    if (serverType == Registry::ServerTypeQorNext)
        return "SERVER_CONFIG_QORNEXT";
    return {};
}

QString TdmModuleManager::CurrentConfigUid() const
{
    return cdsServer.Active() ? Str(cdsServer, "UID_SERVER_CONFIG") : QString();
}

void TdmModuleManager::SelectServerConfig()
{
    for (TMemData* config : ConfigLists())
        if (config->Active() && !config->Editing())
        {
            config->Refilter();
            config->First();
        }
}

void TdmModuleManager::ServerScrolled()
{
    if (m_CanScroll)
        SelectServerConfig();
}

void TdmModuleManager::Localize()
{
    InitServerProtocols();
    InitServerTypes();
    // The column captions of the registry's grids and of the connection page's module lists.
    const TFieldCaption name{"NAME", "ColumnName", "Név"};
    const TFieldCaption comment{"COMMENT", "ColumnComment", "Megjegyzés"};
    FieldCaptions::Apply(cdsServer,
                         {name, comment, {"ADDRESS", "ColumnAddress", "Cím"}, {"PORT", "ColumnPort", "Port"}});
    FieldCaptions::Apply(cdsModule, {name,
                                     comment,
                                     {"ICCID", "ColumnIccid", "ICCID"},
                                     {"PHONE_NUMER", "ColumnPhoneNumber", "Telefonszám"},
                                     {"PHONE_NUMER2", "ColumnPhoneNumber2", "Telefonszám 2"},
                                     {"MAC_IDENTIFIER", "ColumnMac", "MAC"},
                                     {"PROTOCOL", "ColumnProtocol", "Protokoll"},
                                     {"IDENTIFIER.DISPLAY", "ColumnOtherIdentifier", "Egyéb azonosító"}});
    for (TMemData* relays : {&mdVornmon, &mdYux})
        FieldCaptions::Apply(*relays, {name, {"SERVER_TYPE_NAME", "ColumnServerType", "Típus"}});
    for (TMemData* modules : {&mdCloudModule, &mdVornmonModule, &mdYuxModule, &mdUdpModule})
    {
        const bool relay = modules == &mdVornmonModule || modules == &mdYuxModule;
        FieldCaptions::Apply(*modules, {name,
                                        {"IDENTIFIER", "ColumnIdentifier", "Azonosító"},
                                        relay ? TFieldCaption{"SERVER_NAME", "ColumnServer", "Szerver"}
                                              : TFieldCaption{"SERVER_NAME", "ColumnService", "Szolgáltatás"}});
    }
}

// ---------------------------------------------------------------------------------------------
// Connection

bool TdmModuleManager::LoadList(TMemData& list, const QString& table, const TSqlStatement& query)
{
    return ReadRegistryList(m_Registry, list, table, query, Sender("Connect")).Ok();
}

bool TdmModuleManager::Connect()
{
    if (!m_DatabaseIsAvailable)
        return false;
    if (!m_Registry.Connect(TRegistryRules::MainProgram))
        return false;
    m_CanScroll = false;
    bool loaded = ReadServerTypes(m_Registry, m_ServerTypes, Sender("Connect")).Ok();
    const QVariantList quarl4{QString(Registry::ModuleTypeQuarl4)};
    loaded = loaded && LoadList(cdsServer, "SERVER", {ServerQuery, quarl4}) &&
             LoadList(cdsServerConfigCloud, "SERVER_CONFIG_CLOUD", {"SELECT * FROM SERVER_CONFIG_CLOUD", {}}) &&
             LoadList(cdsServerConfigVornmon, "SERVER_CONFIG_VORNMON", {"SELECT * FROM SERVER_CONFIG_VORNMON", {}}) &&
             LoadList(cdsServerConfigQorNext, "SERVER_CONFIG_QORNEXT", {"SELECT * FROM SERVER_CONFIG_QORNEXT", {}}) &&
             LoadList(cdsModule, "MODULE", {"SELECT * FROM MODULE WHERE UID_MODULE_TYPE = ? ORDER BY UID", quarl4});
    if (!loaded)
    {
        Disconnect();
        return false;
    }
    cdsServer.SetFiltered(true);
    cdsModule.SetFiltered(true);
    cdsServer.First();
    for (TMemData* config : ConfigLists())
        config->SetFiltered(true);
    SelectServerConfig();

    InitDefaultCloud();
    InitDefaultNetwork();
    m_CanScroll = true;
    InitServerTypes();
    InitModuleLists();
    return true;
}

void TdmModuleManager::Disconnect()
{
    m_CanScroll = false;
    try
    {
        for (TMemData* list : {&cdsServer, &cdsServerConfigCloud, &cdsServerConfigVornmon, &cdsServerConfigQorNext,
                               &cdsModule, &mdServerType, &mdCloud, &mdVornmon, &mdYux, &mdUdp, &mdCloudModule,
                               &mdVornmonModule, &mdYuxModule, &mdUdpModule})
        {
            list->Close();
            list->SetFiltered(false);
        }
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, "Connect (TdmModuleManager)", QString::fromUtf8(e.what()));
    }
    m_ServerTypes.clear();
    m_Operation = opNone; // a pending edit goes with its list
    m_EditStarts.Clear();
    m_Registry.Disconnect();
}

void TdmModuleManager::Refresh()
{
    QString module;
    if (cdsModule.Active() && !cdsModule.IsEmpty())
        module = Str(cdsModule, "UID");
    Disconnect();
    Connect();
    if (!module.isEmpty() && cdsModule.Active())
        cdsModule.Locate("UID", module);
}

// ---------------------------------------------------------------------------------------------
// Lookup lists

void TdmModuleManager::InitServerProtocols()
{
    TControlsDisabled disabled(mdProtocols);
    Reopen(mdProtocols);
    AppendRow(mdProtocols, {{"ID", Registry::ProtocolVornmon}, {"NAME", "VORNmon"}});
    AppendRow(mdProtocols, {{"ID", Registry::ProtocolYux}, {"NAME", "YUX"}});
    mdProtocols.First();
}

void TdmModuleManager::InitServerTypes()
{
    FillServerTypeList(mdServerType, m_ServerTypes);
    InitServerLists();
}

void TdmModuleManager::InitServerLists()
{
    if (!cdsServer.Active())
        return;
    QHash<QString, QString> typeNames;
    for (int row = 0; row < mdServerType.RecordCount(); ++row)
        typeNames.insert(ViewText(mdServerType, row, "UID"), ViewText(mdServerType, row, "NAME"));

    TControlsDisabled disabled(cdsServer);
    QList<TMemData*> lookups{&mdYux, &mdVornmon, &mdCloud, &mdUdp};
    for (TMemData* lookup : lookups)
    {
        lookup->DisableControls();
        Reopen(*lookup);
    }
    cdsServer.First();
    while (!cdsServer.Eof())
    {
        SelectServerConfig();
        const QString uid = Str(cdsServer, "UID");
        const QString name = Str(cdsServer, "NAME");
        const QString type = Str(cdsServer, "UID_SERVER_TYPE");
        const TMemData* config = ConfigList(type);
        auto addRelay = [&](TMemData& lookup) {
            AppendRow(
                lookup,
                {{"UID", uid}, {"NAME", name}, {"UID_SERVER_TYPE", type}, {"SERVER_TYPE_NAME", typeNames.value(type)}});
        };
        if (type == Registry::ServerTypeCloud)
            AppendRow(mdCloud, {{"UID", uid}, {"NAME", name}});
        else if (type == Registry::ServerTypeVornmon)
        {
            const int protocol =
                cdsServerConfigVornmon.IsEmpty() ? -1 : cdsServerConfigVornmon.FieldByName("PROTOCOL").AsInteger();
            if (protocol == Registry::ProtocolVornmon)
                addRelay(mdVornmon);
            else if (protocol == Registry::ProtocolYux)
                addRelay(mdYux);
        }
        else if (type == Registry::ServerTypeQorNext)
        {
            addRelay(mdVornmon);
            addRelay(mdYux);
        }
        else if (type == Registry::ServerTypeDirect)
            AppendRow(mdUdp, {{"UID", uid}, {"NAME", name}});

        cdsServer.Edit();
        const bool hasConfig = config && !config->IsEmpty();
        SetField(cdsServer, "ADDRESS", hasConfig ? config->FieldByName("ADDRESS").Value() : QVariant());
        SetField(cdsServer, "PORT", hasConfig ? config->FieldByName("PORT").Value() : QVariant());
        cdsServer.Post();
        cdsServer.Next();
    }
    cdsServer.First();
    SelectServerConfig();
    for (TMemData* lookup : lookups)
    {
        lookup->First();
        lookup->EnableControls();
    }
}

void TdmModuleManager::InitModuleLists()
{
    QList<TMemData*> lookups{&mdCloudModule, &mdVornmonModule, &mdYuxModule, &mdUdpModule};
    for (TMemData* lookup : lookups)
    {
        lookup->DisableControls();
        Reopen(*lookup);
    }
    QHash<QString, TServerParameters> servers;
    // The module list is read where it stands, so its position and a pending edit stay as they are.
    for (int row = 0; cdsModule.Active() && row < cdsModule.RecordCount(); ++row)
    {
        const QString serverUid = ViewText(cdsModule, row, "UID_SERVER");
        if (!servers.contains(serverUid))
            servers.insert(serverUid, GetServerParameters(serverUid));
        const TServerParameters& server = servers[serverUid];
        const int protocol = server.ConfigType == Registry::ServerTypeQorNext ? ViewInteger(cdsModule, row, "PROTOCOL")
                                                                              : server.Protocol;
        const QString mac = ViewText(cdsModule, row, "MAC_IDENTIFIER");
        const QString identifier = ViewText(cdsModule, row, "IDENTIFIER");
        TMemData* lookup = nullptr;
        QString shown;
        if (server.ConfigType == Registry::ServerTypeCloud)
            std::tie(lookup, shown) = std::make_pair(&mdCloudModule, mac);
        else if (server.ConfigType == Registry::ServerTypeVornmon || server.ConfigType == Registry::ServerTypeQorNext)
        {
            if (protocol == Registry::ProtocolVornmon)
                std::tie(lookup, shown) = std::make_pair(&mdVornmonModule, mac);
            else if (protocol == Registry::ProtocolYux)
                std::tie(lookup, shown) = std::make_pair(&mdYuxModule, IdentifierDisplay(identifier));
        }
        else if (server.ConfigType == Registry::ServerTypeDirect)
            std::tie(lookup, shown) = std::make_pair(&mdUdpModule, identifier);
        if (lookup)
            AppendRow(*lookup, {{"UID", ViewText(cdsModule, row, "UID")},
                                {"NAME", ViewText(cdsModule, row, "NAME")},
                                {"IDENTIFIER", shown},
                                {"SERVER_NAME", server.Name}});
    }
    for (TMemData* lookup : lookups)
    {
        lookup->First();
        lookup->EnableControls();
    }
}

// ---------------------------------------------------------------------------------------------
// Built-in servers

void TdmModuleManager::InitDefaultCloud()
{
    AddBuiltInServer(Registry::BuiltInCloudServer, LangText("Cloud8AB04CAEE1"), Registry::ServerTypeCloud, [this] {
        SetField(cdsServerConfigCloud, "ADDRESS", DefaultServer::Address());
        SetField(cdsServerConfigCloud, "PORT", DefaultServer::Port);
    });
}

void TdmModuleManager::InitDefaultNetwork()
{
    AddBuiltInServer(Registry::BuiltInNetworkServer, LangText("DefaultNetwork"), Registry::ServerTypeDirect, {});
}

void TdmModuleManager::AddBuiltInServer(const QString& uid, const QString& name, const QString& type,
                                        const std::function<void()>& configure)
{
    if (!cdsServer.Active() || FindViewRow(cdsServer, "UID", uid) >= 0)
        return;
    try
    {
        AppendServer();
        SetField(cdsServer, "UID", uid);
        SetField(cdsServer, "NAME", name);
        SetField(cdsServer, "UID_SERVER_TYPE", type);
        SetField(cdsServer, "BUILT_IN", 1);
        if (configure)
            configure();
        PostServer();
    }
    catch (const std::exception& e)
    {
        // The connect goes on without it.
        CancelServer();
        LogLine(ltError, Sender("InitDefaultCloud"), QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

void TdmModuleManager::WriteList(TMemData& list, const QString& table, TOperation operation, const QString& sender)
{
    const TRegistryResult result = m_EditStarts.Write(m_Registry, list, Column, table, operation, sender);
    if (!result)
        throw ERegistryError(result);
}

// Runs write in one transaction: a failure rolls back and raises ERegistryError.
void TdmModuleManager::InTransaction(const std::function<void()>& write)
{
    if (!m_Registry.IsConnected())
        throw ERegistryError(TRegistryResult::Failure("the registry is not connected"));
    if (const TRegistryResult begun = m_Registry.BeginTransaction(); !begun)
        throw ERegistryError(begun);
    try
    {
        write();
    }
    catch (...)
    {
        m_Registry.RollbackTransaction();
        throw;
    }
    if (const TRegistryResult committed = m_Registry.CommitTransaction(); !committed)
        throw ERegistryError(committed);
}

void TdmModuleManager::ShowWriteError(const ERegistryError& error)
{
    if (error.IsLocked())
        UiLink().ShowWarning(LangText("DatabaseIsLocked"));
    else
        UiLink().ShowError(QString::fromUtf8(error.what()));
}

TOperation TdmModuleManager::PendingOperation(const TMemData& list, const QString& sender) const
{
    if (m_Operation == opNone)
    {
        LogLine(ltDebug, sender, "Nothing to write");
        return opNone;
    }
    if (!list.Active())
        throw ERegistryError(TRegistryResult::Failure("the registry is not connected"));
    return m_Operation;
}

bool TdmModuleManager::EditPending() const
{
    return m_Operation != opNone || cdsModule.Editing() || cdsServer.Editing() || cdsServerConfigCloud.Editing() ||
           cdsServerConfigVornmon.Editing() || cdsServerConfigQorNext.Editing();
}

// ---------------------------------------------------------------------------------------------
// Modules

void TdmModuleManager::AppendModuleRow()
{
    m_Operation = opAppend;
    m_EditStarts.Forget(cdsModule);
    cdsModule.Append();
}

void TdmModuleManager::AppendModule()
{
    if (!cdsModule.Active())
        return;
    AppendModuleRow();
    SetField(cdsModule, "MAC_IDENTIFIER", ModuleStatus("TID"));
    SetField(cdsModule, "ICCID", ModuleStatus("SIMID"));
}

bool TdmModuleManager::CloneModule()
{
    if (!cdsModule.Active() || cdsModule.IsEmpty())
        return false;
    cdsModule.CheckBrowseMode();
    m_Operation = opClone;
    m_EditStarts.Begin(cdsModule, Column);
    TDBHelper::CloneRecord(cdsModule);
    return true;
}

bool TdmModuleManager::ModifyModule()
{
    if (!cdsModule.Active() || cdsModule.IsEmpty())
        return false;
    m_Operation = opEdit;
    // A row already in its edit keeps the values its edit began with.
    const bool editing = cdsModule.Editing();
    cdsModule.Edit();
    if (!editing)
        m_EditStarts.Begin(cdsModule, Column);
    return true;
}

bool TdmModuleManager::DeleteModule()
{
    if (!cdsModule.Active() || cdsModule.IsEmpty())
        return false;
    cdsModule.CheckBrowseMode();
    m_Operation = opDelete;
    try
    {
        PostModule();
    }
    catch (const ERegistryError& e)
    {
        m_Operation = opNone;
        ShowWriteError(e);
        return false;
    }
    cdsModule.Delete();
    InitModuleLists();
    return true;
}

void TdmModuleManager::CancelModule()
{
    if (cdsModule.Editing())
        cdsModule.Cancel();
    m_Operation = opNone;
    m_EditStarts.Forget(cdsModule);
    RunPendingMerge();
}

void TdmModuleManager::PostModule()
{
    const QString sender = Sender("PostModule");
    const TOperation operation = PendingOperation(cdsModule, sender);
    if (operation == opNone)
        return;
    InTransaction([&] { WriteList(cdsModule, "MODULE", operation, sender); });
    if (operation != opDelete)
        cdsModule.Post();
    m_Operation = opNone;
    m_EditStarts.Forget(cdsModule);
    InitModuleLists();
    RunPendingMerge();
}

// ---------------------------------------------------------------------------------------------
// Servers

void TdmModuleManager::AppendServer()
{
    if (!cdsServer.Active())
        return;
    m_Operation = opAppend;
    ForgetServerStarts();
    cdsServer.Append();
    for (TMemData* config : ConfigLists())
        config->Append();
}

bool TdmModuleManager::CloneServer()
{
    if (!cdsServer.Active() || cdsServer.IsEmpty())
        return false;
    cdsServer.CheckBrowseMode();
    SelectServerConfig();
    m_Operation = opClone;
    // The configuration lists stay on the row being cloned until it is copied.
    m_CanScroll = false;
    TMemData* config = ConfigList(Str(cdsServer, "UID_SERVER_TYPE"));
    ForgetServerStarts();
    m_EditStarts.Begin(cdsServer, Column);
    TDBHelper::CloneRecord(cdsServer);
    const QString configUid = GetNewGuidAsIdentifier();
    SetField(cdsServer, "UID_SERVER_CONFIG", configUid);
    SetField(cdsServer, "BUILT_IN", 0);
    if (config)
    {
        if (config->IsEmpty())
            config->Append();
        else
        {
            m_EditStarts.Begin(*config, Column);
            TDBHelper::CloneRecord(*config);
        }
        SetField(*config, "UID", configUid);
    }
    m_CanScroll = true;
    return true;
}

bool TdmModuleManager::ModifyServer()
{
    if (!cdsServer.Active() || cdsServer.IsEmpty())
        return false;
    cdsServer.CheckBrowseMode();
    SelectServerConfig();
    m_Operation = opEdit;
    ForgetServerStarts();
    cdsServer.Edit();
    m_EditStarts.Begin(cdsServer, Column);
    if (TMemData* config = ConfigList(Str(cdsServer, "UID_SERVER_TYPE")))
    {
        config->Edit();
        // A server without its configuration row gets one, written whole.
        if (config->State() == TDataSetState::Edit)
            m_EditStarts.Begin(*config, Column);
    }
    return true;
}

bool TdmModuleManager::DeleteServer()
{
    if (!cdsServer.Active() || cdsServer.IsEmpty())
        return false;
    cdsServer.CheckBrowseMode();
    SelectServerConfig();
    const QString uid = Str(cdsServer, "UID");
    m_Operation = opDelete;
    try
    {
        PostServer();
    }
    catch (const ERegistryError& e)
    {
        m_Operation = opNone;
        ShowWriteError(e);
        return false;
    }
    if (cdsServer.Locate("UID", uid))
    {
        SelectServerConfig();
        if (TMemData* config = ConfigList(Str(cdsServer, "UID_SERVER_TYPE")); config && !config->IsEmpty())
            config->Delete();
        cdsServer.Delete();
    }
    InitServerLists();
    return true;
}

void TdmModuleManager::CancelServer()
{
    for (TMemData* list : {&cdsServerConfigCloud, &cdsServerConfigVornmon, &cdsServerConfigQorNext, &cdsServer})
        if (list->Editing())
            list->Cancel();
    m_Operation = opNone;
    ForgetServerStarts();
    SelectServerConfig();
    RunPendingMerge();
}

void TdmModuleManager::PostServer()
{
    const QString sender = Sender("PostServer");
    const TOperation operation = PendingOperation(cdsServer, sender);
    if (operation == opNone)
        return;
    const QString type = Str(cdsServer, "UID_SERVER_TYPE");
    TMemData* config = ConfigList(type);
    if (operation == opDelete)
        SelectServerConfig();
    // A server edited without a configuration row gets one.
    const TOperation configOperation =
        operation == opEdit && config && config->State() == TDataSetState::Insert ? opAppend : operation;
    InTransaction([&] {
        if (config && !(operation == opDelete && config->IsEmpty()))
            WriteList(*config, ConfigTable(type), configOperation, sender);
        WriteList(cdsServer, "SERVER", operation, sender);
    });
    if (operation != opDelete)
    {
        // The rows of the other kinds' lists that an append opened are not part of the server.
        for (TMemData* list : ConfigLists())
            if (list->Editing())
            {
                if (list == config)
                    list->Post();
                else
                    list->Cancel();
            }
        cdsServer.Post();
    }
    m_Operation = opNone;
    ForgetServerStarts();
    InitServerLists();
    RunPendingMerge();
}

void TdmModuleManager::ForgetServerStarts()
{
    m_EditStarts.Forget(cdsServer);
    for (TMemData* config : ConfigLists())
        m_EditStarts.Forget(*config);
}

bool TdmModuleManager::CanDeleteServer()
{
    if (!cdsServer.Active() || cdsServer.IsEmpty())
        return false;
    const QString uid = Str(cdsServer, "UID");
    if (FindViewRow(cdsModule, "UID_SERVER", uid) >= 0)
        return false;
    // Modules of every module type count, also those the module list does not show.
    TRegistryRows rows;
    if (!m_Registry.Select({"SELECT UID FROM MODULE WHERE UID_SERVER = ? ORDER BY UID LIMIT 1", {uid}}, rows,
                           Sender("CanDeleteServer")))
        return false;
    return rows.rows.isEmpty();
}

// ---------------------------------------------------------------------------------------------
// Lookups

TServerParameters TdmModuleManager::GetServerParameters(const QString& serverUid)
{
    TServerParameters parameters;
    if (serverUid.isEmpty() || !cdsServer.Active())
        return parameters;
    TKeepServerPosition keep(*this);
    if (!cdsServer.Locate("UID", serverUid))
        return parameters;
    SelectServerConfig();
    parameters.Name = Str(cdsServer, "NAME");
    parameters.ConfigType = Str(cdsServer, "UID_SERVER_TYPE");
    TMemData* config = ConfigList(parameters.ConfigType);
    if (!config || config->IsEmpty())
        return parameters;
    parameters.Address = Str(*config, "ADDRESS");
    parameters.Port = config->FieldByName("PORT").AsInteger();
    if (parameters.ConfigType == Registry::ServerTypeCloud)
        return parameters;
    parameters.Protocol = config->FieldByName("PROTOCOL").AsInteger();
    parameters.ServerPassword = Str(*config, "PASSWORD");
    if (parameters.ConfigType == Registry::ServerTypeQorNext)
    {
        parameters.Company = Str(*config, "COMPANY");
        parameters.User = Str(*config, "USER_NAME");
        parameters.Password = TEncryptionAES::DecryptPassword(Str(*config, "USER_PASSWORD"));
    }
    return parameters;
}

QString TdmModuleManager::GetCloudUID(const QString& address, const QString& port)
{
    if (address.isEmpty())
        return {};
    bool isNumber = false;
    const int portNumber = port.trimmed().toInt(&isNumber);
    if (!isNumber || portNumber < 0 || portNumber > 65535)
    {
        LogLine(ltError, Sender("GetCloudUID"), "Not a port: " + port.left(16));
        return {};
    }
    if (!cdsServer.Active() || !cdsServerConfigCloud.Active())
        return {};
    TKeepServerPosition keep(*this);
    cdsServerConfigCloud.SetFiltered(false);
    const QStringList key{"ADDRESS", "PORT"};
    const QVariantList values{address, portNumber};
    if (!cdsServerConfigCloud.Locate(key, values))
    {
        try
        {
            AppendServer();
            SetField(cdsServer, "NAME", address + " (" + port.trimmed() + ")");
            SetField(cdsServer, "UID_SERVER_TYPE", Registry::ServerTypeCloud);
            SetField(cdsServerConfigCloud, "ADDRESS", address);
            SetField(cdsServerConfigCloud, "PORT", portNumber);
            PostServer();
        }
        catch (const std::exception& e)
        {
            CancelServer();
            LogLine(ltError, Sender("GetCloudUID"), QString::fromUtf8(e.what()));
        }
    }
    QString uid;
    cdsServerConfigCloud.SetFiltered(false);
    if (cdsServerConfigCloud.Locate(key, values))
    {
        const int row = FindViewRow(cdsServer, "UID_SERVER_CONFIG", Str(cdsServerConfigCloud, "UID"));
        if (row >= 0)
            uid = ViewText(cdsServer, row, "UID");
    }
    cdsServerConfigCloud.SetFiltered(true);
    return uid;
}

bool TdmModuleManager::GetModuleFromManager(const QString& moduleUid, TConnectionMode& mode)
{
    const int row = FindViewRow(cdsModule, "UID", moduleUid);
    if (moduleUid.isEmpty() || row < 0)
        return false;
    if (!m_ConnectionSettings)
    {
        LogLine(ltError, Sender("GetModuleFromManager"), "No connection settings");
        return false;
    }
    const QString serverUid = ViewText(cdsModule, row, "UID_SERVER");
    const QString identifier = ViewText(cdsModule, row, "IDENTIFIER");
    const QString mac = ViewText(cdsModule, row, "MAC_IDENTIFIER");
    const QString password = TEncryptionAES::DecryptPassword(ViewText(cdsModule, row, "PASSWORD"));
    const int moduleProtocol = ViewInteger(cdsModule, row, "PROTOCOL");
    const TServerParameters server = GetServerParameters(serverUid);

    std::optional<TConnectionMode> found;
    if (server.ConfigType == Registry::ServerTypeCloud)
        found = cmVornApi;
    else if (server.ConfigType == Registry::ServerTypeVornmon || server.ConfigType == Registry::ServerTypeQorNext)
    {
        const int protocol = server.ConfigType == Registry::ServerTypeQorNext ? moduleProtocol : server.Protocol;
        if (protocol == Registry::ProtocolVornmon)
            found = cmVORNMon;
        else if (protocol == Registry::ProtocolYux)
            found = cmYUX;
    }
    else if (server.ConfigType == Registry::ServerTypeDirect)
        found = cmUDP;
    if (!found)
        return true;
    TMemData& settings = *m_ConnectionSettings;
    try
    {
        switch (*found)
        {
        case cmVornApi:
        case cmVORNMon: {
            const QString prefix = *found == cmVornApi ? "VORNAPI_" : "VORNMON_";
            SetSetting(settings, prefix + "MODULE", moduleUid);
            SetSetting(settings, prefix + "SERVER", serverUid);
            SetSetting(settings, prefix + "IDENTIFIER", mac);
            SetSetting(settings, prefix + "PASSWORD", password);
            break;
        }
        case cmYUX: {
            // A row an older program left with the bare identifier connects with its server's group code.
            const QString stored = YuxIdentifier::StoredForm(
                identifier, YuxIdentifier::ServerGroupCode(server.ConfigType, server.Protocol, server.ServerPassword));
            SetSetting(settings, "YUX_MODULE", moduleUid);
            SetSetting(settings, "YUX_SERVER", serverUid);
            SetSetting(settings, "YUX_GROUP_IDENTIFIER", stored.left(3));
            SetSetting(settings, "YUX_IDENTIFIER", stored.mid(3, 3));
            SetSetting(settings, "YUX_PASSWORD", password);
            break;
        }
        case cmUDP:
            SetSetting(settings, "UDP_MODULE", moduleUid);
            SetSetting(settings, "UDP_SERVER", serverUid);
            SetSetting(settings, "UDP_MODULE_IP", identifier);
            SetSetting(settings, "UDP_PASSWORD", password);
            break;
        default:
            break;
        }
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, Sender("GetModuleFromManager"), QString::fromUtf8(e.what()));
        return false;
    }
    mode = *found;
    return true;
}

bool TdmModuleManager::AddModuleToManager(bool storePassword, QString& moduleUid)
{
    const QString sender = Sender("AddModuleToManager");
    if (!cdsModule.Active() || !m_ConnectionSettings)
    {
        LogLine(ltError, sender, "The registry or the connection settings are not available");
        return false;
    }
    TMemData& settings = *m_ConnectionSettings;
    QString identifier;
    QString mac;
    QString server;
    QString display;
    QString passwordField;
    try
    {
        switch (ConnectionMode())
        {
        case cmYUX: {
            const QString group = Setting(settings, "YUX_GROUP_IDENTIFIER");
            const QString yux = Setting(settings, "YUX_IDENTIFIER");
            identifier = group + yux;
            server = Setting(settings, "YUX_SERVER");
            display = group + "/" + yux;
            passwordField = "YUX_PASSWORD";
            break;
        }
        case cmVORNMon:
        case cmVornApi: {
            const QString prefix = ConnectionMode() == cmVornApi ? "VORNAPI_" : "VORNMON_";
            mac = Setting(settings, prefix + "IDENTIFIER");
            server = Setting(settings, prefix + "SERVER");
            display = mac;
            passwordField = prefix + "PASSWORD";
            break;
        }
        case cmUDP:
            identifier = Setting(settings, "UDP_MODULE_IP");
            server = Setting(settings, "UDP_SERVER");
            display = identifier;
            passwordField = "UDP_PASSWORD";
            break;
        default:
            return false;
        }
        if (identifier.isEmpty() && mac.isEmpty())
        {
            LogLine(ltError, sender, "The connection names no module");
            return false;
        }
        if (!storePassword)
            SetSetting(settings, passwordField, QString());
        const QString password = Setting(settings, passwordField);

        bool found = false;
        if (mac.isEmpty())
        {
            // The registry may hold a YUX module with or without its server's group code; either way
            // it is this module, and it keeps the form the connection needs.
            QString uid;
            std::optional<QString> groupCode;
            TRegistryResult lookup = m_Registry.FindModuleUID(server, identifier, Registry::ModuleTypeQuarl4, uid);
            if (lookup)
                lookup = m_Registry.ServerGroupCode(server, groupCode);
            if (!lookup)
                throw ERegistryError(lookup);
            identifier = YuxIdentifier::StoredForm(identifier, groupCode);
            found = !uid.isEmpty() && cdsModule.Locate("UID", uid);
        }
        else
            found = cdsModule.Locate(QStringList{"MAC_IDENTIFIER", "UID_SERVER"}, {mac, server});
        if (found)
        {
            ModifyModule();
            if (mac.isEmpty())
                SetField(cdsModule, "IDENTIFIER", identifier);
        }
        else
        {
            AppendModule();
            SetField(cdsModule, "MAC_IDENTIFIER", mac);
            SetField(cdsModule, "IDENTIFIER", identifier);
            SetField(cdsModule, "UID_SERVER", server);
            SetField(cdsModule, "NAME", "[" + display + "]");
        }
        SetField(cdsModule, "PASSWORD",
                 storePassword && !password.isEmpty() ? TEncryptionAES::EncryptPassword(password) : QString());
        moduleUid = Str(cdsModule, "UID");
        PostModule();
        return true;
    }
    catch (const ERegistryError& e)
    {
        CancelModule();
        moduleUid.clear();
        // The other program holds the file: the connect goes on without storing. Any other failure
        // stops the connect; its caller shows it.
        if (!e.IsLocked())
            throw;
        ShowWriteError(e);
    }
    catch (...)
    {
        CancelModule();
        moduleUid.clear();
        throw;
    }
    return false;
}

bool TdmModuleManager::HasStoredPassword(const QString& moduleUid)
{
    const int row = FindViewRow(cdsModule, "UID", moduleUid);
    return !moduleUid.isEmpty() && row >= 0 && !ViewText(cdsModule, row, "PASSWORD").isEmpty();
}

// ---------------------------------------------------------------------------------------------
// Collaborators

TQorNextClientLink* TdmModuleManager::CloudLink() const
{
    return m_CloudLink ? m_CloudLink : g_QorNextClient;
}

TConnectionMode TdmModuleManager::ConnectionMode() const
{
    if (m_ConnectionModeSource)
        return m_ConnectionModeSource();
    return g_ConnectionManager ? g_ConnectionManager->ConnectionMode() : cmNone;
}

QString TdmModuleManager::ModuleStatus(const QString& item) const
{
    return m_ModuleStatus ? m_ModuleStatus(item) : QString();
}
