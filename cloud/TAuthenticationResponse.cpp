/*
 * Takes the session identifier from the "sessionId" member of the object the base response holds.
 */
#include "cloud/TAuthenticationResponse.h"

TAuthenticationResponse::TAuthenticationResponse(const QByteArray& jsonObjectString)
    : TQorNextResponse(jsonObjectString), m_SessionId(Text(Object(), "sessionId"))
{
}
