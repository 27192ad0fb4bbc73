#pragma once

#include "sim/SimWait.h"
#include "sim/TSimUdpModule.h"
#include "transports/TUDPClient.h"

#include <QUdpSocket>

#include <atomic>
#include <chrono>
#include <memory>

// A clock the test moves forward by hand; it runs on with real time in between, so the loops that
// read it see time pass as usual.
class TFakeClock
{
public:
    TUDPTiming::TClock Clock() const
    {
        auto offset = m_Offset;
        return [offset] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(offset->load()); };
    }
    void Advance(std::chrono::milliseconds step) { *m_Offset += step.count(); }

private:
    std::shared_ptr<std::atomic<long long>> m_Offset = std::make_shared<std::atomic<long long>>(0);
};

// Short waits for every loop; the long intervals stay as they are and the fake clock jumps them.
inline TUDPTiming ShortUdpTiming(const TFakeClock& clock)
{
    TUDPTiming timing;
    timing.readTimeout = std::chrono::milliseconds(20);
    timing.bindRetrySleep = std::chrono::milliseconds(20);
    timing.stopWait = std::chrono::milliseconds(2000);
    timing.clock = clock.Clock();
    return timing;
}

// A UDP port on loopback that is free now, with the next port free as well.
inline uint16_t FreePortPair()
{
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        QUdpSocket first;
        QUdpSocket second;
        if (first.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress) && first.localPort() < 65535 &&
            second.bind(QHostAddress::AnyIPv4, first.localPort() + 1, QAbstractSocket::DontShareAddress))
            return first.localPort();
    }
    return 0;
}
