#pragma once

// The far end of each network transport, with the whole simulated module behind it (the
// configuration image of the handler tests): the simulated module on UDP, or a simulated relay
// (YUX, VORNMon, API relay) on loopback. Each makes the connector the program makes for its mode,
// with the transport's own intervals and a clock the test hands in, and counts what reached it from
// the program.

#include "transports/RelayTestSupport.h"
#include "transports/udp/UdpTestSupport.h"

#include "connection/TConnector.h"
#include "connection/manager/ManagerTestSupport.h"
#include "platform/TLanguageManager.h"
#include "sim/TSimWholeModule.h"
#include "support/FastTimings.h"
#include "support/TestPaths.h"
#include "transports/TTCPConnector.h"
#include "transports/TUDPConnector.h"
#include "transports/TVORNMonConnector.h"
#include "transports/TYuxConnector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

class TLinkPeer
{
public:
    using TClock = TTransportClientTiming::TClock;

    TLinkPeer()
    {
        QString error;
        m_Loaded = m_Module.Load(QString::fromUtf8(TestPaths::DataDir) + "/handlers/config-image.txt", &error);
        EXPECT_TRUE(m_Loaded) << error.toStdString();
    }
    virtual ~TLinkPeer() = default;
    TLinkPeer(const TLinkPeer&) = delete;
    TLinkPeer& operator=(const TLinkPeer&) = delete;

    virtual TConnectionMode Mode() const = 0;
    // The connector of the mode; its protocol intervals are the built-in ones, read on clock.
    virtual std::shared_ptr<TConnector> CreateConnector(const TClock& clock) = 0;
    virtual TConnectorConfig Config() const = 0;
    // The far end holds no session of the program: its farewell came, or its connection is closed.
    virtual bool SessionEnded() const = 0;
    // How many messages of the program reached the far end so far (datagrams; relay messages).
    virtual int Received() const = 0;
    // The far end sees the module go (it restarts) and says so where its protocol has a word for it.
    virtual void LoseModule() {}

    bool Loaded() const { return m_Loaded; }
    TSimWholeModule& Module() { return m_Module; }

protected:
    // Short waits of the sockets' loops; the protocol's intervals are left as they are.
    static TTcpClientTiming TcpTiming(const TClock& clock) { return RelayTest::FastTcpTiming(clock); }

    TSimWholeModule m_Module;
    bool m_Loaded = false;
};

class TUdpPeer : public TLinkPeer
{
public:
    TUdpPeer() { m_Sim.SetRequestHandler(m_Module.Handler()); }

    TConnectionMode Mode() const override { return cmUDP; }
    std::shared_ptr<TConnector> CreateConnector(const TClock& clock) override
    {
        TUDPSettings settings;
        settings.modulePort = m_Sim.Port();
        TUDPTiming timing;
        timing.readTimeout = std::chrono::milliseconds(20);
        timing.bindRetrySleep = std::chrono::milliseconds(20);
        timing.stopWait = std::chrono::milliseconds(2000);
        timing.clock = clock;
        return std::make_shared<TUDPConnector>(settings, timing, FastConnectorTiming());
    }
    TConnectorConfig Config() const override { return TUDPConfig{"127.0.0.1"}; }
    bool SessionEnded() const override { return m_Sim.Farewells() >= m_Sim.KeyOffers(); }
    int Received() const override { return static_cast<int>(m_Sim.ReceivedDatagrams().size()); }

private:
    TSimUdpModule m_Sim;
};

class TYuxPeer : public TLinkPeer
{
public:
    TYuxPeer() { m_Relay.SetRequestHandler(m_Module.Handler()); }

    TConnectionMode Mode() const override { return cmYUX; }
    std::shared_ptr<TConnector> CreateConnector(const TClock& clock) override
    {
        TYuxTiming timing;
        timing.tcp = TcpTiming(clock);
        return std::make_shared<TYuxConnector>(RelayTest::YuxConstants(), timing, FastConnectorTiming());
    }
    TConnectorConfig Config() const override { return RelayTest::YuxConfig(m_Relay.Port()); }
    bool SessionEnded() const override { return !m_Relay.HasClient(); }
    int Received() const override
    {
        return m_Relay.Authentications() + m_Relay.TestReports() + static_cast<int>(m_Relay.MessageLengths().size());
    }

private:
    TSimYuxRelay m_Relay{RelayTest::SimYuxKeys(), RelayTest::ModuleIdentifier};
};

class TVORNMonPeer : public TLinkPeer
{
public:
    TVORNMonPeer() { m_Relay.SetRequestHandler(m_Module.Handler()); }

    TConnectionMode Mode() const override { return cmVORNMon; }
    std::shared_ptr<TConnector> CreateConnector(const TClock& clock) override
    {
        TVORNMonTiming timing;
        timing.tcp = TcpTiming(clock);
        return std::make_shared<TVORNMonConnector>(RelayTest::VORNMonConstants(), timing, FastConnectorTiming(), "2");
    }
    TConnectorConfig Config() const override { return RelayTest::VORNMonConfig(m_Relay.Port()); }
    bool SessionEnded() const override { return !m_Relay.HasClient(); }
    int Received() const override
    {
        return m_Relay.Handshakes() + m_Relay.LinkRequests() + m_Relay.LifeSignals() +
               static_cast<int>(m_Relay.DataPieceSizes().size());
    }

    void LoseModule() override { m_Relay.LoseModule(); }

private:
    TSimVORNMonRelay m_Relay{RelayTest::SimVORNMonKeys()};
};

class TApiRelayPeer : public TLinkPeer
{
public:
    TApiRelayPeer() { m_Relay.SetRequestHandler(m_Module.Handler()); }

    TConnectionMode Mode() const override { return cmVornApi; }
    std::shared_ptr<TConnector> CreateConnector(const TClock& clock) override
    {
        TTCPClientTiming timing;
        timing.tcp = TcpTiming(clock);
        return std::make_shared<TTCPConnector>(RelayTest::ApiRelayConstants(), timing, FastConnectorTiming(),
                                               "2.1.0.153");
    }
    TConnectorConfig Config() const override { return RelayTest::ApiRelayConfig(m_Relay.Port()); }
    bool SessionEnded() const override { return !m_Relay.HasClient(); }
    int Received() const override { return static_cast<int>(m_Relay.Frames().size()); }

private:
    TSimApiRelay m_Relay{RelayTest::LoginLiteral, RelayTest::DeviceIdentifier};
};

// One transport of a table of cases.
struct TLinkPeerCase
{
    const char* Name;
    std::function<std::unique_ptr<TLinkPeer>()> Make;
};

inline void PrintTo(const TLinkPeerCase& c, std::ostream* os)
{
    *os << c.Name;
}

inline std::vector<TLinkPeerCase> EveryNetworkTransport()
{
    return {
        {"UDP", [] { return std::make_unique<TUdpPeer>(); }},
        {"YUX", [] { return std::make_unique<TYuxPeer>(); }},
        {"VORNMon", [] { return std::make_unique<TVORNMonPeer>(); }},
        {"ApiRelay", [] { return std::make_unique<TApiRelayPeer>(); }},
    };
}

// A clock that stands still: an interval read on it never passes, so whatever waits for one never
// comes.
inline TLinkPeer::TClock StillClock()
{
    return [at = std::chrono::steady_clock::now()] { return at; };
}

// The connection manager over a peer's transport, in the peer's mode, with the main data module as
// the device link sees it; the manager reads the transport's clock.
class TManagedLink
{
public:
    // adjust, when given, changes the manager's timings before it is made.
    TManagedLink(TLinkPeer& peer, const TLinkPeer::TClock& clock,
                 const std::function<void(TConnectionManagerTiming&)>& adjust = {})
        : m_Peer(peer)
    {
        TConnectionManagerTiming timing = FastManagerTiming();
        timing.lastPassWait = std::chrono::milliseconds(3000);
        timing.clock = clock;
        if (adjust)
            adjust(timing);
        const TConnectionMode mode = peer.Mode();
        m_Manager = std::make_unique<TConnectionManager>(
            [&peer, clock, mode](TConnectionMode wanted) {
                return wanted == mode ? peer.CreateConnector(clock) : nullptr;
            },
            timing, [] { return 2u; });
        m_Manager->SetMainDataModule(&m_Main);
        m_Manager->SetConnectionMode(mode);
        m_Manager->Resume();
    }
    ~TManagedLink()
    {
        m_Manager->DoBeforeDestroy();
        m_Manager->SetMainDataModule(nullptr);
    }
    TManagedLink(const TManagedLink&) = delete;
    TManagedLink& operator=(const TManagedLink&) = delete;

    TConnectionManager& Manager() { return *m_Manager; }
    TRecordingMainDataModule& Main() { return m_Main; }

    void Connect() { m_Manager->Connect(QString(), m_Peer.Config()); }

    int Events(const char* constant) const
    {
        return static_cast<int>(m_Main.events.count(LangText(QString::fromLatin1(constant))));
    }
    QString EventsText() const { return m_Main.events.join(" | "); }

    // The connect sequence has run to its end (the nth time) and mailbox jobs may go.
    bool Identified(int times = 1) const
    {
        return m_Manager->Connected() && m_Manager->IsIdentifiedModuleType() == miYes &&
               Events("ReConnected") >= times && m_Manager->DataSlot() && !m_Manager->DataSlot()->WaitingRequest();
    }
    // The disconnect has been carried out and the far end holds no session any more.
    bool Disconnected() const
    {
        const std::shared_ptr<TConnector> connector = m_Manager->Connector();
        return !m_Manager->Connected() && !m_Manager->Connecting() && !m_Manager->Disconnecting() &&
               !(connector && connector->IsConnected()) && m_Peer.SessionEnded();
    }

private:
    TLinkPeer& m_Peer;
    TRecordingMainDataModule m_Main;
    std::unique_ptr<TConnectionManager> m_Manager;
};
