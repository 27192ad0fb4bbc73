#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace SimWait
{
// Polls condition every 2 ms until it holds or timeout has passed; returns its last value. The
// default patience is generous: a loaded machine may take seconds for a local round trip.
inline bool Until(const std::function<bool()>& condition,
                  std::chrono::milliseconds timeout = std::chrono::milliseconds(10000))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
} // namespace SimWait
