#pragma once

#include "platform/TMemData.h"
#include "registrydb/TRegistryDatabase.h"
#include "tools/registry/Types.h"

#include <QString>

#include <functional>

// The registry tool's access to the module registry file: the user's working copy, seeded from the
// shipped one, upgraded with the schema steps both programs share, its YUX identifiers given their
// group codes at every connect, and the built-in direct server ensured. It looks servers and modules
// up and inserts new ones inside a transaction its caller controls; it never changes or deletes a
// server or module row. Every value travels bound; the log shows statements with placeholders.
// The lists are snapshots of the registry's tables taken at each connect (the export writes them,
// the wizard's choices show them); the lookups ask the file itself.
// Main thread only.
class TdmRegistryAccess
{
public:
    static constexpr const char* ComponentName = "dmRegistryAccess";
    static constexpr const char* ClassName = "TdmRegistryAccess";

    // Seeds the working copy from the shipped one when it is missing; whether a working copy exists
    // is decided here, once. Does not connect.
    TdmRegistryAccess(const QString& workingCopy, const QString& shippedCopy);
    ~TdmRegistryAccess();
    TdmRegistryAccess(const TdmRegistryAccess&) = delete;
    TdmRegistryAccess& operator=(const TdmRegistryAccess&) = delete;

    bool DatabaseIsAvailable() const { return m_DatabaseIsAvailable; }
    // Looks again whether the working copy exists (after a restore brought it back).
    void CheckDatabaseAvailable();

    void Init() { Refresh(); }
    void Refresh();
    // Opens the file, applies the missing schema steps, gives YUX identifiers their group codes and
    // adds the built-in direct server when it is missing. False, with the reason logged, when there
    // is no working copy, the file cannot be opened, a schema step fails or a table cannot be read.
    bool Connect();
    // Closes the file; an open transaction is rolled back.
    void Disconnect();
    bool IsConnected() const { return m_Database.IsConnected(); }

    // The server of the first configuration row that matches: a cloud row by address and port, else
    // a relay row by address, port and relay password, else a QOR.Next row by address, port, relay
    // password, company and user. Missing texts compare as empty ones, also in the file. False with
    // empty outputs when the address is empty or nothing matches.
    bool GetServerUID(const QString& address, qint32 port, const QString& password, const QString& user,
                      const QString& company, QString& serverUid, QString& serverName);
    // The server of that name; false with an empty UID when there is none.
    bool GetServerUID(const QString& name, QString& serverUid);
    // The module on that server held under that identifier in either form a YUX module may have in
    // the registry (with or without the server's group code, YuxIdentifier); false when the
    // identifier is empty or there is no such module.
    bool GetModuleUID(const QString& serverUid, const QString& identifier, QString& moduleUid);
    // The module on that server whose MAC_IDENTIFIER is mac; false when mac is empty or there is none.
    bool GetModuleUIDByMac(const QString& serverUid, const QString& mac, QString& moduleUid);
    bool ServerExists(const QString& serverUid);
    bool ModuleExists(const QString& moduleUid);
    // Name and kind of the server and, for cloud and relay servers, their configuration (relay:
    // protocol and relay password too). An empty record when the server is unknown.
    TServer GetServerParameters(const QString& serverUid);

    // A new server with a new configuration row of its kind (BUILT_IN 0). False at the first failing
    // statement.
    bool AppendServer(const TServer& server);
    bool AppendModule(const TModule& module);

    // Runs the steps so that they write all or nothing (a savepoint inside the open transaction).
    bool RunAsOne(const std::function<bool()>& steps);

    // One transaction at a time. A begin that fails (the other program writing) is logged and false:
    // nothing that follows would be undone by RollbackTransaction.
    [[nodiscard]] bool BeginTransaction();
    // On failure ("database is locked") the transaction is rolled back, the reason logged, false.
    bool CommitTransaction();
    void RollbackTransaction();

    // Refills mdServerType (kind names in the current language) and mdProtocols.
    void Localize();

    // Runs one statement; false with the reason logged.
    bool Run(const TSqlStatement& statement);
    // Runs the statements in turn; false at the first failure.
    bool Run(const QList<TSqlStatement>& statements);

    // The registry's tables, read at connect and emptied at disconnect.
    TMemData tblInformations{"tblInformations"}; // every column of INFORMATIONS
    TMemData tblModuleType{"tblModuleType"};
    TMemData tblServerType{"tblServerType"};
    TMemData cdsServer{"cdsServer"};                           // every server, by UID
    TMemData cdsServerConfigCloud{"cdsServerConfigCloud"};     // sorted by ADDRESS, PORT
    TMemData cdsServerConfigVornmon{"cdsServerConfigVornmon"}; // sorted by ADDRESS, PORT, PASSWORD
    TMemData cdsServerConfigQorNext{"cdsServerConfigQorNext"};
    TMemData cdsModule{"cdsModule"}; // every module of every type, sorted by IDENTIFIER, UID_SERVER
    // Server kinds that have a name in the language files (UID, NAME).
    TMemData mdServerType{"mdServerType"};
    // The relay protocols (PROTOCOL, NAME): 0 VORNmon, 1 YUX.
    TMemData mdProtocols{"mdProtocols"};

private:
    void DefineLists();
    // False when a table cannot be read (the reason is logged). A value a list cannot hold leaves
    // its row in the list with that value empty (ReadRegistryList).
    bool OpenLists();
    void CloseLists();
    void InitServerTypes();
    void InitProtocols();
    void InitDefaultNetwork();
    TRegistryResult SelectFirst(const QString& sql, const QVariantList& values, QVariantList& row);
    bool RunLogged(const QString& method, const TSqlStatement& statement);
    static QString Sender(const QString& method) { return method + " (" + ComponentName + ")"; }
    static QString ClassSender(const QString& method) { return method + " (" + ClassName + ")"; }

    TRegistryDatabase m_Database;
    bool m_DatabaseIsAvailable = false;
};

extern TdmRegistryAccess* dmRegistryAccess;
