/*
 * Holds the module's two device handles in shared_ptrs guarded by m_HandleLock. OpendHID installs
 * both together, and CloseHID swaps both out. ReadHID and WriteHID each copy the one they need
 * under the lock, then do their I/O without holding it. Because every call keeps its own
 * reference, a CloseHID on another thread never destroys a handle in the middle of a read or
 * write: the last holder closes it. m_IsOpened is set true only when both references are
 * installed, and false by every close.
 */
#include "transports/THIDControl.h"

#include "Common/TLogger.h"

#include <cstring>

THIDControl::THIDControl(std::shared_ptr<THIDDeviceFactory> factory, std::chrono::milliseconds readTimeout)
    : m_Factory(std::move(factory)), m_ReadTimeout(readTimeout)
{
}

THIDControl::~THIDControl()
{
    CloseHID();
}

// The copy is taken under the lock, so the caller's reference stays valid even if CloseHID runs at
// the same moment.
std::shared_ptr<THIDDevice> THIDControl::ReadHandle() const
{
    std::lock_guard lock(m_HandleLock);
    return m_ReadHandle;
}

std::shared_ptr<THIDDevice> THIDControl::WriteHandle() const
{
    std::lock_guard lock(m_HandleLock);
    return m_WriteHandle;
}

void THIDControl::ScanForHIDdevices(THIDDeviceList& deviceList, uint16_t vid, uint16_t pid)
{
    deviceList.clear();
    if (!m_Factory)
        return;
    for (const THIDDeviceEntry& entry : m_Factory->Enumerate(vid, pid))
    {
        // Entries are filtered again by vid and pid after Enumerate. When both are 0, every entry
        // is kept.
        if ((vid != 0 || pid != 0) && (entry.VendorId != vid || entry.ProductId != pid))
            continue;
        THIDDeviceInfo info;
        info.SymLink = entry.Path;
        info.VID = entry.VendorId;
        info.PID = entry.ProductId;
        info.VersionNumber = entry.ReleaseNumber;
        info.ManufacturerString = entry.ManufacturerString;
        info.ProductString = entry.ProductString;
        info.SerialNumberString = entry.SerialNumberString;
        deviceList.push_back(info);
    }
}

bool THIDControl::OpendHID(const THIDDeviceInfo& hidDeviceInfo)
{
    // A failed or lost connection may have left handles open whatever the flags say.
    CloseHID();
    if (!m_Factory)
        return false;
    // The same path is opened twice, into two independent handles. The write handle is tried only
    // when the read handle opened.
    std::shared_ptr<THIDDevice> readHandle = m_Factory->Open(hidDeviceInfo.SymLink);
    std::shared_ptr<THIDDevice> writeHandle;
    if (readHandle)
        writeHandle = m_Factory->Open(hidDeviceInfo.SymLink);
    if (!readHandle || !writeHandle)
    {
        LogLine(ltDebug, "OpendHID (HIDControl)", "Open failed: " + hidDeviceInfo.SymLink);
        return false; // the handle that did open closes as it goes out of scope
    }
    // Both handles are published in one locked step, so no caller sees a new read handle alongside
    // an old write handle.
    std::lock_guard lock(m_HandleLock);
    m_ReadHandle = std::move(readHandle);
    m_WriteHandle = std::move(writeHandle);
    m_IsOpened = true;
    return true;
}

void THIDControl::CloseHID()
{
    std::shared_ptr<THIDDevice> readHandle;
    std::shared_ptr<THIDDevice> writeHandle;
    {
        std::lock_guard lock(m_HandleLock);
        m_IsOpened = false;
        readHandle.swap(m_ReadHandle);
        writeHandle.swap(m_WriteHandle);
    }
    // Dropping our reference closes the handle, unless a read or write still holds it: then the
    // thread doing that closes it when its call returns.
    if (readHandle)
    {
        LogLine(ltDebug, "CloseHID (HIDControl)", "Close read handle..");
        readHandle.reset();
        LogLine(ltDebug, "CloseHID (HIDControl)", "Read handle closed.");
    }
    if (writeHandle)
    {
        LogLine(ltDebug, "CloseHID (HIDControl)", "Close write handle..");
        writeHandle.reset();
        LogLine(ltDebug, "CloseHID (HIDControl)", "Write handle closed.");
    }
}

bool THIDControl::ReadHID(THIDBuffer& buffer, int& errorCode)
{
    errorCode = 0;
    buffer.fill(0);
    std::shared_ptr<THIDDevice> handle = ReadHandle();
    if (!handle)
        return false;
    // The read leaves out the report ID, so the buffer is 64 bytes, and a full report fills it
    // exactly.
    std::array<uint8_t, HIDReportSize - 1> report{};
    const int count = handle->Read(report.data(), report.size(), static_cast<int>(m_ReadTimeout.count()));
    if (count == 0)
        return false; // time-out: nothing arrived
    if (count < 0)
    {
        LogLine(ltDebug, "ReadHID (HIDControl)", "Unsuccessful. " + handle->LastError());
        errorCode = ErrorDeviceNotConnected;
        return false;
    }
    // A short report is dropped with errorCode 0, so the link is kept. For example, a 10-byte read
    // logs 11.
    if (count != static_cast<int>(report.size()))
    {
        // Counted with the report ID byte, which the read leaves out.
        LogLine(ltDebug, "ReadHID (HIDControl)", "Number of byte read (req 65) = " + QString::number(count + 1));
        return false;
    }
    // Putting ID 0 back at byte 0 rebuilds the 65-byte layout that the connector parses.
    buffer[0] = 0;
    std::memcpy(buffer.data() + 1, report.data(), report.size());
    return true;
}

bool THIDControl::WriteHID(const std::array<uint8_t, 64>& body, int& errorCode)
{
    errorCode = 0;
    try
    {
        std::shared_ptr<THIDDevice> handle = WriteHandle();
        if (!handle)
        {
            errorCode = ErrorInvalidHandle;
            return false;
        }
        THIDBuffer report{};
        std::memcpy(report.data() + 1, body.data(), body.size());
        const int written = handle->Write(report.data(), report.size());
        // The written count includes the report ID byte, so only 65 means success. A negative
        // count maps to not connected; a short write maps to general failure.
        if (written == HIDReportSize)
            return true;
        errorCode = written < 0 ? ErrorDeviceNotConnected : ErrorGenFailure;
        return false;
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, "WriteHID (HIDControl)", QString::fromUtf8(e.what()));
        errorCode = ErrorGenFailure;
        return false;
    }
}
