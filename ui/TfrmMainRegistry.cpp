// The main window's registry pages (the modules and servers of the module registry) and the
// offline configurator, which prepares a model's tables without a module on the line.
#include "Common/TLogger.h"
#include "connection/TConnectionManager.h"
#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "data/TdmStatus.h"
#include "platform/TLanguageManager.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmMessageDlg.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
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

void RegisterRegistryTexts()
{
    TLanguageManager::Instance().RegisterConstants({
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
    QAction* help = Action("actConfiguratorHelp");
    for (const TConfiguratorModel& model : ConfiguratorModels)
    {
        auto* entry = new QAction(model.Caption, this);
        entry->setObjectName(model.Name);
        entry->setCheckable(true);
        entry->setToolTip(model.Caption);
        entry->setStatusTip(model.Caption);
        agConfigurator->addAction(entry);
        AddAction(entry, 0);
        bppmConfigurator->insertAction(help, entry);
        // The entry's checked state carries the choice; the click only runs the configurator.
        connect(entry, &QAction::triggered, this, [this] { Action("actConfigurator")->trigger(); });
    }
    bppmConfigurator->insertSeparator(help);
    Action(ConfiguratorModels[0].Name)->setChecked(true);
    SetHandler(Action("actConfigurator"), [this] { actConfiguratorExecute(); });
    // The large button runs the configurator with the entry last chosen; its arrow opens the menu.
    if (QToolButton* button = ConfiguratorButton())
        button->setPopupMode(QToolButton::MenuButtonPopup);
}

QToolButton* TfrmMain::ConfiguratorButton() const
{
    return qobject_cast<QToolButton*>(barMain->widgetForAction(Action("actConfigurator")));
}

void TfrmMain::actConfiguratorExecute()
{
    if (!frmMessageDlg || !dmMain)
        return;
    if (frmMessageDlg->ShowQuestion(this, LangText("ReConfigureQuestion")) != mrYes)
        return;
    const TConfiguratorModel* chosen = &ConfiguratorModels[0];
    for (const TConfiguratorModel& model : ConfiguratorModels)
        if (QAction* entry = Action(model.Name); entry && entry->isChecked())
            chosen = &model;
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
