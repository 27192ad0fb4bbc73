#pragma once

#include "platform/TThread.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Intervals every transport client shares. The clock is the time source of the protocol's
// intervals and failure tests; a test may hand in a clock it can move forward.
struct TTransportClientTiming
{
    using TClock = std::function<std::chrono::steady_clock::time_point()>;

    std::chrono::milliseconds readTimeout{100}; // longest wait of one pass of the client loop
    std::chrono::milliseconds sendWait{2000};   // longest wait of a writer for its bytes to go out
    std::chrono::milliseconds stopWait{3000};   // the stop waits this long before it logs and goes on waiting
    TClock clock;                               // empty: the steady clock
};

// Base of the transports' client threads. The thread owns the socket and is the only one that
// touches it: writers on other threads hand their bytes in through a locked queue and wait, a
// bounded time, for the thread to report how many went out. What the peer sends for the connector
// collects in a delivery buffer with a cap (the oldest bytes go, with a log line, when the
// connector falls that far behind). An exception in a pass is logged, the socket is rebuilt and
// the loop goes on, so one bad pass never leaves the transport dead.
//
// A final class calls StopAndJoin first thing in its destructor: the loop must have ended before
// the members it uses go away.
class TTransportClient : public TThread
{
public:
    ~TTransportClient() override;

    // Takes every byte waiting for the connector; false when there were none.
    bool Read(QByteArray& data);
    // Waits at most timeout for bytes to read.
    void WaitForData(std::chrono::milliseconds timeout);
    // Bytes dropped so far because the delivery buffer was full.
    qint64 DroppedBytes() const { return m_DroppedBytes.load(); }
    // The bytes waiting for the connector, left in place for Read.
    QByteArray Waiting() const;

protected:
    using TTime = std::chrono::steady_clock::time_point;

    // sender: the unit name in log senders ("YUX.Client"); deliveryCap: most bytes waiting for the
    // connector.
    TTransportClient(const QString& sender, qsizetype deliveryCap, const TTransportClientTiming& timing);

    // Asks the loop to stop and waits for it (bounded, logged; after the bound it keeps waiting, as
    // freeing members under a running loop would be worse). Safe to call more than once.
    void StopAndJoin();

    // One pass of the protocol (connect when due, handshakes, timers); on the client thread.
    virtual void Pass() = 0;
    // The socket to wait on (-1: none); after it had input, ReadSocket runs. WaitsForWrite: wait
    // until it can be written as well (a connect in progress).
    virtual int SocketDescriptor() const = 0;
    virtual bool WaitsForWrite() const { return false; }
    virtual void ReadSocket() = 0;
    // Sends bytes on the socket; the count that went out (0 on an error, which it logs).
    virtual qint64 SendOnSocket(const QByteArray& bytes) = 0;
    // After an exception in a pass: drop the socket, so the next pass makes a new one.
    virtual void RecoverSocket() = 0;
    // The loop has ended: close and free the socket, on the client thread.
    virtual void Finish() = 0;

    // Sends bytes from any thread, in the order of the calls: on the client thread at once, from
    // another thread through the queue, waiting at most sendWait. True when every byte went out.
    bool Send(const QByteArray& bytes);
    // Queued bytes not sent yet are dropped (a new connection must not carry them).
    void DropQueued();
    qsizetype QueuedSends();
    bool OnClientThread() const { return std::this_thread::get_id() == m_ClientThread.load(); }

    void Deliver(const QByteArray& bytes);
    void ClearDelivery();
    // Wakes the loop from its wait.
    void Wake();
    TTime Now() const;
    const QString& Sender() const { return m_Sender; }

    const TTransportClientTiming m_TransportTiming;

private:
    struct TSendEntry
    {
        QByteArray bytes;
        qint64 sent = -1; // -1: not yet handled
    };

    void Execute() final;
    void SendQueued();
    void WaitForInput();

    const QString m_Sender;
    const qsizetype m_DeliveryCap;
    int m_WakeHandle = -1; // eventfd that wakes the loop for queued sends and stop requests
    std::atomic<std::thread::id> m_ClientThread{};

    std::mutex m_SendLock;
    std::condition_variable m_SendDone;
    std::deque<std::shared_ptr<TSendEntry>> m_SendQueue;

    mutable std::mutex m_ReadCriticalSection; // guards m_ProcessDataBuffer
    std::condition_variable m_DataArrived;
    QByteArray m_ProcessDataBuffer;
    std::atomic<qint64> m_DroppedBytes{0};
};
