/*
 * Keeps the company, user and password given at construction and writes them out as the login
 * request's JSON body, one string member each.
 */
#include "cloud/TAuthenticationRequest.h"

#include "Common/TJsonHelper.h"

TAuthenticationRequest::TAuthenticationRequest(const QString& companyName, const QString& userName,
                                               const QString& password)
    : m_CompanyName(companyName), m_UserName(userName), m_Password(password)
{
}

QString TAuthenticationRequest::ToJsonString() const
{
    return TJsonHelper::ObjectOfStrings(
        {{"companyName", m_CompanyName}, {"userName", m_UserName}, {"password", m_Password}});
}
