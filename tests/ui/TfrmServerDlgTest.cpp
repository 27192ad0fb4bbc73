#include "ui/RegistryDlgTestSupport.h"

#include "Common/TEncryptionAES.h"
#include "ui/dialogs/CreateForm.h"
#include "ui/dialogs/TfrmServerDlg.h"

using namespace RegistryTest;
using namespace DlgTest;

// The server dialog on the registry's server list, opened as the registry page opens it.
class TfrmServerDlgTest : public TRegistryDlgTest
{
protected:
    void SetUp() override
    {
        TRegistryDlgTest::SetUp();
        CreateForm(frmServerDlg, nullptr, Manager());
    }
    void TearDown() override
    {
        delete frmServerDlg;
        TRegistryDlgTest::TearDown();
    }

    int Show(TEditState state, const std::function<void(TfrmBaseDlg&)>& script)
    {
        return ShowDialog(*frmServerDlg, state, script);
    }
    int Modify(const QString& uid, const std::function<void(TfrmBaseDlg&)>& script)
    {
        EXPECT_TRUE(Manager().cdsServer.Locate("UID", uid));
        EXPECT_TRUE(Manager().ModifyServer());
        return Show(esModify, script);
    }
    QString CurrentUid() { return Manager().cdsServer.FieldByName("UID").AsString(); }
    static int Port(QWidget& d) { return Child<QSpinBox>(d, "cePort")->value(); }
    static bool Hidden(QWidget& d, const char* name) { return Child(d, name)->isHidden(); }
};

// Choosing a kind for a new server shows its settings and proposes its port: the relay receiver
// 3535 with the VORNMon protocol, the cloud service 18010 with the port hidden, the API relay its
// address and port, the direct connection neither. The relay receiver saved is read back.
TEST_F(TfrmServerDlgTest, KindProposesItsPortAndIsSaved)
{
    struct TKind
    {
        QString caption;
        int port;
        bool portHidden, addressHidden, protocolHidden, accountHidden;
    };
    const std::vector<TKind> kinds{
        {"QOR.Next", 18010, true, false, true, false},
        {"Felhő", 0, false, false, true, true},
        {"Közvetlen kapcsolat", 0, true, true, true, true},
        {"VORNMON vevő", 3535, false, false, false, true},
    };
    QString uid;
    Manager().AppendServer();
    const int result = Show(esAppend, [&](TfrmBaseDlg& d) {
        uid = CurrentUid();
        EXPECT_TRUE(Child(d, "dblcServerType")->isEnabled());
        for (const TKind& kind : kinds)
        {
            SCOPED_TRACE(kind.caption.toStdString());
            Pick(d, "dblcServerType", kind.caption);
            EXPECT_EQ(Port(d), kind.port);
            EXPECT_EQ(Hidden(d, "cePort"), kind.portHidden);
            EXPECT_EQ(Hidden(d, "meAddress"), kind.addressHidden);
            EXPECT_EQ(Hidden(d, "lcProtocol"), kind.protocolHidden);
            EXPECT_EQ(Hidden(d, "meCompany"), kind.accountHidden);
            EXPECT_EQ(Hidden(d, "meUserPassword"), kind.accountHidden);
        }
        EXPECT_EQ(Child<QComboBox>(d, "lcProtocol")->currentText(), "VORNmon");
        Type(d, "dbmeName", "Site relay");
        Type(d, "meAddress", "relay.example");
        Type(d, "dbmemComment", "north");
        ClickOk(d);
    });
    EXPECT_EQ(result, mrOk);
    const QJsonArray row =
        PyRow("SELECT S.NAME, S.UID_SERVER_TYPE, S.BUILT_IN, S.COMMENT, C.ADDRESS, C.PORT, C.PROTOCOL "
              "FROM SERVER S JOIN SERVER_CONFIG_VORNMON C ON C.UID = S.UID_SERVER_CONFIG "
              "WHERE S.UID = '" +
              uid + "'");
    ASSERT_EQ(row.size(), 7);
    EXPECT_EQ(row[0].toString(), "Site relay");
    EXPECT_EQ(row[1].toString(), Registry::ServerTypeVornmon);
    EXPECT_EQ(row[2].toInt(), 0);
    EXPECT_EQ(row[3].toString(), "north");
    EXPECT_EQ(row[4].toString(), "relay.example");
    EXPECT_EQ(row[5].toInt(), 3535);
    EXPECT_EQ(row[6].toInt(), 0);
}

// A new server starts as a relay receiver: before the user chooses a kind, its port is proposed as
// for the kind chosen (3535 with the VORNMon protocol), and Enter in its name saves it so.
TEST_F(TfrmServerDlgTest, TheKindANewServerStartsWithProposesItsPort)
{
    QString uid;
    Manager().AppendServer();
    const int result = Show(esAppend, [&](TfrmBaseDlg& d) {
        uid = CurrentUid();
        EXPECT_EQ(Child<QComboBox>(d, "dblcServerType")->currentText(), "VORNMON vevő");
        EXPECT_EQ(Child<QComboBox>(d, "lcProtocol")->currentText(), "VORNmon");
        EXPECT_FALSE(Hidden(d, "cePort"));
        EXPECT_EQ(Port(d), TfrmServerDlg::VornmonPort);
        Type(d, "dbmeName", "Receiver");
        QTest::keyClick(Child(d, "dbmeName"), Qt::Key_Return);
    });
    EXPECT_EQ(result, mrOk);
    const QJsonArray row = PyRow("SELECT C.PORT, C.PROTOCOL FROM SERVER S JOIN SERVER_CONFIG_VORNMON C ON C.UID = "
                                 "S.UID_SERVER_CONFIG WHERE S.UID = '" +
                                 uid + "'");
    ASSERT_EQ(row.size(), 2);
    EXPECT_EQ(row[0].toInt(), 3535);
    EXPECT_EQ(row[1].toInt(), 0);
}

// A cloud service: the name is required, the password and its confirmation must agree, a reserved
// character cannot be typed into the address, company or user; the password is stored encrypted
// (never in the log) and the port is the proposed 18010.
TEST_F(TfrmServerDlgTest, CloudServiceAccountIsSaved)
{
    QString uid;
    Manager().AppendServer();
    const int result = Show(esAppend, [&](TfrmBaseDlg& d) {
        uid = CurrentUid();
        Pick(d, "dblcServerType", "QOR.Next");
        Type(d, "meAddress", "qor.example<");
        Type(d, "meCompany", "Acme & Co");
        Type(d, "meUserName", "installer");
        Type(d, "meUserPassword", "pa55");
        Type(d, "meUserPassword2", "pa56");
        ExpectBox();
        ClickOk(d);
        Type(d, "dbmeName", "Cloud, north");
        ExpectBox();
        ClickOk(d);
        Type(d, "meUserPassword2", "pa55");
        ClickOk(d);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(ShownTexts(), (QStringList{LangText("NameIsRequired"), LangText("PasswordsDifferrents")}));
    const QJsonArray row = PyRow("SELECT S.NAME, C.ADDRESS, C.PORT, C.COMPANY, C.USER_NAME, C.USER_PASSWORD "
                                 "FROM SERVER S JOIN SERVER_CONFIG_QORNEXT C ON C.UID = S.UID_SERVER_CONFIG "
                                 "WHERE S.UID = '" +
                                 uid + "'");
    ASSERT_EQ(row.size(), 6);
    EXPECT_EQ(row[0].toString(), "Cloud north");
    EXPECT_EQ(row[1].toString(), "qor.example");
    EXPECT_EQ(row[2].toInt(), 18010);
    EXPECT_EQ(row[3].toString(), "Acme  Co");
    EXPECT_EQ(row[4].toString(), "installer");
    EXPECT_EQ(TEncryptionAES::DecryptPassword(row[5].toString()), "pa55");
    EXPECT_FALSE(m_Log.Text().contains("pa55"));
}

// The built-in cloud server: its name, address and port cannot be edited and the comment has the
// focus; an apostrophe typed into the comment has no effect; the comment is saved, nothing else.
TEST_F(TfrmServerDlgTest, BuiltInServerKeepsNameAddressAndPort)
{
    const QJsonArray before = PyRow("SELECT S.NAME, C.ADDRESS, C.PORT FROM SERVER S JOIN SERVER_CONFIG_CLOUD C "
                                    "ON C.UID = S.UID_SERVER_CONFIG WHERE S.UID = '8AB04CAEE1'");
    ASSERT_EQ(before.size(), 3);
    bool focused = false;
    const int result = Modify(Registry::BuiltInCloudServer, [&](TfrmBaseDlg& d) {
        for (const char* name : {"dbmeName", "meAddress", "cePort", "dblcServerType", "lcProtocol"})
            EXPECT_FALSE(Child(d, name)->isEnabled()) << name;
        EXPECT_EQ(Child<QLineEdit>(d, "meAddress")->text(), before[1].toString());
        EXPECT_EQ(Port(d), 2020);
        focused = d.focusWidget() == Child(d, "dbmemComment");
        Type(d, "dbmemComment", "don't move", false);
        ClickOk(d);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_TRUE(focused);
    const QJsonArray after = PyRow("SELECT S.NAME, C.ADDRESS, C.PORT, S.COMMENT, S.BUILT_IN FROM SERVER S JOIN "
                                   "SERVER_CONFIG_CLOUD C ON C.UID = S.UID_SERVER_CONFIG WHERE S.UID = '8AB04CAEE1'");
    ASSERT_EQ(after.size(), 5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(after[i], before[i]);
    EXPECT_EQ(after[3].toString(), "dont move");
    EXPECT_EQ(after[4].toInt(), 1);
}

// The dialog opens wide enough for the built-in server's whole name, and no control is drawn over
// another, for each kind of server.
TEST_F(TfrmServerDlgTest, TheWholeNameIsShownAndNoControlCoversAnother)
{
    for (const char* uid : {Registry::BuiltInCloudServer, "S000000003"})
        Modify(uid, [&](TfrmBaseDlg& d) {
            auto* name = Child<QLineEdit>(d, "dbmeName");
            const auto cursorX = [name] { return name->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(); };
            // The text starts at the editor's left when its end is in view: nothing of it scrolled away.
            // (The editor scrolls its text as it paints.)
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
            name->end(false);
            name->repaint();
            const int start = cursorX() - name->fontMetrics().horizontalAdvance(name->text());
            name->home(false);
            name->repaint();
            EXPECT_EQ(start, cursorX()) << name->text().toStdString();
            EXPECT_EQ(OverlappingWidgets(d), QStringList());
            ClickClose(d);
        });
}

// A cloud-service password this site cannot decrypt shows empty and is kept when only the comment
// changes.
TEST_F(TfrmServerDlgTest, UndecryptableAccountPasswordIsKept)
{
    Sql("UPDATE SERVER_CONFIG_QORNEXT SET USER_PASSWORD = 'b3RoZXIgc2l0ZQ==' WHERE UID = 'C000000003';");
    QString shown = "unset";
    EXPECT_EQ(Modify("S000000003",
                     [&](TfrmBaseDlg& d) {
                         shown = Child<QLineEdit>(d, "meUserPassword")->text();
                         EXPECT_EQ(Child<QLineEdit>(d, "meCompany")->text(), "Acme");
                         Type(d, "dbmemComment", "checked");
                         ClickOk(d);
                     }),
              mrOk);
    EXPECT_TRUE(shown.isEmpty());
    const QJsonArray row =
        PyRow("SELECT C.USER_PASSWORD, S.COMMENT, C.ADDRESS, C.PORT FROM SERVER S JOIN SERVER_CONFIG_QORNEXT C "
              "ON C.UID = S.UID_SERVER_CONFIG WHERE S.UID = 'S000000003'");
    ASSERT_EQ(row.size(), 4);
    EXPECT_EQ(row[0].toString(), "b3RoZXIgc2l0ZQ==");
    EXPECT_EQ(row[1].toString(), "checked");
    EXPECT_EQ(row[2].toString(), "qor.example");
    EXPECT_EQ(row[3].toInt(), 18010);
}

// A value the server lists cannot hold (text in an INTEGER column) shows as 0 or empty; renaming the
// server keeps it in the file, and a value the user changes is still written.
TEST_F(TfrmServerDlgTest, ValuesTheListCannotHoldStayWhenTheServerIsRenamed)
{
    struct TCase
    {
        const char* server;
        const char* table;
        const char* configuration;
        const char* odd;  // SET clause of the odd values
        const char* kept; // the columns that must keep them
        QStringList expected;
    };
    const TCase cases[] = {
        {"S000000002",
         "SERVER_CONFIG_VORNMON",
         "C000000002",
         "PORT = 'x', PROTOCOL = 'yux-2'",
         "PORT, PROTOCOL",
         {"x", "yux-2"}},
        {"S000000004", "SERVER_CONFIG_CLOUD", "C000000004", "PORT = 99999999999", "PORT", {"99999999999"}},
        {"S000000003",
         "SERVER_CONFIG_QORNEXT",
         "C000000003",
         "PORT = 'p', PROTOCOL = 'q'",
         "PORT, PROTOCOL",
         {"p", "q"}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.server);
        Sql(QString("UPDATE %1 SET %2 WHERE UID = '%3';").arg(c.table, c.odd, c.configuration).toUtf8());
        Manager().Refresh();
        EXPECT_EQ(Modify(c.server,
                         [&](TfrmBaseDlg& d) {
                             Type(d, "dbmeName", QString("Renamed ") + c.server);
                             ClickOk(d);
                         }),
                  mrOk);
        const QJsonArray row = PyRow(QString("SELECT CAST(S.NAME AS TEXT), %1 FROM SERVER S JOIN %2 C ON C.UID = "
                                             "S.UID_SERVER_CONFIG WHERE S.UID = '%3'")
                                         .arg(QString(c.kept)
                                                  .replace("PORT", "CAST(C.PORT AS TEXT)")
                                                  .replace("PROTOCOL", "CAST(C.PROTOCOL AS TEXT)"),
                                              c.table, c.server));
        ASSERT_EQ(row.size(), 1 + c.expected.size());
        EXPECT_EQ(row[0].toString(), QString("Renamed ") + c.server);
        for (int i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(row[1 + i].toString(), c.expected[i]);
    }

    // A port typed by the user replaces the odd value.
    EXPECT_EQ(Modify("S000000002",
                     [&](TfrmBaseDlg& d) {
                         Child<QSpinBox>(d, "cePort")->setValue(4444);
                         ClickOk(d);
                     }),
              mrOk);
    const QJsonArray row =
        PyRow("SELECT PORT, CAST(PROTOCOL AS TEXT) FROM SERVER_CONFIG_VORNMON WHERE UID = 'C000000002'");
    ASSERT_EQ(row.size(), 2);
    EXPECT_EQ(row[0].toInt(), 4444);
    EXPECT_EQ(row[1].toString(), "yux-2");
}

// While a sqlite3 process holds a write lock, OK shows DatabaseIsLocked and the dialog stays open;
// closing it cancels the edit and the file is as it was.
TEST_F(TfrmServerDlgTest, LockedFileShowsDatabaseIsLocked)
{
    TLockHolder holder;
    ASSERT_TRUE(holder.Hold(File(), "BEGIN IMMEDIATE;"));
    const QByteArray before = Dump(File());
    bool stayedOpen = false;
    const int result = Modify("S000000001", [&](TfrmBaseDlg& d) {
        Type(d, "meAddress", "moved.example");
        ExpectBox();
        ClickOk(d);
        stayedOpen = d.isVisible() && Manager().cdsServer.Editing();
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(ShownTexts(), QStringList{LangText("DatabaseIsLocked")});
    EXPECT_EQ(Dump(File()), before);
    EXPECT_FALSE(Manager().cdsServer.Editing() || Manager().cdsServerConfigVornmon.Editing());
    ASSERT_TRUE(holder.Release());
    EXPECT_EQ(PyRow("SELECT ADDRESS FROM SERVER_CONFIG_VORNMON WHERE UID = 'C000000001'"), QJsonArray{"vm.example"});
}
