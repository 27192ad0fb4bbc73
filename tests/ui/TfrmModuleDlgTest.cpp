#include "ui/RegistryDlgTestSupport.h"

#include "Common/TEncryptionAES.h"
#include "ui/dialogs/CreateForm.h"
#include "ui/dialogs/TfrmModuleDlg.h"

using namespace RegistryTest;
using namespace DlgTest;

namespace
{
const char* const ModuleColumns =
    "SELECT NAME, UID_SERVER, IDENTIFIER, MAC_IDENTIFIER, PASSWORD, COMMENT, PROTOCOL FROM MODULE ";
} // namespace

// The module dialog on the registry's module list, opened as the registry page opens it.
class TfrmModuleDlgTest : public TRegistryDlgTest
{
protected:
    void SetUp() override
    {
        TRegistryDlgTest::SetUp();
        CreateForm(frmModuleDlg, nullptr, Manager());
    }
    void TearDown() override
    {
        delete frmModuleDlg;
        TRegistryDlgTest::TearDown();
    }

    TfrmModuleDlg& Dialog() { return *frmModuleDlg; }

    // Appends a module and shows the dialog, in which script acts.
    int Append(const std::function<void(TfrmBaseDlg&)>& script)
    {
        Manager().AppendModule();
        return Show(esAppend, script);
    }
    int Modify(const QString& uid, const std::function<void(TfrmBaseDlg&)>& script)
    {
        EXPECT_TRUE(Manager().cdsModule.Locate("UID", uid));
        EXPECT_TRUE(Manager().ModifyModule());
        return Show(esModify, script);
    }
    int Show(TEditState state, const std::function<void(TfrmBaseDlg&)>& script)
    {
        return ShowDialog(Dialog(), state, script);
    }
    QString NewUid() { return Manager().cdsModule.FieldByName("UID").AsString(); }
};

// A YUX relay module saved with its group code and identifier gets the six characters in
// IDENTIFIER (typed in lower case, stored in upper case); opened again, they are split back into the
// two editors. An identifier without group code is refused with GroupIdentifierRequired, a group
// code of two characters with WrongGroupIdentifierWarning.
TEST_F(TfrmModuleDlgTest, YuxIdentifierIsJoinedAndSplitAgain)
{
    QString uid;
    const int result = Append([&](TfrmBaseDlg& d) {
        uid = NewUid();
        Pick(d, "dblcServer", "Relay YUX");
        EXPECT_FALSE(Child(d, "meYuxGroupIdentifier")->isHidden());
        EXPECT_TRUE(Child(d, "meUdpModuleIp")->isHidden());
        EXPECT_TRUE(Child(d, "dblcProtocol")->isHidden());
        Type(d, "dbteName", "Shop");
        Type(d, "meYuxIdentifier", "2cd");
        ExpectBox();
        ClickOk(d);
        EXPECT_TRUE(d.isVisible());
        Type(d, "meYuxGroupIdentifier", "1ag"); // "g" cannot be typed
        EXPECT_EQ(Child<QLineEdit>(d, "meYuxGroupIdentifier")->text(), "1A");
        ExpectBox();
        ClickOk(d);
        Type(d, "meYuxGroupIdentifier", "b", false);
        ClickOk(d);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(ShownTexts(),
              (QStringList{LangText("GroupIdentifierRequired"), LangText("WrongGroupIdentifierWarning")}));
    const QJsonArray row = PyRow(QString(ModuleColumns) + "WHERE UID = '" + uid + "'");
    ASSERT_EQ(row.size(), 7);
    EXPECT_EQ(row[0].toString(), "Shop");
    EXPECT_EQ(row[1].toString(), "S000000002");
    EXPECT_EQ(row[2].toString(), "1AB2CD");
    EXPECT_TRUE(Empty(row[3]));
    EXPECT_TRUE(Empty(row[4]));
    EXPECT_FALSE(Manager().cdsModule.Editing());

    QStringList shown;
    EXPECT_EQ(Modify(uid,
                     [&](TfrmBaseDlg& d) {
                         shown << Child<QLineEdit>(d, "meYuxGroupIdentifier")->text()
                               << Child<QLineEdit>(d, "meYuxIdentifier")->text();
                         EXPECT_FALSE(Child<QComboBox>(d, "dblcServer")->isEnabled());
                         ClickClose(d);
                     }),
              mrCancel);
    EXPECT_EQ(shown, (QStringList{"1AB", "2CD"}));
    EXPECT_EQ(Dialog().EditState(), esBrowse);
}

// A module addressed by its MAC address (through the built-in cloud server, the new module's
// default) is saved with the MAC in MAC_IDENTIFIER alone and an empty IDENTIFIER; with both password
// editors left empty its PASSWORD is empty. Name and identifier are required first; an apostrophe
// typed into the name or the comment has no effect.
TEST_F(TfrmModuleDlgTest, MacModuleIsSavedWithEmptyIdentifierAndPassword)
{
    QString uid;
    const int result = Append([&](TfrmBaseDlg& d) {
        uid = NewUid();
        EXPECT_TRUE(Child(d, "meYuxIdentifier")->isHidden());
        EXPECT_EQ(Child<QLineEdit>(d, "mePassword1")->echoMode(), QLineEdit::Password);
        EXPECT_EQ(Child<QLineEdit>(d, "mePassword2")->echoMode(), QLineEdit::Password);
        ExpectBox();
        ClickOk(d);
        Type(d, "dbteName", "O'Brien's shop");
        ExpectBox();
        ClickOk(d);
        Type(d, "dbmeMacIdentifier", "00:1a:2B:3c:4d:5e");
        Type(d, "dbmemComment", "don't");
        ClickOk(d);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(ShownTexts(), (QStringList{LangText("NameIsRequired"), LangText("IdentifierRequired")}));
    const QJsonArray row = PyRow(QString(ModuleColumns) + "WHERE UID = '" + uid + "'");
    ASSERT_EQ(row.size(), 7);
    EXPECT_EQ(row[0].toString(), "OBriens shop");
    EXPECT_EQ(row[1].toString(), Registry::BuiltInCloudServer);
    EXPECT_TRUE(Empty(row[2]));
    EXPECT_EQ(row[3].toString(), "00:1a:2B:3c:4d:5e");
    EXPECT_TRUE(Empty(row[4]));
    EXPECT_EQ(row[5].toString(), "dont");
}

// A direct-connection module keeps its IP address in IDENTIFIER; passwords that differ are refused;
// a typed password is stored in its encrypted form, which the dialog shows decrypted next time.
TEST_F(TfrmModuleDlgTest, DirectModulePasswordIsEncrypted)
{
    QString uid;
    const int result = Append([&](TfrmBaseDlg& d) {
        uid = NewUid();
        Pick(d, "dblcServer", "Alapértelmezett");
        EXPECT_FALSE(Child(d, "meUdpModuleIp")->isHidden());
        Type(d, "dbteName", "Gate");
        Type(d, "meUdpModuleIp", "10.0.0.300"); // the last "0" cannot be typed
        EXPECT_EQ(Child<QLineEdit>(d, "meUdpModuleIp")->text(), "10.0.0.30");
        Type(d, "mePassword1", "secret1");
        Type(d, "mePassword2", "secret2");
        ExpectBox();
        ClickOk(d);
        Type(d, "mePassword2", "secret1");
        ClickOk(d);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(ShownTexts(), QStringList{LangText("NewPasswordsDifferrents")});
    const QJsonArray row = PyRow(QString(ModuleColumns) + "WHERE UID = '" + uid + "'");
    ASSERT_EQ(row.size(), 7);
    EXPECT_EQ(row[2].toString(), "10.0.0.30");
    EXPECT_NE(row[4].toString(), "secret1");
    EXPECT_EQ(TEncryptionAES::DecryptPassword(row[4].toString()), "secret1");
    EXPECT_FALSE(m_Log.Text().contains("secret1"));

    QString shown;
    Modify(uid, [&](TfrmBaseDlg& d) {
        shown = Child<QLineEdit>(d, "mePassword1")->text();
        ClickClose(d);
    });
    EXPECT_EQ(shown, "secret1");
}

// A stored password this site cannot decrypt shows empty; saving a change of the comment keeps it
// as stored. Typing a password replaces it.
TEST_F(TfrmModuleDlgTest, UndecryptablePasswordIsKeptUnlessRetyped)
{
    Sql("INSERT INTO MODULE(UID,NAME,UID_MODULE_TYPE,UID_SERVER,IDENTIFIER,MAC_IDENTIFIER,PASSWORD,PROTOCOL) VALUES "
        "('M000000001','Kept','C65D5A2948','S000000004','','00:11:22:33:44:55','b3RoZXIgc2l0ZQ==',0);");
    QString shown = "unset";
    EXPECT_EQ(Modify("M000000001",
                     [&](TfrmBaseDlg& d) {
                         shown = Child<QLineEdit>(d, "mePassword1")->text();
                         Type(d, "dbmemComment", "checked");
                         ClickOk(d);
                     }),
              mrOk);
    EXPECT_TRUE(shown.isEmpty());
    QJsonArray row = PyRow(QString(ModuleColumns) + "WHERE UID = 'M000000001'");
    ASSERT_EQ(row.size(), 7);
    EXPECT_EQ(row[4].toString(), "b3RoZXIgc2l0ZQ==");
    EXPECT_EQ(row[5].toString(), "checked");
    EXPECT_TRUE(Empty(row[2]));

    EXPECT_EQ(Modify("M000000001",
                     [&](TfrmBaseDlg& d) {
                         Type(d, "mePassword1", "new");
                         Type(d, "mePassword2", "new");
                         ClickOk(d);
                     }),
              mrOk);
    row = PyRow(QString(ModuleColumns) + "WHERE UID = 'M000000001'");
    ASSERT_EQ(row.size(), 7);
    EXPECT_EQ(TEncryptionAES::DecryptPassword(row[4].toString()), "new");
}

// While a sqlite3 process holds a write lock, OK shows DatabaseIsLocked and the dialog stays open
// with the row in edit; any other failure of the save is shown with its reason in the user's
// language, the registry's own message going to the log. Cancelling then leaves the file and the
// list as they were.
TEST_F(TfrmModuleDlgTest, FailedSaveIsShownAndChangesNothing)
{
    Sql("INSERT INTO MODULE(UID,NAME,UID_MODULE_TYPE,UID_SERVER,IDENTIFIER,MAC_IDENTIFIER,PROTOCOL) VALUES "
        "('M000000001','Before','C65D5A2948','S000000004','','00:11:22:33:44:55',0);"
        "CREATE TRIGGER refuse BEFORE UPDATE OF COMMENT ON MODULE WHEN NEW.COMMENT = 'refused' "
        "BEGIN SELECT RAISE(ABORT, 'comment refused by the site'); END;");
    TLockHolder holder;
    ASSERT_TRUE(holder.Hold(File(), "BEGIN IMMEDIATE;"));
    const QByteArray before = Dump(File());
    bool stayedOpen = false;
    const int result = Modify("M000000001", [&](TfrmBaseDlg& d) {
        Type(d, "dbteName", "After");
        ExpectBox();
        ClickOk(d);
        stayedOpen = d.isVisible() && Manager().cdsModule.Editing();
        ASSERT_TRUE(holder.Release());
        Type(d, "dbmemComment", "refused");
        ExpectBox();
        ClickOk(d);
        stayedOpen = stayedOpen && d.isVisible();
        ClickClose(d);
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(m_Shown.size(), 2u);
    EXPECT_EQ(m_Shown[0].type, mtWarning);
    EXPECT_EQ(m_Shown[0].text, LangText("DatabaseIsLocked"));
    EXPECT_EQ(m_Shown[1].type, mtError);
    EXPECT_EQ(m_Shown[1].text, "A mentés sikertelen!\n(A modulnyilvántartás írása nem sikerült.)");
    EXPECT_EQ(m_Log.Count("actOKExecute (frmModuleDlg)", "comment refused by the site"), 1);
    EXPECT_EQ(Dump(File()), before);
    EXPECT_FALSE(Manager().cdsModule.Editing());
    ASSERT_TRUE(Manager().cdsModule.Locate("UID", "M000000001"));
    EXPECT_EQ(Manager().cdsModule.FieldByName("NAME").AsString(), "Before");
}
