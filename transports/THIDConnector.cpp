/*
 * Runs the USB link to the module on top of TConnector's reading loop. MaintainConnection reopens
 * the device while the link is wanted but missing. ReadDataFromUnderLayer unpacks each received
 * report into frame bytes for CheckIncomingData. Write packs outgoing link frames into 64-byte
 * report bodies. Open and Close set m_Active, which the open path checks, and m_OpenLock keeps an
 * open attempt and a close from overlapping. Handles are closed by the reading thread when the
 * device is lost, by Close, or after the loop has ended during destruction.
 */
#include "transports/THIDConnector.h"

#include "Common/TLogMask.h"
#include "Common/TLogger.h"
#include "transports/THIDApiDevice.h"

#include <cstring>

namespace
{
// Logs the start of the construction before the base part is built.
const TConnectorTiming& LogCreate(const TConnectorTiming& timing)
{
    LogLine(ltDebug, "Create (HID.Connector)", "Create..");
    return timing;
}
} // namespace

THIDConnector::THIDConnector(std::shared_ptr<THIDDeviceFactory> factory, const THIDTiming& timing,
                             const TConnectorTiming& connectorTiming)
    : TConnector(LogCreate(connectorTiming)), m_HIDTiming(timing)
{
    if (!factory)
        factory = std::make_shared<THIDApiDeviceFactory>();
    // The control is built before Start, because the loop's methods call m_HIDControl without a
    // null check.
    m_HIDControl = std::make_unique<THIDControl>(std::move(factory), m_HIDTiming.readTimeout);
    LogLine(ltDebug, "Create (HID.Connector)", "Created.");
    Start();
}

THIDConnector::~THIDConnector()
{
    LogLine(ltDebug, "Destroy (HID.Connector)", "Destroy..");
    // The reading loop ends before the handles and the HID layer go.
    StopAndJoin(m_Timing.stopWait);
    if (m_HIDControl)
        m_HIDControl->CloseHID();
    // Destroying THIDControl runs its own CloseHID, which finds nothing left to close after the
    // call above.
    m_HIDControl.reset();
    LogLine(ltDebug, "Destroy (HID.Connector)", "Destroyed.");
}

void THIDConnector::DoBeforeDestroy()
{
    TConnector::DoBeforeDestroy();
    // Once the reading thread has ended nobody reads the handles any more; a loop that did not
    // end in time still reads them, and the destructor closes them after it has ended.
    if (m_HIDControl && Terminated())
        m_HIDControl->CloseHID();
}

void THIDConnector::Open(const TConnectorConfig&)
{
    // m_Active is set first because OpenDevice refuses to open once the link is not wanted.
    m_Active = true;
    OpenDevice();
}

void THIDConnector::OpenDevice()
{
    // A cheap exit without the lock: an open already running, or a live link, needs nothing more.
    if (m_InOpening.load() || m_IsConnected.load())
        return;
    // try_to_lock means a caller never waits behind a slow open or a Close; it simply returns.
    std::unique_lock lock(m_OpenLock, std::try_to_lock);
    // Another attempt or a close is running; a Close in between also means the link is not wanted.
    if (!lock.owns_lock() || m_IsConnected.load() || !m_Active.load())
        return;
    m_InOpening = true;
    THIDDeviceList deviceList;
    bool scanned = false;
    const auto now = std::chrono::steady_clock::now();
    // Scans are rate-limited. With scanInterval 1000 ms, a scan at t=0 is repeated only after
    // t=1000. Passes in between find an empty list and mark the link failed without logging.
    if (now > m_NextScanTime)
    {
        m_HIDControl->ScanForHIDdevices(deviceList, ModuleVendorId, ModuleProductId);
        m_NextScanTime = now + m_HIDTiming.scanInterval;
        LogLine(ltInfo, "Open (HID.Connector)", "Open device..");
        scanned = true;
    }
    if (deviceList.empty())
    {
        m_IsConnected = false;
        m_ConnectionFailed = true;
        if (scanned)
            LogLine(ltInfo, "Open (HID.Connector)", "Device not found");
    }
    else
    {
        // When several modules are present, only the first one found is used.
        m_HIDdeviceInfo = deviceList.front();
        m_IsConnected = m_HIDControl->OpendHID(m_HIDdeviceInfo);
        if (scanned)
            LogLine(ltInfo, "Open (HID.Connector)", "Device found");
    }
    m_InOpening = false;
    if (m_IsConnected.load())
    {
        m_ConnectionFailed = false;
        LogLine(ltInfo, "Open (HID.Connector)", "Connection opened");
    }
}

void THIDConnector::MaintainConnection()
{
    // Nothing is done while the link is up and no read has reported failure.
    if (!m_ConnectionFailed.load() && m_IsConnected.load())
        return;
    // Clearing m_IsConnected lets OpenDevice get past its early exit after a read has reported the
    // device gone.
    m_IsConnected = false;
    OpenDevice();
    // Without a device no read waits in this loop; pause so the retries do not spin.
    if (!m_IsConnected.load())
        Sleep(m_HIDTiming.retrySleep);
}

void THIDConnector::Close()
{
    m_Active = false;
    std::lock_guard lock(m_OpenLock);
    if (!m_IsConnected.load())
    {
        // A lost connection leaves its handles open until now.
        if (m_HIDControl->IsOpened())
            m_HIDControl->CloseHID();
        return;
    }
    LogLine(ltInfo, "Close (HID.Connector)", "Connection closing..");
    // The flag is cleared before the handles close, so WriteToHID stops sending to them.
    m_IsConnected = false;
    try
    {
        m_HIDControl->CloseHID();
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, "Close (HID.Connector)", QString::fromUtf8(e.what()));
    }
    LogLine(ltInfo, "Close (HID.Connector)", "Connection closed.");
}

void THIDConnector::ReadDataFromUnderLayer()
{
    THIDBuffer buffer;
    int errorCode = 0;
    if (m_HIDControl->ReadHID(buffer, errorCode))
    {
        // Only reports with ID byte 0 and marker 0x01 carry frame bytes; any other report is
        // ignored without a log.
        if (buffer[0] != 0 || buffer[1] != ReportMarker)
            return;
        // Frame bytes start at buffer[5], after the ID, marker, count and two zero bytes, so at
        // most 60 fit in 65 bytes. For example, count 3 feeds buffer[5..7].
        const int count = buffer[2];
        if (count > ReportFrameBytes)
        {
            LogLine(ltError, "ReadDataFromUnderLayer (HID.Connector)",
                    "Report refused, frame byte count = " + QString::number(count));
            return;
        }
        // index and data live for the whole report, so CheckIncomingData fills them byte by byte.
        // The loop dispatches only when it returns true.
        uint16_t index = 0;
        QByteArray data;
        for (int i = 0; i < count; ++i)
        {
            if (!CheckIncomingData(buffer[5 + i], index, data))
                continue;
            try
            {
                // An exception thrown by a receiver is logged, so the rest of the report's bytes
                // are still fed in.
                DispatcheOnReceiveEvent(index, data);
            }
            catch (const std::exception& e)
            {
                LogLine(ltError, "ReadDataFromUnderLayer (HID.Connector)", QString::fromUtf8(e.what()));
            }
        }
        // A good report clears an earlier failure, so MaintainConnection stops trying to reopen.
        m_ConnectionFailed = false;
    }
    else if (errorCode != 0)
    {
        LogLine(ltError, "ReadDataFromUnderLayer (HID.Connector)", "ErrorCode = " + QString::number(errorCode));
        if (errorCode == THIDControl::ErrorDeviceNotConnected)
        {
            m_ConnectionFailed = true;
            // The device is gone: its handles are closed here, by the thread that reads them.
            m_HIDControl->CloseHID();
        }
        // The pause keeps a failing read, which may return at once, from spinning the loop.
        Sleep(m_HIDTiming.readErrorSleep);
    }
}

void THIDConnector::Write(uint16_t index, const QByteArray& data)
{
    std::lock_guard lock(m_WriteLock);
    const QString text = QString::fromUtf8(data);
    const QString masked = TLogMask::MaskSecrets(text);
    LogLine(ltDebug, "Write (HID.Connector)", "Data = " + masked);
    const bool holdsSecret = masked != text;

    // Body layout: marker at [0], frame byte count at [1], zeros at [2..3], frame bytes from [4].
    // WriteHID adds report ID 0 in front.
    std::array<uint8_t, 64> body{};
    body[0] = ReportMarker;
    int position = 4;
    // Data is cut into pieces of FramePayloadSize, one frame each. The frame bytes then stream
    // across bodies, so one frame can span two reports.
    for (qsizetype offset = 0; offset < data.size(); offset += FramePayloadSize)
    {
        const int length = static_cast<int>(std::min<qsizetype>(FramePayloadSize, data.size() - offset));
        const auto frame = BuildFrame(m_WriteCounter, index, data.constData() + offset, length);
        // The counter cycles through 1..254; after 254 it wraps to 1, so 0 and 255 are never used.
        m_WriteCounter = m_WriteCounter >= 254 ? 1 : m_WriteCounter + 1;
        for (uint8_t byte : frame)
        {
            body[position++] = byte;
            ++body[1];
            // A body is sent once it holds 60 frame bytes, then cleared. For example, 70 frame
            // bytes go out as one report of 60 and one of 10.
            if (position == static_cast<int>(body.size()))
            {
                WriteToHID(body, holdsSecret);
                std::fill(body.begin() + 4, body.end(), 0);
                body[1] = 0;
                position = 4;
            }
        }
    }
    // The last, partly filled body is sent here; empty data sends nothing at all.
    if (position > 4)
        WriteToHID(body, holdsSecret);
    LogLine(ltDebug, "Write (HID.Connector)", "Ready.");
}

void THIDConnector::WriteToHID(const std::array<uint8_t, 64>& body, bool holdsSecret)
{
    QString bytes;
    // Only the first 22 body bytes are logged: the four header bytes and 18 frame bytes.
    for (int i = 0; i < 22; ++i)
    {
        // The frame bytes of a message that holds a password stay out of the log.
        if (holdsSecret && i >= 4)
            bytes += "** ";
        else
            bytes += QString("%1 ").arg(body[i], 2, 16, QChar('0')).toUpper();
    }
    LogLine(ltDebug, "WriteToHID (HIDConnector)", "_Data = " + bytes);
    // Preset so that a write skipped because the link is down logs as device not connected. A
    // failure is only logged; Write does not learn of it.
    int errorCode = THIDControl::ErrorDeviceNotConnected;
    if (m_IsConnected.load() && m_HIDControl->WriteHID(body, errorCode))
        return;
    LogLine(ltError, "WriteToHID (HID.Connector)", "ErrorCode = " + QString::number(errorCode));
}
