// The password change dialog against the simulated module: the check of the current password by
// level, the change, the module's refusal, a link lost during the check, no closing while the module
// is asked, the digest the module gets, and the new password's level at the next connect.

#include "ui/dialogs/TfrmChangePasswordDlg.h"

#include "Common/TBase64Encoder.h"
#include "connection/TConnectionManager.h"
#include "data/TdmMain.h"
#include "sim/TSimInProcessConnector.h"
#include "sim/TSimPasswordChange.h"
#include "support/ExternalTool.h"
#include "support/FastTimings.h"
#include "support/Pump.h"
#include "support/TLogCapture.h"
#include "ui/LinkedDialogSupport.h"
#include "ui/UiTestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace LinkedDialog;

namespace
{
// The passwords whose digests the simulated module holds at the start of each test.
const QString SuperPassword = QStringLiteral("szuper12");
const QString AdminPassword = QStringLiteral("admin123");

// The digest the module expects: MD5 of the password's windows-1250 bytes, by Python.
QString PythonDigest(const QString& password)
{
    // Cached for the whole binary, so each distinct password runs Python at most once.
    static QHash<QString, QString> known;
    if (known.contains(password))
        return known.value(password);
    // The password is passed as an argument, encoded as cp1250, and hashed with MD5. The digest is
    // printed in upper-case hex.
    const TToolResult python = RunPython(
        "import hashlib, sys; print(hashlib.md5(sys.argv[1].encode('cp1250')).hexdigest().upper())", {password});
    EXPECT_TRUE(python.Ok()) << python.errors.toStdString();
    const QString digest = QString::fromUtf8(python.output).trimmed();
    known.insert(password, digest);
    return digest;
}

// Types text key by key (QTest's own typing knows ASCII only).
void TypeText(QWidget* edit, const QString& text)
{
    // Each character is sent as the text of a key press with Key_unknown, so a QLineEdit inserts
    // it whatever the character is.
    for (const QChar c : text)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &press);
        QCoreApplication::sendEvent(edit, &release);
    }
}

} // namespace

// One link to the simulated module for the whole binary's password tests.
class TChangePasswordDialog : public testing::Test
{
protected:
    // The suite shares one data module, one simulated module, its password simulation and a
    // connection manager. Each time the manager's factory runs it makes a fresh in-process
    // connector and keeps it in s_Connector. The suite then pumps events until both a connector
    // and a data slot exist.
    static void SetUpTestSuite()
    {
        s_Dm = new TdmMain;
        s_Dm->DoAfterCreated();
        s_Module = std::make_shared<TSimCommandModule>();
        s_Passwords = new TSimPasswordChange(s_Module, PythonDigest(SuperPassword), PythonDigest(AdminPassword));
        s_Manager = new TConnectionManager(
            [](TConnectionMode) -> std::shared_ptr<TConnector> {
                s_Connector = std::make_shared<TSimInProcessConnector>(s_Module);
                return s_Connector;
            },
            Timing(), [] { return 2u; });
        s_Manager->SetMainDataModule(s_Dm);
        g_ConnectionManager = s_Manager;
        s_Manager->Resume();
        ASSERT_TRUE(PumpUntil([] { return s_Manager->Connector() && s_Manager->DataSlot(); }));
    }

    // Objects are freed from the manager down to the data module, so the manager goes before the
    // connector it uses and the password simulation before its module.
    static void TearDownTestSuite()
    {
        s_Manager->DoBeforeDestroy();
        g_ConnectionManager = nullptr;
        delete s_Manager;
        s_Manager = nullptr;
        s_Connector.reset();
        delete s_Passwords;
        s_Passwords = nullptr;
        s_Module.reset();
        delete s_Dm;
        s_Dm = nullptr;
    }

    // The shared simulation is reset before every test. The link is made again with the super
    // admin digest if an earlier test left it down, for example by unplugging. changeRequests is
    // the baseline the tests compare against.
    void SetUp() override
    {
        s_Passwords->SetPasswords(PythonDigest(SuperPassword), PythonDigest(AdminPassword));
        s_Passwords->SetRefusing(false);
        s_Passwords->SetCheckDelay(std::chrono::milliseconds(0));
        if (!s_Manager->Connected())
            Connect(PythonDigest(SuperPassword));
        changeRequests = s_Passwords->ChangeRequests();
        log.Clear();
    }

    // An existing link is closed and fully settled first. An unplugged connector is plugged back
    // in. The wait lasts until the link is up and the data slot has neither a pending request nor
    // a job.
    static void Connect(const QString& digest)
    {
        if (s_Manager->Connected())
        {
            s_Manager->Disconnect();
            ASSERT_TRUE(PumpUntil([] { return !s_Manager->Connected() && !s_Manager->Connecting(); }));
        }
        if (s_Connector)
            s_Connector->Replug();
        s_Dm->DoBeforeConnect();
        s_Manager->Connect(digest, {}, s_Dm->ConnectSettings());
        ASSERT_TRUE(PumpUntil([] {
            return s_Manager->Connected() && !s_Manager->Connecting() && !s_Manager->DataSlot()->WaitingRequest() &&
                   !s_Manager->DataSlot()->HasJob();
        }));
    }

    // Read from the data module's settings. After connecting with the new admin digest, the tests
    // expect 1.
    static int Level() { return s_Dm->Setting("ADMIN_PASSWORD_LEVEL").AsInteger(); }

    // Types the three passwords and presses OK.
    static void Type(TfrmChangePasswordDlg& d, const QString& current, const QString& first, const QString& second)
    {
        TypeText(d.CurrentPasswordEdit(), current);
        TypeText(d.NewPassword1Edit(), first);
        TypeText(d.NewPassword2Edit(), second);
        QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    }

    // The next warning is recorded; the dialog, whose buttons must be on again, is then closed.
    void ExpectWarningThenClose(std::vector<TShownMessage>& shown)
    {
        // The handler closes the message box with mrOk, then posts a zero timer on the dialog. The
        // timer runs once the box is gone, records whether both buttons are enabled and the
        // current password is kept, and then closes the dialog, so ShowModal returns mrCancel.
        TMessageDialogFixture::QueueRecord(shown, [this](TfrmMessageDlg& box) {
            box.done(mrOk);
            QTimer::singleShot(0, &dialog, [this] {
                buttonsOnAfterWarning = dialog.OkButton()->isEnabled() && dialog.CloseButton()->isEnabled();
                textsKept = !dialog.CurrentPasswordEdit()->text().isEmpty();
                dialog.close();
            });
        });
    }

    // The required level is set directly on the dialog. The queued script casts the shown dialog
    // back to its own type, and the ShowModal result is returned.
    int Show(TPasswordLevel level, std::function<void(TfrmChangePasswordDlg&)> script)
    {
        dialog.m_RequiredPasswordLevel = level;
        TfrmBaseDlg::QueueModalScript(
            [script](TfrmBaseDlg& shown) { script(static_cast<TfrmChangePasswordDlg&>(shown)); });
        return dialog.ShowModal();
    }

    // Nothing typed reaches the log: neither a password nor a digest.
    void ExpectNoSecretsLogged(const QStringList& passwords)
    {
        // Both the plain passwords and their digests are looked for in the captured log.
        const QString text = log.Text();
        for (const QString& password : passwords)
        {
            EXPECT_FALSE(text.contains(password)) << password.toStdString();
            EXPECT_FALSE(text.contains(PythonDigest(password))) << password.toStdString();
        }
    }

    static inline TdmMain* s_Dm = nullptr;
    static inline std::shared_ptr<TSimCommandModule> s_Module;
    static inline TSimPasswordChange* s_Passwords = nullptr;
    static inline std::shared_ptr<TSimInProcessConnector> s_Connector;
    static inline TConnectionManager* s_Manager = nullptr;

    // Members are initialised in declaration order, so modes exists before messages and dialog
    // receive its address.
    TLogCapture log;
    TRecordingModes modes;
    TMessageDialogFixture messages{&modes};
    TfrmChangePasswordDlg dialog{&modes};
    bool buttonsOnAfterWarning = false;
    bool textsKept = false;
    int changeRequests = 0;
};

// The ó becomes a single cp1250 byte before hashing, and a valid MD5 hex digest is 32 characters
// long. Only the admin digest changes. The edits are emptied and the operation timer has stopped.
TEST_F(TChangePasswordDialog, AdminLevelWithTheSuperAdminPasswordChangesTheAdminPassword)
{
    // A character outside ASCII: the digest is of its windows-1250 byte.
    const QString newPassword = QStringLiteral("jó12345");
    const QString expected = PythonDigest(newPassword);
    ASSERT_EQ(expected.size(), 32);
    EXPECT_EQ(Show(plAdmin,
                   [&](TfrmChangePasswordDlg& d) {
                       EXPECT_EQ(d.windowTitle(), "Admin jelszó módosítás");
                       Type(d, SuperPassword, newPassword, newPassword);
                   }),
              mrOk);
    EXPECT_EQ(s_Passwords->AdminDigest(), expected);
    EXPECT_EQ(s_Passwords->SuperAdminDigest(), PythonDigest(SuperPassword));
    EXPECT_TRUE(dialog.CurrentPasswordEdit()->text().isEmpty());
    EXPECT_TRUE(dialog.NewPassword1Edit()->text().isEmpty());
    EXPECT_TRUE(dialog.NewPassword2Edit()->text().isEmpty());
    EXPECT_FALSE(dialog.OperationTimer()->isActive());
    ExpectNoSecretsLogged({SuperPassword, newPassword});

    // The next connect with the new password gets the admin level.
    Connect(expected);
    EXPECT_TRUE(s_Manager->Connected());
    EXPECT_EQ(Level(), 1);
}

// Checked at the super admin level, the admin password fails the check. The result is a warning,
// buttons enabled again, texts kept and no change request.
TEST_F(TChangePasswordDialog, SuperAdminLevelWithTheAdminPasswordIsRefused)
{
    std::vector<TShownMessage> shown;
    EXPECT_EQ(Show(plSuperAdmin,
                   [&](TfrmChangePasswordDlg& d) {
                       EXPECT_EQ(d.windowTitle(), "Szuper Admin jelszó módosítás");
                       ExpectWarningThenClose(shown);
                       Type(d, AdminPassword, "uj123456", "uj123456");
                   }),
              mrCancel);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, mtWarning);
    EXPECT_EQ(shown[0].text, "A megadott jelenlegi jelszó érvénytelen, kérem próbálja újra!");
    EXPECT_TRUE(buttonsOnAfterWarning);
    EXPECT_TRUE(textsKept) << "a failure leaves the texts to correct";
    EXPECT_EQ(s_Passwords->ChangeRequests(), changeRequests);
    EXPECT_EQ(s_Passwords->SuperAdminDigest(), PythonDigest(SuperPassword));
    ExpectNoSecretsLogged({AdminPassword, "uj123456"});
}

// The current password passes, so one change request reaches the module. The module refuses it and
// the digest stays as it was.
TEST_F(TChangePasswordDialog, AChangeTheModuleRefusesIsReported)
{
    s_Passwords->SetRefusing(true);
    std::vector<TShownMessage> shown;
    EXPECT_EQ(Show(plSuperAdmin,
                   [&](TfrmChangePasswordDlg& d) {
                       ExpectWarningThenClose(shown);
                       Type(d, SuperPassword, "uj123456", "uj123456");
                   }),
              mrCancel);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "A jelszó módosítása sikertelen!");
    EXPECT_TRUE(buttonsOnAfterWarning);
    EXPECT_EQ(s_Passwords->ChangeRequests(), changeRequests + 1);
    EXPECT_EQ(s_Passwords->SuperAdminDigest(), PythonDigest(SuperPassword));
}

// The 300 ms check delay keeps the check running while Escape, close and reject are each tried.
// The dialog stays visible and running, and once the check ends it finishes with mrOk.
TEST_F(TChangePasswordDialog, TheDialogCannotBeClosedWhileTheModuleIsAsked)
{
    s_Passwords->SetCheckDelay(std::chrono::milliseconds(300));
    // Counts the check requests made so far, so that the wait below only ends on a new one.
    const int checks = s_Module->Requests().filter("PERM:AP2=").size();
    EXPECT_EQ(Show(plSuperAdmin,
                   [&](TfrmChangePasswordDlg& d) {
                       Type(d, SuperPassword, "neu12345", "neu12345");
                       ASSERT_TRUE(RunUntil([&] { return s_Module->Requests().filter("PERM:AP2=").size() > checks; }));
                       EXPECT_FALSE(d.CloseButton()->isEnabled());
                       QTest::keyClick(&d, Qt::Key_Escape);
                       d.close();
                       d.reject();
                       EXPECT_TRUE(d.isVisible());
                       EXPECT_TRUE(d.Running());
                   }),
              mrOk);
    EXPECT_EQ(s_Passwords->SuperAdminDigest(), PythonDigest("neu12345"));
}

// With a 3000 ms check delay the check is still pending when the link is unplugged. The check
// fails with the invalid-password warning and no change is requested. The next SetUp reconnects
// because the link is down.
TEST_F(TChangePasswordDialog, ALinkLostDuringTheCheckFailsTheCheck)
{
    s_Passwords->SetCheckDelay(std::chrono::milliseconds(3000));
    std::vector<TShownMessage> shown;
    EXPECT_EQ(Show(plAdmin,
                   [&](TfrmChangePasswordDlg& d) {
                       ExpectWarningThenClose(shown);
                       Type(d, SuperPassword, "neu12345", "neu12345");
                       ASSERT_TRUE(RunUntil([] { return s_Module->Requests().filter("PERM:AP2=").size() > 0; }));
                       s_Connector->Unplug();
                   }),
              mrCancel);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "A megadott jelenlegi jelszó érvénytelen, kérem próbálja újra!");
    EXPECT_EQ(s_Passwords->ChangeRequests(), changeRequests);
}

// In the new password, ', ~, ", , and ? cannot be typed, and the text stops at eight characters,
// so "ab'c~d\"e,fgh?ij" keeps only abcdefgh. The current password still accepts a question mark.
// Three characters fail when ValidateEdit runs. OK first reports the missing confirmation and then
// the mismatch, while the dialog stays usable and not running.
TEST_F(TChangePasswordDialog, TypedPasswordsKeepToTheRules)
{
    std::vector<TShownMessage> shown;
    EXPECT_EQ(Show(plAdmin,
                   [&](TfrmChangePasswordDlg& d) {
                       // Reserved characters cannot be typed; a ninth character neither.
                       QTest::keyClicks(d.NewPassword1Edit(), "ab'c~d\"e,fgh?ij");
                       EXPECT_EQ(d.NewPassword1Edit()->text(), "abcdefgh");
                       // The current password may hold a question mark.
                       QTest::keyClicks(d.CurrentPasswordEdit(), "a?b");
                       EXPECT_EQ(d.CurrentPasswordEdit()->text(), "a?b");
                       // Three characters are refused when the edit is left.
                       TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
                       EXPECT_TRUE(d.ValidateEdit(d.CurrentPasswordEdit()));
                       // OK: the missing confirmation, then two that differ.
                       TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
                       QTest::mouseClick(d.OkButton(), Qt::LeftButton);
                       QTest::keyClicks(d.NewPassword2Edit(), "abcdefgX");
                       TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
                       QTest::mouseClick(d.OkButton(), Qt::LeftButton);
                       EXPECT_TRUE(d.OkButton()->isEnabled());
                       EXPECT_FALSE(d.Running());
                       QTest::keyClick(&d, Qt::Key_Escape);
                   }),
              mrCancel);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].type, mtError);
    EXPECT_EQ(shown[0].text, "A jelszónak legalább négy karakter, de maximum nyolc karakter hosszúnak kell lennie!");
    EXPECT_EQ(shown[1].text, "Az új jelszó megadása kötelező, kérem pótolja!");
    EXPECT_EQ(shown[2].text, "Az új jelszó és a megerősítése különbözik, kérem próbálja újra!");
    EXPECT_TRUE(dialog.NewPassword1Edit()->text().isEmpty()) << "the edits are emptied on close";
}

// "Mégse" clicked while the focus is in a password the check would refuse closes the dialog without
// the check; Enter in the last password confirms the dialog as OK does.
TEST_F(TChangePasswordDialog, MegseChecksNothingAndEnterConfirms)
{
    // The dialog is made active so that the focus really sits in the current password when Mégse
    // is clicked. The queued handler would record any message that the check raised.
    std::vector<TShownMessage> shown;
    EXPECT_EQ(Show(plAdmin,
                   [&](TfrmChangePasswordDlg& d) {
                       QApplication::setActiveWindow(&d);
                       ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
                       d.CurrentPasswordEdit()->setFocus();
                       QTest::keyClicks(d.CurrentPasswordEdit(), "abc");
                       TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
                       QTest::mouseClick(d.CloseButton(), Qt::LeftButton);
                   }),
              mrCancel);
    EXPECT_TRUE(shown.empty()) << shown.front().text.toStdString();
    // Drops any modal script still queued before the second run.
    TfrmBaseDlg::ClearModalScripts();

    bool closedByEnter = false;
    EXPECT_EQ(Show(plAdmin,
                   [&](TfrmChangePasswordDlg& d) {
                       TypeText(d.CurrentPasswordEdit(), SuperPassword);
                       TypeText(d.NewPassword1Edit(), "enter123");
                       TypeText(d.NewPassword2Edit(), "enter123");
                       // Return in the last edit is expected to confirm the dialog. If it has not
                       // closed, the dialog is closed by hand so that ShowModal still returns and
                       // the test can fail on closedByEnter.
                       QTest::keyClick(d.NewPassword2Edit(), Qt::Key_Return);
                       closedByEnter = RunUntil([&] { return !d.isVisible(); });
                       if (!closedByEnter)
                           d.close();
                   }),
              mrOk);
    EXPECT_TRUE(closedByEnter);
    EXPECT_EQ(s_Passwords->AdminDigest(), PythonDigest("enter123"));
}
