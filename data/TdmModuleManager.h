#pragma once

#include "cloud/TQorNextClientLink.h"
#include "connection/JobTypes.h"
#include "data/TdmBase.h"
#include "data/moduleregistry/RegistryListAccess.h"
#include "data/moduleregistry/TModuleConnectionMapping.h"
#include "data/moduleregistry/TModuleRegistryTables.h"
#include "data/moduleregistry/TRegistryCloudService.h"
#include "data/moduleregistry/TRegistryEditor.h"
#include "data/moduleregistry/TRegistryReader.h"
#include "data/moduleregistry/Types.h"
#include "platform/TMemData.h"
#include "registrydb/TRegistryDatabase.h"

#include <QString>

#include <functional>

// The module registry of the main program: the servers and modules of ModuleManager.mm3 in editable
// lists, the lookup lists per connection kind, the append, clone, modify, delete, cancel and post
// operations, the transfer of a registry module into the connection settings and back, and the merge
// of the QOR.Next cloud service's device list. Main thread only.
//
// The module connects and wires its pieces, each of one responsibility: the lists themselves
// (TModuleRegistryTables, whose lists are this module's own public lists), reading the registry into
// them and the lookups (TRegistryReader), the edits (TRegistryEditor), the mapping to the connection
// settings (TModuleConnectionMapping) and the cloud service (TRegistryCloudService).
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
class TdmModuleManager : public TdmBase, public TModuleRegistryTables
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
    void SetCloudLink(TQorNextClientLink* link) { m_Cloud.SetCloudLink(link); }
    void SetConnectionSettings(TMemData* settings) { m_Mapping.SetConnectionSettings(settings); }
    void SetConnectionModeSource(std::function<TConnectionMode()> source)
    {
        m_Mapping.SetConnectionModeSource(std::move(source));
    }
    void SetModuleStatusSource(std::function<QString(const QString&)> source)
    {
        m_Editor.SetModuleStatusSource(std::move(source));
    }

    bool DatabaseIsAvailable() const { return m_DatabaseIsAvailable; }
    bool Connected() const { return m_Registry.IsConnected(); }
    TOperation Operation() const { return m_Editor.Operation(); }
    bool CanScroll() const { return m_Reader.CanScroll(); }

    // Opens the file (schema steps, group codes), reads every list, ensures the built-in servers and
    // builds the lookup lists. False when the file is missing or cannot be opened; the lists stay closed.
    bool Connect();
    void Disconnect();
    // Disconnect and Connect, back on the module that was current.
    void Refresh();

    void InitServerProtocols() { m_Reader.InitServerProtocols(); }
    void InitServerTypes() { m_Reader.InitServerTypes(); } // ends with InitServerLists
    void InitServerLists() { m_Reader.InitServerLists(); }
    void InitModuleLists() { m_Reader.InitModuleLists(); }
    void InitDefaultCloud() { m_Editor.InitDefaultCloud(); }
    void InitDefaultNetwork() { m_Editor.InitDefaultNetwork(); }

    // Modules. AppendModule takes MAC_IDENTIFIER and ICCID from the connected module's status.
    // Clone and Modify are false (nothing pending) on an empty list. DeleteModule writes at once; a
    // failure is shown (DatabaseIsLocked when the file is locked) and keeps the row.
    void AppendModule() { m_Editor.AppendModule(); }
    bool CloneModule() { return m_Editor.CloneModule(); }
    bool ModifyModule() { return m_Editor.ModifyModule(); }
    bool DeleteModule() { return m_Editor.DeleteModule(); }
    void CancelModule() { m_Editor.CancelModule(); }
    void PostModule() { m_Editor.PostModule(); } // raises ERegistryError

    // Servers: the server row and the configuration row of its kind.
    void AppendServer() { m_Editor.AppendServer(); }
    bool CloneServer() { return m_Editor.CloneServer(); }
    bool ModifyServer() { return m_Editor.ModifyServer(); }
    bool DeleteServer() { return m_Editor.DeleteServer(); }
    void CancelServer() { m_Editor.CancelServer(); }
    void PostServer() { m_Editor.PostServer(); } // raises ERegistryError
    // True when no module of any module type uses the current server.
    bool CanDeleteServer() { return m_Editor.CanDeleteServer(); }

    TServerParameters GetServerParameters(const QString& serverUid) { return m_Reader.GetServerParameters(serverUid); }
    // The cloud (API relay) server with this address and port, added to the registry when there is
    // none; empty for an empty address, a port that is not 0..65535, or when it cannot be added.
    QString GetCloudUID(const QString& address, const QString& port) { return m_Editor.GetCloudUID(address, port); }
    // Copies a registry module into the connection fields; false when it is unknown. mode is set for
    // the known server kinds and left alone otherwise.
    bool GetModuleFromManager(const QString& moduleUid, TConnectionMode& mode)
    {
        return m_Mapping.GetModuleFromManager(moduleUid, mode);
    }
    // Adds the module the connection fields of the mode in force describe, or updates its row (a YUX
    // module is found with or without its server's group code, and stored with it). False
    // when there is nothing to add or the registry is locked (DatabaseIsLocked shown to the user);
    // any other failure of the write is thrown, with the row's edit cancelled.
    bool AddModuleToManager(bool storePassword, QString& moduleUid)
    {
        return m_Mapping.AddModuleToManager(storePassword, moduleUid);
    }
    bool HasStoredPassword(const QString& moduleUid) { return m_Mapping.HasStoredPassword(moduleUid); }

    // Asks the cloud service for the current QOR.Next server's device list; the answer is merged into
    // that server's modules when it comes (after a pending edit has been posted or cancelled).
    void GetQorNextModules() { m_Cloud.GetQorNextModules(); }
    // Asks the cloud service for one device's relay parameters and waits for the answer at most the
    // timing's wait, running every event: the caller keeps the user's input away meanwhile (the main
    // window's busy wait). False, with a warning shown, otherwise.
    bool GetQorNextConnectionParameters(const QString& identifier, const QString& serverUid,
                                        TQorNextConnectionParameters& parameters)
    {
        return m_Cloud.GetQorNextConnectionParameters(identifier, serverUid, parameters);
    }

    static void RegisterTexts();
    // The shown row of list whose field holds value; -1 when none does. The cursor does not move.
    static int FindViewRow(const TMemData& list, const QString& fieldName, const QString& value)
    {
        return RegistryListAccess::FindViewRow(list, fieldName, value);
    }

private:
    TRegistryDatabase m_Registry;
    bool m_DatabaseIsAvailable = false;
    TRegistryReader m_Reader;
    TRegistryEditor m_Editor;
    TModuleConnectionMapping m_Mapping;
    TRegistryCloudService m_Cloud;
};

extern TdmModuleManager* dmModuleManager;
