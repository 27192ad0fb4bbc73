#pragma once

#include <QMainWindow>

// The program's main window. The frame exists now; its pages, actions and timers are added as the
// subsystems behind them arrive.
class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    TfrmMain();

    virtual void DoAfterCreated();
    virtual void DoAfterShow();

protected:
    void closeEvent(QCloseEvent* event) override;
};

extern TfrmMain* frmMain;
