#pragma once

#include "transports/TClientConnector.h"
#include "transports/TYuxClient.h"

// The YUX relay transport: the module is reached through a YUX relay server over TCP (TYuxConfig).
// Link frames travel inside the relay's encrypted data messages; received frames go to the channel
// of their index. Connected once the relay has authenticated the program and the module has
// answered the module query; a write that does not go out whole closes the connection, which the
// connection manager then opens again.
class TYuxConnector final : public TClientConnector<TYuxClient, TYuxConfig>
{
public:
    explicit TYuxConnector(const TYuxConstants& constants = {}, const TYuxTiming& timing = {},
                           const TConnectorTiming& connectorTiming = {});
    ~TYuxConnector() override;

    bool IsConnected() const override { return m_Client->Linked(); }
    // The client's failure test; not latched.
    bool ConnectionFailed() override { return m_Client->GetConnectionFailed(); }
    bool Blocked() const override { return m_Client->Blocked(); }

    void Write(uint16_t index, const QByteArray& data) override;

protected:
    void ReadDataFromUnderLayer() override;
    void MaintainConnection() override { MaintainProgress(m_Client->Authenticated()); }
};
