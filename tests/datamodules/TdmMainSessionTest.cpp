// The module session of the main data module through the connection manager and the simulated
// module: identification, privileges, editions and the one-shot module commands.

#include "data/TdmMain.h"

#include "Common/TBase64Encoder.h"
#include "connection/TConnectionManager.h"
#include "connection/flash/FlashTestSupport.h"
#include "connection/manager/ManagerTestSupport.h"
#include "platform/TLanguageManager.h"
#include "sim/TSimCommandModule.h"
#include "sim/TSimInProcessConnector.h"
#include "support/Pump.h"
#include "support/QtPrinters.h"
#include "support/TLogCapture.h"
#include "support/TRecordingUiLink.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace
{
// The same MD5 hash is given to the simulated module as its superadministrator password in SetUp
// and passed to Connect, so a connection with it matches.
const QString Super = THasherMD5::HashMD5("super secret");
const QString Admin = THasherMD5::HashMD5("admin secret");
// The identifier the simulated module reports unless a test sets another; the first test expects
// it in UID_NEW after the first connection.
const QString Uid = QStringLiteral("0123456789");

// Joins with " | " and converts to std::string so gtest can stream the list into a failure
// message.
std::string Joined(const QStringList& list)
{
    return list.join(" | ").toStdString();
}

// The main window as the data modules see it: records its messages, the action recomputes and the
// forced disconnects.
class TSessionUiLink : public TRecordingUiLink
{
public:
    // These overrides count or record calls instead of acting; a test can read a counter before
    // and after a call to see what that call caused, as TSessionLink does for privileges.
    void SetActionsVisibilities() override { ++actionRecomputes; }
    void ForceDisconnect() override { ++forcedDisconnects; }
    void DisconnectAfterUpload(bool moduleRestarts) override { uploadEnds << moduleRestarts; }
    int actionRecomputes = 0;
    int forcedDisconnects = 0;
    QList<bool> uploadEnds; // each DisconnectAfterUpload: whether the module restarts
};

// The other data modules' share of an edition change.
class TRecordingEditionLink : public TModuleEditionLink
{
public:
    // Each override only records its name, so the edition test can compare both the order and the
    // number of calls with an expected list; the caption goes into the entry because it differs by
    // module type.
    void InitChannels() override { calls << "Channels"; }
    void InitServiceEventErrorTypes() override { calls << "ServiceEventErrorTypes"; }
    void InitModuleStatus2() override { calls << "ModuleStatus2"; }
    void SetOutputModeCaption(const QString& caption) override { calls << "OutputModeCaption:" + caption; }
    QStringList calls;
};

// Hands the device link's calls to the main data module and notes whether the data slot's Cancel
// was set when the identifier had been taken.
class TSessionLink : public TMainDataModuleLink
{
public:
    // Holds references only: the data module and the UI link must outlive this link, which is why
    // TearDown resets the link before the data module.
    TSessionLink(TdmMain& dm, const TSessionUiLink& ui) : m_Dm(dm), m_Ui(ui) {}
    void InitUID() override
    {
        m_Dm.InitUID();
        // Read after the data module's InitUID so the recorded flag shows whether that call left
        // the data slot's Cancel set; with no data slot false is recorded.
        TDataSlot* slot = g_DataSlot.load();
        cancelAfterInitUID.append(slot && slot->Cancel());
    }
    void SetAdminPrivileges() override
    {
        // The recomputes caused by SetAdminPrivileges alone are the UI counter's difference across
        // the call; only the other-major-version case expects any.
        const int before = m_Ui.actionRecomputes;
        m_Dm.SetAdminPrivileges();
        recomputesByPrivileges += m_Ui.actionRecomputes - before;
    }
    void SetProVersion() override { m_Dm.SetProVersion(); }
    void SetStandardVersion() override { m_Dm.SetStandardVersion(); }
    void SetWifiVersion() override { m_Dm.SetWifiVersion(); }
    void SetModemVersion() override { m_Dm.SetModemVersion(); }
    void AppendKandrosEvent(const QString& event) override { m_Dm.AppendKandrosEvent(event); }

    // One entry per InitUID call in call order; the identification test checks the whole list and
    // its last entry.
    QList<bool> cancelAfterInitUID;
    int recomputesByPrivileges = 0;

private:
    TdmMain& m_Dm;
    const TSessionUiLink& m_Ui;
};

// The fast timings with longer answer deadlines. The simulated module answers every request these
// tests expect an answer to, but on a loaded machine an answer may come later than the fast
// deadlines (a fifth of a second for the connect sequence's requests): the sequence then takes the
// module for silent or unknown and disconnects, and the test's wait for the connection fails. The
// mailbox deadlines stay below PumpUntil's wait, so an answer that never comes still fails the test.
// The stop command that ends every link is never read back: it keeps the fast timings' own short
// wait. A test of a silent module uses the fast deadlines.
TConnectionManagerTiming AnsweringModuleTiming()
{
    using std::chrono::milliseconds;
    // Starting from the fast timings keeps every field not set below at its fast value, the stop
    // command's wait among them.
    TConnectionManagerTiming timing = FastManagerTiming();
    TDataSlotTiming& slot = timing.dataSlot;
    slot.createTimeOutTable = slot.createTimeOutOther = slot.timeOutTable = slot.timeOutOther = milliseconds(5000);
    // The waiting deadlines get a second, the four answer deadlines on the line above get five
    // seconds.
    slot.createTimeOutWaiting = slot.timeOutWaitingUSB = slot.timeOutWaitingOther = milliseconds(1000);
    return timing;
}

class TdmMainSessionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The module's passwords are set before any manager exists; building the manager is left
        // to Start so a test can change the timing, programMajor or the module's handler first.
        module->SetPasswords(Super, Admin);
        dm = std::make_unique<TdmMain>();
        // The recorder is registered before the data module is set up; Start clears whatever it
        // collected up to the connection.
        dm->AddEditionLink(&editions);
        dm->DoAfterCreated();
        // Debug lines in clear, so the log checks see them.
        dm->SetSetting("POWER_USER", true);
        dm->SetSetting("LOG_DEBUG", true);
        // Built last because it forwards to the data module created above.
        link = std::make_unique<TSessionLink>(*dm, ui);
    }

    void TearDown() override
    {
        // The manager is shut down and destroyed before the global pointer is cleared and before
        // the link and data module it calls into are freed.
        if (manager)
        {
            manager->DoBeforeDestroy();
            manager.reset();
        }
        g_ConnectionManager = nullptr;
        link.reset();
        dm.reset();
    }

    void Start(TConnectionMode mode = cmUSB)
    {
        // The factory ignores the mode and returns a new in-process connector on the one shared
        // simulated module, so every connection of a test reaches the same module and its recorded
        // requests.
        manager = std::make_unique<TConnectionManager>(
            [this](TConnectionMode) -> std::shared_ptr<TConnector> {
                return std::make_shared<TSimInProcessConnector>(module);
            },
            timing, [this] { return programMajor; });
        manager->SetMainDataModule(link.get());
        g_ConnectionManager = manager.get();
        // USB is the manager's starting mode in these tests, so only other modes are set.
        if (mode != cmUSB)
            manager->SetConnectionMode(mode);
        manager->Resume();
        // A failed ASSERT here returns from Start only; the test body continues and fails on its
        // later checks.
        ASSERT_TRUE(PumpUntil([&] { return manager->Connector() && manager->DataSlot(); }));
        // The connection manager's program events are recorded from here on.
        dm->Localize();
        // Clearing here leaves only the edition calls that the connection itself causes.
        editions.calls.clear();
    }

    // As the main window connects: the level is lowered first. Waits until the after-connect
    // sequence is over.
    void Connect(const QString& password = QString())
    {
        // Events pile up across reconnections within one test, so the count taken here makes the
        // wait below look for a new reconnection event rather than an old one.
        const int connected = Events().count(LangText("ReConnected"));
        dm->DoBeforeConnect();
        manager->Connect(password, {}, dm->ConnectSettings());
        ASSERT_TRUE(PumpUntil([&] { return Events().count(LangText("ReConnected")) > connected; }));
        // The reconnection event can come before the after-connect sequence is done; this wait
        // lets the checks that follow see the state once the manager stops connecting and no
        // request is pending.
        ASSERT_TRUE(PumpUntil([&] { return !manager->Connecting() && !manager->DataSlot()->WaitingRequest(); }));
    }

    void Disconnect()
    {
        // Counted for the same reason as in Connect: earlier disconnection events stay in the
        // table.
        const int disconnected = Events().count(LangText("Disconnected"));
        manager->Disconnect();
        ASSERT_TRUE(PumpUntil([&] { return Events().count(LangText("Disconnected")) > disconnected; }));
        // After a disconnection the level returns to that of the offline configurator.
        ASSERT_TRUE(PumpUntil([&] { return Level() == 2; }));
    }

    // Waits until the module has the request and the job is over.
    ::testing::AssertionResult Sent(const QString& request)
    {
        // Succeeds once the module has received the request at least once and the data slot has no
        // job left; on timeout the message lists every request the module got.
        if (!PumpUntil([&] { return module->Count(request) >= 1 && !manager->DataSlot()->HasJob(); }))
            return ::testing::AssertionFailure() << "not sent: " << request.toStdString()
                                                 << "; requests: " << module->Requests().join(" | ").toStdString();
        return ::testing::AssertionSuccess();
    }

    QStringList Events() const
    {
        // Walks the program event table from its first row and collects the EVENT field of each
        // row in table order; the cursor ends past the last row.
        QStringList events;
        TMemData& table = dm->mdKandrosEvents;
        table.CheckBrowseMode();
        for (table.First(); !table.Eof(); table.Next())
            events << table.FieldByName("EVENT").AsString();
        return events;
    }

    // The settings are read by name on each call, so they show the data module's current value.
    int Level() const { return dm->Setting("ADMIN_PASSWORD_LEVEL").AsInteger(); }
    bool Flag(const char* name) const { return dm->Setting(name).AsBoolean(); }
    QString Text(const char* name) const { return dm->Setting(name).AsString(); }
    // Reads the field of the module property table's current row.
    QString Property(const char* name) const { return dm->mdModuleProperties.FieldByName(name).AsString(); }

    TLogCapture log; // first: every logging thread stops before it goes
    TSessionUiLink ui;
    TRecordingEditionLink editions;
    // Shared because the connector factory hands the same object to every connector; it exists
    // before SetUp so the passwords and any handler can be set on it.
    std::shared_ptr<TSimCommandModule> module = std::make_shared<TSimCommandModule>();
    unsigned programMajor = 2;
    // A copy made at construction; Start passes it to the manager, so a test that shortens its
    // deadlines must do so before Start.
    TConnectionManagerTiming timing = AnsweringModuleTiming();
    std::unique_ptr<TdmMain> dm;
    std::unique_ptr<TSessionLink> link;
    std::unique_ptr<TConnectionManager> manager;
};

// ---------------------------------------------------------------------------------------------
// Identification

TEST_F(TdmMainSessionTest, ANewIdentifierIsRecordedTheSameOneKeepsTheTablesAndAFactoryResetReinitialisesThem)
{
    Start();
    Connect(Super);
    // The first module seen: its identifier is recorded as new and there is no earlier one to keep
    // in UID_OLD.
    EXPECT_EQ(Text("UID_NEW"), Uid);
    EXPECT_EQ(Text("UID_OLD"), "");
    EXPECT_TRUE(Events().contains("Sikeres eszköz azonosítás, eszköz azonosító: " + Uid)) << Joined(Events());
    EXPECT_TRUE(Events().contains("PRO verzió, Wi-FI modullal szerelt változat")) << Joined(Events());
    EXPECT_EQ(log.Count("InitUID (dmMain)", "New UID: " + Uid), 1);
    EXPECT_EQ(link->cancelAfterInitUID, QList<bool>({false})) << "the first module cancels nothing";

    // What the user loaded or edited for this module; a reinitialised row has its new-row value again.
    const QString fresh = Property("REM:IPR1.IP");
    // The value written next must differ from the new-row value, or the later checks could not
    // tell a kept table from a reinitialised one.
    ASSERT_NE(fresh, "192.0.2.99");
    dm->mdModuleProperties.FieldByName("REM:IPR1.IP").SetAsString("192.0.2.99");
    // Writing is enabled so the reconnection can show that a known identifier leaves it on.
    dm->SetSetting("ENABLE_WRITE", true);
    Disconnect();
    Connect(Super);
    // Log lines accumulate across the test; exactly one known-identifier line means only the
    // second connection took this branch.
    EXPECT_EQ(log.Count("InitUID (dmMain)", "Known UID: " + Uid), 1);
    EXPECT_EQ(Property("REM:IPR1.IP"), "192.0.2.99");
    EXPECT_TRUE(Flag("ENABLE_WRITE"));
    EXPECT_EQ(Events().count("Sikeres eszköz azonosítás, eszköz azonosító: " + Uid), 1);
    EXPECT_EQ(link->cancelAfterInitUID, QList<bool>({false, false}));

    // The factory reset sends its command, turns writing off and marks the reset, so the next
    // identification reinitialises the tables although the identifier is the same.
    dm->FactoryResestModule();
    ASSERT_TRUE(Sent("PROP => REM:FRESET=1"));
    EXPECT_FALSE(Flag("ENABLE_WRITE"));
    EXPECT_TRUE(Flag("ON_FACTORY_RESET"));
    Disconnect();
    Connect(Super);
    // After the reset the same identifier is logged as new again, the second such line in the
    // test.
    EXPECT_EQ(log.Count("InitUID (dmMain)", "New UID: " + Uid), 2);
    EXPECT_EQ(Property("REM:IPR1.IP"), fresh) << "the tables were reinitialised";
    EXPECT_FALSE(Flag("ON_FACTORY_RESET"));
    EXPECT_FALSE(Flag("ENABLE_WRITE"));
    // The reinitialising identification is the one that leaves the data slot's Cancel set.
    EXPECT_EQ(link->cancelAfterInitUID.last(), true);
    EXPECT_EQ(Events().count("Sikeres eszköz azonosítás, eszköz azonosító: " + Uid), 1)
        << "the same identifier is not announced again";

    // Another module.
    dm->mdModuleProperties.FieldByName("REM:IPR1.IP").SetAsString("192.0.2.99");
    // A different identifier moves the previous one into UID_OLD and reinitialises the tables
    // again, discarding the value written just before.
    module->SetUid("ABCDEF0123");
    Disconnect();
    Connect(Super);
    EXPECT_EQ(Text("UID_NEW"), "ABCDEF0123");
    EXPECT_EQ(Text("UID_OLD"), Uid);
    EXPECT_TRUE(Events().contains("Sikeres eszköz azonosítás, eszköz azonosító: ABCDEF0123")) << Joined(Events());
    EXPECT_EQ(Property("REM:IPR1.IP"), fresh);
    EXPECT_EQ(link->cancelAfterInitUID.last(), true);
}

struct TUnknownUidCase
{
    const char* name;
    std::optional<QByteArray> reply; // std::nullopt: no answer in time
};

// Prints only the case name, so gtest failure output names the case instead of dumping its reply
// bytes.
void PrintTo(const TUnknownUidCase& c, std::ostream* os)
{
    *os << c.name;
}

class TdmMainUnknownUidTest : public TdmMainSessionTest, public testing::WithParamInterface<TUnknownUidCase>
{
};

TEST_P(TdmMainUnknownUidTest, AnIdentifierReadWithoutAnIdentifierLeavesWritingOffAndWarns)
{
    const TUnknownUidCase& c = GetParam();
    // The handler answers only the identifier request; returning std::nullopt for any other
    // request leaves that request to the simulated module's usual answer.
    module->SetHandler([&c](const QString& request, int) -> std::optional<TSimCommandModule::TReply> {
        if (request != "PROP => ID:UID?")
            return std::nullopt;
        // The no-answer case hands an empty byte array; for it the deadlines below are shortened.
        return TSimCommandModule::TReply{c.reply.value_or(QByteArray()), std::chrono::milliseconds(0)};
    });
    if (!c.reply)
    {
        // The identifier's request waits for its deadline.
        timing.dataSlot.timeOutOther = timing.dataSlot.timeOutWaitingUSB = std::chrono::milliseconds(400);
    }
    // An earlier identifier and enabled writing: a failed identification must keep UID_NEW as it
    // was but still turn writing off.
    dm->SetSetting("UID_NEW", "5555555555");
    dm->SetSetting("ENABLE_WRITE", true);
    Start();
    Connect(Super);
    EXPECT_FALSE(Flag("ENABLE_WRITE"));
    EXPECT_EQ(Text("UID_NEW"), "5555555555");
    EXPECT_TRUE(Events().contains("Az eszköz azonosítása sikertelen")) << Joined(Events());
    EXPECT_TRUE(ui.messages.contains("Warning: Az eszköz azonosítása sikertelen!")) << Joined(ui.messages);
    EXPECT_EQ(log.Count("InitUID (dmMain)", "Unknown UID."), 1);
}

// Four ways to fail: an error reply, an identifier empty after the equals sign, a reply with no
// equals sign, and no answer; each name becomes the test name's suffix.
INSTANTIATE_TEST_SUITE_P(Replies, TdmMainUnknownUidTest,
                         testing::Values(TUnknownUidCase{"Error", TSimCommandModule::Error()},
                                         TUnknownUidCase{"EmptyIdentifier", TSimCommandModule::Ok("ID:UID=")},
                                         TUnknownUidCase{"NoEqualsSign", TSimCommandModule::Ok("ID:UID")},
                                         TUnknownUidCase{"NoAnswer", std::nullopt}),
                         [](const testing::TestParamInfo<TUnknownUidCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// Privileges

struct TPrivilegeCase
{
    const char* name;
    QString password;
    TConnectionMode mode;
    unsigned programMajor;
    // Expected ADMIN_PASSWORD_LEVEL after connecting: 2 for the superadministrator password, 1 for
    // the administrator password, 0 for every other case below.
    int level;
    bool canUpdateFirmware;
    const char* event; // nullptr: no privilege event
    // Expected true only in the UDP denial case; the USB denial has the same event and level but
    // leaves this flag off.
    bool authenticationFailed;
    bool actionsRecomputed;
};

void PrintTo(const TPrivilegeCase& c, std::ostream* os)
{
    *os << c.name;
}

class TdmMainPrivilegeTest : public TdmMainSessionTest, public testing::WithParamInterface<TPrivilegeCase>
{
};

TEST_P(TdmMainPrivilegeTest, ThePasswordAnswerSetsLevelFirmwareRightEventAndDenial)
{
    const TPrivilegeCase& c = GetParam();
    // Set before Start so the manager's version callback returns it during the connection.
    programMajor = c.programMajor;
    // A denial of an earlier connection is forgotten when the next one starts.
    dm->SetSetting("AUTHENTICATION_FAILED", true);
    Start(c.mode);
    Connect(c.password);
    EXPECT_EQ(Level(), c.level);
    EXPECT_EQ(Flag("CAN_UPDATE_FIRMWARE"), c.canUpdateFirmware);
    EXPECT_EQ(Flag("AUTHENTICATION_FAILED"), c.authenticationFailed);
    const QStringList all = {"Szuper adminisztrátor szintű hozzáférés", "Adminisztrátor szintű hozzáférés",
                             "Adminisztrátor szintű hozzáférés megtagadva"};
    // Each of the three privilege events must be present only when it is the case's own event, so
    // no case shows another case's event.
    for (const QString& event : all)
        EXPECT_EQ(Events().contains(event), c.event && event == QString::fromUtf8(c.event))
            << event.toStdString() << Joined(Events());
    // Only the other-major-version case expects SetAdminPrivileges to recompute the window's
    // actions.
    EXPECT_EQ(link->recomputesByPrivileges > 0, c.actionsRecomputed);
    if (c.event)
    {
        EXPECT_EQ(log.Count("SetAdminPrivileges (dmMain)", QString::fromUtf8(c.event)), 1);
    }

    Disconnect();
    // Disconnect already waits for level 2; this check fails the case by name if that wait timed
    // out.
    EXPECT_EQ(Level(), 2);
}

// The hash of a phrase the simulated module was not given, so the module refuses it.
const QString Wrong = THasherMD5::HashMD5("guess");

// DeniedOverUsb and DeniedOverUdp differ only in mode and in whether AUTHENTICATION_FAILED ends up
// set; OtherMajorVersion uses the superadministrator password yet gets level 0.
INSTANTIATE_TEST_SUITE_P(
    Answers, TdmMainPrivilegeTest,
    testing::Values(TPrivilegeCase{"SuperAdmin", Super, cmUSB, 2, 2, true, "Szuper adminisztrátor szintű hozzáférés",
                                   false, false},
                    TPrivilegeCase{"Admin", Admin, cmUSB, 2, 1, true, "Adminisztrátor szintű hozzáférés", false, false},
                    TPrivilegeCase{"NoPassword", QString(), cmUSB, 2, 0, false, nullptr, false, false},
                    TPrivilegeCase{"DeniedOverUsb", Wrong, cmUSB, 2, 0, false,
                                   "Adminisztrátor szintű hozzáférés megtagadva", false, false},
                    TPrivilegeCase{"DeniedOverUdp", Wrong, cmUDP, 2, 0, false,
                                   "Adminisztrátor szintű hozzáférés megtagadva", true, false},
                    // A module of another major version: only its firmware may be updated.
                    TPrivilegeCase{"OtherMajorVersion", Super, cmUSB, 3, 0, true, nullptr, false, true}),
    [](const testing::TestParamInfo<TPrivilegeCase>& info) { return std::string(info.param.name); });

TEST_F(TdmMainSessionTest, AnAnswerThatMerelyHoldsTheRefusalGivesLevelZeroWithoutADenial)
{
    Start(cmUDP);
    Connect();
    // The slot's result text is overwritten and SetAdminPrivileges called directly, so the data
    // module reads a result holding the refusal code with a prefix before it; unlike DeniedOverUdp
    // this gives level 0 with no denial event and no flag.
    manager->DataSlot()->SetResultText("PERM:AP2 ADMIN_PASSWORD_NOT_ACCEPTED");
    dm->SetAdminPrivileges();
    EXPECT_EQ(Level(), 0);
    EXPECT_FALSE(Events().contains("Adminisztrátor szintű hozzáférés megtagadva"));
    EXPECT_FALSE(Flag("AUTHENTICATION_FAILED"));

    // Offline the level is that of the offline configurator; lowered only before a connection.
    Disconnect();
    // Disconnect leaves level 2; DoBeforeConnect lowers it to 0 and leaves the firmware right off.
    dm->DoBeforeConnect();
    EXPECT_EQ(Level(), 0);
    EXPECT_FALSE(Flag("CAN_UPDATE_FIRMWARE"));
}

// ---------------------------------------------------------------------------------------------
// Editions

struct TEditionCase
{
    const char* name;
    QString moduleType;
    bool pro;
    bool wifi;
    QStringList editionCalls;
    const char* armMode1; // constant of arm mode 1 after the identification
    QString editionEvent;
};

void PrintTo(const TEditionCase& c, std::ostream* os)
{
    *os << c.name;
}

class TdmMainEditionTest : public TdmMainSessionTest, public testing::WithParamInterface<TEditionCase>
{
};

TEST_P(TdmMainEditionTest, TheModuleTypeSetsEditionVariantAndTheListsThatDependOnThem)
{
    const TEditionCase& c = GetParam();
    module->SetModuleType(c.moduleType);
    // What a module of the other kind left behind.
    dm->SetSetting("IS_PRO_VERSION", !c.pro);
    dm->SetSetting("IS_WIFI_VERSION", !c.wifi);
    Start();
    Connect(Super);
    EXPECT_EQ(Flag("IS_PRO_VERSION"), c.pro);
    EXPECT_EQ(Flag("IS_WIFI_VERSION"), c.wifi);
    // The expected lists hold ServiceEventErrorTypes twice, so the comparison also checks the
    // count and order of edition calls.
    EXPECT_EQ(editions.calls, c.editionCalls);
    EXPECT_TRUE(Events().contains(c.editionEvent)) << Joined(Events());
    // Arm mode 1's caption depends on the module type: the K6 types expect one constant and the K4
    // type another.
    ASSERT_TRUE(dm->mdArmModes.Locate("ID", 1));
    EXPECT_EQ(dm->mdArmModes.FieldByName("CAPTION").AsString(), LangText(c.armMode1));
    EXPECT_GE(ui.actionRecomputes, 1) << "the variant decides which actions the window shows";
}

// Only the module type text differs between cases; the output mode caption and arm mode 1 follow
// its K6 or K4 part, the PRO flag and the Wi-Fi flag follow the rest.
INSTANTIATE_TEST_SUITE_P(Types, TdmMainEditionTest,
                         testing::Values(TEditionCase{"ProWifi",
                                                      "Quarl4_K6_PRO_WiFi*#2",
                                                      true,
                                                      true,
                                                      {"ServiceEventErrorTypes", "OutputModeCaption:Relé működés",
                                                       "Channels", "ServiceEventErrorTypes", "ModuleStatus2"},
                                                      "ArmMode1K6",
                                                      "PRO verzió, Wi-FI modullal szerelt változat"},
                                         TEditionCase{"ProModem",
                                                      "Quarl4_K6_PRO",
                                                      true,
                                                      false,
                                                      {"ServiceEventErrorTypes", "OutputModeCaption:Relé működés",
                                                       "Channels", "ServiceEventErrorTypes", "ModuleStatus2"},
                                                      "ArmMode1K6",
                                                      "PRO verzió, GPRS/3G modemmel szerelt változat"},
                                         TEditionCase{"BaseModemFourInputs",
                                                      "Quarl4_K4",
                                                      false,
                                                      false,
                                                      {"ServiceEventErrorTypes", "OutputModeCaption:2. Relé működés",
                                                       "Channels", "ServiceEventErrorTypes", "ModuleStatus2"},
                                                      "ArmMode1K4",
                                                      "Base verzió, GPRS/3G modemmel szerelt változat"}),
                         [](const testing::TestParamInfo<TEditionCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Module commands

struct TCommandCase
{
    const char* name;
    // The action under test, run on the connected data module.
    std::function<void(TdmMain&)> run;
    // The exact request text the module must receive, and the only one.
    QString request;
};

void PrintTo(const TCommandCase& c, std::ostream* os)
{
    *os << c.name;
}

class TdmMainCommandTest : public TdmMainSessionTest, public testing::WithParamInterface<TCommandCase>
{
};

TEST_P(TdmMainCommandTest, EachCommandSendsItsTextAndLeavesTheOperationCounterAlone)
{
    const TCommandCase& c = GetParam();
    Start();
    Connect(Super);
    // Requests from the connection are dropped, so afterwards the module holds only what the
    // command sent.
    module->ClearRequests();
    // Zeroed so any read or write sequence the command might start would show as a change.
    dm->SetSetting("READ_WRITE_OPERATION_STATUS", 0);
    c.run(*dm);
    ASSERT_TRUE(Sent(c.request));
    EXPECT_EQ(module->Requests(), QStringList({c.request}));
    // No read or write sequence runs: the window's timer must not take one for running.
    EXPECT_EQ(dm->Setting("READ_WRITE_OPERATION_STATUS").AsInteger(), 0);
    const QString todo = c.request.mid(QStringLiteral("PROP => ").size());
    EXPECT_EQ(log.Lines(QString(), "TODO: " + todo).size(), 1) << Joined(log.Lines());
}

// SetATLog with index 1 writes ATLOG; index 2 and index 0 both write ATLOG1, so any index other
// than 1 takes the second modem's property.
INSTANTIATE_TEST_SUITE_P(
    Commands, TdmMainCommandTest,
    testing::Values(
        TCommandCase{"Restart", [](TdmMain& dm) { dm.RestartModule(); }, "PROP => IPState:SRTime=86395"},
        TCommandCase{"FactoryReset", [](TdmMain& dm) { dm.FactoryResestModule(); }, "PROP => REM:FRESET=1"},
        TCommandCase{"SyncTime", [](TdmMain& dm) { dm.SyncTime("2026.12.14 21:05:00"); },
                     "PROP => DateTime:NowStr=2026.12.14 21:05:00"},
        TCommandCase{"TestMessage", [](TdmMain& dm) { dm.SendTestMessage(); }, "PROP => Quarl:TESTR=1"},
        TCommandCase{"StopAlarm", [](TdmMain& dm) { dm.StopAlarm(); }, "PROP => Quarl:ASTOP=1"},
        TCommandCase{"ATLogModem1On", [](TdmMain& dm) { dm.SetATLog(1, true); }, "PROP => GSMState:ATLOG=1"},
        TCommandCase{"ATLogModem1Off", [](TdmMain& dm) { dm.SetATLog(1, false); }, "PROP => GSMState:ATLOG=0"},
        TCommandCase{"ATLogModem2On", [](TdmMain& dm) { dm.SetATLog(2, true); }, "PROP => GSMState:ATLOG1=1"},
        TCommandCase{"ATLogModem2Off", [](TdmMain& dm) { dm.SetATLog(2, false); }, "PROP => GSMState:ATLOG1=0"},
        TCommandCase{"ATLogOtherIndex", [](TdmMain& dm) { dm.SetATLog(0, true); }, "PROP => GSMState:ATLOG1=1"}),
    [](const testing::TestParamInfo<TCommandCase>& info) { return std::string(info.param.name); });

class TdmMainClockRefusalTest : public TdmMainSessionTest, public testing::WithParamInterface<const char*>
{
};

TEST_P(TdmMainClockRefusalTest, AClockValueThatCannotBePartOfACommandIsRefusedAndNeverShown)
{
    const QString value = QString::fromUtf8(GetParam());
    Start();
    Connect(Super);
    module->ClearRequests();
    // The refused value queues nothing: the stop-alarm command queued next is the only request the
    // module receives.
    dm->SyncTime(value);
    // A command queued after the refusal is the first thing the module gets.
    dm->StopAlarm();
    ASSERT_TRUE(Sent("PROP => Quarl:ASTOP=1"));
    EXPECT_EQ(module->Requests(), QStringList({"PROP => Quarl:ASTOP=1"}));
    // The user reads the refusal in their language alone; the character it holds is named in the log.
    EXPECT_EQ(ui.messages, QStringList{"Error: Az óra értéke nem küldhető el a modulnak, mert tiltott karaktert "
                                       "tartalmaz. Semmi sem került elküldésre."});
    // The log line is matched up to the point where the refused character is named.
    EXPECT_EQ(log.Count("SyncTime (dmMain)", "The clock value was refused, nothing was sent: The value holds "), 1);
    // Each value holds the same marker text; it must appear in no log line, so the log names only
    // the refused character.
    EXPECT_FALSE(log.Lines().join("\n").contains("secret-clock"));
}

// One case each for a carriage return, a line feed, a control character, "<" and ">", each a
// character a clock value must not carry in a command.
INSTANTIATE_TEST_SUITE_P(Values, TdmMainClockRefusalTest,
                         testing::Values("12:00 secret-clock\r", "12:00\nsecret-clock", "secret-clock\x03",
                                         "<secret-clock", "secret-clock>"));

TEST_F(TdmMainSessionTest, AFailedClockSyncIsReported)
{
    // Only the clock command gets an error reply; every other request, the connection's among
    // them, is answered as usual.
    module->SetHandler([](const QString& request, int) -> std::optional<TSimCommandModule::TReply> {
        if (request.startsWith("PROP => DateTime:NowStr="))
            return TSimCommandModule::TReply{TSimCommandModule::Error(), std::chrono::milliseconds(0)};
        return std::nullopt;
    });
    Start();
    Connect(Super);
    dm->SyncTime("2026.12.14 21:05:00");
    // The failure is reported as an information message, checked once it arrives.
    ASSERT_TRUE(PumpUntil([&] { return ui.messages.contains("Information: Az óra szinkronizálása sikertelen!"); }))
        << Joined(ui.messages);
}

// The window disconnects once a firmware upload has ended, whatever its outcome; the program events
// note it: the update sent (the module restarts into it), or the upload failed.
TEST_F(TdmMainSessionTest, TheWindowDisconnectsAfterAFirmwareUploadWhateverItsOutcome)
{
    struct TCase
    {
        const char* Name;
        QString Image;
        bool Refused; // the module refuses the first chunk
        const char* Event;
        bool Restarts;
    };
    // A hex image the module takes, the same image refused at its first chunk, and a path to no
    // file; only the first expects the module to restart.
    const TCase cases[] = {
        {"taken", "0123456789ABCDEF", false, "FirmwareUpdateSent", true},
        {"refused by the module", "0123456789ABCDEF", true, "FirmwareUploadFailed", false},
        {"not an image", "/nonexistent/firmware.tf3", false, "FirmwareUploadFailed", false},
    };
    TSimFlash flash;
    // Every request goes to the flash simulation, which answers the connection's requests as well
    // as the upload's.
    module->SetHandler([&flash](const QString& request, int count) { return flash.Handle(request, count); });
    Start();
    Connect(Super);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        if (c.Refused)
            flash.RefuseWriteAt(0);
        ui.uploadEnds.clear();
        // Events counted before the upload, so mid() returns only the events it added.
        const int events = static_cast<int>(Events().size());
        dm->FirmwareUpload(c.Image);
        ASSERT_TRUE(PumpUntil([&] { return !ui.uploadEnds.isEmpty(); }));
        EXPECT_EQ(ui.uploadEnds, QList<bool>{c.Restarts});
        // Exactly one new event per upload, the one the case expects.
        EXPECT_EQ(Events().mid(events), QStringList{LangText(c.Event)});
    }
}

// ---------------------------------------------------------------------------------------------
// Voice upload

class TdmMainVoiceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Built without a connection manager or module; only the voice caption table is used.
        dm = std::make_unique<TdmMain>();
        dm->DoAfterCreated();
        TMemData& table = dm->mdVoiceCaptions;
        // Four rows, status 0 except slot 3 with 1; the cursor is left on row 4 so the test can
        // check that the upload does not move it.
        for (const auto& [name, status] : {std::pair{"1", 0}, {"2", 0}, {"3", 1}, {"4", 0}})
        {
            table.Append();
            table.FieldByName("NAME").SetAsString(name);
            table.FieldByName("STATUS").SetAsInteger(status);
            table.FieldByName("CAPTION").SetAsString(QString("Audio ") + name);
            table.FieldByName("ST").SetAsString("0");
            table.Post();
        }
        ASSERT_TRUE(table.Locate("NAME", "4"));
    }

    // Returns STATUS|CAPTION|ST of the named row, or an empty string if there is none, and
    // restores the cursor from a bookmark so the caller's current row is kept.
    QString Row(const QString& name)
    {
        TMemData& table = dm->mdVoiceCaptions;
        const TBookmark bookmark = table.GetBookmark();
        QString row;
        if (table.Locate("NAME", name))
            row = table.FieldByName("STATUS").AsString() + "|" + table.FieldByName("CAPTION").AsString() + "|" +
                  table.FieldByName("ST").AsString();
        (void)table.GotoBookmark(bookmark);
        return row;
    }

    TLogCapture log;
    TRecordingUiLink ui;
    std::unique_ptr<TdmMain> dm;
};

TEST_F(TdmMainVoiceTest, TheUploadedSlotGetsTheCaptionTheModuleGot)
{
    // No module here: the job is not taken, the callback is run as the data slot would.
    dm->VoiceUpload(2, "/home/user/hangok/Riasztás <hang> nagyon hosszú neve.mp3");
    // VoiceUploadSucces is called directly, as the data slot would call it after the upload.
    dm->VoiceUploadSucces();
    // At most 20 characters, without "<" and ">": what the upload writes into the module's list.
    EXPECT_EQ(Row("2"), "2|Riasztás hang nagyon|1");
    EXPECT_EQ(dm->mdVoiceCaptions.FieldByName("NAME").AsString(), "4") << "the current row stays";

    // A new slot stays new.
    dm->VoiceUpload(3, "/tmp/bell.wav");
    dm->VoiceUploadSucces();
    // Slot 3 had status 1 and keeps it, while its caption and ST change as for slot 2.
    EXPECT_EQ(Row("3"), "1|bell|1");

    // A slot that is not in the list changes nothing.
    dm->VoiceUpload(9, "/tmp/other.wav");
    dm->VoiceUploadSucces();
    // Slot 9 has no row: the other rows keep their values and no row is added.
    EXPECT_EQ(Row("1"), "0|Audio 1|0");
    EXPECT_EQ(Row("4"), "0|Audio 4|0");
    EXPECT_EQ(dm->mdVoiceCaptions.RecordCount(), 4);
}
// The whole upload through the data slot: the row takes the caption that the module's list got.
class TdmMainVoiceUploadTest : public FlashSlotTest
{
protected:
    void SetUp() override
    {
        FlashSlotTest::SetUp();
        // The data module reaches the data slot through this global, so it points at the fixture's
        // slot until TearDown clears it after the data module is gone.
        g_DataSlot = slot.get();
        const QString prepared = folder.path() + "/prepared.wav";
        // A prepared WAV file in G726 format with 3000 random data bytes, written before the
        // converter that copies it is installed.
        ASSERT_TRUE(WriteFile(prepared, WaveFile({{"fmt ", G726Format()}, {"data", RandomBytes(3000, 5)}})));
        // The converter script copies the prepared file to its output whatever its input, so the
        // upload always sends this known audio.
        SetConverter(WriteFakeConverter(folder.path(), "cp '" + prepared.toUtf8() + "' \"$out\""));
        dm = std::make_unique<TdmMain>();
        dm->DoAfterCreated();
        TMemData& table = dm->mdVoiceCaptions;
        // Three rows with no STATUS set, unlike the voice fixture above.
        for (const char* name : {"1", "2", "3"})
        {
            table.Append();
            table.FieldByName("NAME").SetAsString(name);
            table.FieldByName("CAPTION").SetAsString(QString("Audio ") + name);
            table.FieldByName("ST").SetAsString("0");
            table.Post();
        }
    }

    void TearDown() override
    {
        // The data module goes before the global is cleared and the base fixture frees the slot.
        dm.reset();
        g_DataSlot = nullptr;
        FlashSlotTest::TearDown();
    }

    std::unique_ptr<TdmMain> dm;
};

TEST_F(TdmMainVoiceUploadTest, TheRowTakesTheCaptionTheModulesListGot)
{
    const QString source = folder.path() + "/Riasztás <hang> nagyon hosszú neve.mp3";
    // The converter never reads this file's contents; only its name matters for the caption.
    ASSERT_TRUE(WriteFile(source, "read by the stand-in converter only"));
    dm->VoiceUpload(2, source);
    TMemData& table = dm->mdVoiceCaptions;
    // Waits up to 30 s for the slot to go idle and row 2's ST to become 1, the end of the whole
    // upload.
    ASSERT_TRUE(PumpUntil(
        [&] { return !slot->HasJob() && table.Locate("NAME", "2") && table.FieldByName("ST").AsString() == "1"; },
        std::chrono::milliseconds(30000)));

    const QStringList requests = FlashRequests();
    ASSERT_FALSE(requests.isEmpty());
    // The last flash request must be the list entry for slot 2; its caption is captured so the row
    // can be compared with exactly what the module got.
    const QRegularExpressionMatch match =
        QRegularExpression("^VFLIST::<name=2>::\\[\\*\\]::\\{<caption=(.*)>\\}$").match(requests.last());
    ASSERT_TRUE(match.hasMatch()) << requests.last().toStdString();
    EXPECT_EQ(table.FieldByName("CAPTION").AsString(), match.captured(1));
    EXPECT_EQ(match.captured(1), "Riasztás hang nagyon");
    // Status 2 marks the row as modified, so it is sent at the next write.
    EXPECT_EQ(table.FieldByName("STATUS").AsInteger(), 2) << "sent as a modification at the next write";
}
} // namespace
