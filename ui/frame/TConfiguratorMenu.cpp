/*
 * Builds the offline configurator's model menu and runs the configuration for the checked model.
 * The constructor turns the model table into checkable, mutually exclusive entries above the help
 * entry and hangs the menu on the toolbar's button. Picking an entry triggers the main
 * configurator action, whose handler reads back which entry is checked. Entry n of m_Entries
 * always stands for row n of ConfiguratorModels, which is how actConfiguratorExecute maps the
 * check to a model.
 */
#include "ui/frame/TConfiguratorMenu.h"

#include "Common/TLogger.h"
#include "connection/TConnectionManager.h"
#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "data/TdmStatus.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/Messages.h"
#include "ui/dialogs/TfrmBase.h"
#include "ui/frame/TMainActions.h"
#include "ui/frame/TMainCaptions.h"
#include "ui/frame/TMainWindowModes.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace
{
// The models in menu order: the entry, its caption, and what it configures.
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
} // namespace

TConfiguratorMenu::TConfiguratorMenu(TMainWindowModes& window, const TMainActions& actions, QToolBar* bar,
                                     MainCaptions::TCaptionBindings& captions, QWidget* parent)
    : QObject(parent), m_Window(window), m_Actions(actions), m_Bar(bar), m_Menu(new QMenu(parent)),
      agConfigurator(new QActionGroup(parent))
{
    // The question that actConfiguratorExecute asks, registered here so it exists before the first
    // run.
    TLanguageManager::Instance().RegisterConstants({
        {"ReConfigureQuestion", "Az újrakonfigurálással törli a korábbi beállításokat. Biztosan folytatja?"},
    });
    m_Menu->setObjectName("bppmConfigurator");
    QAction* help = actions.actConfiguratorHelp;
    // Help goes in first so each model can be inserted just before it: every insert lands after
    // the previous model, which keeps the table's order, and help stays last.
    m_Menu->addAction(help);
    agConfigurator->setObjectName("bppmConfiguratorGroup");
    agConfigurator->setExclusive(true);
    for (const TConfiguratorModel& model : ConfiguratorModels)
    {
        // Each entry's tip is its caption.
        const QString caption = MainCaptions::Caption(model.Name);
        auto* entry = captions.Bind(new QAction(caption, parent), model.Name);
        entry->setObjectName(model.Name);
        entry->setCheckable(true);
        entry->setToolTip(caption);
        entry->setStatusTip(caption);
        agConfigurator->addAction(entry);
        SetActionTag(entry, 0);
        m_Entries.append(entry);
        m_Menu->insertAction(help, entry);
        // The entry's checked state carries the choice; the click only runs the configurator.
        connect(entry, &QAction::triggered, this, [this] { m_Actions.actConfigurator->trigger(); });
    }
    m_Menu->insertSeparator(help);
    // With the group exclusive and the first entry checked, exactly one model is checked from the
    // start.
    m_Entries.first()->setChecked(true);
    // The menu belongs to the button, not to the action: only a button's own menu is offered to
    // assistive tools ("show menu"), so a keyboard or screen-reader user can pick the model too.
    if (QToolButton* button = Button())
    {
        button->setMenu(m_Menu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    else
        actions.actConfigurator->setMenu(m_Menu);
}

QToolButton* TConfiguratorMenu::Button() const
{
    // Null when actConfigurator is not on the bar or its widget is not a tool button; the
    // constructor then falls back to the action's own menu.
    return qobject_cast<QToolButton*>(m_Bar->widgetForAction(m_Actions.actConfigurator));
}

void TConfiguratorMenu::actConfiguratorExecute()
{
    // The question is asked only when dmMain exists; a refusal or a missing dmMain leaves
    // everything unchanged.
    if (!dmMain || !Messages::Confirmed(m_Window.MainWidget(), LangText("ReConfigureQuestion")))
        return;
    const TConfiguratorModel* chosen = &ConfiguratorModels[0];
    // The checked entry's index is the model row. For example, with the fourth entry checked, row
    // 3 gives a six-input Pro model without Wi-Fi: the manager gets the six-input type with 6
    // inputs, and dmMain gets the Pro and modem variants.
    for (int n = 0; n < m_Entries.size(); ++n)
        if (m_Entries[n]->isChecked())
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
    // Runs after the edition and variant are set; the inputs are configured after it.
    dmMain->Init(true);
    if (dmInputs)
        dmInputs->ConfigureInputs(chosen->Inputs);
    if (dmStatusAndDebug)
        dmStatusAndDebug->InitModuleStatus2();
    m_Window.SetActionsEnableds();
}
