#pragma once

#include "connection/TConnector.h"
#include "transports/THIDControl.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

struct THIDTiming
{
    std::chrono::milliseconds readTimeout{100};   // longest wait of one report read
    std::chrono::milliseconds scanInterval{1000}; // device scans at most this often
    std::chrono::milliseconds readErrorSleep{500};
    std::chrono::milliseconds retrySleep{50}; // pause after an open attempt that did not connect
};

// The USB transport: the module is a HID device (vendor 0x04D8, product 0x0054). Link frames travel
// as a byte stream inside 65-byte reports: report ID 0, 0x01, the number n (0..60) of frame bytes,
// two zero bytes, then the n frame bytes. While the connection is wanted and the device is missing
// or lost, every pass of the loop tries to open it again, scanning at most once a second.
class THIDConnector : public TConnector
{
public:
    static constexpr uint16_t ModuleVendorId = 0x04D8;
    static constexpr uint16_t ModuleProductId = 0x0054;
    static constexpr int ReportFrameBytes = 60; // frame bytes one report carries at most
    static constexpr uint8_t ReportMarker = 0x01;

    // factory: nullptr uses hidapi.
    explicit THIDConnector(std::shared_ptr<THIDDeviceFactory> factory = nullptr, const THIDTiming& timing = {},
                           const TConnectorTiming& connectorTiming = {});
    ~THIDConnector() override;

    bool IsConnected() const override { return m_IsConnected.load(); }
    // Wants the connection and tries to open the device now (the configuration is not used).
    void Open(const TConnectorConfig& connectorConfig) override;
    void Close() override;
    // Sends data as link frames on channel index; concurrent writers are serialised, so the frames
    // of two messages never interleave.
    void Write(uint16_t index, const QByteArray& data) override;
    void DoBeforeDestroy() override;

protected:
    void ReadDataFromUnderLayer() override;
    void MaintainConnection() override;

private:
    void OpenDevice();
    void WriteToHID(const std::array<uint8_t, 64>& body, bool holdsSecret);

    const THIDTiming m_HIDTiming;
    std::unique_ptr<THIDControl> m_HIDControl;
    std::atomic<bool> m_InOpening{false};
    std::atomic<bool> m_IsConnected{false};
    std::mutex m_OpenLock; // one open attempt or close at a time; guards the two fields below
    THIDDeviceInfo m_HIDdeviceInfo;
    std::chrono::steady_clock::time_point m_NextScanTime{};
    std::mutex m_WriteLock; // held for a whole Write; guards m_WriteCounter
    uint8_t m_WriteCounter = 1;
};
