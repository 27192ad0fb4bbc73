#pragma once

#include <QJsonObject>
#include <QString>

// One connection of a device in the device list.
class TConnectionInfo
{
public:
    explicit TConnectionInfo(const QJsonObject& object);

    const QString& AccountNumber() const { return m_AccountNumber; }
    const QString& Icc() const { return m_Icc; }

private:
    QString m_AccountNumber;
    QString m_Icc;
};
