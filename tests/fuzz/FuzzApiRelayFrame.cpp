// API relay frames: any received stream, cut into reads anywhere, gives frames that hold a channel
// name and no marker, and every byte is either in a frame, dropped or still waiting; a text built
// into a frame is read back as it was.
#include "transports/TApiRelayFrame.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    const int chunk = data[0] % 61 + 1;
    const qsizetype cap = 16 + data[0] * 4;

    ApiRelayFrame::TSplitter splitter(cap);
    qsizetype accounted = 0;
    for (qsizetype at = 0; at < input.size(); at += chunk)
    {
        qsizetype dropped = 0;
        for (const QByteArray& frame : splitter.Feed(input.mid(at, chunk), dropped))
        {
            if (frame.size() < ApiRelayFrame::ChannelLength || !ApiRelayFrame::IsFrameable(frame) ||
                frame.size() + 4 > cap)
                __builtin_trap();
            accounted += frame.size() + 4;
        }
        if (dropped < 0 || splitter.Pending() > cap + chunk)
            __builtin_trap();
        accounted += dropped;
    }
    if (accounted + splitter.Pending() != input.size())
        __builtin_trap();

    const QString text = "CM" + QString::fromUtf8(input);
    const QByteArray built = ApiRelayFrame::Build(text);
    if (ApiRelayFrame::IsFrameable(text.toUtf8()))
    {
        ApiRelayFrame::TSplitter reader(built.size());
        qsizetype dropped = 0;
        const QList<QByteArray> frames = reader.Feed(built, dropped);
        if (frames.size() != 1 || frames[0] != text.toUtf8() || dropped != 0)
            __builtin_trap();
    }
    return 0;
}
