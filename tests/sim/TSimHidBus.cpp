/*
 * Simulates a USB bus carrying one module device and any number of other devices. Enumerate lists
 * the other devices and, while the bus is plugged, the module's own entry. Open hands out
 * TSimHidHandle objects, and each one owns a THandleState that is registered in m_Handles.
 * SendReport copies every device report into the queue of each live handle, and HandleRead waits
 * on m_Arrived until that queue has an entry, the handle closes or the device is unplugged. Host
 * writes go through HandleWrite, which records the 64-byte body and then calls the host-write
 * handler. All state, including each handle's queue and flags, sits under the single m_Lock, and
 * each change that can end a read's wait notifies m_Arrived after the lock is released.
 */
#include "sim/TSimHidBus.h"

#include <algorithm>
#include <cstring>

// The handle that Open returns is a forwarder. It keeps the bus alive through its shared pointer
// and passes its own state to the bus's Handle methods, so after Unplug it still exists and only
// reports failures.
class TSimHidHandle : public THIDDevice
{
public:
    TSimHidHandle(std::shared_ptr<TSimHidBus> bus, std::shared_ptr<TSimHidBus::THandleState> state)
        : m_Bus(std::move(bus)), m_State(std::move(state))
    {
    }
    // HandleClose returns at once for a state that is already closed, so an explicit Close
    // followed by destruction removes the state from the bus only once.
    ~TSimHidHandle() override { Close(); }

    int Write(const uint8_t* data, size_t length) override { return m_Bus->HandleWrite(m_State, data, length); }
    int Read(uint8_t* buffer, size_t length, int timeoutMs) override
    {
        return m_Bus->HandleRead(m_State, buffer, length, timeoutMs);
    }
    void Close() override { m_Bus->HandleClose(m_State); }
    bool IsOpen() const override
    {
        // The open flag is written under the bus lock by HandleClose, so it is read under the same
        // lock.
        std::lock_guard lock(m_Bus->m_Lock);
        return m_State->open;
    }
    QString LastError() const override { return "simulated device error"; }

private:
    std::shared_ptr<TSimHidBus> m_Bus;
    std::shared_ptr<TSimHidBus::THandleState> m_State;
};

std::shared_ptr<TSimHidBus> TSimHidBus::Create()
{
    // The constructor is private, so make_shared cannot reach it. The bus must be owned by a
    // shared_ptr because Open calls shared_from_this.
    return std::shared_ptr<TSimHidBus>(new TSimHidBus());
}

std::vector<THIDDeviceEntry> TSimHidBus::Enumerate(uint16_t vendorId, uint16_t productId)
{
    std::lock_guard lock(m_Lock);
    // Every call is timed, filtered or not, so a test can check how often the program polls the
    // bus.
    m_EnumerateTimes.push_back(std::chrono::steady_clock::now());
    std::vector<THIDDeviceEntry> all = m_OtherDevices;
    if (m_Plugged)
    {
        THIDDeviceEntry module;
        module.Path = DevicePath;
        module.VendorId = VendorId;
        module.ProductId = ProductId;
        module.ReleaseNumber = 0x0100;
        module.ProductString = "Simulated module";
        // The module is inserted in the middle of the other devices: with three others it goes to
        // index 1 (3 / 2). The program therefore cannot count on it being first or last. With no
        // other devices it is the only entry.
        all.insert(all.begin() + static_cast<long>(all.size() / 2), module);
    }
    std::vector<THIDDeviceEntry> result;
    for (const THIDDeviceEntry& entry : all)
    {
        // Vendor and product both 0 means no filter; otherwise both must match exactly.
        if ((vendorId == 0 && productId == 0) || (entry.VendorId == vendorId && entry.ProductId == productId))
            result.push_back(entry);
    }
    return result;
}

std::unique_ptr<THIDDevice> TSimHidBus::Open(const QString& path)
{
    std::lock_guard lock(m_Lock);
    if (path != DevicePath || !m_Plugged || m_RefuseOpen)
        return nullptr;
    // RefuseNthOpen(2) sets the countdown to 2. The next open lowers it to 1 and succeeds, the one
    // after lowers it to 0 and fails, and then the countdown stays 0 and refuses nothing. Opens
    // rejected by the checks above do not use up the countdown.
    if (m_RefuseCountdown > 0 && --m_RefuseCountdown == 0)
        return nullptr;
    auto state = std::make_shared<THandleState>();
    m_Handles.push_back(state);
    ++m_TotalOpens;
    return std::make_unique<TSimHidHandle>(shared_from_this(), state);
}

void TSimHidBus::SendReport(const QByteArray& report64)
{
    {
        std::lock_guard lock(m_Lock);
        if (!m_Plugged)
            return;
        for (const auto& handle : m_Handles)
        {
            // Dead handles and full queues (QueueLimit reports) drop the report. Each stored
            // report is cut or zero-padded to exactly 64 bytes, so a 10-byte report gets 54 zero
            // bytes.
            if (!handle->dead && handle->queue.size() < QueueLimit)
                handle->queue.push_back(report64.left(64).leftJustified(64, '\0'));
        }
    }
    m_Arrived.notify_all();
}

void TSimHidBus::SetHostWriteHandler(std::function<void(const QByteArray&)> handler)
{
    std::lock_guard lock(m_Lock);
    m_HostWriteHandler = std::move(handler);
}

int TSimHidBus::HandleWrite(const std::shared_ptr<THandleState>& state, const uint8_t* data, size_t length)
{
    std::function<void(const QByteArray&)> handler;
    QByteArray body;
    {
        std::lock_guard lock(m_Lock);
        // Writing through a closed handle counts as a violation, but writing to an unplugged
        // device only fails.
        if (!state->open)
        {
            ++m_Violations;
            return -1;
        }
        if (state->dead || !m_Plugged)
            return -1;
        // The hidapi convention is a 65-byte buffer whose first byte is report ID 0. Anything else
        // is a violation.
        if (length != 65 || data[0] != 0)
        {
            ++m_Violations;
            return -1;
        }
        body = QByteArray(reinterpret_cast<const char*>(data) + 1, 64);
        m_HostReports.push_back(body);
        // The handler is copied under the lock and called after it is released, so it can call
        // SendReport or other bus methods without deadlocking on m_Lock.
        handler = m_HostWriteHandler;
    }
    if (handler)
        handler(body);
    return 65;
}

int TSimHidBus::HandleRead(const std::shared_ptr<THandleState>& state, uint8_t* buffer, size_t length, int timeoutMs)
{
    std::unique_lock lock(m_Lock);
    if (!state->open)
    {
        ++m_Violations;
        return -1;
    }
    // A negative timeout is treated as 0, which makes this a poll. The predicate ends the wait
    // early on data, close or unplug.
    m_Arrived.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                       [&] { return state->dead || !state->open || !state->queue.empty(); });
    if (state->dead || !state->open)
        return -1;
    if (state->queue.empty())
        return 0;
    const QByteArray report = state->queue.front();
    state->queue.pop_front();
    // A buffer shorter than the report receives only its first bytes; the rest of that report is
    // lost.
    const size_t count = std::min<size_t>(length, static_cast<size_t>(report.size()));
    std::memcpy(buffer, report.constData(), count);
    return static_cast<int>(count);
}

void TSimHidBus::HandleClose(const std::shared_ptr<THandleState>& state)
{
    {
        std::lock_guard lock(m_Lock);
        if (!state->open)
            return;
        state->open = false;
        // Leaving m_Handles stops further reports into this queue and lowers LiveHandles. The
        // notify then wakes a reader blocked on this state.
        m_Handles.erase(std::remove(m_Handles.begin(), m_Handles.end(), state), m_Handles.end());
    }
    m_Arrived.notify_all();
}

void TSimHidBus::Unplug()
{
    {
        std::lock_guard lock(m_Lock);
        m_Plugged = false;
        for (const auto& handle : m_Handles)
        {
            // Only handles that exist now are marked dead. Replug does not revive them, so the
            // program must open again.
            handle->dead = true;
            handle->queue.clear();
        }
    }
    m_Arrived.notify_all();
}

void TSimHidBus::Replug()
{
    std::lock_guard lock(m_Lock);
    m_Plugged = true;
}

void TSimHidBus::SetRefuseOpen(bool refuse)
{
    std::lock_guard lock(m_Lock);
    m_RefuseOpen = refuse;
}

void TSimHidBus::RefuseNthOpen(int n)
{
    std::lock_guard lock(m_Lock);
    m_RefuseCountdown = n;
}

void TSimHidBus::AddOtherDevice(const QString& path, uint16_t vendorId, uint16_t productId)
{
    std::lock_guard lock(m_Lock);
    THIDDeviceEntry entry;
    entry.Path = path;
    entry.VendorId = vendorId;
    entry.ProductId = productId;
    m_OtherDevices.push_back(entry);
}

int TSimHidBus::LiveHandles() const
{
    std::lock_guard lock(m_Lock);
    return static_cast<int>(m_Handles.size());
}

int TSimHidBus::TotalOpens() const
{
    std::lock_guard lock(m_Lock);
    return m_TotalOpens;
}

int TSimHidBus::Violations() const
{
    std::lock_guard lock(m_Lock);
    return m_Violations;
}

std::vector<std::chrono::steady_clock::time_point> TSimHidBus::EnumerateTimes() const
{
    std::lock_guard lock(m_Lock);
    return m_EnumerateTimes;
}

std::vector<QByteArray> TSimHidBus::HostReports() const
{
    std::lock_guard lock(m_Lock);
    return m_HostReports;
}

void TSimHidBus::ClearHostReports()
{
    std::lock_guard lock(m_Lock);
    m_HostReports.clear();
}

bool TSimHidBus::Plugged() const
{
    std::lock_guard lock(m_Lock);
    return m_Plugged;
}
