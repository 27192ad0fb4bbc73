// The status module end to end: the real connection manager finds the simulated module on the
// simulated USB HID bus, and the status, the debug lines, the module log and the event list follow
// what the module reports and sends on its own.

#include "data/TdmStatus.h"

#include "Common/TBase64Encoder.h"
#include "Common/TLogger.h"
#include "connection/manager/ManagerTestSupport.h"
#include "datamodules/StatusTestSupport.h"
#include "platform/TLanguageManager.h"
#include "sim/SimWait.h"
#include "sim/TSimHidBus.h"
#include "sim/TSimHidModule.h"
#include "sim/TSimModuleState.h"
#include "sim/TSimWholeModule.h"
#include "support/TLogCapture.h"
#include "transports/THIDConnector.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace StatusSupport;

namespace
{
using std::chrono::milliseconds;

const QString Password = QStringLiteral("status over usb");

class StatusEndToEndTest : public testing::Test
{
protected:
    void SetUp() override
    {
        whole.Commands().SetModuleType("Quarl4_K4_PRO*#2");
        whole.Commands().SetUid("00AB12CD34");
        whole.Commands().SetPasswords(THasherMD5::HashMD5(Password), QString());
        hid.SetRequestHandler(TSimModuleState::Chain(module, whole.Handler()));
        module.SetSink([this](const QString& item) { hid.PushInformation(item); });
        for (int i = 1; i <= 5; ++i)
            module.AddEvent("U" + QString::number(i), 1700000000 + i, "Input " + QString::number(i));

        hidTiming.readTimeout = milliseconds(10);
        hidTiming.scanInterval = milliseconds(20);
        hidTiming.readErrorSleep = milliseconds(20);
        hidTiming.retrySleep = milliseconds(5);
        connectorTiming.inactiveSleep = milliseconds(5);
        manager = std::make_unique<TConnectionManager>(
            [this](TConnectionMode mode) -> std::shared_ptr<TConnector> {
                if (mode != cmUSB)
                    return nullptr;
                return std::make_shared<THIDConnector>(bus, hidTiming, connectorTiming);
            },
            FastManagerTiming(), [] { return 2u; });
        manager->SetMainDataModule(&dmMain);

        MakeSettings(settings);
        dm = std::make_unique<TdmStatusAndDebug>(logDir.path(),
                                                 TStatusLinkInfo{[this] { return manager->ConnectionMode(); },
                                                                 [this] { return manager->ConnectedModuleInputs(); }});
        dm->SetMainTables(&settings, nullptr);
        dm->Init();
        dm->Localize();
        manager->SetStatusAndDebugDataModule(dm.get());
        manager->Resume();
        manager->Connect(THasherMD5::HashMD5(Password), {});
        // The after-connect sequence is over once the manager no longer connects.
        ASSERT_TRUE(PumpUntil([&] {
            return dmMain.events.contains(LangText("ReConnected")) && !manager->Connecting();
        })) << dmMain.events.join("\n").toStdString();
        ASSERT_NE(g_DataSlot.load(), nullptr);
        // The information channel is on the connector before the module's reports are switched on.
        const std::shared_ptr<TConnector> connector = manager->Connector();
        ASSERT_TRUE(connector && connector->RegisteredChannel(InformationChannelIndex));
    }

    void TearDown() override
    {
        if (manager)
            Close();
    }

    void Close()
    {
        manager->Disconnect();
        EXPECT_TRUE(PumpUntil([&] { return dmMain.events.contains(LangText("Disconnected")); }));
        manager->DoBeforeDestroy();
        // The manager lets go of the status module before the module goes.
        manager->SetStatusAndDebugDataModule(nullptr);
        manager.reset();
    }

    // Runs one of the status module's requests and waits until the data slot has finished it and
    // its callbacks. Every job of a test goes through here, so none is left running before.
    void Run(const std::function<void()>& request)
    {
        TDataSlot* slot = g_DataSlot.load();
        const uint64_t before = slot->MailboxSerial();
        request();
        const uint64_t serial = slot->MailboxSerial();
        ASSERT_GT(serial, before) << "the request offered no job";
        ASSERT_TRUE(WaitForMailboxJob(*slot, serial));
    }

    QStringList RequestsSince(qsizetype first) const { return hid.ReceivedRequests().mid(first); }

    QString ModuleLogText()
    {
        dm->ModuleLogger()->FlushNow();
        QFile file(dm->ModuleLogger()->CurrentFileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QString Tree(const QString& key, const QString& field = "ITEM.VALUE.TEXT")
    {
        return TreeValue(dm->mdModuleStatus2, key, field);
    }

    TLogCapture log; // first: outlives every thread that logs
    TStatusUiLink ui;
    QTemporaryDir logDir;
    TMemData settings{"mdSettings"};
    TSimWholeModule whole;
    TSimModuleState module;
    std::shared_ptr<TSimHidBus> bus = TSimHidBus::Create();
    TSimHidModule hid{bus};
    THIDTiming hidTiming;
    TConnectorTiming connectorTiming;
    TRecordingMainDataModule dmMain;
    std::unique_ptr<TdmStatusAndDebug> dm;
    std::unique_ptr<TConnectionManager> manager;
};

TEST_F(StatusEndToEndTest, StatusDebugLinesAndEventsFollowTheModuleLive)
{
    // The connection switched the module's reports on without the event channel.
    EXPECT_EQ(module.ReportedTags(), QStringList({"STATE", "DEBUG", "MSG", "GSMA"}));
    EXPECT_TRUE(module.StateReports());

    // The full status comes in two answers joined at "<cntd.>".
    qsizetype first = hid.ReceivedRequests().size();
    Run([&] { dm->GetStatus(); });
    EXPECT_EQ(RequestsSince(first), QStringList({"PROP => REM:STS1?", "PROP => REM:STS2?"}));
    EXPECT_EQ(dm->TID(), "K-0042");
    EXPECT_EQ(dm->StatusValue("IUTM"), "1800") << "the last value, from the second answer";
    EXPECT_EQ(Tree("FWv"), "4.2.1");
    EXPECT_EQ(Tree("PRN"), "Telenor");
    EXPECT_EQ(Tree("REL1"), "Alaphelyzet");
    EXPECT_GE(ui.qrRedraws, 1);

    // Following switches the event channel and its three reports on and reads the latest events.
    dm->SetFollowEventsCount("4");
    first = hid.ReceivedRequests().size();
    Run([&] { dm->FollowEvents(); });
    EXPECT_EQ(RequestsSince(first).mid(0, 4),
              QStringList({"PROP => SLOG:ENABLED=STATE,DEBUG,MSG,GSMA,DBEV", "TAB => EVENTS<00>EVREP_ADD=1",
                           "TAB => EVENTS<00>EVREP_CHONE=1", "TAB => EVENTS<00>EVREP_DEL=1"}));
    EXPECT_EQ(Column(dm->mdEvents, "UID"), QStringList({"U2", "U3", "U4", "U5"}));
    EXPECT_EQ(Column(dm->mdEvents, "RECORD_INDEX"), QStringList({"2", "3", "4", "5"}));
    EXPECT_EQ(Column(dm->mdEvents, "M1"), QStringList({"*", "*", "*", "*"}));
    EXPECT_FALSE(dm->mdEvents.ControlsDisabled());

    // The module adds, changes and deletes events and sends its lines.
    module.AddEvent("U6", 1700000100, "Zone 1");
    module.ChangeEvent("U3", "M1", "R");
    module.ChangeEvent("U4", "S3", "X");
    module.DeleteEvent("U2");
    module.SendLine("DEBUG", "(17)Modem up");
    module.SendLine("MSG", "Test message sent");
    module.SendLine("GSMA", "(5)+CREG: 1");
    module.SendLine("USER", "not for the program");
    module.ChangeStatus("GST", "3");
    ASSERT_TRUE(PumpUntil([&] { return Tree("GST", "ITEM.VALUE") == "3"; }));
    EXPECT_EQ(Column(dm->mdEvents, "UID"), QStringList({"U3", "U4", "U5", "U6"}));
    EXPECT_EQ(Column(dm->mdEvents, "M1"), QStringList({"R", "*", "*", "*"}));
    EXPECT_EQ(Column(dm->mdEvents, "S3"), QStringList({"-", "?", "-", "-"}));
    EXPECT_EQ(Column(dm->mdEvents, "NAME").last(), "Zone 1");
    EXPECT_EQ(Column(dm->mdDebug, "EVENT"), QStringList({"Modem up", "Test message sent", "+CREG: 1"}));
    EXPECT_EQ(Column(dm->mdDebug, "IDENTIFIER"), QStringList({"17", "0", "5"}));
    EXPECT_EQ(dm->StatusValue("GST"), "3");
    const QString text = ModuleLogText();
    for (const char* line :
         {"DEBUG: (17)Modem up", "MSG: Test message sent", "GSMA: (5)+CREG: 1", "STATE: {GST=3}", "DBEV: $del$U2$"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("not for the program"));

    // Over USB the module's own status line reports the switched output.
    first = hid.ReceivedRequests().size();
    Run([&] { dm->SetOutputState(1, true); });
    ASSERT_TRUE(PumpUntil([&] { return Tree("REL1") == "Aktív"; }));
    EXPECT_EQ(RequestsSince(first), QStringList({"PROP => IO:REL1=1"}));
    EXPECT_EQ(dm->StatusValue("REL1"), "1");
    EXPECT_EQ(module.Status("REL1"), "1");

    // Arming and disarming: the message, and the module's status line with the new state.
    Run([&] { dm->Arm(); });
    ASSERT_TRUE(PumpUntil([&] { return Tree("ARM") == "Élesített"; }));
    Run([&] { dm->Disarm(); });
    ASSERT_TRUE(PumpUntil([&] { return Tree("ARM") == "Kikapcsolt"; }));
    EXPECT_EQ(ui.messages,
              QStringList({"Information: Az élesítés sikeres!", "Information: A hatástalanítás sikeres!"}));
    EXPECT_GE(ui.armCaptions, 3);
    EXPECT_EQ(settings.FieldByName("READ_WRITE_OPERATION_STATUS").AsInteger(), 0);
}

TEST_F(StatusEndToEndTest, TheWholeDebugLogIsReadInChunks)
{
    for (int i = 1; i <= 5; ++i)
        module.AddDebugLogLine("2026.12.14 21:0" + QString::number(i) + ":00", "Line " + QString::number(i));
    const qsizetype first = hid.ReceivedRequests().size();
    Run([&] { dm->GetDebugLog("ALL"); });
    EXPECT_EQ(RequestsSince(first),
              QStringList({"DEBLOG::STATEX", "DEBLOG::::[-5,2]::{<__INDEXL()?><()?>}",
                           "DEBLOG::::[-3,2]::{<__INDEXL()?><()?>}", "DEBLOG::::[-1,2]::{<__INDEXL()?><()?>}"}));
    EXPECT_EQ(Column(dm->mdDebugLog, "TEXT"), QStringList({"Line 1", "Line 2", "Line 3", "Line 4", "Line 5"}));
    EXPECT_EQ(Column(dm->mdDebugLog, "TIMESTAMP").first(), "2026.12.14 21:01:00");
    EXPECT_FALSE(dm->mdDebugLog.ControlsDisabled());
}

TEST_F(StatusEndToEndTest, AfterStoppingNoEventNoticeArrives)
{
    dm->SetFollowEventsCount("2");
    Run([&] { dm->FollowEvents(); });
    module.AddEvent("U6", 1700000100, "Followed");
    ASSERT_TRUE(PumpUntil([&] { return Column(dm->mdEvents, "UID").contains("U6"); }));

    const qsizetype first = hid.ReceivedRequests().size();
    Run([&] { dm->StopFollowEvents(); });
    EXPECT_EQ(RequestsSince(first), QStringList({"PROP => SLOG:ENABLED=STATE,DEBUG,MSG,GSMA"}));
    module.AddEvent("U7", 1700000200, "After the stop");
    module.ChangeEvent("U6", "M1", "R");
    module.DeleteEvent("U5");
    // A line the module sends after those changes: once it is here, any notice would be too.
    module.SendLine("MSG", "after the stop");
    ASSERT_TRUE(PumpUntil([&] { return Column(dm->mdDebug, "EVENT").contains("after the stop"); }));
    EXPECT_EQ(Column(dm->mdEvents, "UID"), QStringList({"U4", "U5", "U6"}));
    EXPECT_EQ(Column(dm->mdEvents, "M1"), QStringList({"*", "*", "*"}));
    EXPECT_FALSE(settings.FieldByName("EVENTS_FOLLOW").AsBoolean());
}

// Hands the status module what the information slot delivers and counts the event notices it
// has handed on (the count is read on the module's side, off the main thread).
class TCountingStatusLink : public TStatusAndDebugLink
{
public:
    void ReceiveModuleStatusInformation(const QString& tag, const QString& information) override
    {
        next->ReceiveModuleStatusInformation(tag, information);
    }
    void ReceiveDebugInformation(const QString& tag, const QString& information, const QDateTime& arrived,
                                 int idOfDebugType, bool unlimited) override
    {
        next->ReceiveDebugInformation(tag, information, arrived, idOfDebugType, unlimited);
    }
    void ReceiveEvents(const QString& tag, const QString& information) override
    {
        next->ReceiveEvents(tag, information);
        ++eventNotices;
    }

    TStatusAndDebugLink* next = nullptr;
    std::atomic<int> eventNotices{0};
};

// The module records an event after following has switched its add reports on and before the
// latest events are read: the event comes both as a notice and as a row of the read.
class StatusFollowStartTest : public StatusEndToEndTest
{
protected:
    void SetUp() override
    {
        StatusEndToEndTest::SetUp();
        if (HasFatalFailure())
            return;
        counting.next = dm.get();
        manager->SetStatusAndDebugDataModule(&counting);
        hid.SetRequestHandler([this, chain = TSimModuleState::Chain(module, whole.Handler())](const QString& request) {
            if (request.startsWith("EVENTS::::[-") && !added.exchange(true))
            {
                const int before = counting.eventNotices;
                module.AddEvent("U6", 1700000100, "Between the two");
                // The read is answered once the notice has reached the list.
                noticeFirst = SimWait::Until([&] { return counting.eventNotices > before; });
            }
            return chain(request);
        });
    }

    TCountingStatusLink counting;
    std::atomic<bool> added{false};
    std::atomic<bool> noticeFirst{false};
};

TEST_F(StatusFollowStartTest, AnEventBothNoticedAndReadIsListedOnce)
{
    dm->SetFollowEventsCount("4");
    Run([&] { dm->FollowEvents(); });
    ASSERT_TRUE(noticeFirst);
    // The read counts from the end of the list, which now ends with the new event.
    ASSERT_EQ(Column(dm->mdEvents, "UID"), QStringList({"U3", "U4", "U5", "U6"}));
    EXPECT_EQ(Column(dm->mdEvents, "NAME").last(), "Between the two");
    EXPECT_EQ(Column(dm->mdEvents, "RECORD_INDEX"), QStringList({"3", "4", "5", "6"}));

    // Later notices find the one row.
    module.ChangeEvent("U6", "M1", "R");
    ASSERT_TRUE(PumpUntil([&] { return Column(dm->mdEvents, "M1") == QStringList({"*", "*", "*", "R"}); }));
    module.DeleteEvent("U6");
    ASSERT_TRUE(PumpUntil([&] { return !Column(dm->mdEvents, "UID").contains("U6"); }));
    EXPECT_EQ(Column(dm->mdEvents, "UID"), QStringList({"U3", "U4", "U5"}));
}

TEST_F(StatusEndToEndTest, ClosingWhileLinesStreamEnds)
{
    settings.FieldByName("DEBUG_RECORDCOUNT_LIMIT").SetAsInteger(50);
    std::atomic<bool> streaming{true};
    std::thread stream([&] {
        for (int n = 1; streaming; ++n)
        {
            if (n % 2)
                module.SendLine("DEBUG", "(" + QString::number(n) + ")tick");
            else
                module.ChangeStatus("RFP", QString::number(n % 5));
            std::this_thread::sleep_for(milliseconds(1));
        }
    });
    const bool arrived = PumpUntil([&] { return dm->mdDebug.RecordCount() >= 50; });
    // The manager says goodbye and stops its slots while the module goes on sending.
    Close();
    streaming = false;
    stream.join();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(dm->mdDebug.RecordCount(), 50);
    EXPECT_FALSE(dm->mdDebug.ControlsDisabled());
    EXPECT_FALSE(dm->mdModuleStatus2.ControlsDisabled());
    EXPECT_EQ(bus->LiveHandles(), 0);
}
} // namespace
