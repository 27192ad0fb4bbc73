#pragma once

#include "cloud/TQorNextClientLink.h"
#include "connection/JobTypes.h"
#include "data/TdmBase.h"
#include "data/TdmModuleManagerEdits.h"
#include "platform/TMemData.h"
#include "registrydb/TRegistryDatabase.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// What a registry server is and how it is reached; filled by TdmModuleManager::GetServerParameters.
struct TServerParameters
{
    QString Name;
    QString ConfigType;     // the server kind (SERVER_TYPE.UID)
    qint32 Protocol = 0;    // relay receiver and QOR.Next kinds: 0 VORNMon, 1 YUX
    QString ServerPassword; // relay receiver and QOR.Next kinds: the relay password, plain
    QString Address;
    qint32 Port = 0;
    QString Company;  // QOR.Next only
    QString User;     // QOR.Next only
    QString Password; // QOR.Next only: the cloud account's password, decrypted
};

// A write of the registry file that failed and was rolled back; what() is SQLite's message.
class ERegistryError : public std::runtime_error
{
public:
    explicit ERegistryError(const TRegistryResult& result)
        : std::runtime_error(result.Message().toStdString()), m_Locked(result.IsLocked())
    {
    }
    // The other program holds the file: the user may retry later.
    bool IsLocked() const { return m_Locked; }

private:
    bool m_Locked;
};

struct TModuleManagerTiming
{
    // How long GetQorNextConnectionParameters waits for the cloud service's answer.
    std::chrono::milliseconds connectionParametersWait{3000};
};

// The module registry of the main program: the servers and modules of ModuleManager.mm3 in editable
// lists, the lookup lists per connection kind, the append, clone, modify, delete, cancel and post
// operations, the transfer of a registry module into the connection settings and back, and the merge
// of the QOR.Next cloud service's device list. Main thread only.
//
// Edits: an append, clone, modify or delete sets the pending operation; the next post writes it in
// one transaction with every value bound, then updates the list and clears the operation. A post
// that fails rolls back, leaves the list row in its edit state (so the user may retry or cancel) and
// raises ERegistryError; a post without a pending operation writes nothing. The lists never cut what
// the file holds: a value longer than its field's size is kept and written back whole. An edit writes
// only the columns that changed and a clone copies the unchanged ones from its source row in the file,
// so a value a list could not hold (left empty there when read) stays in the file.
//
// The configuration lists follow the current server: they show only the row of its kind's table
// whose UID is the server's UID_SERVER_CONFIG.
class TdmModuleManager : public TdmBase
{
public:
    // Seeds the working copy from the shipped one when it is missing, then connects (Refresh).
    TdmModuleManager(const QString& workingFileName, const QString& shippedFileName,
                     const TModuleManagerTiming& timing = {});
    ~TdmModuleManager() override;

    // Init does nothing; Localize rebuilds the protocol and server-kind lists in the language in force.
    void Init() override {}
    void Localize() override;

    // Collaborators. The cloud client (default: the program's global one), the main data module's
    // settings row holding the connection fields (kept in edit state; without it no module moves
    // between the registry and the connection settings), the connection mode in force (default: the
    // connection manager's) and the connected module's status items "TID" and "SIMID" (default: none).
    void SetCloudLink(TQorNextClientLink* link) { m_CloudLink = link; }
    void SetConnectionSettings(TMemData* settings) { m_ConnectionSettings = settings; }
    void SetConnectionModeSource(std::function<TConnectionMode()> source)
    {
        m_ConnectionModeSource = std::move(source);
    }
    void SetModuleStatusSource(std::function<QString(const QString&)> source) { m_ModuleStatus = std::move(source); }

    bool DatabaseIsAvailable() const { return m_DatabaseIsAvailable; }
    bool Connected() const { return m_Registry.IsConnected(); }
    TOperation Operation() const { return m_Operation; }
    bool CanScroll() const { return m_CanScroll; }

    // Opens the file (schema steps, group codes), reads every list, ensures the built-in servers and
    // builds the lookup lists. False when the file is missing or cannot be opened; the lists stay closed.
    bool Connect();
    void Disconnect();
    // Disconnect and Connect, back on the module that was current.
    void Refresh();

    void InitServerProtocols();
    void InitServerTypes(); // ends with InitServerLists
    void InitServerLists();
    void InitModuleLists();
    void InitDefaultCloud();
    void InitDefaultNetwork();

    // Modules. AppendModule takes MAC_IDENTIFIER and ICCID from the connected module's status.
    // Clone and Modify are false (nothing pending) on an empty list. DeleteModule writes at once; a
    // failure is shown (DatabaseIsLocked when the file is locked) and keeps the row.
    void AppendModule();
    bool CloneModule();
    bool ModifyModule();
    bool DeleteModule();
    void CancelModule();
    void PostModule(); // raises ERegistryError

    // Servers: the server row and the configuration row of its kind.
    void AppendServer();
    bool CloneServer();
    bool ModifyServer();
    bool DeleteServer();
    void CancelServer();
    void PostServer(); // raises ERegistryError
    // True when no module of any module type uses the current server.
    bool CanDeleteServer();

    TServerParameters GetServerParameters(const QString& serverUid);
    // The cloud (API relay) server with this address and port, added to the registry when there is
    // none; empty for an empty address, a port that is not 0..65535, or when it cannot be added.
    QString GetCloudUID(const QString& address, const QString& port);
    // Copies a registry module into the connection fields; false when it is unknown. mode is set for
    // the known server kinds and left alone otherwise.
    bool GetModuleFromManager(const QString& moduleUid, TConnectionMode& mode);
    // Adds the module the connection fields of the mode in force describe, or updates its row (a YUX
    // module is found with or without its server's group code, and stored with it). False
    // when there is nothing to add or the registry is locked (DatabaseIsLocked shown to the user);
    // any other failure of the write is thrown, with the row's edit cancelled.
    bool AddModuleToManager(bool storePassword, QString& moduleUid);
    bool HasStoredPassword(const QString& moduleUid);

    // Asks the cloud service for the current QOR.Next server's device list; the answer is merged into
    // that server's modules when it comes (after a pending edit has been posted or cancelled).
    void GetQorNextModules();
    // Asks the cloud service for one device's relay parameters and waits for the answer (repainting,
    // but taking no user input) at most the timing's wait. False, with a warning shown, otherwise.
    bool GetQorNextConnectionParameters(const QString& identifier, const QString& serverUid,
                                        TQorNextConnectionParameters& parameters);

    static void RegisterTexts();
    // The shown row of list whose field holds value; -1 when none does. The cursor does not move.
    static int FindViewRow(const TMemData& list, const QString& fieldName, const QString& value);

    // The registry's lists.
    TMemData cdsServer{"cdsServer"};
    TMemData cdsServerConfigCloud{"cdsServerConfigCloud"};
    TMemData cdsServerConfigVornmon{"cdsServerConfigVornmon"};
    TMemData cdsServerConfigQorNext{"cdsServerConfigQorNext"};
    TMemData cdsModule{"cdsModule"};
    // Lookup lists.
    TMemData mdServerType{"mdServerType"};
    TMemData mdProtocols{"mdProtocols"};
    TMemData mdCloud{"mdCloud"};
    TMemData mdVornmon{"mdVornmon"};
    TMemData mdYux{"mdYux"};
    TMemData mdUdp{"mdUdp"};
    TMemData mdCloudModule{"mdCloudModule"};
    TMemData mdVornmonModule{"mdVornmonModule"};
    TMemData mdYuxModule{"mdYuxModule"};
    TMemData mdUdpModule{"mdUdpModule"};

private:
    class TServerScrollListener;
    class TKeepServerPosition;
    struct TDeviceList
    {
        QString serverUid;
        QList<TQorNextDevice> devices;
    };

    static QString IdentifierDisplay(const QString& identifier);
    static QString ConfigTable(const QString& serverType);

    void DefineLists();
    // Adds a built-in server unless the server list has it; configure fills its configuration row.
    void AddBuiltInServer(const QString& uid, const QString& name, const QString& type,
                          const std::function<void()>& configure);
    [[nodiscard]] bool LoadList(TMemData& list, const QString& table, const TSqlStatement& query);
    TMemData* ConfigList(const QString& serverType);
    QList<TMemData*> ConfigLists();
    // Brings the configuration lists to the current server (those in an edit are left alone).
    void SelectServerConfig();
    void ServerScrolled();
    QString CurrentConfigUid() const;
    // Writes the pending row of list: an edit only the columns that changed, a clone with the
    // unchanged columns copied from its source row in the file (TRegistryEditStarts).
    void WriteList(TMemData& list, const QString& table, TOperation operation, const QString& sender);
    void ForgetServerStarts();
    void InTransaction(const std::function<void()>& write);
    void ShowWriteError(const ERegistryError& error);
    void AppendModuleRow();
    bool EditPending() const;
    // The operation a post writes: opNone when nothing is pending (the post writes nothing); raises
    // ERegistryError when list is closed.
    TOperation PendingOperation(const TMemData& list, const QString& sender) const;

    TQorNextClientLink* CloudLink() const;
    TConnectionMode ConnectionMode() const;
    QString ModuleStatus(const QString& item) const;
    // The language text whose constant is message without blanks; message itself when there is none.
    QString MessageText(const QString& message, const QString& sender) const;

    void GetQorNextModulesCallbackProcedure(TQorNextJobNumber job, const QString& serverUid);
    void RunPendingMerge();
    void MergeDeviceList(const TDeviceList& list);

    QString Sender(const QString& method) const { return method + " (" + Name() + ")"; }

    TModuleManagerTiming m_Timing;
    TRegistryDatabase m_Registry;
    bool m_DatabaseIsAvailable = false;
    TOperation m_Operation = opNone;
    bool m_CanScroll = false;
    TRegistryEditStarts m_EditStarts;
    QStringList m_ServerTypes; // SERVER_TYPE.UID in file order, read at connect

    TQorNextClientLink* m_CloudLink = nullptr;
    TMemData* m_ConnectionSettings = nullptr;
    std::function<TConnectionMode()> m_ConnectionModeSource;
    std::function<QString(const QString&)> m_ModuleStatus;

    TQorNextJobNumber m_DeviceListJob = 0;
    std::optional<TDeviceList> m_PendingDeviceList;
    std::unique_ptr<TServerScrollListener> m_ScrollListener;
    QObject m_Context; // owner of the queued calls into this module
};

extern TdmModuleManager* dmModuleManager;
