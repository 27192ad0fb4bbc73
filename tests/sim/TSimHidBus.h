#pragma once

#include "platform/THIDDevice.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A simulated USB bus with the module's HID device on it, behind our HID device interface. It keeps
// hidapi's conventions: a write is 65 bytes whose first byte is the report ID 0 and returns 65; a
// read gives 64 bytes without the report ID, 0 on time-out and -1 once the device is unplugged.
// Every open handle receives every report the device sends (as hidraw does).
class TSimHidBus : public THIDDeviceFactory, public std::enable_shared_from_this<TSimHidBus>
{
public:
    static constexpr const char* DevicePath = "/dev/hidraw-sim0";
    static constexpr uint16_t VendorId = 0x04D8;
    static constexpr uint16_t ProductId = 0x0054;
    static constexpr size_t QueueLimit = 64; // reports kept per handle, as hidraw keeps

    static std::shared_ptr<TSimHidBus> Create();

    std::vector<THIDDeviceEntry> Enumerate(uint16_t vendorId, uint16_t productId) override;
    std::unique_ptr<THIDDevice> Open(const QString& path) override;

    // Device side.
    void SendReport(const QByteArray& report64);
    // Called with every report body (64 bytes, report ID removed) the program writes.
    void SetHostWriteHandler(std::function<void(const QByteArray&)> handler);

    // Failure modes.
    void Unplug();
    void Replug();
    void SetRefuseOpen(bool refuse);
    // Refuses only the n-th open from now (1 = the next one).
    void RefuseNthOpen(int n);
    // Another device on the bus, which the program must leave alone.
    void AddOtherDevice(const QString& path, uint16_t vendorId, uint16_t productId);

    // Observations.
    int LiveHandles() const;
    int TotalOpens() const;
    int Violations() const; // writes that break the conventions, use of closed handles
    std::vector<std::chrono::steady_clock::time_point> EnumerateTimes() const;
    std::vector<QByteArray> HostReports() const;
    void ClearHostReports();
    bool Plugged() const;

private:
    friend class TSimHidHandle;
    struct THandleState
    {
        std::deque<QByteArray> queue;
        bool open = true;
        bool dead = false; // the device it belongs to was unplugged
    };

    TSimHidBus() = default;
    int HandleWrite(const std::shared_ptr<THandleState>& state, const uint8_t* data, size_t length);
    int HandleRead(const std::shared_ptr<THandleState>& state, uint8_t* buffer, size_t length, int timeoutMs);
    void HandleClose(const std::shared_ptr<THandleState>& state);

    mutable std::mutex m_Lock;
    std::condition_variable m_Arrived;
    std::vector<std::shared_ptr<THandleState>> m_Handles;
    std::vector<THIDDeviceEntry> m_OtherDevices;
    std::function<void(const QByteArray&)> m_HostWriteHandler;
    bool m_Plugged = true;
    bool m_RefuseOpen = false;
    int m_RefuseCountdown = 0;
    int m_TotalOpens = 0;
    int m_Violations = 0;
    std::vector<std::chrono::steady_clock::time_point> m_EnumerateTimes;
    std::vector<QByteArray> m_HostReports;
};
