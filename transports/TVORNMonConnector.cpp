/*
 * Wraps the relay client as a connector. The client thread does the relay work, while this
 * connector's thread passes delivered bytes to the data channel. It also turns the client's
 * failure count and status into progress. Writes pass through only while linked.
 */
#include "transports/TVORNMonConnector.h"

#include "platform/TLanguageManager.h"

// Registers texts for the two failure names the client stores as ConnectionFailureTextConst.
void TVORNMonConnector::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"ModuleOffline", "A modul nem elérhető, újrapróbálkozás.."},
        {"ModuleBusy", "A modul foglalt, újrapróbálkozás.."},
    });
}

TVORNMonConnector::TVORNMonConnector(const TVORNMonConstants& constants, const TVORNMonTiming& timing,
                                     const TConnectorTiming& connectorTiming, const QString& kandrosVersion)
    : TClientConnector("VORNMon.Connector", "VORNMon",
                       std::make_unique<TVORNMonClient>(constants, timing, kandrosVersion),
                       timing.tcp.client.readTimeout, connectorTiming)
{
    RegisterTexts();
    Start();
}

TVORNMonConnector::~TVORNMonConnector()
{
    // The reading loop uses the client: it ends before the client goes.
    StopAndJoin(m_Timing.stopWait);
    DoBeforeDestroy();
}

QString TVORNMonConnector::ConnectionStatus() const
{
    return TVORNMonClient::ConnectionStatusName(m_Client->ConnectionStatus()).mid(2);
}

void TVORNMonConnector::Write(uint16_t, const QByteArray& data)
{
    // Stays -1 when not linked, so the log tells "not linked" (-1) from a failed send (1).
    int errorCode = -1;
    if (IsConnected() && m_Client->Write(data, errorCode))
        return;
    LogLine(ltError, "Write (VORNMon.Connector)", "ErrorCode=" + QString::number(errorCode));
}

void TVORNMonConnector::ReadDataFromUnderLayer()
{
    ReadFromClient([this](const QByteArray& bytes) { DispatcheOnReceiveEvent(DataChannelIndex, bytes); });
}

void TVORNMonConnector::MaintainConnection()
{
    const int failures = m_Client->ConnectionFailures();
    // A changed count means a new offline or busy answer. Its text is read after the count, so it
    // belongs to that answer.
    if (failures != m_SeenFailures)
    {
        m_SeenFailures = failures;
        // The answer to a link request: "connecting to the module" does not come after it.
        m_ClientIsAuthenticated = true;
        SetCustomProgressbarTextConst(m_Client->ConnectionFailureTextConst());
    }
    const TConnectionStatus status = m_Client->ConnectionStatus();
    // Progress is kept during the link request and while the module is awaited.
    MaintainProgress(status == csConnectingToModule || status == csWaitingForModule);
}
