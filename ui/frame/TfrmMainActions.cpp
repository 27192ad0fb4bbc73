// The main window's actions: made from the action table, and bound to their handlers here, in one
// table, each behind the one prologue.
#include "ui/frame/TfrmMain.h"
#include "ui/widgets/TStandardIcon.h"

#include "Common/TLogger.h"
#include "ui/frame/TConfiguratorMenu.h"
#include "ui/frame/TMainCommands.h"
#include "ui/frame/TMainEditorDialogs.h"
#include "ui/frame/TMainLayout.h"
#include "ui/frame/TMainScreentips.h"
#include "ui/frame/TMainSteps.h"
#include "ui/frame/TModuleConnector.h"
#include "ui/frame/TPageId.h"
#include "ui/pages/TModuleListPage.h"
#include "ui/pages/TVoiceCaptionsPage.h"

#include <QAction>
#include <QActionGroup>
#include <QStyle>

namespace
{
// What runs before a handler: Checked, nothing while an entry is refused, then the debug line; Logged,
// the debug line alone; Own, nothing (the handler keeps its own order of checks).
enum class TPrologue
{
    // Passed on to SetHandler with validate true: HasValidationError runs first and moves the
    // focus to the refused editor, so the handler and its debug line are skipped.
    Checked,
    // Passed on to SetHandler with validate false, so the debug line and the exception catch still
    // apply while an entry is refused.
    Logged,
    // Connected directly in BindActions: there is no validation check and no debug line, and only
    // the exception catch is kept.
    Own,
};
} // namespace

// BindActions reaches each action through m_Actions members, so the actions must exist before it
// runs; this makes them, gives the grid entries their captions, lists them, groups the connection
// modes and sets icons.
void TfrmMain::CreateActions()
{
    // The caption bindings go to the table, so each action's caption is bound as it is made; the
    // three grid entries below join the same bindings.
    m_Actions.Create(this, &m_Captions);
    // The grid menu's entries, which every form has.
    m_Captions.Bind(ColumnAutoWidthAction(), "actColumnAutoWidth");
    m_Captions.Bind(ApplyBestFitAction(), "actApplyBestFit");
    m_Captions.Bind(ColumnChooserAction(), "actColumnChooser");
    // Every action of the table is also appended to the inherited alActions list.
    for (QAction* action : m_Actions.All())
        alActions.append(action);
    // The mode buttons are exclusive: the group is the window's and lives as long.
    auto* connectionModes = new QActionGroup(this);
    // With exclusive set, checking one connection mode unchecks the one checked before, so at most
    // one mode shows as checked.
    connectionModes->setExclusive(true);
    for (QAction* mode : m_Actions.ConnectionModes())
        connectionModes->addAction(mode);

    // Each icon comes from a QStyle standard pixmap through StandardIcon, so it follows the
    // platform's style rather than a bundled image.
    const auto icon = [](QAction* action, QStyle::StandardPixmap pixmap) { action->setIcon(StandardIcon(pixmap)); };
    icon(m_Actions.actConnect, QStyle::SP_DialogOkButton);
    icon(m_Actions.actDisconnect, QStyle::SP_DialogCancelButton);
    icon(m_Actions.actRead, QStyle::SP_ArrowDown);
    icon(m_Actions.actWrite, QStyle::SP_ArrowUp);
    icon(m_Actions.actRefresh, QStyle::SP_BrowserReload);
    icon(m_Actions.actSaveToFile, QStyle::SP_DialogSaveButton);
    icon(m_Actions.actLoadFromFile, QStyle::SP_DialogOpenButton);
    icon(m_Actions.actDelete, QStyle::SP_TrashIcon);
    icon(m_Actions.actAbout, QStyle::SP_MessageBoxInformation);
    // Being checkable, actATLog shows an on/off state when triggered, and its handler
    // actATLogExecute still runs on each trigger.
    m_Actions.actATLog->setCheckable(true);
}

// Each call adds one more connection, so binding the same action twice runs both handlers; the
// window as context drops the connection when the window is destroyed.
void TfrmMain::SetHandler(QAction* action, std::function<void()> handler, bool validate)
{
    // The closure takes ownership of the moved handler and copies the action pointer and the
    // validate flag, so nothing refers back to the caller's arguments.
    connect(action, &QAction::triggered, this, [this, action, validate, handler = std::move(handler)] {
        if (validate && HasValidationError())
            return;
        // For example, an action named actRead logs as "actRead(frmMain)".
        const QString sender = action->objectName() + "(frmMain)";
        LogLine(ltDebug, sender, "Execute..");
        try
        {
            // An empty std::function is skipped, so calling it cannot throw bad_function_call.
            if (handler)
                handler();
        }
        catch (const std::exception& e)
        {
            // Only exceptions derived from std::exception are caught, and their what() text is
            // read as UTF-8; any other thrown type leaves the slot.
            LogLine(ltError, sender, QString::fromUtf8(e.what()));
        }
    });
}

// Page actions are bound first from the page table, then each row of the table below; every action
// gets exactly one handler here.
void TfrmMain::BindActions()
{
    using A = TMainActions;
    using P = TPrologue;
    // Run is a captureless lambda that converts to a plain function pointer, which lets the table
    // be a static array built once and shared by every window.
    struct TBinding
    {
        // A pointer to a QAction* member of TMainActions, resolved against this window's table
        // with .*.
        A::TMember Action;
        void (*Run)(TfrmMain&);
        TPrologue Prologue;
    };
    // Every action's handler. The navigation is bound below from the page table; actConfiguratorHelp
    // has no handler.
    static const TBinding bindings[] = {
        {&A::actSetConnectionModeUSB, [](TfrmMain& w) { w.Connector().ApplyConnectionMode(cmUSB); }, P::Checked},
        {&A::actSetConnectionModeYux, [](TfrmMain& w) { w.Connector().ApplyConnectionMode(cmYUX); }, P::Checked},
        {&A::actSetConnectionModeVornmon, [](TfrmMain& w) { w.Connector().ApplyConnectionMode(cmVORNMon); },
         P::Checked},
        {&A::actSetConnectionModeVornApi, [](TfrmMain& w) { w.Connector().ApplyConnectionMode(cmVornApi); },
         P::Checked},
        {&A::actSetConnectionModeUDP, [](TfrmMain& w) { w.Connector().ApplyConnectionMode(cmUDP); }, P::Checked},
        {&A::actConnectionModesTip,
         [](TfrmMain& w) { MainScreentips::Show(&w, w.m_Actions.actConnectionModesTip, false); }, P::Checked},
        {&A::actConnect, [](TfrmMain& w) { w.Connector().actConnectExecute(); }, P::Checked},
        {&A::actDisconnect, [](TfrmMain& w) { w.actDisconnectExecute(); }, P::Checked},
        {&A::actDirectConnect, [](TfrmMain& w) { w.Connector().actDirectConnectExecute(); }, P::Checked},
        {&A::actCreateModuleShortcut, [](TfrmMain& w) { w.Connector().actCreateModuleShortcutExecute(); }, P::Checked},
        {&A::actRead, [](TfrmMain& w) { w.m_Steps->actReadExecute(); }, P::Checked},
        {&A::actWrite, [](TfrmMain& w) { w.m_Steps->actWriteExecute(); }, P::Checked},
        {&A::actFollowEvents, [](TfrmMain& w) { w.m_Steps->actFollowEventsExecute(); }, P::Checked},
        {&A::actStopFollowEvents, [](TfrmMain& w) { w.m_Steps->actStopFollowEventsExecute(); }, P::Checked},
        {&A::actEventStatus, [](TfrmMain& w) { w.m_Steps->actEventStatusExecute(); }, P::Checked},
        {&A::actGetStatus, [](TfrmMain& w) { w.m_Steps->actGetStatusExecute(); }, P::Checked},
        {&A::actAppend, [](TfrmMain& w) { w.RunGridAction(TGridAction::Append); }, P::Checked},
        {&A::actModify, [](TfrmMain& w) { w.RunGridAction(TGridAction::Modify); }, P::Checked},
        {&A::actClone, [](TfrmMain& w) { w.RunGridAction(TGridAction::Clone); }, P::Checked},
        {&A::actDelete, [](TfrmMain& w) { w.RunGridAction(TGridAction::Delete); }, P::Checked},
        {&A::actResetLayout, [](TfrmMain& w) { MainLayout::Reset(&w); }, P::Checked},
        {&A::actConfigurator, [](TfrmMain& w) { w.m_Configurator->actConfiguratorExecute(); }, P::Checked},
        {&A::actRefresh, [](TfrmMain& w) { w.m_Pages.ModuleManager()->actRefreshExecute(); }, P::Checked},
        {&A::actGetQorNextModules, [](TfrmMain& w) { w.m_Pages.ModuleManager()->actGetQorNextModulesExecute(); },
         P::Checked},
        {&A::actDeleteVoice,
         [](TfrmMain& w) {
             // Does nothing unless the voice captions page is in front, so a trigger from
             // elsewhere is ignored.
             if (w.ActivePage() == TPageId::VoiceCaptions)
                 w.MainPages().VoiceCaptions()->DeleteVoice();
         },
         P::Checked},
        {&A::actArm, [](TfrmMain& w) { w.m_Commands->actArmExecute(); }, P::Checked},
        {&A::actOutputManualControl1, [](TfrmMain& w) { w.m_Commands->actOutputManualControl1Execute(); }, P::Checked},
        {&A::actOutputManualControl2, [](TfrmMain& w) { w.m_Commands->actOutputManualControl2Execute(); }, P::Checked},
        {&A::actManualCancelAlarms, [](TfrmMain& w) { w.m_Commands->actManualCancelAlarmsExecute(); }, P::Checked},
        {&A::actTestMessage, [](TfrmMain& w) { w.m_Commands->actTestMessageExecute(); }, P::Checked},
        {&A::actRestartModule, [](TfrmMain& w) { w.m_Commands->actRestartModuleExecute(); }, P::Checked},
        {&A::actFactoryReset, [](TfrmMain& w) { w.m_Commands->actFactoryResetExecute(); }, P::Checked},
        {&A::actScanGsmOperators, [](TfrmMain& w) { w.m_Commands->actScanGsmOperatorsExecute(); }, P::Checked},
        {&A::actATLog, [](TfrmMain& w) { w.m_Commands->actATLogExecute(); }, P::Checked},
        {&A::actRefreshVisibleAPList, [](TfrmMain& w) { w.m_Commands->actRefreshVisibleAPListExecute(); }, P::Checked},
        {&A::actFirmwareUpload, [](TfrmMain& w) { w.m_Commands->actFirmwareUploadExecute(); }, P::Checked},
        {&A::actExport, [](TfrmMain& w) { w.m_Commands->actExportExecute(); }, P::Checked},
        {&A::actLoadFromFile, [](TfrmMain& w) { w.m_Commands->actLoadFromFileExecute(); }, P::Checked},
        {&A::actImport, [](TfrmMain& w) { w.m_Commands->actImportExecute(); }, P::Logged},
        {&A::actSaveToFile, [](TfrmMain& w) { w.m_Commands->actSaveToFileExecute(); }, P::Logged},
        {&A::actVoiceUpload, [](TfrmMain& w) { w.m_EditorDialogs->actVoiceUploadExecute(); }, P::Checked},
        {&A::actDataTrafficCalculator, [](TfrmMain& w) { w.m_EditorDialogs->actDataTrafficCalculatorExecute(); },
         P::Checked},
        {&A::actGenerateQrCode, [](TfrmMain& w) { w.m_EditorDialogs->actGenerateQrCodeExecute(); }, P::Checked},
        {&A::actChangeAdminPassword, [](TfrmMain& w) { w.m_EditorDialogs->actChangeAdminPasswordExecute(); },
         P::Checked},
        {&A::actChangeSuperAdminPassword, [](TfrmMain& w) { w.m_EditorDialogs->actChangeSuperAdminPasswordExecute(); },
         P::Checked},
        {&A::actTimeSync, [](TfrmMain& w) { w.m_EditorDialogs->actTimeSyncExecute(); }, P::Logged},
        // The search keeps its own order: the running guard before the validation check.
        {&A::actScanAPs, [](TfrmMain& w) { w.m_Commands->actScanAPsExecute(); }, P::Own},
    };
    // For each page definition, its action shows that page; Page makes the page the first time it
    // is asked for.
    for (const TPageDef& page : PageIds::Pages())
    {
        // The mobile devices and the status are shown even while an entry is refused.
        const bool validate = page.Id != TPageId::Appids && page.Id != TPageId::ModuleStatus;
        // For example, the Appids action still shows its page while an entry is refused, but the
        // action of any other page does nothing then.
        SetHandler(
            m_Actions.*page.Action, [this, id = page.Id] { ShowPage(id); }, validate);
    }
    for (const TBinding& binding : bindings)
    {
        // The member pointer picks out this window's action, for example &A::actRead gives
        // m_Actions.actRead.
        QAction* action = m_Actions.*binding.Action;
        // Wraps the function pointer in a closure bound to this window, which gives it the form
        // SetHandler and connect take.
        const auto run = [this, run = binding.Run] { run(*this); };
        // Checked passes validate true and Logged passes false; only Own falls through to the bare
        // connection below.
        if (binding.Prologue != P::Own)
        {
            SetHandler(action, run, binding.Prologue == P::Checked);
            continue;
        }
        // Own has no validation check and no debug line, but exceptions are still logged under the
        // same "name(frmMain)" sender form that SetHandler uses.
        connect(action, &QAction::triggered, this, [action, run] {
            try
            {
                run();
            }
            catch (const std::exception& e)
            {
                LogLine(ltError, action->objectName() + "(frmMain)", QString::fromUtf8(e.what()));
            }
        });
    }
}
