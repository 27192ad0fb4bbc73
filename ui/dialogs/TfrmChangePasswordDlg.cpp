/*
 * Changes the admin or super-admin password through two jobs queued on the data slot: first the
 * hash of the current password is checked, then the hash of the new one is set. A timer drives a
 * state machine over m_PasswordOperationStatus. OK validates the fields and starts the timer, and
 * each tick either starts the next job, waits for an answer, reports a failure or closes with
 * mrOk. Job callbacks only write the status. A serial stamped into each callback makes answers
 * from an earlier run or a given-up job change nothing. While a step is pending, OK, close and
 * done are held back.
 */
#include "ui/dialogs/TfrmChangePasswordDlg.h"

#include "Common/TBase64Encoder.h"
#include "connection/TConnectionManager.h"
#include "connection/TDataSlot.h"
#include "data/QueueJob.h"
#include "platform/TLanguageManager.h"
#include "platform/TThread.h"
#include "ui/dialogs/Messages.h"
#include "ui/widgets/TTextRules.h"

#include <QAction>
#include <QFormLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

TfrmChangePasswordDlg* frmChangePasswordDlg = nullptr;

namespace
{
// The maximum is enforced while typing by setMaxLength and the validator. The minimum is checked
// only by the field validation and by OK, so lengths 4 to 8 pass.
constexpr int MinimumLength = 4;
constexpr int MaximumLength = 8;
// Poll interval used by OfferJob while the data slot still holds another job.
constexpr std::chrono::milliseconds JobWait(10);
} // namespace

// Built-in texts for the language constants used below; the constructor calls this each time a
// dialog is made.
void TfrmChangePasswordDlg::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"AdminPasswordChange", "Admin jelszó módosítás"},
        {"SuperAdminPasswordChange", "Szuper Admin jelszó módosítás"},
        {"CurrentPasswordLabel", "Jelenlegi jelszó"},
        {"NewPassword1Label", "Új jelszó"},
        {"NewPassword2Label", "Új jelszó megerősítés"},
        // %s: the characters the new passwords refuse, as their rule names them.
        {"ProhibitedPasswordChars", "Nem használható karakterek: %s"},
        {"NewPasswordLengthError",
         "A jelszónak legalább négy karakter, de maximum nyolc karakter hosszúnak kell lennie!"},
        {"CurrentPasswordRequired", "A jelenlegi jelszó megadása kötelező, kérem pótolja!"},
        {"NewPasswordRequired", "Az új jelszó megadása kötelező, kérem pótolja!"},
        {"NewPasswordsDifferrents", "Az új jelszó és a megerősítése különbözik, kérem próbálja újra!"},
        {"InvalidCurrentPassword", "A megadott jelenlegi jelszó érvénytelen, kérem próbálja újra!"},
        {"SetNewPasswordsFailed", "A jelszó módosítása sikertelen!"},
    });
}

TfrmChangePasswordDlg::TfrmChangePasswordDlg(TMainWindowModes* mainWindow, QWidget* parent)
    : TfrmOkCancelDlg(mainWindow, parent)
{
    RegisterTexts();
    setObjectName("frmChangePasswordDlg");
    resize(420, 200);

    auto* layout = new QVBoxLayout(lgDialogData);
    auto* form = new QFormLayout;
    // Each editor is masked, capped at MaximumLength and refuses the characters of its reserved
    // set.
    auto newEdit = [this](const char* name, TReservedSet set) {
        auto* edit = new QLineEdit(lgDialogData);
        edit->setObjectName(name);
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(MaximumLength);
        // The reserved characters (the apostrophe among them) and control characters cannot be typed.
        edit->setValidator(TextRules::NewTextValidator(edit, set, 0, MaximumLength));
        // The length check is bound to all three editors, the current password's too.
        SetEditValidator(edit, [this](TEditValidation& validation) { meNewPasswordPropertiesValidate(validation); });
        return edit;
    };
    // The current password may hold a question mark; the new ones may not.
    meCurrentPassword = newEdit("meCurrentPassword", TReservedSet::ConnectionPassword);
    meNewPassword1 = newEdit("meNewPassword1", TReservedSet::Name);
    meNewPassword2 = newEdit("meNewPassword2", TReservedSet::Name);
    for (QLineEdit* edit : {meCurrentPassword, meNewPassword1, meNewPassword2})
        form->addRow(NewBuddyLabel(edit), edit);
    layout->addLayout(form);
    lblProhibitedPasswordChars = new QLabel(lgDialogData);
    lblProhibitedPasswordChars->setObjectName("lblProhibitedPasswordChars");
    lblProhibitedPasswordChars->setTextFormat(Qt::PlainText);
    layout->addWidget(lblProhibitedPasswordChars);
    layout->addStretch(1);

    // Each tick stops the timer, and jvtOperationTimer starts it again, so ticks never overlap
    // with a step still running.
    jvtOperation = new QTimer(this);
    jvtOperation->setObjectName("jvtOperation");
    jvtOperation->setInterval(OperationInterval);
    connect(jvtOperation, &QTimer::timeout, this, [this] { jvtOperationTimer(); });
    // The window's title follows the level of the password to change.
    AddCaptions({
        {this, nullptr, TCaptionRole::Text, "AdminPasswordChange"},
        {meCurrentPassword, nullptr, TCaptionRole::Text, "CurrentPasswordLabel"},
        {meNewPassword1, nullptr, TCaptionRole::Text, "NewPassword1Label"},
        {meNewPassword2, nullptr, TCaptionRole::Text, "NewPassword2Label"},
    });
    LocalizeCaptions();
    ShowProhibitedCharacters();
    FormCreate();
}

TfrmChangePasswordDlg::~TfrmChangePasswordDlg()
{
    jvtOperation->stop();
}

// True while a tick is due or a job's answer is awaited; OK, close and done are all held back
// then.
bool TfrmChangePasswordDlg::Running() const
{
    return jvtOperation->isActive() || m_PasswordOperationStatus == pcsCheckPassword ||
           m_PasswordOperationStatus == pcsChangePassword;
}

void TfrmChangePasswordDlg::DoBeforeShow()
{
    TfrmOkCancelDlg::DoBeforeShow();
    jvtOperation->stop();
    m_PasswordOperationStatus = pcsNone;
    // Advancing the serial makes any callback still out from an earlier showing change nothing in
    // this one.
    ++m_RunSerial;
    m_Finishing = false;
    SetButtonsEnabled(true);
    ClearPasswords();
    ShowProhibitedCharacters();
    setWindowTitle(
        LangText(m_RequiredPasswordLevel == plSuperAdmin ? "SuperAdminPasswordChange" : "AdminPasswordChange"));
}

void TfrmChangePasswordDlg::ShowProhibitedCharacters()
{
    // The hint names the characters the new passwords' rule refuses, as that rule has them.
    lblProhibitedPasswordChars->setText(
        FormatText(LangText("ProhibitedPasswordChars"), {TextRules::ReservedCharacters(TReservedSet::Name)}));
}

void TfrmChangePasswordDlg::DoAfterShow()
{
    meCurrentPassword->setFocus();
}

void TfrmChangePasswordDlg::hideEvent(QHideEvent* event)
{
    // With the dialog hidden the state machine stops; a tick that sees it hidden does not restart
    // it either.
    jvtOperation->stop();
    TfrmOkCancelDlg::hideEvent(event);
}

void TfrmChangePasswordDlg::meNewPasswordPropertiesValidate(TEditValidation& validation)
{
    // An empty field passes here, because OK reports missing passwords; with MinimumLength 4,
    // "abc" fails and "abcd" passes.
    const qsizetype length = validation.DisplayValue.size();
    if (length > 0 && length < MinimumLength)
    {
        validation.Error = true;
        validation.ErrorText = LangText("NewPasswordLengthError");
        Messages::Show(this, mtError, validation.ErrorText);
    }
}

void TfrmChangePasswordDlg::SetButtonsEnabled(bool enabled)
{
    actOK->setEnabled(enabled);
    actClose->setEnabled(enabled);
}

void TfrmChangePasswordDlg::ClearPasswords()
{
    for (QLineEdit* edit : {meCurrentPassword, meNewPassword1, meNewPassword2})
        edit->clear();
}

void TfrmChangePasswordDlg::actOKExecute()
{
    if (Running())
        return;
    m_PasswordOperationStatus = pcsNone;
    // The buttons are off from here, and back on only after a warning or when the run finishes.
    SetButtonsEnabled(false);
    // The first failing rule wins. For example, a current password "abc" with "abcd" typed twice
    // gives NewPasswordLengthError, since the current one is checked for length too.
    const char* warning = nullptr;
    if (meCurrentPassword->text().isEmpty())
        warning = "CurrentPasswordRequired";
    else if (meNewPassword1->text().isEmpty() || meNewPassword2->text().isEmpty())
        warning = "NewPasswordRequired";
    else if (meNewPassword1->text() != meNewPassword2->text())
        warning = "NewPasswordsDifferrents";
    else if (meNewPassword1->text().size() < MinimumLength || meCurrentPassword->text().size() < MinimumLength)
        warning = "NewPasswordLengthError";
    if (warning)
    {
        Messages::Show(this, mtWarning, LangText(warning));
        SetButtonsEnabled(true);
        return;
    }
    // The first tick finds pcsNone and starts the password check.
    jvtOperation->start();
}

void TfrmChangePasswordDlg::actCloseExecute()
{
    if (Running())
        return;
    TfrmOkCancelDlg::actCloseExecute();
}

void TfrmChangePasswordDlg::done(int result)
{
    // The window frame and Escape wait while the module is being asked; only the end of a
    // successful change closes the dialog then.
    if (Running() && !m_Finishing)
        return;
    jvtOperation->stop();
    ClearPasswords();
    TfrmOkCancelDlg::done(result);
}

void TfrmChangePasswordDlg::jvtOperationTimer()
{
    jvtOperation->stop();
    bool finished = false;
    switch (m_PasswordOperationStatus)
    {
    case pcsNone:
        // Leaves the status at pcsCheckPassword, or at pcsCheckPasswordFailed if the job was not
        // queued; the restart below lets the next tick handle either.
        StartPasswordCheck();
        break;
    case pcsCheckPasswordSuccess:
        StartPasswordChange();
        break;
    case pcsCheckPasswordFailed:
        finished = true;
        Messages::Show(this, mtWarning, LangText("InvalidCurrentPassword"));
        break;
    case pcsChangePasswordSuccess:
        finished = true;
        break;
    case pcsChangePasswordFailed:
        finished = true;
        Messages::Show(this, mtWarning, LangText("SetNewPasswordsFailed"));
        break;
    case pcsCheckPassword:
    case pcsChangePassword:
        // The link is gone or the data slot that took the job stopped: no answer will come. The
        // job is told to stop, and a late answer is ignored.
        if (g_DataSlot.load() != m_JobSlot || !m_JobSlot || m_JobSlot->StopRequested() ||
            (g_ConnectionManager && !g_ConnectionManager->Connected()))
        {
            // The job is cancelled only if it is still in the slot that took it.
            if (g_DataSlot.load() == m_JobSlot && m_JobSlot && m_JobSlot->HasJob())
                m_JobSlot->SetCancel(true);
            // The bumped serial makes this job's late callbacks do nothing, and the next tick
            // reports the failure.
            ++m_RunSerial;
            m_PasswordOperationStatus =
                m_PasswordOperationStatus == pcsCheckPassword ? pcsCheckPasswordFailed : pcsChangePasswordFailed;
            jvtOperation->start();
            return;
        }
        break;
    }
    // Not finished means either a job was just started, or the next step (a failure message, or
    // the change after a good check) is due on the next tick.
    if (!finished)
    {
        if (isVisible())
            jvtOperation->start();
        return;
    }
    // The actions are enabled again before closing, so a later showing does not start with them
    // off.
    SetButtonsEnabled(true);
    if (m_PasswordOperationStatus == pcsChangePasswordSuccess)
    {
        // A successful change is not a cancel.
        m_CancelOnClose = false;
        m_Finishing = true;
        done(mrOk);
        m_Finishing = false;
    }
}

bool TfrmChangePasswordDlg::OfferJob(const TJob& job, const QString& sender)
{
    // The data slot takes one job at a time: wait for the one it has, running the workers'
    // synchronised calls meanwhile.
    for (TDataSlot* slot = g_DataSlot.load(); slot && slot->HasJob() && !slot->StopRequested() && !slot->Terminated();
         slot = g_DataSlot.load())
        TThread::ProcessingSleep(JobWait);
    // Recorded so that the ticks can tell whether the slot that took this job is still the active
    // one.
    m_JobSlot = g_DataSlot.load();
    return QueueJob(job, sender);
}

void TfrmChangePasswordDlg::StartOperation(TJobType jobType, const QString& todo,
                                           void (TfrmChangePasswordDlg::*callback)(), TPasswordOperationStatus failed,
                                           const QString& sender)
{
    TJob job;
    job.JobType = jobType;
    job.Todo = todo;
    job.SilentMode = true;
    job.ForcedCallback = true;
    QPointer<TfrmChangePasswordDlg> self(this);
    // Each started job gets a new serial. A callback acts only while the dialog still exists and
    // no later job or reset has advanced the serial.
    const quint64 serial = ++m_RunSerial;
    job.CallbackProcedure = [self, serial, callback] {
        if (self && self->m_RunSerial == serial)
            ((*self).*callback)();
    };
    // A cancelled job ends here.
    job.CallbackProcedureCaseOfFailure = [self, serial, failed] {
        if (self && self->m_RunSerial == serial)
            self->m_PasswordOperationStatus = failed;
    };
    // A job that could not be queued fails at once, and the next tick reports it.
    if (!OfferJob(job, sender))
        m_PasswordOperationStatus = failed;
}

void TfrmChangePasswordDlg::StartPasswordCheck()
{
    m_PasswordOperationStatus = pcsCheckPassword;
    StartOperation(jtCheckPassword, THasherMD5::HashMD5(meCurrentPassword->text()),
                   &TfrmChangePasswordDlg::CheckCurrentPasswordCallback, pcsCheckPasswordFailed,
                   "StartPasswordCheck (frmChangePasswordDlg)");
}

void TfrmChangePasswordDlg::StartPasswordChange()
{
    m_PasswordOperationStatus = pcsChangePassword;
    // The key names the level whose password changes; the hash of the new password follows it.
    const QString key =
        m_RequiredPasswordLevel == plSuperAdmin ? QStringLiteral("PERM:APC2=") : QStringLiteral("PERM:APC1=");
    StartOperation(jtChangePasswords, key + THasherMD5::HashMD5(meNewPassword1->text()),
                   &TfrmChangePasswordDlg::ChangePasswordCallback, pcsChangePasswordFailed,
                   "StartPasswordChange (frmChangePasswordDlg)");
}

void TfrmChangePasswordDlg::CheckCurrentPasswordCallback()
{
    // The answer is read from whichever slot is active now. With no slot the text is empty and the
    // check fails.
    TDataSlot* slot = g_DataSlot.load();
    const QString result = slot ? slot->ResultText() : QString();
    // A super-admin acceptance holds the admin one too.
    const bool accepted =
        m_RequiredPasswordLevel == plSuperAdmin
            ? result.contains(QLatin1String("SUPER_ADMIN_PASSWORD_ACCEPTED"))
            : m_RequiredPasswordLevel == plAdmin && result.contains(QLatin1String("ADMIN_PASSWORD_ACCEPTED"));
    m_PasswordOperationStatus = accepted ? pcsCheckPasswordSuccess : pcsCheckPasswordFailed;
}

void TfrmChangePasswordDlg::ChangePasswordCallback()
{
    TDataSlot* slot = g_DataSlot.load();
    const QString result = slot ? slot->ResultText() : QString();
    // Only this exact text counts as success; any other answer, an empty one too, is a failure.
    m_PasswordOperationStatus =
        result == QLatin1String("CHANGE_PASSWORD_SUCCESS") ? pcsChangePasswordSuccess : pcsChangePasswordFailed;
}
