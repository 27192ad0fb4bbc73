// The main window's read/write step machine and its refresh timers, offscreen, with the program's
// forms and data modules made by start-up's own creation and a connection manager linked to the
// simulated module's whole configuration image.

#include "DialogTestSupport.h"
#include "MainWindowLookup.h"
#include "ProgramFormsTestSupport.h"

#include "Common/TBase64Encoder.h"
#include "connection/TConnectionManager.h"
#include "connection/TDataSlot.h"
#include "data/TdmGsmOperators.h"
#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "data/TdmStatus.h"
#include "data/TdmWifi.h"
#include "platform/TLanguageManager.h"
#include "platform/TSourceTable.h"
#include "sim/TSimInProcessConnector.h"
#include "sim/TSimModuleVariants.h"
#include "sim/TSimWholeModule.h"
#include "support/FastTimings.h"
#include "support/TLogCapture.h"
#include "support/TestPaths.h"
#include "ui/dialogs/TfrmEventDlgBase.h"
#include "ui/dialogs/TfrmMessageDlg.h"
#include "ui/dialogs/TfrmProgressbarDlg.h"
#include "ui/frame/TMainSteps.h"
#include "ui/frame/TfrmMain.h"
#include "ui/pages/TMainPageSet.h"
#include "ui/pages/TModuleStatusPage.h"
#include "widgets/TGroupedTreeView.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace
{
using namespace std::chrono_literals;

const QString SuperPassword = QStringLiteral("super secret");
constexpr unsigned Major = 2;

QString ImageFile()
{
    return QString::fromUtf8(TestPaths::DataDir) + "/../e2e/whole-module.txt";
}

// What a message box showed, and whether the progress window was up at that moment.
struct TBox
{
    TMessageType type = mtNone;
    QString text;
    bool progressVisible = false;
};

class TMainStepsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TfrmBaseDlg::ClearModalScripts();
        QString error;
        ASSERT_TRUE(m_Whole.Load(ImageFile(), &error)) << error.toStdString();
        m_Whole.GsmOperators().SetOperators("21630,7;21670,1");
        m_Whole.Commands().SetPasswords(THasherMD5::HashMD5(SuperPassword), QString());
        // The link's side of the module: a test may fail one command; the rest is the whole module.
        m_Module = std::make_shared<TSimCommandModule>();
        m_Module->SetHandler([this](const QString& request, int) -> std::optional<TSimCommandModule::TReply> {
            bool fails = false;
            bool late = false;
            {
                std::lock_guard lock(m_FailLock);
                fails = !m_FailPrefix.isEmpty() && request.startsWith(m_FailPrefix);
                late = (fails && m_FailLate) || (!m_SlowPrefix.isEmpty() && request.startsWith(m_SlowPrefix));
            }
            if (late)
                AwaitProgressSeen();
            return TSimCommandModule::TReply{fails ? TSimCommandModule::Error() : m_Whole.Handle(request), 0ms};
        });
        m_Forms = std::make_unique<TProgramFormsFixture>(std::make_unique<TConnectionManager>(
            [this](TConnectionMode) -> std::shared_ptr<TConnector> {
                auto connector = std::make_shared<TSimInProcessConnector>(m_Module);
                std::lock_guard lock(m_FailLock);
                m_Connector = connector;
                return connector;
            },
            Timing(), [] { return Major; }));
        m_Manager = &m_Forms->Manager();
        // Start-up's order.
        m_Manager->Resume();
        frmMain->DoAfterCreated();
        dmMain->DoAfterCreated();
        frmMain->show();
        frmMain->DoAfterShow();

        // Every status the machine passes through, and a mark after each tick of its timer.
        TMemField& status = dmMain->Setting("READ_WRITE_OPERATION_STATUS");
        status.OnChange = [this, previous = status.OnChange](TMemField& field) {
            if (previous)
                previous(field);
            m_Trace << QString::number(field.AsInteger());
            if (m_OnStatus)
                m_OnStatus(field.AsInteger());
        };
        connect(Window().Steps().ReadWriteTimer(), [this] { m_Trace << "T"; });
        connect(Window().Steps().RefreshUI2Timer(), [this] { ++m_Refresh2Ticks; });
        connect(Window().Steps().RefreshUITimer(), [this] {
            ++m_RefreshTicks;
            if (frmProgressbarDlg->isVisible())
                m_ProgressSeen = true;
        });
        // A box no test expects is recorded and closed, so a test never waits on a person.
        m_Watchdog.setInterval(20);
        QObject::connect(&m_Watchdog, &QTimer::timeout, [this] {
            if (frmMessageDlg->isVisible() && !m_HoldBoxes && TfrmBaseDlg::QueuedModalScripts() == 0)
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
        m_OnStatus = nullptr;
        EXPECT_TRUE(m_Unexpected.isEmpty()) << m_Unexpected.join(" | ").toStdString();
        if (frmMain)
            frmMain->close();
        m_Manager = nullptr;
        m_Forms.reset();
        TfrmBaseDlg::ClearModalScripts();
    }

    template <typename F> void connect(QTimer* timer, F handler) { QObject::connect(timer, &QTimer::timeout, handler); }

    TfrmMain& Window() { return *frmMain; }

    // Fast, but a late answer is still waited for: the module answers every request, so a process
    // left without a core for a second or more (on a loaded machine) must not take it for silent, in
    // the connect sequence either.
    static TConnectionManagerTiming Timing()
    {
        TConnectionManagerTiming timing = FastManagerTiming();
        timing.dataSlot.timeOutTable = 3000ms;
        timing.dataSlot.timeOutOther = 3000ms;
        timing.dataSlot.createTimeOutWaiting = 5000ms;
        timing.dataSlot.timeOutWaitingUSB = 5000ms;
        timing.dataSlot.timeOutWaitingOther = 5000ms;
        return timing;
    }

    // Runs the event loop (timers, synchronised calls) until condition holds.
    [[nodiscard]] static bool WaitFor(const std::function<bool()>& condition, int ms = 15000)
    {
        return QTest::qWaitFor(condition, ms);
    }

    // Connects as the connect action does, with the super administrator's password.
    void Connect(bool wifi)
    {
        m_Whole.Commands().SetModuleType(SimModuleType({true, wifi, 4}, Major));
        ASSERT_TRUE(WaitFor([&] { return m_Manager->Connector() && m_Manager->DataSlot(); }));
        dmMain->DoBeforeConnect();
        m_Manager->Connect(THasherMD5::HashMD5(SuperPassword), {}, dmMain->ConnectSettings());
        ASSERT_TRUE(WaitFor([&] {
            return m_Manager->Connected() && !m_Manager->Connecting() && !m_Manager->DataSlot()->WaitingRequest() &&
                   Window().Modes().Connected() && !frmProgressbarDlg->isVisible();
        }));
        ASSERT_EQ(dmMain->Setting("IS_WIFI_VERSION").AsBoolean(), wifi);
        ASSERT_EQ(dmMain->Setting("ADMIN_PASSWORD_LEVEL").AsInteger(), 2);
        // Read and Write are on the configuration pages.
        Window().ShowPage(TPageId::Channels);
    }

    // The module keeps a debug log and an event list.
    void LoadLoggedModule()
    {
        QFile image(ImageFile());
        ASSERT_TRUE(image.open(QIODevice::ReadOnly));
        QByteArray text = image.readAll() + "\n[LOG EVENTS]\n";
        for (int i = 0; i < 12; ++i)
            text += QString("<%1><2024-05-01 10:%2:00><Input %1 alarm>\n").arg(i).arg(i, 2, 10, QChar('0')).toUtf8();
        text += "\n[LOG DEBLOG]\n";
        for (int i = 0; i < 25; ++i)
            text += QString("<%1><2024-05-01 11:%2:00><debug line %1>\n").arg(i).arg(i, 2, 10, QChar('0')).toUtf8();
        QFile logged(m_Files.filePath("logged-module.txt"));
        ASSERT_TRUE(logged.open(QIODevice::WriteOnly));
        logged.write(text);
        logged.close();
        QString error;
        ASSERT_TRUE(m_Whole.Load(logged.fileName(), &error)) << error.toStdString();
    }

    // The job asked for has ended.
    [[nodiscard]] bool JobEnded()
    {
        return WaitFor([&] {
            return !m_Manager->DataSlot()->HasJob() && !m_Manager->DataSlot()->WaitingRequest() &&
                   !frmProgressbarDlg->isVisible();
        });
    }

    int Status() const { return dmMain->Setting("READ_WRITE_OPERATION_STATUS").AsInteger(); }
    int Type() const { return dmMain->Setting("READ_WRITE_OPERATION_TYPE").AsInteger(); }
    bool Flag(const char* name) const { return dmMain->Setting(name).AsBoolean(); }
    bool Idle() { return Type() == -1 && Status() == 0 && !Window().Steps().ReadWriteTimer()->isActive(); }

    // Runs an action and waits until the machine is idle again.
    [[nodiscard]] bool RunToIdle(const char* action)
    {
        m_Trace.clear();
        ActionNamed(Window(), action)->trigger();
        return WaitFor([&] { return Idle() && !frmMessageDlg->isVisible() && !frmProgressbarDlg->isVisible(); });
    }

    // The module answers ERROR to requests starting with prefix; late: once the progress window has
    // been seen up (as SlowRequests).
    void FailRequests(const QString& prefix, bool late = false)
    {
        std::lock_guard lock(m_FailLock);
        m_FailPrefix = prefix;
        m_FailLate = late;
    }

    // Answers to requests starting with prefix come once a refresh tick has found the progress window
    // up since m_ProgressSeen was last cleared (at most ProgressWait later).
    void SlowRequests(const QString& prefix)
    {
        std::lock_guard lock(m_FailLock);
        m_SlowPrefix = prefix;
    }

    // On the module's side (the data slot's thread, in its write): waits until the progress window
    // has been seen.
    void AwaitProgressSeen() const
    {
        const auto deadline = std::chrono::steady_clock::now() + ProgressWait;
        while (!m_ProgressSeen.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
    }

    // The next box is recorded and closed with result.
    void ExpectBox(std::vector<TBox>& boxes, int result = mrOk, std::function<void()> meanwhile = {})
    {
        TfrmBaseDlg::QueueModalScript([&boxes, result, meanwhile](TfrmBaseDlg& dialog) {
            auto& box = static_cast<TfrmMessageDlg&>(dialog);
            boxes.push_back({box.MessageType(), box.MessageText(), frmProgressbarDlg->isVisible()});
            if (meanwhile)
                meanwhile();
            box.done(result);
        });
    }

    // The trace holds these entries one after the other.
    bool TraceHas(const QStringList& run) const
    {
        for (qsizetype i = 0; i + run.size() <= m_Trace.size(); ++i)
            if (m_Trace.mid(i, run.size()) == run)
                return true;
        return false;
    }

    QTemporaryDir m_Files;
    TSimWholeModule m_Whole;
    std::shared_ptr<TSimCommandModule> m_Module;
    std::mutex m_FailLock; // guards the failure and the connector
    QString m_FailPrefix;
    bool m_FailLate = false;
    QString m_SlowPrefix;
    // The data slot's time-out for the answer starts once the request is handed on.
    static constexpr std::chrono::milliseconds ProgressWait{10000};
    std::shared_ptr<TSimInProcessConnector> m_Connector;
    std::unique_ptr<TProgramFormsFixture> m_Forms;
    TConnectionManager* m_Manager = nullptr;
    QTimer m_Watchdog;
    bool m_HoldBoxes = false;
    QStringList m_Unexpected;
    QStringList m_Trace;
    std::function<void(int)> m_OnStatus;
    int m_RefreshTicks = 0;
    int m_Refresh2Ticks = 0;
    std::atomic<bool> m_ProgressSeen{false}; // set on the main thread, awaited on the module's side
};
} // namespace

// A read of a Wi-Fi module: the access points are read at 11, the modem's voice list (13) and
// operator list (19) are each passed over within one tick, and the read ends writable.
TEST_F(TMainStepsTest, WifiReadPassesOverTheModemStagesInOneTickEach)
{
    ASSERT_NO_FATAL_FAILURE(Connect(true));
    ASSERT_TRUE(RunToIdle("actRead")) << m_Trace.join(' ').toStdString();
    const std::string trace = m_Trace.join(' ').toStdString();
    EXPECT_TRUE(TraceHas({"11", "12"})) << trace;
    EXPECT_TRUE(TraceHas({"13", "15", "T", "16"})) << trace;
    EXPECT_TRUE(TraceHas({"19", "21", "T"})) << trace;
    EXPECT_FALSE(m_Trace.contains("14")) << trace;
    EXPECT_FALSE(m_Trace.contains("20")) << trace;
    EXPECT_EQ(m_Trace.last(), "T");
    EXPECT_TRUE(Flag("ENABLE_WRITE"));
    EXPECT_EQ(dmWifi->mdAPList.FieldByName("SSID").AsString(), "Home");
    EXPECT_TRUE(dmWifi->mdVisibleAPList.Locate("SSID", "Cafe"));
    EXPECT_TRUE(ActionNamed(Window(), "actWrite")->isEnabled());
    EXPECT_TRUE(ActionNamed(Window(), "actRead")->isEnabled());
    EXPECT_FALSE(dmMain->OnReadWriteData());
}

// A write of a modem module passes over the access points (11) within one tick and writes the voice
// list at 13.
TEST_F(TMainStepsTest, ModemWritePassesOverTheAccessPoints)
{
    ASSERT_NO_FATAL_FAILURE(Connect(false));
    ASSERT_TRUE(RunToIdle("actRead"));
    ASSERT_TRUE(Flag("ENABLE_WRITE"));
    ASSERT_TRUE(RunToIdle("actWrite")) << m_Trace.join(' ').toStdString();
    const std::string trace = m_Trace.join(' ').toStdString();
    EXPECT_TRUE(TraceHas({"11", "13", "T", "14"})) << trace;
    EXPECT_FALSE(m_Trace.contains("12")) << trace;
    EXPECT_TRUE(m_Trace.contains("20")) << trace; // the properties at 19
    EXPECT_TRUE(Flag("ENABLE_WRITE"));
    EXPECT_TRUE(ActionNamed(Window(), "actWrite")->isEnabled());
}

// A job failing at read stage 5 (the inputs) while the progress window shows: the window goes before
// the error box, the read stops, the type is back to idle at the next tick, nothing may be written.
TEST_F(TMainStepsTest, ReadFailingAtTheInputsStopsAndShowsItsErrorInPlaceOfTheProgress)
{
    ASSERT_NO_FATAL_FAILURE(Connect(false));
    // Once the progress window is up.
    FailRequests("INCF::", true);
    std::vector<TBox> boxes;
    bool progressBeforeBox = false;
    m_OnStatus = [&](int status) {
        if (status == 5)
            m_ProgressSeen = false;
    };
    TfrmBaseDlg::QueueModalScript([&](TfrmBaseDlg& dialog) {
        auto& box = static_cast<TfrmMessageDlg&>(dialog);
        progressBeforeBox = m_ProgressSeen;
        boxes.push_back({box.MessageType(), box.MessageText(), frmProgressbarDlg->isVisible()});
        box.done(mrOk);
    });
    ASSERT_TRUE(RunToIdle("actRead")) << m_Trace.join(' ').toStdString();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, mtError);
    EXPECT_FALSE(boxes[0].text.isEmpty());
    EXPECT_TRUE(progressBeforeBox);
    EXPECT_FALSE(boxes[0].progressVisible);
    EXPECT_TRUE(TraceHas({"5", "6", "T"})) << m_Trace.join(' ').toStdString();
    // After the failure only the end: no later stage starts.
    QStringList after = m_Trace.mid(m_Trace.indexOf("6") + 1);
    after.removeAll("T");
    EXPECT_EQ(after, QStringList{"0"}) << m_Trace.join(' ').toStdString();
    EXPECT_FALSE(Flag("ENABLE_WRITE"));
    EXPECT_FALSE(ActionNamed(Window(), "actWrite")->isEnabled());
    EXPECT_TRUE(ActionNamed(Window(), "actRead")->isEnabled());
    EXPECT_FALSE(frmProgressbarDlg->isVisible());
}

// A stage whose start throws ends the operation at once: the failure is shown in the user's language
// (the error's own words in the log), the status is 0, the stage is not started again, the actions
// are back and the timer is off.
TEST_F(TMainStepsTest, ThrowingStageStartEndsTheReadOnce)
{
    TLogCapture log;
    ASSERT_NO_FATAL_FAILURE(Connect(false));
    int starts = 0;
    dmMain->RegisterTableStage(TConfigTable::Inputs, {[&starts] {
                                                          ++starts;
                                                          throw std::runtime_error("the inputs' table is gone");
                                                      },
                                                      &dmInputs->mdInputs});
    std::vector<TBox> boxes;
    ExpectBox(boxes);
    ASSERT_TRUE(RunToIdle("actRead")) << m_Trace.join(' ').toStdString();
    // Ticks after the end start nothing.
    const int ticks = m_RefreshTicks;
    ASSERT_TRUE(WaitFor([&] { return m_RefreshTicks >= ticks + 3; }));
    EXPECT_EQ(starts, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, mtError);
    EXPECT_EQ(boxes[0].text, "Az olvasás vagy írás hibával leállt: váratlan hiba történt.");
    EXPECT_EQ(log.Count("RunReadWriteStage (dmMain)", "the inputs' table is gone"), 1);
    EXPECT_TRUE(Idle());
    EXPECT_FALSE(Flag("ENABLE_WRITE"));
    EXPECT_TRUE(ActionNamed(Window(), "actRead")->isEnabled());
    EXPECT_FALSE(ActionNamed(Window(), "actWrite")->isEnabled());
}

// Messages of the data slot are taken off before they are shown: one posted while a box is open is
// shown after it, none is lost and none shown twice.
TEST_F(TMainStepsTest, SlotMessagePostedWhileABoxIsOpenIsShownNext)
{
    ASSERT_NO_FATAL_FAILURE(Connect(false));
    TDataSlot* slot = g_DataSlot.load();
    ASSERT_NE(slot, nullptr);
    std::vector<TBox> boxes;
    int ticksInBox = 0;
    bool secondWaited = false;
    ExpectBox(boxes, mrOk, [&] {
        slot->SetMessage(mtWarning, QStringLiteral("Második üzenet"));
        // The second refresh timer ticks on in the box's loop; the first one's handler is still in
        // this box and takes nothing meanwhile.
        const int ticks = m_Refresh2Ticks;
        (void)WaitFor([&] { return m_Refresh2Ticks >= ticks + 3; });
        ticksInBox = m_Refresh2Ticks - ticks;
        secondWaited = slot->MessageType() == mtWarning && frmMessageDlg->PendingMessages() == 0;
    });
    ExpectBox(boxes);
    slot->SetMessage(mtError, QStringLiteral("Első üzenet"));
    ASSERT_TRUE(WaitFor([&] { return boxes.size() == 2 && !frmMessageDlg->isVisible(); }));
    EXPECT_EQ(boxes[0].type, mtError);
    EXPECT_EQ(boxes[0].text, "Első üzenet");
    EXPECT_EQ(boxes[1].type, mtWarning);
    EXPECT_EQ(boxes[1].text, "Második üzenet");
    EXPECT_GE(ticksInBox, 3);
    EXPECT_TRUE(secondWaited);
    const int ticks = m_RefreshTicks;
    ASSERT_TRUE(WaitFor([&] { return m_RefreshTicks >= ticks + 3; }));
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(slot->MessageType(), mtNone);
}

// The link is lost while an error box of the refresh timer is open: the box closes and the window
// shows the disconnected mode, although the handler that opened the box is still inside it.
TEST_F(TMainStepsTest, LinkLostUnderAnErrorBoxClosesItAndShowsDisconnected)
{
    ASSERT_NO_FATAL_FAILURE(Connect(false));
    ASSERT_EQ(Window().FormMode(), fmConnected);
    bool closed = false;
    TfrmBaseDlg::QueueModalScript([&](TfrmBaseDlg&) {
        std::lock_guard lock(m_FailLock);
        m_Connector->Unplug();
    });
    m_HoldBoxes = true;
    QObject::connect(frmMessageDlg, &QDialog::finished, [&closed] { closed = true; });
    g_DataSlot.load()->SetMessage(mtError, QStringLiteral("Hiba a modulban"));
    ASSERT_TRUE(WaitFor([&] { return closed; }));
    m_HoldBoxes = false;
    EXPECT_FALSE(Window().Modes().Connected());
    EXPECT_EQ(Window().FormMode(), fmDisconnected);
    EXPECT_FALSE(frmMessageDlg->isVisible());
}

// Following events before any read: the question is asked; on yes the whole configuration is read
// and the following starts after it.
TEST_F(TMainStepsTest, FollowBeforeAnyReadReadsFirstThenFollows)
{
    ASSERT_NO_FATAL_FAILURE(Connect(false));
    ASSERT_FALSE(Flag("ENABLE_WRITE"));
    std::vector<TBox> boxes;
    ExpectBox(boxes, mrYes);
    ASSERT_TRUE(RunToIdle("actFollowEvents")) << m_Trace.join(' ').toStdString();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, mtQuestion);
    EXPECT_EQ(boxes[0].text, TfrmMessageDlg::WrapMessageText(LangText("ReadPropertiesQuestion")));
    EXPECT_TRUE(m_Trace.contains("21"));
    EXPECT_TRUE(Flag("ENABLE_WRITE"));
    EXPECT_TRUE(Flag("EVENTS_FOLLOW"));
    ASSERT_TRUE(WaitFor([&] { return !m_Module->Requests().filter("SLOG:ENABLED=").filter("DBEV").isEmpty(); }));
    EXPECT_EQ(dmMain->Setting("READ_WRITE_OPERATION_POST_OP").AsInteger(), -1);

    // No: nothing is read. The follow job the read started may still be on its way (its answer, its
    // callback on this thread); the actions are off until it has ended.
    ASSERT_TRUE(WaitFor([&] { return !m_Manager->DataSlot()->WaitingRequest() && !frmProgressbarDlg->isVisible(); }));
    dmMain->SetSetting("ENABLE_WRITE", false);
    dmMain->SetSetting("EVENTS_FOLLOW", false);
    Window().SetActionsEnableds();
    ExpectBox(boxes, 7);
    m_Trace.clear();
    ActionNamed(Window(), "actFollowEvents")->trigger();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(m_Trace.isEmpty()) << m_Trace.join(' ').toStdString();
}

// A module without a Contact ID user code and without any channel is not written: the warning is
// shown on the general settings page with the user code focused. Any one of them lets the write go.
TEST_F(TMainStepsTest, WriteRefusedWithoutUserCodeOrChannel)
{
    ASSERT_NO_FATAL_FAILURE(Connect(false));
    ASSERT_TRUE(RunToIdle("actRead"));
    const auto setProperties = [](const QMap<QString, QString>& values) {
        TMemData& properties = dmMain->mdModuleProperties;
        const bool editing = properties.Editing();
        if (!editing)
            properties.Edit();
        for (auto it = values.begin(); it != values.end(); ++it)
            properties.FieldByName(it.key()).SetAsString(it.value());
        if (!editing)
            properties.Post();
    };
    QMap<QString, QString> none{{"IPC:CFG.UC", ""}, {"GSMC1:CFG.PHNR", ""}, {"GSMC2:CFG.PHNR", ""}};
    for (int n = 1; n <= 4; ++n)
        none.insert(QString("IPC%1:CFG.IP").arg(n), "");
    setProperties(none);
    std::vector<TBox> boxes;
    ExpectBox(boxes);
    const int requests = m_Module->Requests().size();
    m_Trace.clear();
    ActionNamed(Window(), "actWrite")->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, mtWarning);
    EXPECT_EQ(boxes[0].text, TfrmMessageDlg::WrapMessageText(LangText("UserCodeForCidRequired")));
    EXPECT_EQ(PageIds::Name(Window().ActivePage()), "tsGeneralSettings");
    EXPECT_EQ(Window().focusWidget(), Window().findChild<QWidget*>("dbmeIpcUC"));
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(m_Trace.isEmpty());
    EXPECT_EQ(m_Module->Requests().size(), requests);
    EXPECT_TRUE(ActionNamed(Window(), "actWrite")->isEnabled());

    // A second GSM number alone is enough.
    setProperties({{"GSMC2:CFG.PHNR", "+36209876543"}});
    ASSERT_TRUE(RunToIdle("actWrite"));
    EXPECT_TRUE(m_Trace.contains("20")) << m_Trace.join(' ').toStdString();
    EXPECT_EQ(m_Whole.Config().Property("GSMC2:CFG.PHNR"), "+36209876543");
}

// Between two stages of a read neither the manager nor the data slot reports a transfer, and the
// progress window stays up all the same.
TEST_F(TMainStepsTest, ProgressWindowStaysUpBetweenStages)
{
    ASSERT_NO_FATAL_FAILURE(Connect(false));
    bool held = false;
    // The read is held between stage 3 and stage 5.
    m_OnStatus = [&](int status) {
        if (status == 5 && !held)
        {
            held = true;
            Window().Steps().ReadWriteTimer()->stop();
        }
    };
    SlowRequests("EVSCH::");
    m_ProgressSeen = false;
    ActionNamed(Window(), "actRead")->trigger();
    TDataSlot* slot = g_DataSlot.load();
    ASSERT_TRUE(WaitFor([&] {
        return held && slot->ProgressbarTransferMode() == tmNone && m_Manager->ProgressbarTransferMode() == tmNone;
    }));
    const int ticks = m_RefreshTicks;
    ASSERT_TRUE(WaitFor([&] { return m_RefreshTicks >= ticks + 3; }));
    EXPECT_TRUE(m_ProgressSeen);
    EXPECT_EQ(Status(), 5);
    EXPECT_TRUE(frmProgressbarDlg->isVisible());
    m_OnStatus = nullptr;
    Window().Steps().ReadWriteTimer()->start();
    ASSERT_TRUE(WaitFor([&] { return Idle() && !frmProgressbarDlg->isVisible(); }));
    EXPECT_TRUE(Flag("ENABLE_WRITE"));
}

// A write of a loaded archive (IMPORT) that fails keeps IMPORT and writing allowed, so the next write
// clears the module's tables again and sends every row; a successful write clears IMPORT.
TEST_F(TMainStepsTest, FailedImportWriteKeepsImportForTheNextWrite)
{
    ASSERT_NO_FATAL_FAILURE(Connect(false));
    ASSERT_TRUE(RunToIdle("actRead"));
    const QStringList tables{"EVSCH", "INCF", "INEV", "SRVEV", "UEVCFG", "CFGACR"};
    QMap<QString, QString> image;
    QMap<QString, QList<int>> rowIndices;
    for (const QString& table : tables)
    {
        image[table] = m_Whole.Config().DumpTable(table);
        rowIndices[table] = m_Whole.Config().Rows(table).keys();
        ASSERT_FALSE(rowIndices[table].isEmpty()) << table.toStdString();
    }
    dmMain->SetSetting("IMPORT", true);
    FailRequests("INEV::ADD");
    std::vector<TBox> boxes;
    ExpectBox(boxes);
    ASSERT_TRUE(RunToIdle("actWrite")) << m_Trace.join(' ').toStdString();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, mtError);
    EXPECT_TRUE(Flag("IMPORT"));
    EXPECT_TRUE(Flag("ENABLE_WRITE"));
    EXPECT_TRUE(ActionNamed(Window(), "actWrite")->isEnabled());
    EXPECT_TRUE(m_Whole.Config().Rows("INEV").isEmpty()); // cleared, then refused

    FailRequests(QString());
    ASSERT_TRUE(RunToIdle("actWrite")) << m_Trace.join(' ').toStdString();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(Flag("IMPORT"));
    EXPECT_TRUE(Flag("ENABLE_WRITE"));
    // Every row of every table is in the module again.
    for (const QString& table : tables)
        EXPECT_EQ(m_Whole.Config().Rows(table).keys(), rowIndices[table]) << table.toStdString();
    EXPECT_EQ(m_Whole.Config().DumpTable("EVSCH"), image["EVSCH"]);

    // A read started after a loaded archive makes the next write an ordinary one.
    dmMain->SetSetting("IMPORT", true);
    ActionNamed(Window(), "actRead")->trigger();
    EXPECT_FALSE(Flag("IMPORT"));
    ASSERT_TRUE(WaitFor([&] { return Idle() && !frmProgressbarDlg->isVisible(); }));
}

// The user's path: Read with the progress window seen, one field typed, Write; the module's image
// then differs from what it was by that value only.
TEST_F(TMainStepsTest, ReadEditOneFieldWriteChangesThatValueOnly)
{
    // A module with all fifteen voice slots: the read adds none that the write would send.
    QList<QStringList> voiceSlots{{"1", QString::fromUtf8("Riasztás"), "1"}, {"2", "Alarm", "0"}};
    for (int slot = 3; slot <= 15; ++slot)
        voiceSlots.append({QString::number(slot), "Audio " + QString::number(slot), "0"});
    ASSERT_TRUE(m_Whole.Config().SetRows("VFLIST", voiceSlots));
    ASSERT_NO_FATAL_FAILURE(Connect(false));
    const QStringList before = m_Whole.Config().Dump().split('\n');
    SlowRequests("EVSCH::");
    m_ProgressSeen = false;
    ASSERT_TRUE(RunToIdle("actRead"));
    EXPECT_TRUE(m_ProgressSeen);
    ASSERT_TRUE(Flag("ENABLE_WRITE"));

    TfrmMain& w = Window();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ActionNamed(w, "actChannels")->trigger();
    auto* name = w.findChild<QLineEdit*>("dbmeIpcName2");
    ASSERT_TRUE(name->isVisible());
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "Raktar 2");
    // Write is clicked with the caret still in the field: the entry is stored before the write.
    ASSERT_EQ(w.focusWidget(), name);
    EXPECT_EQ(dmMain->mdModuleProperties.FieldByName("IPC2:CFG.NAME").AsString(), "");

    SlowRequests("PROP => IPC2:CFG.NAME=");
    m_ProgressSeen = false;
    ASSERT_TRUE(RunToIdle("actWrite")) << m_Trace.join(' ').toStdString();
    EXPECT_TRUE(m_ProgressSeen);
    const QStringList after = m_Whole.Config().Dump().split('\n');
    ASSERT_EQ(after.size(), before.size());
    QStringList changed;
    for (qsizetype i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            changed << before[i] + " -> " + after[i];
    ASSERT_EQ(changed.size(), 1) << changed.join('\n').toStdString();
    EXPECT_EQ(changed[0], QString::fromUtf8("<1><IPC2:CFG><{IP^10.0.1.2~PORT^3331~NAME^}> -> "
                                            "<1><IPC2:CFG><{IP^10.0.1.2~PORT^3331~NAME^Raktar 2}>"));
}

// The status and event actions ask the module: the event query of the debug-log page reads the
// number of rows the follow menu names, on the events page it follows, as the follow action does;
// the status query asks the status; stopping the following switches the actions over.
TEST_F(TMainStepsTest, StatusAndEventActionsAskTheModule)
{
    ASSERT_NO_FATAL_FAILURE(LoadLoggedModule());
    ASSERT_NO_FATAL_FAILURE(Connect(false));
    TfrmMain& w = Window();
    const auto menuItem = [&w](const char* name) { return w.Steps().FollowMenu()->findChild<QAction*>(name); };
    EXPECT_TRUE(menuItem("bbSetFollowCountTo10")->isChecked());
    struct TCase
    {
        const char* page;
        const char* count; // the menu item pressed
        const char* action;
        const char* request; // a request that must follow
    };
    const TCase cases[] = {
        {"tsDebugLog", "bbSetFollowCountTo20", "actEventStatus", "DEBLOG::::[-20,2]"},
        {"tsDebugLog", "bbSetFollowCountToAll", "actEventStatus", "DEBLOG::STATEX"},
        {"tsModuleStatus", "bbSetFollowCountTo10", "actGetStatus", "REM:STS1?"},
        {"tsEvents", "bbSetFollowCountTo20", "actFollowEvents", ",DBEV"},
    };
    // As after a read: following starts at once.
    dmMain->SetSetting("ENABLE_WRITE", true);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.page) + " " + c.action + " " + c.count);
        w.ShowPage(PageIdOf(c.page));
        menuItem(c.count)->setChecked(true);
        m_Module->ClearRequests();
        ActionNamed(w, c.action)->trigger();
        ASSERT_TRUE(WaitFor([&] { return !m_Module->Requests().filter(c.request).isEmpty(); }))
            << m_Module->Requests().join(" | ").toStdString();
        // The job has ended before the next one is asked for (a status query is dropped while one runs).
        ASSERT_TRUE(WaitFor([&] {
            return !m_Manager->DataSlot()->HasJob() && !m_Manager->DataSlot()->WaitingRequest() &&
                   !frmProgressbarDlg->isVisible();
        }));
    }
    // Only the item pressed last is down.
    EXPECT_FALSE(menuItem("bbSetFollowCountTo10")->isChecked());
    EXPECT_TRUE(Flag("EVENTS_FOLLOW"));
    EXPECT_FALSE(ActionNamed(w, "actFollowEvents")->isEnabled());
    EXPECT_TRUE(ActionNamed(w, "actStopFollowEvents")->isEnabled());

    m_Module->ClearRequests();
    ActionNamed(w, "actStopFollowEvents")->trigger();
    EXPECT_FALSE(Flag("EVENTS_FOLLOW"));
    EXPECT_TRUE(ActionNamed(w, "actFollowEvents")->isEnabled());
    EXPECT_FALSE(ActionNamed(w, "actStopFollowEvents")->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return !m_Module->Requests().filter("SLOG:ENABLED=").isEmpty(); }));
    EXPECT_TRUE(m_Module->Requests().filter("DBEV").isEmpty()) << m_Module->Requests().join(" | ").toStdString();

    // The query of the events page (over a relay) follows as well.
    ASSERT_TRUE(WaitFor([&] { return !m_Manager->DataSlot()->HasJob() && !frmProgressbarDlg->isVisible(); }));
    menuItem("bbSetFollowCountToAll")->setChecked(true);
    m_Module->ClearRequests();
    ActionNamed(w, "actEventStatus")->trigger();
    ASSERT_TRUE(WaitFor([&] { return !m_Module->Requests().filter(",DBEV").isEmpty(); }));
    EXPECT_TRUE(Flag("EVENTS_FOLLOW"));
    ASSERT_TRUE(WaitFor([&] { return !m_Manager->DataSlot()->HasJob() && !frmProgressbarDlg->isVisible(); }));
}

// A status read fills the status page: every item of the page that the module's status reply carries
// shows its value (the others come only with the module's own status lines), for a Wi-Fi and a modem
// module alike.
class TMainStepsStatusTest : public TMainStepsTest, public testing::WithParamInterface<bool>
{
protected:
    // The status page's items by key: their value texts as the tree shows them.
    static QMap<QString, QString> ShownValues(const QAbstractItemModel* model)
    {
        const int keyColumn = ViewColumnOfField(model, "ITEM.KEY");
        const int valueColumn = ViewColumnOfField(model, "ITEM.VALUE.TEXT");
        QMap<QString, QString> values;
        for (int group = 0; group < model->rowCount(); ++group)
        {
            const QModelIndex parent = model->index(group, 0);
            for (int row = 0; row < model->rowCount(parent); ++row)
                values[model->index(row, keyColumn, parent).data(Qt::EditRole).toString()] =
                    model->index(row, valueColumn, parent).data().toString();
        }
        return values;
    }
};

TEST_P(TMainStepsStatusTest, AStatusReadFillsTheStatusPage)
{
    ASSERT_NO_FATAL_FAILURE(Connect(GetParam()));
    TfrmMain& w = Window();
    w.ShowPage(TPageId::ModuleStatus);
    const QAbstractItemModel* model = w.MainPages().ModuleStatus()->gtvModuleStatus2->model();
    ASSERT_NE(model, nullptr);
    ASSERT_GE(ViewColumnOfField(model, "ITEM.VALUE.TEXT"), 0);
    ActionNamed(w, "actGetStatus")->trigger();
    const QStringList replyKeys = TdmStatusAndDebug::StatusReplyKeys();
    // The reply's items on the page, and those still without a value.
    QStringList items;
    QStringList empty;
    const bool filled = WaitFor([&] {
        items.clear();
        empty.clear();
        const QMap<QString, QString> values = ShownValues(model);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            if (replyKeys.contains(it.key()))
            {
                items << it.key();
                if (it.value().isEmpty())
                    empty << it.key();
            }
        return !items.isEmpty() && empty.isEmpty();
    });
    EXPECT_TRUE(filled) << "without a value: " << empty.join(", ").toStdString();
    EXPECT_GE(items.size(), 15) << items.join(", ").toStdString();
    const QMap<QString, QString> values = ShownValues(model);
    EXPECT_EQ(values.value("IN1"), LangText("Default"));
    EXPECT_EQ(values.value("ARM"), LangText("Disarmed"));
    EXPECT_EQ(values.value("S1S"), LangText("ServerState2"));
    EXPECT_TRUE(values.value("PWR").endsWith(" V")) << values.value("PWR").toStdString();
    ASSERT_TRUE(WaitFor([&] { return !m_Manager->DataSlot()->HasJob() && !frmProgressbarDlg->isVisible(); }));
}

INSTANTIATE_TEST_SUITE_P(Variants, TMainStepsStatusTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "WiFi" : "Modem"; });

// The query button's menu of counts shows as an arrow beside the button, and one click on the
// arrow opens it; picking a count only picks it, and the button asks for the count picked last.
TEST_F(TMainStepsTest, QueryButtonOffersItsCountsBesideItAndAsksForThePickedOne)
{
    ASSERT_NO_FATAL_FAILURE(LoadLoggedModule());
    ASSERT_NO_FATAL_FAILURE(Connect(false));
    TfrmMain& w = Window();
    // Wide enough for every button of the bar.
    w.resize(2600, 800);
    w.ShowPage(TPageId::DebugLog);
    auto* bar = w.findChild<QToolBar*>("barMain");
    ASSERT_NE(bar, nullptr);
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(ActionNamed(w, "actEventStatus")));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(WaitFor([&] { return button->isVisible(); }));
    EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);

    QMenu* menu = w.Steps().FollowMenu();
    QAction* twenty = menu->findChild<QAction*>("bbSetFollowCountTo20");
    ASSERT_NE(twenty, nullptr);
    ASSERT_FALSE(twenty->isChecked());
    m_Module->ClearRequests();
    // The menu opens on the arrow's click (a press and a release, nothing held); its item is clicked.
    bool opened = false;
    QTimer pick;
    pick.setInterval(10);
    QObject::connect(&pick, &QTimer::timeout, [&] {
        if (!menu->isVisible())
            return;
        opened = true;
        pick.stop();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(twenty).center());
    });
    pick.start();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 4, button->height() / 2));
    ASSERT_TRUE(WaitFor([&] { return opened && !menu->isVisible(); }));
    pick.stop();
    EXPECT_TRUE(twenty->isChecked());
    EXPECT_TRUE(m_Module->Requests().filter("DEBLOG").isEmpty()) << m_Module->Requests().join(" | ").toStdString();

    // The button itself asks for the count picked.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    ASSERT_TRUE(WaitFor([&] { return !m_Module->Requests().filter("DEBLOG::::[-20,2]").isEmpty(); }))
        << m_Module->Requests().join(" | ").toStdString();
    ASSERT_TRUE(JobEnded());
}

// The module ends an operator search: the refresh timer says so once and reads the operator list.
TEST_F(TMainStepsTest, EndOfAnOperatorSearchReadsTheOperators)
{
    ASSERT_NO_FATAL_FAILURE(Connect(false));
    std::vector<TBox> boxes;
    ExpectBox(boxes);
    m_Module->ClearRequests();
    dmMain->SetSetting("ON_GSM_OP_SEARCH", true);
    dmMain->SetSetting("ON_GSM_OP_SEARCH_READY", true);
    ASSERT_TRUE(WaitFor([&] { return !m_Module->Requests().filter("GSMState:OPL?").isEmpty(); }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, mtInformation);
    EXPECT_EQ(boxes[0].text, TfrmMessageDlg::WrapMessageText(LangText("ScanGsmOperatorsReady")));
    EXPECT_FALSE(Flag("ON_GSM_OP_SEARCH"));
    EXPECT_FALSE(Flag("ON_GSM_OP_SEARCH_READY"));
    ASSERT_TRUE(WaitFor([&] { return dmGsmOperators->mdGsmOperators.RecordCount() == 3; }));
    EXPECT_EQ(boxes.size(), 1u);
}

// A failure of the tick's own call outside any stage's start (here the settings row refuses the idle
// type once) is handled as a failed stage: shown in the user's language (the error's own words in the
// log), the operation ended, the actions back, the timer off.
TEST_F(TMainStepsTest, FailureOfTheTickItselfEndsTheOperation)
{
    TLogCapture log;
    ASSERT_NO_FATAL_FAILURE(Connect(false));
    TMemField& type = dmMain->Setting("READ_WRITE_OPERATION_TYPE");
    bool armed = false;
    type.OnChange = [&armed, previous = type.OnChange](TMemField& field) {
        if (previous)
            previous(field);
        if (armed && field.AsInteger() == -1)
        {
            armed = false;
            throw std::runtime_error("settings row locked");
        }
    };
    std::vector<TBox> boxes;
    ExpectBox(boxes);
    // The read is ended after its first stage, as a cancel ends it; the next tick finds it over and
    // sets the type back to idle, which fails once.
    m_OnStatus = [&](int status) {
        if (status == 3)
        {
            armed = true;
            dmMain->ResetReadWriteOperationStatus();
        }
    };
    ASSERT_TRUE(RunToIdle("actRead")) << m_Trace.join(' ').toStdString();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, mtError);
    EXPECT_EQ(boxes[0].text, "Az olvasás vagy írás hibával leállt: váratlan hiba történt.");
    EXPECT_EQ(log.Count("jvtReadWriteTimerTimer (frmMain)", "settings row locked"), 1);
    EXPECT_FALSE(armed);
    EXPECT_TRUE(ActionNamed(Window(), "actRead")->isEnabled());
    EXPECT_FALSE(dmMain->OnReadWriteData());
}

// The progress of a connect comes from the connection manager.
TEST_F(TMainStepsTest, ConnectProgressComesFromTheManager)
{
    QList<TTransferMode> modes;
    connect(Window().Steps().RefreshUITimer(), [&modes] {
        if (frmProgressbarDlg->isVisible() && !modes.contains(frmProgressbarDlg->TransferMode()))
            modes << frmProgressbarDlg->TransferMode();
    });
    SlowRequests("PROP => PERM:AP2=");
    ASSERT_NO_FATAL_FAILURE(Connect(false));
    EXPECT_TRUE(modes.contains(tmConnecting));
    EXPECT_FALSE(frmProgressbarDlg->isVisible());
}

// ---- Grid actions ----

namespace
{
// An SMS command added on its page through the window's New and its dialog reaches the module with
// the next write: the module's table holds it after the two it had.
TEST_F(TMainStepsTest, SmsCommandAddedThroughItsDialogIsWrittenToTheModule)
{
    ASSERT_NO_FATAL_FAILURE(Connect(false));
    ASSERT_TRUE(RunToIdle("actRead"));
    ASSERT_TRUE(Flag("ENABLE_WRITE"));
    // The rows of the module's SMS command table.
    const auto rows = [this] {
        QStringList table;
        bool inTable = false;
        for (const QString& line : m_Whole.Config().Dump().split('\n'))
        {
            if (line.startsWith("[TABLE "))
                inTable = line.startsWith("[TABLE UEVCFG ");
            else if (line.isEmpty())
                inTable = false;
            else if (inTable && !line.startsWith("columns="))
                table << line;
        }
        return table;
    };
    const qsizetype before = rows().size();

    TfrmMain& w = Window();
    w.ShowPage(TPageId::UevCfg);
    TfrmBaseDlg::QueueModalScript([](TfrmBaseDlg& dialog) {
        auto& d = static_cast<TfrmEventDlgBase&>(dialog);
        QApplication::setActiveWindow(&d);
        for (const auto& [editor, text] : {std::pair{"dbmeName", "Panic"}, std::pair{"dbmeCommand", "PANIC"}})
        {
            QLineEdit* edit = DlgTest::Child<QLineEdit>(d, editor);
            edit->setFocus();
            QTest::keyClicks(edit, text);
            d.ValidateEdit(edit);
            d.CommitEditors();
        }
        QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    });
    ActionNamed(w, "actAppend")->trigger();
    EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 0);
    ASSERT_TRUE(RunToIdle("actWrite")) << m_Trace.join(' ').toStdString();
    const QStringList after = rows();
    EXPECT_EQ(after.size(), before + 1) << after.join('\n').toStdString();
    EXPECT_EQ(after.filter("><Panic><PANIC><").size(), 1) << after.join('\n').toStdString();
}
} // namespace
