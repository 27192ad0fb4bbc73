// The user's whole path through the real main window over USB: start-up's own forms and data
// modules, the program's registry, and a connection manager whose USB link is the real HID
// transport on a simulated HID bus, with the simulated module loaded from the whole-configuration
// fixture behind it.

#include "MainWindowLookup.h"
#include "support/FastTimings.h"
#include "support/TestPaths.h"
#include "ui/ProgramRegistrySupport.h"
#include "ui/UiTestSupport.h"

#include "Common/TBase64Encoder.h"
#include "connection/TConnectionManager.h"
#include "data/TdmMain.h"
#include "platform/TLanguageManager.h"
#include "sim/TSimHidBus.h"
#include "sim/TSimHidModule.h"
#include "sim/TSimModuleVariants.h"
#include "sim/TSimWholeModule.h"
#include "transports/THIDConnector.h"
#include "ui/dialogs/TfrmProgressbarDlg.h"
#include "ui/frame/Startup.h"
#include "ui/frame/TMainSteps.h"
#include "ui/frame/TModuleConnector.h"
#include "ui/frame/TfrmMain.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace
{
using namespace std::chrono_literals;

const QString SuperPassword = QStringLiteral("Sup3rAdm");
const QString AdminPassword = QStringLiteral("Adm1n");
constexpr unsigned Major = 2;
QString ImageFile()
{
    return QString::fromUtf8(TestPaths::DataDir) + "/../e2e/whole-module.txt";
}

const QString FotaVersion = QStringLiteral("EG915UEUABR03A01M08");
const QString FotaUrl = QStringLiteral("https://fota.example/eg915.bin");
const QString FotaComment = QString::fromUtf8("Új modem szoftver");

class TMainUserPathTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TfrmBaseDlg::ClearModalScripts();
        ASSERT_TRUE(CreateApplicationWithShippedRegistry());
        // The site's modem firmware list, in the all-users folder.
        QFile fota(g_ApplicationManager->CommonDataPath() + "/ModemFOTA.bla");
        ASSERT_TRUE(fota.open(QIODevice::WriteOnly));
        fota.write(QString("%1;%2;%3\n").arg(FotaVersion, FotaUrl, FotaComment.toUtf8().toBase64()).toUtf8());
        fota.close();

        QString error;
        ASSERT_TRUE(m_Whole.Load(ImageFile(), &error)) << error.toStdString();
        m_Whole.Commands().SetModuleType(SimModuleType({true, false, 4}, Major));
        m_Whole.Commands().SetPasswords(THasherMD5::HashMD5(SuperPassword), THasherMD5::HashMD5(AdminPassword));
        m_Whole.GsmOperators().SetOperators("21630,7;21670,1");
        // All fifteen voice slots, so the read adds none that the write would send.
        QList<QStringList> voiceSlots{{"1", QString::fromUtf8("Riasztás"), "1"}, {"2", "Alarm", "0"}};
        for (int slot = 3; slot <= 15; ++slot)
            voiceSlots.append({QString::number(slot), "Audio " + QString::number(slot), "0"});
        ASSERT_TRUE(m_Whole.Config().SetRows("VFLIST", voiceSlots));

        // The module on the USB bus; answers to requests of one prefix come late enough for the
        // progress window to be seen.
        m_Bus = TSimHidBus::Create();
        m_Hid = std::make_unique<TSimHidModule>(m_Bus);
        m_Hid->SetRequestHandler([this, handle = m_Whole.Handler()](const QString& request) {
            if (const QString slow = SlowPrefix(); !slow.isEmpty() && request.startsWith(slow))
                std::this_thread::sleep_for(300ms);
            return handle(request);
        });
        THIDTiming hidTiming;
        hidTiming.readTimeout = 10ms;
        hidTiming.scanInterval = 20ms;
        hidTiming.readErrorSleep = 20ms;
        hidTiming.retrySleep = 10ms;
        TConnectionManagerTiming timing = FastManagerTiming();
        timing.dataSlot.timeOutTable = 3000ms;
        timing.dataSlot.timeOutOther = 3000ms;
        g_ConnectionManager = new TConnectionManager(
            [bus = m_Bus, hidTiming](TConnectionMode mode) -> std::shared_ptr<TConnector> {
                return mode == cmUSB ? std::make_shared<THIDConnector>(bus, hidTiming, FastConnectorTiming()) : nullptr;
            },
            timing, [] { return Major; });

        // Start-up's order.
        m_Forms.Create(*g_ConnectionManager);
        g_ConnectionManager->Resume();
        frmMain->DoAfterCreated();
        dmMain->DoAfterCreated();
        frmMain->show();
        frmMain->Connector().DoAfterShow(QStringList());

        connect(Window().Steps().RefreshUITimer(), [this] {
            if (frmProgressbarDlg->isVisible())
                m_ProgressSeen = true;
        });
        // A box no step expects is recorded and closed, so the test never waits on a person.
        m_Watchdog.setInterval(20);
        QObject::connect(&m_Watchdog, &QTimer::timeout, [this] {
            if (frmMessageDlg && frmMessageDlg->isVisible() && TfrmBaseDlg::QueuedModalScripts() == 0)
            {
                m_Unexpected << frmMessageDlg->MessageText();
                frmMessageDlg->done(mrCancel);
            }
        });
        m_Watchdog.start();
    }

    void TearDown() override
    {
        m_Watchdog.stop();
        EXPECT_TRUE(m_Unexpected.isEmpty()) << m_Unexpected.join(" | ").toStdString();
        TfrmBaseDlg::ClearModalScripts();
        if (g_ConnectionManager)
            g_ConnectionManager->DoBeforeDestroy();
        m_Forms.Free();
        delete std::exchange(g_ConnectionManager, nullptr);
        delete std::exchange(g_ApplicationManager, nullptr);
        if (m_Bus)
        {
            EXPECT_EQ(m_Bus->LiveHandles(), 0);
            EXPECT_EQ(m_Bus->Violations(), 0);
        }
    }

    template <typename F> void connect(QTimer* timer, F handler) { QObject::connect(timer, &QTimer::timeout, handler); }

    static TfrmMain& Window() { return *frmMain; }
    template <class T = QLineEdit> static T* Child(const char* name) { return Window().findChild<T*>(name); }
    static int Setting(const char* name) { return dmMain->Setting(name).AsInteger(); }

    // USB chosen, the password typed into the admin password field and Enter pressed, as the user
    // does; returns once connected.
    static void ConnectOverUsb(const QString& typed)
    {
        TfrmMain& w = Window();
        ActionNamed(w, "actSetConnectionModeUSB")->trigger();
        QLineEdit* password = Child("meAdminPassword");
        ASSERT_TRUE(password->isVisible());
        password->setFocus();
        QTest::keyClicks(password, typed);
        QTest::keyClick(password, Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&w] {
            return g_ConnectionManager->Connected() && !g_ConnectionManager->Connecting() && w.Modes().Connected() &&
                   !frmProgressbarDlg->isVisible() && ActionNamed(w, "actDisconnect")->isEnabled();
        }));
    }

    QString SlowPrefix() const
    {
        std::lock_guard lock(m_SlowLock);
        return m_SlowPrefix;
    }
    void SlowRequests(const QString& prefix)
    {
        std::lock_guard lock(m_SlowLock);
        m_SlowPrefix = prefix;
    }

    // Runs the event loop (timers, synchronised calls) until condition holds.
    [[nodiscard]] static bool WaitFor(const std::function<bool()>& condition, int ms = 15000)
    {
        return QTest::qWaitFor(condition, ms);
    }

    static bool Idle()
    {
        return Setting("READ_WRITE_OPERATION_TYPE") == -1 && Setting("READ_WRITE_OPERATION_STATUS") == 0 &&
               !Window().Steps().ReadWriteTimer()->isActive() && !frmProgressbarDlg->isVisible() &&
               !frmMessageDlg->isVisible();
    }

    // Clicks the action's button as the user does and waits until the read/write machine is idle.
    [[nodiscard]] bool RunToIdle(const char* action)
    {
        m_ProgressSeen = false;
        ActionNamed(Window(), action)->trigger();
        return WaitFor(Idle);
    }

    TSimWholeModule m_Whole;
    std::shared_ptr<TSimHidBus> m_Bus;
    std::unique_ptr<TSimHidModule> m_Hid;
    mutable std::mutex m_SlowLock;
    QString m_SlowPrefix;
    TProgramForms m_Forms;
    QTimer m_Watchdog;
    QStringList m_Unexpected;
    bool m_ProgressSeen = false;
};
} // namespace

// USB chosen, the admin password typed and Enter pressed: connected at the admin level; Read with
// the progress window; a monitoring number's name typed and left; Write; Disconnect. The module's
// image then differs by that value only, and the window is back at the super administrator's level
// on the connection page.
TEST_F(TMainUserPathTest, ConnectReadEditWriteDisconnectOverUsb)
{
    const QStringList before = m_Whole.Config().Dump().split('\n');
    TfrmMain& w = Window();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    ASSERT_NO_FATAL_FAILURE(ConnectOverUsb(AdminPassword));
    EXPECT_EQ(Setting("ADMIN_PASSWORD_LEVEL"), 1);
    EXPECT_FALSE(ActionNamed(w, "actConnect")->isEnabled());

    // Read from a configuration page, with the progress window up on the way.
    ActionNamed(w, "actChannels")->trigger();
    SlowRequests("EVSCH::");
    ASSERT_TRUE(RunToIdle("actRead"));
    EXPECT_TRUE(m_ProgressSeen);
    ASSERT_TRUE(dmMain->Setting("ENABLE_WRITE").AsBoolean());

    // The name of the first GSM monitoring number typed, then the field left for the next one (the
    // window is active again after the progress window). The IP channels are the super
    // administrator's in this module, so their groups stay locked at this level.
    w.activateWindow();
    ASSERT_TRUE(WaitFor([&w] { return QApplication::activeWindow() == &w; }));
    EXPECT_FALSE(Child("dbmeIpcName2")->isEnabled());
    auto* name = Child("dbmeGsmC1Name");
    ASSERT_TRUE(name->isVisible() && name->isEnabled() && !name->isReadOnly());
    name->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(w.focusWidget(), name);
    name->selectAll();
    QTest::keyClicks(name, "Iroda");
    Child("dbmeGsmC2Name")->setFocus(Qt::TabFocusReason);
    ASSERT_NE(w.focusWidget(), name);
    EXPECT_EQ(dmMain->mdModuleProperties.FieldByName("GSMC1:CFG.NAME").AsString(), "Iroda");

    SlowRequests("PROP => GSMC1:CFG.NAME=");
    ASSERT_TRUE(RunToIdle("actWrite"));
    EXPECT_TRUE(m_ProgressSeen);
    SlowRequests(QString());

    ActionNamed(w, "actDisconnect")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !g_ConnectionManager->Connected() && m_Bus->LiveHandles() == 0; }));
    EXPECT_EQ(Setting("ADMIN_PASSWORD_LEVEL"), 2);
    EXPECT_EQ(PageIds::Name(w.ActivePage()), "tsConnectionParameters");
    EXPECT_TRUE(WaitFor([&] { return ActionNamed(w, "actConnect")->isEnabled(); }));

    // The link's own session commands (the status stream, the log channels, the goodbye) are kept
    // as properties too; they are not configuration.
    QStringList after = m_Whole.Config().Dump().split('\n');
    QStringList session;
    for (const char* command : {"REM:STATE=", "REM:STOP=", "SLOG:ENABLED="})
        for (qsizetype i = after.size() - 1; i >= 0; --i)
            if (after[i].startsWith(QLatin1String(command)))
                session << after.takeAt(i);
    EXPECT_EQ(session, (QStringList{"REM:STATE=0", "REM:STOP=1", "SLOG:ENABLED=DEBUG"}));
    ASSERT_EQ(after.size(), before.size()) << after.join('\n').toStdString();
    QStringList changed;
    for (qsizetype i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            changed << before[i] + " -> " + after[i];
    ASSERT_EQ(changed.size(), 1) << changed.join('\n').toStdString();
    EXPECT_EQ(changed[0],
              "<2><GSMC1:CFG><{NAME^~PHNR^+36301234567}> -> <2><GSMC1:CFG><{NAME^Iroda~PHNR^+36301234567}>");
}

// A read of a module whose modem version is on the site's firmware list offers the update; "yes"
// sends the module the order, and the connection ends as the module restarts into the update.
TEST_F(TMainUserPathTest, ReadOfAModemOnTheFirmwareListOffersTheUpdateAndOrdersIt)
{
    // A module with the modem firmware table, and its modem's version in its configuration table.
    QFile fixture(ImageFile());
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    QTemporaryDir folder;
    QFile image(folder.filePath("fota-module.txt"));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.write(fixture.readAll() + "\n[TABLE GFOTA 4]\ncolumns=vkey,url,comm\n");
    image.close();
    QString error;
    ASSERT_TRUE(m_Whole.Load(image.fileName(), &error)) << error.toStdString();
    QList<QStringList> cfg = m_Whole.Config().Rows("CFG").values();
    cfg.append({"FOTA:CFG", "{VER^" + FotaVersion + "}"});
    ASSERT_TRUE(m_Whole.Config().SetRows("CFG", cfg));
    TfrmMain& w = Window();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_NO_FATAL_FAILURE(ConnectOverUsb(SuperPassword));
    EXPECT_EQ(Setting("ADMIN_PASSWORD_LEVEL"), 2);

    std::vector<TShownMessage> shown;
    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrYes);
    ActionNamed(w, "actChannels")->trigger();
    ActionNamed(w, "actRead")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !m_Hid->ReceivedRequests().filter("FOTA:CFG.ST=1").isEmpty(); }))
        << m_Hid->ReceivedRequests().join('\n').toStdString();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, mtQuestion);
    EXPECT_TRUE(shown[0].text.contains(FotaComment)) << shown[0].text.toStdString();
    // The module's table holds the one entry.
    const QMap<int, QStringList> entries = m_Whole.Config().Rows("GFOTA");
    ASSERT_EQ(entries.size(), 1) << m_Hid->ReceivedRequests().join('\n').toStdString();
    EXPECT_EQ(entries.first(), (QStringList{FotaVersion, FotaUrl, QString(FotaComment.toUtf8().toBase64())}));
    ASSERT_TRUE(WaitFor([&] {
        return !g_ConnectionManager->Connected() && PageIds::Name(w.ActivePage()) == "tsConnectionParameters" &&
               ActionNamed(w, "actConnect")->isEnabled();
    }));
    EXPECT_EQ(m_Hid->ReceivedRequests().filter("IPState:SRTime=86395").size(), 1);
    EXPECT_EQ(Setting("ADMIN_PASSWORD_LEVEL"), 2);
}
