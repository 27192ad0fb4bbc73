#include "connection/manager/ManagerTestSupport.h"

#include "Common/TBase64Encoder.h"
#include "connection/TChannel.h"
#include "connection/TInformationSlot.h"
#include "platform/TLanguageManager.h"
#include "sim/SimWait.h"
#include "sim/TSimInProcessConnector.h"
#include "support/TLogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace
{
using std::chrono::milliseconds;

const QString Super = THasherMD5::HashMD5("super secret");
const QString Admin = THasherMD5::HashMD5("admin secret");

// A connection manager whose connectors are in-process simulated modules, with a recording main data
// module and status module.
class ConnectionManagerTest : public testing::Test
{
protected:
    void SetUp() override { module->SetPasswords(Super, Admin); }

    void TearDown() override
    {
        Stop();
        g_ConnectionManager = nullptr;
    }

    void Start()
    {
        manager = std::make_unique<TConnectionManager>(
            [this](TConnectionMode mode) -> std::shared_ptr<TConnector> {
                auto connector = std::make_shared<TSimInProcessConnector>(module);
                connector->SetBlocked(blockNewConnectors);
                std::lock_guard lock(createdLock);
                created.emplace_back(mode, connector);
                return connector;
            },
            timing, [this] { return programMajor; });
        manager->SetMainDataModule(&dmMain);
        manager->SetStatusAndDebugDataModule(&dmStatus);
        g_ConnectionManager = manager.get();
        manager->Resume();
        ASSERT_TRUE(PumpUntil([&] { return manager->Connector() && manager->DataSlot(); }));
    }

    void Stop()
    {
        if (!manager)
            return;
        manager->DoBeforeDestroy();
        manager.reset();
    }

    std::shared_ptr<TSimInProcessConnector> Current() const
    {
        return std::dynamic_pointer_cast<TSimInProcessConnector>(manager->Connector());
    }

    bool HasEvent(const char* constant, const QString& argument = QString()) const
    {
        QString text = LangText(constant);
        if (!argument.isNull())
            text.replace("%s", argument);
        return dmMain.events.contains(text);
    }

    bool WaitForEvent(const char* constant, int count = 1)
    {
        return PumpUntil([&] { return dmMain.events.count(LangText(constant)) >= count; });
    }

    // Connects and waits until the after-connect sequence is over.
    void ConnectAndIdentify(const QString& password = QString(), const TConnectSettings& settings = {})
    {
        manager->Connect(password, {}, settings);
        ASSERT_TRUE(WaitForEvent("ReConnected"));
        ASSERT_TRUE(SequenceOver());
    }

    // The after-connect sequence has ended (the manager's pass is back from it).
    bool SequenceOver()
    {
        return PumpUntil([&] { return !manager->Connecting() && !manager->DataSlot()->WaitingRequest(); });
    }

    TLogCapture log; // first: every logging thread stops before it goes
    TConnectionManagerTiming timing = FastManagerTiming();
    std::shared_ptr<TSimCommandModule> module = std::make_shared<TSimCommandModule>();
    // The connectors the manager had made, in order (written by the manager's thread).
    std::mutex createdLock;
    std::vector<std::pair<TConnectionMode, std::weak_ptr<TSimInProcessConnector>>> created;
    std::vector<TConnectionMode> CreatedModes()
    {
        std::lock_guard lock(createdLock);
        std::vector<TConnectionMode> modes;
        for (const auto& entry : created)
            modes.push_back(entry.first);
        return modes;
    }
    bool blockNewConnectors = false;
    unsigned programMajor = 2;
    TRecordingMainDataModule dmMain;
    TRecordingStatusAndDebug dmStatus;
    std::unique_ptr<TConnectionManager> manager;
};

TEST_F(ConnectionManagerTest, ConnectIdentifyCheckThePasswordAndDisconnectWithTheExactCommands)
{
    Start();
    TConnectSettings settings;
    settings.SlogChannels = "STATE,DEBUG,MSG,GSMA";
    settings.EventsFollow = true;
    // The connection is recorded once the module has told its type, while the window still shows the
    // connect's progress (the identifier and the password follow); the progress ends with the sequence.
    std::optional<TTransferMode> progressWhenConnected;
    dmMain.afterEvent = [&](const QString& event) {
        if (event == LangText("ReConnected"))
            progressWhenConnected = manager->ProgressbarTransferMode();
    };
    ConnectAndIdentify(Super, settings);
    dmMain.afterEvent = nullptr;
    EXPECT_TRUE(manager->Connected());
    EXPECT_EQ(manager->IsIdentifiedModuleType(), miYes);
    EXPECT_EQ(manager->ConnectedModuleType(), "Quarl4_K6_PRO_WiFi");
    EXPECT_EQ(manager->ConnectedModuleInputs(), 6);
    EXPECT_EQ(progressWhenConnected, std::optional<TTransferMode>(tmConnecting));
    EXPECT_EQ(manager->ProgressbarTransferMode(), tmNone);

    manager->SetFollow(true);
    manager->Disconnect();
    ASSERT_TRUE(WaitForEvent("Disconnected"));
    ASSERT_TRUE(PumpUntil([&] { return !manager->Connected() && dmMain.calls.size() == 5; }));

    EXPECT_EQ(module->Requests(), QStringList({
                                      "PROP => Version:HW_Description?",
                                      "PROP => ID:UID?",
                                      "PROP => PERM:AP2=" + Super,
                                      "PROP => SLOG:ENABLED=STATE,DEBUG,MSG,GSMA",
                                      "PROP => REM:STATE=1",
                                      "TAB => EVENTS<00>EVREP_ADD=1",
                                      "TAB => EVENTS<00>EVREP_CHONE=1",
                                      "TAB => EVENTS<00>EVREP_DEL=1",
                                      "PROP => REM:STATE=0",
                                      "PROP => SLOG:ENABLED=DEBUG",
                                      "TAB => EVENTS<00>EVREP_ADD=0",
                                      "TAB => EVENTS<00>EVREP_CHONE=0",
                                      "TAB => EVENTS<00>EVREP_DEL=0",
                                      "PROP => REM:STOP=1",
                                  }));
    EXPECT_EQ(dmMain.calls, QStringList({"SetProVersion", "SetWifiVersion", "InitUID:ID:UID=0123456789",
                                         "SetAdminPrivileges:SUPER_ADMIN_PASSWORD_ACCEPTED", "SetAdminPrivileges:"}));
    EXPECT_EQ(dmMain.events,
              QStringList({LangText("ReConnectionMode") + ": USB", LangText("ReConnecting"), LangText("ReConnected"),
                           LangText("ReDisconnecting"), LangText("Disconnected")}));
    EXPECT_EQ(dmMain.offMainThread, 0);

    // The stop command is the manager's own; the goodbye jobs went through the mailbox.
    for (const auto& [request, thread] : Current()->WrittenRequests())
        EXPECT_NE(thread, std::this_thread::get_id()) << request.toStdString();

    // The digest never reaches the log in clear.
    const QString all = log.Lines().join("\n");
    EXPECT_TRUE(all.contains("PERM:AP2=")) << "the check is logged, masked";
    EXPECT_FALSE(all.contains(Super));
}

struct TModuleTypeCase
{
    const char* name;
    std::optional<QString> answer; // std::nullopt: the module does not answer
    unsigned programMajor;
    TModuleIdentification identification;
    QString moduleType;
    int inputs;
    QStringList editions;
    const char* eventConst; // nullptr: none besides the connection events
    QString eventArgument;
    bool staysConnected;
};

class ModuleTypeTest : public ConnectionManagerTest, public testing::WithParamInterface<TModuleTypeCase>
{
};

TEST_P(ModuleTypeTest, TheModuleTypeAnswerDecidesIdentityEditionsAndWhetherTheConnectionStays)
{
    const TModuleTypeCase& c = GetParam();
    TLanguageManager::Instance().RegisterConstant("Quarl3_X2", "Quarl3 X2");
    module->SetModuleType(c.answer);
    programMajor = c.programMajor;
    if (!c.answer) // the type's request waits for its deadline
        timing.dataSlot.timeOutWaitingUSB = milliseconds(1000);
    Start();
    manager->Connect(QString(), {});
    if (c.staysConnected)
    {
        ASSERT_TRUE(WaitForEvent("ReConnected"));
        ASSERT_TRUE(SequenceOver());
        EXPECT_TRUE(manager->Connected());
    }
    else
    {
        ASSERT_TRUE(WaitForEvent("Disconnected"));
        ASSERT_TRUE(PumpUntil([&] { return !manager->Connected(); }));
        EXPECT_FALSE(HasEvent("ReConnected"));
        EXPECT_EQ(module->Count("PROP => ID:UID?"), 0);
    }
    EXPECT_EQ(manager->IsIdentifiedModuleType(), c.identification);
    if (!c.moduleType.isEmpty())
    {
        EXPECT_EQ(manager->ConnectedModuleType(), c.moduleType);
        EXPECT_EQ(manager->ConnectedModuleInputs(), c.inputs);
    }
    QStringList editions;
    for (const QString& call : dmMain.calls)
        if (call.startsWith("Set") && call.endsWith("Version"))
            editions.append(call);
    EXPECT_EQ(editions, c.editions);
    if (c.eventConst)
    {
        EXPECT_TRUE(HasEvent(c.eventConst, c.eventArgument)) << dmMain.events.join("\n").toStdString();
    }
    // The log-channel set-up belongs to a module of the program's own major version only.
    EXPECT_EQ(module->Count("PROP => REM:STATE=1"), c.identification == miYes ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ModuleTypeTest,
    testing::Values(
        TModuleTypeCase{"Supported",
                        "Quarl4_K6_PRO_WiFi*#2",
                        2,
                        miYes,
                        "Quarl4_K6_PRO_WiFi",
                        6,
                        {"SetProVersion", "SetWifiVersion"},
                        nullptr,
                        QString(),
                        true},
        TModuleTypeCase{"OlderModule",
                        "Quarl4_K6_PRO_WiFi*#2",
                        3,
                        miMaybe,
                        "Quarl4_K6_PRO_WiFi",
                        6,
                        {"SetProVersion", "SetWifiVersion"},
                        "OldFirmware",
                        "2.x",
                        true},
        TModuleTypeCase{"NewerModule",
                        "Quarl4_K4*#3",
                        2,
                        miMaybe,
                        "Quarl4_K4",
                        4,
                        {"SetStandardVersion", "SetModemVersion"},
                        "OldKandros",
                        "3.x",
                        true},
        TModuleTypeCase{"NoVersionMeansTwo",
                        "Quarl4_K6_PRO",
                        2,
                        miYes,
                        "Quarl4_K6_PRO",
                        6,
                        {"SetProVersion", "SetModemVersion"},
                        nullptr,
                        QString(),
                        true},
        TModuleTypeCase{"BareTypeHasFourInputs",
                        "Quarl4_K",
                        2,
                        miYes,
                        "Quarl4_K",
                        4,
                        {"SetStandardVersion", "SetModemVersion"},
                        nullptr,
                        QString(),
                        true},
        TModuleTypeCase{
            "OtherFamily", "Quarl3_X2*#1", 2, miNo, QString(), 0, {}, "KnownModuleType", "(Quarl3 X2)", false},
        TModuleTypeCase{"UnknownFamily", "Zork_9", 2, miNo, QString(), 0, {}, "UnknownModuleType", "", false},
        TModuleTypeCase{"EmptyAnswer", "", 2, miNo, QString(), 0, {}, "UnknownModuleType", "", false},
        TModuleTypeCase{"NoAnswer", std::nullopt, 2, miNo, QString(), 0, {}, "UnknownModuleType", "", false},
        TModuleTypeCase{"BadVersion", "Quarl4_K6*#x", 2, miNo, QString(), 0, {}, "UnknownModuleType", "", false}),
    [](const testing::TestParamInfo<TModuleTypeCase>& info) { return std::string(info.param.name); });

struct TPasswordCase
{
    const char* name;
    QString password;
    QString result;   // what SetAdminPrivileges found in the result text
    bool failMessage; // the wrong password is shown
};

class PasswordLevelTest : public ConnectionManagerTest, public testing::WithParamInterface<TPasswordCase>
{
};

TEST_P(PasswordLevelTest, ThePasswordCheckHandsItsLevelToTheMainDataModule)
{
    const TPasswordCase& c = GetParam();
    Start();
    ConnectAndIdentify(c.password);
    EXPECT_TRUE(dmMain.calls.contains("SetAdminPrivileges:" + c.result)) << dmMain.calls.join("\n").toStdString();
    EXPECT_EQ(module->Count("PROP => PERM:AP2=" + c.password), c.password.isEmpty() ? 0 : c.failMessage ? 2 : 1);
    TMessageType type = mtNone;
    QString text;
    EXPECT_EQ(manager->DataSlot()->TakeMessage(type, text), c.failMessage);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, PasswordLevelTest,
    testing::Values(TPasswordCase{"SuperAdmin", Super, "SUPER_ADMIN_PASSWORD_ACCEPTED", false},
                    TPasswordCase{"Admin", Admin, "ADMIN_PASSWORD_ACCEPTED", false},
                    TPasswordCase{"Wrong", THasherMD5::HashMD5("guess"), "ADMIN_PASSWORD_NOT_ACCEPTED", true},
                    TPasswordCase{"None", QString(), QString(), false}),
    [](const testing::TestParamInfo<TPasswordCase>& info) { return std::string(info.param.name); });

// The identifier query times out; its answer arrives while the check of a wrong password waits.
// That answer is not the check's: the password is refused.
TEST_F(ConnectionManagerTest, ALateAnswerOfTheIdentifierQueryNeverAcceptsAWrongPassword)
{
    const QString wrong = THasherMD5::HashMD5("guess");
    module->SetHandler([wrong](const QString& request, int) -> std::optional<TSimCommandModule::TReply> {
        if (request == "PROP => ID:UID?")
            return TSimCommandModule::TReply{}; // no answer in time
        if (request == "PROP => PERM:AP2=" + wrong)
            return TSimCommandModule::TReply{TSimCommandModule::Ok("ID:UID=0123456789") + TSimCommandModule::Error(),
                                             milliseconds(0)};
        return std::nullopt;
    });
    Start();
    ConnectAndIdentify(wrong);
    EXPECT_TRUE(dmMain.calls.contains("SetAdminPrivileges:ADMIN_PASSWORD_NOT_ACCEPTED"))
        << dmMain.calls.join("\n").toStdString();
    EXPECT_EQ(module->Count("PROP => PERM:AP1=" + wrong), 2);
}

TEST_F(ConnectionManagerTest, AStaleResultTextNeverGrantsRightsWithoutAPassword)
{
    Start();
    // A result that some other job left behind after the identifier was taken.
    dmMain.afterInitUID = [] { g_DataSlot.load()->SetResultText("SUPER_ADMIN_PASSWORD_ACCEPTED"); };
    ConnectAndIdentify();
    EXPECT_TRUE(dmMain.calls.contains("SetAdminPrivileges:"));
    EXPECT_FALSE(dmMain.calls.contains("SetAdminPrivileges:SUPER_ADMIN_PASSWORD_ACCEPTED"));
}

// Only the user's connect has a deadline: a link that does not come up by then ends the connect, and
// the window gets what to tell (once); a link lost after it came up is made again however long it
// takes.
TEST_F(ConnectionManagerTest, TheDeadlineEndsAConnectWhoseLinkNeverCameUpNotALinkLostLater)
{
    timing.connectDeadline = milliseconds(200);
    Start();
    Current()->Unplug();
    manager->Connect(Super, {});
    ASSERT_TRUE(WaitForEvent("UsbNoModule"));
    ASSERT_TRUE(PumpUntil([&] { return !manager->Connecting() && !manager->Disconnecting(); }));
    QString failure;
    ASSERT_TRUE(manager->TakeConnectFailure(failure));
    EXPECT_EQ(failure, LangText("UsbNoModule") + "\n" + LangText("UsbNoModuleHint"));
    EXPECT_FALSE(manager->TakeConnectFailure(failure));
    EXPECT_EQ(log.Count("Execute (ConnectionManager)", "No answer from cmUSB within 200 ms"), 1);
    // The connect is over: the module that comes now is not connected to.
    Current()->Replug();
    const uint64_t passes = manager->Passes();
    ASSERT_TRUE(PumpUntil([&] { return manager->Passes() >= passes + 5; }));
    EXPECT_FALSE(manager->Connected());
    EXPECT_EQ(module->Count("PROP => Version:HW_Description?"), 0);

    ConnectAndIdentify(Super);
    Current()->Unplug();
    ASSERT_TRUE(WaitForEvent("Disconnected"));
    // Reopened and waiting for the module well past the deadline.
    const uint64_t waited = manager->Passes();
    ASSERT_TRUE(PumpUntil([&] { return manager->Passes() >= waited + 50; }));
    EXPECT_TRUE(manager->Connecting());
    EXPECT_FALSE(manager->TakeConnectFailure(failure));
    Current()->Replug();
    ASSERT_TRUE(WaitForEvent("ReConnected", 2));
    ASSERT_TRUE(SequenceOver());
    EXPECT_TRUE(manager->Connected());
    EXPECT_EQ(dmMain.events.count(LangText("UsbNoModule")), 1);
}

TEST_F(ConnectionManagerTest, ALinkFailureWhileAMailboxJobRunsPausesItAndTheJobRepeatsItsRequestAfterReconnecting)
{
    timing.dataSlot.timeOutOther = milliseconds(3000);
    Start();
    ConnectAndIdentify();
    // The first "A?" is lost with the link; the module answers the repeated one.
    module->SetHandler([](const QString& request, int count) -> std::optional<TSimCommandModule::TReply> {
        if (request == "PROP => A?")
            return TSimCommandModule::TReply{count == 1 ? QByteArray() : TSimCommandModule::Ok("A=5"), milliseconds(0)};
        return std::nullopt;
    });
    module->ClearRequests();
    QString result;
    int failures = 0;
    TJob job;
    job.JobType = jtRead;
    job.Todo = "A?";
    job.CallbackProcedure = [&] { result = g_DataSlot.load()->ResultText(); };
    job.CallbackProcedureCaseOfFailure = [&] { ++failures; };
    TDataSlot& slot = *manager->DataSlot();
    ASSERT_TRUE(Offer(slot, job));
    ASSERT_TRUE(PumpUntil([&] { return module->Count("PROP => A?") == 1; }));

    std::shared_ptr<TSimInProcessConnector> connector = Current();
    connector->Unplug();
    ASSERT_TRUE(PumpUntil([&] { return slot.WaitingRequest(); }));
    ASSERT_TRUE(WaitForEvent("Disconnected"));
    EXPECT_TRUE(slot.HasJob()) << "the job waits for the link";
    connector->Replug();
    ASSERT_TRUE(PumpUntil([&] { return !result.isEmpty() || failures > 0; }));
    EXPECT_EQ(result, "A=5");
    EXPECT_EQ(failures, 0);
    const QStringList requests = module->Requests();
    ASSERT_EQ(requests.count("PROP => A?"), 2);
    const qsizetype identify = requests.indexOf("PROP => Version:HW_Description?");
    EXPECT_GT(identify, requests.indexOf("PROP => A?"));
    EXPECT_GT(requests.lastIndexOf("PROP => A?"), identify) << requests.join("\n").toStdString();
    EXPECT_EQ(connector, Current()) << "the same connector is opened again";
    EXPECT_TRUE(manager->Connected());
}

// Disconnect and Connect in any order and at any time, a disconnect with nothing to disconnect
// included: the connect that follows identifies the module, checks the password and sets up the log
// channels, as every connect does.
TEST_F(ConnectionManagerTest, EveryConnectAfterStrayOrQuickDisconnectsIdentifiesTheModule)
{
    struct TCase
    {
        const char* name;
        std::function<void()> before; // what happens before the last Connect
        int connects;                 // connections identified in all
    };
    const TCase cases[] = {
        {"disconnect while nothing is connected", [this] { manager->Disconnect(); }, 1},
        {"connect and disconnect at once",
         [this] {
             manager->Connect(Super, {});
             manager->Disconnect();
         },
         1},
        {"a second disconnect after a disconnect",
         [this] {
             ConnectAndIdentify(Super);
             manager->Disconnect();
             ASSERT_TRUE(WaitForEvent("Disconnected"));
             manager->Disconnect();
         },
         2},
        {"disconnect and connect at once while connected",
         [this] {
             ConnectAndIdentify(Super);
             manager->Disconnect();
         },
         2},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Stop();
        dmMain.calls.clear();
        dmMain.events.clear();
        module->ClearRequests();
        Start();
        c.before();
        manager->Connect(Super, {});
        ASSERT_TRUE(WaitForEvent("ReConnected", c.connects));
        ASSERT_TRUE(SequenceOver());
        EXPECT_TRUE(manager->Connected());
        EXPECT_FALSE(manager->Disconnecting());
        EXPECT_EQ(manager->IsIdentifiedModuleType(), miYes);
        EXPECT_EQ(module->Count("PROP => ID:UID?"), c.connects);
        EXPECT_EQ(module->Count("PROP => PERM:AP2=" + Super), c.connects);
        EXPECT_EQ(module->Count("PROP => REM:STATE=1"), c.connects);
        EXPECT_EQ(dmMain.calls.last(), "SetAdminPrivileges:SUPER_ADMIN_PASSWORD_ACCEPTED");
    }
}

TEST_F(ConnectionManagerTest, ARelayRefusalWhileConnectingRecordsTheEventAndDisconnects)
{
    blockNewConnectors = true;
    Start();
    manager->Connect(QString(), {});
    ASSERT_TRUE(PumpUntil([&] { return HasEvent("ReBlockedByServer"); }));
    ASSERT_TRUE(WaitForEvent("Disconnected"));
    // Two more passes of the manager: it does not try again by itself.
    const uint64_t passes = manager->Passes();
    ASSERT_TRUE(PumpUntil([&] { return manager->Passes() >= passes + 2; }));
    EXPECT_FALSE(manager->Connected());
    EXPECT_FALSE(manager->Connecting());
    EXPECT_GE(Current()->Closes(), 1);
    EXPECT_TRUE(module->Requests().isEmpty());
}

TEST_F(ConnectionManagerTest, ShutdownWhileAJobRunsSaysGoodbyeOnTheManagerThreadAndEndsWithinTheBound)
{
    timing.dataSlot.timeOutOther = milliseconds(20000); // the hanging job would otherwise take this long
    Start();
    ConnectAndIdentify();
    module->SetSilent("PROP => HANG?");
    TJob job;
    job.JobType = jtRead;
    job.Todo = "HANG?";
    ASSERT_TRUE(Offer(*manager->DataSlot(), job));
    ASSERT_TRUE(PumpUntil([&] { return module->Count("PROP => HANG?") == 1; }));
    std::shared_ptr<TSimInProcessConnector> connector = Current();

    Stop();
    // The stop ended the job, not its own time-out.
    EXPECT_EQ(log.Count("Run (DataSlot)", "Run -> PROP => HANG? result= False, value= (cancelled)"), 1);
    EXPECT_EQ(log.Count("Run (DataSlot)", "Run -> PROP => HANG? result= False, value= (timed out)"), 0);
    EXPECT_EQ(log.Count("", "did not end within"), 0);
    const QStringList requests = module->Requests();
    EXPECT_TRUE(requests.contains("PROP => REM:STATE=0"));
    EXPECT_TRUE(requests.contains("PROP => SLOG:ENABLED=DEBUG"));
    EXPECT_EQ(requests.last(), "PROP => REM:STOP=1");
    for (const auto& [request, thread] : connector->WrittenRequests())
        EXPECT_NE(thread, std::this_thread::get_id()) << request.toStdString();
    EXPECT_FALSE(connector->IsConnected());
    EXPECT_EQ(g_DataSlot.load(), nullptr);
    EXPECT_EQ(g_InformationSlot.load(), nullptr);
}

// The stop command that ends a USB link is never read back (the connector has stopped reading): it
// waits the stop command's own time-out where one is set, the waiting requests' time-out otherwise,
// and the connect sequence's requests keep the waiting requests' time-out either way.
TEST_F(ConnectionManagerTest, TheStopCommandWaitsItsOwnTimeOutWhereOneIsSet)
{
    struct TCase
    {
        milliseconds stopCommandWait;
        int stopTimeOut;
    };
    const TCase cases[] = {{milliseconds(0), 700}, {milliseconds(30), 30}};
    timing.dataSlot.timeOutWaitingUSB = milliseconds(700);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.stopCommandWait.count());
        timing.stopCommandWait = c.stopCommandWait;
        log.Clear();
        dmMain.events.clear();
        Start();
        ConnectAndIdentify();
        Stop();
        // The line each request is written with names its time-out.
        const auto written = [&](const QString& request) {
            return log.Lines("Run (DataSlot)", "Run -> " + request).filter("<- (timeOut = ");
        };
        const QStringList stop = written("PROP => REM:STOP=1");
        ASSERT_EQ(stop.size(), 1) << log.Lines().join('\n').toStdString();
        EXPECT_TRUE(stop[0].endsWith("(timeOut = " + QString::number(c.stopTimeOut) + " ms)")) << stop[0].toStdString();
        const QStringList identify = written("PROP => ID:UID?");
        ASSERT_EQ(identify.size(), 1);
        EXPECT_TRUE(identify[0].endsWith("(timeOut = 700 ms)")) << identify[0].toStdString();
    }
}

// The goodbye on shutdown hangs in a transport's write: every bounded wait gives up and says so,
// and still no worker's object goes while its thread runs; once the write returns, all ends.
TEST_F(ConnectionManagerTest, AShutdownThatHangsInAWriteFreesNoWorkerUnderItsRunningThread)
{
    timing.lastPassWait = milliseconds(100);
    timing.stopWait = milliseconds(100);
    timing.dataSlot.slot.stopWait = milliseconds(100);
    Start();
    ConnectAndIdentify();
    std::shared_ptr<TSimInProcessConnector> connector = Current();
    connector->HoldWrites(true);
    // Released only once the data slot's destruction waits on for its thread.
    std::thread releaser([&] {
        SimWait::Until([&] { return log.Count("StopAndJoin (DataSlot)", "Waiting on until the loop has ended") > 0; },
                       milliseconds(20000));
        connector->HoldWrites(false);
    });
    Stop();
    releaser.join();
    EXPECT_EQ(log.Count("DoBeforeDestroy (ConnectionManager)", "did not end in time"), 1);
    EXPECT_EQ(log.Count("StopAndJoin (DataSlot)", "The loop has ended"), 1);
    EXPECT_EQ(g_DataSlot.load(), nullptr);
}

TEST_F(ConnectionManagerTest, AModeChangeIsCarriedOutByTheManagerAndTheSlotsMoveToTheNewConnector)
{
    Start();
    ConnectAndIdentify();
    std::weak_ptr<TSimInProcessConnector> old = Current();
    manager->SetConnectionMode(cmUDP);
    EXPECT_EQ(manager->ConnectionMode(), cmUDP);
    ASSERT_TRUE(PumpUntil([&] { return CreatedModes().size() == 2; }));
    EXPECT_EQ(CreatedModes(), std::vector<TConnectionMode>({cmUSB, cmUDP}));
    ASSERT_TRUE(PumpUntil([&] { return old.expired(); })) << "the old connector is freed once nobody uses it";
    ASSERT_TRUE(PumpUntil([&] { return dmMain.events.contains(LangText("ReConnectionMode") + ": UDP"); }));
    // The connection is still wanted: the new connector is opened and identified.
    ASSERT_TRUE(WaitForEvent("ReConnected", 2));
    std::shared_ptr<TConnector> now = manager->Connector();
    ASSERT_TRUE(PumpUntil([&] {
        auto channel = manager->DataSlot()->Channel();
        return channel && channel->Connector() == now;
    }));
    EXPECT_EQ(manager->DataSlot()->TimeOutWaitingRequest(), int(timing.dataSlot.timeOutWaitingOther.count()));
}

TEST_F(ConnectionManagerTest, TheInformationSlotHandsItemsToTheStatusModuleOnlyWhileConnected)
{
    Start();
    ConnectAndIdentify();
    std::shared_ptr<TSimInProcessConnector> connector = Current();
    // The information channel is on the connector once the connection is announced.
    ASSERT_NE(connector->RegisteredChannel(InformationChannelIndex), nullptr);
    connector->PushInformation("STATE:{\"a\":1}");
    connector->PushInformation("MSG:a:b");
    connector->PushInformation("USER:x");
    connector->PushInformation("DBEV:row");
    connector->PushInformation("noColon");
    ASSERT_TRUE(PumpUntil([&] { return dmStatus.events.size() == 1; }));
    EXPECT_EQ(dmStatus.status, QStringList({"STATE|{\"a\":1}"}));
    EXPECT_EQ(dmStatus.debug, QStringList({"MSG|a:b"}));
    EXPECT_EQ(dmStatus.events, QStringList({"DBEV|row"}));
    EXPECT_EQ(dmStatus.offMainThread, 0);
    EXPECT_EQ(dmStatus.wrongArguments, 0);

    manager->Disconnect();
    ASSERT_TRUE(WaitForEvent("Disconnected"));
    ASSERT_TRUE(PumpUntil([&] { return !manager->Connected(); }));
    connector->PushInformation("STATE:{late}");
    // Two more passes of the connector and of the information slot.
    const uint64_t connectorPasses = connector->Passes();
    const uint64_t slotPasses = manager->InformationSlot()->Passes();
    ASSERT_TRUE(PumpUntil([&] {
        return connector->Passes() >= connectorPasses + 2 && manager->InformationSlot()->Passes() >= slotPasses + 2;
    }));
    EXPECT_EQ(dmStatus.status.size(), 1);
}

TEST_F(ConnectionManagerTest, LinesTheModuleSendsAsSoonAsItsReportsAreOnReachTheStatusModule)
{
    // The information slot looks for a connection once a second, so its own next pass comes long
    // after the log-channel set-up; the module answers the switches and sends a line at once.
    timing.informationSlot.poll = milliseconds(1000);
    module->SetHandler([this](const QString& request, int) -> std::optional<TSimCommandModule::TReply> {
        std::shared_ptr<TSimInProcessConnector> connector;
        {
            std::lock_guard lock(createdLock);
            connector = created.empty() ? nullptr : created.back().second.lock();
        }
        if (connector && request.startsWith("PROP => SLOG:ENABLED="))
            connector->PushInformation("DEBUG:reports on");
        else if (connector && request == "PROP => REM:STATE=1")
            connector->PushInformation("STATE:{ARM=0}");
        return std::nullopt;
    });
    Start();
    // Connect right after one of the slot's passes.
    TInformationSlot* slot = manager->InformationSlot();
    const uint64_t passes = slot->Passes();
    ASSERT_TRUE(PumpUntil([&] { return slot->Passes() > passes; }));
    TConnectSettings settings;
    settings.SlogChannels = "STATE,DEBUG";
    ConnectAndIdentify(QString(), settings);
    ASSERT_TRUE(PumpUntil([&] { return dmStatus.status.size() + dmStatus.debug.size() == 2; }))
        << dmStatus.status.join(' ').toStdString() << dmStatus.debug.join(' ').toStdString();
    EXPECT_EQ(dmStatus.debug, QStringList({"DEBUG|reports on"}));
    EXPECT_EQ(dmStatus.status, QStringList({"STATE|{ARM=0}"}));
}
} // namespace
