#pragma once

#include "ui/TMainWindowModes.h"
#include "ui/TfrmBase.h"

#include <QMainWindow>

// The program's main window. The frame, its modes and its managed actions exist now; its pages,
// actions and timers are added as the subsystems behind them arrive.
//
// Modes: fmConnected and fmDisconnected follow the connection; fmDisabled is set while a modal
// dialog is open, and Disabled while the progress window runs. Either switches off the window's
// central area and its managed actions, never the window itself: a disabled window would disable
// its dialogs too.
class TfrmMain : public QMainWindow, public TfrmBase, public TMainWindowModes
{
    Q_OBJECT
public:
    TfrmMain();
    ~TfrmMain() override;

    void DoAfterCreated() override;
    virtual void DoAfterShow();

    TFormMode FormMode() const override { return m_FormMode; }
    void SetFormMode(TFormMode value) override;
    TFormMode ConnectionFormMode() const override;
    bool Disabled() const override { return m_Disabled; }
    void SetDisabled(bool value) override;
    void DisableActions() override;
    void EnableActions() override;
    void SetActionsEnableds() override;
    QWidget* MainWidget() override { return this; }

    bool Connected() const { return m_Connected; }
    void SetConnected(bool value) { ApplyConnected(value, false); }
    // Shows the connected state: the mode follows it, and an open message box closes (cancel).
    void ApplyConnected(bool value, bool force);

    // Puts an action into the window's list with its tag (1: switched off with the window).
    void AddAction(QAction* action, int tag);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The language of the main data module's current language row, then its captions and lists.
    void Localize();

    bool m_Connected = false;
    TFormMode m_FormMode = fmDisabled;
    bool m_Disabled = false;
    bool m_CanEnable = true;
};

extern TfrmMain* frmMain;
