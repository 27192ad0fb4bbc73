/*
 * Routes platform log lines to a single sink held atomically; until a sink is set, sender and text
 * go to standard error without the level.
 */
#include "platform/PlatformLog.h"

#include <atomic>
#include <cstdio>

namespace
{
std::atomic<PlatformLog::Sink> g_Sink{nullptr};
}

void PlatformLog::SetSink(Sink sink)
{
    g_Sink.store(sink);
}

void PlatformLog::Write(Level level, const QString& sender, const QString& text)
{
    if (Sink sink = g_Sink.load())
    {
        sink(level, sender, text);
        return;
    }
    std::fprintf(stderr, "%s | %s\n", qUtf8Printable(sender), qUtf8Printable(text));
}
