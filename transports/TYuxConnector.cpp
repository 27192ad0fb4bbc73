/*
 * Joins a TYuxClient to the generic client connector. Writes go to the client, and received bytes
 * run one by one through the frame check and are dispatched by channel index. A failed write
 * closes the connection.
 */
#include "transports/TYuxConnector.h"

TYuxConnector::TYuxConnector(const TYuxConstants& constants, const TYuxTiming& timing,
                             const TConnectorTiming& connectorTiming)
    : TClientConnector("YuxConnector", "YUX", std::make_unique<TYuxClient>(constants, timing),
                       timing.tcp.client.readTimeout, connectorTiming)
{
    Start();
}

TYuxConnector::~TYuxConnector()
{
    // The reading loop uses the client: it ends before the client goes.
    StopAndJoin(m_Timing.stopWait);
    DoBeforeDestroy();
}

void TYuxConnector::Write(uint16_t index, const QByteArray& data)
{
    // Stays -1 when there is no link, which tells a refused write apart from a client send failure
    // (1).
    int errorCode = -1;
    if (IsConnected() && m_Client->Write(index, data, errorCode))
        return;
    LogLine(ltError, "Write (YuxConnector)", "ErrorCode=" + QString::number(errorCode));
    Close();
}

void TYuxConnector::ReadDataFromUnderLayer()
{
    ReadFromClient([this](const QByteArray& bytes) {
        uint16_t index = 0;
        QByteArray payload;
        for (const char b : bytes)
            if (CheckIncomingData(static_cast<uint8_t>(b), index, payload))
                DispatcheOnReceiveEvent(index, payload);
    });
}
