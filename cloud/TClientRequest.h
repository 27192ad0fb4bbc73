#pragma once

#include <QString>

// The logout body: the session to end.
class TClientRequest
{
public:
    explicit TClientRequest(const QString& sessionId);

    // A JSON object of string members in a fixed order.
    QString ToJsonString() const;

private:
    QString m_SessionId;
};
