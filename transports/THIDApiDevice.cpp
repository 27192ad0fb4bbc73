/*
 * Adapts hidapi to the THIDDevice and THIDDeviceFactory interfaces. The factory initialises the
 * library once per process. Enumerate copies each found device into a THIDDeviceEntry, turning the
 * path and the wide descriptor strings into QStrings. Open wraps the opened handle in a
 * THIDApiDevice that owns it, and the device closes that handle when destroyed. Once closed, every
 * device call answers -1 or "closed".
 */
#include "transports/THIDApiDevice.h"

#include <hidapi/hidapi.h>

#include <mutex>

namespace
{
QString FromWide(const wchar_t* text)
{
    // A null pointer becomes an empty QString instead of being read.
    return text ? QString::fromWCharArray(text) : QString();
}

class THIDApiDevice : public THIDDevice
{
public:
    explicit THIDApiDevice(hid_device* device) : m_Device(device) {}
    ~THIDApiDevice() override { Close(); }

    int Write(const uint8_t* data, size_t length) override { return m_Device ? hid_write(m_Device, data, length) : -1; }

    int Read(uint8_t* buffer, size_t length, int timeoutMs) override
    {
        return m_Device ? hid_read_timeout(m_Device, buffer, length, timeoutMs) : -1;
    }

    void Close() override
    {
        if (m_Device)
        {
            hid_close(m_Device);
            // Clearing the pointer makes a second Close, including the one in the destructor, do
            // nothing.
            m_Device = nullptr;
        }
    }

    bool IsOpen() const override { return m_Device != nullptr; }

    QString LastError() const override { return m_Device ? FromWide(hid_error(m_Device)) : QString("closed"); }

private:
    hid_device* m_Device;
};

std::once_flag g_InitOnce;
} // namespace

THIDApiDeviceFactory::THIDApiDeviceFactory()
{
    // call_once runs hid_init only once, even when several factories are built on different
    // threads.
    std::call_once(g_InitOnce, [] { hid_init(); });
}

std::vector<THIDDeviceEntry> THIDApiDeviceFactory::Enumerate(uint16_t vendorId, uint16_t productId)
{
    std::vector<THIDDeviceEntry> result;
    hid_device_info* list = hid_enumerate(vendorId, productId);
    for (hid_device_info* info = list; info; info = info->next)
    {
        THIDDeviceEntry entry;
        entry.Path = QString::fromLocal8Bit(info->path);
        entry.VendorId = info->vendor_id;
        entry.ProductId = info->product_id;
        entry.ReleaseNumber = info->release_number;
        entry.ManufacturerString = FromWide(info->manufacturer_string);
        entry.ProductString = FromWide(info->product_string);
        entry.SerialNumberString = FromWide(info->serial_number);
        result.push_back(entry);
    }
    // The list is freed only after every field has been copied into the entry, because the
    // entries' strings point into it.
    hid_free_enumeration(list);
    return result;
}

std::unique_ptr<THIDDevice> THIDApiDeviceFactory::Open(const QString& path)
{
    hid_device* device = hid_open_path(path.toLocal8Bit().constData());
    if (!device)
        return nullptr;
    return std::make_unique<THIDApiDevice>(device);
}
