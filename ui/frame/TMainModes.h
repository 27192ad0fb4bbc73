#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/Types.h"
#include "ui/frame/TMainRules.h"

class TMainPage;
class TfrmMain;
struct TPageRules;

// The main window's modes and the rules of its actions. fmConnected and fmDisconnected follow the
// connection; fmDisabled is set while a modal dialog is open, and Disabled while the progress window
// runs. Either switches off the navigation, the pages and the managed actions, never the window
// itself: a disabled window would disable its dialogs too. Which actions are enabled and visible is
// decided by the rule tables of MainRules, evaluated in UpdateActions; the pages' field rules follow
// the edition, the privileges and the link (SetCustomProperties). The window owns it and answers
// TMainWindowModes through it. Main thread only.
class TMainModes
{
public:
    explicit TMainModes(TfrmMain& window);
    TMainModes(const TMainModes&) = delete;
    TMainModes& operator=(const TMainModes&) = delete;

    TFormMode FormMode() const { return m_FormMode; }
    void SetFormMode(TFormMode value);
    // The mode the connected state last shown calls for: fmConnected or fmDisconnected.
    TFormMode ConnectionFormMode() const;
    bool Disabled() const { return m_Disabled; }
    void SetDisabled(bool value);
    // Switch the managed actions off and on again; the two always come in pairs.
    void DisableActions();
    void EnableActions();

    bool Connected() const { return m_Connected; }
    void SetConnected(bool value) { ApplyConnected(value, false); }
    // Shows the connected state: the mode follows it, and an open message box closes (cancel). A
    // module that refused the password is disconnected once per connection.
    void ApplyConnected(bool value, bool force);

    // The arm and output actions take the captions of the module's status, then the visible and
    // enabled rules apply (the data modules' SetArmAndOutputCaptions and SetActionsEnableds).
    void UpdateActions();
    // The page the module's edition hides gives way to its fallback, then UpdateActions.
    void SetActionsVisibilities();
    // The field rules of page (the page in front when null).
    void SetCustomProperties(QWidget* page = nullptr);
    // Takes the user's privileges from the password level the module reported.
    void ActualizePrivileges();
    bool HasSuperAdminPrivileges() const { return m_HasSuperAdminPrivileges; }
    // A page made after the privileges were first taken takes them too.
    void PageMade(TMainPage& page);

    // What the rules read now.
    TMainRuleInputs RuleInputs() const;

private:
    void ApplyConnectionModeFields();
    TPageRules PageRules() const;
    void DoAftreAuthenticationFailed();
    // The channels page's fields, once it is made.
    void UpdateChannelFields();

    TfrmMain& m_Window;
    bool m_Connected = false;
    TFormMode m_FormMode = fmDisabled;
    bool m_Disabled = false;
    bool m_CanEnable = true;
    bool m_HasAdminPrivileges = true;
    bool m_HasSuperAdminPrivileges = true;
    // The pages were given the privileges at least once.
    bool m_PrivilegesApplied = false;
    bool m_AuthenticationFailureHandled = false;
    // The page's control that had the focus when the window was switched off (a dialog, a box or the
    // progress window over it), and where the focus went then: the control gets it back when the
    // window is switched on again, unless something else has taken it meanwhile.
    QPointer<QWidget> m_FocusBeforeOff;
    QPointer<QWidget> m_FocusWhileOff;
};
