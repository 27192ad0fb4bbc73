#pragma once

#include <QString>

// Asks for the account's device list. The service is always sent the hash " " (one space), which
// asks for the whole list; the hash passed in is kept but not sent.
class TGetDeviceListRequest
{
public:
    TGetDeviceListRequest(const QString& sessionId, const QString& hash);

    QString ToJsonString() const;
    const QString& Hash() const { return m_Hash; }

    static constexpr const char* SentHash = " ";

private:
    QString m_SessionId;
    QString m_Hash;
};
