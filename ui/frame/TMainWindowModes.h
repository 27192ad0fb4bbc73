#pragma once

#include "ui/Types.h"

class QWidget;

// What the dialogs need of the main window: its mode, its Disabled flag (set while the progress
// window runs) and its managed actions. A modal dialog switches the window off while it is open; the
// progress window does the same while it is shown. Main thread only.
class TMainWindowModes
{
public:
    virtual ~TMainWindowModes() = default;

    virtual TFormMode FormMode() const = 0;
    virtual void SetFormMode(TFormMode value) = 0;
    // The mode the connected state last shown calls for: fmConnected or fmDisconnected.
    virtual TFormMode ConnectionFormMode() const = 0;

    virtual bool Disabled() const = 0;
    virtual void SetDisabled(bool value) = 0;

    // Switch the managed actions off and on again; the two always come in pairs.
    virtual void DisableActions() = 0;
    virtual void EnableActions() = 0;
    // Recomputes which actions are enabled.
    virtual void SetActionsEnableds() = 0;

    // The window itself: the default parent of the dialogs.
    virtual QWidget* MainWidget() = 0;
};

// Switches the managed actions of a window off for its life and on again on every path out.
class TActionsOff
{
public:
    explicit TActionsOff(TMainWindowModes& window) : m_Window(window) { m_Window.DisableActions(); }
    ~TActionsOff() { m_Window.EnableActions(); }
    TActionsOff(const TActionsOff&) = delete;
    TActionsOff& operator=(const TActionsOff&) = delete;

private:
    TMainWindowModes& m_Window;
};
