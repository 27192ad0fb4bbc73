#pragma once

#include <QString>

// Asks for the relay parameters of one device.
class TGetKandrosIdentifierRequest
{
public:
    TGetKandrosIdentifierRequest(const QString& sessionId, const QString& deviceId);

    // A JSON object of string members in a fixed order.
    QString ToJsonString() const;

private:
    QString m_SessionId;
    QString m_DeviceId;
};
