#include "Common/TApplicationManager.h"
#include "MainWindowLookup.h"
#include "data/TdmAdminPermissions.h"
#include "data/TdmInEvents.h"
#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "data/TdmShemas.h"
#include "platform/TLanguageManager.h"
#include "platform/TMemDataModel.h"
#include "platform/TRecordStatus.h"
#include "ui/dialogs/TfrmMessageDlg.h"
#include "ui/frame/TMainFieldChecks.h"
#include "ui/frame/TfrmMain.h"
#include "ui/widgets/TFieldBinding.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace
{
// The main window over the main data module, the input events and the protection flags, with the
// message box answering as each test queues; the window is shown, since the checks run when the
// focus leaves an editor.
class TMainWindowValidationFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Dm = std::make_unique<TdmMain>();
        dmMain = m_Dm.get();
        dmShemas = new TdmShemas(*dmMain);
        dmInputs = new TdmInputs(*dmMain);
        dmInEvents = new TdmInEvents(*dmMain, dmInputs, dmShemas);
        dmAdminPermissions = new TdmAdminPermissions(*dmMain);
        m_Dm->DoAfterCreated();
        m_Window = std::make_unique<TfrmMain>();
        frmMain = m_Window.get();
        m_Box = std::make_unique<TfrmMessageDlg>(m_Window.get(), m_Window.get());
        frmMessageDlg = m_Box.get();
        m_Window->DoAfterCreated();
        VisitEveryPage(*m_Window);
        m_Window->show();
        m_Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_Window.get()));
    }
    void TearDown() override
    {
        TfrmBaseDlg::ClearModalScripts();
        frmMessageDlg = nullptr;
        m_Box.reset();
        m_Window.reset();
        frmMain = nullptr;
        delete std::exchange(dmAdminPermissions, nullptr);
        delete std::exchange(dmInEvents, nullptr);
        delete std::exchange(dmInputs, nullptr);
        delete std::exchange(dmShemas, nullptr);
        dmMain = nullptr;
        m_Dm.reset();
    }

    TfrmMain& Window() { return *m_Window; }
    template <class T = QWidget> T* Child(const char* name) { return Window().findChild<T*>(name); }

    // The next message box tells its text and is closed with its own button.
    void AnswerNextBox()
    {
        TfrmBaseDlg::QueueModalScript([this](TfrmBaseDlg&) {
            m_Told << m_Box->MessageText();
            QTest::mouseClick(m_Box->CloseButton(), Qt::LeftButton);
        });
    }
    // The next question is answered; its text is kept.
    void AnswerNextQuestion(int answer)
    {
        TfrmBaseDlg::QueueModalScript([this, answer](TfrmBaseDlg&) {
            m_Told << m_Box->MessageText();
            QTest::mouseClick(answer == mrYes ? m_Box->YesButton() : m_Box->NoButton(), Qt::LeftButton);
        });
    }
    // The window takes the keyboard again (a closed message box leaves it inactive here).
    void Activate()
    {
        if (QApplication::activeWindow() == &Window())
            return;
        QApplication::setActiveWindow(&Window());
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == &Window(); }));
    }
    // Moves the focus to another control, which leaves the focused editor.
    void FocusOn(const char* name)
    {
        Activate();
        Child(name)->setFocus();
    }
    // Types text into a cleared editor, as the user does.
    void Type(QLineEdit* editor, const QString& text)
    {
        Activate();
        editor->setFocus();
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, text);
    }

    static void SetProperty(const QString& field, const QVariant& value)
    {
        TMemData& table = dmMain->mdModuleProperties;
        table.Edit();
        table.FieldByName(field).SetValue(value);
        table.Post();
    }
    // A message as the box shows it.
    static QString Told(const char* constant) { return TfrmMessageDlg::WrapMessageText(LangText(constant)); }
    static QString Property(const QString& field) { return dmMain->mdModuleProperties.FieldByName(field).AsString(); }

    // Picks an arm mode in the list as the user does.
    void PickArmMode(int mode)
    {
        auto* box = Child<TLookupCombo>("dblcArmMode");
        TMemDataModel* modes = box->Lookup();
        ASSERT_NE(modes, nullptr);
        const int keyColumn = modes->ColumnOfField("ID");
        for (int row = 0; row < box->count(); ++row)
            if (modes->index(row, keyColumn).data(Qt::EditRole).toInt() == mode)
            {
                box->setCurrentIndex(row);
                emit box->activated(row);
                return;
            }
        FAIL() << "no arm mode " << mode;
    }
    static void AddInEvent(int input)
    {
        dmInEvents->AppendEvent();
        dmInEvents->Table().FieldByName("INID").SetValue(input);
        dmInEvents->PostEvent(ssNew);
    }

    std::unique_ptr<TdmMain> m_Dm;
    std::unique_ptr<TfrmMain> m_Window;
    std::unique_ptr<TfrmMessageDlg> m_Box;
    QStringList m_Told;
};
} // namespace

// A refused entry shows why and stays in the editor; pressing Write then runs nothing and the
// stored value is the old one. Once corrected, the entry is stored and Write runs.
TEST_F(TMainWindowValidationFixture, RefusedEntryStopsTheActionAndKeepsTheStoredValue)
{
    ActionNamed(Window(), "actGeneralSettings")->trigger();
    SetProperty("IPC:CFG.DID.HEX", "1AB");
    auto* did = Child<QLineEdit>("dbmeIpcDid");
    ASSERT_EQ(did->text(), "1AB");
    int writes = 0;
    QAction* write = ActionNamed(Window(), "actWrite");
    // The write itself needs a module; only whether it runs matters here.
    QObject::disconnect(write, &QAction::triggered, nullptr, nullptr);
    Window().SetHandler(write, [&] { ++writes; });
    dmMain->SetSetting("ENABLE_WRITE", true);
    Window().Modes().SetConnected(true);
    ASSERT_TRUE(write->isEnabled());
    auto* button = qobject_cast<QToolButton*>(Child<QToolBar>("barMain")->widgetForAction(write));
    ASSERT_NE(button, nullptr);

    Type(did, "a1");
    EXPECT_EQ(did->text(), "A1") << "typed in capitals";
    AnswerNextBox();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(writes, 0);
    ASSERT_EQ(m_Told.size(), 1);
    EXPECT_EQ(m_Told.first(), Told("InvalidIdentifier"));
    EXPECT_EQ(Property("IPC:CFG.DID.HEX").toStdString(), "1AB");
    EXPECT_EQ(did->text().toStdString(), "A1");

    Type(did, "a1f");
    Activate();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(Property("IPC:CFG.DID.HEX").toStdString(), "A1F");
    EXPECT_EQ(m_Told.size(), 1) << "an accepted entry shows nothing";
}

// An entry refused and left stops every action, not only while its editor has the focus: Read and
// Write run nothing, the box says why again and the focus goes back to the entry. A read of the
// module's parameters, or a load of an archive, replaces the entry with the value it brings; the
// actions then run.
TEST_F(TMainWindowValidationFixture, ARefusedEntryStopsTheActionsUntilAReadOrALoadReplacesIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString archive = folder.filePath("uc.cfgk4");
    // An archive carries the program's identity.
    const auto application = std::make_unique<TApplicationManager>("VORN", "Quarl4");
    g_ApplicationManager = application.get();
    const auto forget = qScopeGuard([] { g_ApplicationManager = nullptr; });
    SetProperty("IPC:CFG.UC", "A1B2");
    ASSERT_TRUE(dmMain->SaveCfgToFile(archive));
    struct TCase
    {
        const char* name;
        std::function<void()> replace;
    };
    const TCase cases[] = {
        {"read",
         [] {
             // As a read brings the parameters: the views wait for the whole reply.
             TMemData& properties = dmMain->mdModuleProperties;
             properties.DisableControls();
             properties.Edit();
             properties.FieldByName("IPC:CFG.UC").SetValue("A1B2");
             properties.Post();
             properties.EnableControls();
         }},
        {"load", [&archive] { ASSERT_EQ(dmMain->LoadCfgFromFile(archive), lrSuccessful); }},
    };
    QMap<QString, int> runs;
    for (const char* name : {"actRead", "actWrite"})
    {
        QAction* action = ActionNamed(Window(), name);
        // The operations themselves need a module; only whether they run matters here.
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        Window().SetHandler(action, [&runs, name] { ++runs[name]; });
    }
    dmMain->SetSetting("ENABLE_WRITE", true);
    Window().Modes().SetConnected(true);
    const auto click = [this](const char* name) {
        QAction* action = ActionNamed(Window(), name);
        ASSERT_TRUE(action->isEnabled()) << name;
        Activate();
        QTest::mouseClick(Child<QToolBar>("barMain")->widgetForAction(action), Qt::LeftButton);
    };
    auto* uc = Child<QLineEdit>("dbmeIpcUC");
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ActionNamed(Window(), "actGeneralSettings")->trigger();
        SetProperty("IPC:CFG.UC", "");
        m_Told.clear();
        runs.clear();
        Type(uc, "12");
        AnswerNextBox();
        FocusOn("dbmeAPN");
        ASSERT_EQ(m_Told, QStringList{Told("InvalidIdentifier")});

        for (const char* action : {"actRead", "actWrite"})
        {
            const qsizetype told = m_Told.size();
            AnswerNextBox();
            click(action);
            EXPECT_EQ(runs.value(action), 0) << action;
            ASSERT_EQ(m_Told.size(), told + 1) << action;
            EXPECT_EQ(m_Told.last(), Told("InvalidIdentifier")) << action;
            EXPECT_EQ(Window().focusWidget(), uc) << action;
            // Leaving the entry refuses it again.
            AnswerNextBox();
            FocusOn("dbmeAPN");
        }
        EXPECT_EQ(uc->text().toStdString(), "12");
        EXPECT_EQ(Property("IPC:CFG.UC").toStdString(), "");

        c.replace();
        EXPECT_EQ(uc->text().toStdString(), "A1B2");
        EXPECT_EQ(Property("IPC:CFG.UC").toStdString(), "A1B2");
        EXPECT_FALSE(Window().EditRejected(uc));
        const qsizetype told = m_Told.size();
        click("actRead");
        click("actWrite");
        EXPECT_EQ(runs.value("actRead"), 1);
        EXPECT_EQ(runs.value("actWrite"), 1);
        EXPECT_EQ(m_Told.size(), told) << "nothing is refused any more";
        EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 0);
        TfrmBaseDlg::ClearModalScripts();
    }
}

// The masks keep what cannot match out of the editors; an incomplete PIN is refused when left.
TEST_F(TMainWindowValidationFixture, MasksAndTheirRefusals)
{
    ActionNamed(Window(), "actGeneralSettings")->trigger();
    SetProperty("GPRS:APN1.PIN.DISPLAY", "1111");
    auto* pin = Child<QLineEdit>("dbmeSimPin");
    EXPECT_EQ(pin->echoMode(), QLineEdit::Password);
    Type(pin, "12a3");
    EXPECT_EQ(pin->text().toStdString(), "123");
    AnswerNextBox();
    FocusOn("dbmeAPN");
    ASSERT_EQ(m_Told.size(), 1);
    EXPECT_EQ(m_Told.last(), Told("InvalidPin"));
    EXPECT_EQ(Property("GPRS:APN1.PIN.DISPLAY").toStdString(), "1111");

    Type(pin, "1234");
    ASSERT_EQ(pin->text().toStdString(), "1234");
    FocusOn("dbmeAPN");
    EXPECT_EQ(Property("GPRS:APN1.PIN.DISPLAY").toStdString(), "1234");
    EXPECT_EQ(m_Told.size(), 1);

    // The mobile devices' PIN is required.
    ActionNamed(Window(), "actAppids")->trigger();
    auto* appid = Child<QLineEdit>("dbmeAppid2Pwd");
    SetProperty("APPID2:CFG.PW.DISPLAY", "abcd");
    Type(appid, "");
    AnswerNextBox();
    FocusOn("dbmeAppid2Name");
    ASSERT_EQ(m_Told.size(), 2);
    EXPECT_EQ(m_Told.last(), Told("RegistrationPinCodeRequired"));
    EXPECT_EQ(Property("APPID2:CFG.PW.DISPLAY").toStdString(), "abcd");
}

// A number field takes only what a number of its kind holds as it is typed (here the channels'
// port: up to five digits); leaving it keeps the number within the field's range and stores it.
TEST_F(TMainWindowValidationFixture, ANumberFieldTakesOnlyItsNumbersAsTheyAreTyped)
{
    ActionNamed(Window(), "actChannels")->trigger();
    auto* port = Child<QLineEdit>("dbceIpcPort1");
    ASSERT_NE(port, nullptr);
    const struct
    {
        const char* typed;
        const char* held;   // as typed
        const char* stored; // once left
    } cases[] = {
        {"33x1", "331", "331"}, {"3331ab99", "33319", "33319"}, {"-7.5e2", "752", "752"}, {"99999", "99999", "65535"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        Type(port, c.typed);
        EXPECT_EQ(port->text().toStdString(), c.held);
        FocusOn("dbmeIpcIp1");
        EXPECT_EQ(port->text().toStdString(), c.stored);
        EXPECT_EQ(Property("IPC1:CFG.PORT").toStdString(), c.stored);
    }
}

// A heartbeat period takes as it is typed the digits its channel's protocol allows (SIA IP's reaches a
// day, five digits; the others 600 s, three); leaving it keeps the period within the check of that
// protocol, and that is stored.
TEST_F(TMainWindowValidationFixture, AHeartbeatTakesWhatItsProtocolAllows)
{
    ActionNamed(Window(), "actChannels")->trigger();
    auto* period = Child<QLineEdit>("dbceIpcLfq1");
    ASSERT_NE(period, nullptr);
    SetProperty("IPC1:CFG.FORCE", "1");
    const struct
    {
        const char* protocol;
        const char* typed;
        const char* held;   // as typed
        const char* stored; // once left
    } cases[] = {{"SIA IP", "3600", "3600", "3600"},     {"SIA IP", "86400", "86400", "86400"},
                 {"SIA IP", "999999", "99999", "86400"}, {"YUX", "3600", "360", "360"},
                 {"YUX", "700", "700", "600"},           {"VORNMON", "1200", "120", "120"},
                 {"VORNMON", "999", "999", "600"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.protocol) + " " + c.typed);
        SetProperty("IPC1:CFG.PROTO", c.protocol);
        ASSERT_TRUE(period->isEnabled());
        Type(period, c.typed);
        EXPECT_EQ(period->text().toStdString(), c.held);
        FocusOn("dbmeIpcIp1");
        EXPECT_EQ(period->text().toStdString(), c.stored);
        EXPECT_EQ(Property("IPC1:CFG.LFQ.DISPLAY").toStdString(), c.stored);
    }
}

// A wrong IP address is only warned about: it is not stored, but the actions still run.
TEST_F(TMainWindowValidationFixture, WrongIpAddressIsWarnedAboutAndNotStored)
{
    dmMain->SetSetting("IS_WIFI_VERSION", true);
    ActionNamed(Window(), "actGeneralSettings")->trigger();
    auto* ip = Child<QLineEdit>("dbmeIP");
    int runs = 0;
    QAction* refresh = ActionNamed(Window(), "actWrite");
    QObject::disconnect(refresh, &QAction::triggered, nullptr, nullptr);
    Window().SetHandler(refresh, [&] { ++runs; });
    dmMain->SetSetting("ENABLE_WRITE", true);
    Window().Modes().SetConnected(true);
    ASSERT_TRUE(refresh->isEnabled());
    Type(ip, "10.0.0.");
    AnswerNextBox();
    refresh->trigger();
    ASSERT_EQ(m_Told.size(), 1);
    EXPECT_EQ(m_Told.first(), Told("WrongModuleIpWarning"));
    EXPECT_EQ(runs, 1) << "a warning does not stop the action";
    EXPECT_TRUE(Window().EditRejected(ip)) << "the address is not stored";
    EXPECT_EQ(ip->text().toStdString(), "10.0.0.");
}

// The arm mode the user picks: a question when inputs lose their events; Yes deletes exactly those
// events, No puts the previous mode back and keeps them; a mode shown from a read asks nothing.
TEST_F(TMainWindowValidationFixture, ArmModeAsksBeforeInputsLoseTheirEvents)
{
    ActionNamed(Window(), "actGeneralSettings")->trigger();
    int inputs = 6;
    dmMain->SetConnectedInputsSource([&inputs] { return inputs; });
    for (int input : {2, 5, 6})
        AddInEvent(input);
    SetProperty("ARM:CFG.MODE", 0);

    // A read loading mode 3 asks nothing and deletes nothing.
    SetProperty("ARM:CFG.MODE", 3);
    EXPECT_EQ(Child<TLookupCombo>("dblcArmMode")->EditValue(), "3");
    EXPECT_TRUE(m_Told.isEmpty());
    EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 0);
    SetProperty("ARM:CFG.MODE", 0);

    // No: the mode goes back, the events stay.
    AnswerNextQuestion(mrNo);
    PickArmMode(3);
    ASSERT_EQ(m_Told.size(), 1);
    EXPECT_EQ(m_Told.last(), Told("ArmModeWarningK6IN5IN6"));
    EXPECT_EQ(Child<TLookupCombo>("dblcArmMode")->EditValue(), "0");
    EXPECT_EQ(Property("ARM:CFG.MODE").toStdString(), "0");
    for (int input : {2, 5, 6})
        EXPECT_TRUE(dmInEvents->HasInEvent(input)) << input;

    // Mode 0 never asks.
    PickArmMode(0);
    EXPECT_EQ(m_Told.size(), 1);

    // Yes: the events of inputs 5 and 6 go, the others stay, the mode is stored.
    AnswerNextQuestion(mrYes);
    PickArmMode(3);
    ASSERT_EQ(m_Told.size(), 2);
    EXPECT_EQ(Property("ARM:CFG.MODE").toStdString(), "3");
    EXPECT_FALSE(dmInEvents->HasInEvent(5));
    EXPECT_FALSE(dmInEvents->HasInEvent(6));
    EXPECT_TRUE(dmInEvents->HasInEvent(2));
    // Nothing left to lose: no question.
    PickArmMode(1);
    PickArmMode(3);
    EXPECT_EQ(m_Told.size(), 2);
    EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 0);

    // A four-input module: mode 1 concerns input 4 only.
    inputs = 4;
    PickArmMode(0);
    AddInEvent(3);
    AddInEvent(4);
    AnswerNextQuestion(mrNo);
    PickArmMode(1);
    ASSERT_EQ(m_Told.size(), 3);
    EXPECT_EQ(m_Told.last(), Told("ArmModeWarningK4IN4"));
    EXPECT_EQ(Property("ARM:CFG.MODE").toStdString(), "0");
    dmMain->SetConnectedInputsSource({});
}

// A time server typed into either list is offered by both; values shown from a read are not.
TEST_F(TMainWindowValidationFixture, NtpListsOfferWhatWasTyped)
{
    ActionNamed(Window(), "actGeneralSettings")->trigger();
    auto* first = Child<QComboBox>("dbccbNtpServer1");
    auto* second = Child<QComboBox>("dbccbNtpServer2");
    const auto items = [](QComboBox* box) {
        QStringList texts;
        for (int row = 0; row < box->count(); ++row)
            texts << box->itemText(row);
        return texts;
    };
    const QStringList defaults = {"0.pool.ntp.org", "1.pool.ntp.org"};
    EXPECT_EQ(items(first), defaults);
    EXPECT_EQ(items(second), defaults);

    SetProperty("NTP:CFG.H2", "ntp.read.example");
    EXPECT_EQ(second->currentText().toStdString(), "ntp.read.example");
    EXPECT_EQ(items(second), defaults) << "a value shown from a read is not offered";
    FocusOn("dbccbNtpServer2");
    FocusOn("dbmeAPN");
    EXPECT_EQ(items(second), defaults) << "nor when the focus only passes through its list";

    first->lineEdit()->setFocus();
    first->lineEdit()->selectAll();
    QTest::keyClicks(first->lineEdit(), "time.example.hu");
    FocusOn("dbccbNtpServer2");
    EXPECT_EQ(Property("NTP:CFG.H1").toStdString(), "time.example.hu");
    const QStringList grown = defaults + QStringList{"time.example.hu"};
    EXPECT_EQ(items(first), grown);
    EXPECT_EQ(items(second), grown);
    EXPECT_EQ(second->currentText().toStdString(), "ntp.read.example") << "the other list keeps its value";
    EXPECT_EQ(Property("NTP:CFG.H2").toStdString(), "ntp.read.example");
    EXPECT_EQ(Window().FieldChecks().NtpServers(), grown);
}

// A protection flag changed while its page is in front locks or frees its fields at once.
TEST_F(TMainWindowValidationFixture, ProtectionFlagChangeAppliesToThePageInFront)
{
    dmMain->SetSetting("ADMIN_PASSWORD_LEVEL", 1);
    Window().Modes().ActualizePrivileges();
    ActionNamed(Window(), "actGeneralSettings")->trigger();
    ASSERT_EQ(PageIds::Name(Window().ActivePage()), "tsGeneralSettings");
    EXPECT_TRUE(Child("lidbmeSimPin")->isEnabled());
    TMemData& flags = dmAdminPermissions->mdAdminPermissionsInterface;
    const auto setFlag = [&flags](const char* flag, bool value) {
        flags.Edit();
        flags.FieldByName(flag).SetValue(value ? 1 : 0);
        flags.Post();
    };
    setFlag("PIN1", true);
    EXPECT_FALSE(Child("lidbmeSimPin")->isEnabled());
    EXPECT_TRUE(Child("lidbmeIpcDid")->isEnabled());
    setFlag("PIN1", false);
    EXPECT_TRUE(Child("lidbmeSimPin")->isEnabled());

    ActionNamed(Window(), "actChannels")->trigger();
    setFlag("IPC", true);
    EXPECT_FALSE(Child("lgM1")->isEnabled());
    setFlag("IPC", false);
    EXPECT_TRUE(Child("lgM4")->isEnabled());
}

// The edit controls are the layout items of the bound text editors and look-up lists.
TEST_F(TMainWindowValidationFixture, EditControlsAreTheBoundEditorsItems)
{
    QStringList names;
    for (QWidget* item : Window().FieldChecks().EditControls())
        names << item->objectName();
    for (const char* item : {"lidbmeIpcDid", "lidbmeSimPin", "lidblcArmMode", "lidbceIpcLfq1", "lidbmeYuxPassword"})
        EXPECT_TRUE(names.contains(item)) << item;
    for (const char* item : {"limeAdminPassword", "licbStorePassword", "liimgTID", "lidbcbSC1", "lidbccbNtpServer1"})
        EXPECT_FALSE(names.contains(item)) << item;
    EXPECT_EQ(names.size(), QSet<QString>(names.begin(), names.end()).size());
}
