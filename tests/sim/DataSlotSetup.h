#pragma once

#include "connection/TConnector.h"
#include "connection/TDataSlot.h"
#include "support/FastTimings.h"
#include "support/Pump.h"

#include <chrono>
#include <functional>
#include <memory>

// A data slot on the data channel, bound for good to one connector, in the connection mode that
// mode() tells (the slot asks it for its waiting-request time-out).
inline std::unique_ptr<TDataSlot> MakeBoundDataSlot(std::shared_ptr<TConnector> connector,
                                                    std::function<TConnectionMode()> mode,
                                                    const TDataSlotTiming& timing)
{
    TDataSlotLinks links;
    links.connectionMode = std::move(mode);
    links.disconnecting = [] { return false; };
    return std::make_unique<TDataSlot>(
        DataChannelIndex, smData, [connector] { return connector; }, links, timing);
}

// True once the slot has bound its channel and taken the connector's time-outs.
inline bool WaitForBinding(const TDataSlot& slot, const TDataSlotTiming& timing)
{
    return PumpUntil([&] { return slot.TimeOutInMsTable() == int(timing.timeOutTable.count()); });
}
