#pragma once

#include "platform/THidDevice.h"

// The HID device interface over hidapi (hidraw back end).
class THidApiDeviceFactory : public THidDeviceFactory
{
public:
    THidApiDeviceFactory();
    std::vector<THidDeviceEntry> Enumerate(uint16_t vendorId, uint16_t productId) override;
    std::unique_ptr<THidDevice> Open(const QString& path) override;
};
