// The YUX packet scanner: any stream of packets (blocks the fuzzer writes, encrypted under the
// session key, with stray bytes between them), cut into chunks of any size, yields messages no
// longer than one declared length, and the frame scan of a message never reads past it.
#include "transports/TYuxPacket.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int chunk = data[0] % 37 + 1;
    const YuxPacket::TKey key = YuxPacket::SessionKey(TYuxConstants{}.handshakeKey, 0);
    QByteArray stream;
    for (size_t at = 1; at + 17 <= size; at += 17)
    {
        // Up to three stray bytes, "{" and "}" among them, then one packet.
        for (int i = 0; i < data[at] % 4; ++i)
            stream.append(i % 2 ? '}' : '{');
        YuxPacket::TBlock block{};
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = data[at + 1 + i];
        block[0] = YuxPacket::BlockStart;
        block[15] = YuxPacket::BlockEnd;
        stream += YuxPacket::Encrypt(block, key);
    }
    YuxPacket::TScanner scanner;
    scanner.SetKey(key);
    scanner.SetIdentifiers(0, 0);
    std::vector<YuxPacket::TEvent> events;
    for (qsizetype at = 0; at < stream.size(); at += chunk)
        scanner.Feed(stream.mid(at, chunk), events);
    for (const YuxPacket::TEvent& event : events)
    {
        if (event.kind != YuxPacket::TEvent::Message)
            continue;
        if (event.message.size() > 255)
            __builtin_trap();
        if (YuxPacket::FramePayloads(event.message).size() > event.message.size())
            __builtin_trap();
    }
    return 0;
}
