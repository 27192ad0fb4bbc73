// The 24-byte frame window: any byte stream is safe, and every frame it accepts is well formed.
#include "connection/TConnector.h"

#include <cstddef>
#include <cstdint>

namespace
{
class TFuzzConnector : public TConnector
{
public:
    void Write(uint16_t, const QByteArray&) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFuzzConnector connector;
    for (size_t i = 0; i < size; ++i)
    {
        uint16_t index = 0;
        QByteArray payload;
        if (connector.CheckIncomingData(data[i], index, payload) && payload.size() > TConnector::FramePayloadSize)
            __builtin_trap();
    }
    return 0;
}
