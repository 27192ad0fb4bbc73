/*
 * Reads the registry file's server, configuration and module tables into the lists of
 * TModuleRegistryTables and builds the lookup lists from them. Load reads and filters the lists.
 * InitServerProtocols, InitServerTypes (which ends with InitServerLists) and InitModuleLists then
 * refill the lookups. The configuration lists follow the current server through
 * SelectServerConfig, which the scroll listener calls while m_CanScroll is set.
 * GetServerParameters moves the server list to one server and reads its configuration, and
 * TKeepServerPosition brings the list back afterwards; failures in the listener and in that
 * restore are logged, not raised.
 */
#include "data/moduleregistry/TRegistryReader.h"

#include "Common/TEncryptionAES.h"
#include "Common/TLogger.h"
#include "data/moduleregistry/RegistryListAccess.h"
#include "registrydb/RegistryListReader.h"

#include <QHash>

namespace
{
// The servers open to the module type bound to the parameter: those without a SERVER_LIMITATION
// row, and those limited to that type.
const char* const ServerQuery = "SELECT S.*  \n"
                                "FROM SERVER S\n"
                                "LEFT JOIN SERVER_LIMITATION L ON S.UID = L.UID_SERVER\n"
                                "WHERE (L.UID_MODULE_TYPE IS NULL) OR (L.UID_MODULE_TYPE = ?) \n"
                                "ORDER BY S.UID";

// Used on the lookup lists before they are filled again row by row.
void Reopen(TMemData& list)
{
    list.Close();
    list.Open();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Helpers of the server list

// Brings the configuration lists to each server the user moves to, while m_CanScroll is set.
class TRegistryReader::TServerScrollListener : public TMemDataListener
{
public:
    explicit TServerScrollListener(TRegistryReader& owner) : m_Owner(owner) {}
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
    // m_Busy drops a current-row change raised while one is still being handled, so the work
    // cannot recurse. An exception is logged instead of leaving the listener callback.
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
        // Reset after the catch, so a failed call does not leave the listener muted for good.
        m_Busy = false;
    }
    void MemDataDestroyed() override {}

private:
    TRegistryReader& m_Owner;
    bool m_Busy = false;
};

TRegistryReader::TKeepServerPosition::TKeepServerPosition(TRegistryReader& reader) : m_Reader(reader)
{
    TMemData& servers = m_Reader.m_Tables.cdsServer;
    servers.CheckBrowseMode();
    servers.DisableControls();
    // A bookmark is taken only when there is a row to return to. Controls are disabled first, so
    // the moves made before the destructor are not shown.
    if (servers.Active() && !servers.IsEmpty())
        m_Bookmark = servers.GetBookmark();
}

TRegistryReader::TKeepServerPosition::~TKeepServerPosition()
{
    TMemData& servers = m_Reader.m_Tables.cdsServer;
    // The destructor must not throw, so failures are logged under GetServerParameters.
    // SelectServerConfig runs even when the bookmark is no longer valid, so the configuration
    // lists match whatever row is current.
    try
    {
        if (servers.BookmarkValid(m_Bookmark))
            servers.GotoBookmark(m_Bookmark);
        m_Reader.SelectServerConfig();
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, m_Reader.Sender("GetServerParameters"), QString::fromUtf8(e.what()));
    }
    // Outside the try, so it always pairs with the DisableControls of the constructor.
    servers.EnableControls();
}

TRegistryReader::TRegistryReader(TModuleRegistryTables& tables, TRegistryDatabase& registry, QString moduleName)
    : m_Tables(tables), m_Registry(registry), m_ModuleName(std::move(moduleName)),
      m_ScrollListener(std::make_unique<TServerScrollListener>(*this))
{
    // The listener is registered for the reader's lifetime and removed in the destructor, while
    // m_ScrollListener still exists.
    m_Tables.cdsServer.AddListener(m_ScrollListener.get());
}

TRegistryReader::~TRegistryReader()
{
    m_Tables.cdsServer.RemoveListener(m_ScrollListener.get());
}

// ---------------------------------------------------------------------------------------------
// Connection

bool TRegistryReader::LoadList(TMemData& list, const QString& table, const TSqlStatement& query)
{
    return ReadRegistryList(m_Registry, list, table, query, Sender("Connect")).Ok();
}

bool TRegistryReader::Load()
{
    // Scrolling stays off while the lists are read, so half-read lists are not refiltered; it
    // stays off after Load until SetCanScroll turns it on.
    m_CanScroll = false;
    bool loaded = ReadServerTypes(m_Registry, m_ServerTypes, Sender("Connect")).Ok();
    // Binds the module type to both the server query and the module query.
    const QVariantList quarl4{QString(Registry::ModuleTypeQuarl4)};
    // The chain stops at the first list that cannot be read; lists read before it are left open.
    loaded =
        loaded && LoadList(m_Tables.cdsServer, "SERVER", {ServerQuery, quarl4}) &&
        LoadList(m_Tables.cdsServerConfigCloud, "SERVER_CONFIG_CLOUD", {"SELECT * FROM SERVER_CONFIG_CLOUD", {}}) &&
        LoadList(m_Tables.cdsServerConfigVornmon, "SERVER_CONFIG_VORNMON",
                 {"SELECT * FROM SERVER_CONFIG_VORNMON", {}}) &&
        LoadList(m_Tables.cdsServerConfigQorNext, "SERVER_CONFIG_QORNEXT",
                 {"SELECT * FROM SERVER_CONFIG_QORNEXT", {}}) &&
        LoadList(m_Tables.cdsModule, "MODULE", {"SELECT * FROM MODULE WHERE UID_MODULE_TYPE = ? ORDER BY UID", quarl4});
    if (!loaded)
        return false;
    m_Tables.cdsServer.SetFiltered(true);
    m_Tables.cdsModule.SetFiltered(true);
    // The server list is on its first row before the configuration lists are filtered and
    // selected, so they show that server.
    m_Tables.cdsServer.First();
    for (TMemData* config : m_Tables.ConfigLists())
        config->SetFiltered(true);
    SelectServerConfig();
    return true;
}

void TRegistryReader::Close()
{
    // Turned off first, so closing the server list cannot start a configuration refilter. An
    // exception ends the loop and is logged, and the server kinds are cleared either way.
    m_CanScroll = false;
    try
    {
        for (TMemData* list : m_Tables.ConnectedLists())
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
}

// ---------------------------------------------------------------------------------------------
// The configuration of the current server

void TRegistryReader::SelectServerConfig()
{
    // Lists in an edit are skipped, so Refilter and First cannot disturb an unposted row.
    for (TMemData* config : m_Tables.ConfigLists())
        if (config->Active() && !config->Editing())
        {
            config->Refilter();
            config->First();
        }
}

void TRegistryReader::ServerScrolled()
{
    if (m_CanScroll)
        SelectServerConfig();
}

// ---------------------------------------------------------------------------------------------
// Lookup lists

void TRegistryReader::InitServerProtocols()
{
    TControlsDisabled disabled(m_Tables.mdProtocols);
    Reopen(m_Tables.mdProtocols);
    RegistryListAccess::AppendRow(m_Tables.mdProtocols, {{"ID", Registry::ProtocolVornmon}, {"NAME", "VORNmon"}});
    RegistryListAccess::AppendRow(m_Tables.mdProtocols, {{"ID", Registry::ProtocolYux}, {"NAME", "YUX"}});
    m_Tables.mdProtocols.First();
}

void TRegistryReader::InitServerTypes()
{
    // m_ServerTypes is read by Load, so this needs a successful Load first.
    FillServerTypeList(m_Tables.mdServerType, m_ServerTypes);
    InitServerLists();
}

void TRegistryReader::InitServerLists()
{
    // Without an active server list, the lookups keep what they held.
    if (!m_Tables.cdsServer.Active())
        return;
    // Type UID to type name, taken from mdServerType, so InitServerLists expects that list to be
    // filled. An unknown type gives an empty name through QHash::value.
    QHash<QString, QString> typeNames;
    for (int row = 0; row < m_Tables.mdServerType.RecordCount(); ++row)
        typeNames.insert(RegistryListAccess::ViewText(m_Tables.mdServerType, row, "UID"),
                         RegistryListAccess::ViewText(m_Tables.mdServerType, row, "NAME"));

    TControlsDisabled disabled(m_Tables.cdsServer);
    QList<TMemData*> lookups{&m_Tables.mdYux, &m_Tables.mdVornmon, &m_Tables.mdCloud, &m_Tables.mdUdp};
    for (TMemData* lookup : lookups)
    {
        lookup->DisableControls();
        Reopen(*lookup);
    }
    m_Tables.cdsServer.First();
    while (!m_Tables.cdsServer.Eof())
    {
        // Called directly because m_CanScroll may be off, and the configuration read below must
        // belong to this server.
        SelectServerConfig();
        const QString uid = RegistryListAccess::Text(m_Tables.cdsServer, "UID");
        const QString name = RegistryListAccess::Text(m_Tables.cdsServer, "NAME");
        const QString type = RegistryListAccess::Text(m_Tables.cdsServer, "UID_SERVER_TYPE");
        const TMemData* config = m_Tables.ConfigList(type);
        auto addRelay = [&](TMemData& lookup) {
            RegistryListAccess::AppendRow(
                lookup,
                {{"UID", uid}, {"NAME", name}, {"UID_SERVER_TYPE", type}, {"SERVER_TYPE_NAME", typeNames.value(type)}});
        };
        // Cloud servers go to mdCloud and direct servers go to mdUdp. A VORNmon server goes to the
        // lookup of its configuration's protocol: with PROTOCOL equal to ProtocolYux it goes to
        // mdYux only, and with no configuration row the protocol is -1, so it goes to none. A
        // QorNext server goes to both relay lookups.
        if (type == Registry::ServerTypeCloud)
            RegistryListAccess::AppendRow(m_Tables.mdCloud, {{"UID", uid}, {"NAME", name}});
        else if (type == Registry::ServerTypeVornmon)
        {
            const int protocol = m_Tables.cdsServerConfigVornmon.IsEmpty()
                                     ? -1
                                     : m_Tables.cdsServerConfigVornmon.FieldByName("PROTOCOL").AsInteger();
            if (protocol == Registry::ProtocolVornmon)
                addRelay(m_Tables.mdVornmon);
            else if (protocol == Registry::ProtocolYux)
                addRelay(m_Tables.mdYux);
        }
        else if (type == Registry::ServerTypeQorNext)
        {
            addRelay(m_Tables.mdVornmon);
            addRelay(m_Tables.mdYux);
        }
        else if (type == Registry::ServerTypeDirect)
            RegistryListAccess::AppendRow(m_Tables.mdUdp, {{"UID", uid}, {"NAME", name}});

        // The server row gets the ADDRESS and PORT of its configuration, or nulls when it has
        // none, so the server list can show them.
        m_Tables.cdsServer.Edit();
        const bool hasConfig = config && !config->IsEmpty();
        RegistryListAccess::SetValue(m_Tables.cdsServer, "ADDRESS",
                                     hasConfig ? config->FieldByName("ADDRESS").Value() : QVariant());
        RegistryListAccess::SetValue(m_Tables.cdsServer, "PORT",
                                     hasConfig ? config->FieldByName("PORT").Value() : QVariant());
        m_Tables.cdsServer.Post();
        m_Tables.cdsServer.Next();
    }
    // The walk ends on the first server; the position held before it is not restored.
    m_Tables.cdsServer.First();
    SelectServerConfig();
    for (TMemData* lookup : lookups)
    {
        lookup->First();
        lookup->EnableControls();
    }
}

void TRegistryReader::InitModuleLists()
{
    QList<TMemData*> lookups{&m_Tables.mdCloudModule, &m_Tables.mdVornmonModule, &m_Tables.mdYuxModule,
                             &m_Tables.mdUdpModule};
    for (TMemData* lookup : lookups)
    {
        lookup->DisableControls();
        Reopen(*lookup);
    }
    QHash<QString, TServerParameters> servers;
    // The module list is read where it stands, so its position and a pending edit stay as they are.
    for (int row = 0; m_Tables.cdsModule.Active() && row < m_Tables.cdsModule.RecordCount(); ++row)
    {
        const QString serverUid = RegistryListAccess::ViewText(m_Tables.cdsModule, row, "UID_SERVER");
        // Each server UID is looked up once. Each lookup moves the server list and brings it back.
        if (!servers.contains(serverUid))
            servers.insert(serverUid, GetServerParameters(serverUid));
        const TServerParameters& server = servers[serverUid];
        // A QorNext module carries its own PROTOCOL; other modules take the protocol of their
        // server's configuration. For example, a QorNext module with PROTOCOL equal to ProtocolYux
        // lands in mdYuxModule with IdentifierDisplay of its identifier.
        const int protocol = server.ConfigType == Registry::ServerTypeQorNext
                                 ? RegistryListAccess::ViewInteger(m_Tables.cdsModule, row, "PROTOCOL")
                                 : server.Protocol;
        const QString mac = RegistryListAccess::ViewText(m_Tables.cdsModule, row, "MAC_IDENTIFIER");
        const QString identifier = RegistryListAccess::ViewText(m_Tables.cdsModule, row, "IDENTIFIER");
        // Stays null for an unknown server, which has an empty ConfigType, and for a protocol that
        // is neither of the two. Such a module appears in no lookup.
        TMemData* lookup = nullptr;
        QString shown;
        if (server.ConfigType == Registry::ServerTypeCloud)
            std::tie(lookup, shown) = std::make_pair(&m_Tables.mdCloudModule, mac);
        else if (server.ConfigType == Registry::ServerTypeVornmon || server.ConfigType == Registry::ServerTypeQorNext)
        {
            if (protocol == Registry::ProtocolVornmon)
                std::tie(lookup, shown) = std::make_pair(&m_Tables.mdVornmonModule, mac);
            else if (protocol == Registry::ProtocolYux)
                std::tie(lookup, shown) =
                    std::make_pair(&m_Tables.mdYuxModule, TModuleRegistryTables::IdentifierDisplay(identifier));
        }
        else if (server.ConfigType == Registry::ServerTypeDirect)
            std::tie(lookup, shown) = std::make_pair(&m_Tables.mdUdpModule, identifier);
        if (lookup)
            RegistryListAccess::AppendRow(*lookup,
                                          {{"UID", RegistryListAccess::ViewText(m_Tables.cdsModule, row, "UID")},
                                           {"NAME", RegistryListAccess::ViewText(m_Tables.cdsModule, row, "NAME")},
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
// Lookups

TServerParameters TRegistryReader::GetServerParameters(const QString& serverUid)
{
    TServerParameters parameters;
    // Default parameters come back for an empty UID, a closed server list or a UID that is not
    // found.
    if (serverUid.isEmpty() || !m_Tables.cdsServer.Active())
        return parameters;
    // Made before Locate, so the list returns to its row on every return below.
    TKeepServerPosition keep(*this);
    if (!m_Tables.cdsServer.Locate("UID", serverUid))
        return parameters;
    // Needed because m_CanScroll may be off, and the configuration must be the located server's.
    SelectServerConfig();
    parameters.Name = RegistryListAccess::Text(m_Tables.cdsServer, "NAME");
    parameters.ConfigType = RegistryListAccess::Text(m_Tables.cdsServer, "UID_SERVER_TYPE");
    TMemData* config = m_Tables.ConfigList(parameters.ConfigType);
    if (!config || config->IsEmpty())
        return parameters;
    parameters.Address = RegistryListAccess::Text(*config, "ADDRESS");
    parameters.Port = config->FieldByName("PORT").AsInteger();
    // For a cloud server, only address and port are read.
    if (parameters.ConfigType == Registry::ServerTypeCloud)
        return parameters;
    parameters.Protocol = config->FieldByName("PROTOCOL").AsInteger();
    parameters.ServerPassword = RegistryListAccess::Text(*config, "PASSWORD");
    if (parameters.ConfigType == Registry::ServerTypeQorNext)
    {
        parameters.Company = RegistryListAccess::Text(*config, "COMPANY");
        parameters.User = RegistryListAccess::Text(*config, "USER_NAME");
        // USER_PASSWORD is decrypted here; PASSWORD is returned as it is stored.
        parameters.Password = TEncryptionAES::DecryptPassword(RegistryListAccess::Text(*config, "USER_PASSWORD"));
    }
    return parameters;
}
