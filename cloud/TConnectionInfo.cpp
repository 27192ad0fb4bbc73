/*
 * Reads one connection's account number and ICC from a device-list JSON object.
 */
#include "cloud/TConnectionInfo.h"

#include "cloud/TQorNextResponse.h"

TConnectionInfo::TConnectionInfo(const QJsonObject& object)
    : m_AccountNumber(TQorNextResponse::Text(object, "accountNumber")), m_Icc(TQorNextResponse::Text(object, "icc"))
{
}
