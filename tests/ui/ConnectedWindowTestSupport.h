#pragma once

// The main window connected, through the real connection manager, to the simulated module that
// holds the whole configuration of tests/e2e/whole-module.txt; the forms and data modules made by
// start-up's own creation (ProgramFormsTestSupport.h) and started in its order. A box no test
// expects is recorded and closed.

#include "Common/TBase64Encoder.h"
#include "MainWindowLookup.h"
#include "ProgramFormsTestSupport.h"
#include "UiTestSupport.h"
#include "connection/TConnectionManager.h"
#include "connection/TDataSlot.h"
#include "data/TdmAdminPermissions.h"
#include "data/TdmGsmOperators.h"
#include "data/TdmInEvents.h"
#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "data/TdmServiceEvents.h"
#include "data/TdmShemas.h"
#include "data/TdmStatus.h"
#include "data/TdmUevCfg.h"
#include "data/TdmVoiceCaptions.h"
#include "data/TdmWifi.h"
#include "sim/TSimInProcessConnector.h"
#include "sim/TSimModuleVariants.h"
#include "sim/TSimWholeModule.h"
#include "support/FastTimings.h"
#include "support/TestPaths.h"
#include "ui/dialogs/TfrmMessageDlg.h"
#include "ui/dialogs/TfrmProgressbarDlg.h"
#include "ui/frame/TMainSteps.h"
#include "ui/frame/TfrmMain.h"

#include <QAction>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class TConnectedMainWindow
{
public:
    static inline const QString SuperPassword = QStringLiteral("super secret");
    static constexpr unsigned Major = 2;

    // adjust, when given, changes the device link's timings before the manager is made.
    explicit TConnectedMainWindow(const std::function<void(TConnectionManagerTiming&)>& adjust = {})
    {
        using namespace std::chrono_literals;
        TfrmBaseDlg::ClearModalScripts();
        QString error;
        const QString image = QString::fromUtf8(TestPaths::DataDir) + "/../e2e/whole-module.txt";
        m_Loaded = m_Whole.Load(image, &error);
        EXPECT_TRUE(m_Loaded) << error.toStdString();
        m_Whole.GsmOperators().SetOperators("21630,7;21670,1");
        m_Whole.Commands().SetPasswords(THasherMD5::HashMD5(SuperPassword), QString());
        m_Module = std::make_shared<TSimCommandModule>();
        m_Module->SetHandler([this](const QString& request, int) -> std::optional<TSimCommandModule::TReply> {
            std::chrono::milliseconds delay = 0ms;
            {
                std::lock_guard lock(m_SlowLock);
                if (!m_SlowPrefix.isEmpty() && request.startsWith(m_SlowPrefix))
                    delay = m_SlowDelay;
            }
            return TSimCommandModule::TReply{m_Whole.Handle(request), delay};
        });
        TConnectionManagerTiming timing = FastManagerTiming();
        timing.dataSlot.timeOutTable = 3000ms;
        timing.dataSlot.timeOutOther = 3000ms;
        if (adjust)
            adjust(timing);
        m_Forms = std::make_unique<TProgramFormsFixture>(std::make_unique<TConnectionManager>(
            [this](TConnectionMode) -> std::shared_ptr<TConnector> {
                return std::make_shared<TSimInProcessConnector>(m_Module);
            },
            timing, [] { return Major; }));
        // Start-up's order.
        Manager().Resume();
        frmMain->DoAfterCreated();
        dmMain->DoAfterCreated();
        frmMain->show();
        frmMain->DoAfterShow();
        VisitEveryPage(*frmMain);

        m_Watchdog.setInterval(20);
        QObject::connect(&m_Watchdog, &QTimer::timeout, [this] {
            if (frmMessageDlg->isVisible() && TfrmBaseDlg::QueuedModalScripts() == 0 && !m_BoxHeld)
            {
                m_Unexpected << frmMessageDlg->MessageText();
                frmMessageDlg->done(mrCancel);
            }
        });
        m_Watchdog.start();
    }

    ~TConnectedMainWindow()
    {
        m_Watchdog.stop();
        // A write or an upload still running asks before the close: it is stopped.
        TfrmBaseDlg::ClearModalScripts();
        TfrmBaseDlg::QueueModalAnswer(mrYes);
        frmMain->close();
        m_Forms.reset();
        TfrmBaseDlg::ClearModalScripts();
    }
    TConnectedMainWindow(const TConnectedMainWindow&) = delete;
    TConnectedMainWindow& operator=(const TConnectedMainWindow&) = delete;

    TfrmMain& Window() { return *frmMain; }
    TSimWholeModule& Module() { return m_Whole; }
    TConnectionManager& Manager() { return m_Forms->Manager(); }
    // The link to the simulated module (null while the manager has none).
    std::shared_ptr<TSimInProcessConnector> Link()
    {
        return std::dynamic_pointer_cast<TSimInProcessConnector>(Manager().Connector());
    }
    // Texts of the boxes that opened with no test waiting for them.
    const QStringList& UnexpectedBoxes() const { return m_Unexpected; }
    // While held, the box on the screen is the test's own (a script that waits inside it).
    void HoldBox(bool held) { m_BoxHeld = held; }

    [[nodiscard]] static bool WaitFor(const std::function<bool()>& condition, int ms = 15000)
    {
        return QTest::qWaitFor(condition, ms);
    }

    // The progress window is on the screen with mode.
    static bool ProgressShows(TTransferMode mode)
    {
        return frmProgressbarDlg->isVisible() && frmProgressbarDlg->TransferMode() == mode;
    }

    // Connects as the connect action does, with the super administrator's password; the window
    // ends on a configuration page, where Read and Write are.
    void Connect(bool wifi = false, bool pro = true)
    {
        ASSERT_TRUE(m_Loaded);
        m_Whole.Commands().SetModuleType(SimModuleType({pro, wifi, 4}, Major));
        ASSERT_TRUE(WaitFor([&] { return Manager().Connector() && Manager().DataSlot(); }));
        dmMain->DoBeforeConnect();
        Manager().Connect(THasherMD5::HashMD5(SuperPassword), {}, dmMain->ConnectSettings());
        ASSERT_TRUE(WaitFor([&] {
            return Manager().Connected() && !Manager().Connecting() && !Manager().DataSlot()->WaitingRequest() &&
                   Window().Modes().Connected() && !frmProgressbarDlg->isVisible();
        }));
        ASSERT_EQ(dmMain->Setting("IS_WIFI_VERSION").AsBoolean(), wifi);
        Window().ShowPage(TPageId::Channels);
    }

    // Answers to requests starting with prefix come after delay (long enough for the progress
    // window to show); an empty prefix makes every answer prompt again.
    void SlowRequests(const QString& prefix, std::chrono::milliseconds delay = std::chrono::milliseconds(300))
    {
        std::lock_guard lock(m_SlowLock);
        m_SlowPrefix = prefix;
        m_SlowDelay = delay;
    }

    int Status() const { return dmMain->Setting("READ_WRITE_OPERATION_STATUS").AsInteger(); }

    bool Idle()
    {
        return dmMain->Setting("READ_WRITE_OPERATION_TYPE").AsInteger() == -1 &&
               dmMain->Setting("READ_WRITE_OPERATION_STATUS").AsInteger() == 0 &&
               !Window().Steps().ReadWriteTimer()->isActive() && !frmMessageDlg->isVisible() &&
               !frmProgressbarDlg->isVisible();
    }

    // Runs a read or write action (from a configuration page) and waits until the machine is idle.
    [[nodiscard]] bool RunToIdle(const char* action)
    {
        const QString page = PageIds::Name(Window().ActivePage());
        Window().ShowPage(TPageId::Channels);
        ActionNamed(Window(), action)->trigger();
        const bool idle = WaitFor([&] { return Idle(); });
        Window().ShowPage(PageIdOf(page));
        return idle;
    }

    // Connects and reads the whole configuration.
    void ConnectAndRead(bool wifi = false, bool pro = true)
    {
        ASSERT_NO_FATAL_FAILURE(Connect(wifi, pro));
        ASSERT_TRUE(RunToIdle("actRead"));
        ASSERT_TRUE(dmMain->Setting("ENABLE_WRITE").AsBoolean());
    }

private:
    TSimWholeModule m_Whole;
    bool m_Loaded = false;
    std::shared_ptr<TSimCommandModule> m_Module;
    std::mutex m_SlowLock; // guards the slow prefix and delay (the module answers on its own thread)
    QString m_SlowPrefix;
    std::chrono::milliseconds m_SlowDelay{0};
    std::unique_ptr<TProgramFormsFixture> m_Forms;
    QTimer m_Watchdog;
    QStringList m_Unexpected;
    bool m_BoxHeld = false;
};

// A case of the connected window: the window made anew for the case; a box the case did not expect
// fails it.
class TConnectedWindowTest : public testing::Test
{
protected:
    void SetUp() override { m_Window = std::make_unique<TConnectedMainWindow>(); }
    void TearDown() override
    {
        if (m_Window)
        {
            EXPECT_TRUE(m_Window->UnexpectedBoxes().isEmpty()) << m_Window->UnexpectedBoxes().join(" | ").toStdString();
        }
        m_Window.reset();
    }

    TfrmMain& Window() { return m_Window->Window(); }
    TSimConfigModule& Config() { return m_Window->Module().Config(); }

    std::unique_ptr<TConnectedMainWindow> m_Window;
};
