/*
 * Describes every main-window action in one static table and builds the actions from it. Each row
 * ties a pointer to a member of TMainActions to its object name, category and tag. Create walks
 * the table, makes a QAction for each row and stores it through the member pointer, while All,
 * NameOf and the toolbar list read the same members back. Create must run before any member is
 * used, because every member stays null until then.
 */
#include "ui/frame/TMainActions.h"

#include "ui/dialogs/TfrmBase.h"
#include "ui/frame/TMainCaptions.h"

#include <QAction>

namespace
{
// Category names stored in each action's "Category" property; rows outside these three use the
// literal "Other".
constexpr const char* Navbar = "Navbar";
constexpr const char* ModeBar = "ConnectionParameters toolbar";
constexpr const char* MainBar = "Main toolbar";

// The buttons of barMain in order.
const TMainActions::TMember MainBarOrder[] = {
    &TMainActions::actConnect,
    &TMainActions::actDisconnect,
    &TMainActions::actRead,
    &TMainActions::actWrite,
    &TMainActions::actRefresh,
    &TMainActions::actDirectConnect,
    &TMainActions::actCreateModuleShortcut,
    &TMainActions::actGetQorNextModules,
    &TMainActions::actExport,
    &TMainActions::actImport,
    &TMainActions::actFollowEvents,
    &TMainActions::actStopFollowEvents,
    &TMainActions::actEventStatus,
    &TMainActions::actGetStatus,
    &TMainActions::actAppend,
    &TMainActions::actClone,
    &TMainActions::actModify,
    &TMainActions::actDelete,
    &TMainActions::actResetLayout,
    &TMainActions::actChangeAdminPassword,
    &TMainActions::actChangeSuperAdminPassword,
    &TMainActions::actFirmwareUpload,
    &TMainActions::actGenerateQrCode,
    &TMainActions::actArm,
    &TMainActions::actTestMessage,
    &TMainActions::actManualCancelAlarms,
    &TMainActions::actOutputManualControl1,
    &TMainActions::actOutputManualControl2,
    &TMainActions::actSaveToFile,
    &TMainActions::actLoadFromFile,
    &TMainActions::actRestartModule,
    &TMainActions::actTimeSync,
    &TMainActions::actConfigurator,
    &TMainActions::actVoiceUpload,
    &TMainActions::actDeleteVoice,
    &TMainActions::actFactoryReset,
    &TMainActions::actDataTrafficCalculator,
    &TMainActions::actScanGsmOperators,
    &TMainActions::actATLog,
    &TMainActions::actAbout,
};
} // namespace

const std::vector<TMainActions::TDef>& TMainActions::Table()
{
    // Local: a file-wide alias this short would meet the rules' helpers in a unity batch.
    using A = TMainActions;
    // A function-local static is built once, on the first call, and every later call returns the
    // same vector.
    static const std::vector<TDef> table = {
        {&A::actConnectionParameters, "actConnectionParameters", Navbar, 0},
        {&A::actModuleManager, "actModuleManager", Navbar, 0},
        {&A::actServers, "actServers", Navbar, 0},
        {&A::actGeneralSettings, "actGeneralSettings", Navbar, 0},
        {&A::actAppids, "actAppids", Navbar, 0},
        {&A::actChannels, "actChannels", Navbar, 0},
        {&A::actShemas, "actShemas", Navbar, 0},
        {&A::actInputs, "actInputs", Navbar, 0},
        {&A::actInEvents, "actInEvents", Navbar, 0},
        {&A::actServiceEvents, "actServiceEvents", Navbar, 0},
        {&A::actUevCfg, "actUevCfg", Navbar, 0},
        {&A::actIpCam, "actIpCam", Navbar, 0},
        {&A::actVoiceCaptions, "actVoiceCaptions", Navbar, 0},
        {&A::actAdminPermissions, "actAdminPermissions", Navbar, 0},
        {&A::actAdvancedOptions, "actAdvancedOptions", Navbar, 0},
        {&A::actModuleStatus, "actModuleStatus", Navbar, 0},
        {&A::actEvents, "actEvents", Navbar, 0},
        {&A::actDebugLog, "actDebugLog", Navbar, 0},
        {&A::actSettings, "actSettings", Navbar, 0},
        {&A::actAbout, "actAbout", Navbar, 0},
        {&A::actSetConnectionModeUSB, "actSetConnectionModeUSB", ModeBar, 0},
        {&A::actSetConnectionModeYux, "actSetConnectionModeYux", ModeBar, 0},
        {&A::actSetConnectionModeVornmon, "actSetConnectionModeVornmon", ModeBar, 0},
        {&A::actSetConnectionModeVornApi, "actSetConnectionModeVornApi", ModeBar, 0},
        {&A::actSetConnectionModeUDP, "actSetConnectionModeUDP", ModeBar, 0},
        {&A::actConnect, "actConnect", MainBar, 1},
        {&A::actDisconnect, "actDisconnect", MainBar, 1},
        {&A::actWrite, "actWrite", MainBar, 1},
        {&A::actRead, "actRead", MainBar, 1},
        {&A::actFollowEvents, "actFollowEvents", MainBar, 1},
        {&A::actStopFollowEvents, "actStopFollowEvents", MainBar, 1},
        {&A::actAppend, "actAppend", MainBar, 1},
        {&A::actModify, "actModify", MainBar, 1},
        {&A::actDelete, "actDelete", MainBar, 1},
        {&A::actClone, "actClone", MainBar, 1},
        {&A::actResetLayout, "actResetLayout", MainBar, 1},
        {&A::actChangeAdminPassword, "actChangeAdminPassword", MainBar, 1},
        {&A::actChangeSuperAdminPassword, "actChangeSuperAdminPassword", MainBar, 1},
        {&A::actFirmwareUpload, "actFirmwareUpload", MainBar, 1},
        {&A::actEventStatus, "actEventStatus", MainBar, 1},
        {&A::actGetStatus, "actGetStatus", MainBar, 1},
        {&A::actExport, "actExport", MainBar, 1},
        {&A::actImport, "actImport", MainBar, 1},
        {&A::actGenerateQrCode, "actGenerateQrCode", MainBar, 1},
        {&A::actArm, "actArm", MainBar, 1},
        {&A::actManualCancelAlarms, "actManualCancelAlarms", MainBar, 1},
        {&A::actTestMessage, "actTestMessage", MainBar, 1},
        {&A::actOutputManualControl1, "actOutputManualControl1", MainBar, 1},
        {&A::actOutputManualControl2, "actOutputManualControl2", MainBar, 1},
        {&A::actScanAPs, "actScanAPs", MainBar, 1},
        {&A::actRefreshVisibleAPList, "actRefreshVisibleAPList", MainBar, 1},
        {&A::actRestartModule, "actRestartModule", MainBar, 1},
        {&A::actTimeSync, "actTimeSync", MainBar, 1},
        {&A::actConfigurator, "actConfigurator", MainBar, 1},
        {&A::actVoiceUpload, "actVoiceUpload", MainBar, 1},
        {&A::actFactoryReset, "actFactoryReset", MainBar, 1},
        {&A::actLoadFromFile, "actLoadFromFile", MainBar, 1},
        {&A::actDeleteVoice, "actDeleteVoice", MainBar, 1},
        {&A::actDataTrafficCalculator, "actDataTrafficCalculator", MainBar, 1},
        {&A::actScanGsmOperators, "actScanGsmOperators", MainBar, 1},
        {&A::actRefresh, "actRefresh", MainBar, 1},
        {&A::actDirectConnect, "actDirectConnect", MainBar, 1},
        {&A::actCreateModuleShortcut, "actCreateModuleShortcut", MainBar, 1},
        {&A::actSaveToFile, "actSaveToFile", MainBar, 0},
        {&A::actATLog, "actATLog", MainBar, 0},
        {&A::actGetQorNextModules, "actGetQorNextModules", MainBar, 0},
        {&A::actConfiguratorHelp, "actConfiguratorHelp", "Other", 0},
        {&A::actConnectionModesTip, "actConnectionModesTip", ModeBar, 0},
    };
    // Returned by reference; the vector lives until the program exits.
    return table;
}

QString TMainActions::NameOf(TMember member)
{
    // Searches the table's rows in order; a member not in the table gives an empty string. For
    // example, &TMainActions::actRead gives "actRead".
    for (const TDef& def : Table())
        if (def.Member == member)
            return QString::fromLatin1(def.Name);
    return {};
}

void TMainActions::Create(QObject* parent, MainCaptions::TCaptionBindings* captions)
{
    // Registered first, because each Caption below looks up the active language's text for the
    // action's name.
    MainCaptions::RegisterTexts();
    for (const TDef& def : Table())
    {
        // The parent owns each action through Qt's object tree; TMainActions only keeps pointers
        // to them.
        auto* action = new QAction(MainCaptions::Caption(def.Name), parent);
        action->setObjectName(def.Name);
        // With no captions, the action keeps the text set at creation and is not bound.
        if (captions)
            captions->Bind(action, def.Name);
        // A dynamic property, readable later by name as a QString.
        action->setProperty("Category", QString::fromLatin1(def.Category));
        SetActionTag(action, def.Tag);
        // Stores the action through the member pointer; for example, the actConnect row sets
        // this->actConnect.
        this->*def.Member = action;
    }
    // Only the five mode actions become checkable, and USB starts checked.
    for (QAction* mode : ConnectionModes())
        mode->setCheckable(true);
    actSetConnectionModeUSB->setChecked(true);
}

QList<QAction*> TMainActions::All() const
{
    QList<QAction*> actions;
    // Before Create, every entry is null.
    for (const TDef& def : Table())
        actions << this->*def.Member;
    return actions;
}

QList<QAction*> TMainActions::MainBarButtons() const
{
    QList<QAction*> actions;
    // The same member-pointer read as in All, but in MainBarOrder's order.
    for (const TMember member : MainBarOrder)
        actions << this->*member;
    return actions;
}

QList<QAction*> TMainActions::ConnectionModes() const
{
    // The same order as the table's ModeBar rows.
    return {actSetConnectionModeUSB, actSetConnectionModeYux, actSetConnectionModeVornmon, actSetConnectionModeVornApi,
            actSetConnectionModeUDP};
}
