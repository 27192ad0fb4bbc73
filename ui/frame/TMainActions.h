#pragma once

#include <QList>
#include <QString>

#include <vector>

class QAction;
class QObject;
namespace MainCaptions
{
class TCaptionBindings;
}

// The main window's actions, each a typed member named as the window's action list names it. The
// table below is the one place that says what each action is: its name, its category and its tag
// (0 never switched off by DisableActions, 1 managed). The window's binding table gives each member
// its handler, MainRules its enabled and visible rules.
class TMainActions
{
public:
    // Navigation: one action per page.
    QAction* actConnectionParameters = nullptr;
    QAction* actModuleManager = nullptr;
    QAction* actServers = nullptr;
    QAction* actGeneralSettings = nullptr;
    QAction* actAppids = nullptr;
    QAction* actChannels = nullptr;
    QAction* actShemas = nullptr;
    QAction* actInputs = nullptr;
    QAction* actInEvents = nullptr;
    QAction* actServiceEvents = nullptr;
    QAction* actUevCfg = nullptr;
    QAction* actIpCam = nullptr;
    QAction* actVoiceCaptions = nullptr;
    QAction* actAdminPermissions = nullptr;
    QAction* actAdvancedOptions = nullptr;
    QAction* actModuleStatus = nullptr;
    QAction* actEvents = nullptr;
    QAction* actDebugLog = nullptr;
    QAction* actSettings = nullptr;
    QAction* actAbout = nullptr;
    // The connection page's mode buttons (one checked at a time).
    QAction* actSetConnectionModeUSB = nullptr;
    QAction* actSetConnectionModeYux = nullptr;
    QAction* actSetConnectionModeVornmon = nullptr;
    QAction* actSetConnectionModeVornApi = nullptr;
    QAction* actSetConnectionModeUDP = nullptr;
    // The main toolbar, managed.
    QAction* actConnect = nullptr;
    QAction* actDisconnect = nullptr;
    QAction* actWrite = nullptr;
    QAction* actRead = nullptr;
    QAction* actFollowEvents = nullptr;
    QAction* actStopFollowEvents = nullptr;
    QAction* actAppend = nullptr;
    QAction* actModify = nullptr;
    QAction* actDelete = nullptr;
    QAction* actClone = nullptr;
    QAction* actResetLayout = nullptr;
    QAction* actChangeAdminPassword = nullptr;
    QAction* actChangeSuperAdminPassword = nullptr;
    QAction* actFirmwareUpload = nullptr;
    QAction* actEventStatus = nullptr;
    QAction* actGetStatus = nullptr;
    QAction* actExport = nullptr;
    QAction* actImport = nullptr;
    QAction* actGenerateQrCode = nullptr;
    QAction* actArm = nullptr;
    QAction* actManualCancelAlarms = nullptr;
    QAction* actTestMessage = nullptr;
    QAction* actOutputManualControl1 = nullptr;
    QAction* actOutputManualControl2 = nullptr;
    QAction* actScanAPs = nullptr;
    QAction* actRefreshVisibleAPList = nullptr;
    QAction* actRestartModule = nullptr;
    QAction* actTimeSync = nullptr;
    QAction* actConfigurator = nullptr;
    QAction* actVoiceUpload = nullptr;
    QAction* actFactoryReset = nullptr;
    QAction* actLoadFromFile = nullptr;
    QAction* actDeleteVoice = nullptr;
    QAction* actDataTrafficCalculator = nullptr;
    QAction* actScanGsmOperators = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actDirectConnect = nullptr;
    QAction* actCreateModuleShortcut = nullptr;
    // The main toolbar, never switched off.
    QAction* actSaveToFile = nullptr;
    QAction* actATLog = nullptr;
    QAction* actGetQorNextModules = nullptr;
    // The configurator menu's help entry and the connection page's tip.
    QAction* actConfiguratorHelp = nullptr;
    QAction* actConnectionModesTip = nullptr;

    using TMember = QAction* TMainActions::*;

    struct TDef
    {
        TMember Member;
        const char* Name;
        const char* Category;
        int Tag;
    };

    // Every action in the order of the window's action list.
    static const std::vector<TDef>& Table();
    // The name the table gives a member (its object name).
    static QString NameOf(TMember member);

    // Makes every action of the table (parent: the window), named, with its category and tag and the
    // caption of the active language, bound to its caption definitions.
    void Create(QObject* parent, MainCaptions::TCaptionBindings* captions = nullptr);
    // The actions in the table's order.
    QList<QAction*> All() const;
    // The buttons of barMain in order.
    QList<QAction*> MainBarButtons() const;
    // The connection-mode actions in the bar's order.
    QList<QAction*> ConnectionModes() const;
};
