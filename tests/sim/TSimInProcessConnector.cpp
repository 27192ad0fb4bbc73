/*
 * Provides a connector whose transport is a direct call into a TSimCommandModule. Write gathers CR
 * LF lines from data-channel writes and either hands them to the module at once or queues them
 * with a due time. The module's replies wait in m_Pending until the connector thread delivers them
 * through ReadDataFromUnderLayer, which also releases requests whose transit time has passed.
 * MaintainConnection restores the connection once the link is neither unplugged nor blocked.
 * Connection flags are atomics, the queues and line buffer sit under m_Lock, and the write hold
 * has its own lock and condition variable.
 */
#include "sim/TSimInProcessConnector.h"

TSimInProcessConnector::TSimInProcessConnector(std::shared_ptr<TSimCommandModule> module,
                                               const TConnectorTiming& timing)
    : TConnector(timing), m_Module(std::move(module))
{
    Start();
}

TSimInProcessConnector::~TSimInProcessConnector()
{
    // The connector thread uses m_Module and the queues, so it is joined before these members are
    // destroyed.
    StopAndJoin(m_Timing.stopWait);
}

void TSimInProcessConnector::Open(const TConnectorConfig&)
{
    ++m_Opens;
    m_Active = true;
    // While unplugged or blocked the open leaves the connector disconnected, and
    // MaintainConnection keeps retrying.
    if (!m_Unplugged.load() && !m_Blocked.load())
        m_IsConnected = true;
}

void TSimInProcessConnector::Close()
{
    ++m_Closes;
    m_Active = false;
    // Pending replies, in-transit requests and any partial line are dropped, so nothing from
    // before the close arrives after it.
    m_IsConnected = false;
    std::lock_guard lock(m_Lock);
    m_Pending.clear();
    m_InTransit.clear();
    m_DataLine.clear();
}

void TSimInProcessConnector::Unplug()
{
    m_Unplugged = true;
    // The exchange reports a failure only when a live connection was actually broken.
    if (m_IsConnected.exchange(false))
        m_ConnectionFailed = true;
    std::lock_guard lock(m_Lock);
    m_Pending.clear();
}

void TSimInProcessConnector::Replug()
{
    m_Unplugged = false;
}

void TSimInProcessConnector::PushInformation(const QString& text)
{
    std::lock_guard lock(m_Lock);
    m_Pending.push_back({10, text.toUtf8() + char(0x03), std::chrono::steady_clock::now()});
}

void TSimInProcessConnector::HoldWrites(bool hold)
{
    {
        std::lock_guard lock(m_HoldLock);
        m_Hold = hold;
    }
    m_HoldReleased.notify_all();
}

void TSimInProcessConnector::Write(uint16_t index, const QByteArray& data)
{
    {
        std::unique_lock lock(m_HoldLock);
        if (m_Hold)
        {
            // HeldWrites counts parked writers, so a test can wait until a write is held before
            // releasing it.
            ++m_HeldWrites;
            m_HoldReleased.wait(lock, [this] { return !m_Hold; });
            --m_HeldWrites;
        }
    }
    // The connection is checked after the hold, so a write held across an Unplug is dropped. Only
    // channel 6 carries requests.
    if (!m_IsConnected.load() || index != 6)
        return;
    QStringList requests;
    {
        std::lock_guard lock(m_Lock);
        m_DataLine += data;
        for (qsizetype end = m_DataLine.indexOf("\r\n"); end >= 0; end = m_DataLine.indexOf("\r\n"))
        {
            requests.append(QString::fromUtf8(m_DataLine.left(end)));
            m_DataLine.remove(0, end + 2);
        }
        for (const QString& request : requests)
            m_Written.emplace_back(request, std::this_thread::get_id());
        if (m_TransitDelay)
        {
            // On its way: ReadDataFromUnderLayer hands it to the module when it arrives.
            for (const QString& request : requests)
            {
                // Due times never decrease along the queue. If one request is due in 100 ms and
                // the next has a 10 ms delay, the second gets the first's time and arrives after
                // it.
                auto due = std::chrono::steady_clock::now() + m_TransitDelay(request);
                if (!m_InTransit.empty())
                    due = std::max(due, m_InTransit.back().second);
                m_InTransit.emplace_back(request, due);
            }
            return;
        }
    }
    // The module is called without m_Lock held. HandOn takes the lock again for each reply it
    // queues.
    HandOn(requests);
}

void TSimInProcessConnector::SetTransitDelay(std::function<std::chrono::milliseconds(const QString&)> delay)
{
    std::lock_guard lock(m_Lock);
    m_TransitDelay = std::move(delay);
}

void TSimInProcessConnector::HandOn(const QStringList& requests)
{
    for (const QString& request : requests)
    {
        const TSimCommandModule::TReply reply = m_Module->Handle(request);
        if (reply.bytes.isEmpty())
            continue;
        std::lock_guard lock(m_Lock);
        m_Pending.push_back({6, reply.bytes, std::chrono::steady_clock::now() + reply.delay});
    }
}

std::vector<std::pair<QString, std::thread::id>> TSimInProcessConnector::WrittenRequests() const
{
    std::lock_guard lock(m_Lock);
    return m_Written;
}

void TSimInProcessConnector::ReadDataFromUnderLayer()
{
    std::vector<TPending> due;
    QStringList arrived;
    {
        std::lock_guard lock(m_Lock);
        const auto now = std::chrono::steady_clock::now();
        // Because due times are ordered, checking only the front is enough.
        while (!m_InTransit.empty() && m_InTransit.front().second <= now)
        {
            arrived.append(m_InTransit.front().first);
            m_InTransit.pop_front();
        }
        // Replies carry different delays, so m_Pending is not ordered and is scanned in full.
        for (auto it = m_Pending.begin(); it != m_Pending.end();)
        {
            if (it->due <= now)
            {
                due.push_back(*it);
                it = m_Pending.erase(it);
            }
            else
                ++it;
        }
    }
    // Replies to requests that arrive now are queued, not delivered. Even a reply with no delay
    // goes out on a later pass.
    HandOn(arrived);
    // Delivered in frame-sized pieces, as the link carries them.
    for (const TPending& pending : due)
        for (qsizetype offset = 0; offset < pending.bytes.size(); offset += FramePayloadSize)
            DispatcheOnReceiveEvent(pending.index, pending.bytes.mid(offset, FramePayloadSize));
    // The short sleep when nothing was delivered keeps the thread's loop from spinning.
    if (due.empty())
        Sleep(std::chrono::milliseconds(2));
}

void TSimInProcessConnector::MaintainConnection()
{
    if (m_IsConnected.load())
        return;
    if (!m_Unplugged.load() && !m_Blocked.load())
        m_IsConnected = true;
    else
        Sleep(std::chrono::milliseconds(5));
}
