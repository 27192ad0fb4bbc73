/*
 * Writes the registry's tables into a password-protected zip archive and merges such an archive
 * back into a registry. The export saves each registry list named in ArchiveEntries as one entry.
 * The import first empties the seven in-memory tables and loads the archive's entries into them,
 * checked against the input limits. Inside one transaction it then adds the servers, the server
 * types, the module types and finally the modules. Servers come first because each server row
 * receives NEW_UID and NEW_NAME, and the module pass reads those to attach every module to its
 * registry server. A failure on a single row is logged and skipped; an exception outside a row
 * rolls the whole import back.
 */
#include "tools/registry/TdmExportImport.h"
#include "Common/TLogger.h"
#include "platform/TDBHelper.h"
#include "platform/TLanguageManager.h"
#include "platform/TZipArchive.h"
#include "registrydb/RegistryTypes.h"
#include "registrydb/YuxIdentifier.h"
#include "tools/registry/PrepareSQL.h"
#include "tools/registry/RegistryFields.h"
#include "tools/registry/TdmRegistryAccess.h"
#include "tools/registry/TdmWizardImportLog.h"

#include <QFileInfo>
#include <QHash>

TdmExportImport* dmExportImport = nullptr;

namespace
{
constexpr TFieldType Text = TFieldType::String;
constexpr TFieldType Integer = TFieldType::Integer;

// Defines the columns and opens the table empty, ready for loading.
void Define(TMemData& table, const TFieldDefinitions& fields, int tag = 0)
{
    RegistryFields::Define(table, fields, {}, tag);
    table.Open();
}

// The archive's entries, in the order written, and the registry list each one is written from.
struct TArchiveEntry
{
    const char* name;
    TMemData TdmRegistryAccess::*list;
};
// The export writes the entries in this order. The import looks entries up by name and never reads
// Informations.mds.
const TArchiveEntry ArchiveEntries[] = {
    {"Informations.mds", &TdmRegistryAccess::tblInformations},
    {"ServerType.mds", &TdmRegistryAccess::tblServerType},
    {"Server.mds", &TdmRegistryAccess::cdsServer},
    {"ServerConfigCloud.mds", &TdmRegistryAccess::cdsServerConfigCloud},
    {"ServerConfigVornmon.mds", &TdmRegistryAccess::cdsServerConfigVornmon},
    {"ServerConfigQorNext.mds", &TdmRegistryAccess::cdsServerConfigQorNext},
    {"ModuleType.mds", &TdmRegistryAccess::tblModuleType},
    {"Module.mds", &TdmRegistryAccess::cdsModule},
};

bool IsKnownServerType(const QString& kind)
{
    return kind == Registry::ServerTypeVornmon || kind == Registry::ServerTypeCloud ||
           kind == Registry::ServerTypeDirect || kind == Registry::ServerTypeQorNext;
}

QString Value(const TMemData& table, const char* field)
{
    return table.FieldByName(field).AsString();
}

// The first shown row of each value of one column of an archived table, taken once: the rows of
// another list each find theirs at once, where a Locate for each would walk the table every time and
// the import would take time that grows with the square of its rows. The table's rows must neither
// move nor change that column meanwhile.
class TRowsByValue
{
public:
    // Builds the lookup in a single pass over the table; a table with no rows gives an empty map,
    // so every Locate returns false.
    TRowsByValue(const TMemData& table, const char* field)
    {
        const int column = table.FieldByName(field).Index();
        const int rows = table.RecordCount();
        m_Rows.reserve(rows);
        // From the last row up, so that the first row of a value is the one kept.
        for (int row = rows - 1; row >= 0; --row)
            m_Rows.insert(table.ViewText(row, column), row + 1);
    }
    // Makes the row that holds value the current one, as Locate does; false (and no move) when none does.
    bool Locate(TMemData& table, const QString& value) const
    {
        const auto found = m_Rows.constFind(value);
        if (found == m_Rows.cend())
            return false;
        table.SetRecNo(*found);
        return true;
    }

private:
    QHash<QString, int> m_Rows; // value -> RecNo
};
} // namespace

TdmExportImport::TdmExportImport(TdmRegistryAccess& registry, TdmWizardImportLog& importLog, QByteArray password)
    : m_Registry(registry), m_ImportLog(importLog), m_Password(std::move(password))
{
    DefineTables();
}

void TdmExportImport::DefineTables()
{
    Define(mdServerTypes, {{"UID", Text, 10}, {"NAME", Text, 50}}, 1);
    Define(mdModuleTypes, {{"UID", Text, 10}, {"NAME", Text, 50}}, 1);
    Define(mdServers, {{"UID", Text, 10},
                       {"NAME", Text, 50},
                       {"UID_SERVER_TYPE", Text, 10},
                       {"BUILT_IN", Integer, 0},
                       {"UID_SERVER_CONFIG", Text, 10},
                       {"COMMENT", Text, 50},
                       {"NEW_UID", Text, 10},
                       {"NEW_NAME", Text, 50}});
    Define(mdServerConfigCloud, RegistryFields::ServerConfigCloud());
    Define(mdServerConfigVornmon, RegistryFields::ServerConfigVornmon());
    Define(mdServerConfigQorNext, RegistryFields::ServerConfigQorNext());
    // The archive's module columns, and the registry server each module is written with.
    TFieldDefinitions moduleFields = RegistryFields::Module();
    // The extra column holds the registry UID of each imported module's server; the registry's
    // module layout has no such column.
    moduleFields.push_back({"NEW_SERVER_UID", Text, 10});
    Define(mdModules, moduleFields);
}

void TdmExportImport::AddLine(const char* constant, const QString& text, int type)
{
    m_ImportLog.AddToImportLog(LangText(constant) + ": " + text, static_cast<TImportLogType>(type));
}

bool TdmExportImport::ExportToFile(const QString& fileName)
{
    auto fail = [&](const QString& message) {
        // Only the program log receives the message; the export writes nothing to the import log.
        LogLine(ltError, "SaveCfgToFile (dmMain)", "File name = " + fileName + "\r\n" + message);
        return false;
    };
    try
    {
        // Init runs before the connection check, so a registry that cannot be opened fails here
        // before any file is touched.
        m_Registry.Init();
        if (!m_Registry.IsConnected())
            return fail("The registry cannot be opened");
        QList<TZipEntry> entries;
        for (const TArchiveEntry& entry : ArchiveEntries)
            entries.append(TZipEntry{entry.name, TDBHelper::SaveMemdataToBytes(m_Registry.*entry.list)});
        TZipArchive zip(fileName, m_Password);
        if (!zip.Save(entries))
            return fail(zip.ErrorText());
        // A successful save still counts as failure if no regular file exists at the name
        // afterwards.
        return QFileInfo(fileName).isFile();
    }
    catch (const std::exception& e)
    {
        return fail(QString::fromUtf8(e.what()));
    }
}

bool TdmExportImport::ImportFromFile(const QString& fileName)
{
    m_ImportLog.InitImportLog();
    // The counters and the tables are reset on every call, so a second import neither adds to the
    // first one's numbers nor keeps its rows.
    m_Counters = {};
    for (TMemData* table : {&mdServerTypes, &mdServers, &mdServerConfigCloud, &mdServerConfigVornmon,
                            &mdServerConfigQorNext, &mdModuleTypes, &mdModules})
    {
        table->Close();
        table->Open();
    }
    try
    {
        return Import(fileName);
    }
    catch (const std::exception& e)
    {
        // Reached when an exception escapes Import, possibly before the transaction has begun; any
        // open transaction is undone.
        m_Registry.RollbackTransaction();
        LogLine(ltError, Sender("ImportFromFile"), QString::fromUtf8(e.what()));
        // The import log says in the user's language that the import stopped; the error is logged.
        AddLine("RollbackTransaction", LangText("ImportStoppedByError"), iltError);
        return false;
    }
}

bool TdmExportImport::Import(const QString& fileName)
{
    // The import log shows the reason in the user's language; the program's log keeps the detail.
    auto fail = [&](const QString& message, const QString& detail = {}) {
        LogLine(ltError, Sender("ImportFromFile"),
                "File name = " + fileName + "\r\n" + (detail.isEmpty() ? message : detail));
        m_ImportLog.AddToImportLog(message, iltError);
        return false;
    };
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return fail(LangText("FileNotFound") + ": " + fileName);

    // Only the expected entries are read, into memory; "Informations.mds" is not needed.
    const QStringList tableEntries{
        "ServerType.mds", "Server.mds", "ServerConfigCloud.mds", "ServerConfigVornmon.mds", "ServerConfigQorNext.mds",
        "ModuleType.mds", "Module.mds"};
    TZipArchive zip(fileName, m_Password);
    // Limits must be set before Load, which enforces them while unpacking.
    zip.SetLimits(m_Limits.MaxEntrySize, m_Limits.MaxTotalSize);
    QList<TZipEntry> entries;
    // Only the listed entries are read. An entry missing from the archive is not an error here; it
    // is skipped in the loop below.
    if (!zip.Load(tableEntries, entries))
        return fail(zip.ErrorMessage(), zip.ErrorText());

    // The registry is refreshed only after the archive has been read, so an unreadable archive
    // never touches it.
    m_Registry.Refresh();
    if (!m_Registry.IsConnected())
        return fail(LangText("ConnectionError"));

    TMemData* const tables[] = {
        &mdServerTypes, &mdServers, &mdServerConfigCloud, &mdServerConfigVornmon, &mdServerConfigQorNext,
        &mdModuleTypes, &mdModules};
    // Entry i is loaded into tables[i], so the two lists must keep the same order. A missing entry
    // leaves its table empty, which makes later lookups into it fail, for example a server whose
    // configuration row is absent.
    for (int i = 0; i < tableEntries.size(); ++i)
    {
        const TZipEntry* entry = TZipArchive::Find(entries, tableEntries[i]);
        if (!entry)
            continue;
        QString errorText;
        // The entry's text is checked against the table's field count and the limits before it is
        // parsed, so a load is never attempted on text that fails the check.
        if (!TDBHelper::CheckMemdataText(tables[i]->Name(), entry->Data, tables[i]->FieldCount(), m_Limits, &errorText))
            return fail(FormatText(LangText("EntryTooLarge"), {tableEntries[i]}), tableEntries[i] + ": " + errorText);
        if (!TDBHelper::LoadMemdataFromBytes(*tables[i], entry->Data, QString(), &errorText, m_Limits))
            return fail(FormatText(LangText("EntryUnreadable"), {tableEntries[i]}), tableEntries[i] + ": " + errorText);
    }

    // One transaction from here to the end: the archive is merged whole or not at all.
    if (!m_Registry.BeginTransaction())
        return fail(LangText("RollbackTransaction"));
    // Must run before CreateModulesTodo, which reads the NEW_UID and NEW_NAME that this pass
    // writes.
    CreateServersTodo();
    RefreshServerTypes();
    RefreshModuleTypes();
    CreateModulesTodo();
    if (!m_Registry.CommitTransaction())
    {
        // Per-row failures before this point do not stop the commit; only a failed commit reports
        // the whole import as lost.
        LogLine(ltError, Sender("ImportFromFile"), "The import was rolled back: the commit failed");
        m_ImportLog.AddToImportLog(LangText("RollbackTransaction"), iltError);
        return false;
    }
    m_ImportLog.AddToImportLog(LangText("CommitTransaction"), iltSummary);
    m_ImportLog.AddToImportLog(m_Counters.SummaryText(), iltSummary);
    return true;
}

void TdmExportImport::CreateServersTodo()
{
    const TRowsByValue cloudRows(mdServerConfigCloud, "UID");
    const TRowsByValue relayRows(mdServerConfigVornmon, "UID");
    const TRowsByValue qorNextRows(mdServerConfigQorNext, "UID");
    // Every row opened with Edit ends in either Post or, on an exception, Cancel. A row left
    // without NEW_UID causes its modules to be skipped later.
    for (mdServers.First(); !mdServers.Eof(); mdServers.Next())
    {
        const QString name = Value(mdServers, "NAME");
        try
        {
            mdServers.Edit();
            const QString kind = Value(mdServers, "UID_SERVER_TYPE");
            // An unknown type is posted with an empty NEW_UID, so every module of that server is
            // later skipped at the empty-UID check.
            if (!IsKnownServerType(kind))
            {
                const QString kindName =
                    mdServerTypes.Locate("UID", kind) ? Value(mdServerTypes, "NAME") : QString(kind);
                ++m_Counters.ServerWarning;
                AddLine("UnknownServerType", name + "[" + kindName + "]", iltWarning);
                mdServers.Post();
                continue;
            }
            TServer server;
            server.UID = Value(mdServers, "UID");
            server.Name = name;
            server.ServerType = kind;
            server.Comment = Value(mdServers, "COMMENT");
            const QString configuration = Value(mdServers, "UID_SERVER_CONFIG");
            QString foundUid;
            QString foundName;
            bool found = false;
            if (kind == Registry::ServerTypeCloud)
            {
                if (cloudRows.Locate(mdServerConfigCloud, configuration))
                {
                    server.Address = Value(mdServerConfigCloud, "ADDRESS");
                    server.Port = mdServerConfigCloud.FieldByName("PORT").AsInteger();
                }
                // A cloud server is matched on address and port alone; the relay matches below add
                // its password, and the QOR.Next match adds password, user and company.
                found = m_Registry.GetServerUID(server.Address, server.Port, {}, {}, {}, foundUid, foundName);
            }
            else if (kind == Registry::ServerTypeVornmon)
            {
                if (relayRows.Locate(mdServerConfigVornmon, configuration))
                {
                    server.Address = Value(mdServerConfigVornmon, "ADDRESS");
                    server.Port = mdServerConfigVornmon.FieldByName("PORT").AsInteger();
                    server.Protocol = mdServerConfigVornmon.FieldByName("PROTOCOL").AsInteger();
                    server.ServerPassword = Value(mdServerConfigVornmon, "PASSWORD");
                }
                found = m_Registry.GetServerUID(server.Address, server.Port, server.ServerPassword, {}, {}, foundUid,
                                                foundName);
            }
            else if (kind == Registry::ServerTypeQorNext)
            {
                if (qorNextRows.Locate(mdServerConfigQorNext, configuration))
                {
                    server.Address = Value(mdServerConfigQorNext, "ADDRESS");
                    server.Port = mdServerConfigQorNext.FieldByName("PORT").AsInteger();
                    server.Company = Value(mdServerConfigQorNext, "COMPANY");
                    server.User = Value(mdServerConfigQorNext, "USER_NAME");
                    server.UserPassword = Value(mdServerConfigQorNext, "USER_PASSWORD");
                    server.Protocol = mdServerConfigQorNext.FieldByName("PROTOCOL").AsInteger();
                    server.ServerPassword = Value(mdServerConfigQorNext, "PASSWORD");
                }
                found = m_Registry.GetServerUID(server.Address, server.Port, server.ServerPassword, server.User,
                                                server.Company, foundUid, foundName);
            }
            else if (server.UID == Registry::BuiltInNetworkServer)
            {
                // Every registry has its own built-in direct server, whatever its name in the language
                // it was made in.
                found = m_Registry.ServerExists(server.UID);
                foundUid = server.UID;
                foundName = m_Registry.GetServerParameters(server.UID).Name;
            }
            else
            {
                // Any other direct server is matched by its name alone.
                found = m_Registry.GetServerUID(name, foundUid);
                foundName = name;
            }

            // A cloud, relay or QOR.Next server without an address (its configuration row missing from
            // the archive, or empty) could never be reached, and no later import would find it again.
            const bool needsAddress = kind == Registry::ServerTypeCloud || kind == Registry::ServerTypeVornmon ||
                                      kind == Registry::ServerTypeQorNext;
            if (needsAddress && server.Address.isEmpty())
            {
                ++m_Counters.ServerWarning;
                AddLine("SkipServer", name + " [" + configuration + "]", iltWarning);
                LogLine(ltWarning, Sender("ImportFromFile"),
                        "Server " + name + " skipped: the archive holds no address for its configuration " +
                            configuration);
                mdServers.Post();
                continue;
            }

            if (found)
            {
                ++m_Counters.ServerWarning;
                // The existing server's UID and name go into the row, so the modules of the
                // archived server are attached to the server the registry already has.
                AddLine("ExistingServer", name + " = " + foundName, iltWarning);
                mdServers.FieldByName("NEW_UID").SetAsString(foundUid);
                mdServers.FieldByName("NEW_NAME").SetAsString(foundName);
            }
            else
            {
                // Another server of the registry may have the archived UID: the new one gets a fresh
                // one and its modules follow through NEW_UID.
                if (m_Registry.ServerExists(server.UID))
                    server.UID = GetNewGuidAsIdentifier(Registry::IdentifierLength);
                if (m_Registry.RunAsOne([&] { return m_Registry.AppendServer(server); }))
                {
                    ++m_Counters.ServerSuccess;
                    AddLine("AddServer", name, iltDefault);
                    mdServers.FieldByName("NEW_UID").SetAsString(server.UID);
                    mdServers.FieldByName("NEW_NAME").SetAsString(name);
                }
                else
                    AddLine("AddServerError", name, iltError);
            }
            mdServers.Post();
        }
        catch (const std::exception& e)
        {
            mdServers.Cancel();
            // Cancel drops this row's edits; the loop goes on with the next server.
            LogLine(ltError, Sender("CreateServersTodo"), QString::fromUtf8(e.what()) + ", UID = " + name);
        }
    }
}

void TdmExportImport::RefreshTypes(TMemData& table, const QString& registryTable, const char* constant,
                                   const char* method)
{
    for (table.First(); !table.Eof(); table.Next())
    {
        const QString name = Value(table, "NAME");
        try
        {
            // Rows without a UID are passed over without any log line.
            if (Value(table, "UID").isEmpty())
                continue;
            QList<TSqlStatement> statements;
            // A row whose statements cannot be prepared or whose run fails gets no log line; only
            // successful additions are logged.
            if (PrepareSQL(opAppend, registryTable, table, statements) &&
                m_Registry.RunAsOne([&] { return m_Registry.Run(statements); }))
                AddLine(constant, name, iltDefault);
        }
        catch (const std::exception& e)
        {
            LogLine(ltError, Sender(method), QString::fromUtf8(e.what()) + ", UID = " + name);
        }
    }
}

void TdmExportImport::RefreshServerTypes()
{
    RefreshTypes(mdServerTypes, "SERVER_TYPE", "RefreshServerType", "RefreshServerTypes");
}

void TdmExportImport::RefreshModuleTypes()
{
    RefreshTypes(mdModuleTypes, "MODULE_TYPE", "RefreshModuleType", "RefreshModuleTypes");
}

void TdmExportImport::CreateModulesTodo()
{
    // Safe to build after CreateServersTodo, which only writes NEW_UID and NEW_NAME and leaves the
    // UID column and the row order unchanged.
    const TRowsByValue serverRows(mdServers, "UID");
    const TRowsByValue relayRows(mdServerConfigVornmon, "UID");
    for (mdModules.First(); !mdModules.Eof(); mdModules.Next())
    {
        const QString name = Value(mdModules, "NAME");
        try
        {
            mdModules.Edit();
            QString newServerUid;
            QString serverName;
            QString newServerName;
            std::optional<QString> groupCode;
            if (serverRows.Locate(mdServers, Value(mdModules, "UID_SERVER")))
            {
                newServerUid = Value(mdServers, "NEW_UID");
                serverName = Value(mdServers, "NAME");
                newServerName = Value(mdServers, "NEW_NAME");
                // A group code is computed only when the server's configuration is found among the
                // relay rows; for any other server it stays empty.
                if (relayRows.Locate(mdServerConfigVornmon, Value(mdServers, "UID_SERVER_CONFIG")))
                    groupCode = YuxIdentifier::ServerGroupCode(Value(mdServers, "UID_SERVER_TYPE"),
                                                               mdServerConfigVornmon.FieldByName("PROTOCOL").Value(),
                                                               Value(mdServerConfigVornmon, "PASSWORD"));
            }
            // Covers a module whose server is not in the archive and one whose server was skipped
            // or failed to be added.
            if (newServerUid.isEmpty())
            {
                ++m_Counters.ModuleWarning;
                AddLine("SkipModule", name, iltWarning);
                mdModules.Post();
                continue;
            }
            // Reached only after the server row was located, so the current mdServers row is this
            // module's server. A differing UID means it was mapped onto an existing server or
            // received a fresh UID.
            if (newServerUid != Value(mdServers, "UID"))
                AddLine("RefreshServerOfModule",
                        Value(mdModules, "UID") + " [" + serverName + " => " + newServerName + "]", iltDefault);
            mdModules.FieldByName("NEW_SERVER_UID").SetAsString(newServerUid);

            TModule module;
            module.UID = Value(mdModules, "UID");
            module.Name = name;
            module.ModuleType = Value(mdModules, "UID_MODULE_TYPE");
            module.Server = newServerUid;
            const QString identifier = Value(mdModules, "IDENTIFIER");
            const QString mac = Value(mdModules, "MAC_IDENTIFIER");
            // With no MAC and a 17-character identifier, the identifier is stored as the MAC and
            // Identifier stays empty. The existence check below then takes the UID-or-MAC branch.
            if (mac.isEmpty() && identifier.size() == 17)
                module.MAC = identifier;
            else
            {
                module.MAC = mac;
                module.Identifier = identifier;
            }
            // A 3-character YUX identifier of an older archive takes its server's group code, as the
            // registry stores it; other relay modules keep theirs.
            module.Identifier = YuxIdentifier::StoredForm(module.Identifier, groupCode);
            module.UserName = Value(mdModules, "USER_NAME");
            module.Password = Value(mdModules, "PASSWORD");
            module.Comment = Value(mdModules, "COMMENT");
            module.Iccid = Value(mdModules, "ICCID");
            module.PhoneNumber = Value(mdModules, "PHONE_NUMER");
            module.Iccid2 = Value(mdModules, "ICCID2");
            module.PhoneNumber2 = Value(mdModules, "PHONE_NUMER2");
            module.Protocol = mdModules.FieldByName("PROTOCOL").Value();

            // The registry has the module when it has its identifier on the server, in either form a
            // YUX identifier may have there; a module without identifier (VORNMon, API relay) when it
            // has its UID or its MAC on that server.
            QString existing;
            // With an identifier, only that identifier on the server decides; the module's UID is
            // not checked in that case.
            const bool exists = !module.Identifier.isEmpty()
                                    ? m_Registry.GetModuleUID(newServerUid, module.Identifier, existing)
                                    : m_Registry.ModuleExists(module.UID) ||
                                          m_Registry.GetModuleUIDByMac(newServerUid, module.MAC, existing);
            if (exists)
            {
                ++m_Counters.ModuleWarning;
                AddLine("SkipModule", name, iltWarning);
                mdModules.Post();
                continue;
            }
            // The module is new on its server, but its archived UID is already used elsewhere in
            // the registry, so it gets a fresh UID.
            if (m_Registry.ModuleExists(module.UID))
                module.UID = GetNewGuidAsIdentifier(Registry::IdentifierLength);
            if (m_Registry.RunAsOne([&] { return m_Registry.AppendModule(module); }))
            {
                ++m_Counters.ModuleSuccess;
                AddLine("AddModule", name, iltDefault);
            }
            else
                AddLine("AddModuleError", name, iltError);
            mdModules.Post();
        }
        catch (const std::exception& e)
        {
            mdModules.Cancel();
            LogLine(ltError, Sender("CreateModulesTodo"), QString::fromUtf8(e.what()) + ", UID = " + name);
        }
    }
}
