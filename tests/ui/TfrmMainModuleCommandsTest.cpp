// The main window's module commands and firmware upload against the simulated module, through the
// real connection manager and data slot: what reaches the module, and in which order against the
// disconnect.
#include "MainWindowLookup.h"
#include "ui/UiTestSupport.h"

#include "connection/TConnectionManager.h"
#include "data/TdmGsmOperators.h"
#include "data/TdmMain.h"
#include "data/TdmStatus.h"
#include "data/TdmWifi.h"
#include "platform/TLanguageManager.h"
#include "sim/TSimCommandModule.h"
#include "sim/TSimFlash.h"
#include "sim/TSimInProcessConnector.h"
#include "sim/TSimOneShotCommands.h"
#include "support/FastTimings.h"
#include "support/Pump.h"
#include "support/TestPaths.h"
#include "ui/dialogs/TfrmAPSearchDlg.h"
#include "ui/dialogs/TfrmChangePasswordDlg.h"
#include "ui/dialogs/TfrmDataTrafficCalculatorDlg.h"
#include "ui/dialogs/TfrmGenerateQrCodeDlg.h"
#include "ui/dialogs/TfrmTimeSyncDlg.h"
#include "ui/dialogs/TfrmVoiceParametersDlg.h"
#include "ui/frame/TMainCommands.h"
#include "ui/frame/TMainEditorDialogs.h"
#include "ui/frame/TMessageUiLink.h"
#include "ui/frame/TfrmMain.h"
#include "ui/widgets/TFieldBinding.h"
#include "ui/widgets/TFileChooser.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>

using namespace std::chrono_literals;

namespace
{
class TMainWindowModuleCommandsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Module->SetModuleType(QStringLiteral("Quarl4_K4*#2"));
        m_Module->SetHandler([this](const QString& request, int count) -> std::optional<TSimCommandModule::TReply> {
            (void)m_Commands.Handle(request, count);
            return Flash() ? Flash()->Handle(request, count) : std::nullopt;
        });
        m_Dm = std::make_unique<TdmMain>();
        dmMain = m_Dm.get();
        m_Wifi = std::make_unique<TdmWifi>(*m_Dm);
        dmWifi = m_Wifi.get();
        m_Dm->DoAfterCreated();
        m_Manager = std::make_unique<TConnectionManager>(
            [this](TConnectionMode) -> std::shared_ptr<TConnector> {
                auto connector = std::make_shared<TSimInProcessConnector>(m_Module);
                connector->SetTransitDelay([this](const QString& request) { return m_Commands.TransitDelay(request); });
                return connector;
            },
            Timing(), [] { return 2u; });
        m_Manager->SetMainDataModule(m_Dm.get());
        g_ConnectionManager = m_Manager.get();
        m_Manager->Resume();
        m_Window = std::make_unique<TfrmMain>();
        frmMain = m_Window.get();
        m_Messages = std::make_unique<TMessageDialogFixture>(m_Window.get());
        SetUiLink(&m_Link);
        m_Window->DoAfterCreated();
        VisitEveryPage(*m_Window);
    }
    void TearDown() override
    {
        SetUiLink(nullptr);
        m_Messages.reset();
        m_Window.reset();
        frmMain = nullptr;
        dmStatusAndDebug = nullptr;
        m_Status.reset();
        m_Manager->DoBeforeDestroy();
        g_ConnectionManager = nullptr;
        m_Manager.reset();
        dmWifi = nullptr;
        m_Wifi.reset();
        dmMain = nullptr;
        m_Dm.reset();
        TFileChooser::ClearAnswers();
        TMainCommands::SetRestartWaitMs(TMainCommands::DefaultRestartWaitMs);
    }

    // Fast, but a request waits for its answer long enough for the slow relay of the restart test.
    static TConnectionManagerTiming Timing()
    {
        TConnectionManagerTiming timing = FastManagerTiming();
        timing.dataSlot.timeOutOther = 5s;
        return timing;
    }

    // Connected, with the rights of the super administrator, the window showing page.
    void Connect(const char* page)
    {
        if (!m_Manager->Connected())
        {
            m_Manager->Connect(QString(), {}, {});
            ASSERT_TRUE(PumpUntil([&] { return m_Manager->Connected() && !m_Manager->Connecting(); }));
        }
        m_Dm->SetSetting("ADMIN_PASSWORD_LEVEL", 2);
        m_Dm->SetSetting("CAN_UPDATE_FIRMWARE", true);
        m_Window->Modes().SetConnected(true);
        m_Window->Modes().ActualizePrivileges();
        m_Window->ShowPage(PageIdOf(page));
    }

    // Triggers the enabled action; the boxes it shows are recorded and answered. A box that comes
    // later (at the end of the job the action queued) is waited for while fewer than boxes were shown:
    // shown with no answer queued, it would stay open and the test would wait on it for ever.
    std::vector<TShownMessage> Trigger(const char* action, int answer = mrYes, size_t boxes = 0)
    {
        std::vector<TShownMessage> shown;
        for (int i = 0; i < 3; ++i)
            TMessageDialogFixture::QueueRecordAndAnswer(shown, answer);
        QAction* act = ActionNamed(*m_Window, action);
        EXPECT_TRUE(act->isEnabled()) << action;
        act->trigger();
        if (boxes > 0)
        {
            EXPECT_TRUE(PumpUntil([&] { return shown.size() >= boxes; }))
                << action << ": " << shown.size() << " boxes"
                << (shown.empty() ? std::string() : ", the first " + shown[0].text.toStdString());
        }
        TfrmBaseDlg::ClearModalScripts();
        return shown;
    }

    // The status module over the main tables, as the program's dmStatusAndDebug (the window goes first).
    TdmStatusAndDebug& UseStatusModule()
    {
        m_Status =
            std::make_unique<TdmStatusAndDebug>(m_Logs.path(), TStatusLinkInfo{[] { return cmUSB; }, [] { return 4; }});
        m_Status->SetMainTables(&m_Dm->mdSettings, &m_Dm->mdModuleProperties);
        m_Status->Init();
        dmStatusAndDebug = m_Status.get();
        return *m_Status;
    }

    // Waits until the module has received the command.
    bool Received(const QString& command)
    {
        return PumpUntil([&] { return m_Commands.Commands().contains(command); });
    }

    // The flash of the module's current run (the module's thread asks for it).
    std::shared_ptr<TSimFlash> Flash()
    {
        std::lock_guard lock(m_FlashLock);
        return m_Flash;
    }

    int IndexOfRequest(const QString& request) const { return m_Module->Requests().indexOf(request); }

    std::shared_ptr<TSimCommandModule> m_Module = std::make_shared<TSimCommandModule>();
    TSimOneShotCommands m_Commands;
    std::mutex m_FlashLock;
    std::shared_ptr<TSimFlash> m_Flash;
    std::unique_ptr<TdmMain> m_Dm;
    std::unique_ptr<TdmWifi> m_Wifi;
    std::unique_ptr<TConnectionManager> m_Manager;
    QTemporaryDir m_Logs;
    std::unique_ptr<TdmStatusAndDebug> m_Status;
    std::unique_ptr<TfrmMain> m_Window;
    std::unique_ptr<TMessageDialogFixture> m_Messages;
    TMessageUiLink m_Link;
};

QString Texts(const std::vector<TShownMessage>& shown)
{
    QStringList texts;
    for (const TShownMessage& m : shown)
        texts << m.text.simplified();
    return texts.join(" | ");
}
} // namespace

// The one-shot commands of the toolbar reach the module; the AT log follows its button's state;
// the factory reset asks first and tells what follows; a No sends nothing.
TEST_F(TMainWindowModuleCommandsTest, OneShotCommandsReachTheModule)
{
    struct TCase
    {
        const char* Page;
        const char* Action;
        const char* Command; // nullptr: nothing is sent
        int Answer;
        size_t Boxes;
    };
    const TCase cases[] = {
        {"tsModuleStatus", "actTestMessage", "Quarl:TESTR=1", mrYes, 0},
        {"tsEvents", "actManualCancelAlarms", "Quarl:ASTOP=1", mrYes, 0},
        {"tsModuleStatus", "actATLog", "GSMState:ATLOG=1", mrYes, 0},
        {"tsModuleStatus", "actATLog", "GSMState:ATLOG=0", mrYes, 0},
        {"tsConnectionParameters", "actFactoryReset", nullptr, mrNo, 1},
        {"tsConnectionParameters", "actFactoryReset", "REM:FRESET=1", mrYes, 2},
    };
    EXPECT_TRUE(ActionNamed(*m_Window, "actATLog")->isCheckable());
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.Action) + " " + (c.Command ? c.Command : "nothing"));
        Connect(c.Page);
        m_Commands.Clear();
        const auto shown = Trigger(c.Action, c.Answer);
        EXPECT_EQ(shown.size(), c.Boxes) << Texts(shown).toStdString();
        if (c.Command)
            EXPECT_TRUE(Received(c.Command)) << m_Commands.Commands().join(',').toStdString();
        else
            EXPECT_TRUE(m_Commands.Commands().isEmpty());
    }
    EXPECT_TRUE(m_Dm->Setting("ON_FACTORY_RESET").AsBoolean());
}

// Over a slow relay the restart request reaches the module before the link is closed; a No sends
// nothing and keeps the link.
TEST_F(TMainWindowModuleCommandsTest, RestartReachesTheModuleBeforeTheDisconnect)
{
    Connect("tsConnectionParameters");
    auto shown = Trigger("actRestartModule", mrNo);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, mtQuestion);
    EXPECT_TRUE(m_Manager->Connected());

    m_Commands.SetTransitDelay("IPState:SRTime=", 800ms);
    shown = Trigger("actRestartModule", mrYes);
    ASSERT_GE(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, mtQuestion);
    // The module's answer to the restart is shown as information, while the window waits or after.
    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
    ASSERT_TRUE(PumpUntil([&] { return !m_Manager->Connected(); }));
    TfrmBaseDlg::ClearModalScripts();
    for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_EQ(shown[i].text, TLanguageManager::Instance().Text("ModuleRestartSuccess"))
            << Texts(shown).toStdString();
    EXPECT_EQ(m_Commands.Commands(), QStringList{"IPState:SRTime=86395"});
    const int restart = IndexOfRequest("PROP => IPState:SRTime=86395");
    const int goodbye = IndexOfRequest("PROP => REM:STOP=1");
    ASSERT_GE(restart, 0) << m_Module->Requests().join('\n').toStdString();
    EXPECT_TRUE(goodbye < 0 || restart < goodbye) << m_Module->Requests().join('\n').toStdString();
    EXPECT_FALSE(m_Window->Disabled());
}

namespace
{
QString Fixture(const char* name)
{
    return QString(TestPaths::DataDir) + "/firmware/" + name;
}
} // namespace

// Firmware files against a 4-input base module: the module's flash holds exactly the declared bytes
// of a file that suits it (and the link closes), or nothing, with a box that says why the file was
// refused (a Pro file is refused unless production uploads are allowed).
TEST_F(TMainWindowModuleCommandsTest, FirmwareFlashHoldsTheDeclaredBytesOrNothing)
{
    struct TCase
    {
        const char* File;
        bool Production;
        QByteArray Flashed; // empty: nothing uploaded
        const char* Box;    // constant of the box shown, or nullptr
    };
    const QByteArray eight = QByteArray::fromHex("0123456789ABCDEF");
    const TCase cases[] = {
        {"good.tf3", false, eight, nullptr},
        {"long-line6.tf3", false, eight.left(4), nullptr},
        {"pro.tf3", false, {}, "InadequateFirmwareFile"},
        {"pro.tf3", true, eight, nullptr},
        {"wifi.tf3", false, {}, "FirmwareFileWifiMismatch"},
        {"five-lines.tf3", false, {}, "FirmwareFileWrongLineCount"},
        {"seven-lines.tf3", false, {}, "FirmwareFileWrongLineCount"},
        {"other-product.tf3", false, {}, "FirmwareFileNotOfTheProduct"},
        {"short-payload.tf3", true, {}, "InvalidFirmwareFile"},
        {"odd-payload.tf3", false, {}, "InvalidFirmwareFile"},
        {"nonhex-payload.tf3", false, {}, "InvalidFirmwareFile"},
        {"bad-length.tf3", false, {}, "InvalidFirmwareFile"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.File) + (c.Production ? " production" : ""));
        {
            std::lock_guard lock(m_FlashLock);
            m_Flash = std::make_shared<TSimFlash>();
        }
        Connect("tsConnectionParameters");
        m_Dm->SetSetting("PRODUCTION", c.Production);
        m_Module->ClearRequests();
        TFileChooser::QueueAnswer(Fixture(c.File));
        const auto shown = Trigger("actFirmwareUpload");
        EXPECT_EQ(TFileChooser::QueuedAnswers(), 0);
        if (c.Box)
        {
            ASSERT_EQ(shown.size(), 1u) << Texts(shown).toStdString();
            EXPECT_EQ(shown[0].text.simplified(), LangText(c.Box).simplified());
        }
        else
            EXPECT_TRUE(shown.empty()) << Texts(shown).toStdString();
        if (c.Flashed.isEmpty())
        {
            EXPECT_FALSE(m_Module->Requests().join('\n').contains("FLASH:"));
            EXPECT_EQ(Flash()->Bytes(0, 16), QByteArray(16, char(0xFF)));
            EXPECT_TRUE(m_Manager->Connected());
            continue;
        }
        // The upload ends with the link closed, whatever its outcome.
        ASSERT_TRUE(PumpUntil([&] { return !m_Manager->Connected(); }));
        EXPECT_EQ(Flash()->Bytes(0, c.Flashed.size()), c.Flashed) << m_Module->Requests().join('\n').toStdString();
        EXPECT_EQ(Flash()->Bytes(c.Flashed.size(), 16), QByteArray(16, char(0xFF)));
        EXPECT_EQ(Flash()->FirmwareSize(), c.Flashed.size());
        EXPECT_TRUE(Flash()->FirmwareCrcMatched());
        EXPECT_FALSE(m_Window->Disabled());
    }
}

// The search entry of the SSID list before any read: the user is told to read first, the list goes
// back to the access point's network, and the search can run again; a second start while the box is
// open returns at once.
TEST_F(TMainWindowModuleCommandsTest, SearchEntryBeforeAReadAsksForTheRead)
{
    Connect("tsGeneralSettings");
    TMemData& ap = m_Wifi->mdAPList;
    if (!ap.Editing())
        ap.Edit();
    ap.FieldByName("SSID").SetAsString("Office");
    ap.Post();
    m_Wifi->InitVisibleAPList();
    auto* ssid = m_Window->findChild<QComboBox*>("dblcSSID");
    ASSERT_NE(ssid, nullptr);
    QAction* scan = ActionNamed(*m_Window, "actScanAPs");
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        const int entry = ssid->findText(LangText("SearchAPs"));
        ASSERT_GE(entry, 0);
        ssid->setCurrentIndex(entry);
        ASSERT_TRUE(scan->isEnabled());
        std::vector<TShownMessage> shown;
        int nested = 0;
        TMessageDialogFixture::QueueRecord(shown, [&](TfrmMessageDlg& box) {
            // A second start while the box is open (the action is off, the handler is guarded).
            scan->trigger();
            m_Window->Commands().actScanAPsExecute();
            nested = static_cast<int>(shown.size());
            box.done(mrOk);
        });
        scan->trigger();
        TfrmBaseDlg::ClearModalScripts();
        ASSERT_EQ(shown.size(), 1u) << Texts(shown).toStdString();
        EXPECT_EQ(nested, 1);
        EXPECT_EQ(shown[0].text.simplified(), LangText("ReadBeforeScanApInfo").simplified());
        EXPECT_EQ(ssid->currentText(), "Office");
        EXPECT_EQ(ap.FieldByName("SSID").AsString(), "Office");
        EXPECT_TRUE(scan->isEnabled());
    }
}

// Arm and the outputs send the opposite of the module's status; the operator search asks first.
TEST_F(TMainWindowModuleCommandsTest, ArmOutputsAndOperatorSearchFollowTheStatus)
{
    TdmStatusAndDebug& status = UseStatusModule();
    TdmGsmOperators operators(*m_Dm);
    dmGsmOperators = &operators;
    struct TCase
    {
        const char* Status; // the module's status items
        const char* Page;
        const char* Action;
        const char* Request; // nullptr: nothing is sent
        int Answer;
        const char* Done; // the box at the job's end, or nullptr
    };
    const TCase cases[] = {
        {"{ARM=0,ADE=1,REL1=0,REL2=1}", "tsModuleStatus", "actArm", "Quarl:ARM=1", mrYes, "ArmingSuccess"},
        {"{ARM=1,ADE=1,REL1=0,REL2=1}", "tsModuleStatus", "actArm", "Quarl:DISARM=1", mrYes, "DisarmingSuccess"},
        {"{ARM=1,ADE=1,REL1=0,REL2=1}", "tsModuleStatus", "actOutputManualControl1", "IO:REL1=1", mrYes, nullptr},
        {"{ARM=1,ADE=1,REL1=0,REL2=1}", "tsModuleStatus", "actOutputManualControl2", "IO:REL2=0", mrYes, nullptr},
        {"{ARM=1,ADE=1,REL1=0,REL2=1}", "tsAdvancedOptions", "actScanGsmOperators", nullptr, mrNo, nullptr},
        {"{ARM=1,ADE=1,REL1=0,REL2=1}", "tsAdvancedOptions", "actScanGsmOperators", "MDM1:CFG.OPSE=1", mrYes, nullptr},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.Action) + " " + c.Status);
        Connect(c.Page);
        for (const QString& item : QString(c.Status).remove('{').remove('}').split(','))
            status.ReceiveModuleStatusInformation("STATE", "{" + item + "}");
        m_Window->SetActionsEnableds();
        m_Module->ClearRequests();
        // The end of the arming job is told in a box, once the module has answered.
        const auto shown = Trigger(c.Action, c.Answer, c.Done ? 1 : 0);
        if (c.Done && !shown.empty())
        {
            EXPECT_EQ(shown.back().text.simplified(), LangText(c.Done).simplified()) << Texts(shown).toStdString();
        }
        const auto sent = [&](const QString& request) {
            for (const QString& r : m_Module->Requests())
                if (r.contains(request))
                    return true;
            return false;
        };
        if (c.Request)
            EXPECT_TRUE(PumpUntil([&] { return sent(c.Request); })) << m_Module->Requests().join('\n').toStdString();
        else
            EXPECT_FALSE(sent("MDM1:CFG.OPSE")) << m_Module->Requests().join('\n').toStdString();
    }
    dmGsmOperators = nullptr;
}

// The clock dialog's OK sends its time to the module; Escape sends nothing.
TEST_F(TMainWindowModuleCommandsTest, ClockDialogSetsTheModulesClock)
{
    Connect("tsModuleStatus");
    m_Commands.Clear();
    TfrmBaseDlg::QueueModalScript([](TfrmBaseDlg& shown) { QTest::keyClick(&shown, Qt::Key_Escape); });
    ActionNamed(*m_Window, "actTimeSync")->trigger();
    ASSERT_NE(frmTimeSyncDlg, nullptr);
    // The test report is sent after anything the cancelled dialog could have sent.
    Trigger("actTestMessage");
    ASSERT_TRUE(Received("Quarl:TESTR=1"));
    EXPECT_EQ(m_Commands.Commands(), QStringList{"Quarl:TESTR=1"});

    TfrmBaseDlg* opened = nullptr;
    TfrmBaseDlg::QueueModalScript([&](TfrmBaseDlg& shown) {
        opened = &shown;
        QTest::mouseClick(static_cast<TfrmTimeSyncDlg&>(shown).OkButton(), Qt::LeftButton);
    });
    ActionNamed(*m_Window, "actTimeSync")->trigger();
    EXPECT_EQ(opened, frmTimeSyncDlg) << "created once";
    ASSERT_TRUE(frmTimeSyncDlg->m_Timestamp.startsWith("YYYY.MM.DD. hh:mm:ss|"))
        << frmTimeSyncDlg->m_Timestamp.toStdString();
    EXPECT_TRUE(Received("DateTime:NowStr=" + frmTimeSyncDlg->m_Timestamp))
        << m_Commands.Commands().join(',').toStdString();
}

// The toolbar's editor dialogs open over the window, the password dialog with the level of its action.
TEST_F(TMainWindowModuleCommandsTest, ToolbarActionsOpenTheirDialogs)
{
    struct TCase
    {
        const char* Page;
        const char* Action;
        const char* Dialog; // object name of the dialog shown
        int Level;          // the password dialog's level, or -1
    };
    const TCase cases[] = {
        {"tsChannels", "actDataTrafficCalculator", "frmDataTrafficCalculatorDlg", -1},
        {"tsConnectionParameters", "actChangeAdminPassword", "frmChangePasswordDlg", plAdmin},
        {"tsConnectionParameters", "actChangeSuperAdminPassword", "frmChangePasswordDlg", plSuperAdmin},
        {"tsConnectionParameters", "actChangeAdminPassword", "frmChangePasswordDlg", plAdmin},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Action);
        Connect(c.Page);
        QString name;
        int level = -1;
        TfrmBaseDlg::QueueModalScript([&](TfrmBaseDlg& shown) {
            name = shown.objectName();
            if (auto* password = dynamic_cast<TfrmChangePasswordDlg*>(&shown))
                level = password->m_RequiredPasswordLevel;
            QTest::keyClick(&shown, Qt::Key_Escape);
        });
        QAction* action = ActionNamed(*m_Window, c.Action);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 0);
        TfrmBaseDlg::ClearModalScripts();
        EXPECT_EQ(name, c.Dialog);
        EXPECT_EQ(level, c.Level);
    }
}

// The QR code of a Pro module with the cloud on opens its dialog.
TEST_F(TMainWindowModuleCommandsTest, QrCodeActionOpensItsDialog)
{
    Connect("tsAppids");
    m_Dm->SetSetting("IS_PRO_VERSION", true);
    auto* cloud = m_Window->findChild<TLookupCombo*>("dblcEnableCloud");
    ASSERT_NE(cloud, nullptr);
    // Picked as the user picks it: stored at once.
    cloud->SetKeyValue("NET");
    m_Window->Binder().Commit(cloud);
    m_Window->SetActionsEnableds();
    QString name;
    TfrmBaseDlg::QueueModalScript([&](TfrmBaseDlg& shown) {
        name = shown.objectName();
        QTest::keyClick(&shown, Qt::Key_Escape);
    });
    QAction* action = ActionNamed(*m_Window, "actGenerateQrCode");
    ASSERT_TRUE(action->isEnabled()) << action->isVisible() << " " << cloud->EditValue().toStdString();
    action->trigger();
    TfrmBaseDlg::ClearModalScripts();
    EXPECT_EQ(name, "frmGenerateQrCodeDlg");
    EXPECT_EQ(frmGenerateQrCodeDlg->parent(), m_Window.get());
}

namespace
{
// One second of a 1 kHz tone, 8 kHz 16-bit mono PCM.
QByteArray ToneWave()
{
    QByteArray samples;
    for (int i = 0; i < 8000; ++i)
    {
        const auto value = static_cast<qint16>(8000 * std::sin(2 * M_PI * 1000 * i / 8000.0));
        samples.append(reinterpret_cast<const char*>(&value), 2);
    }
    auto u32 = [](quint32 v) {
        v = qToLittleEndian(v);
        return QByteArray(reinterpret_cast<const char*>(&v), 4);
    };
    auto u16 = [](quint16 v) {
        v = qToLittleEndian(v);
        return QByteArray(reinterpret_cast<const char*>(&v), 2);
    };
    return "RIFF" + u32(36 + samples.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(8000) + u32(16000) +
           u16(2) + u16(16) + "data" + u32(samples.size()) + samples;
}
} // namespace

// A tone chosen in the voice dialog lands in the chosen slot of the module with its caption, and the
// window's actions come back afterwards.
TEST_F(TMainWindowModuleCommandsTest, VoiceUploadFromTheDialogLandsInItsSlot)
{
    {
        std::lock_guard lock(m_FlashLock);
        m_Flash = std::make_shared<TSimFlash>();
    }
    TMemData& table = m_Dm->mdVoiceCaptions;
    for (const char* name : {"1", "2", "3"})
    {
        table.Append();
        table.FieldByName("NAME").SetAsString(name);
        table.FieldByName("CAPTION").SetAsString(QString("Audio ") + name);
        table.FieldByName("ST").SetAsString("0");
        table.Post();
    }
    QTemporaryDir folder;
    const QString tone = folder.filePath("tone.wav");
    QFile file(tone);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ToneWave());
    file.close();
    Connect("tsVoiceCaptions");
    TFileChooser::QueueAnswer(tone);
    std::vector<TShownMessage> shown;
    TfrmBaseDlg::QueueModalScript([](TfrmBaseDlg& d) {
        auto& voice = static_cast<TfrmVoiceParametersDlg&>(d);
        voice.SetVoiceIndex(2);
        voice.OpenFileAction()->trigger();
        QTest::mouseClick(voice.OkButton(), Qt::LeftButton);
    });
    for (int i = 0; i < 3; ++i)
        TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
    QAction* action = ActionNamed(*m_Window, "actVoiceUpload");
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    ASSERT_TRUE(PumpUntil([&] { return Flash()->Caption(2) == "tone"; }, 30s)) << Texts(shown).toStdString();
    ASSERT_TRUE(PumpUntil([&] { return table.Locate("NAME", "2") && table.FieldByName("ST").AsString() == "1"; }));
    TfrmBaseDlg::ClearModalScripts();
    EXPECT_EQ(table.FieldByName("CAPTION").AsString(), "tone");
    EXPECT_FALSE(m_Window->Disabled());
}

// The search entry after a read opens the search wizard; the window holds no repaint lock meanwhile
// and keeps painting under it.
TEST_F(TMainWindowModuleCommandsTest, SearchEntryAfterAReadOpensTheWizard)
{
    UseStatusModule(); // the wizard polls the module status
    Connect("tsGeneralSettings");
    m_Dm->SetSetting("ENABLE_WRITE", true);
    m_Window->SetFormMode(fmConnected);
    ASSERT_TRUE(ActionNamed(*m_Window, "actWrite")->isEnabled());
    m_Wifi->InitVisibleAPList();
    auto* ssid = m_Window->findChild<QComboBox*>("dblcSSID");
    ASSERT_NE(ssid, nullptr);
    const int entry = ssid->findText(LangText("SearchAPs"));
    ASSERT_GE(entry, 0);
    QString name;
    int locker = -1;
    bool painting = false;
    TfrmBaseDlg::QueueModalScript([&](TfrmBaseDlg& shown) {
        name = shown.objectName();
        locker = m_Window->Locker();
        painting = m_Window->updatesEnabled();
        QTest::keyClick(&shown, Qt::Key_Escape);
    });
    ssid->setCurrentIndex(entry);
    if (name.isEmpty())
        ActionNamed(*m_Window, "actScanAPs")->trigger();
    TfrmBaseDlg::ClearModalScripts();
    EXPECT_EQ(name, "frmAPSearchDlg");
    EXPECT_EQ(locker, 0);
    EXPECT_TRUE(painting);
    EXPECT_EQ(m_Window->Locker(), 0);
    EXPECT_TRUE(ActionNamed(*m_Window, "actScanAPs")->isEnabled());
    EXPECT_FALSE(frmAPSearchDlg->Polling());
    TMainEditorDialogs::FreeCommandDialogs();
    EXPECT_EQ(frmAPSearchDlg, nullptr);
}
