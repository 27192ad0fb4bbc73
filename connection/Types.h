#pragma once

#include <QString>

#include <any>
#include <chrono>
#include <cstdint>
#include <type_traits>
#include <utility>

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
// connector's Open. Each transport has a record of its own (the direct UDP link the module's
// address, a relay its server and identifiers); this holds one such record, and a connector takes
// out the record of its own type. USB uses none.
class TConnectorConfig
{
public:
    TConnectorConfig() = default;
    template <class T>
    requires(!std::is_same_v<std::decay_t<T>, TConnectorConfig>) TConnectorConfig(T config)
        : m_Config(std::move(config))
    {
    }

    // The record when it is of type T, else none.
    template <class T> const T* Get() const { return std::any_cast<T>(&m_Config); }
    bool IsEmpty() const { return !m_Config.has_value(); }

private:
    std::any m_Config;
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
