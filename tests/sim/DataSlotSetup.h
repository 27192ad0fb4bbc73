#pragma once

#include "connection/TConnector.h"
#include "connection/TDataSlot.h"
#include "support/Pump.h"

#include <chrono>
#include <functional>
#include <memory>

// Short timings for every wait of the device link, so the tests run in moments.
inline TDataSlotTiming FastDataSlotTiming()
{
    using std::chrono::milliseconds;
    TDataSlotTiming timing;
    timing.createTimeOutTable = milliseconds(400);
    timing.createTimeOutOther = milliseconds(400);
    timing.createTimeOutWaiting = milliseconds(200);
    timing.timeOutTable = milliseconds(400);
    timing.timeOutOther = milliseconds(400);
    timing.timeOutWaitingUSB = milliseconds(200);
    timing.timeOutWaitingOther = milliseconds(300);
    timing.connectorPoll = milliseconds(5);
    timing.afterJobSleep = milliseconds(2);
    timing.idleSleep = milliseconds(5);
    timing.readPoll = milliseconds(2);
    timing.waitingRequestSettle = milliseconds(10);
    timing.waitingPoll = milliseconds(2);
    timing.waitingClearDelay = milliseconds(20);
    timing.lateAnswerSettle = milliseconds(20);
    timing.clearPoll = milliseconds(1);
    timing.slot.stopWait = milliseconds(3000);
    return timing;
}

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
