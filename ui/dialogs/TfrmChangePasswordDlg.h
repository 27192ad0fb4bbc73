#pragma once

#include "connection/JobTypes.h"
#include "ui/dialogs/TfrmOkCancelDlg.h"

#include <QString>

class QLabel;
class QLineEdit;
class QTimer;
class TDataSlot;

enum TPasswordLevel
{
    plNone,
    plAdmin,
    plSuperAdmin
};

enum TPasswordOperationStatus
{
    pcsNone,
    pcsCheckPassword,
    pcsCheckPasswordSuccess,
    pcsCheckPasswordFailed,
    pcsChangePassword,
    pcsChangePasswordSuccess,
    pcsChangePasswordFailed
};

// Changes the module's admin or super-admin password: the current password is proven with a
// password check, then the new one is sent; only their MD5 digests travel. A 100 ms timer drives
// the steps; the module's answers arrive through the job callbacks, which only set the status.
// While a check or change runs the dialog cannot be closed; the password edits are emptied
// whenever it closes.
class TfrmChangePasswordDlg : public TfrmOkCancelDlg
{
    Q_OBJECT
public:
    static constexpr int OperationInterval = 100; // ms

    explicit TfrmChangePasswordDlg(TMainWindowModes* mainWindow, QWidget* parent = nullptr);
    ~TfrmChangePasswordDlg() override;

    TPasswordLevel m_RequiredPasswordLevel = plNone;
    TPasswordOperationStatus PasswordOperationStatus() const { return m_PasswordOperationStatus; }
    // A check or change is under way.
    bool Running() const;

    void actOKExecute() override;
    void actCloseExecute() override;
    void done(int result) override;
    void jvtOperationTimer();
    void StartPasswordCheck();
    void StartPasswordChange();
    void CheckCurrentPasswordCallback();
    void ChangePasswordCallback();

    QLineEdit* CurrentPasswordEdit() const { return meCurrentPassword; }
    QLineEdit* NewPassword1Edit() const { return meNewPassword1; }
    QLineEdit* NewPassword2Edit() const { return meNewPassword2; }
    QTimer* OperationTimer() const { return jvtOperation; }

    static void RegisterTexts();

protected:
    void DoBeforeShow() override;
    void DoAfterShow() override;
    void hideEvent(QHideEvent* event) override;

private:
    void meNewPasswordPropertiesValidate(TEditValidation& validation);
    // Queues the job of a step: callback on the module's answer; a job that fails, is cancelled or
    // finds no data slot leaves the status failed.
    void StartOperation(TJobType jobType, const QString& todo, void (TfrmChangePasswordDlg::*callback)(),
                        TPasswordOperationStatus failed, const QString& sender);
    // Queues a job once the data slot has none; false when no data slot takes it.
    bool OfferJob(const TJob& job, const QString& sender);
    void SetButtonsEnabled(bool enabled);
    void ClearPasswords();
    void ShowProhibitedCharacters();

    TPasswordOperationStatus m_PasswordOperationStatus = pcsNone;
    bool m_Finishing = false;
    // The data slot that took the running job.
    TDataSlot* m_JobSlot = nullptr;
    // The callbacks of a job of an earlier run find another number here and do nothing.
    quint64 m_RunSerial = 0;
    QLineEdit* meCurrentPassword = nullptr;
    QLineEdit* meNewPassword1 = nullptr;
    QLineEdit* meNewPassword2 = nullptr;
    QLabel* lblProhibitedPasswordChars = nullptr;
    QTimer* jvtOperation = nullptr;
};

extern TfrmChangePasswordDlg* frmChangePasswordDlg;
