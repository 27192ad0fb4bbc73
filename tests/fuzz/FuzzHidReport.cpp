// USB report unpacking: a device that returns arbitrary 64-byte reports (and arbitrary read sizes)
// never makes the connector read past what arrived, and every payload it hands to the data channel
// is cut by the channel without fault.
#include "connection/TChannel.h"
#include "platform/THIDDevice.h"
#include "transports/THIDConnector.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
// Serves the fuzz input as a sequence of reads: a size byte (how much the read returns) and the
// bytes of the report.
class TFuzzDevice : public THIDDevice
{
public:
    // drained is set once the input is used up; the flag outlives the device (the connector may
    // free a device and open another while the input is read).
    TFuzzDevice(const uint8_t* data, size_t size, std::shared_ptr<std::atomic<bool>> drained)
        : m_Drained(std::move(drained)), m_Data(data), m_Size(size)
    {
    }
    int Write(const uint8_t*, size_t length) override { return static_cast<int>(length); }
    int Read(uint8_t* buffer, size_t length, int) override
    {
        if (m_Position >= m_Size)
        {
            *m_Drained = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 0;
        }
        const size_t wanted = std::min<size_t>(length, m_Data[m_Position++] % (length + 1));
        const size_t n = std::min(wanted, m_Size - m_Position);
        std::memset(buffer, 0, length);
        std::memcpy(buffer, m_Data + m_Position, n);
        m_Position += n;
        return static_cast<int>(wanted);
    }
    void Close() override {}
    bool IsOpen() const override { return true; }
    QString LastError() const override { return {}; }

private:
    std::shared_ptr<std::atomic<bool>> m_Drained;
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

class TFuzzFactory : public THIDDeviceFactory
{
public:
    TFuzzFactory(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    std::vector<THIDDeviceEntry> Enumerate(uint16_t vendorId, uint16_t productId) override
    {
        THIDDeviceEntry entry;
        entry.Path = "fuzz";
        entry.VendorId = vendorId;
        entry.ProductId = productId;
        return {entry};
    }
    std::unique_ptr<THIDDevice> Open(const QString&) override
    {
        // The first handle is the read handle; the write handle gets an empty input.
        const bool first = m_Opened == 0;
        ++m_Opened;
        return std::make_unique<TFuzzDevice>(first ? m_Data : nullptr, first ? m_Size : 0,
                                             first ? m_Drained : std::make_shared<std::atomic<bool>>(false));
    }
    // The read handle has served the whole input.
    bool Drained() const { return m_Drained->load(); }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    int m_Opened = 0;
    const std::shared_ptr<std::atomic<bool>> m_Drained = std::make_shared<std::atomic<bool>>(false);
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto factory = std::make_shared<TFuzzFactory>(data, size);
    THIDTiming timing;
    timing.readTimeout = std::chrono::milliseconds(1);
    timing.readErrorSleep = std::chrono::milliseconds(0);
    timing.retrySleep = std::chrono::milliseconds(1);
    auto connector = std::make_shared<THIDConnector>(factory, timing);
    auto channel = TChannel::Create(6, smData, connector);
    connector->Open(TConnectorConfig{});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    QString item;
    while (std::chrono::steady_clock::now() < deadline && !factory->Drained())
    {
        while (channel->Read(item))
        {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    connector->Close();
    connector->DoBeforeDestroy();
    return 0;
}
