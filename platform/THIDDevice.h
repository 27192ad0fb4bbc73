#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Our small HID device interface. The program uses hidapi behind it; tests plug in a simulated
// device. The conventions are hidapi's:
// - Write takes the report ID as its first byte (0 for devices without numbered reports) and
//   returns the number of bytes written including that byte, or -1.
// - Read gives one input report without the report ID, waits at most timeoutMs, and returns the
//   number of bytes, 0 on time-out, or -1 on error (for example after the device was unplugged).

// One present HID device interface as the enumeration finds it.
struct THIDDeviceEntry
{
    QString Path;
    uint16_t VendorId = 0;
    uint16_t ProductId = 0;
    uint16_t ReleaseNumber = 0;
    QString ManufacturerString;
    QString ProductString;
    QString SerialNumberString;
};

// One open handle of a device. Close is idempotent and also done by the destructor; Read and Write
// on a closed handle return -1.
class THIDDevice
{
public:
    virtual ~THIDDevice() = default;
    virtual int Write(const uint8_t* data, size_t length) = 0;
    virtual int Read(uint8_t* buffer, size_t length, int timeoutMs) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Text of the last failure, for the log.
    virtual QString LastError() const = 0;
};

// Finds and opens devices.
class THIDDeviceFactory
{
public:
    virtual ~THIDDeviceFactory() = default;
    // Every present device whose vendor and product equal the given ones (every device when both
    // are 0).
    virtual std::vector<THIDDeviceEntry> Enumerate(uint16_t vendorId, uint16_t productId) = 0;
    // Opens the device at path; nullptr when it cannot be opened.
    virtual std::unique_ptr<THIDDevice> Open(const QString& path) = 0;
};
