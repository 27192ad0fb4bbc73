/*
 * Shows the registry's modules in a tree grouped by server and runs the toolbar's grid actions on
 * them. Append, Clone and Modify call the data module, then open the module dialog through Edit
 * while a TGridFreeze holds the grid, and recompute the window's actions once the freeze is gone.
 * Delete asks for confirmation first. Each action returns without doing anything while
 * dmModuleManager is null.
 */
#include "ui/pages/TModuleListPage.h"

#include "data/TdmModuleManager.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/CreateForm.h"
#include "ui/dialogs/Messages.h"
#include "ui/dialogs/TfrmModuleDlg.h"
#include "ui/frame/TMainWindowModes.h"
#include "ui/widgets/TGridFreeze.h"
#include "widgets/TGroupedTreeView.h"

#include <QItemSelectionModel>

void TModuleListPage::RegisterTexts()
{
    // The key under which LangText finds the delete question.
    TLanguageManager::Instance().RegisterConstants({{"DeleteModuleQuestion", "Biztosan törli a modult?"}});
}

TModuleListPage::TModuleListPage(TPageContext& context, std::function<void()> focusMoved, QWidget* parent)
    : TRegistryPage(TPageId::ModuleManager, "btvModuleManager", context, parent), m_FocusMoved(std::move(focusMoved))
{
    RegisterTexts();
}

const TMemData* TModuleListPage::List() const
{
    return dmModuleManager ? &dmModuleManager->cdsModule : nullptr;
}

void TModuleListPage::Bind()
{
    TRegistryPage::Bind();
    if (!dmModuleManager)
        return;
    // The modules' groups are their servers' names.
    BindGrid(dmModuleManager->cdsModule, "UID_SERVER", "", [](const QString& server) {
        // The data module is checked again here because this runs whenever a group text is needed;
        // without it the raw server UID is the caption, and an unknown UID gives an empty caption.
        return dmModuleManager ? RegistryLookupText(dmModuleManager->cdsServer, "UID", server, "NAME") : server;
    });
    // Connected after BindGrid, which gives the grid its model and with it this selection model.
    connect(Grid()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                // Only a change of column calls back; moving to another row in the same column
                // does not.
                if (current.column() != previous.column() && m_FocusMoved)
                    m_FocusMoved();
            });
}

bool TModuleListPage::RunGridAction(TGridAction action)
{
    switch (action)
    {
    case TGridAction::Append:
        AppendModule();
        break;
    case TGridAction::Modify:
        ModifyModule();
        break;
    case TGridAction::Clone:
        CloneModule();
        break;
    case TGridAction::Delete:
        DeleteModule();
        break;
    }
    // True for every kind, since the page handles all four grid actions.
    return true;
}

void TModuleListPage::actRefreshExecute()
{
    if (dmModuleManager)
        dmModuleManager->Refresh();
}

void TModuleListPage::actGetQorNextModulesExecute()
{
    if (dmModuleManager)
        dmModuleManager->GetQorNextModules();
}

void TModuleListPage::AppendModule()
{
    if (!dmModuleManager)
        return;
    {
        // The freeze ends with this block, so the grid is live again when ActionsChanged
        // recomputes the actions below.
        TGridFreeze freeze(Grid());
        dmModuleManager->AppendModule();
        Edit(esAppend);
    }
    ActionsChanged();
}

void TModuleListPage::CloneModule()
{
    if (!dmModuleManager)
        return;
    {
        TGridFreeze freeze(Grid());
        // The dialog opens only when the data module reports a clone; the actions are recomputed
        // either way.
        if (dmModuleManager->CloneModule())
            Edit(esClone);
    }
    ActionsChanged();
}

void TModuleListPage::ModifyModule()
{
    if (!dmModuleManager)
        return;
    {
        TGridFreeze freeze(Grid());
        // The dialog opens whatever the registry answers: on an empty list it posts nothing.
        dmModuleManager->ModifyModule();
        Edit(esModify);
    }
    ActionsChanged();
}

void TModuleListPage::DeleteModule()
{
    // Nothing to delete: nothing to ask.
    if (NothingToDelete())
        return;
    // Getting past NothingToDelete means List() was not null, which holds only while
    // dmModuleManager exists, so it can be dereferenced here.
    if (Messages::Confirmed(Window(), LangText("DeleteModuleQuestion")))
        dmModuleManager->DeleteModule();
    ActionsChanged();
}

int TModuleListPage::Edit(TEditState state)
{
    return RunEditDialog(frmModuleDlg, state);
}
