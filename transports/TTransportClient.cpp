/*
 * Runs the client thread's loop. Each round does one protocol pass and writes the queued sends. It
 * then waits in poll on the wake eventfd and the socket until input arrives or readTimeout ends,
 * and reads the socket. Other threads reach the loop only through two locked areas. In the send
 * queue, each entry carries its sent count back under m_SendLock and m_SendDone. The delivery
 * buffer is guarded by m_ReadCriticalSection and m_DataArrived. On stopping, what is still queued
 * is dropped, the socket is freed and any waiting reader is woken.
 */
#include "transports/TTransportClient.h"

#include "Common/TLogger.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

TTransportClient::TTransportClient(const QString& sender, qsizetype deliveryCap, const TTransportClientTiming& timing)
    : TThread(sender), m_TransportTiming(timing), m_Sender(sender), m_DeliveryCap(std::max<qsizetype>(deliveryCap, 1))
{
    m_WakeHandle = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without the eventfd the loop still runs, but a send queued during a wait is picked up only
    // when that wait ends.
    if (m_WakeHandle < 0)
        LogLine(ltError, "Create (" + m_Sender + ")", "No wake handle; the loop polls instead");
}

TTransportClient::~TTransportClient()
{
    StopAndJoin();
    if (m_WakeHandle >= 0)
        ::close(m_WakeHandle);
}

void TTransportClient::StopAndJoin()
{
    // There is nothing to stop when the thread never started.
    if (!Started())
        return;
    RequestStop();
    Wake();
    {
        // Writers waiting for the loop give up at once.
        std::lock_guard lock(m_SendLock);
    }
    // Taking and releasing m_SendLock first places this notify after any writer that was between
    // its check and its wait, so that writer's wake-up is not lost.
    m_SendDone.notify_all();
    TThread::StopAndJoin(m_TransportTiming.stopWait);
}

TTransportClient::TTime TTransportClient::Now() const
{
    // A test clock, when given, replaces the steady clock for every interval measured here.
    return m_TransportTiming.clock ? m_TransportTiming.clock() : std::chrono::steady_clock::now();
}

void TTransportClient::Wake()
{
    if (m_WakeHandle >= 0)
    {
        const uint64_t one = 1;
        // Adding 1 to the eventfd counter makes it readable; the write result is ignored, because
        // a counter that cannot be raised is already readable.
        [[maybe_unused]] const ssize_t written = ::write(m_WakeHandle, &one, sizeof one);
    }
}

bool TTransportClient::Send(const QByteArray& bytes)
{
    // Empty data counts as sent without touching the socket or the queue.
    if (bytes.isEmpty())
        return true;
    // On the client thread the socket is written directly; queuing would wait for this same thread
    // and time out.
    if (OnClientThread())
        return SendOnSocket(bytes) == bytes.size();
    auto entry = std::make_shared<TSendEntry>();
    entry->bytes = bytes;
    std::unique_lock lock(m_SendLock);
    // Once a stop is underway, nothing more is queued.
    if (m_DoTerminate.load() || !Started())
        return false;
    m_SendQueue.push_back(entry);
    Wake();
    // Waits until the loop records a count or the stop begins. For example, with sendWait at 2000
    // ms, an entry the loop never picks up returns false after 2 s.
    const bool handled =
        m_SendDone.wait_for(lock, m_TransportTiming.sendWait, [&] { return entry->sent >= 0 || m_DoTerminate.load(); });
    if (!handled || entry->sent < 0)
    {
        // Not taken in time: it must not go out later, after the writer was told it failed.
        std::erase(m_SendQueue, entry);
        LogLine(ltError, "Send (" + m_Sender + ")", "Not sent in time");
        return false;
    }
    // A partial send reports false, and the writer does not learn which bytes went out.
    return entry->sent == bytes.size();
}

void TTransportClient::DropQueued()
{
    {
        std::lock_guard lock(m_SendLock);
        for (const std::shared_ptr<TSendEntry>& entry : m_SendQueue)
            entry->sent = 0;
        m_SendQueue.clear();
    }
    m_SendDone.notify_all();
}

qsizetype TTransportClient::QueuedSends()
{
    std::lock_guard lock(m_SendLock);
    return static_cast<qsizetype>(m_SendQueue.size());
}

void TTransportClient::SendQueued()
{
    for (;;)
    {
        std::shared_ptr<TSendEntry> entry;
        {
            std::lock_guard lock(m_SendLock);
            if (m_SendQueue.empty())
                return;
            // The entry leaves the queue before sending, so the lock is not held during a socket
            // write that may wait up to sendWait.
            entry = m_SendQueue.front();
            m_SendQueue.pop_front();
        }
        qint64 sent = 0;
        try
        {
            sent = SendOnSocket(entry->bytes);
        }
        catch (...)
        {
            {
                std::lock_guard lock(m_SendLock);
                // After an exception the entry is still completed with 0, so its writer returns at
                // once; the exception then goes on to the loop's recovery.
                entry->sent = 0;
            }
            m_SendDone.notify_all();
            throw;
        }
        {
            std::lock_guard lock(m_SendLock);
            // Negative counts become 0, which keeps -1 reserved for entries not yet handled.
            entry->sent = std::max<qint64>(sent, 0);
        }
        m_SendDone.notify_all();
    }
}

void TTransportClient::Deliver(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    qsizetype dropped = 0;
    {
        std::lock_guard lock(m_ReadCriticalSection);
        // An overflow drops bytes from the front so the newest bytes stay. For example, with a cap
        // of 65536, 65000 bytes waiting and 1000 arriving, the oldest 464 are dropped.
        m_ProcessDataBuffer.append(bytes);
        if (m_ProcessDataBuffer.size() > m_DeliveryCap)
        {
            dropped = m_ProcessDataBuffer.size() - m_DeliveryCap;
            m_ProcessDataBuffer.remove(0, dropped);
        }
    }
    m_DataArrived.notify_all();
    if (dropped > 0)
    {
        m_DroppedBytes += dropped;
        LogLine(ltError, "Deliver (" + m_Sender + ")",
                "Delivery buffer full; the oldest " + QString::number(dropped) + " bytes dropped");
    }
}

void TTransportClient::ClearDelivery()
{
    std::lock_guard lock(m_ReadCriticalSection);
    m_ProcessDataBuffer.clear();
}

bool TTransportClient::Read(QByteArray& data)
{
    std::lock_guard lock(m_ReadCriticalSection);
    if (m_ProcessDataBuffer.isEmpty())
        return false;
    data.clear();
    // swap hands over the whole buffer without copying and leaves it empty for new bytes.
    data.swap(m_ProcessDataBuffer);
    return true;
}

QByteArray TTransportClient::Waiting() const
{
    std::lock_guard lock(m_ReadCriticalSection);
    return m_ProcessDataBuffer;
}

void TTransportClient::WaitForData(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_ReadCriticalSection);
    // Also returns once a stop is underway, so a reader is not held for the full timeout.
    m_DataArrived.wait_for(lock, timeout, [this] { return !m_ProcessDataBuffer.isEmpty() || m_DoTerminate.load(); });
}

void TTransportClient::Execute()
{
    // Recorded here so that OnClientThread recognises calls made from this loop.
    m_ClientThread = std::this_thread::get_id();
    const QString sender = "Execute (" + m_Sender + ")";
    LogLine(ltDebug, sender, "Execute..");
    while (!m_DoTerminate.load())
    {
        try
        {
            Pass();
            // Once a stop is asked for nothing more goes out: the writers learn it did not.
            if (!m_DoTerminate.load())
                SendQueued();
            WaitForInput();
        }
        catch (const std::exception& e)
        {
            const QString message = QString::fromUtf8(e.what());
            LogLine(ltError, sender, message);
            // The extra line is logged only for messages that mention a socket; recovery below
            // runs for every exception.
            if (message.contains("SOCKET", Qt::CaseInsensitive))
                LogLine(ltError, sender, "Exception in Socket operation. Recovering Socket..");
            // Whatever went wrong, the transport must stay usable: a new socket on the next pass.
            try
            {
                RecoverSocket();
            }
            catch (const std::exception& inner)
            {
                LogLine(ltError, sender, QString::fromUtf8(inner.what()));
            }
            // Sleeps one readTimeout after a failure so that a repeating exception does not spin
            // the loop.
            Sleep(m_TransportTiming.readTimeout);
        }
        CountPass();
    }
    // Writers still waiting are released with 0 before the socket is freed.
    DropQueued();
    try
    {
        Finish();
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, sender, QString::fromUtf8(e.what()));
    }
    // Wakes readers in WaitForData so they see that the loop has stopped.
    m_DataArrived.notify_all();
    LogLine(ltDebug, sender, "Terminated.");
}

void TTransportClient::WaitForInput()
{
    pollfd handles[2]{};
    nfds_t count = 0;
    if (m_WakeHandle >= 0)
        handles[count++] = {m_WakeHandle, POLLIN, 0};
    const int socket = SocketDescriptor();
    if (socket >= 0)
        handles[count++] = {socket, static_cast<short>(POLLIN | (WaitsForWrite() ? POLLOUT : 0)), 0};
    {
        std::lock_guard lock(m_SendLock);
        if (!m_SendQueue.empty())
            count = 0; // something to send: look at the socket without waiting
    }
    // With sends queued there is no wait at all; with neither a wake handle nor a socket, a 1 ms
    // sleep keeps the loop from spinning.
    if (count > 0)
        ::poll(handles, count, static_cast<int>(m_TransportTiming.readTimeout.count()));
    else if (socket < 0)
        Sleep(std::chrono::milliseconds(1));
    if (m_WakeHandle >= 0)
    {
        uint64_t value = 0;
        // Reading resets the eventfd counter, so the next poll does not return at once.
        [[maybe_unused]] const ssize_t read = ::read(m_WakeHandle, &value, sizeof value);
    }
    // ReadSocket runs after every wait, whether input came or not, because it also finishes a
    // pending connect and applies the connect timeout.
    if (SocketDescriptor() >= 0)
        ReadSocket();
}
