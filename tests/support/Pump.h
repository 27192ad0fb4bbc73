#pragma once

#include "platform/TThread.h"

#include <chrono>
#include <functional>

// Waits on the main thread, running the workers' synchronised calls, until condition holds.
inline bool PumpUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(8000))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        TThread::CheckSynchronize(2);
    }
    return true;
}

// Runs the workers' synchronised calls for a while.
inline void PumpFor(std::chrono::milliseconds duration)
{
    PumpUntil([] { return false; }, duration);
}
