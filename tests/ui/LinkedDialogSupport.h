#pragma once

#include "connection/TConnectionManager.h"
#include "support/FastTimings.h"
#include "support/Pump.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>

// For dialog tests over a link to the simulated module.
namespace LinkedDialog
{
// The fast timings with answer deadlines a loaded machine keeps (the simulated module answers what
// these tests expect an answer to).
inline TConnectionManagerTiming Timing()
{
    using std::chrono::milliseconds;
    TConnectionManagerTiming timing = FastManagerTiming();
    TDataSlotTiming& slot = timing.dataSlot;
    slot.createTimeOutTable = slot.createTimeOutOther = slot.timeOutTable = slot.timeOutOther = milliseconds(5000);
    slot.createTimeOutWaiting = slot.timeOutWaitingUSB = slot.timeOutWaitingOther = milliseconds(1000);
    return timing;
}

// Runs the event loop (a dialog's timers among it) and the workers' synchronised calls until
// condition holds.
inline bool RunUntil(const std::function<bool()>& condition)
{
    return PumpUntil([&] {
        QCoreApplication::processEvents();
        return condition();
    });
}
} // namespace LinkedDialog
