#pragma once

#include "cloud/TDevice.h"
#include "cloud/TQorNextResponse.h"

#include <vector>

// The device-list answer: the list's hash and its devices.
class TGetDeviceListResponse : public TQorNextResponse
{
public:
    explicit TGetDeviceListResponse(const QByteArray& jsonObjectString);

    const QString& Hash() const { return m_Hash; }
    // Empty when "devices" is missing or not an array; elements that are not objects are left out.
    const std::vector<TDevice>& Devices() const { return m_Devices; }

private:
    QString m_Hash;
    std::vector<TDevice> m_Devices;
};
