/*
 * Builds the logout request body, a JSON object holding only the session id.
 */
#include "cloud/TClientRequest.h"

#include "Common/TJsonHelper.h"

TClientRequest::TClientRequest(const QString& sessionId) : m_SessionId(sessionId) {}

QString TClientRequest::ToJsonString() const
{
    return TJsonHelper::ObjectOfStrings({{"sessionId", m_SessionId}});
}
