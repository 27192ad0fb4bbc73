#include "ui/frame/TMainModes.h"

#include "Common/TLogger.h"
#include "connection/TConnectionManager.h"
#include "data/TdmMain.h"
#include "data/TdmModuleManager.h"
#include "data/TdmStatus.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/Messages.h"
#include "ui/frame/TfrmMain.h"
#include "ui/pages/TChannelsPage.h"
#include "ui/pages/TConnectionPage.h"
#include "ui/widgets/TStandardIcon.h"

#include <QAction>
#include <QGroupBox>
#include <QStackedWidget>
#include <QStyle>

namespace
{
// The repaint lock the window takes while it is switched off or on.
constexpr std::uint8_t DisabledLockToken = 121;

// What the action rules and the pages' field rules read of the link: USB, and the inputs of the
// connected module (4 without a connection manager).
bool UsbLink()
{
    return !g_ConnectionManager || g_ConnectionManager->ConnectionMode() == cmUSB;
}

int ModuleInputs()
{
    return g_ConnectionManager ? g_ConnectionManager->ConnectedModuleInputs() : 4;
}
} // namespace

TMainModes::TMainModes(TfrmMain& window) : m_Window(window)
{
    TLanguageManager::Instance().RegisterConstants({
        {"Arm", "Élesítés"},
        {"Disarm", "Hatástalanítás"},
        {"Output1Reset", "Kimenet 1 alaphelyzetbe állítás"},
        {"Output1Activation", "Kimenet 1 aktiválás"},
        {"Output2Reset", "Kimenet 2 alaphelyzetbe állítás"},
        {"Output2Activation", "Kimenet 2 aktiválás"},
        {"OutputReset", "Kimenet alaphelyzetbe állítás"},
        {"OutputActivation", "Kimenet aktiválás"},
    });
}

TMainRuleInputs TMainModes::RuleInputs() const
{
    const TMainPageSet& pages = m_Window.MainPages();
    TMainRuleInputs in;
    in.FormMode = m_FormMode;
    in.Disabled = m_Disabled;
    in.Admin = m_HasAdminPrivileges;
    in.SuperAdmin = m_HasSuperAdminPrivileges;
    in.Connected = m_Connected;
    in.Usb = UsbLink();
    in.Inputs = ModuleInputs();
    in.Page = m_Window.ActivePage();
    if (dmMain)
    {
        in.Pro = dmMain->Setting("IS_PRO_VERSION").AsBoolean();
        in.Wifi = dmMain->Setting("IS_WIFI_VERSION").AsBoolean();
        in.EnableWrite = dmMain->Setting("ENABLE_WRITE").AsBoolean();
        in.EventsFollow = dmMain->Setting("EVENTS_FOLLOW").AsBoolean();
        in.CanUpdateFirmware = dmMain->Setting("CAN_UPDATE_FIRMWARE").AsBoolean();
        // The cloud switch's stored value (its editor is bound once its page is first shown).
        if (const TMemField* cloud = dmMain->mdModuleProperties.FindField("REM:IPR1.IP.DISPLAY"))
            in.EnableCloud = cloud->AsString();
    }
    in.ListRows = pages.Of(in.Page)->ListRows();
    in.RowPicked = pages.Of(in.Page)->RowPicked();
    // The module's status values; null while the status is not known.
    if (dmStatusAndDebug && !dmStatusAndDebug->mdModuleStatus.IsEmpty())
    {
        const TMemData& status = dmStatusAndDebug->mdModuleStatus;
        const auto value = [&status](const char* name) -> std::optional<int> {
            const TMemField* field = status.FindField(name);
            if (!field || field->IsNull())
                return std::nullopt;
            return field->AsInteger();
        };
        in.Arm = value("ARM");
        in.Ade = value("ADE");
        in.Rel1 = value("REL1");
        in.Rel2 = value("REL2");
        in.Wscp = value("WSCP");
    }
    if (dmModuleManager && in.Page == TPageId::Servers && !dmModuleManager->cdsServer.IsEmpty())
        if (const TMemField* type = dmModuleManager->cdsServer.FindField("UID_SERVER_TYPE"))
            in.CloudServerRow = type->AsString() == QLatin1String("5CEBAF651F");
    return in;
}

void TMainModes::UpdateActions()
{
    if (m_Window.InitPhase())
        return;
    const TMainActions& actions = m_Window.ActionTable();
    const TMainRuleInputs inputs = RuleInputs();
    const auto captions = MainRules::CustomCaptions(inputs);
    actions.actArm->setText(LangText(captions.Arm));
    actions.actOutputManualControl1->setText(LangText(captions.Output1));
    actions.actOutputManualControl2->setText(LangText(captions.Output2));
    for (const TActionRule& rule : MainRules::VisibleRules())
        (actions.*rule.Action)->setVisible(rule.Condition(inputs));
    for (const TActionRule& rule : MainRules::EnabledRules())
    {
        QAction* action = actions.*rule.Action;
        // Switched off by DisableActions: EnableActions gives it the rules' state.
        if (ActionTag(action) == 2)
            continue;
        const bool enabled = rule.Condition(inputs);
        // While the managed actions are off (a dialog, the progress window), what changes meanwhile
        // (a lost link, the module's status) switches none on: it comes on with the others.
        if (enabled && !m_CanEnable && ActionTag(action) == 1)
        {
            SetActionTag(action, 2);
            action->setEnabled(false);
            continue;
        }
        action->setEnabled(enabled);
    }
    const bool offline = inputs.EffectiveMode() == fmDisconnected;
    m_Window.MainPages().Connection()->lgConnectionParameters->setEnabled(offline);
}

void TMainModes::ApplyConnectionModeFields()
{
    // The connection page shows the fields of the chosen mode.
    const TConnectionMode mode = g_ConnectionManager ? g_ConnectionManager->ConnectionMode() : cmUSB;
    m_Window.MainPages().Connection()->ShowModeFields(mode);
    // Connect and disconnect show the mode's icons.
    const bool usb = mode == cmUSB || mode == cmNone;
    const TMainActions& actions = m_Window.ActionTable();
    actions.actConnect->setIcon(StandardIcon(usb ? QStyle::SP_DriveHDIcon : QStyle::SP_DriveNetIcon));
    actions.actDisconnect->setIcon(StandardIcon(usb ? QStyle::SP_DialogCancelButton : QStyle::SP_DialogCloseButton));
}

void TMainModes::SetFormMode(TFormMode value)
{
    if (m_Window.InitPhase())
        return;
    m_FormMode = value;
    // The window stays off while its managed actions are (a dialog open over it), whatever the
    // connection does meanwhile.
    const TFormMode effective = m_Disabled || !m_CanEnable ? fmDisabled : value;
    UpdateActions();
    ApplyConnectionModeFields();
    const bool enable = effective != fmDisabled;
    QWidget* area = m_Window.centralWidget();
    if (area->isEnabled() != enable)
    {
        // Painting pauses for the switch alone: the window goes on painting under the dialog, box
        // or progress window that has it switched off.
        m_Window.LockWindow(DisabledLockToken);
        if (!enable)
        {
            QWidget* focused = m_Window.focusWidget();
            m_FocusBeforeOff = focused && area->isAncestorOf(focused) ? focused : nullptr;
        }
        area->setEnabled(enable);
        if (!enable)
            m_FocusWhileOff = m_Window.focusWidget();
        else if (QWidget* focused = m_FocusBeforeOff.data(); focused && focused->isVisible() && focused->isEnabled() &&
                                                             m_Window.focusWidget() == m_FocusWhileOff.data())
            // A switched-off control loses the focus to the next one (the navigation): a row's grid,
            // a field, gets it back when the dialog over the window has gone.
            focused->setFocus(Qt::OtherFocusReason);
        m_Window.UnlockWindow(DisabledLockToken);
    }
    UpdateChannelFields();
}

TFormMode TMainModes::ConnectionFormMode() const
{
    return m_Connected ? fmConnected : fmDisconnected;
}

void TMainModes::SetDisabled(bool value)
{
    // While an EnableActions is still owed the window stays off.
    m_Disabled = (m_CanEnable || value) ? value : true;
    SetFormMode(m_FormMode);
}

void TMainModes::DisableActions()
{
    m_CanEnable = false;
    for (QAction* action : m_Window.Actions())
        if (ActionTag(action) == 1 && action->isEnabled())
        {
            SetActionTag(action, 2);
            action->setEnabled(false);
        }
}

void TMainModes::EnableActions()
{
    for (QAction* action : m_Window.Actions())
        if (ActionTag(action) == 2)
        {
            SetActionTag(action, 1);
            action->setEnabled(true);
        }
    m_CanEnable = true;
    SetDisabled(false);
}

void TMainModes::SetActionsVisibilities()
{
    if (dmMain && !m_Window.InitPhase())
    {
        const TPageId page = m_Window.ActivePage();
        const TPageId shown = MainRules::FallbackPage(page, dmMain->Setting("IS_WIFI_VERSION").AsBoolean(),
                                                      dmMain->Setting("IS_PRO_VERSION").AsBoolean());
        if (shown != page)
        {
            m_Window.Pages()->setCurrentWidget(m_Window.MainPages().Of(shown));
            m_Window.UpdateNavigationMarks();
        }
    }
    UpdateActions();
}

TPageRules TMainModes::PageRules() const
{
    TPageRules rules;
    if (dmMain)
    {
        rules.Wifi = dmMain->Setting("IS_WIFI_VERSION").AsBoolean();
        rules.Pro = dmMain->Setting("IS_PRO_VERSION").AsBoolean();
        rules.PowerUser = dmMain->Setting("POWER_USER").AsBoolean();
        rules.StatusTidQrCode = dmMain->Setting("STATUS_TID_QRCODE").AsBoolean();
    }
    rules.Admin = m_HasAdminPrivileges;
    rules.SuperAdmin = m_HasSuperAdminPrivileges;
    rules.Connected = m_Connected;
    rules.Usb = UsbLink();
    rules.Inputs = ModuleInputs();
    return rules;
}

void TMainModes::SetCustomProperties(QWidget* widget)
{
    const TMainPageSet& pages = m_Window.MainPages();
    TMainPage* page =
        widget ? pages.Of(static_cast<TPageId>(m_Window.Pages()->indexOf(widget))) : pages.Of(m_Window.ActivePage());
    if (!page || !dmMain)
        return;
    page->setUpdatesEnabled(false);
    page->ApplyRules(PageRules());
    page->setUpdatesEnabled(true);
    // The arm and output actions show the captions of the module's status.
    if (page->Id() == TPageId::Channels || page->Id() == TPageId::ModuleStatus)
        UpdateActions();
}

void TMainModes::ApplyConnected(bool value, bool force)
{
    // A refused password ends the connection once; the flag is cleared when it has ended.
    const bool refused = value && dmMain && dmMain->Setting("AUTHENTICATION_FAILED").AsBoolean();
    // The box that says why stays open over the connect and the disconnect it ends in.
    const bool keepBox = refused || (!value && m_AuthenticationFailureHandled);
    if (refused)
    {
        if (!m_AuthenticationFailureHandled)
        {
            m_AuthenticationFailureHandled = true;
            DoAftreAuthenticationFailed();
        }
    }
    if (!value)
        m_AuthenticationFailureHandled = false;
    if (!force && value == m_Connected)
        return;
    m_Connected = value;
    SetFormMode(value ? fmConnected : fmDisconnected);
    if (!keepBox)
        Messages::CancelShownBox();
    UpdateActions();
    SetCustomProperties();
}

void TMainModes::DoAftreAuthenticationFailed()
{
    // The action may still be disabled (the connected state is shown right after): its disconnect
    // runs, one that a refused entry does not hold.
    LogLine(ltDebug, "DoAftreAuthenticationFailed (frmMain)", "Disconnect..");
    m_Window.DisconnectAfterRefusedPassword();
}

void TMainModes::ActualizePrivileges()
{
    if (!dmMain)
        return;
    const int level = dmMain->Setting("ADMIN_PASSWORD_LEVEL").AsInteger();
    const bool super = level == 2;
    const bool admin = level == 2 || level == 1;
    if (super == m_HasSuperAdminPrivileges && admin == m_HasAdminPrivileges)
        return;
    m_HasSuperAdminPrivileges = super;
    m_HasAdminPrivileges = admin;
    m_PrivilegesApplied = true;
    UpdateChannelFields();
    for (TMainPage* page : m_Window.MainPages().Made())
        page->ApplyPrivileges(admin, super);
    SetActionsVisibilities();
}

void TMainModes::PageMade(TMainPage& page)
{
    if (m_PrivilegesApplied)
        page.ApplyPrivileges(m_HasAdminPrivileges, m_HasSuperAdminPrivileges);
}

void TMainModes::UpdateChannelFields()
{
    if (TChannelsPage* channels = m_Window.MainPages().Made<TChannelsPage>(TPageId::Channels))
        channels->UpdateChannelFields();
}
