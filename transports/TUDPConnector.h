#pragma once

#include "connection/TConnector.h"
#include "transports/TUDPClient.h"

#include <memory>

// The direct UDP transport: the module at TUDPConfig::ModuleIpAddress, on the module port of
// the settings (6789 unless set otherwise). No link frames: every text the module sends belongs to
// the data channel (6), and whatever is written goes to the module whatever the channel index.
// The client thread owns the socket; this connector's thread hands the received texts on.
class TUDPConnector : public TConnector
{
public:
    explicit TUDPConnector(const TUDPSettings& settings = {}, const TUDPTiming& timing = {},
                           const TConnectorTiming& connectorTiming = {});
    ~TUDPConnector() override;

    // True once the module's key answer has arrived.
    bool IsConnected() const override { return m_Client->IsAuthenticated(); }
    // The client's failure test (a test report or data unanswered too long); not latched.
    bool ConnectionFailed() override { return m_Client->GetConnectionFailed(); }
    bool Blocked() const override { return m_Client->Blocked(); }

    // Ignored while active.
    void Open(const TConnectorConfig& connectorConfig) override;
    void Close() override;
    void Write(uint16_t index, const QByteArray& data) override;
    void DoBeforeDestroy() override;

    const TUDPClient& Client() const { return *m_Client; }

protected:
    void ReadDataFromUnderLayer() override;
    void MaintainConnection() override;

private:
    const TUDPTiming m_UDPTiming;
    const uint16_t m_ModulePort;
    std::unique_ptr<TUDPClient> m_Client;
};
