#pragma once

#include "cloud/TConnectionInfo.h"

#include <QJsonObject>
#include <QString>

#include <vector>

// One device of the account's device list.
class TDevice
{
public:
    explicit TDevice(const QJsonObject& object);

    const QString& Id() const { return m_Id; }
    bool IsBlocked() const { return m_IsBlocked; }
    bool IsSuspended() const { return m_IsSuspended; }
    const QString& SerialNumber() const { return m_SerialNumber; }
    // Without any "v" or "V"; empty when the service sent null.
    const QString& FirmwareVersion() const { return m_FirmwareVersion; }
    const QString& DeviceType() const { return m_DeviceType; }
    // Empty when "connectionInfos" is missing or not an array; elements that are not objects are
    // left out.
    const std::vector<TConnectionInfo>& ConnectionInfos() const { return m_ConnectionInfos; }

    // The account numbers (ICC values) of the connections joined by ",", in list order. A value is
    // left out when it is empty or already occurs anywhere in the text joined so far (so "12"
    // after "123" is left out too).
    QString AccountNumbers() const;
    QString Iccs() const;

private:
    QString m_Id;
    bool m_IsBlocked = false;
    bool m_IsSuspended = false;
    QString m_SerialNumber;
    QString m_FirmwareVersion;
    QString m_DeviceType;
    std::vector<TConnectionInfo> m_ConnectionInfos;
};
