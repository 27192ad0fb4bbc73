/*
 * Simulates the modem's operator list and a background operator scan. Handle answers the list
 * query from m_Operators and starts a scan on the OPSE command. After the scan delay, the scan
 * thread swaps in the scan result and sends the provider's status line through the sink. m_Lock
 * guards the list, the settings and the thread handle, and m_SinkLock is held only while the sink
 * is set or called.
 */
#include "sim/TSimGsmOperators.h"

TSimGsmOperators::~TSimGsmOperators()
{
    {
        std::lock_guard lock(m_Lock);
        // Set under the lock so the waiting scan thread's predicate sees it; that wait then ends
        // early and the list stays unchanged.
        m_Stopping = true;
    }
    m_Wake.notify_all();
    if (m_Scan.joinable())
        m_Scan.join();
}

void TSimGsmOperators::SetOperators(const QString& list)
{
    std::lock_guard lock(m_Lock);
    m_Operators = list;
}

QString TSimGsmOperators::Operators() const
{
    std::lock_guard lock(m_Lock);
    return m_Operators;
}

void TSimGsmOperators::SetScanResult(const QString& list, const QString& provider)
{
    std::lock_guard lock(m_Lock);
    m_ScanResult = list;
    m_Provider = provider;
}

void TSimGsmOperators::SetScanDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_Lock);
    m_ScanDelay = delay;
}

void TSimGsmOperators::SetInformationSink(std::function<void(const QString&)> sink)
{
    std::lock_guard lock(m_SinkLock); // waits for a status line on its way
    m_Sink = std::move(sink);
}

int TSimGsmOperators::Scans() const
{
    std::lock_guard lock(m_Lock);
    return m_Scans;
}

std::optional<TSimCommandModule::TReply> TSimGsmOperators::Handle(const QString& request, int)
{
    if (request == QLatin1String("PROP => GSMState:OPL?"))
        return TSimCommandModule::TReply{TSimCommandModule::Ok("GSMState:OPL=" + Operators())};
    if (request == QLatin1String("PROP => MDM1:CFG.OPSE=1"))
    {
        StartScan();
        return TSimCommandModule::TReply{TSimCommandModule::Ok()};
    }
    return std::nullopt;
}

void TSimGsmOperators::StartScan()
{
    std::thread previous;
    {
        std::lock_guard lock(m_Lock);
        ++m_Scans;
        previous = std::move(m_Scan);
    }
    // A scan ordered during a scan begins when that one has ended.
    if (previous.joinable())
        previous.join();
    // Holding m_Lock while the thread is created makes the thread's first lock wait until m_Scan
    // has been assigned.
    std::lock_guard lock(m_Lock);
    m_Scan = std::thread([this] {
        std::unique_lock wait(m_Lock);
        if (m_Wake.wait_for(wait, m_ScanDelay, [this] { return m_Stopping; }))
            return;
        m_Operators = m_ScanResult;
        const QString line = "STATE:{PRN=" + m_Provider + "}";
        // Released before the sink runs, so a sink that calls back into this object does not block
        // on m_Lock.
        wait.unlock();
        std::lock_guard sinkLock(m_SinkLock);
        if (m_Sink)
            m_Sink(line);
    });
}
