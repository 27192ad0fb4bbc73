#pragma once

#include "ui/dialogs/TfrmBaseDlg.h"

class QAction;
class QPushButton;

// A dialog with "Rendben" (actOK, which runs actOKExecute; Enter presses it) before the close button,
// which reads "Mégse".
class TfrmOkCancelDlg : public TfrmBaseDlg
{
public:
    explicit TfrmOkCancelDlg(TMainWindowModes* mainWindow, QWidget* parent = nullptr);
    ~TfrmOkCancelDlg() override;

    virtual void actOKExecute() = 0;

    QAction* OkAction() const { return actOK; }
    QPushButton* OkButton() const { return btnOk; }

protected:
    QAction* actOK = nullptr;
    QPushButton* btnOk = nullptr;
};
