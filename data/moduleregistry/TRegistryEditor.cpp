/*
 * Carries out the registry edits of servers and modules. An edit starts on the in-memory lists,
 * records its operation in m_Operation and its start values in m_EditStarts. A post writes the
 * registry database in one transaction, then posts the lists, clears the state and rereads the
 * lookup lists through TRegistryReader. Deletes write first and remove list rows only after the
 * write succeeds. A server takes its kind's configuration row along, linked by UID_SERVER_CONFIG.
 * m_AfterEdit runs after each post or cancel.
 */
#include "data/moduleregistry/TRegistryEditor.h"

#include "Common/DefaultServer.h"
#include "Common/TLogger.h"
#include "data/TUiLink.h"
#include "data/moduleregistry/RegistryListAccess.h"
#include "platform/TDBHelper.h"
#include "platform/TLanguageManager.h"
#include "registrydb/RegistryTypes.h"

TRegistryEditor::TRegistryEditor(TModuleRegistryTables& tables, TRegistryReader& reader, TRegistryDatabase& registry,
                                 QString moduleName)
    : m_Tables(tables), m_Reader(reader), m_Registry(registry), m_ModuleName(std::move(moduleName))
{
}

// Drops the pending operation and all snapshots without touching the lists.
void TRegistryEditor::Forget()
{
    m_Operation = opNone;
    m_EditStarts.Clear();
}

void TRegistryEditor::AfterEdit()
{
    if (m_AfterEdit)
        m_AfterEdit();
}

// ---------------------------------------------------------------------------------------------
// Built-in servers

void TRegistryEditor::InitDefaultCloud()
{
    // Fills the Cloud configuration row that AppendServer opened with the default address and
    // port.
    AddBuiltInServer(Registry::BuiltInCloudServer, LangText("Cloud8AB04CAEE1"), Registry::ServerTypeCloud, [this] {
        RegistryListAccess::SetValue(m_Tables.cdsServerConfigCloud, "ADDRESS", DefaultServer::Address());
        RegistryListAccess::SetValue(m_Tables.cdsServerConfigCloud, "PORT", DefaultServer::Port);
    });
}

void TRegistryEditor::InitDefaultNetwork()
{
    AddBuiltInServer(Registry::BuiltInNetworkServer, LangText("DefaultNetwork"), Registry::ServerTypeDirect, {});
}

void TRegistryEditor::AddBuiltInServer(const QString& uid, const QString& name, const QString& type,
                                       const std::function<void()>& configure)
{
    // Does nothing when the server list is closed or a server with this UID already exists, so
    // repeated calls add it only once.
    if (!m_Tables.cdsServer.Active() || RegistryListAccess::FindViewRow(m_Tables.cdsServer, "UID", uid) >= 0)
        return;
    try
    {
        AppendServer();
        RegistryListAccess::SetValue(m_Tables.cdsServer, "UID", uid);
        RegistryListAccess::SetValue(m_Tables.cdsServer, "NAME", name);
        RegistryListAccess::SetValue(m_Tables.cdsServer, "UID_SERVER_TYPE", type);
        // Marks the server as built in; a clone of it resets the mark to 0.
        RegistryListAccess::SetValue(m_Tables.cdsServer, "BUILT_IN", 1);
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

void TRegistryEditor::WriteList(TMemData& list, const QString& table, TOperation operation, const QString& sender)
{
    // A failed result becomes ERegistryError, so a surrounding InTransaction rolls back.
    const TRegistryResult result =
        m_EditStarts.Write(m_Registry, list, TModuleRegistryTables::RegistryColumn, table, operation, sender);
    if (!result)
        throw ERegistryError(result);
}

// Runs write in one transaction: a failure rolls back and raises ERegistryError.
void TRegistryEditor::InTransaction(const std::function<void()>& write)
{
    if (!m_Registry.IsConnected())
        throw ERegistryError(TRegistryResult::Failure("the registry is not connected"));
    if (const TRegistryResult begun = m_Registry.BeginTransaction(); !begun)
        throw ERegistryError(begun);
    // Any exception from write, of whatever type, rolls back the transaction and is rethrown
    // unchanged.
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

void TRegistryEditor::ShowWriteError(const ERegistryError& error, const QString& sender)
{
    // A locked database only shows a warning and is not logged; every other failure is logged and
    // shown as an error with its reason.
    if (error.IsLocked())
    {
        UiLink().ShowWarning(LangText("DatabaseIsLocked"));
        return;
    }
    LogLine(ltError, sender, QString::fromUtf8(error.what()));
    UiLink().ShowError(LangText("RegistrySaveFailed") + "\n(" + FailureText(error) + ")");
}

QString TRegistryEditor::FailureText(const std::exception& error)
{
    // Exceptions that are not ERegistryError, like the None and Other kinds, map to the generic
    // RegistryNotWritten text.
    const auto* registryError = dynamic_cast<const ERegistryError*>(&error);
    switch (registryError ? registryError->Kind() : TRegistryFailure::Other)
    {
    case TRegistryFailure::Locked:
        return LangText("DatabaseIsLocked");
    case TRegistryFailure::ReadOnly:
        return LangText("RegistryReadOnly");
    case TRegistryFailure::DiskFull:
        return LangText("RegistryDiskFull");
    case TRegistryFailure::Damaged:
        return LangText("RegistryDamaged");
    case TRegistryFailure::None:
    case TRegistryFailure::Other:
        break;
    }
    return LangText("RegistryNotWritten");
}

// opNone means no edit was started, so a post without one writes nothing. A closed list with a
// pending operation throws, so the post fails instead of silently writing nothing.
TOperation TRegistryEditor::PendingOperation(const TMemData& list, const QString& sender) const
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

// True while an operation is recorded or any module, server or configuration list is still in its
// edit; the cloud merge waits while this holds.
bool TRegistryEditor::EditPending() const
{
    return m_Operation != opNone || m_Tables.cdsModule.Editing() || m_Tables.cdsServer.Editing() ||
           m_Tables.cdsServerConfigCloud.Editing() || m_Tables.cdsServerConfigVornmon.Editing() ||
           m_Tables.cdsServerConfigQorNext.Editing();
}

// ---------------------------------------------------------------------------------------------
// Modules

void TRegistryEditor::AppendModuleRow()
{
    // No snapshot is kept, so the appended row is written whole.
    m_Operation = opAppend;
    m_EditStarts.Forget(m_Tables.cdsModule);
    m_Tables.cdsModule.Append();
}

void TRegistryEditor::AppendModule()
{
    if (!m_Tables.cdsModule.Active())
        return;
    AppendModuleRow();
    // Prefills from ModuleStatus, which gives empty texts when no provider is set.
    RegistryListAccess::SetValue(m_Tables.cdsModule, "MAC_IDENTIFIER", ModuleStatus("TID"));
    RegistryListAccess::SetValue(m_Tables.cdsModule, "ICCID", ModuleStatus("SIMID"));
}

bool TRegistryEditor::CloneModule()
{
    if (!m_Tables.cdsModule.Active() || m_Tables.cdsModule.IsEmpty())
        return false;
    // The list is put in browse mode before the start values are taken from the row being cloned.
    m_Tables.cdsModule.CheckBrowseMode();
    m_Operation = opClone;
    m_EditStarts.Begin(m_Tables.cdsModule, TModuleRegistryTables::RegistryColumn);
    TDBHelper::CloneRecord(m_Tables.cdsModule);
    return true;
}

bool TRegistryEditor::ModifyModule()
{
    if (!m_Tables.cdsModule.Active() || m_Tables.cdsModule.IsEmpty())
        return false;
    m_Operation = opEdit;
    // A row already in its edit keeps the values its edit began with.
    const bool editing = m_Tables.cdsModule.Editing();
    m_Tables.cdsModule.Edit();
    if (!editing)
        m_EditStarts.Begin(m_Tables.cdsModule, TModuleRegistryTables::RegistryColumn);
    return true;
}

bool TRegistryEditor::DeleteModule()
{
    if (!m_Tables.cdsModule.Active() || m_Tables.cdsModule.IsEmpty())
        return false;
    m_Tables.cdsModule.CheckBrowseMode();
    m_Operation = opDelete;
    try
    {
        // The file row is deleted first; on failure the operation is reset, the error shown and
        // the list row kept.
        PostModule();
    }
    catch (const ERegistryError& e)
    {
        m_Operation = opNone;
        ShowWriteError(e, Sender("DeleteModule"));
        return false;
    }
    m_Tables.cdsModule.Delete();
    m_Reader.InitModuleLists();
    return true;
}

void TRegistryEditor::CancelModule()
{
    if (m_Tables.cdsModule.Editing())
        m_Tables.cdsModule.Cancel();
    m_Operation = opNone;
    m_EditStarts.Forget(m_Tables.cdsModule);
    AfterEdit();
}

void TRegistryEditor::PostModule()
{
    // If the write throws, the list stays in its edit and m_Operation is kept, so the user can
    // post again or cancel.
    const QString sender = Sender("PostModule");
    const TOperation operation = PendingOperation(m_Tables.cdsModule, sender);
    if (operation == opNone)
        return;
    InTransaction([&] { WriteList(m_Tables.cdsModule, "MODULE", operation, sender); });
    if (operation != opDelete)
        m_Tables.cdsModule.Post();
    m_Operation = opNone;
    m_EditStarts.Forget(m_Tables.cdsModule);
    m_Reader.InitModuleLists();
    AfterEdit();
}

// ---------------------------------------------------------------------------------------------
// Servers

void TRegistryEditor::AppendServer()
{
    if (!m_Tables.cdsServer.Active())
        return;
    // Every configuration list gets a row, because the server's kind may still change; PostServer
    // keeps only the row of the chosen kind.
    m_Operation = opAppend;
    ForgetServerStarts();
    m_Tables.cdsServer.Append();
    for (TMemData* config : m_Tables.ConfigLists())
        config->Append();
}

bool TRegistryEditor::CloneServer()
{
    if (!m_Tables.cdsServer.Active() || m_Tables.cdsServer.IsEmpty())
        return false;
    m_Tables.cdsServer.CheckBrowseMode();
    m_Reader.SelectServerConfig();
    m_Operation = opClone;
    // The configuration lists stay on the row being cloned until it is copied.
    m_Reader.SetCanScroll(false);
    TMemData* config = m_Tables.ConfigList(RegistryListAccess::Text(m_Tables.cdsServer, "UID_SERVER_TYPE"));
    ForgetServerStarts();
    m_EditStarts.Begin(m_Tables.cdsServer, TModuleRegistryTables::RegistryColumn);
    TDBHelper::CloneRecord(m_Tables.cdsServer);
    // A fresh configuration UID gives the clone its own configuration row, copied from the source
    // server's row under the new UID.
    const QString configUid = GetNewGuidAsIdentifier();
    RegistryListAccess::SetValue(m_Tables.cdsServer, "UID_SERVER_CONFIG", configUid);
    RegistryListAccess::SetValue(m_Tables.cdsServer, "BUILT_IN", 0);
    if (config)
    {
        // A source server without a configuration row gets an empty one for the clone, written
        // whole since it has no snapshot.
        if (config->IsEmpty())
            config->Append();
        else
        {
            m_EditStarts.Begin(*config, TModuleRegistryTables::RegistryColumn);
            TDBHelper::CloneRecord(*config);
        }
        RegistryListAccess::SetValue(*config, "UID", configUid);
    }
    m_Reader.SetCanScroll(true);
    return true;
}

bool TRegistryEditor::ModifyServer()
{
    if (!m_Tables.cdsServer.Active() || m_Tables.cdsServer.IsEmpty())
        return false;
    m_Tables.cdsServer.CheckBrowseMode();
    m_Reader.SelectServerConfig();
    m_Operation = opEdit;
    ForgetServerStarts();
    m_Tables.cdsServer.Edit();
    m_EditStarts.Begin(m_Tables.cdsServer, TModuleRegistryTables::RegistryColumn);
    if (TMemData* config = m_Tables.ConfigList(RegistryListAccess::Text(m_Tables.cdsServer, "UID_SERVER_TYPE")))
    {
        config->Edit();
        // A server without its configuration row gets one, written whole.
        if (config->State() == TDataSetState::Edit)
            m_EditStarts.Begin(*config, TModuleRegistryTables::RegistryColumn);
    }
    return true;
}

bool TRegistryEditor::DeleteServer()
{
    if (!m_Tables.cdsServer.Active() || m_Tables.cdsServer.IsEmpty())
        return false;
    m_Tables.cdsServer.CheckBrowseMode();
    m_Reader.SelectServerConfig();
    // The UID lets the row be located again after the write, because PostServer rereads the server
    // lists.
    const QString uid = RegistryListAccess::Text(m_Tables.cdsServer, "UID");
    m_Operation = opDelete;
    try
    {
        PostServer();
    }
    catch (const ERegistryError& e)
    {
        m_Operation = opNone;
        ShowWriteError(e, Sender("DeleteServer"));
        return false;
    }
    if (m_Tables.cdsServer.Locate("UID", uid))
    {
        m_Reader.SelectServerConfig();
        // The server's configuration row is removed along with it, after SelectServerConfig has
        // filtered to that server again.
        if (TMemData* config = m_Tables.ConfigList(RegistryListAccess::Text(m_Tables.cdsServer, "UID_SERVER_TYPE"));
            config && !config->IsEmpty())
            config->Delete();
        m_Tables.cdsServer.Delete();
    }
    m_Reader.InitServerLists();
    return true;
}

void TRegistryEditor::CancelServer()
{
    // Configuration lists are cancelled before the server list, then reselected for whatever
    // server is current.
    for (TMemData* list : {&m_Tables.cdsServerConfigCloud, &m_Tables.cdsServerConfigVornmon,
                           &m_Tables.cdsServerConfigQorNext, &m_Tables.cdsServer})
        if (list->Editing())
            list->Cancel();
    m_Operation = opNone;
    ForgetServerStarts();
    m_Reader.SelectServerConfig();
    AfterEdit();
}

void TRegistryEditor::PostServer()
{
    const QString sender = Sender("PostServer");
    const TOperation operation = PendingOperation(m_Tables.cdsServer, sender);
    if (operation == opNone)
        return;
    const QString type = RegistryListAccess::Text(m_Tables.cdsServer, "UID_SERVER_TYPE");
    TMemData* config = m_Tables.ConfigList(type);
    // For a delete, the configuration lists are filtered to this server, so its own configuration
    // row is the one deleted.
    if (operation == opDelete)
        m_Reader.SelectServerConfig();
    // A server edited without a configuration row gets one.
    const TOperation configOperation =
        operation == opEdit && config && config->State() == TDataSetState::Insert ? opAppend : operation;
    InTransaction([&] {
        // A deleted server without a configuration row writes no configuration delete. The
        // configuration row is written before the server, both in one transaction.
        if (config && !(operation == opDelete && config->IsEmpty()))
            WriteList(*config, TModuleRegistryTables::ConfigTable(type), configOperation, sender);
        WriteList(m_Tables.cdsServer, "SERVER", operation, sender);
    });
    if (operation != opDelete)
    {
        // The rows of the other kinds' lists that an append opened are not part of the server.
        for (TMemData* list : m_Tables.ConfigLists())
            if (list->Editing())
            {
                if (list == config)
                    list->Post();
                else
                    list->Cancel();
            }
        m_Tables.cdsServer.Post();
    }
    m_Operation = opNone;
    ForgetServerStarts();
    m_Reader.InitServerLists();
    AfterEdit();
}

void TRegistryEditor::ForgetServerStarts()
{
    m_EditStarts.Forget(m_Tables.cdsServer);
    for (TMemData* config : m_Tables.ConfigLists())
        m_EditStarts.Forget(*config);
}

// False when the list is closed or empty, when a shown module or any MODULE row in the file
// references the server, or when the query fails.
bool TRegistryEditor::CanDeleteServer()
{
    if (!m_Tables.cdsServer.Active() || m_Tables.cdsServer.IsEmpty())
        return false;
    const QString uid = RegistryListAccess::Text(m_Tables.cdsServer, "UID");
    if (RegistryListAccess::FindViewRow(m_Tables.cdsModule, "UID_SERVER", uid) >= 0)
        return false;
    // Modules of every module type count, also those the module list does not show.
    TRegistryRows rows;
    if (!m_Registry.Select({"SELECT UID FROM MODULE WHERE UID_SERVER = ? ORDER BY UID LIMIT 1", {uid}}, rows,
                           Sender("CanDeleteServer")))
        return false;
    return rows.rows.isEmpty();
}

// Returns the UID of the Cloud server with this address and port, creating one if none exists.
// Returns empty when address is empty, port is not 0 to 65535, a list is closed, or creation
// failed. Example: "host" and " 8080 " give port 8080 and a new server named "host (8080)".
QString TRegistryEditor::GetCloudUID(const QString& address, const QString& port)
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
    if (!m_Tables.cdsServer.Active() || !m_Tables.cdsServerConfigCloud.Active())
        return {};
    TRegistryReader::TKeepServerPosition keep(m_Reader);
    // Unfiltered, the search covers every Cloud configuration row, not only the current server's;
    // the filter is restored before returning.
    m_Tables.cdsServerConfigCloud.SetFiltered(false);
    const QStringList key{"ADDRESS", "PORT"};
    const QVariantList values{address, portNumber};
    if (!m_Tables.cdsServerConfigCloud.Locate(key, values))
    {
        try
        {
            AppendServer();
            RegistryListAccess::SetValue(m_Tables.cdsServer, "NAME", address + " (" + port.trimmed() + ")");
            RegistryListAccess::SetValue(m_Tables.cdsServer, "UID_SERVER_TYPE", Registry::ServerTypeCloud);
            RegistryListAccess::SetValue(m_Tables.cdsServerConfigCloud, "ADDRESS", address);
            RegistryListAccess::SetValue(m_Tables.cdsServerConfigCloud, "PORT", portNumber);
            PostServer();
        }
        catch (const std::exception& e)
        {
            CancelServer();
            LogLine(ltError, Sender("GetCloudUID"), QString::fromUtf8(e.what()));
        }
    }
    QString uid;
    // Unfiltered again before the second search, which finds either the existing row or the one
    // just created.
    m_Tables.cdsServerConfigCloud.SetFiltered(false);
    if (m_Tables.cdsServerConfigCloud.Locate(key, values))
    {
        // Maps the configuration row back to its server through UID_SERVER_CONFIG; empty when no
        // server refers to it.
        const int row = RegistryListAccess::FindViewRow(m_Tables.cdsServer, "UID_SERVER_CONFIG",
                                                        RegistryListAccess::Text(m_Tables.cdsServerConfigCloud, "UID"));
        if (row >= 0)
            uid = RegistryListAccess::ViewText(m_Tables.cdsServer, row, "UID");
    }
    m_Tables.cdsServerConfigCloud.SetFiltered(true);
    return uid;
}

QString TRegistryEditor::ModuleStatus(const QString& item) const
{
    return m_ModuleStatus ? m_ModuleStatus(item) : QString();
}
