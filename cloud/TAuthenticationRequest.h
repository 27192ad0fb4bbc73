#pragma once

#include <QString>

// The login body: company, user and password.
class TAuthenticationRequest
{
public:
    TAuthenticationRequest(const QString& companyName, const QString& userName, const QString& password);

    // A JSON object of string members in a fixed order.
    QString ToJsonString() const;

private:
    QString m_CompanyName;
    QString m_UserName;
    QString m_Password;
};
