#pragma once

#include "platform/THIDDevice.h"

#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// What a scan finds about one device.
struct THIDDeviceInfo
{
    QString SymLink;     // device path
    int BufferSize = 11; // output report length; informational (hidapi does not tell it)
    int Handle = -1;
    uint16_t VID = 0;
    uint16_t PID = 0;
    uint16_t VersionNumber = 0;
    QString ManufacturerString;
    QString ProductString;
    QString SerialNumberString;
};
using THIDDeviceList = std::vector<THIDDeviceInfo>;

// One report as it travels: byte 0 is the report ID (0), then the 64 bytes of the report body.
inline constexpr int HIDReportSize = 65;
using THIDBuffer = std::array<uint8_t, HIDReportSize>;

// Finds, opens, reads and writes the module's HID device through the HID device interface. The
// device is opened twice: a read handle, used only by the connector thread, and a write handle,
// used by the writers. Closing drops the control's references; a read in progress keeps its handle
// until it returns, so a handle is never closed under a read.
class THIDControl
{
public:
    // Error codes in the form the log has always shown.
    static constexpr int ErrorInvalidHandle = 6;
    static constexpr int ErrorGenFailure = 31;
    static constexpr int ErrorDeviceNotConnected = 1167;

    THIDControl(std::shared_ptr<THIDDeviceFactory> factory, std::chrono::milliseconds readTimeout);
    ~THIDControl();

    THIDControl(const THIDControl&) = delete;
    THIDControl& operator=(const THIDControl&) = delete;

    bool IsOpened() const { return m_IsOpened.load(); }

    // Fills deviceList with every present device of the vendor and product (every device when both
    // are 0).
    void ScanForHIDdevices(THIDDeviceList& deviceList, uint16_t vid, uint16_t pid);
    // Closes any handles still open, then opens a read and a write handle; IsOpened only when both
    // opened (otherwise neither stays open).
    bool OpendHID(const THIDDeviceInfo& hidDeviceInfo);
    void CloseHID();
    // Reads one report, waiting at most the read time-out. False with errorCode 0 on time-out, when
    // not open, or for a report of the wrong size; false with ErrorDeviceNotConnected when the
    // device failed (unplugged).
    bool ReadHID(THIDBuffer& buffer, int& errorCode);
    // Writes the report 0 + the 64 body bytes. True only when the whole report was written.
    bool WriteHID(const std::array<uint8_t, 64>& body, int& errorCode);

private:
    std::shared_ptr<THIDDevice> ReadHandle() const;
    std::shared_ptr<THIDDevice> WriteHandle() const;

    const std::shared_ptr<THIDDeviceFactory> m_Factory;
    const std::chrono::milliseconds m_ReadTimeout;
    std::atomic<bool> m_IsOpened{false};
    mutable std::mutex m_HandleLock; // guards the two handle references
    std::shared_ptr<THIDDevice> m_ReadHandle;
    std::shared_ptr<THIDDevice> m_WriteHandle;
};
