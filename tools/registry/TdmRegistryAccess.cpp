/*
 * Gives the maintenance tool one registry database file to work with. The constructor defines the
 * in-memory lists and seeds the working copy. Connect opens the file, fills the server kinds,
 * makes sure the built-in direct server exists and reads every table into its list; Disconnect
 * empties those lists before it closes the file. Lookups go through SelectFirst, which asks the
 * file with bound values and keeps only the first row. AppendServer and AppendModule build insert
 * statements with BuildSql and run them through Run, and RunAsOne puts a savepoint inside whatever
 * transaction BeginTransaction opened.
 */
#include "tools/registry/TdmRegistryAccess.h"

#include "Common/TLogger.h"
#include "platform/TLanguageManager.h"
#include "registrydb/RegistryListReader.h"
#include "registrydb/RegistrySql.h"
#include "tools/registry/RegistryFields.h"

#include <QFileInfo>

// Starts null; the wizard's FormShow and UpdateMenuItems treat a null pointer as a registry that
// is available.
TdmRegistryAccess* dmRegistryAccess = nullptr;

using RegistryFields::Define;

TdmRegistryAccess::TdmRegistryAccess(const QString& workingCopy, const QString& shippedCopy)
    : m_Database(workingCopy, ComponentName, ClassName)
{
    // The lists get their fields before the seed is tried, so they are usable even when no working
    // copy exists; mdProtocols is also filled here and needs no file.
    DefineLists();
    // Only CheckDatabaseAvailable changes this flag later, and Connect refuses to open anything
    // while it is false.
    m_DatabaseIsAvailable = m_Database.SeedWorkingCopy(shippedCopy);
}

void TdmRegistryAccess::CheckDatabaseAvailable()
{
    // Only looks at whether the file exists; it neither connects nor reads the lists, so a Connect
    // must follow.
    m_DatabaseIsAvailable = QFileInfo::exists(m_Database.FileName());
}

void TdmRegistryAccess::DefineLists()
{
    constexpr TFieldType Text = TFieldType::String;
    constexpr TFieldType Integer = TFieldType::Integer;
    // These three lists share the UID and NAME layout; OpenLists never reads mdServerType from a
    // table, because InitServerTypes fills it.
    for (TMemData* list : {&tblModuleType, &tblServerType, &mdServerType})
        Define(*list, {{"UID", Text, 10}, {"NAME", Text, 50}});
    // The same widths as the main program's lists; a width limits editors, never a stored value.
    Define(cdsServer, {{"UID", Text, 10},
                       {"NAME", Text, 50},
                       {"UID_SERVER_TYPE", Text, 10},
                       {"BUILT_IN", Integer, 0},
                       {"UID_SERVER_CONFIG", Text, 10},
                       {"COMMENT", Text, 255}});
    // The third argument names the order the header documents for each list: cloud by ADDRESS and
    // PORT, relay by PASSWORD as well, modules by IDENTIFIER and UID_SERVER; QorNext gets no such
    // order.
    Define(cdsServerConfigCloud, RegistryFields::ServerConfigCloud(), {{"ADDRESS"}, {"PORT"}});
    Define(cdsServerConfigVornmon, RegistryFields::ServerConfigVornmon(), {{"ADDRESS"}, {"PORT"}, {"PASSWORD"}});
    Define(cdsServerConfigQorNext, RegistryFields::ServerConfigQorNext());
    Define(cdsModule, RegistryFields::Module(), {{"IDENTIFIER"}, {"UID_SERVER"}});
    Define(mdProtocols, {{"PROTOCOL", Integer, 0}, {"NAME", Text, 20}});
    // mdProtocols has no table behind it, so it is opened here and filled at once rather than at
    // connect.
    mdProtocols.Open();
    InitProtocols();
}

bool TdmRegistryAccess::OpenLists()
{
    // Whatever columns the file's INFORMATIONS has.
    tblInformations.Close();
    // The fields are removed before every read so the columns follow the schema of the file now
    // opened; the other lists keep the fields DefineLists gave them.
    tblInformations.RemoveFields();
    // Pairs each list with its table name, which is used only in log lines, and with the query
    // that fills it.
    struct TList
    {
        TMemData& list;
        const char* table;
        const char* sql;
    };
    const TList lists[] = {
        {tblInformations, "INFORMATIONS", "SELECT * FROM INFORMATIONS"},
        {tblModuleType, "MODULE_TYPE", "SELECT * FROM MODULE_TYPE"},
        {tblServerType, "SERVER_TYPE", "SELECT * FROM SERVER_TYPE"},
        {cdsServer, "SERVER", "SELECT S.*  \nFROM SERVER S\nORDER BY S.UID"},
        {cdsServerConfigCloud, "SERVER_CONFIG_CLOUD", "SELECT * FROM SERVER_CONFIG_CLOUD"},
        {cdsServerConfigVornmon, "SERVER_CONFIG_VORNMON", "SELECT * FROM SERVER_CONFIG_VORNMON"},
        {cdsServerConfigQorNext, "SERVER_CONFIG_QORNEXT", "SELECT * FROM SERVER_CONFIG_QORNEXT"},
        {cdsModule, "MODULE", "SELECT * FROM MODULE ORDER BY UID"},
    };
    // Every list is read, also after one failed, so the log names each table the file cannot give.
    bool read = true;
    for (const TList& list : lists)
        try
        {
            // The call stands on the left of && so it runs even after an earlier failure: if
            // SERVER fails, read becomes false, yet MODULE is still read and its own error still
            // logged.
            read = ReadRegistryList(m_Database, list.list, list.table, {list.sql, {}}, ClassSender("Connect")).Ok() &&
                   read;
        }
        catch (const std::exception& e)
        {
            // An exception is logged with the table's name and counts as a failed read, and the
            // loop goes on to the next table.
            LogLine(ltError, ClassSender("Connect"), QString(list.table) + ": " + QString::fromUtf8(e.what()));
            read = false;
        }
    return read;
}

void TdmRegistryAccess::CloseLists()
{
    // mdProtocols is left out, so the protocol choices keep their rows across disconnects;
    // mdServerType is emptied with the table snapshots.
    for (TMemData* list : {&tblInformations, &tblModuleType, &tblServerType, &cdsServer, &cdsServerConfigCloud,
                           &cdsServerConfigVornmon, &cdsServerConfigQorNext, &cdsModule, &mdServerType})
        list->Close();
}

void TdmRegistryAccess::InitServerTypes()
{
    QStringList types;
    // Without a connection, or when ReadServerTypes fails (its result is ignored),
    // FillServerTypeList still runs with whatever types holds, possibly nothing.
    if (IsConnected())
        (void)ReadServerTypes(m_Database, types);
    FillServerTypeList(mdServerType, types);
}

void TdmRegistryAccess::InitProtocols()
{
    // The guard lives until the method returns, so it spans the Close, the Open and every Append
    // below.
    TControlsDisabled quiet(mdProtocols);
    // Close and Open empty the list first, so repeated Localize calls do not duplicate the two
    // rows.
    mdProtocols.Close();
    mdProtocols.Open();
    // The names are fixed texts and are not looked up in the language files.
    for (const auto& [protocol, name] :
         {std::pair{Registry::ProtocolVornmon, "VORNmon"}, {Registry::ProtocolYux, "YUX"}})
    {
        mdProtocols.Append();
        mdProtocols.FieldByName("PROTOCOL").SetAsInteger(protocol);
        mdProtocols.FieldByName("NAME").SetAsString(name);
        mdProtocols.Post();
    }
    // Leaves the first protocol as the current row after the appends.
    mdProtocols.First();
}

void TdmRegistryAccess::Localize()
{
    // Both lists carry captions that depend on the active language, so both are rebuilt.
    InitServerTypes();
    InitProtocols();
}

TdmRegistryAccess::~TdmRegistryAccess()
{
    // Closes the lists and the file.
    Disconnect();
}

void TdmRegistryAccess::Refresh()
{
    // Reconnecting rereads every list snapshot from the file; Init is the same call.
    if (IsConnected())
        Disconnect();
    Connect();
}

bool TdmRegistryAccess::Connect()
{
    // Logs and fails without touching m_Database, so nothing is left half open.
    if (!m_DatabaseIsAvailable)
    {
        LogLine(ltError, ClassSender("Connect"), "No registry file: " + m_Database.FileName());
        return false;
    }
    // A failed open returns without closing anything, because no list has been read yet.
    if (!m_Database.Connect(TRegistryRules::MaintenanceTool))
        return false;
    InitServerTypes();
    // Runs before OpenLists, so a built-in server added just now is already in the cdsServer
    // snapshot.
    InitDefaultNetwork();
    if (!OpenLists())
    {
        // A damaged file: lists with rows missing would be exported or matched against as if whole.
        LogLine(ltError, ClassSender("Connect"), "The registry's tables cannot be read: " + m_Database.FileName());
        // Disconnect also closes the lists that were read before the failing one, so no partial
        // snapshot survives.
        Disconnect();
        return false;
    }
    return true;
}

void TdmRegistryAccess::Disconnect()
{
    CloseLists();
    m_Database.Disconnect();
}

void TdmRegistryAccess::InitDefaultNetwork()
{
    QVariantList row;
    const TRegistryResult found =
        SelectFirst("SELECT UID FROM SERVER WHERE UID = ?", {Registry::BuiltInNetworkServer}, row);
    // A new server is inserted only when the query succeeded and found no row; a failed query
    // cannot tell whether the server exists, so nothing is written.
    if (!found || !row.isEmpty())
        return;
    TServer server;
    server.UID = Registry::BuiltInNetworkServer;
    // The name comes from the language files, with the given fallback text when the constant has
    // no entry.
    server.Name = TLanguageManager::Instance().TextOr("DefaultNetwork", "Alapértelmezett");
    server.ServerType = Registry::ServerTypeDirect;
    // For the direct kind AppendServer picks no configuration table, so only the SERVER row is
    // inserted.
    if (!AppendServer(server))
        LogLine(ltError, Sender("InitDefaultCloud"), "The built-in direct server could not be added");
}

TRegistryResult TdmRegistryAccess::SelectFirst(const QString& sql, const QVariantList& values, QVariantList& row)
{
    // Cleared first so that a failed or empty select leaves an empty row for the caller.
    row.clear();
    TRegistryRows rows;
    // The limit is appended to the text, so the given SQL must end where a LIMIT clause may
    // follow; for example "SELECT UID FROM SERVER WHERE UID = ?" becomes "... WHERE UID = ? LIMIT
    // 1".
    const TRegistryResult result = m_Database.Select({sql + " LIMIT 1", values}, rows);
    // A successful query may return no rows, so callers check both the result and whether the row
    // is empty.
    if (result && !rows.rows.isEmpty())
        row = rows.rows.first();
    return result;
}

bool TdmRegistryAccess::GetServerUID(const QString& address, qint32 port, const QString& password, const QString& user,
                                     const QString& company, QString& serverUid, QString& serverName)
{
    serverUid.clear();
    serverName.clear();
    // An empty address returns false before any query is run.
    if (address.isEmpty())
        return false;
    // The configuration lists are read in their order; the first row that matches decides each step.
    struct TStep
    {
        QString sql;
        QVariantList values;
    };
    // COALESCE lets a NULL column match an empty text passed in; the trailing rowid makes the
    // first row the same on every run when several rows match.
    const TStep steps[] = {
        {"SELECT UID FROM SERVER_CONFIG_CLOUD WHERE ADDRESS = ? AND PORT = ? ORDER BY ADDRESS, PORT, rowid",
         {address, port}},
        {"SELECT UID FROM SERVER_CONFIG_VORNMON WHERE ADDRESS = ? AND PORT = ? AND COALESCE(PASSWORD, '') = ? "
         "ORDER BY ADDRESS, PORT, PASSWORD, rowid",
         {address, port, password}},
        {"SELECT UID FROM SERVER_CONFIG_QORNEXT WHERE ADDRESS = ? AND PORT = ? AND COALESCE(PASSWORD, '') = ? "
         "AND COALESCE(COMPANY, '') = ? AND COALESCE(USER_NAME, '') = ? ORDER BY rowid",
         {address, port, password, company, user}},
    };
    for (const TStep& step : steps)
    {
        QVariantList configuration;
        // A failed query or a missing configuration row moves on to the next kind of configuration
        // instead of ending the search.
        if (!SelectFirst(step.sql, step.values, configuration) || configuration.isEmpty())
            continue;
        QVariantList server;
        // configuration[0] is the configuration UID; when several servers share it, ORDER BY UID
        // picks the lowest. A configuration row with no server also falls through to the next
        // step.
        if (!SelectFirst("SELECT UID, NAME FROM SERVER WHERE UID_SERVER_CONFIG = ? ORDER BY UID", {configuration[0]},
                         server) ||
            server.isEmpty())
            continue;
        // The indexes follow the select's column order: UID first, NAME second.
        serverUid = server[0].toString();
        serverName = server[1].toString();
        return true;
    }
    return false;
}

bool TdmRegistryAccess::GetServerUID(const QString& name, QString& serverUid)
{
    serverUid.clear();
    QVariantList server;
    // An exact name match, the lowest UID when names repeat; an empty name is not rejected and is
    // looked up like any other.
    if (!SelectFirst("SELECT UID FROM SERVER WHERE NAME = ? ORDER BY UID", {name}, server) || server.isEmpty())
        return false;
    serverUid = server[0].toString();
    return true;
}

bool TdmRegistryAccess::GetModuleUID(const QString& serverUid, const QString& identifier, QString& moduleUid)
{
    // FindModuleUID's success alone is not enough; an empty UID also counts as not found.
    return m_Database.FindModuleUID(serverUid, identifier, {}, moduleUid) && !moduleUid.isEmpty();
}

bool TdmRegistryAccess::GetModuleUIDByMac(const QString& serverUid, const QString& mac, QString& moduleUid)
{
    moduleUid.clear();
    // Without this check an empty mac would match every module stored with an empty
    // MAC_IDENTIFIER.
    if (mac.isEmpty())
        return false;
    QVariantList module;
    if (!SelectFirst("SELECT UID FROM MODULE WHERE MAC_IDENTIFIER = ? AND UID_SERVER = ? ORDER BY rowid",
                     {mac, serverUid}, module) ||
        module.isEmpty())
        return false;
    moduleUid = module[0].toString();
    return true;
}

bool TdmRegistryAccess::ServerExists(const QString& serverUid)
{
    QVariantList row;
    // A failed query reads as "no such server", the same as an empty result.
    return SelectFirst("SELECT UID FROM SERVER WHERE UID = ?", {serverUid}, row) && !row.isEmpty();
}

bool TdmRegistryAccess::ModuleExists(const QString& moduleUid)
{
    QVariantList row;
    return SelectFirst("SELECT UID FROM MODULE WHERE UID = ?", {moduleUid}, row) && !row.isEmpty();
}

TServer TdmRegistryAccess::GetServerParameters(const QString& serverUid)
{
    TServer server;
    // An empty UID returns the default record without querying.
    if (serverUid.isEmpty())
        return server;
    QVariantList row;
    if (!SelectFirst("SELECT NAME, UID_SERVER_TYPE, UID_SERVER_CONFIG FROM SERVER WHERE UID = ?", {serverUid}, row) ||
        row.isEmpty())
        return server;
    server.Name = row[0].toString();
    server.ServerType = row[1].toString();
    // The configuration UID is kept as the QVariant that was read and bound unchanged in the next
    // query.
    const QVariant configuration = row[2];
    QVariantList values;
    // Only cloud and relay servers have their configuration read; any other kind keeps the
    // record's default address, port and passwords.
    if (server.ServerType == Registry::ServerTypeCloud &&
        SelectFirst("SELECT ADDRESS, PORT FROM SERVER_CONFIG_CLOUD WHERE UID = ? ORDER BY rowid", {configuration},
                    values) &&
        !values.isEmpty())
    {
        server.Address = values[0].toString();
        server.Port = values[1].toInt();
    }
    else if (server.ServerType == Registry::ServerTypeVornmon &&
             SelectFirst("SELECT PROTOCOL, ADDRESS, PORT, PASSWORD FROM SERVER_CONFIG_VORNMON WHERE UID = ? "
                         "ORDER BY rowid",
                         {configuration}, values) &&
             !values.isEmpty())
    {
        server.Protocol = values[0].toInt();
        server.Address = values[1].toString();
        server.Port = values[2].toInt();
        server.ServerPassword = values[3].toString();
    }
    return server;
}

bool TdmRegistryAccess::RunLogged(const QString& method, const TSqlStatement& statement)
{
    // Only the statement text is logged, so bound values such as passwords never reach the log.
    LogLine(ltDebug, ClassSender(method), "SQL = " + statement.sql);
    return Run(statement);
}

bool TdmRegistryAccess::AppendServer(const TServer& server)
{
    // A configuration UID is generated for every kind and written to the SERVER row even when no
    // configuration table applies.
    const QString configurationUid = GetNewGuidAsIdentifier(Registry::IdentifierLength);
    QString table;
    TRegistryFields configuration;
    if (server.ServerType == Registry::ServerTypeCloud)
    {
        table = "SERVER_CONFIG_CLOUD";
        configuration = {{"UID", configurationUid}, {"ADDRESS", server.Address}, {"PORT", server.Port}};
    }
    else if (server.ServerType == Registry::ServerTypeVornmon)
    {
        table = "SERVER_CONFIG_VORNMON";
        configuration = {{"UID", configurationUid},
                         {"PROTOCOL", server.Protocol},
                         {"ADDRESS", server.Address},
                         {"PORT", server.Port},
                         {"PASSWORD", server.ServerPassword}};
    }
    else if (server.ServerType == Registry::ServerTypeQorNext)
    {
        table = "SERVER_CONFIG_QORNEXT";
        configuration = {{"UID", configurationUid},     {"ADDRESS", server.Address},
                         {"PORT", server.Port},         {"COMPANY", server.Company},
                         {"USER_NAME", server.User},    {"USER_PASSWORD", server.UserPassword},
                         {"PROTOCOL", server.Protocol}, {"PASSWORD", server.ServerPassword}};
    }
    TSqlStatement statement;
    // The configuration row is written before the SERVER row; if the SERVER insert then fails,
    // only a surrounding RunAsOne or transaction takes the configuration row back out.
    if (!table.isEmpty() &&
        (!BuildSql(opAppend, table, configuration, statement) || !RunLogged("AppendServer", statement)))
        return false;
    // BUILT_IN is always 0 here; the built-in server gets this value too when InitDefaultNetwork
    // adds it.
    const TRegistryFields row{{"UID", server.UID},
                              {"NAME", server.Name},
                              {"COMMENT", server.Comment},
                              {"BUILT_IN", 0},
                              {"UID_SERVER_CONFIG", configurationUid},
                              {"UID_SERVER_TYPE", server.ServerType}};
    // The statement filled for the configuration row is built over for the SERVER row.
    return BuildSql(opAppend, "SERVER", row, statement) && RunLogged("AppendServer", statement);
}

bool TdmRegistryAccess::AppendModule(const TModule& module)
{
    // The keys are the MODULE table's column names as the file spells them.
    const TRegistryFields row{{"UID", module.UID},
                              {"NAME", module.Name},
                              {"COMMENT", module.Comment},
                              {"UID_MODULE_TYPE", module.ModuleType},
                              {"UID_SERVER", module.Server},
                              {"IDENTIFIER", module.Identifier},
                              {"USER_NAME", module.UserName},
                              {"PASSWORD", module.Password},
                              {"ICCID", module.Iccid},
                              {"PHONE_NUMER", module.PhoneNumber},
                              {"ICCID2", module.Iccid2},
                              {"PHONE_NUMER2", module.PhoneNumber2},
                              {"MAC_IDENTIFIER", module.MAC},
                              {"PROTOCOL", module.Protocol}};
    TSqlStatement statement;
    return BuildSql(opAppend, "MODULE", row, statement) && RunLogged("AppendModule", statement);
}

bool TdmRegistryAccess::RunAsOne(const std::function<bool()>& steps)
{
    // If the savepoint cannot be set, the steps are not run at all.
    if (!Run(TSqlStatement{"SAVEPOINT tool_step", {}}))
        return false;
    const bool done = steps();
    // Rolling back to the savepoint undoes only the steps' writes, leaving earlier work in the
    // transaction; the results of the rollback and the release are not checked.
    if (!done)
        Run(TSqlStatement{"ROLLBACK TO tool_step", {}});
    // ROLLBACK TO keeps the savepoint open, so it is released in both cases.
    Run(TSqlStatement{"RELEASE tool_step", {}});
    return done;
}

bool TdmRegistryAccess::BeginTransaction()
{
    return m_Database.BeginTransaction().Ok();
}

bool TdmRegistryAccess::CommitTransaction()
{
    return m_Database.CommitTransaction().Ok();
}

void TdmRegistryAccess::RollbackTransaction()
{
    m_Database.RollbackTransaction();
}

bool TdmRegistryAccess::Run(const TSqlStatement& statement)
{
    return m_Database.Execute(statement).Ok();
}

bool TdmRegistryAccess::Run(const QList<TSqlStatement>& statements)
{
    // Stops at the first failing statement; the statements before it stay applied unless the
    // caller rolls back.
    for (const TSqlStatement& statement : statements)
        if (!Run(statement))
            return false;
    return true;
}
