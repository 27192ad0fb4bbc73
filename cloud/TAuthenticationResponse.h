#pragma once

#include "cloud/TQorNextResponse.h"

// The login answer: success and the session identifier.
class TAuthenticationResponse : public TQorNextResponse
{
public:
    explicit TAuthenticationResponse(const QByteArray& jsonObjectString);

    const QString& SessionId() const { return m_SessionId; }

private:
    QString m_SessionId;
};
