#pragma once

#include "connection/JobTypes.h"
#include "ui/dialogs/TfrmBaseDlg.h"

class QLabel;
class QProgressBar;
class TProgressControl;

// The non-modal progress window of the long operations. The main window's refresh timer calls
// Init every 100 ms while an operation runs: the window shows itself, or follows a changed mode in
// place. A percentage bar for reading, writing, export and import; a busy bar for connecting,
// disconnecting, reset, delete and initialisation. While it is shown the main window is Disabled
// (its central area and managed actions are off, the window itself is not, so Cancel stays usable).
//
// Cancel stops the jobs and the read/write steps; a cancelled connect disconnects, records a
// program event that says so in the window's language ("Megszakítva", "Canceled") and leaves full
// offline privileges; any other cancelled operation
// leaves the configuration not writable.
class TfrmProgressbarDlg : public TfrmBaseDlg
{
    Q_OBJECT
public:
    TfrmProgressbarDlg(TMainWindowModes* mainWindow, TProgressControl* control, QWidget* parent = nullptr);
    ~TfrmProgressbarDlg() override;

    void Init(TTransferMode _TranferMode, const QString& _Message, double _StartPosition, double _MaxOfProgressbar,
              bool _CancelButtonIsEnabled);

    void actCloseExecute() override;
    // The window closed by its frame, Alt+F4 or Escape: during a write or an upload it asks first
    // (No: the work goes on); otherwise, and on Yes, it cancels as its cancel button does.
    void reject() override;

    TTransferMode TransferMode() const { return m_TransferMode; }
    QProgressBar* ProgressBar() const { return pbProgress; }
    QLabel* MessageLabel() const { return lblMessage; }
    // The picture of the operation shown now (none for tmNone, tmDelete).
    QString VisibleImage() const;

    static void RegisterTexts();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void FormHide();

    TProgressControl* const m_Control;
    TTransferMode m_TransferMode = tmNone;

    QProgressBar* pbProgress = nullptr;
    QLabel* imgRead = nullptr;
    QLabel* imgWrite = nullptr;
    QLabel* imgConnecting = nullptr;
    QLabel* imgInit = nullptr;
    QLabel* imgDisconnecting = nullptr;
    QLabel* lblMessage = nullptr;
};

extern TfrmProgressbarDlg* frmProgressbarDlg;
