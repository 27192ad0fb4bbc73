#pragma once

#include "transports/TClientConnector.h"
#include "transports/TVORNMonClient.h"

// The VORNMon relay transport: the module is reached through a VORNMon relay receiver over TCP
// (TVORNMonConfig). No link frames: everything the module sends belongs to the data channel (6),
// and whatever is written goes to the module whatever the channel index. Connected once the relay
// reports the module present. "Offline" and "busy" answers are reported as a connection failure
// (with "ModuleOffline" or "ModuleBusy" as progress detail) and the link is asked for again later.
class TVORNMonConnector final : public TClientConnector<TVORNMonClient, TVORNMonConfig>
{
public:
    explicit TVORNMonConnector(const TVORNMonConstants& constants = {}, const TVORNMonTiming& timing = {},
                               const TConnectorTiming& connectorTiming = {}, const QString& kandrosVersion = {});
    ~TVORNMonConnector() override;

    // Linked to the module; false from the moment the link is closed.
    bool IsConnected() const override { return m_Client->Linked(); }
    // The module is offline or busy; not cleared by reading.
    bool ConnectionFailed() override { return m_Client->ConnectionFailed(); }
    bool Blocked() const override { return m_Client->Blocked(); }
    // The client's state without its "cs" prefix.
    QString ConnectionStatus() const;

    void Write(uint16_t index, const QByteArray& data) override;

    // Texts of the progress details this transport names.
    static void RegisterTexts();

protected:
    void ReadDataFromUnderLayer() override;
    void MaintainConnection() override;

private:
    int m_SeenFailures = 0; // connector thread only
};
