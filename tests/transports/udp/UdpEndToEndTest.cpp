/*
 * Runs the whole connect sequence through TConnectionManager with a UDP connector against the
 * loopback simulator. SetUp loads the simulator with the answers the sequence and the jobs ask
 * for, and gives the manager a factory that builds TUDPConnector only for cmUDP. It also shortens
 * every timing and attaches a fake main data module that records what the manager reports. The
 * manager's workers hand calls to the main thread, so every wait goes through WaitProcessing,
 * which keeps running those calls. RunJob passes jobs through the data slot and collects the
 * callback's result; the tests cover identification, read, write, select and reconnect after a
 * silent module.
 */
#include "transports/udp/UdpTestSupport.h"

#include "connection/TConnectionManager.h"
#include "support/TLogCapture.h"
#include "transports/TUDPConnector.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
// The MD5 digest the main window hands to Connect for the admin password.
const QString PasswordDigest = "0d7494bec6b2c12e0cebf562d4cc656e";

// Waits on the main thread and runs the calls the workers synchronise meanwhile.
bool WaitProcessing(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5000ms)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition())
    {
        // At the deadline the condition is checked once more, so a change made by the last
        // synchronised call is not missed.
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        TThread::CheckSynchronize(2);
    }
    return true;
}

// The main data module as far as the device link calls it.
class TFakeMainDataModule : public TMainDataModuleLink
{
public:
    // Holds a reference to the fixture's pointer, not its value, because the fake is built while
    // m_Manager is still null; later calls see the manager created in SetUp.
    explicit TFakeMainDataModule(TConnectionManager*& manager) : m_Manager(manager) {}

    void InitUID() override { m_UID = TakeResult(); }
    void SetAdminPrivileges() override { m_Privileges.append(TakeResult()); }
    void SetProVersion() override { m_Editions.append("Pro"); }
    void SetStandardVersion() override { m_Editions.append("Standard"); }
    void SetWifiVersion() override { m_Editions.append("WiFi"); }
    void SetModemVersion() override { m_Editions.append("Modem"); }
    void AppendKandrosEvent(const QString& event) override { m_Events.append(event); }

    QString m_UID;
    QStringList m_Privileges;
    QStringList m_Editions;
    QStringList m_Events;

private:
    QString TakeResult()
    {
        // With no manager or no data slot, the recorded value is an empty string.
        return m_Manager && m_Manager->DataSlot() ? m_Manager->DataSlot()->ResultText() : QString();
    }

    TConnectionManager*& m_Manager;
};

class UdpEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Sim.SetAnswer("PROP => Version:HW_Description?", "Version:HW_Description=Quarl4_K6_PRO_WiFi*#2");
        m_Sim.SetAnswer("PROP => ID:UID?", "ID:UID=00A1B2C3D4E5");
        m_Sim.SetAnswer("PROP => PERM:AP1=" + PasswordDigest, ""); // the admin password; AP2 is refused
        m_Sim.SetAnswer("PROP => IN1:NAME?", "IN1:NAME=Front door");
        m_Sim.SetAnswer("PROP => IN2:NAME?", "IN2:NAME=Garage");
        m_Sim.SetAnswer("PROP => IN1:NAME=Back door", "");
        // These two answers serve the select job: the row count first, then the rows read five at
        // a time.
        m_Sim.SetAnswer("CFG::<TYPE=1>::[*]::__ROWCNT?,__ROWMAX?", "__ROWCNT=3,__ROWMAX=100");
        m_Sim.SetAnswer("CFG::<TYPE=1>::[+0,5]::{<__INDEXL()?><()?>}", "<0>A=1\r<1>B=2\r<2>C=3\r");

        TUDPSettings settings;
        settings.modulePort = m_Sim.Port();
        const TUDPTiming udpTiming = ShortUdpTiming(m_Clock);
        TConnectorTiming connectorTiming;
        connectorTiming.inactiveSleep = 10ms;
        // Any other mode gets no connector.
        TConnectorFactory factory = [=](TConnectionMode mode) -> std::shared_ptr<TConnector> {
            if (mode == cmUDP)
                return std::make_shared<TUDPConnector>(settings, udpTiming, connectorTiming);
            return nullptr;
        };

        TConnectionManagerTiming timing;
        timing.loopInterval = 10ms;
        timing.stopPoll = 10ms;
        timing.lastPassWait = 3000ms;
        timing.dataSlot.createTimeOutTable = 1000ms;
        timing.dataSlot.createTimeOutOther = 1000ms;
        timing.dataSlot.createTimeOutWaiting = 1000ms;
        timing.dataSlot.timeOutTable = 1000ms;
        timing.dataSlot.timeOutOther = 1000ms;
        timing.dataSlot.timeOutWaitingUSB = 1000ms;
        timing.dataSlot.timeOutWaitingOther = 1000ms;
        timing.dataSlot.connectorPoll = 5ms;
        timing.dataSlot.idleSleep = 5ms;
        timing.dataSlot.readPoll = 2ms;
        timing.dataSlot.waitingRequestSettle = 5ms;
        timing.dataSlot.waitingClearDelay = 20ms;
        timing.informationSlot.poll = 10ms;
        timing.informationSlot.newChannelSleep = 10ms;

        m_Manager = new TConnectionManager(factory, timing, [] { return 2u; });
        m_Manager->SetMainDataModule(&m_MainDataModule);
        m_Manager->SetConnectionMode(cmUDP);
        m_Manager->Resume();
    }

    void TearDown() override
    {
        if (!m_Manager)
            return;
        // The main data module is detached after DoBeforeDestroy and before the delete, so the
        // manager's destruction has no module to call back into.
        m_Manager->DoBeforeDestroy();
        m_Manager->SetMainDataModule(nullptr);
        delete m_Manager;
        m_Manager = nullptr;
    }

    void Connect()
    {
        TUDPConfig config;
        config.ModuleIpAddress = "127.0.0.1";
        m_Manager->Connect(PasswordDigest, config);
    }

    // The after-connect sequence has run to its end.
    bool Identified()
    {
        // Each part marks a step of the connect sequence: connected, module type recognised, a
        // privilege result recorded, no waiting request left, and no transfer in progress.
        return m_Manager->Connected() && m_Manager->IsIdentifiedModuleType() == miYes &&
               !m_MainDataModule.m_Privileges.isEmpty() && m_Manager->DataSlot() &&
               !m_Manager->DataSlot()->WaitingRequest() && m_Manager->ProgressbarTransferMode() == tmNone;
    }

    // Runs job through the mailbox and returns its result text ("FAILED" when it failed).
    QString RunJob(TJob job)
    {
        TDataSlot* dataSlot = m_Manager->DataSlot();
        QString result;
        bool done = false;
        // The callbacks capture the local result and flag by reference; RunJob returns only after
        // one of them has run or the wait has timed out.
        job.CallbackProcedure = [&] {
            result = dataSlot->ResultText();
            done = true;
        };
        job.CallbackProcedureCaseOfFailure = [&] {
            result = "FAILED";
            done = true;
        };
        // CreateJob is retried until the data slot accepts the job.
        EXPECT_TRUE(WaitProcessing([&] { return dataSlot->CreateJob(job); }));
        EXPECT_TRUE(WaitProcessing([&] { return done; })) << JobTypeName(job.JobType).toStdString();
        return result;
    }

    TLogCapture m_Log;
    TFakeClock m_Clock;
    TSimUdpModule m_Sim;
    TConnectionManager* m_Manager = nullptr;
    TFakeMainDataModule m_MainDataModule{m_Manager};
};

TEST_F(UdpEndToEndTest, ConnectIdentifyReadWriteAndDisconnectOverLoopback)
{
    Connect();
    ASSERT_TRUE(WaitProcessing([&] { return Identified(); }));
    EXPECT_EQ(m_Manager->ConnectedModuleType(), "Quarl4_K6_PRO_WiFi");
    EXPECT_EQ(m_Manager->ConnectedModuleInputs(), 6);
    EXPECT_EQ(m_MainDataModule.m_Editions, (QStringList{"Pro", "WiFi"}));
    EXPECT_EQ(m_MainDataModule.m_UID, "ID:UID=00A1B2C3D4E5");
    EXPECT_EQ(m_MainDataModule.m_Privileges.last(), "ADMIN_PASSWORD_ACCEPTED");
    EXPECT_EQ(m_Sim.KeyOffers(), 1);
    // No log-channel set-up over UDP.
    EXPECT_FALSE(m_Sim.ReceivedRequests().join('\n').contains("SLOG"));

    TJob read;
    read.JobType = jtRead;
    // Two keys separated by \r give one result, with both answers joined by \r.
    read.Todo = "IN1:NAME?\rIN2:NAME?";
    read.SilentMode = true;
    EXPECT_EQ(RunJob(read), "IN1:NAME=Front door\rIN2:NAME=Garage");

    TJob write;
    write.JobType = jtWrite;
    write.Todo = "IN1:NAME=Back door";
    write.SilentMode = true;
    EXPECT_NE(RunJob(write), "FAILED");
    EXPECT_TRUE(m_Sim.ReceivedRequests().contains("PROP => IN1:NAME=Back door"));

    m_Manager->Disconnect();
    ASSERT_TRUE(WaitProcessing([&] { return !m_Manager->Connected() && m_Sim.Farewells() == 1; }));
    EXPECT_FALSE(m_Manager->Connector()->IsConnected());
    EXPECT_EQ(m_Sim.HostErrors(), 0);

    // The password digest never reached the log in clear.
    EXPECT_FALSE(m_Log.Lines().join('\n').contains(PasswordDigest));
    EXPECT_GE(m_Log.Count("Write (UDP.Client)", "Write data. Data = PROP => PERM:AP1=*****"), 1);
}

TEST_F(UdpEndToEndTest, TableRowsAreReadThroughASelectJob)
{
    Connect();
    ASSERT_TRUE(WaitProcessing([&] { return Identified(); }));
    TJob select;
    select.JobType = jtSelect;
    select.Table = "CFG";
    select.Filter = "<TYPE=1>";
    select.SilentMode = true;
    const QString result = RunJob(select);
    EXPECT_EQ(result, "<0>A=1\r<1>B=2\r<2>C=3\r");
    EXPECT_TRUE(m_Sim.ReceivedRequests().contains("CFG::<TYPE=1>::[+0,5]::{<__INDEXL()?><()?>}"))
        << "five rows per request of the configuration table over UDP";
}

TEST_F(UdpEndToEndTest, SilentModuleIsReconnectedWithANewKeyExchange)
{
    Connect();
    ASSERT_TRUE(WaitProcessing([&] { return Identified(); }));
    const int requestsBefore = static_cast<int>(m_Sim.ReceivedRequests().size());

    // The module stops answering: the next test report stays unanswered for more than 20 s.
    m_Sim.SetFaults(TSimUdpFaults{.silence = true});
    // 16 s sends the next test report, which the silent module leaves unanswered; 22 s more is
    // past 20 whole seconds, so the connector reports failure and the manager closes it.
    m_Clock.Advance(16s);
    ASSERT_TRUE(WaitProcessing([&] { return m_Sim.TestReports() >= 1; }));
    m_Clock.Advance(22s);
    ASSERT_TRUE(WaitProcessing([&] { return m_Sim.Farewells() == 1; })) << "the manager closes the connector";
    EXPECT_EQ(m_Log.Count("GetConnectionFailed (UDP.Client)", "Connection failed"), 1);

    // It answers again: the manager's re-open runs a new key exchange and the connect sequence. The
    // re-open comes at once; a key offer that reached the module while it was still silent went
    // unanswered, and the client offers again only 30 s later.
    m_Sim.SetFaults({});
    if (m_Sim.KeyOffers() >= 2)
        m_Clock.Advance(31s);
    ASSERT_TRUE(WaitProcessing([&] { return m_Sim.KeyOffers() >= 2 && m_Manager->Connected(); }));
    ASSERT_TRUE(WaitProcessing([&] { return Identified(); }));
    // Only requests after the reconnect are counted, so this shows that the connect sequence ran
    // again.
    EXPECT_GT(m_Sim.ReceivedRequests().mid(requestsBefore).count("PROP => Version:HW_Description?"), 0);

    TJob read;
    read.JobType = jtRead;
    read.Todo = "IN2:NAME?";
    read.SilentMode = true;
    EXPECT_EQ(RunJob(read), "IN2:NAME=Garage");
}
} // namespace
