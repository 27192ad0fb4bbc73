// Channel splitting in every split mode: deliveries of any bytes in any sizes never break the
// channel, and the buffers stay within their bound.
#include "connection/TChannel.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const auto mode = static_cast<TSplitMode>(data[0] % 4);
    const size_t chunk = 1 + data[1] % 40;
    auto channel = TChannel::Create(6, mode, nullptr);
    QString item;
    for (size_t pos = 2; pos < size; pos += chunk)
    {
        const size_t n = std::min(chunk, size - pos);
        channel->GetDataFromConnector(6,
                                      QByteArray(reinterpret_cast<const char*>(data + pos), static_cast<qsizetype>(n)));
        while (channel->Read(item))
        {
        }
    }
    return 0;
}
