// VORNMon messages: any received stream, cut anywhere, is split into messages that are either read
// or refused without reading past them; and module bytes built into a message are read back as
// they were.
#include "Common/TBase64Encoder.h"
#include "transports/TVORNMonMessage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const TVORNMonConstants constants;
    const QByteArray input(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    const int chunk = data[0] % 61 + 1;

    VORNMonMessage::TSplitter splitter(4096);
    for (qsizetype at = 0; at < input.size(); at += chunk)
    {
        qsizetype dropped = 0;
        for (const QByteArray& message : splitter.Feed(input.mid(at, chunk), dropped))
        {
            VORNMonMessage::TMessage parsed;
            QString error;
            if (VORNMonMessage::Parse(message, constants, parsed, error) && parsed.session.size() != 8)
                __builtin_trap();
        }
    }

    const uint16_t counter = static_cast<uint16_t>(data[0] * 257);
    for (const QString& item : VORNMonMessage::DataItems(input))
    {
        QByteArray message = VORNMonMessage::Build(item, counter, "0A1B2C3D", constants, data[0]);
        message.chop(2);
        VORNMonMessage::TMessage parsed;
        QString error;
        if (!VORNMonMessage::Parse(message, constants, parsed, error) || parsed.counter != counter ||
            parsed.session != "0A1B2C3D")
            __builtin_trap();
        const QByteArray piece = TBase64Encoder::DecodeBytes(VORNMonMessage::Value(parsed.items, "REM").toLatin1());
        if (piece.size() > VORNMonMessage::MaxDataPiece || !input.contains(piece))
            __builtin_trap();
    }
    return 0;
}
