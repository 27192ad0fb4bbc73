/*
 * Serializes the relay-parameter request for one device as a JSON object with the session id, then
 * the device id.
 */
#include "cloud/TGetKandrosIdentifierRequest.h"

#include "Common/TJsonHelper.h"

TGetKandrosIdentifierRequest::TGetKandrosIdentifierRequest(const QString& sessionId, const QString& deviceId)
    : m_SessionId(sessionId), m_DeviceId(deviceId)
{
}

QString TGetKandrosIdentifierRequest::ToJsonString() const
{
    return TJsonHelper::ObjectOfStrings({{"sessionId", m_SessionId}, {"deviceId", m_DeviceId}});
}
