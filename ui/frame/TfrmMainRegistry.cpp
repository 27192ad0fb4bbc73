// The main window's registry pages (the modules and servers of the module registry) and the
// offline configurator, which prepares a model's tables without a module on the line.
#include "Common/TLogger.h"
#include "connection/TConnectionManager.h"
#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "data/TdmModuleManager.h"
#include "data/TdmStatus.h"
#include "platform/TGroupingProxyModel.h"
#include "platform/TLanguageManager.h"
#include "platform/TMemDataModel.h"
#include "ui/dialogs/CreateForm.h"
#include "ui/dialogs/Messages.h"
#include "ui/widgets/TGridColumns.h"
#include "ui/widgets/TGridFreeze.h"
#include "ui/frame/TMainCaptions.h"
#include "ui/frame/TfrmMain.h"
#include "ui/dialogs/TfrmModuleDlg.h"
#include "ui/dialogs/TfrmServerDlg.h"
#include "ui/pages/TRegistryPage.h"
#include "widgets/TGroupedTreeView.h"

#include <QAction>
#include <QActionGroup>
#include <QHeaderView>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

namespace
{
// The configurator's models in menu order: the entry, its caption, and what it configures.
struct TConfiguratorModel
{
    const char* Name;
    const char* Caption;
    int Inputs;
    bool Pro;
    bool Wifi;
};

const TConfiguratorModel ConfiguratorModels[] = {
    {"bbQuarl4_K4", "Quarl4 K4", 4, false, false},
    {"bbQuarl4_K4_Pro", "Quarl4 K4 Pro", 4, true, false},
    {"bbQuarl4_K6", "Quarl4 K6", 6, false, false},
    {"bbQuarl4_K6_Pro", "Quarl4 K6 Pro", 6, true, false},
    {"bbQuarl4_K4_WiFi", "Quarl4 K4 WiFi", 4, false, true},
    {"bbQuarl4_K4_WiFi_PRO", "Quarl4 K4 WiFi Pro", 4, true, true},
    {"bbQuarl4_K6_WiFi", "Quarl4 K6 WiFi", 6, false, true},
    {"bbQuarl4_K6_WiFi_PRO", "Quarl4 K6 WiFi Pro", 6, true, true},
};

// A registry grid: its columns are those its column rule names (GridColumns), the shown ones in
// that order and the internal ones kept for grouping and look-ups only. A list field that the rule
// does not name (passwords above all) is not in the grid at all, so no header or column list can
// offer it.
struct TRegistryGridDef
{
    TRegistryPage* TMainPageSet::*Page;
    const char* GroupField;
    const char* SortField; // empty: the list's order
};

const TRegistryGridDef& ModuleGridDef()
{
    static const TRegistryGridDef def{&TMainPageSet::ModuleManager, "UID_SERVER", ""};
    return def;
}

const TRegistryGridDef& ServerGridDef()
{
    static const TRegistryGridDef def{&TMainPageSet::Servers, "UID_SERVER_TYPE", "NAME"};
    return def;
}

// The named columns of a list's grid model, sorted by one of them when asked.
class TRegistryColumns : public QSortFilterProxyModel
{
public:
    TRegistryColumns(const QStringList& fields, QObject* parent) : QSortFilterProxyModel(parent), m_Fields(fields)
    {
        setSortCaseSensitivity(Qt::CaseInsensitive);
        setSortLocaleAware(true);
    }

    int ColumnOfField(const QString& field) const
    {
        // Columns keep the table's order (also without rows, which a mapped index needs).
        auto* table = qobject_cast<TMemDataModel*>(sourceModel());
        const int column = table ? table->ColumnOfField(field) : -1;
        if (column < 0 || !filterAcceptsColumn(column, QModelIndex()))
            return -1;
        int shown = 0;
        for (int c = 0; c < column; ++c)
            shown += filterAcceptsColumn(c, QModelIndex()) ? 1 : 0;
        return shown;
    }

protected:
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex&) const override
    {
        auto* table = qobject_cast<TMemDataModel*>(sourceModel());
        const TMemField* field = table ? table->FieldOfColumn(sourceColumn) : nullptr;
        return field && m_Fields.contains(field->FieldName());
    }

private:
    QStringList m_Fields;
};

// The text of a list's field on the shown row whose key field holds key; empty when none does.
QString LookupText(const TMemData& list, const QString& keyField, const QString& key, const QString& textField)
{
    const int row = TdmModuleManager::FindViewRow(list, keyField, key);
    const TMemField* text = list.FindField(textField);
    return row < 0 || !text ? QString() : list.ViewValue(row, text->Index()).toString();
}

// The module grid's groups are the servers' names: laid out again after a server changed.
void RegroupModules(TGroupedTreeView* grid)
{
    if (grid && grid->Grouping())
        grid->Grouping()->SetGroupColumn(grid->Grouping()->GroupColumn());
}

bool CurrentServerIsBuiltIn()
{
    const TMemData& servers = dmModuleManager->cdsServer;
    return servers.Active() && !servers.IsEmpty() && servers.FieldByName("BUILT_IN").AsInteger() == 1;
}

bool ListIsEmpty(const TMemData& list)
{
    return !list.Active() || list.IsEmpty();
}

void RegisterRegistryTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"DeleteModuleQuestion", "Biztosan törli a modult?"},
        {"DeleteServerQuestion", "Biztosan törli a szervert/szolgáltatást?"},
        {"DefaultServerInfo", "Cloud szolgáltatás nem törölhető/klónozható."},
        {"UsedServerInfo", "Használatban lévő szerver/szolgáltatás nem törölhető!"},
        {"ReConfigureQuestion", "Az újrakonfigurálással törli a korábbi beállításokat. Biztosan folytatja?"},
    });
}
} // namespace

// ---- Offline configurator ----

void TfrmMain::CreateConfiguratorMenu()
{
    RegisterRegistryTexts();
    agConfigurator = new QActionGroup(this);
    agConfigurator->setObjectName("bppmConfiguratorGroup");
    agConfigurator->setExclusive(true);
    QAction* help = m_Actions.actConfiguratorHelp;
    for (const TConfiguratorModel& model : ConfiguratorModels)
    {
        // Each entry's tip is its caption.
        const QString caption = MainCaptions::Caption(model.Name);
        auto* entry = new QAction(caption, this);
        entry->setObjectName(model.Name);
        entry->setCheckable(true);
        entry->setToolTip(caption);
        entry->setStatusTip(caption);
        agConfigurator->addAction(entry);
        SetActionTag(entry, 0);
        alActions.append(entry);
        m_ConfiguratorEntries.append(entry);
        bppmConfigurator->insertAction(help, entry);
        // The entry's checked state carries the choice; the click only runs the configurator.
        connect(entry, &QAction::triggered, this, [this] { m_Actions.actConfigurator->trigger(); });
    }
    bppmConfigurator->insertSeparator(help);
    m_ConfiguratorEntries.first()->setChecked(true);
    // The large button runs the configurator with the entry last chosen; its arrow opens the menu.
    // The menu belongs to the button, not to the action: only a button's own menu is offered to
    // assistive tools ("show menu"), so a keyboard or screen-reader user can pick the model too.
    if (QToolButton* button = ConfiguratorButton())
    {
        m_Actions.actConfigurator->setMenu(static_cast<QMenu*>(nullptr));
        button->setMenu(bppmConfigurator);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

QToolButton* TfrmMain::ConfiguratorButton() const
{
    return qobject_cast<QToolButton*>(barMain->widgetForAction(m_Actions.actConfigurator));
}

void TfrmMain::actConfiguratorExecute()
{
    if (!dmMain || !Messages::Confirmed(this, LangText("ReConfigureQuestion")))
        return;
    const TConfiguratorModel* chosen = &ConfiguratorModels[0];
    for (int n = 0; n < m_ConfiguratorEntries.size(); ++n)
        if (m_ConfiguratorEntries[n]->isChecked())
            chosen = &ConfiguratorModels[n];
    LogLine(ltDebug, "actConfiguratorExecute (frmMain)", QString("Model: ") + chosen->Caption);
    if (g_ConnectionManager)
        g_ConnectionManager->SetConnectedModule(chosen->Inputs == 4 ? "Quarl4_K4" : "Quarl4_K6", chosen->Inputs);
    if (chosen->Pro)
        dmMain->SetProVersion();
    else
        dmMain->SetStandardVersion();
    if (chosen->Wifi)
        dmMain->SetWifiVersion();
    else
        dmMain->SetModemVersion();
    dmMain->Init(true);
    if (dmInputs)
        dmInputs->ConfigureInputs(chosen->Inputs);
    if (dmStatusAndDebug)
        dmStatusAndDebug->InitModuleStatus2();
    SetActionsEnableds();
}

// ---- Registry grids ----

void TfrmMain::BindRegistryGrids()
{
    if (!dmModuleManager)
        return;
    for (const TRegistryGridDef* def : {&ModuleGridDef(), &ServerGridDef()})
    {
        TGroupedTreeView* grid = (m_Pages.*def->Page)->Grid();
        TMemData& list = def == &ModuleGridDef() ? dmModuleManager->cdsModule : dmModuleManager->cdsServer;
        // The models belong to the window, not to the grid: the grid must not outlive its models
        // while it is being destroyed. A grid bound again lets go of the old ones.
        TGroupingProxyModel* oldGrouping = grid->Grouping();
        auto* table = new TMemDataModel(&list, this);
        auto* columns = new TRegistryColumns(
            GridColumns::LeadingFields(grid->objectName()) + GridColumns::InternalFields(grid->objectName()), this);
        columns->setSourceModel(table);
        if (*def->SortField)
            columns->sort(columns->ColumnOfField(def->SortField), Qt::AscendingOrder);
        // The grouping is set before the rows come: laid out once, not first by the first column.
        auto* grouping = new TGroupingProxyModel(this);
        const int groupColumn = columns->ColumnOfField(def->GroupField);
        grouping->SetGroupColumn(groupColumn);
        // Modules are grouped by their server's name, servers by their kind's name.
        const bool modules = def == &ModuleGridDef();
        grouping->SetGroupText([columns, groupColumn, modules](int row) {
            const QString key = columns->index(row, groupColumn).data(Qt::EditRole).toString();
            if (!dmModuleManager)
                return key;
            return modules ? LookupText(dmModuleManager->cdsServer, "UID", key, "NAME")
                           : LookupText(dmModuleManager->mdServerType, "UID", key, "NAME");
        });
        grouping->SetSourceModel(columns);
        grid->SetGrouping(grouping);
        if (oldGrouping)
        {
            auto* oldColumns = qobject_cast<QAbstractProxyModel*>(oldGrouping->SourceModel());
            QAbstractItemModel* oldTable = oldColumns ? oldColumns->sourceModel() : nullptr;
            delete oldGrouping;
            delete oldColumns;
            delete oldTable;
        }
        GridColumns::Apply(grid);
    }
    connect(m_Pages.ModuleManager->Grid()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                if (current.column() != previous.column())
                    btvModuleManagerFocusedItemChanged();
            });
    connect(m_Pages.Servers->Grid()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { gtvServersFocusedRecordChanged(current); });
}

void TfrmMain::btvModuleManagerFocusedItemChanged()
{
    SetActionsVisibilities();
}

void TfrmMain::gtvServersFocusedRecordChanged(const QModelIndex& current)
{
    // Clone and delete follow the server now current; a group row changes nothing.
    TGroupingProxyModel* grouping = m_Pages.Servers->Grid()->Grouping();
    if (!grouping || !current.isValid() || grouping->IsGroupRow(current) || grouping->TableRow(current) < 0 || !dmMain)
        return;
    SetActionsEnableds();
}

void TfrmMain::actRefreshExecute()
{
    if (dmModuleManager)
        dmModuleManager->Refresh();
}

void TfrmMain::actGetQorNextModulesExecute()
{
    if (dmModuleManager)
        dmModuleManager->GetQorNextModules();
}

// ---- Registry operations ----

void TfrmMain::AppendModule()
{
    if (!dmModuleManager)
        return;
    {
        TGridFreeze freeze(m_Pages.ModuleManager->Grid());
        dmModuleManager->AppendModule();
        EditModule(esAppend);
    }
    SetActionsEnableds();
}

void TfrmMain::CloneModule()
{
    if (!dmModuleManager)
        return;
    {
        TGridFreeze freeze(m_Pages.ModuleManager->Grid());
        if (dmModuleManager->CloneModule())
            EditModule(esClone);
    }
    SetActionsEnableds();
}

void TfrmMain::ModifyModule()
{
    if (!dmModuleManager)
        return;
    {
        TGridFreeze freeze(m_Pages.ModuleManager->Grid());
        // The dialog opens whatever the registry answers: on an empty list it posts nothing.
        dmModuleManager->ModifyModule();
        EditModule(esModify);
    }
    SetActionsEnableds();
}

void TfrmMain::DeleteModule()
{
    // Nothing to delete: nothing to ask.
    if (!dmModuleManager || ListIsEmpty(dmModuleManager->cdsModule))
        return;
    if (Messages::Confirmed(this, LangText("DeleteModuleQuestion")))
        dmModuleManager->DeleteModule();
    SetActionsEnableds();
}

void TfrmMain::AppendServer()
{
    if (!dmModuleManager)
        return;
    {
        TGridFreeze freeze(m_Pages.Servers->Grid());
        dmModuleManager->AppendServer();
        EditServer(esAppend);
    }
    SetActionsEnableds();
}

void TfrmMain::ModifyServer()
{
    if (!dmModuleManager)
        return;
    {
        TGridFreeze freeze(m_Pages.Servers->Grid());
        dmModuleManager->ModifyServer();
        EditServer(esModify);
    }
    RegroupModules(m_Pages.ModuleManager->Grid());
    SetActionsEnableds();
}

void TfrmMain::CloneServer()
{
    if (!dmModuleManager)
        return;
    if (CurrentServerIsBuiltIn())
    {
        Messages::Show(this, mtInformation, LangText("DefaultServerInfo"));
        return;
    }
    {
        TGridFreeze freeze(m_Pages.Servers->Grid());
        if (dmModuleManager->CloneServer())
            EditServer(esClone);
    }
    SetActionsEnableds();
}

void TfrmMain::DeleteServer()
{
    // Nothing to delete: nothing to ask or refuse.
    if (!dmModuleManager || ListIsEmpty(dmModuleManager->cdsServer))
        return;
    if (CurrentServerIsBuiltIn())
        Messages::Show(this, mtInformation, LangText("DefaultServerInfo"));
    else if (!dmModuleManager->CanDeleteServer())
        Messages::Show(this, mtInformation, LangText("UsedServerInfo"));
    else if (Messages::Confirmed(this, LangText("DeleteServerQuestion")) && dmModuleManager->DeleteServer())
        SetActionsEnableds();
}

void TfrmMain::SetRegistryDialogs(TRegistryDialog module, TRegistryDialog server)
{
    m_ModuleDialog = std::move(module);
    m_ServerDialog = std::move(server);
}

// The module and server dialogs are made once, on first use, as children of this window.
int TfrmMain::EditModule(TEditState state)
{
    if (m_ModuleDialog)
        return m_ModuleDialog(state);
    if (!dmModuleManager)
        return mrCancel;
    CreateForm(frmModuleDlg, this, *dmModuleManager, this);
    frmModuleDlg->SetEditState(state);
    return frmModuleDlg->ShowModal(this);
}

int TfrmMain::EditServer(TEditState state)
{
    if (m_ServerDialog)
        return m_ServerDialog(state);
    if (!dmModuleManager)
        return mrCancel;
    CreateForm(frmServerDlg, this, *dmModuleManager, this);
    frmServerDlg->SetEditState(state);
    return frmServerDlg->ShowModal(this);
}
