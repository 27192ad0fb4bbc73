#pragma once

#include <QString>

enum TLogType
{
    ltInfo,
    ltWarning,
    ltError,
    ltDebug,
    ltEvent,
    ltDebug2 // used by the registry tool only
};

// The type's name without its "lt" prefix, cut or padded to 6 characters.
QString LogTypeText(TLogType type);
