#pragma once

#include <QString>

#include <chrono>
#include <cstdint>

// Records and enumerations shared by the classes of the device link.

// How a channel cuts its received bytes into items.
enum TSplitMode
{
    smLog,        // item ends at CR
    smStatus,     // item is the text between "{" and "}"
    smData,       // item ends at CR LF "OK" CR LF (answer) or CR LF "ERROR" CR LF (failure)
    smInformation // item ends at ETX (0x03)
};

// Channel indexes of the two slots; frames for any other index are dropped by the connector.
inline constexpr uint16_t DataChannelIndex = 6;
inline constexpr uint16_t InformationChannelIndex = 10;

// Connection settings handed from the main window through the connection manager to the
// connector's Open. Which fields a transport uses is up to the transport; USB uses none.
struct TConnectorConfig
{
    QString ServerAddress;
    uint32_t ServerPort = 0;
    uint32_t OwnIdentifier = 0;
    uint32_t ModuleIdentifier = 0;
    QString PartnerIdentifier;
    QString GroupIdentifier;
    QString OwnMacAddress;
    QString ModuleMacAddress;
    QString SimIdentifier;
    QString ModuleIpAddress;
};

// Intervals of the connector base loop.
struct TConnectorTiming
{
    std::chrono::milliseconds inactiveSleep{100}; // pause of a pass while the connection is not wanted
    std::chrono::milliseconds stopWait{3000};     // DoBeforeDestroy waits at most this long for the loop
};

// Intervals of a slot thread.
struct TSlotTiming
{
    std::chrono::milliseconds stopWait{3000}; // destruction waits at most this long for the loop
};
