#pragma once

// The device link over a relay transport: the connection manager connects through a simulated
// relay on loopback to the simulated module (its configuration image), identifies it and runs a
// table read and a table write, while the relay misbehaves in one way per case. Every case ends
// with the message the connection manager records and a clean connection afterwards.

#include "connection/manager/ManagerTestSupport.h"
#include "transports/RelayTestSupport.h"

#include "platform/TLanguageManager.h"
#include "sim/TSimTcpServer.h"
#include "sim/TSimWholeModule.h"
#include "support/TLogCapture.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>

class RelayEndToEndTest;

// One misbehaviour of the relay and what the connection manager must make of it.
struct TRelayCase
{
    const char* name;
    std::function<void(RelayEndToEndTest&)> fault; // applied once identified, or from the start
    bool beforeConnect;                            // the fault is there from the start
    const char* event; // the program event the manager records (nullptr: none but the usual ones)
    std::function<void(RelayEndToEndTest&)> mend; // the relay behaves again (may be empty)
    bool userReconnects;                          // the manager gave up the connection: the user connects again
};

inline void PrintTo(const TRelayCase& c, std::ostream* os)
{
    *os << c.name;
}

class RelayEndToEndTest : public testing::TestWithParam<TRelayCase>
{
public:
    // The relay's server, for the faults of the cases.
    virtual TSimTcpServer& Server() = 0;

    void SetUp() override
    {
        ASSERT_TRUE(m_Module.Load(QString::fromUtf8(TestPaths::DataDir) + "/handlers/config-image.txt"));
        TConnectionManagerTiming timing = FastManagerTiming();
        timing.lastPassWait = std::chrono::milliseconds(3000);
        const TConnectionMode mode = Mode();
        m_Manager = std::make_unique<TConnectionManager>(
            [this, mode](TConnectionMode wanted) { return wanted == mode ? CreateConnector() : nullptr; }, timing,
            [] { return 2u; });
        m_Manager->SetMainDataModule(&m_Main);
        m_Manager->SetConnectionMode(mode);
        m_Manager->Resume();
    }

    void TearDown() override
    {
        if (!m_Manager)
            return;
        m_Manager->DoBeforeDestroy();
        EXPECT_EQ(m_Manager->Connector(), nullptr);
        EXPECT_EQ(m_Log.Count("", "did not end within"), 0);
        m_Manager->SetMainDataModule(nullptr);
        m_Manager.reset();
    }

    void Connect() { m_Manager->Connect(QString(), Config()); }

    int Events(const char* constant) const { return static_cast<int>(m_Main.events.count(LangText(constant))); }

    // The connect sequence has run to its end (the nth time) and mailbox jobs may go.
    bool Identified(int times = 1) const
    {
        return m_Manager->Connected() && m_Manager->IsIdentifiedModuleType() == miYes &&
               Events("ReConnected") >= times && m_Manager->DataSlot() && !m_Manager->DataSlot()->WaitingRequest();
    }

    // Runs job through the mailbox; its result text, or "FAILED".
    QString RunJob(TJob job)
    {
        TDataSlot* slot = m_Manager->DataSlot();
        QString result;
        bool done = false;
        job.SilentMode = true;
        job.CallbackProcedure = [&] {
            result = slot->ResultText();
            done = true;
        };
        job.CallbackProcedureCaseOfFailure = [&] {
            result = "FAILED";
            done = true;
        };
        EXPECT_TRUE(Offer(*slot, job));
        EXPECT_TRUE(PumpUntil([&] { return done; }, std::chrono::milliseconds(20000)));
        return result;
    }

    // A table read in chunks and a table write go through, with what the module holds.
    void ReadAndWrite()
    {
        TJob select;
        select.JobType = jtSelect;
        select.Table = "INCF";
        QString rows;
        for (int i = 0; i < 25; ++i)
            rows += "<" + QString::number(i) + "><Input " + QString::number(i + 1) + "><" + QString::number(i % 3) +
                    "><Scheme A>\r";
        EXPECT_EQ(RunJob(select), rows);

        TJob modify;
        modify.JobType = jtModify;
        modify.Table = "EVSCH";
        modify.Filter = "<name=Scheme B>";
        modify.Todo = "<pr4=1>";
        EXPECT_NE(RunJob(modify), "FAILED");
        EXPECT_EQ(m_Module.Config().Rows("EVSCH").value(1), (QStringList{"Scheme B", "0", "1", "0", "1", "0", "0"}));
    }

    // The case: connect (with the fault from the start, or fault once identified), expect the
    // manager's event, mend, and see the link work again.
    void RunCase()
    {
        const TRelayCase& c = GetParam();
        if (c.beforeConnect)
            c.fault(*this);
        Connect();
        if (!c.beforeConnect)
        {
            ASSERT_TRUE(PumpUntil([&] { return Identified(); })) << m_Main.events.join(" | ").toStdString();
            c.fault(*this);
        }
        if (c.event)
        {
            ASSERT_TRUE(PumpUntil([&] { return Events(c.event) >= 1; }, std::chrono::milliseconds(15000)))
                << m_Main.events.join(" | ").toStdString();
        }
        if (c.mend)
            c.mend(*this);
        if (c.userReconnects)
        {
            // The manager has carried out its own disconnect before the user connects again.
            ASSERT_TRUE(PumpUntil(
                [&] { return !m_Manager->Connected() && !m_Manager->Connecting() && !m_Manager->Disconnecting(); }));
            Connect();
        }
        const int connects = c.beforeConnect ? 1 : 2;
        ASSERT_TRUE(PumpUntil([&] { return Identified(connects); }, std::chrono::milliseconds(15000)))
            << m_Main.events.join(" | ").toStdString();
        ReadAndWrite();
        m_Manager->Disconnect();
        ASSERT_TRUE(PumpUntil([&] { return !m_Manager->Connected() && !m_Manager->Connector()->IsConnected(); }));
    }

protected:
    virtual TConnectionMode Mode() const = 0;
    virtual std::shared_ptr<TConnector> CreateConnector() = 0;
    virtual TConnectorConfig Config() = 0;

    TLogCapture m_Log; // first: outlives every thread that logs
    TSimWholeModule m_Module;
    TRecordingMainDataModule m_Main;
    std::unique_ptr<TConnectionManager> m_Manager;
};
