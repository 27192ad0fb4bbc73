#pragma once

#include "data/moduleregistry/TModuleRegistryTables.h"
#include "data/moduleregistry/TRegistryEditStarts.h"
#include "data/moduleregistry/TRegistryReader.h"
#include "data/moduleregistry/Types.h"
#include "registrydb/TRegistryDatabase.h"

#include <QString>

#include <exception>
#include <functional>

// The edits of the registry's servers and modules. An append, clone, modify or delete sets the
// pending operation; the next post writes it in one transaction with every value bound, then updates
// the list and the lookup lists and clears the operation. A post that fails rolls back, leaves the
// list row in its edit state (so the user may retry or cancel) and raises ERegistryError; a post
// without a pending operation writes nothing. An edit writes only the columns that changed and a
// clone copies the unchanged ones from its source row in the file (TRegistryEditStarts). The
// built-in servers and the cloud servers the connection settings name are added here too.
// Main thread only.
class TRegistryEditor
{
public:
    TRegistryEditor(TModuleRegistryTables& tables, TRegistryReader& reader, TRegistryDatabase& registry,
                    QString moduleName);
    TRegistryEditor(const TRegistryEditor&) = delete;
    TRegistryEditor& operator=(const TRegistryEditor&) = delete;

    // Runs after every post, cancel and delete has ended (a device list waiting for the edit).
    void SetAfterEdit(std::function<void()> afterEdit) { m_AfterEdit = std::move(afterEdit); }
    // The connected module's status items ("TID", "SIMID") that a new module takes.
    void SetModuleStatusSource(std::function<QString(const QString&)> source) { m_ModuleStatus = std::move(source); }

    TOperation Operation() const { return m_Operation; }
    // An edit is pending: an operation set, or a list row in its edit.
    bool EditPending() const;
    // A pending edit goes with its lists (disconnect).
    void Forget();

    void AppendModule();
    // A new module row that takes nothing of the connected module (the device-list merge).
    void AppendModuleRow();
    bool CloneModule();
    bool ModifyModule();
    bool DeleteModule();
    void CancelModule();
    void PostModule(); // raises ERegistryError

    void AppendServer();
    bool CloneServer();
    bool ModifyServer();
    bool DeleteServer();
    void CancelServer();
    void PostServer(); // raises ERegistryError
    bool CanDeleteServer();

    void InitDefaultCloud();
    void InitDefaultNetwork();
    QString GetCloudUID(const QString& address, const QString& port);

    // The failure of a write, to the user: DatabaseIsLocked when the file is locked, else
    // RegistrySaveFailed with its reason (FailureText); SQLite's message is logged under sender.
    void ShowWriteError(const ERegistryError& error, const QString& sender);
    // Why a registry write failed, in the active language: the file locked, read-only or damaged, the
    // disk full, or not written (any other failure, also an error other than ERegistryError).
    static QString FailureText(const std::exception& error);

private:
    // Adds a built-in server unless the server list has it; configure fills its configuration row.
    void AddBuiltInServer(const QString& uid, const QString& name, const QString& type,
                          const std::function<void()>& configure);
    // Writes the pending row of list: an edit only the columns that changed, a clone with the
    // unchanged columns copied from its source row in the file (TRegistryEditStarts).
    void WriteList(TMemData& list, const QString& table, TOperation operation, const QString& sender);
    void ForgetServerStarts();
    void InTransaction(const std::function<void()>& write);
    // The operation a post writes: opNone when nothing is pending (the post writes nothing); raises
    // ERegistryError when list is closed.
    TOperation PendingOperation(const TMemData& list, const QString& sender) const;
    void AfterEdit();
    QString ModuleStatus(const QString& item) const;
    QString Sender(const QString& method) const { return method + " (" + m_ModuleName + ")"; }

    TModuleRegistryTables& m_Tables;
    TRegistryReader& m_Reader;
    TRegistryDatabase& m_Registry;
    QString m_ModuleName;
    TOperation m_Operation = opNone;
    TRegistryEditStarts m_EditStarts;
    std::function<void()> m_AfterEdit;
    std::function<QString(const QString&)> m_ModuleStatus;
};
