#pragma once

#include "connection/TConnectionManager.h"
#include "connection/TConnector.h"
#include "connection/TDataSlot.h"

#include <chrono>

// Short timings for every wait of the device link, so the tests run in moments.

inline TConnectorTiming FastConnectorTiming()
{
    TConnectorTiming timing;
    timing.inactiveSleep = std::chrono::milliseconds(5);
    timing.stopWait = std::chrono::milliseconds(2000);
    return timing;
}

// The data slot's short pauses and polls; a request waits 5 s for its answer, which a simulated module
// gives at once and a process left without a core for a while on a loaded machine still meets. A test
// whose outcome is a request's time-out takes TimingOutDataSlotTiming.
inline TDataSlotTiming FastDataSlotTiming()
{
    using std::chrono::milliseconds;
    TDataSlotTiming timing;
    timing.createTimeOutTable = milliseconds(5000);
    timing.createTimeOutOther = milliseconds(5000);
    timing.createTimeOutWaiting = milliseconds(5000);
    timing.timeOutTable = milliseconds(5000);
    timing.timeOutOther = milliseconds(5000);
    timing.timeOutWaitingUSB = milliseconds(5000);
    timing.timeOutWaitingOther = milliseconds(5000);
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

// The fast timings with short request time-outs, for a test whose module stays silent.
inline TDataSlotTiming TimingOutDataSlotTiming()
{
    using std::chrono::milliseconds;
    TDataSlotTiming timing = FastDataSlotTiming();
    timing.createTimeOutTable = milliseconds(400);
    timing.createTimeOutOther = milliseconds(400);
    timing.createTimeOutWaiting = milliseconds(200);
    timing.timeOutTable = milliseconds(400);
    timing.timeOutOther = milliseconds(400);
    timing.timeOutWaitingUSB = milliseconds(200);
    timing.timeOutWaitingOther = milliseconds(300);
    return timing;
}

inline TConnectionManagerTiming FastManagerTiming()
{
    using std::chrono::milliseconds;
    TConnectionManagerTiming timing;
    timing.loopInterval = milliseconds(10);
    timing.jobPoll = milliseconds(2);
    timing.identifyPoll = milliseconds(1);
    timing.stopPoll = milliseconds(10);
    timing.stopWait = milliseconds(3000);
    timing.lastPassWait = milliseconds(5000);
    // The stop command of a USB disconnect is never read back: its wait always runs out.
    timing.stopCommandWait = milliseconds(20);
    // A test that looks at the firmware's notice sets a wait of its own.
    timing.firmwareRestartWait = milliseconds(0);
    // A test of a silent module sets its own deadlines.
    timing.dataSlot = FastDataSlotTiming();
    timing.informationSlot.poll = milliseconds(5);
    timing.informationSlot.newChannelSleep = milliseconds(5);
    timing.informationSlot.slot.stopWait = milliseconds(3000);
    return timing;
}
