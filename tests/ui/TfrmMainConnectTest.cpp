// The connection page of the real main window over the program's data modules and registry, made by
// start-up's own creation around a connection manager of the test (its thread never runs, so a
// connect is only handed over): the checks and the connector configuration of each mode, the
// faults of a rejected field of another mode and of a locked registry, the stored password, the
// mode bar and the command line.

#include "EventCounter.h"
#include "MainWindowLookup.h"
#include "datamodules/ModuleManagerTestSupport.h"
#include "registrydb/RegistryTestSupport.h"
#include "support/EnvGuard.h"
#include "support/TLogCapture.h"
#include "support/TempFolders.h"
#include "ui/ProgramRegistrySupport.h"
#include "ui/UiTestSupport.h"

#include "Common/TShortcutCreator.h"
#include "platform/Folders.h"

#include "Common/TApplicationManager.h"
#include "Common/TArgumentManager.h"
#include "Common/TEncryptionAES.h"
#include "connection/TConnectionManager.h"
#include "data/TdmMain.h"
#include "data/TdmModuleManager.h"
#include "platform/TCodePage.h"
#include "platform/TLanguageManager.h"
#include "registrydb/TRegistryDatabase.h"
#include "transports/TTCPClient.h"
#include "transports/TUDPClient.h"
#include "transports/TVORNMonClient.h"
#include "transports/TYuxClient.h"
#include "ui/dialogs/TfrmMessageDlg.h"
#include "ui/dialogs/TfrmProgressbarDlg.h"
#include "ui/frame/Startup.h"
#include "ui/frame/TModuleConnector.h"
#include "ui/frame/TfrmMain.h"
#include "ui/pages/TConnectionPage.h"
#include "ui/widgets/TFieldBinding.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <optional>

namespace
{
const char* const ModuleUid = "B1B2B3B4B5";
const QString StoredPassword = QStringLiteral("Tk41pass");

class TMainConnectFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        TfrmBaseDlg::ClearModalScripts();
        ASSERT_TRUE(CreateApplicationWithShippedRegistry());
        g_ConnectionManager = new TConnectionManager([](TConnectionMode) { return std::shared_ptr<TConnector>(); });
        m_Forms.Create(*g_ConnectionManager);
        frmMain->DoAfterCreated();
        dmMain->DoAfterCreated();
    }
    void TearDown() override
    {
        TfrmBaseDlg::ClearModalScripts();
        TModuleConnector::SetOwnIdentifierDigits(nullptr);
        g_ConnectionManager->DoBeforeDestroy();
        m_Forms.Free();
        delete std::exchange(g_ConnectionManager, nullptr);
        delete std::exchange(g_ApplicationManager, nullptr);
    }

    TfrmMain& Window() { return *frmMain; }
    QAction* Action(const char* name) { return ActionNamed(Window(), name); }
    template <class T = QLineEdit> T* Child(const char* name) { return Window().findChild<T*>(name); }
    static QString Text(const char* name) { return TLanguageManager::Instance().Text(name); }

    // A module under the built-in direct-connection network, with a stored password.
    void AddDirectModule()
    {
        TRegistryDatabase registry(g_ApplicationManager->UserCommonDataPath() + "/" + Registry::FileName);
        ASSERT_TRUE(registry.Connect(TRegistryRules::MainProgram));
        ASSERT_TRUE(registry.Write(opAppend, "MODULE",
                                   {{"UID", ModuleUid},
                                    {"NAME", "Office"},
                                    {"UID_MODULE_TYPE", Registry::ModuleTypeQuarl4},
                                    {"UID_SERVER", Registry::BuiltInNetworkServer},
                                    {"IDENTIFIER", "10.1.2.3"},
                                    {"PASSWORD", TEncryptionAES::EncryptPassword(StoredPassword)}}));
        registry.Disconnect();
        dmModuleManager->Refresh();
    }

    // A server of each kind (relay VORNMon S000000001, relay YUX S000000002, cloud service S000000003,
    // API relay S000000004) and a module under each of them and under the built-in network.
    void AddServersAndModules()
    {
        TRegistryDatabase registry(g_ApplicationManager->UserCommonDataPath() + "/" + Registry::FileName);
        ASSERT_TRUE(registry.Connect(TRegistryRules::MainProgram));
        for (const QString& statement : QString::fromUtf8(RegistryRows).split(';'))
            if (!statement.trimmed().isEmpty())
            {
                ASSERT_TRUE(registry.Execute({statement.trimmed(), {}})) << statement.toStdString();
            }
        const std::pair<const char*, const char*> modules[] = {{"M000000001", "S000000001"},
                                                               {"M000000002", "S000000002"},
                                                               {"M000000003", "S000000003"},
                                                               {"M000000004", "S000000004"},
                                                               {"M000000005", Registry::BuiltInNetworkServer}};
        for (const auto& [uid, server] : modules)
            ASSERT_TRUE(registry.Write(opAppend, "MODULE",
                                       {{"UID", uid},
                                        {"NAME", QString("Site ") + uid},
                                        {"UID_MODULE_TYPE", Registry::ModuleTypeQuarl4},
                                        {"UID_SERVER", server},
                                        {"IDENTIFIER", "A1F003"}}));
        registry.Disconnect();
        dmModuleManager->Refresh();
    }

    // Triggers the action; the boxes it shows are answered in turn (a box beyond them fails the test
    // by the answer "Cancel").
    std::vector<TShownMessage> Run(QAction* action, const QList<int>& answers = {})
    {
        std::vector<TShownMessage> shown;
        for (int answer : answers)
            TMessageDialogFixture::QueueRecordAndAnswer(shown, answer);
        for (int i = 0; i < 3; ++i)
            TMessageDialogFixture::QueueRecordAndAnswer(shown, mrCancel);
        action->trigger();
        TfrmBaseDlg::ClearModalScripts();
        return shown;
    }

    static QStringList Texts(const std::vector<TShownMessage>& shown)
    {
        QStringList texts;
        for (const TShownMessage& message : shown)
            texts << message.text;
        return texts;
    }

    TProgramForms m_Forms;
};

// One connect: the mode, the settings and the password typed, the answers to the boxes, and what
// must come of it.
struct TConnectCase
{
    const char* name;
    const char* modeAction;
    QList<QPair<const char*, QString>> settings;
    const char* passwordEditor;
    QString password;
    QList<int> answers;
    QStringList boxes; // text constants of the boxes shown, in order
    bool connects;
    std::function<void(const TConnectorConfig&)> check;
};

class TMainConnectCases : public TMainConnectFixture, public testing::WithParamInterface<TConnectCase>
{
};

const TConnectCase ConnectCases[] = {
    {"UsbWithoutPasswordAnsweredNo",
     "actSetConnectionModeUSB",
     {},
     "meAdminPassword",
     "",
     {mrNo},
     {"ReadOnlyConnectionQuestion"},
     false,
     nullptr},
    {"UsbWithoutPasswordAnsweredYes",
     "actSetConnectionModeUSB",
     {},
     "meAdminPassword",
     "",
     {mrYes},
     {"ReadOnlyConnectionQuestion"},
     true,
     [](const TConnectorConfig& c) { EXPECT_TRUE(c.IsEmpty()); }},
    {"UsbShortPassword",
     "actSetConnectionModeUSB",
     {},
     "meAdminPassword",
     "ab",
     {},
     {"PasswordLengthWarning"},
     false,
     nullptr},
    {"UsbPassword", "actSetConnectionModeUSB", {}, "meAdminPassword", "1234", {}, {}, true, nullptr},
    {"YuxNoServer",
     "actSetConnectionModeYux",
     {{"YUX_SERVER", ""}},
     "dbmeYuxPassword",
     "1234",
     {},
     {"MissingServerAddress"},
     false,
     nullptr},
    {"YuxNoGroup",
     "actSetConnectionModeYux",
     {{"YUX_SERVER", "S000000001"}},
     "dbmeYuxPassword",
     "1234",
     {},
     {"MissingYuxGroupIdentifier"},
     false,
     nullptr},
    {"YuxNoIdentifier",
     "actSetConnectionModeYux",
     {{"YUX_SERVER", "S000000001"}, {"YUX_GROUP_IDENTIFIER", "A1F"}},
     "dbmeYuxPassword",
     "1234",
     {},
     {"MissingModuleIdentifier"},
     false,
     nullptr},
    {"YuxNoPassword",
     "actSetConnectionModeYux",
     {{"YUX_SERVER", "S000000001"}, {"YUX_GROUP_IDENTIFIER", "A1F"}, {"YUX_IDENTIFIER", "003"}},
     "dbmeYuxPassword",
     "",
     {},
     {"MissingPassword"},
     false,
     nullptr},
    {"YuxSingleProgram",
     "actSetConnectionModeYux",
     {{"YUX_SERVER", "8AB04CAEE1"},
      {"YUX_GROUP_IDENTIFIER", "A1F"},
      {"YUX_IDENTIFIER", "003"},
      {"YUX_MULTIKANDROS", "0"}},
     "dbmeYuxPassword",
     "1234",
     {},
     {},
     true,
     [](const TConnectorConfig& c) {
         const TYuxConfig* yux = c.Get<TYuxConfig>();
         ASSERT_NE(yux, nullptr);
         EXPECT_EQ(yux->OwnIdentifier, 0xA1FFFEu);
         EXPECT_EQ(yux->ModuleIdentifier, 0xA1F003u);
         EXPECT_EQ(yux->ServerPort, 2020u);
     }},
    {"YuxMultiProgram",
     "actSetConnectionModeYux",
     {{"YUX_SERVER", "8AB04CAEE1"},
      {"YUX_GROUP_IDENTIFIER", "A1F"},
      {"YUX_IDENTIFIER", "003"},
      {"YUX_MULTIKANDROS", "1"}},
     "dbmeYuxPassword",
     "1234",
     {},
     {},
     true,
     [](const TConnectorConfig& c) {
         const TYuxConfig* yux = c.Get<TYuxConfig>();
         ASSERT_NE(yux, nullptr);
         EXPECT_EQ(yux->OwnIdentifier, 0x112ABu); // the seeded digits 2AB
         EXPECT_EQ(yux->ModuleIdentifier, 0xA1F003u);
     }},
    {"VornmonNoReceiver",
     "actSetConnectionModeVornmon",
     {{"VORNMON_SERVER", ""}},
     "dbmeVornmonPassword",
     "1234",
     {},
     {"MissingReceiverAddress"},
     false,
     nullptr},
    {"VornApiService",
     "actSetConnectionModeVornApi",
     {{"VORNAPI_SERVER", "8AB04CAEE1"}, {"VORNAPI_IDENTIFIER", "00:1A:2B:3C:4D:5E"}},
     "dbmeVornapiPassword",
     "1234",
     {},
     {},
     true,
     [](const TConnectorConfig& c) {
         const TTCPConfig* api = c.Get<TTCPConfig>();
         ASSERT_NE(api, nullptr);
         EXPECT_EQ(api->SimIdentifier, "00:1A:2B:3C:4D:5E");
         EXPECT_EQ(api->ServerPort, 2020u);
     }},
    {"UdpNoNetwork",
     "actSetConnectionModeUDP",
     {{"UDP_SERVER", ""}},
     "dbmeUdpPassword",
     "1234",
     {},
     {"MissingDirectIPNetwork"},
     false,
     nullptr},
    {"UdpNoAddress",
     "actSetConnectionModeUDP",
     {{"UDP_MODULE_IP", ""}},
     "dbmeUdpPassword",
     "1234",
     {},
     {"MissingModuleIpAddress"},
     false,
     nullptr},
    {"UdpNoPassword",
     "actSetConnectionModeUDP",
     {{"UDP_MODULE_IP", "10.0.0.7"}},
     "dbmeUdpPassword",
     "",
     {},
     {"MissingPassword"},
     false,
     nullptr},
    {"Udp",
     "actSetConnectionModeUDP",
     {{"UDP_MODULE_IP", "10.0.0.7"}},
     "dbmeUdpPassword",
     "1234",
     {},
     {},
     true,
     [](const TConnectorConfig& c) {
         const TUDPConfig* udp = c.Get<TUDPConfig>();
         ASSERT_NE(udp, nullptr);
         EXPECT_EQ(udp->ModuleIpAddress, "10.0.0.7");
     }},
};
} // namespace

TEST_P(TMainConnectCases, ChecksAndConfiguresTheConnect)
{
    const TConnectCase& c = GetParam();
    TModuleConnector::SetOwnIdentifierDigits([] { return 0x2AB; });
    Action(c.modeAction)->trigger();
    for (const auto& [field, value] : c.settings)
        dmMain->SetSetting(field, value);
    Child(c.passwordEditor)->setText(c.password);

    const std::vector<TShownMessage> shown = Run(Action("actConnect"), c.answers);
    QStringList expected;
    for (const QString& box : c.boxes)
        expected << Text(box.toLatin1().constData());
    EXPECT_EQ(Texts(shown), expected);
    EXPECT_EQ(Window().Connector().Connects(), c.connects ? 1 : 0);
    if (c.connects && c.check)
        c.check(Window().Connector().LastConnectorConfig());
}

INSTANTIATE_TEST_SUITE_P(Modes, TMainConnectCases, testing::ValuesIn(ConnectCases),
                         [](const testing::TestParamInfo<TConnectCase>& info) { return info.param.name; });

// A pattern error left in a field of another mode does not block the connect of the current one;
// back in that mode the connect shows the field's warning again.
TEST_F(TMainConnectFixture, RejectedFieldOfAnotherModeDoesNotBlockTheConnect)
{
    Action("actSetConnectionModeYux")->trigger();
    auto* group = Child("dbmeYuxGroupIdentifier");
    group->setText("XYZ");
    std::vector<TShownMessage> shown;
    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
    EXPECT_TRUE(Window().ValidateEdit(group));
    ASSERT_EQ(Texts(shown), QStringList{Text("WrongModuleIdentifierWarning")});

    Action("actSetConnectionModeUSB")->trigger();
    Child("meAdminPassword")->setText("1234");
    EXPECT_EQ(Texts(Run(Action("actConnect"))), QStringList());
    EXPECT_EQ(Window().Connector().Connects(), 1);

    // The connect was handed over; the page is offline again for the next try.
    Window().Modes().ApplyConnected(false, true);
    Action("actSetConnectionModeYux")->trigger();
    EXPECT_EQ(Texts(Run(Action("actConnect"))), QStringList{Text("WrongModuleIdentifierWarning")});
    EXPECT_EQ(Window().Connector().Connects(), 1);
}

// A registry locked by the other program: the module is not stored, DatabaseIsLocked is shown, and
// the connect goes on.
TEST_F(TMainConnectFixture, LockedRegistryIsShownAndTheConnectGoesOn)
{
    TRegistryDatabase other(g_ApplicationManager->UserCommonDataPath() + "/" + Registry::FileName);
    ASSERT_TRUE(other.Connect(TRegistryRules::MaintenanceTool));
    ASSERT_TRUE(other.BeginTransaction());
    Action("actSetConnectionModeUDP")->trigger();
    dmMain->SetSetting("UDP_MODULE_IP", "10.9.9.9");
    Child("dbmeUdpPassword")->setText("1234");

    EXPECT_EQ(Texts(Run(Action("actConnect"), {mrOk})), QStringList{Text("DatabaseIsLocked")});
    EXPECT_EQ(Window().Connector().Connects(), 1);
    other.RollbackTransaction();
    EXPECT_FALSE(dmModuleManager->cdsModule.Locate(QStringList{"IDENTIFIER"}, {QString("10.9.9.9")}));
}

// Any other failure on the way to the connect (the settings row refusing the new state, the registry
// refusing the module's row) is shown in the user's language, with the registry's reason where the
// registry refused; the program's or SQLite's own words are in the log only. Nothing is handed
// over, and Connect can be pressed again.
TEST_F(TMainConnectFixture, OtherFailureBeforeTheConnectIsShownAndConnectIsEnabledAgain)
{
    struct TCase
    {
        const char* name;
        std::function<void()> arrange;
        const char* message; // the words of the failure, logged
        const char* shown;
    };
    const TCase cases[] = {
        {"settings row",
         [] {
             dmMain->SetSetting("AUTHENTICATION_FAILED", true);
             TMemField& failed = dmMain->Setting("AUTHENTICATION_FAILED");
             failed.OnChange = [previous = failed.OnChange](TMemField& field) {
                 if (previous)
                     previous(field);
                 if (!field.AsBoolean())
                     throw std::runtime_error("settings row locked");
             };
         },
         "settings row locked", "A kapcsolódás nem indítható el!"},
        {"registry",
         [] {
             TRegistryDatabase registry(g_ApplicationManager->UserCommonDataPath() + "/" + Registry::FileName);
             ASSERT_TRUE(registry.Connect(TRegistryRules::MainProgram));
             ASSERT_TRUE(registry.Execute(
                 {"CREATE TRIGGER REFUSE_MODULES BEFORE INSERT ON MODULE BEGIN SELECT RAISE(ABORT, 'no room for "
                  "modules'); END",
                  {}}));
             registry.Disconnect();
         },
         "no room for modules", "A kapcsolódás nem indítható el!\n(A modulnyilvántartás írása nem sikerült.)"},
    };
    TLogCapture log;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TMemField& failed = dmMain->Setting("AUTHENTICATION_FAILED");
        const auto keep = failed.OnChange;
        ASSERT_NO_FATAL_FAILURE(c.arrange());
        Action("actSetConnectionModeUDP")->trigger();
        dmMain->SetSetting("UDP_MODULE_IP", "10.8.8.8");
        Child("dbmeUdpPassword")->setText("1234");

        const QStringList shown = Texts(Run(Action("actConnect"), {mrOk}));
        failed.OnChange = keep;
        EXPECT_EQ(shown, QStringList{c.shown});
        EXPECT_EQ(log.Count("actConnect(frmMain)", c.message), 1);
        log.Clear();
        EXPECT_EQ(Window().Connector().Connects(), 0);
        EXPECT_TRUE(Action("actConnect")->isEnabled());
        EXPECT_TRUE(Window().findChild<QWidget*>("lgConnectionParameters")->isEnabled());
        EXPECT_FALSE(dmModuleManager->cdsModule.Locate(QStringList{"IDENTIFIER"}, {QString("10.8.8.8")}));
    }
}

// Unchecking the store box for a module with a stored password asks; "no" keeps the box checked and
// the password stored.
TEST_F(TMainConnectFixture, StoredPasswordIsKeptOnNo)
{
    ASSERT_NO_FATAL_FAILURE(AddDirectModule());
    Action("actSetConnectionModeUDP")->trigger();
    Child<TLookupCombo>("dblcUdpModuleName")->SetKeyValue(ModuleUid);
    EXPECT_EQ(dmMain->Setting("UDP_MODULE_IP").AsString(), "10.1.2.3");
    EXPECT_EQ(dmMain->Setting("UDP_MODULE_BACKUP").AsString(), ModuleUid);
    EXPECT_FALSE(Window().findChild<QWidget*>("lidbmeUdpModuleIp")->isEnabled());
    auto* store = Child<TValueCheckBox>("cbStorePassword");
    store->setChecked(false);

    EXPECT_EQ(Texts(Run(Action("actConnect"), {mrNo})), QStringList{Text("QuestionDeleteStoredPassword")});
    EXPECT_TRUE(store->isChecked());
    EXPECT_EQ(Window().Connector().Connects(), 1);
    EXPECT_TRUE(dmModuleManager->HasStoredPassword(ModuleUid));

    // An empty pick clears the mode's fields and frees the address editor.
    Window().Modes().ApplyConnected(false, true);
    Child<TLookupCombo>("dblcUdpModuleName")->SetKeyValue(QString());
    EXPECT_TRUE(dmMain->Setting("UDP_MODULE_IP").AsString().isEmpty());
    EXPECT_TRUE(Window().findChild<QWidget*>("lidbmeUdpModuleIp")->isEnabled());
}

// The mode bar: four fifths of the width in equal parts, the last button takes the rest.
TEST_F(TMainConnectFixture, ModeBarSharesItsWidth)
{
    EXPECT_EQ(TConnectionPage::ModeButtonWidths(503), (QList<int>{100, 100, 100, 100, 103}));
    auto* bar = Child<QToolBar>("barConnectionParameters");
    bar->resize(503, bar->height());
    QResizeEvent resize(bar->size(), QSize());
    QApplication::sendEvent(bar, &resize);
    QList<int> widths;
    for (QAction* mode :
         {Action("actSetConnectionModeUSB"), Action("actSetConnectionModeYux"), Action("actSetConnectionModeVornmon"),
          Action("actSetConnectionModeVornApi"), Action("actSetConnectionModeUDP")})
        widths << bar->widgetForAction(mode)->width();
    EXPECT_EQ(widths, (QList<int>{100, 100, 100, 100, 103}));
}

// The command line: USB with and without a password, an unknown module, garbage. The password
// never reaches the log.
TEST_F(TMainConnectFixture, CommandLines)
{
    TLogCapture log;
    const QString cipher =
        QString::fromLatin1(TEncryptionAES::EncryptStringECBAES(TCodePage::ToAnsi(QStringLiteral("5678"))));
    TArgumentManager usb;
    usb.AddOrSet("CM", "USB");
    usb.AddOrSet("Password", cipher);

    std::vector<TShownMessage> shown;
    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrCancel);
    Window().Connector().DoAfterShow({usb.ToString()});
    EXPECT_EQ(Child("meAdminPassword")->text(), "5678");
    EXPECT_EQ(Child("meAdminPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Window().Connector().Connects(), 1);
    EXPECT_TRUE(shown.empty());
    const QString logged = log.Text();
    EXPECT_TRUE(logged.contains("Param = ")) << logged.toStdString();
    EXPECT_FALSE(logged.contains(usb.Get("Password").toLatin1().toBase64())) << logged.toStdString();
    EXPECT_FALSE(logged.contains(cipher)) << logged.toStdString();
    TfrmBaseDlg::ClearModalScripts();

    Window().Modes().ApplyConnected(false, true);
    Child("meAdminPassword")->clear();
    TArgumentManager bare;
    bare.AddOrSet("CM", "USB");
    shown.clear();
    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrNo);
    Window().Connector().DoAfterShow({bare.ToString()});
    EXPECT_EQ(Texts(shown), QStringList{Text("ReadOnlyConnectionQuestion")});
    EXPECT_EQ(Window().Connector().Connects(), 1);

    TArgumentManager unknown;
    unknown.AddOrSet("CM", "YUX");
    unknown.AddOrSet("UID", "FFFFFFFFFF");
    shown.clear();
    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
    Window().Connector().DoAfterShow({unknown.ToString()});
    EXPECT_EQ(Texts(shown), QStringList{Text("MissingServerAddress")});
    EXPECT_TRUE(dmMain->Setting("YUX_MODULE").AsString().isEmpty());

    shown.clear();
    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
    Window().Connector().DoAfterShow({"garbage|||;;\x01"});
    Window().Connector().DoAfterShow({});
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(Window().Connector().Connects(), 1);
}

namespace
{
// Notes in order the first event of a kind that reaches an object.
class TFirstEvent final : public QObject
{
public:
    TFirstEvent(QObject& watched, QEvent::Type type, QString name, QStringList& order)
        : m_Type(type), m_Name(std::move(name)), m_Order(order)
    {
        watched.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_Type && !m_Order.contains(m_Name))
            m_Order << m_Name;
        return false;
    }

private:
    const QEvent::Type m_Type;
    const QString m_Name;
    QStringList& m_Order;
};
} // namespace

// Started from a desktop launcher of a module with a stored password: the connect's question comes
// once the window has been painted, not over a window not yet drawn (here the command line is taken
// before the window shows, as a window the screen has not drawn yet).
TEST_F(TMainConnectFixture, ALaunchersQuestionComesOverThePaintedWindow)
{
    ASSERT_NO_FATAL_FAILURE(AddDirectModule());
    TArgumentManager launcher;
    launcher.AddOrSet("CM", "DirectIP");
    launcher.AddOrSet("UID", ModuleUid);
    QStringList order;
    const TFirstEvent painted(Window(), QEvent::Paint, "painted", order);
    const TFirstEvent asked(*frmMessageDlg, QEvent::Show, "asked", order);
    std::vector<TShownMessage> shown;
    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrNo);

    Window().ActOnCommandLine({launcher.ToString()});
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.empty()) << "asked before the window was drawn";
    Window().show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.empty(); }));
    EXPECT_EQ(Texts(shown), QStringList{Text("QuestionDeleteStoredPassword")});
    EXPECT_EQ(order, (QStringList{"painted", "asked"}));
    EXPECT_EQ(Window().Connector().Connects(), 1);
    Window().hide();
}

// A relay behind the cloud service: the relay's address and the program's identifier come from the
// service, asked for with the module's cloud identifier.
TEST_F(TMainConnectFixture, CloudServiceGivesTheRelayParameters)
{
    ASSERT_NO_FATAL_FAILURE(AddServersAndModules());
    TFakeQorNextLink link;
    dmModuleManager->SetCloudLink(&link);
    link.onOpen = [&link](TQorNextJobNumber number) {
        link.FinishLater(number, QString(), {"relay.example", 4444, "11ABC"});
    };

    Action("actSetConnectionModeVornmon")->trigger();
    dmMain->SetSetting("VORNMON_SERVER", "S000000003");
    dmMain->SetSetting("VORNMON_IDENTIFIER", "00:1A:2B:3C:4D:5E");
    Child("dbmeVornmonPassword")->setText("1234");
    EXPECT_EQ(Texts(Run(Action("actConnect"))), QStringList());
    ASSERT_EQ(link.opened.size(), 1u);
    EXPECT_EQ(link.opened[0].job.Todo, "02001A2B3C4D5E");
    const TVORNMonConfig* vornMon = Window().Connector().LastConnectorConfig().Get<TVORNMonConfig>();
    ASSERT_NE(vornMon, nullptr);
    EXPECT_EQ(vornMon->ServerAddress, "relay.example");
    EXPECT_EQ(vornMon->ServerPort, 4444u);
    EXPECT_EQ(vornMon->PartnerIdentifier, "0000");
    EXPECT_EQ(vornMon->ModuleMacAddress, "00:1A:2B:3C:4D:5E");

    Window().Modes().ApplyConnected(false, true);
    Action("actSetConnectionModeYux")->trigger();
    dmMain->SetSetting("YUX_SERVER", "S000000003");
    dmMain->SetSetting("YUX_GROUP_IDENTIFIER", "A1F");
    dmMain->SetSetting("YUX_IDENTIFIER", "003");
    Child("dbmeYuxPassword")->setText("1234");
    EXPECT_EQ(Texts(Run(Action("actConnect"))), QStringList());
    ASSERT_EQ(link.opened.size(), 2u);
    EXPECT_EQ(link.opened[1].job.Todo, "01000000A1F003");
    const TYuxConfig* yux = Window().Connector().LastConnectorConfig().Get<TYuxConfig>();
    ASSERT_NE(yux, nullptr);
    EXPECT_EQ(yux->OwnIdentifier, 0x11ABCu);
    EXPECT_EQ(yux->ModuleIdentifier, 0xA1F003u);
    EXPECT_EQ(Window().Connector().Connects(), 2);
    dmModuleManager->SetCloudLink(nullptr);
}

// The wait for the cloud service's answer is a busy wait: the progress window shows it with a busy
// bar, and a click on the window meanwhile reaches nothing, neither then nor once the answer is in.
TEST_F(TMainConnectFixture, CloudWaitShowsABusyBarAndTakesNoClicks)
{
    ASSERT_NO_FATAL_FAILURE(AddServersAndModules());
    TFakeQorNextLink link;
    dmModuleManager->SetCloudLink(&link);
    TEventCounter counter(QEvent::MouseButtonPress);
    Window().installEventFilter(&counter);
    bool shown = false;
    bool busyBar = false;
    link.onOpen = [&](TQorNextJobNumber number) {
        QTimer::singleShot(20, [&, number] {
            shown = frmProgressbarDlg->isVisible();
            const QProgressBar* bar = frmProgressbarDlg->ProgressBar();
            busyBar = bar->minimum() == 0 && bar->maximum() == 0;
            QTest::mouseClick(&Window(), Qt::LeftButton);
            link.Finish(number, QString(), {}, {"relay.example", 4444, "11ABC"});
        });
    };

    Action("actSetConnectionModeVornmon")->trigger();
    dmMain->SetSetting("VORNMON_SERVER", "S000000003");
    dmMain->SetSetting("VORNMON_IDENTIFIER", "00:1A:2B:3C:4D:5E");
    Child("dbmeVornmonPassword")->setText("1234");
    EXPECT_EQ(Texts(Run(Action("actConnect"))), QStringList());
    QCoreApplication::processEvents(); // a click held back until the answer would come now

    EXPECT_TRUE(shown);
    EXPECT_TRUE(busyBar);
    EXPECT_EQ(counter.Count, 0);
    const TVORNMonConfig* vornMon = Window().Connector().LastConnectorConfig().Get<TVORNMonConfig>();
    ASSERT_NE(vornMon, nullptr);
    EXPECT_EQ(vornMon->ServerAddress, "relay.example");
    Window().removeEventFilter(&counter);
    dmModuleManager->SetCloudLink(nullptr);
}

// The desktop launcher of a registry module starts the program with the module's mode and UID; a
// module behind the cloud service gets only its UID.
TEST_F(TMainConnectFixture, ShortcutCarriesTheModulesMode)
{
    ASSERT_NO_FATAL_FAILURE(AddServersAndModules());
    ASSERT_TRUE(QDir().mkpath(Folders::DesktopDir()));
    Window().ShowPage(TPageId::ModuleManager);
    const std::pair<const char*, const char*> cases[] = {
        {"M000000001", "VORNMon"}, {"M000000002", "YUX"},      {"M000000003", ""},
        {"M000000004", "VornApi"}, {"M000000005", "DirectIP"},
    };
    for (const auto& [uid, mode] : cases)
    {
        SCOPED_TRACE(uid);
        ASSERT_TRUE(dmModuleManager->cdsModule.Locate(QStringList{"UID"}, {QString(uid)}));
        const QString name = dmModuleManager->cdsModule.FieldByName("NAME").AsString();
        const QString server =
            dmModuleManager->GetServerParameters(dmModuleManager->cdsModule.FieldByName("UID_SERVER").AsString()).Name;
        EXPECT_EQ(Texts(Run(Action("actCreateModuleShortcut"))), QStringList());
        const QString file =
            Folders::DesktopDir() + "/" + TShortcutCreator::SafeFileName(name + "[" + server + "]") + ".desktop";
        const QStringList lines = QString::fromUtf8(ReadWholeFile(file)).split('\n');
        TArgumentManager expected;
        if (*mode)
            expected.AddOrSet("CM", mode);
        expected.AddOrSet("UID", uid);
        EXPECT_TRUE(
            lines.contains("Exec=" + TShortcutCreator::QuoteExecArgument(QCoreApplication::applicationFilePath()) +
                           " " + TShortcutCreator::QuoteExecArgument(expected.ToString())))
            << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.contains("Path=" + QDir::homePath()));
        EXPECT_TRUE(lines.contains("Comment=Quarl4 - " + QString(uid) + " - " + name));
    }
}

// Without a desktop folder the box says so in Hungarian alone; the folder asked for is in the log.
TEST_F(TMainConnectFixture, AShortcutWithoutADesktopFolderIsRefusedInTheUsersLanguage)
{
    ASSERT_NO_FATAL_FAILURE(AddServersAndModules());
    const QTemporaryDir folder;
    const QString desktop = folder.path() + "/no-desktop";
    const TEnvGuard noDesktop("XDG_DESKTOP_DIR", desktop.toUtf8());
    TLogCapture log;
    Window().ShowPage(TPageId::ModuleManager);
    ASSERT_TRUE(dmModuleManager->cdsModule.Locate(QStringList{"UID"}, {QString("M000000001")}));
    EXPECT_EQ(Texts(Run(Action("actCreateModuleShortcut"), {mrOk})),
              QStringList{"Az asztali parancsikon nem hozható létre: nem található az asztal mappája."});
    EXPECT_EQ(log.Count("actCreateModuleShortcut(frmMain)", "There is no desktop folder (" + desktop + ")"), 1);
    EXPECT_FALSE(QFileInfo::exists(desktop));
}

// "Go" on the registry page: the module's mode is chosen, its fields filled and the connect runs.
TEST_F(TMainConnectFixture, DirectConnectFromTheRegistryPage)
{
    ASSERT_NO_FATAL_FAILURE(AddDirectModule());
    Window().ShowPage(TPageId::ModuleManager);
    ASSERT_TRUE(dmModuleManager->cdsModule.Locate(QStringList{"UID"}, {QString(ModuleUid)}));
    EXPECT_EQ(Texts(Run(Action("actDirectConnect"), {mrNo})), QStringList{Text("QuestionDeleteStoredPassword")});
    EXPECT_EQ(g_ConnectionManager->ConnectionMode(), cmUDP);
    EXPECT_EQ(PageIds::Name(Window().ActivePage()), "tsConnectionParameters");
    EXPECT_EQ(Window().Connector().Connects(), 1);
    const TUDPConfig* udp = Window().Connector().LastConnectorConfig().Get<TUDPConfig>();
    ASSERT_NE(udp, nullptr);
    EXPECT_EQ(udp->ModuleIpAddress, "10.1.2.3");
}

// Enter in the admin password connects; the forced disconnect first runs the calls already queued,
// then the disconnect leaves level 2, no identifier and the connection page.
TEST_F(TMainConnectFixture, EnterConnectsAndTheForcedDisconnectRunsQueuedCallsFirst)
{
    auto* password = Child("meAdminPassword");
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_EQ(Window().Connector().Connects(), 0) << "an empty password does not connect on Enter";
    password->setText("1234");
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_EQ(Window().Connector().Connects(), 1);

    dmMain->SetSetting("UID_NEW", "0123456789");
    dmMain->SetSetting("ADMIN_PASSWORD_LEVEL", 0);
    Window().ShowPage(TPageId::ModuleManager);
    bool queuedRan = false;
    QMetaObject::invokeMethod(
        &Window(), [&queuedRan] { queuedRan = true; }, Qt::QueuedConnection);
    Window().Connector().ForceDisconnect();
    EXPECT_TRUE(queuedRan);
    EXPECT_TRUE(dmMain->Setting("UID_NEW").AsString().isEmpty());
    EXPECT_EQ(dmMain->Setting("ADMIN_PASSWORD_LEVEL").AsInteger(), 2);
    EXPECT_EQ(PageIds::Name(Window().ActivePage()), "tsConnectionParameters");
}

// Enter in either Direkt IP field (the address, the password) connects, as Enter in the admin
// password does.
TEST_F(TMainConnectFixture, EnterInTheDirectIpFieldsConnects)
{
    int connects = 0;
    for (const char* field : {"dbmeUdpModuleIp", "dbmeUdpPassword"})
    {
        SCOPED_TRACE(field);
        Action("actSetConnectionModeUDP")->trigger();
        // The address and the password as typed and left.
        dmMain->SetSetting("UDP_MODULE_IP", "10.0.0.7");
        dmMain->SetSetting("UDP_PASSWORD", "1234");
        std::vector<TShownMessage> shown;
        TMessageDialogFixture::QueueRecordAndAnswer(shown, mrCancel);
        QLineEdit* edit = Child(field);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        TfrmBaseDlg::ClearModalScripts();
        EXPECT_EQ(Texts(shown), QStringList());
        EXPECT_EQ(Window().Connector().Connects(), ++connects);
        const TUDPConfig* udp = Window().Connector().LastConnectorConfig().Get<TUDPConfig>();
        ASSERT_NE(udp, nullptr);
        EXPECT_EQ(udp->ModuleIpAddress, "10.0.0.7");
        Window().Connector().ForceDisconnect();
    }
}
