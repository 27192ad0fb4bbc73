#pragma once

#include "transports/TClientConnector.h"
#include "transports/TTCPClient.h"

// The API relay transport: the module is reached through an API relay server over one TCP
// connection (TTCPConfig). No link frames: the module's text travels on the relay's "CM" channel
// and belongs to the data channel (6); index 4 goes out on "ST"; other indices are not carried.
// Connected once the login at the relay is complete. A connect or login that fails is reported as a
// connection failure while the client keeps trying every 5 s.
class TTCPConnector final : public TClientConnector<TTCPClient, TTCPConfig>
{
public:
    explicit TTCPConnector(const TApiRelayConstants& constants = {}, const TTCPClientTiming& timing = {},
                           const TConnectorTiming& connectorTiming = {}, const QString& version = {});
    ~TTCPConnector() override;

    bool IsConnected() const override { return m_Client->Linked(); }
    // Not cleared by reading.
    bool ConnectionFailed() override { return m_Client->ConnectionFailed(); }
    // The relay has answered the login: only the module behind it is missing.
    bool ServerReached() const override { return m_Client->RelayAnswered(); }

    void Write(uint16_t index, const QByteArray& data) override;

protected:
    void ReadDataFromUnderLayer() override;
    void MaintainConnection() override { MaintainProgress(IsConnected()); }
};
