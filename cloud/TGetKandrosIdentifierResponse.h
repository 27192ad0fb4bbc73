#pragma once

#include "cloud/TQorNextResponse.h"

#include <cstdint>

// The answer with a device's relay parameters.
class TGetKandrosIdentifierResponse : public TQorNextResponse
{
public:
    explicit TGetKandrosIdentifierResponse(const QByteArray& jsonObjectString);

    const QString& KandrosId() const { return m_KandrosId; }
    const QString& ServerHostName() const { return m_ServerHostName; }
    uint32_t ServerPort() const { return m_ServerPort; }

    // Why "serverPort" could not be read as a port (decimal digits, 1..65535); empty when it
    // could, or when the answer has no "serverPort".
    const QString& ConversionError() const { return m_ConversionError; }

private:
    QString m_KandrosId;
    QString m_ServerHostName;
    uint32_t m_ServerPort = 0;
    QString m_ConversionError;
};
