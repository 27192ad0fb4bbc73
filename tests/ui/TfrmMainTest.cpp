#include "ui/frame/TfrmMain.h"
#include "Common/CommonHelpers.h"
#include "MainWindowLookup.h"
#include "UiTestSupport.h"
#include "connection/TConnectionManager.h"
#include "data/TdmMain.h"
#include "data/TdmStatus.h"
#include "platform/TLanguageManager.h"
#include "platform/TMemDataModel.h"
#include "platform/TSourceTable.h"
#include "support/FastTimings.h"
#include "support/FileMode.h"
#include "support/TempFolders.h"
#include "ui/dialogs/TfrmMessageDlg.h"
#include "ui/dialogs/TfrmTimeSyncDlg.h"
#include "ui/frame/TMainClosing.h"
#include "ui/frame/TMainFields.h"
#include "ui/frame/TMainLayout.h"
#include "ui/frame/TMainRules.h"
#include "ui/frame/TMessageUiLink.h"
#include "ui/pages/TChannelsPage.h"
#include "ui/pages/TGeneralSettingsPage.h"
#include "ui/pages/TMainPage.h"
#include "ui/widgets/TFieldBinding.h"
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

#include "MainWindowFixture.h"

// The window opens on the connection page with its four navigation groups, twenty pages, the two
// toolbars and the caption of the program's major version.
TEST_F(TMainWindowFixture, OpensWithItsFrame)
{
    TfrmMain& w = Window();
    EXPECT_EQ(w.Navigation()->topLevelItemCount(), 4);
    EXPECT_EQ(w.Navigation()->width(), 200);
    EXPECT_EQ(w.Pages()->count(), 20);
    EXPECT_EQ(PageIds::Name(w.ActivePage()), "tsConnectionParameters");
    EXPECT_EQ(w.windowTitle(), "Quarl4 Kandros v2");
    EXPECT_EQ(w.DockPanel()->features(), QDockWidget::NoDockWidgetFeatures);
    auto* bar = w.findChild<QToolBar*>("barMain");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->actions().first()->objectName(), "actConnect");
    EXPECT_EQ(bar->actions().last()->objectName(), "actAbout");
    auto* modes = w.findChild<QToolBar*>("barConnectionParameters");
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes->actions().size(), 5);
    EXPECT_TRUE(ActionNamed(w, "actSetConnectionModeUSB")->isChecked());
    ActionNamed(w, "actSetConnectionModeUDP")->setChecked(true);
    EXPECT_FALSE(ActionNamed(w, "actSetConnectionModeUSB")->isChecked());
    auto* password = w.findChild<QLineEdit*>("meAdminPassword");
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    for (const char* name : {"lcConnectionParameters", "lcOtherSettings", "lcInputEvents", "lcServers"})
        EXPECT_NE(w.Pages()->findChild<QWidget*>(name), nullptr) << name;

    // A navigation action shows its page; a hidden action hides its navigation item.
    ActionNamed(w, "actEvents")->trigger();
    EXPECT_EQ(PageIds::Name(w.ActivePage()), "tsEvents");
    EXPECT_EQ(ActionNamed(w, "actSaveToFile")->isVisible(), true);
    ActionNamed(w, "actSettings")->trigger();
    EXPECT_TRUE(ActionNamed(w, "actResetLayout")->isVisible());
    EXPECT_FALSE(ActionNamed(w, "actSaveToFile")->isVisible());
}

// Ctrl+0 moves to the next language (round) when languages may be switched and is swallowed
// either way; Ctrl+1 is no shortcut and reaches the editor; the caption stays the program's.
TEST_F(TMainWindowFixture, CtrlZeroCyclesLanguagesAndCtrlOneReachesTheEditor)
{
    TfrmMain& w = Window();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    TMemData& languages = dmMain->mdLanguages;
    while (languages.RecordCount() < 2)
    {
        languages.Append();
        languages.FieldByName("LOCALE_ID").SetAsInteger(1033 + languages.RecordCount());
        languages.FieldByName("NAME").SetAsString(QString("Language %1").arg(languages.RecordCount()));
        languages.Post();
    }
    languages.First();
    auto* password = w.findChild<QLineEdit*>("meAdminPassword");
    password->setFocus();
    // The keys the editor itself gets.
    struct TKeys : QObject
    {
        QList<QKeyCombination> Seen;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress)
                Seen << static_cast<QKeyEvent*>(event)->keyCombination();
            return false;
        }
    } keys;
    password->installEventFilter(&keys);

    dmMain->SetSetting("MULTILANGUAGE", false);
    QTest::keyClick(password, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(languages.RecNo(), 1) << "switching is off";
    dmMain->SetSetting("MULTILANGUAGE", true);
    for (int press = 1; press <= languages.RecordCount(); ++press)
    {
        QTest::keyClick(password, Qt::Key_0, Qt::ControlModifier);
        EXPECT_EQ(languages.RecNo(), press % languages.RecordCount() + 1) << press;
        EXPECT_EQ(w.windowTitle(), "Quarl4 Kandros v2");
    }
    EXPECT_FALSE(keys.Seen.contains(QKeyCombination(Qt::ControlModifier, Qt::Key_0))) << "Ctrl+0 is swallowed";
    EXPECT_EQ(password->text(), "");

    QTest::keyClick(password, Qt::Key_1, Qt::ControlModifier);
    EXPECT_TRUE(keys.Seen.contains(QKeyCombination(Qt::ControlModifier, Qt::Key_1)));
    QTest::keyClick(password, Qt::Key_1);
    EXPECT_EQ(password->text(), "1");
    password->removeEventFilter(&keys);
}

// The disconnect a refused password calls for runs once per connection, however often the
// connected state is shown again before the manager has ended the link.
TEST_F(TMainWindowFixture, RefusedPasswordDisconnectsOnce)
{
    TfrmMain& w = Window();
    int disconnects = 0;
    QObject::connect(&w, &TfrmMain::DisconnectRequested, [&] { ++disconnects; });
    dmMain->SetSetting("AUTHENTICATION_FAILED", true);
    for (int tick = 0; tick < 5; ++tick)
        w.Modes().SetConnected(true);
    EXPECT_EQ(disconnects, 1);
    w.Modes().SetConnected(false);
    w.Modes().SetConnected(true);
    EXPECT_EQ(disconnects, 2);
}

// The message box that says the module refused the password stays until the user closes it,
// although the connected state changes twice under it (connected, then the disconnect the refusal
// calls for); any other change of the connected state closes an open box.
TEST_F(TMainWindowFixture, RefusedPasswordMessageStaysOverTheConnectAndTheDisconnect)
{
    TfrmMain& w = Window();
    TMessageDialogFixture messages(&w);
    int disconnects = 0;
    QObject::connect(&w, &TfrmMain::DisconnectRequested, [&] { ++disconnects; });
    dmMain->SetSetting("AUTHENTICATION_FAILED", true);
    std::vector<TShownMessage> shown;
    bool openAfterConnect = false;
    bool openAfterDisconnect = false;
    TMessageDialogFixture::QueueRecord(shown, [&](TfrmMessageDlg& box) {
        w.Modes().SetConnected(true);
        openAfterConnect = box.isVisible();
        w.Modes().SetConnected(false);
        openAfterDisconnect = box.isVisible();
        box.done(mrOk);
    });
    frmMessageDlg->ShowError(&w, "A megadott jelszó nem megfelelő!");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(disconnects, 1);
    EXPECT_TRUE(openAfterConnect);
    EXPECT_TRUE(openAfterDisconnect);

    dmMain->SetSetting("AUTHENTICATION_FAILED", false);
    bool openAfterOtherConnect = true;
    TMessageDialogFixture::QueueRecord(shown, [&](TfrmMessageDlg& box) {
        w.Modes().SetConnected(true);
        openAfterOtherConnect = box.isVisible();
        if (box.isVisible())
            box.done(mrOk);
    });
    frmMessageDlg->ShowError(&w, "other");
    EXPECT_FALSE(openAfterOtherConnect);
}

// The period validator is forced when a channel's protocol or force value changes, never on a
// mode change (inside a message box the mode changes at every open and close).
TEST_F(TMainWindowFixture, ChannelPeriodIsValidatedOnlyWhenTheProtocolChanges)
{
    TfrmMain& w = Window();
    auto* proto = w.findChild<TLookupCombo*>("dblcIpcProto2");
    auto* period = w.findChild<QLineEdit*>("dbceIpcLfq2");
    ASSERT_TRUE(proto && period);
    SetProperty("IPC2:CFG.PROTO", "SIA IP");
    SetProperty("IPC2:CFG.LFQ.DISPLAY", 90);
    EXPECT_EQ(period->text().toStdString(), "90");
    const int before = w.MainPages().Channels()->ForcedValidations();
    w.SetFormMode(fmDisabled);
    w.SetFormMode(fmDisconnected);
    w.Modes().SetConnected(true);
    EXPECT_EQ(w.MainPages().Channels()->ForcedValidations(), before);
    EXPECT_EQ(period->text().toStdString(), "90");
    SetProperty("IPC2:CFG.PROTO", "YUX");
    EXPECT_EQ(proto->EditValue(), "YUX");
    EXPECT_EQ(proto->currentText(), "YUX");
    EXPECT_EQ(w.MainPages().Channels()->ForcedValidations(), before + 1);
    EXPECT_EQ(period->text().toStdString(), "120");
    EXPECT_EQ(Property("IPC2:CFG.LFQ.DISPLAY").toStdString(), "120") << "the corrected period is stored";
    EXPECT_FALSE(w.findChild<QWidget*>("lidbcbbInternetProtokol2")->isHidden());
    EXPECT_TRUE(w.findChild<QWidget*>("lidbmeIpc2crk")->isHidden());
    w.SetFormMode(fmDisabled);
    w.SetFormMode(fmConnected);
    EXPECT_EQ(w.MainPages().Channels()->ForcedValidations(), before + 1);
}

// Editors show the stored values and store what is entered: text when the editor is left, the
// key of the row picked in a look-up list.
TEST_F(TMainWindowFixture, EditorsAreBoundToTheTables)
{
    TfrmMain& w = Window();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ActionNamed(w, "actChannels")->trigger();
    auto* name = w.findChild<QLineEdit*>("dbmeIpcName1");
    SetProperty("IPC1:CFG.NAME", "Center");
    EXPECT_EQ(name->text(), "Center");
    name->setFocus();
    name->setText("Backup");
    w.findChild<QLineEdit*>("dbmeIpcIp1")->setFocus();
    EXPECT_EQ(Property("IPC1:CFG.NAME").toStdString(), "Backup");

    auto* force = w.findChild<TLookupCombo*>("dblcIpc3Force");
    ASSERT_GT(force->count(), 1);
    force->setCurrentIndex(1);
    emit force->activated(1);
    EXPECT_EQ(Property("IPC3:CFG.FORCE"), force->EditValue());
    EXPECT_FALSE(force->EditValue().isEmpty());

    // A settings field: the connection page's group code.
    dmMain->SetSetting("YUX_GROUP_IDENTIFIER", "A1B");
    EXPECT_EQ(w.findChild<QLineEdit*>("dbmeYuxGroupIdentifier")->text(), "A1B");
}

// Every control of the field table exists on its page once, and every bound one is bound to its field.
TEST_F(TMainWindowFixture, EveryFieldIsBound)
{
    TfrmMain& w = Window();
    for (const MainFields::TFieldDef& def : MainFields::Fields())
    {
        const auto editors = w.findChildren<QWidget*>(def.Control);
        ASSERT_EQ(editors.size(), 1) << def.Control.toStdString();
        EXPECT_NE(w.findChild<QWidget*>(def.Item()), nullptr) << def.Item().toStdString();
        // Fields of a data module's own table are bound when that module exists.
        if (def.Source == MainFields::TFieldSource::None ||
            (def.Source == MainFields::TFieldSource::Table && !MainFields::LookupTable(def.Table)))
            continue;
        EXPECT_NE(w.Binder().BoundTable(editors.first()), nullptr) << def.Control.toStdString();
        EXPECT_EQ(w.Binder().BoundField(editors.first()), def.Field);
    }
}

// An entry its validator refuses is not stored, the user is told why, and the close steps are
// skipped while it stands.
TEST_F(TMainWindowFixture, RefusedEntryKeepsTheStoredValueAndSkipsTheClose)
{
    TfrmMain& w = Window();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ActionNamed(w, "actGeneralSettings")->trigger();
    SetProperty("IPC:CFG.UC", "12AB");
    auto* userCode = w.findChild<QLineEdit*>("dbmeIpcUC");
    ASSERT_EQ(userCode->text(), "12AB");
    // The message box tells why; each refusal shows it once.
    TfrmMessageDlg box(&w, &w);
    frmMessageDlg = &box;
    QStringList told;
    const auto answer = [&] {
        TfrmBaseDlg::QueueModalScript([&](TfrmBaseDlg&) {
            told << box.MessageText();
            QTest::mouseClick(box.CloseButton(), Qt::LeftButton);
        });
    };
    userCode->setFocus();
    userCode->setText("12");
    answer();
    w.findChild<QLineEdit*>("dbmeIpcSiaId")->setFocus();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(LangText("InvalidIdentifier").left(10))) << told.first().toStdString();
    EXPECT_EQ(Property("IPC:CFG.UC").toStdString(), "12AB") << "the refused entry is not stored";
    EXPECT_EQ(userCode->text().toStdString(), "12") << "the entry stays for the user to correct";

    // Closing with the refused entry focused: nothing of the close runs.
    userCode->setFocus();
    QFile::remove(MainLayout::VersionsFile());
    dmMain->SetSetting("SAVE_LAYOUT", true);
    answer();
    w.close();
    EXPECT_EQ(told.size(), 2);
    EXPECT_FALSE(QFile::exists(MainLayout::VersionsFile())) << "no layout written";
    EXPECT_EQ(Property("IPC:CFG.UC").toStdString(), "12AB");

    EXPECT_FALSE(w.isVisible()) << "the window still closes";

    // Corrected, the entry is stored and the close goes through.
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    userCode->setFocus();
    userCode->setText("12CD");
    w.close();
    EXPECT_EQ(Property("IPC:CFG.UC").toStdString(), "12CD");
    EXPECT_TRUE(QFile::exists(MainLayout::VersionsFile()));
    EXPECT_EQ(told.size(), 2) << "a corrected entry shows nothing";
    frmMessageDlg = nullptr;
    QDir(MainLayout::Folder()).removeRecursively();
}

// The connection page shows the fields of the chosen connection mode; the privilege level makes
// the channel and identifier fields read-only.
TEST_F(TMainWindowFixture, ModeFieldsAndPrivileges)
{
    TConnectionManager manager([](TConnectionMode) { return std::shared_ptr<TConnector>(); }, FastManagerTiming(),
                               [] { return 2u; });
    g_ConnectionManager = &manager;
    TfrmMain& w = Window();
    EXPECT_TRUE(w.findChild<QWidget*>("limeAdminPassword")->isVisibleTo(&w));
    for (const char* item : {"lidblcYuxServer", "lidbmeUdpModuleIp", "licbStorePassword"})
        EXPECT_FALSE(w.findChild<QWidget*>(item)->isVisibleTo(&w)) << item;
    ActionNamed(w, "actSetConnectionModeUDP")->trigger();
    EXPECT_EQ(manager.ConnectionMode(), cmUDP);
    EXPECT_FALSE(dmMain->Setting("ENABLE_STATUS").AsBoolean());
    for (const char* item :
         {"lidblcUdpModuleName", "lidblcUdpServer", "lidbmeUdpModuleIp", "lidbmeUdpPassword", "licbStorePassword"})
        EXPECT_TRUE(w.findChild<QWidget*>(item)->isVisibleTo(&w)) << item;
    for (const char* item : {"limeAdminPassword", "lidblcYuxServer", "lidbmeVornApiIdentifier"})
        EXPECT_FALSE(w.findChild<QWidget*>(item)->isVisibleTo(&w)) << item;
    ActionNamed(w, "actSetConnectionModeUSB")->trigger();
    EXPECT_TRUE(w.findChild<QWidget*>("limeAdminPassword")->isVisibleTo(&w));
    EXPECT_TRUE(dmMain->Setting("ENABLE_STATUS").AsBoolean());

    struct TCase
    {
        int Level;
        bool ChannelsEditable;
        bool IdentifiersEditable;
    };
    for (const TCase& c : {TCase{1, true, false}, TCase{0, false, false}, TCase{2, true, true}})
    {
        dmMain->SetSetting("ADMIN_PASSWORD_LEVEL", c.Level);
        w.Modes().ActualizePrivileges();
        for (const char* name : {"dbmeIpcName2", "dbceIpcLfq4", "dbmeSimPin", "dbmeAPN", "dbmeSms3", "dbmeSmsForward"})
            EXPECT_EQ(!w.findChild<QLineEdit*>(name)->isReadOnly(), c.ChannelsEditable) << name << " " << c.Level;
        EXPECT_EQ(w.findChild<QWidget*>("dblcIpcProto1")->isEnabled(), c.ChannelsEditable) << c.Level;
        for (const char* name : {"dbmeIpcDid", "dbmeIpcSid", "dbmeIpcUC", "dbmeIpcSiaId"})
            EXPECT_EQ(!w.findChild<QLineEdit*>(name)->isReadOnly(), c.IdentifiersEditable) << name << " " << c.Level;
    }
    m_Window.reset();
    g_ConnectionManager = nullptr;
}

// Pages adapt to the edition: Wi-Fi hides the GSM groups and shows the Wi-Fi group; non-Pro
// hides the e-mail group.
TEST_F(TMainWindowFixture, PagesFollowTheEdition)
{
    TfrmMain& w = Window();
    dmMain->SetSetting("IS_WIFI_VERSION", true);
    dmMain->SetSetting("IS_PRO_VERSION", false);
    ActionNamed(w, "actGeneralSettings")->trigger();
    EXPECT_FALSE(w.findChild<QWidget*>("lgInternet")->isVisibleTo(&w));
    EXPECT_TRUE(w.findChild<QWidget*>("lgWifi")->isVisibleTo(&w));
    ActionNamed(w, "actChannels")->trigger();
    EXPECT_FALSE(w.findChild<QWidget*>("lgSMS")->isVisibleTo(&w));
    EXPECT_FALSE(w.findChild<QWidget*>("lgEmail")->isVisibleTo(&w));
    dmMain->SetSetting("IS_WIFI_VERSION", false);
    dmMain->SetSetting("IS_PRO_VERSION", true);
    ActionNamed(w, "actChannels")->trigger();
    EXPECT_TRUE(w.findChild<QWidget*>("lgSMS")->isVisibleTo(&w));
    EXPECT_TRUE(w.findChild<QWidget*>("lgEmail")->isVisibleTo(&w));
}

namespace
{
// The status data module over the main tables, as the program's dmStatusAndDebug while it lives.
struct TStatusModule
{
    TStatusModule()
    {
        status.SetMainTables(&dmMain->mdSettings, &dmMain->mdModuleProperties);
        status.Init();
        dmStatusAndDebug = &status;
    }
    ~TStatusModule() { dmStatusAndDebug = nullptr; }
    TStatusModule(const TStatusModule&) = delete;
    TStatusModule& operator=(const TStatusModule&) = delete;

    QTemporaryDir logs;
    TdmStatusAndDebug status{logs.path(), TStatusLinkInfo{[] { return cmUSB; }, [] { return 4; }}};
};

TfrmMain& OnTheStatusPageConnected(TfrmMain& window)
{
    ActionNamed(window, "actModuleStatus")->trigger();
    window.Modes().SetConnected(true);
    return window;
}
} // namespace

// With the status data module: the module's status switches the arm and output actions, and the
// followed-events grid shows the channel columns of the configured channels.
TEST_F(TMainWindowFixture, StatusValuesAndEventColumns)
{
    TStatusModule module;
    TdmStatusAndDebug& status = module.status;
    TfrmMain& w = OnTheStatusPageConnected(Window());
    const auto setStatus = [&status](const char* name, const QVariant& value) {
        SetField(status.mdModuleStatus, name, value);
    };
    struct TCase
    {
        QVariant Arm, Ade, Rel1;
        bool ArmEnabled, Output1Enabled;
    };
    for (const TCase& c : {TCase{QVariant(), QVariant(), QVariant(), false, false}, TCase{0, 1, 0, true, true},
                           TCase{1, 0, QVariant(), false, false}})
    {
        setStatus("ARM", c.Arm);
        setStatus("ADE", c.Ade);
        setStatus("REL1", c.Rel1);
        w.SetActionsEnableds();
        EXPECT_EQ(ActionNamed(w, "actArm")->isEnabled(), c.ArmEnabled) << c.Arm.toString().toStdString();
        EXPECT_EQ(ActionNamed(w, "actOutputManualControl1")->isEnabled(), c.Output1Enabled);
    }
    // The status data module asks for the captions when the arm state changes.
    TMessageUiLink link;
    setStatus("ARM", 0);
    link.SetArmAndOutputCaptions();
    EXPECT_EQ(ActionNamed(w, "actArm")->text().toStdString(), "Élesítés");
    setStatus("ARM", 1);
    link.SetArmAndOutputCaptions();
    EXPECT_EQ(ActionNamed(w, "actArm")->text().toStdString(), "Hatástalanítás");

    SetProperty("SMSC3:CFG.PHNR", "+3612345678");
    SetProperty("IPC1:CFG.IP", "10.0.0.1");
    ActionNamed(w, "actEvents")->trigger();
    QTableView* events = GridNamed(w, "gtvEvents");
    auto* model = SourceTable(events->model());
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(events->isColumnHidden(model->ColumnOfField("S3")));
    EXPECT_TRUE(events->isColumnHidden(model->ColumnOfField("S1")));
    EXPECT_FALSE(events->isColumnHidden(model->ColumnOfField("M1")));
    EXPECT_TRUE(events->isColumnHidden(model->ColumnOfField("M2")));
    EXPECT_TRUE(events->isColumnHidden(model->ColumnOfField("P1"))) << "not Pro";
    m_Window.reset();
    dmStatusAndDebug = nullptr;
}

// The field handlers: the user-code warning follows the entered code, the cloud switch enables the
// QR code, the address type shows the static IP group.
TEST_F(TMainWindowFixture, FieldHandlers)
{
    TfrmMain& w = Window();
    dmMain->SetSetting("IS_PRO_VERSION", true);
    ActionNamed(w, "actGeneralSettings")->trigger();
    SetProperty("IPC:CFG.UC", "");
    EXPECT_FALSE(w.findChild<QWidget*>("lilblUserCodeForCidRequired")->isHidden());
    w.findChild<QLineEdit*>("dbmeIpcUC")->setText("12");
    EXPECT_TRUE(w.findChild<QWidget*>("lilblUserCodeForCidRequired")->isHidden());

    w.Modes().SetConnected(true);
    ActionNamed(w, "actAppids")->trigger();
    for (const char* cloud : {"NET", "OFF", "NET"})
    {
        SetProperty("REM:IPR1.IP.DISPLAY", cloud);
        EXPECT_EQ(w.findChild<TLookupCombo*>("dblcEnableCloud")->EditValue().toStdString(), cloud);
        EXPECT_EQ(ActionNamed(w, "actGenerateQrCode")->isEnabled(), QString(cloud) == "NET") << cloud;
    }

    auto* addressType = w.findChild<TLookupCombo*>("dblcIs");
    addressType->SetKeyValue(1);
    EXPECT_FALSE(w.findChild<QWidget*>("lgStaticIP")->isHidden());
    addressType->SetKeyValue(0);
    EXPECT_TRUE(w.findChild<QWidget*>("lgStaticIP")->isHidden());
}

// The bound of the close's wait is read from the settings file; a missing or wrong key keeps it.
TEST(TMainWindowCloseWait, BoundIsASetting)
{
    const QString file = QDir::temp().filePath("closewait-test.ini");
    struct TCase
    {
        const char* Content;
        int Expected;
    };
    for (const TCase& c : {TCase{"[UI]\nCloseWaitMs=2500\n", 2500}, TCase{"[UI]\nCloseWaitMs=soon\n", 2500},
                           TCase{"[UI]\nLanguage=1038\n", 2500}, TCase{"[UI]\nCloseWaitMs=0\n", 0}})
    {
        QFile ini(file);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(c.Content);
        ini.close();
        TMainClosing::ReadCloseWaitSetting(file);
        EXPECT_EQ(TMainClosing::CloseWaitMs(), c.Expected) << c.Content;
    }
    QFile::remove(file);
    TMainClosing::SetCloseWaitMs(TMainClosing::DefaultCloseWaitMs);
}

// Switched off by a dialog: the window itself stays enabled, navigation and pages do not; the
// managed actions come back as the rules say, and Disabled cannot be cleared inside the pair.
TEST_F(TMainWindowFixture, DisabledWindowAndTheActionPair)
{
    TfrmMain& w = Window();
    dmMain->SetSetting("ENABLE_WRITE", false);
    // A hidden action reads as disabled: the rules are watched on a page that shows reading.
    ActionNamed(w, "actChannels")->trigger();
    w.Modes().SetConnected(true);
    EXPECT_TRUE(ActionNamed(w, "actDisconnect")->isEnabled());
    w.SetFormMode(fmDisabled);
    w.DisableActions();
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(w.Navigation()->isEnabled() && w.centralWidget()->isEnabled());
    EXPECT_FALSE(ActionNamed(w, "actRead")->isEnabled());
    w.SetDisabled(false);
    EXPECT_TRUE(w.Disabled());
    w.SetActionsEnableds();
    EXPECT_FALSE(ActionNamed(w, "actRead")->isEnabled()) << "a rule pass inside the pair keeps it off";
    w.EnableActions();
    w.SetFormMode(fmConnected);
    EXPECT_FALSE(w.Disabled());
    EXPECT_TRUE(ActionNamed(w, "actRead")->isEnabled());
    EXPECT_FALSE(ActionNamed(w, "actWrite")->isEnabled()) << "no full read yet";
    EXPECT_TRUE(w.centralWidget()->isEnabled());
}

// Under a dialog the toolbar shows the managed actions off, as they are, whatever changes under it:
// neither a module that may now be armed ("Élesítés") nor a lost link ("Kapcsolódás") switches one
// on, nor the pages; the dialog closed, the rules give every state.
TEST_F(TMainWindowFixture, ActionsStayOffUnderADialogWhateverChangesUnderIt)
{
    TStatusModule module;
    TdmStatusAndDebug& status = module.status;
    TfrmMain& w = OnTheStatusPageConnected(Window());
    SetField(status.mdModuleStatus, "ARM", 0);
    SetField(status.mdModuleStatus, "ADE", 0);
    w.SetActionsEnableds();
    QAction* connect = ActionNamed(w, "actConnect");
    QAction* arm = ActionNamed(w, "actArm");
    ASSERT_FALSE(connect->isEnabled());
    ASSERT_FALSE(arm->isEnabled());
    TfrmTimeSyncDlg dialog(&w, &w);
    bool armUnder = true;
    bool connectUnder = true;
    bool pagesUnder = true;
    TfrmBaseDlg::QueueModalScript([&](TfrmBaseDlg& shown) {
        SetField(status.mdModuleStatus, "ADE", 1);
        w.SetActionsEnableds();
        armUnder = arm->isEnabled();
        w.Modes().SetConnected(false);
        connectUnder = connect->isEnabled();
        pagesUnder = w.centralWidget()->isEnabled();
        shown.done(mrCancel);
    });
    dialog.ShowModal(&w);
    EXPECT_FALSE(armUnder) << "Élesítés under the dialog";
    EXPECT_FALSE(connectUnder) << "Kapcsolódás under the dialog";
    EXPECT_FALSE(pagesUnder);
    EXPECT_TRUE(connect->isEnabled()) << "the link is lost: Kapcsolódás once the dialog is closed";
    EXPECT_TRUE(w.centralWidget()->isEnabled());
}

// A Wi-Fi module hides the voice and SMS-command pages and falls back to the connection page; a
// non-PRO module hides the camera and mobile-device pages.
TEST_F(TMainWindowFixture, EditionHidesPagesAndFallsBack)
{
    TfrmMain& w = Window();
    dmMain->SetSetting("IS_PRO_VERSION", true);
    ActionNamed(w, "actVoiceCaptions")->trigger();
    ASSERT_EQ(PageIds::Name(w.ActivePage()), "tsVoiceCaptions");
    dmMain->SetSetting("IS_WIFI_VERSION", true);
    w.Modes().SetActionsVisibilities();
    EXPECT_EQ(PageIds::Name(w.ActivePage()), "tsConnectionParameters");
    EXPECT_FALSE(ActionNamed(w, "actVoiceCaptions")->isVisible());
    EXPECT_FALSE(ActionNamed(w, "actUevCfg")->isVisible());
    EXPECT_TRUE(ActionNamed(w, "actIpCam")->isVisible());
    dmMain->SetSetting("IS_PRO_VERSION", false);
    w.Modes().SetActionsVisibilities();
    EXPECT_FALSE(ActionNamed(w, "actIpCam")->isVisible());
    EXPECT_FALSE(ActionNamed(w, "actAppids")->isVisible());
}

// The window's own state (connection, privilege level, ENABLE_WRITE, page, progress window) decides
// the states of its actions: read and write only on a configuration page while connected, write
// only with ENABLE_WRITE, import at level 2 and export at level 1 too, nothing while the progress
// window runs. Hidden actions are not usable.
TEST_F(TMainWindowFixture, WindowStateGivesTheActionStates)
{
    struct TCase
    {
        const char* Name;
        bool Connected;
        int Level;
        bool EnableWrite;
        const char* Page;
        bool Disabled;
        // Expected: connect and disconnect usable, read shown and usable, write shown and usable,
        // import and export usable.
        bool Connect, Disconnect, ReadShown, Read, WriteShown, Write, Import, Export;
    };
    const char* general = "tsGeneralSettings";
    const TCase cases[] = {
        {"offline", false, 2, true, general, false, true, false, false, false, false, false, true, true},
        {"connected", true, 2, true, general, false, false, true, true, true, true, true, true, true},
        {"write not allowed", true, 2, false, "tsChannels", false, false, true, true, true, true, false, false, false},
        {"administrator", true, 1, true, general, false, false, true, true, true, true, true, false, true},
        {"no privileges", true, 0, true, general, false, false, true, true, false, true, false, false, false},
        {"not a configuration page", true, 2, true, "tsEvents", false, false, true, false, false, false, false, false,
         false},
        {"progress window", true, 2, true, general, true, false, false, true, false, true, false, false, false},
    };
    TfrmMain& w = Window();
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        w.SetDisabled(false);
        dmMain->SetSetting("ADMIN_PASSWORD_LEVEL", c.Level);
        dmMain->SetSetting("ENABLE_WRITE", c.EnableWrite);
        w.Modes().ActualizePrivileges();
        w.Modes().SetConnected(c.Connected);
        w.ShowPage(PageIdOf(c.Page));
        w.SetDisabled(c.Disabled);
        w.Modes().SetActionsVisibilities();
        const auto usable = [&w](const char* name) { return ActionNamed(w, name)->isEnabled(); };
        EXPECT_EQ(usable("actConnect"), c.Connect);
        EXPECT_EQ(usable("actDisconnect"), c.Disconnect);
        EXPECT_EQ(ActionNamed(w, "actRead")->isVisible(), c.ReadShown);
        EXPECT_EQ(ActionNamed(w, "actWrite")->isVisible(), c.WriteShown);
        EXPECT_EQ(usable("actRead"), c.Read);
        EXPECT_EQ(usable("actWrite"), c.Write);
        EXPECT_EQ(usable("actImport"), c.Import);
        EXPECT_EQ(usable("actExport"), c.Export);
        EXPECT_TRUE(w.isEnabled()) << "the window itself stays enabled";
    }
    w.SetDisabled(false);
}
