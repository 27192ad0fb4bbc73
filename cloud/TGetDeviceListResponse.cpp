/*
 * Parses the device-list answer: the base class holds the parsed object, from which the hash and
 * each device object are taken.
 */
#include "cloud/TGetDeviceListResponse.h"

#include <QJsonArray>

TGetDeviceListResponse::TGetDeviceListResponse(const QByteArray& jsonObjectString)
    : TQorNextResponse(jsonObjectString), m_Hash(Text(Object(), "hash"))
{
    const QJsonArray devices = Object().value("devices").toArray();
    for (const QJsonValue& device : devices)
        if (device.isObject())
            m_Devices.emplace_back(device.toObject());
}
