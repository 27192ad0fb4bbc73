/*
 * Runs the server page's grid actions against the module manager's server list. Each action first
 * has the manager open the current row (append, modify or clone), then shows the page's dialog
 * through Edit, with the grid frozen around both steps. After each action ActionsChanged refreshes
 * which actions are enabled, and a modify also regroups the modules page. Servers whose BUILT_IN
 * field is 1 are refused for clone and delete with an information box; delete also asks the
 * manager whether the server may go, then asks the user.
 */
#include "ui/pages/TServersPage.h"

#include "data/TdmMain.h"
#include "data/TdmModuleManager.h"
#include "platform/TGroupingProxyModel.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/CreateForm.h"
#include "ui/dialogs/Messages.h"
#include "ui/dialogs/TfrmServerDlg.h"
#include "ui/frame/TMainWindowModes.h"
#include "ui/widgets/TGridFreeze.h"
#include "widgets/TGroupedTreeView.h"

#include <QItemSelectionModel>

namespace
{
// True only for an open, non-empty server list whose current row has BUILT_IN equal to 1; a closed
// or empty list counts as not built in, so the field is never read there. It dereferences
// dmModuleManager, so it must only be called once that exists.
bool CurrentServerIsBuiltIn()
{
    const TMemData& servers = dmModuleManager->cdsServer;
    return servers.Active() && !servers.IsEmpty() && servers.FieldByName("BUILT_IN").AsInteger() == 1;
}
} // namespace

// Registers under fixed keys the texts that LangText later looks up for the information boxes and
// the delete question; the constructor registers them again.
void TServersPage::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"DeleteServerQuestion", "Biztosan törli a szervert/szolgáltatást?"},
        {"DefaultServerInfo", "Cloud szolgáltatás nem törölhető/klónozható."},
        {"UsedServerInfo", "Használatban lévő szerver/szolgáltatás nem törölhető!"},
    });
}

TServersPage::TServersPage(TPageContext& context, TRegistryPage& modules, QWidget* parent)
    : TRegistryPage(TPageId::Servers, "gtvServers", context, parent), m_Modules(modules)
{
    RegisterTexts();
}

const TMemData* TServersPage::List() const
{
    return dmModuleManager ? &dmModuleManager->cdsServer : nullptr;
}

void TServersPage::Bind()
{
    TRegistryPage::Bind();
    if (!dmModuleManager)
        return;
    // The servers' groups are their kinds' names.
    BindGrid(dmModuleManager->cdsServer, "UID_SERVER_TYPE", "NAME", [](const QString& kind) {
        // Without a module manager the group reads the raw kind key; RegistryLookupText gives an
        // empty text when no server type has that UID.
        return dmModuleManager ? RegistryLookupText(dmModuleManager->mdServerType, "UID", kind, "NAME") : kind;
    });
    // Clone and delete follow the server now current; a group row changes nothing.
    connect(Grid()->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        // Only a current index that maps to a real table row refreshes the actions; invalid
        // indexes, group headers and rows the proxy cannot map (TableRow below zero) are skipped,
        // as is any change while dmMain is absent.
        TGroupingProxyModel* grouping = Grid()->Grouping();
        if (!grouping || !current.isValid() || grouping->IsGroupRow(current) || grouping->TableRow(current) < 0 ||
            !dmMain)
            return;
        ActionsChanged();
    });
}

bool TServersPage::RunGridAction(TGridAction action)
{
    // Returns true for every action, including one the switch does not name and one refused inside
    // its handler.
    switch (action)
    {
    case TGridAction::Append:
        AppendServer();
        break;
    case TGridAction::Modify:
        ModifyServer();
        break;
    case TGridAction::Clone:
        CloneServer();
        break;
    case TGridAction::Delete:
        DeleteServer();
        break;
    }
    return true;
}

void TServersPage::AppendServer()
{
    if (!dmModuleManager)
        return;
    {
        // The inner block ends the freeze before ActionsChanged runs.
        TGridFreeze freeze(Grid());
        dmModuleManager->AppendServer();
        // Edit's result is ignored: the dialog posts or cancels the row itself.
        Edit(esAppend);
    }
    ActionsChanged();
}

void TServersPage::ModifyServer()
{
    if (!dmModuleManager)
        return;
    {
        TGridFreeze freeze(Grid());
        dmModuleManager->ModifyServer();
        Edit(esModify);
    }
    // The modules' groups bear the servers' names.
    m_Modules.Regroup();
    ActionsChanged();
}

void TServersPage::CloneServer()
{
    if (!dmModuleManager)
        return;
    if (CurrentServerIsBuiltIn())
    {
        Messages::Show(Window(), mtInformation, LangText("DefaultServerInfo"));
        return;
    }
    {
        TGridFreeze freeze(Grid());
        // When the manager cannot clone, no dialog opens, but the actions are still refreshed.
        if (dmModuleManager->CloneServer())
            Edit(esClone);
    }
    ActionsChanged();
}

void TServersPage::DeleteServer()
{
    // Nothing to delete: nothing to ask or refuse.
    if (NothingToDelete())
        return;
    // The refusals are checked in order (built in, then in use), then the user confirms; the
    // actions are refreshed only when the delete succeeds.
    if (CurrentServerIsBuiltIn())
        Messages::Show(Window(), mtInformation, LangText("DefaultServerInfo"));
    else if (!dmModuleManager->CanDeleteServer())
        Messages::Show(Window(), mtInformation, LangText("UsedServerInfo"));
    else if (Messages::Confirmed(Window(), LangText("DeleteServerQuestion")) && dmModuleManager->DeleteServer())
        ActionsChanged();
}

int TServersPage::Edit(TEditState state)
{
    return RunEditDialog(frmServerDlg, state);
}
