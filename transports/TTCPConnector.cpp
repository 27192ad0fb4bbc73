/*
 * Puts a TTCPClient under the generic client connector. Writes are logged with their secrets
 * masked and then handed to the client, and bytes the client has collected are dispatched on
 * DataChannelIndex.
 */
#include "transports/TTCPConnector.h"

#include "Common/TLogMask.h"

TTCPConnector::TTCPConnector(const TApiRelayConstants& constants, const TTCPClientTiming& timing,
                             const TConnectorTiming& connectorTiming, const QString& version)
    : TClientConnector("TCP.Connector", "API relay", std::make_unique<TTCPClient>(constants, timing, version),
                       timing.tcp.client.readTimeout, connectorTiming)
{
    Start();
}

TTCPConnector::~TTCPConnector()
{
    DoBeforeDestroy();
}

void TTCPConnector::Write(uint16_t index, const QByteArray& data)
{
    const QString sender = "Write (TCP.Connector)";
    // The client's result only picks the log level of the second line; the caller gets nothing
    // back.
    LogLine(ltDebug, sender,
            " Index = " + QString::number(index) + ", Data = " + TLogMask::MaskSecrets(QString::fromUtf8(data)));
    const bool sent = m_Client->Write(index, data);
    LogLine(sent ? ltDebug : ltError, sender, sent ? "Success." : "Failed.");
}

void TTCPConnector::ReadDataFromUnderLayer()
{
    // Every byte waiting at the client goes to the same channel index, whichever relay channel it
    // arrived on.
    ReadFromClient([this](const QByteArray& bytes) { DispatcheOnReceiveEvent(DataChannelIndex, bytes); });
}
