#pragma once

#include "connection/TConnector.h"
#include "sim/TSimCommandModule.h"
#include "support/FastTimings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A transport without the HID layer: requests written on the data channel (6) go straight to a
// simulated command module, and its replies come back through the connector's own thread (only
// while it is active and connected, as a real transport reads). Items on the information channel
// (10) can be pushed by the test. The link can be refused, lost (Unplug) and refused by a relay
// (Blocked).
class TSimInProcessConnector : public TConnector
{
public:
    explicit TSimInProcessConnector(std::shared_ptr<TSimCommandModule> module,
                                    const TConnectorTiming& timing = FastConnectorTiming());
    ~TSimInProcessConnector() override;

    bool IsConnected() const override { return m_IsConnected.load(); }
    bool Blocked() const override { return m_Blocked.load(); }
    void Open(const TConnectorConfig& connectorConfig) override;
    void Close() override;
    void Write(uint16_t index, const QByteArray& data) override;

    // The device goes away: the connection breaks and is reported as failed; no open succeeds
    // until Replug.
    void Unplug();
    void Replug();
    void SetBlocked(bool blocked) { m_Blocked = blocked; }
    void PushInformation(const QString& text);
    // While held, every Write waits before it hands its bytes on (a slow transport).
    void HoldWrites(bool hold);
    int HeldWrites() const { return m_HeldWrites.load(); }
    // A slow relay: a request for which delay gives a time reaches the module that much later (the
    // requests behind it wait their turn); a close loses what is still on its way.
    void SetTransitDelay(std::function<std::chrono::milliseconds(const QString& request)> delay);

    int Opens() const { return m_Opens.load(); }
    int Closes() const { return m_Closes.load(); }
    // Threads that wrote each request, in order (for checks of who talks to the module).
    std::vector<std::pair<QString, std::thread::id>> WrittenRequests() const;
    std::shared_ptr<TSimCommandModule> Module() const { return m_Module; }

protected:
    void ReadDataFromUnderLayer() override;
    void MaintainConnection() override;

private:
    struct TPending
    {
        uint16_t index;
        QByteArray bytes;
        std::chrono::steady_clock::time_point due;
    };

    // The module answers requests; the replies wait in m_Pending for their time.
    void HandOn(const QStringList& requests);

    const std::shared_ptr<TSimCommandModule> m_Module;
    std::atomic<bool> m_IsConnected{false};
    std::atomic<bool> m_Blocked{false};
    std::atomic<bool> m_Unplugged{false};
    std::atomic<int> m_Opens{0};
    std::atomic<int> m_Closes{0};
    std::atomic<int> m_HeldWrites{0};
    std::mutex m_HoldLock; // with m_HoldReleased: guards m_Hold
    std::condition_variable m_HoldReleased;
    bool m_Hold = false;
    mutable std::mutex m_Lock; // guards the members below
    QByteArray m_DataLine;
    std::deque<TPending> m_Pending;
    std::function<std::chrono::milliseconds(const QString&)> m_TransitDelay;
    std::deque<std::pair<QString, std::chrono::steady_clock::time_point>> m_InTransit;
    std::vector<std::pair<QString, std::thread::id>> m_Written;
};
