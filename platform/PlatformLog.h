#pragma once

#include <QString>

// The logger lives above this library; platform code reports through this hook, which the
// logger installs when it is created. Until then lines go to standard error.
namespace PlatformLog
{
enum class Level
{
    Info,
    Warning,
    Error,
    Debug
};

using Sink = void (*)(Level level, const QString& sender, const QString& text);

void SetSink(Sink sink);
void Write(Level level, const QString& sender, const QString& text);
} // namespace PlatformLog
