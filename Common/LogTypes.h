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

// What the banner of the main program's logs tells of the program: its version, its folders and
// the PC's MAC address (TApplicationManager::LogProgram).
struct TLogProgram
{
    QString version;
    QString commonAppdataPath;
    QString appdataPath;
    QString macAddress;
};
