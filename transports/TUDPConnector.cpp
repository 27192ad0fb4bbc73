#include "transports/TUDPConnector.h"

#include "Common/TLogger.h"

namespace
{
// Logs the start of the construction before the base part is built.
const TConnectorTiming& LogCreate(const TConnectorTiming& timing)
{
    LogLine(ltDebug, "Create (UDP.Connector)", "Create..");
    return timing;
}
} // namespace

TUDPConnector::TUDPConnector(const TUDPSettings& settings, const TUDPTiming& timing,
                             const TConnectorTiming& connectorTiming)
    : TConnector(LogCreate(connectorTiming)), m_UDPTiming(timing), m_ModulePort(settings.modulePort),
      m_Client(std::make_unique<TUDPClient>(settings, timing))
{
    // Received texts go to the channels from the client's thread (until the destructor takes the
    // receiver back).
    m_Client->SetReceiver([this](const QString& text) { DispatcheOnReceiveEvent(DataChannelIndex, text.toUtf8()); });
    LogLine(ltDebug, "Create (UDP.Connector)", "Created.");
    Start();
}

TUDPConnector::~TUDPConnector()
{
    LogLine(ltDebug, "Destroy (UDP.Connector)", "Destroy..");
    if (m_Client)
        m_Client->SetReceiver({});
    // The connector's loop reads from the client: it ends before the client goes.
    StopAndJoin(m_Timing.stopWait);
    if (m_Client)
        m_Client->DoBeforeDestroy();
    m_Client.reset();
    LogLine(ltDebug, "Destroy (UDP.Connector)", "Destroyed.");
}

void TUDPConnector::DoBeforeDestroy()
{
    // The connector's loop reads from the client: it ends first, then the client says farewell.
    TConnector::DoBeforeDestroy();
    if (m_Client)
        m_Client->DoBeforeDestroy();
}

void TUDPConnector::Open(const TConnectorConfig& connectorConfig)
{
    if (m_Active.load())
        return;
    const TUDPConfig* config = connectorConfig.Get<TUDPConfig>();
    if (!config)
    {
        LogLine(ltError, "Open (UDP.Connector)", "No UDP configuration; not opened");
        return;
    }
    SetDestination(HostAndPort(config->ModuleIpAddress, m_ModulePort));
    m_Client->Open(*config);
    TConnector::Open(connectorConfig);
}

void TUDPConnector::Close()
{
    const bool wasActive = m_Active.load();
    TConnector::Close();
    if (!wasActive)
        return;
    m_Client->Close();
}

void TUDPConnector::Write(uint16_t, const QByteArray& data)
{
    if (!IsConnected())
    {
        LogLine(ltError, "Write (UDP.Connector)", "Not connected; data not sent");
        return;
    }
    m_Client->Write(data, true);
}

void TUDPConnector::ReadDataFromUnderLayer()
{
    m_Client->WaitForPacket(m_UDPTiming.readTimeout);
    QString text;
    while (m_Client->Read(text))
        DispatcheOnReceiveEvent(DataChannelIndex, text.toUtf8());
}

void TUDPConnector::MaintainConnection()
{
    // Until the key exchange has succeeded nothing is read here; pause so the loop does not spin.
    if (!IsConnected())
        Sleep(std::chrono::milliseconds(10));
}
