#pragma once

#include <QByteArray>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A TCP server on loopback for one client at a time, run by a thread of its own; the simulated
// relays build on it. A new connection replaces the one before. What the derived class queues goes
// out in the order queued; for the fault tests a packet can be written in two pieces (split at a
// given offset) with a pause between them, and stray bytes can go before it.
class TSimTcpServer
{
public:
    virtual ~TSimTcpServer();

    TSimTcpServer(const TSimTcpServer&) = delete;
    TSimTcpServer& operator=(const TSimTcpServer&) = delete;

    uint16_t Port() const { return m_Port.load(); }
    // Closes the client's connection (the relay goes away under it).
    void DropConnection();
    // Refuses connections while set: each is closed at once.
    void SetRefuseConnections(bool refuse);
    // While set, no connection is accepted and the system's queue of connections waiting to be
    // accepted is kept full, so a client's connect stays in progress (the system drops its requests
    // and the client's system sends them again later). Cleared, the next request gets through and the
    // connect completes. A connected client is served on meanwhile.
    void HoldConnections(bool hold);
    // The hold has taken effect: a new connect stays in progress.
    bool Holding() const { return m_Holding.load(); }
    int Connections() const { return m_Connections.load(); }
    bool HasClient() const { return m_HasClient.load(); }
    // Bytes written to the client as they are.
    void SendRaw(const QByteArray& bytes);
    // Each packet from now on is written in two pieces, the first of splitAt(n) bytes for the nth
    // packet (0 or the whole packet: one piece).
    void SetSplit(std::function<int(int packet, int size)> splitAt);
    // Bytes written before each packet from now on (empty: none).
    void SetGarbage(std::function<QByteArray(int packet)> garbage);

protected:
    TSimTcpServer();
    // Starts the thread; the derived class calls it at the end of its constructor.
    void StartServer();
    // Stops the thread; the derived class calls it first in its destructor.
    void StopServer();

    // Bytes from the client; on the server thread, without the server's lock.
    virtual void OnBytes(const QByteArray& bytes) = 0;
    // A new client is connected; on the server thread.
    virtual void OnConnected() {}

    // Queues one packet for the client (split and garbage apply).
    void QueuePacket(const QByteArray& packet);

private:
    struct TOutgoing
    {
        QByteArray bytes;
        bool packet = false;
    };

    void Run();

    std::thread m_Thread;
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_Ready{false};
    std::atomic<uint16_t> m_Port{0};
    std::atomic<bool> m_DropRequested{false};
    std::atomic<bool> m_Refuse{false};
    std::atomic<bool> m_HoldRequested{false};
    std::atomic<bool> m_Holding{false};
    std::atomic<int> m_Connections{0};
    std::atomic<bool> m_HasClient{false};

    std::mutex m_Lock; // guards the fields below
    std::deque<TOutgoing> m_Outgoing;
    std::function<int(int, int)> m_SplitAt;
    std::function<QByteArray(int)> m_Garbage;
    int m_Packets = 0;
};
