#pragma once

#include "transports/THIDConnector.h"

#include <chrono>

// Short timings for the USB connector's reads and scans, so the tests run in moments.
inline THIDTiming FastHidTiming()
{
    using std::chrono::milliseconds;
    THIDTiming timing;
    timing.readTimeout = milliseconds(20);
    timing.scanInterval = milliseconds(100);
    timing.readErrorSleep = milliseconds(50);
    timing.retrySleep = milliseconds(5);
    return timing;
}
