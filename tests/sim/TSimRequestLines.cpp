/*
 * Buffers the program's text, cuts it into requests at CR LF, records each request and passes it
 * to the handler. The lock is held only while splitting and copying the handler, so a handler may
 * call back into this object.
 */
#include "sim/TSimRequestLines.h"

void TSimRequestLines::SetHandler(std::function<QByteArray(const QString&)> handler)
{
    std::lock_guard lock(m_Lock);
    m_Handler = std::move(handler);
}

QList<QByteArray> TSimRequestLines::Feed(const QByteArray& text)
{
    QStringList requests;
    std::function<QByteArray(const QString&)> handler;
    {
        std::lock_guard lock(m_Lock);
        m_Line += text;
        // A line split across calls is joined: "A\r" followed by "\nB\r\n" yields "A" and "B" on
        // the second call. Any text after the last CR LF stays buffered.
        for (qsizetype end = m_Line.indexOf("\r\n"); end >= 0; end = m_Line.indexOf("\r\n"))
        {
            requests.append(QString::fromUtf8(m_Line.left(end)));
            m_Line.remove(0, end + 2);
        }
        m_Requests += requests;
        // The copy runs outside the lock; a SetHandler made meanwhile applies only to later calls.
        handler = m_Handler;
    }
    QList<QByteArray> replies;
    for (const QString& request : requests)
        if (handler)
            if (const QByteArray reply = handler(request); !reply.isEmpty())
                replies.append(reply);
    return replies;
}

void TSimRequestLines::Reset()
{
    std::lock_guard lock(m_Lock);
    // Only the partial line is dropped; recorded requests stay.
    m_Line.clear();
}

QStringList TSimRequestLines::Requests() const
{
    std::lock_guard lock(m_Lock);
    return m_Requests;
}
