/*
 * Serializes the device-list request: the body carries the session id and SentHash, never the
 * stored hash.
 */
#include "cloud/TGetDeviceListRequest.h"

#include "Common/TJsonHelper.h"

TGetDeviceListRequest::TGetDeviceListRequest(const QString& sessionId, const QString& hash)
    : m_SessionId(sessionId), m_Hash(hash)
{
}

QString TGetDeviceListRequest::ToJsonString() const
{
    return TJsonHelper::ObjectOfStrings({{"sessionId", m_SessionId}, {"hash", SentHash}});
}
