/*
 * Turns one device object of the device-list answer into a TDevice. Its text and flag members are
 * read through TQorNextResponse's helpers, the firmware version is cleaned, and each connection
 * object is collected in list order. AccountNumbers and Iccs then join one part of every
 * connection through JoinDistinct.
 */
#include "cloud/TDevice.h"

#include "cloud/TQorNextResponse.h"

#include <QJsonArray>

namespace
{
template <typename TPart> QString JoinDistinct(const std::vector<TConnectionInfo>& infos, TPart part)
{
    QString joined;
    for (const TConnectionInfo& info : infos)
    {
        // part is a member-function pointer, so one template serves both AccountNumber and Icc.
        const QString& value = (info.*part)();
        if (value.isEmpty() || joined.contains(value))
            continue;
        if (!joined.isEmpty())
            joined += QLatin1Char(',');
        joined += value;
    }
    return joined;
}
} // namespace

TDevice::TDevice(const QJsonObject& object)
    : m_Id(TQorNextResponse::Text(object, "id")), m_IsBlocked(TQorNextResponse::Flag(object, "isBlocked")),
      m_IsSuspended(TQorNextResponse::Flag(object, "isSuspended")),
      m_SerialNumber(TQorNextResponse::Text(object, "serialNumber")),
      m_DeviceType(TQorNextResponse::Text(object, "deviceType"))
{
    QString firmware = TQorNextResponse::Text(object, "firmwareVersion");
    // Removes every "v" or "V" anywhere in the text, not only a leading one: "V1.2v" becomes
    // "1.2".
    firmware.remove(QLatin1Char('v'), Qt::CaseInsensitive);
    m_FirmwareVersion = firmware == QLatin1String("null") ? QString() : firmware;

    // A missing or non-array member gives an empty array here, so the device simply has no
    // connections.
    const QJsonArray infos = object.value("connectionInfos").toArray();
    for (const QJsonValue& info : infos)
        if (info.isObject())
            m_ConnectionInfos.emplace_back(info.toObject());
}

QString TDevice::AccountNumbers() const
{
    return JoinDistinct(m_ConnectionInfos, &TConnectionInfo::AccountNumber);
}

QString TDevice::Iccs() const
{
    return JoinDistinct(m_ConnectionInfos, &TConnectionInfo::Icc);
}
