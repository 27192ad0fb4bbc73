#pragma once

#include "connection/Types.h"
#include "platform/TThread.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class TChannel;

// Base of every transport: a thread that, while the connection is wanted (Active), reads what the
// transport has received (ReadDataFromUnderLayer, only while IsConnected) and keeps the
// connection alive (MaintainConnection). Received payloads go to the channel registered under the
// frame's index (DispatcheOnReceiveEvent).
//
// State seen by the connection manager: IsConnected, ConnectionFailed (reading clears it) and
// Blocked (a relay refused the module). Open/Close switch Active; Write sends a message on a
// channel index and may be called from any thread.
//
// Link frame (24 bytes): 0x55 0xAA, counter, payload length (0..16), channel index (2 bytes,
// little-endian), 16 payload bytes padded with zeros, CRC-16-CCITT (initial 0) over bytes 0..21,
// low byte first. Longer messages travel as consecutive frames of 16 payload bytes.
//
// Lifetime: held by std::shared_ptr by its owner. A derived class starts the thread (Start) at the
// end of its constructor and calls DoBeforeDestroy first thing in its destructor, so the loop has
// ended before the derived parts go away.
class TConnector : public TThread
{
public:
    static constexpr int FrameSize = 24;
    static constexpr int FramePayloadSize = 16;
    static constexpr uint8_t FrameMarker0 = 0x55;
    static constexpr uint8_t FrameMarker1 = 0xAA;

    explicit TConnector(const TConnectorTiming& timing = {});
    ~TConnector() override;

    // True while the transport can carry data.
    virtual bool IsConnected() const { return false; }
    // Returns whether the transport reported a broken connection, and clears the report.
    virtual bool ConnectionFailed();
    // Sets the report; when true the connection is closed.
    void SetConnectionFailed(bool value);
    // A relay transport reports that the server refused the module.
    virtual bool Blocked() const { return false; }
    // A relay transport has reached its server and waits for the module behind it.
    virtual bool ServerReached() const { return false; }
    // Where the last open tries to reach: the address and port the transport sends to (the module's
    // own over a direct link, the relay server's over a relay); empty when there is none to name
    // (USB). The user reads it when a connect gets no answer.
    QString Destination() const;
    // "host:port", an IPv6 address in brackets.
    static QString HostAndPort(const QString& host, uint32_t port);

    QUuid Identifier() const { return m_Identifier; }
    bool DoTerminate() const { return m_DoTerminate.load(); }
    bool Active() const { return m_Active.load(); }
    // Name of a language constant the transport wants shown as connect-progress detail; reading
    // returns it and clears it.
    QString CustomProgressbarTextConst();

    // Stops the loop; waits a bounded time (timing stopWait). Safe to call more than once.
    virtual void DoBeforeDestroy();
    virtual void Open(const TConnectorConfig& connectorConfig);
    virtual void Close();
    // Sends data to the module on channel index. Must be safe to call from several threads.
    virtual void Write(uint16_t index, const QByteArray& data) = 0;

    // Feeds one received byte to the frame check (a sliding 24-byte window). Returns true, with
    // the channel index and payload, when the byte completed a valid frame. One thread at a time.
    bool CheckIncomingData(uint8_t value, uint16_t& index, QByteArray& data);
    // Hands a payload to the channel registered under index; dropped when none is or while not
    // connected.
    void DispatcheOnReceiveEvent(uint16_t index, const QByteArray& data);

    // Channel register (weak references: the slots own their channels). Registering a channel
    // replaces any other channel with the same index.
    void RegisterChannel(const std::shared_ptr<TChannel>& channel);
    // Removes the entry of index when it refers to channel (or has expired).
    void UnregisterChannel(const TChannel* channel);
    std::shared_ptr<TChannel> RegisteredChannel(uint16_t index) const;

    // Builds one link frame; length is at most FramePayloadSize.
    static std::array<uint8_t, FrameSize> BuildFrame(uint8_t counter, uint16_t index, const char* payload, int length);

protected:
    void Execute() override;
    // Reads what the transport has received; called while active and connected.
    virtual void ReadDataFromUnderLayer() {}
    // Re-opens, tests or times out the connection; called on every pass while active.
    virtual void MaintainConnection() {}
    void SetCustomProgressbarTextConst(const QString& name);
    void SetDestination(const QString& destination);

    const TConnectorTiming m_Timing;
    std::atomic<bool> m_Active{false};
    std::atomic<bool> m_ConnectionFailed{false};
    // Available to the transports; guards m_CustomProgressbarTextConst and m_Destination.
    mutable std::mutex m_CriticalSection;

private:
    const QUuid m_Identifier;
    // The last FrameSize bytes received, each kept twice (at m_InStart - 1 and FrameSize further on), so
    // that the window starting at m_InStart is contiguous without moving the bytes for each new one.
    std::array<uint8_t, 2 * FrameSize> m_InBuffer{};
    int m_InStart = 0;
    QString m_CustomProgressbarTextConst;
    QString m_Destination;
    mutable std::mutex m_ChannelsLock;
    std::map<uint16_t, std::weak_ptr<TChannel>> m_Channels;
};
