#pragma once

#include "platform/THIDDevice.h"

// The HID device interface over hidapi (hidraw back end).
class THIDApiDeviceFactory : public THIDDeviceFactory
{
public:
    THIDApiDeviceFactory();
    std::vector<THIDDeviceEntry> Enumerate(uint16_t vendorId, uint16_t productId) override;
    std::unique_ptr<THIDDevice> Open(const QString& path) override;
};
