// Data datagrams of the direct UDP link: any datagram under any key either yields a text within its
// block or is refused; nothing reads past the datagram.
#include "transports/TUDPClient.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 16)
        return 0;
    const QByteArray key(reinterpret_cast<const char*>(data), 16);
    const QByteArray datagram(reinterpret_cast<const char*>(data) + 16, static_cast<qsizetype>(size - 16));
    QByteArray text;
    QString error;
    if (TUDPClient::UnpackDataDatagram(datagram, key, text, error) && text.size() + 4 > datagram.size() - 2)
        __builtin_trap();
    return 0;
}
