/*
 * Buffers the bytes that a connector delivers for one channel index and cuts them into text items
 * for a reader. The connector's side appends to an input buffer under its own lock and wakes any
 * waiter. Read, under the out-buffer lock, moves that input into the working buffer, splits it by
 * the channel's split mode and hands out the oldest item. The split modes cut CR lines,
 * brace-enclosed status items, answers ended by OK or ERROR, or items separated by byte 03. Both
 * buffers and the item list are bounded and drop their oldest contents with an error line, and
 * Write clears everything pending before it sends.
 */
#include "connection/TChannel.h"

#include "Common/TLogMask.h"
#include "Common/TLogger.h"
#include "connection/TConnector.h"
#include "platform/TThread.h"

#include <QStringBuilder>

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
// Terminators of a data answer; each length is its character count without the terminating NUL.
constexpr char AnswerTerminator[] = "\r\nOK\r\n";
constexpr int AnswerTerminatorLength = 6;
constexpr char FailureTerminator[] = "\r\nERROR\r\n";
constexpr int FailureTerminatorLength = 9;
// The reader gets this item in place of a failed answer's text.
constexpr char FailureItem[] = "#ERROR#0#";
constexpr char Etx = 0x03;

int IndexOf(const char* buffer, int size, char value, int from = 0)
{
    // A start at or past the end finds nothing. Otherwise memchr searches the remaining size -
    // from bytes, and the result counts from the buffer start, not from from.
    if (from >= size)
        return -1;
    const void* found = std::memchr(buffer + from, value, static_cast<size_t>(size - from));
    return found ? static_cast<int>(static_cast<const char*>(found) - buffer) : -1;
}
} // namespace

std::shared_ptr<TChannel> TChannel::Create(uint16_t index, TSplitMode splitMode,
                                           const std::shared_ptr<TConnector>& connector)
{
    // TPrivate keeps construction inside Create, which needs the object owned by a shared_ptr
    // before the connector can register it.
    auto channel = std::make_shared<TChannel>(TPrivate{}, index, splitMode);
    if (connector)
    {
        {
            // The connector is stored under the lock but registered only after the lock is
            // released, so the connector's own code never runs while this lock is held.
            std::lock_guard lock(channel->m_ConnectorLock);
            channel->m_Connector = connector;
        }
        connector->RegisterChannel(channel);
    }
    return channel;
}

TChannel::TChannel(TPrivate, uint16_t index, TSplitMode splitMode) : m_Index(index), m_SplitMode(splitMode) {}

TChannel::~TChannel()
{
    LogLine(ltDebug, "Destroy (Channel)", "Index = " + IndexText() + "..");
    m_OnTerminate = true;
    LogLine(ltDebug, "Destroy (Channel)", "Index = " + IndexText() + " Done.");
}

QString TChannel::IndexText() const
{
    return QString::number(m_Index);
}

void TChannel::SetConnector(const std::shared_ptr<TConnector>& connector)
{
    std::shared_ptr<TConnector> previous;
    {
        std::lock_guard lock(m_ConnectorLock);
        // m_Connector is a weak reference; lock() yields the previous connector only if it still
        // exists.
        previous = m_Connector.lock();
        m_Connector = connector;
    }
    // Setting the same connector again skips the unregistering and only registers once more.
    if (previous && previous != connector)
        previous->UnregisterChannel(this);
    if (connector)
        connector->RegisterChannel(shared_from_this());
    // Any data left from the previous connector is discarded.
    ClearOutBuffer();
}

std::shared_ptr<TConnector> TChannel::Connector() const
{
    std::lock_guard lock(m_ConnectorLock);
    return m_Connector.lock();
}

void TChannel::GetDataFromConnector(uint16_t index, const QByteArray& data)
{
    // Data for another index, and any data once termination has begun, is ignored.
    if (m_OnTerminate.load() || data.isEmpty() || index != m_Index)
        return;
    int dropped = 0;
    {
        std::lock_guard lock(m_InBufferCriticalSection);
        const char* source = data.constData();
        int count = static_cast<int>(data.size());
        // A chunk bigger than the buffer keeps only its last BufferCapacity bytes.
        if (count > BufferCapacity)
        {
            dropped += count - BufferCapacity;
            source += count - BufferCapacity;
            count = BufferCapacity;
        }
        // When the new bytes do not fit, the oldest queued bytes make room: with 10 bytes free and
        // 30 arriving, the 20 oldest are shifted out.
        const int overflow = m_InBufferSize + count - BufferCapacity;
        if (overflow > 0)
        {
            std::memmove(m_InBuffer.data(), m_InBuffer.data() + overflow,
                         static_cast<size_t>(m_InBufferSize - overflow));
            m_InBufferSize -= overflow;
            dropped += overflow;
        }
        std::memcpy(m_InBuffer.data() + m_InBufferSize, source, static_cast<size_t>(count));
        m_InBufferSize += count;
        m_HasInput = true;
    }
    // Waiters are woken after the lock is released, and the drop is logged outside the lock as
    // well.
    m_DataArrived.notify_all();
    if (dropped > 0)
        LogLine(ltError, "GetDataFromConnector (Channel)",
                "Index = " + IndexText() + ", input buffer full, " + QString::number(dropped) +
                    " oldest bytes dropped");
}

void TChannel::MoveInBuffer()
{
    // Caller holds the out-buffer lock; the in-buffer lock nests inside it.
    CompactBuffer();
    int dropped = 0;
    {
        std::lock_guard lock(m_InBufferCriticalSection);
        // CompactBuffer has put the unread working bytes at index 0, so the input can be appended
        // at m_BufferSize.
        const int overflow = m_BufferSize + m_InBufferSize - BufferCapacity;
        if (overflow > 0)
        {
            // m_InBufferSize never exceeds the capacity, so the overflow fits in the working buffer.
            std::memmove(m_Buffer.data(), m_Buffer.data() + overflow, static_cast<size_t>(m_BufferSize - overflow));
            m_BufferSize -= overflow;
            // The shift moved every unread byte, so the data split scans again from the beginning.
            m_DataScanFrom = 0;
            dropped = overflow;
        }
        std::memcpy(m_Buffer.data() + m_BufferSize, m_InBuffer.data(), static_cast<size_t>(m_InBufferSize));
        m_BufferSize += m_InBufferSize;
        m_InBufferSize = 0;
        m_HasInput = false;
    }
    if (dropped > 0)
        LogLine(ltError, "Read (Channel)",
                "Index = " + IndexText() + ", buffer full, " + QString::number(dropped) + " oldest bytes dropped");
}

bool TChannel::Read(QString& data)
{
    data.clear();
    if (m_OnTerminate.load())
        return false;
    bool taken = false;
    int droppedItems = 0;
    {
        std::lock_guard lock(m_OutBufferCriticalSection);
        // The order matters: new input is moved in, complete items are split off, and the
        // remaining bytes move to the front. All of this happens under the out-buffer lock, so no
        // other reader sees a half-split buffer.
        MoveInBuffer();
        RefreshOutBuffer();
        CompactBuffer();
        if (!m_OutBuffer.empty())
        {
            // Each call returns one item, the oldest; the rest wait for later calls.
            data = std::move(m_OutBuffer.front());
            m_OutBuffer.pop_front();
            m_OutBufferCharacters -= data.size();
            taken = true;
        }
        // The count of items that AppendItem dropped is taken and reset here, then logged after
        // the lock is released.
        droppedItems = std::exchange(m_DroppedItems, 0);
    }
    if (droppedItems > 0)
        LogLine(ltError, "Read (Channel)",
                "Index = " + IndexText() + ", item list full, " + QString::number(droppedItems) +
                    " oldest items dropped");
    if (taken && LogsDebug())
        LogLine(ltDebug, "Read (Channel)", u"Index = " % IndexText() % u", Data = " % TLogMask::MaskSecrets(data));
    return taken;
}

bool TChannel::WaitForData(std::chrono::milliseconds timeout, std::chrono::microseconds spin)
{
    // A short busy wait first catches data that arrives at once without sleeping, and the
    // condition wait with the full timeout follows only when it ends without input. The result is
    // true only when unread input is queued; termination ends the wait with false.
    if (TThread::SpinFor(spin, [this] { return m_HasInput.load() || m_OnTerminate.load(); }) && m_HasInput.load())
        return true;
    std::unique_lock lock(m_InBufferCriticalSection);
    return m_DataArrived.wait_for(lock, timeout, [this] { return m_InBufferSize > 0 || m_OnTerminate.load(); }) &&
           m_InBufferSize > 0;
}

void TChannel::Write(const QString& data)
{
    if (LogsDebug())
        LogLine(ltDebug, "Write (Channel)", u"Index = " % IndexText() % u", Data = " % TLogMask::MaskSecrets(data));
    // Pending input and unread items from earlier traffic are discarded before the request leaves,
    // so the next item the reader takes comes from data that arrives after this point.
    ClearOutBuffer();
    if (std::shared_ptr<TConnector> connector = Connector())
        connector->Write(m_Index, data.toUtf8());
    else
        LogLine(ltDebug, "Write (Channel)", "Index = " + IndexText() + ", Connector is not assigned");
}

void TChannel::ClearOutBuffer()
{
    if (m_OnTerminate.load())
        return;
    int inCount = 0;
    {
        // This method takes the two locks one after the other, never both at once.
        std::lock_guard lock(m_InBufferCriticalSection);
        inCount = m_InBufferSize;
        m_InBufferSize = 0;
        m_HasInput = false;
    }
    if (inCount > 0)
        LogLine(ltDebug, "ClearOutBuffer (Channel)",
                "Index = " + IndexText() + ", Data count (in) = " + QString::number(inCount));
    qsizetype outCount = 0;
    {
        std::lock_guard lock(m_OutBufferCriticalSection);
        outCount = static_cast<qsizetype>(m_OutBuffer.size());
        // Resetting start, size and scan position empties the working buffer without touching its
        // storage.
        m_BufferStart = 0;
        m_BufferSize = 0;
        m_DataScanFrom = 0;
        m_OutBuffer.clear();
        m_OutBufferCharacters = 0;
    }
    if (outCount > 0)
        LogLine(ltDebug, "ClearOutBuffer (Channel)",
                "Index = " + IndexText() + ", Data count (out) = " + QString::number(outCount));
}

int TChannel::PendingItems() const
{
    std::lock_guard lock(m_OutBufferCriticalSection);
    return static_cast<int>(m_OutBuffer.size());
}

void TChannel::RemoveFromBuffer(int count)
{
    // count is clamped to the unread bytes, so a count past the end empties the buffer and a
    // negative count removes nothing. The scan offset counts from the data start, which has moved,
    // so the scan restarts.
    m_BufferStart += std::clamp(count, 0, BufferSize());
    m_DataScanFrom = 0;
}

void TChannel::CompactBuffer()
{
    // Nothing needs to move when the unread bytes already start at the front.
    if (m_BufferStart == 0)
        return;
    const int left = BufferSize();
    // The unread bytes move to the front; BufferSize() was read before m_BufferStart is reset.
    std::memmove(m_Buffer.data(), BufferData(), static_cast<size_t>(left));
    m_BufferStart = 0;
    m_BufferSize = left;
}

void TChannel::AppendItem(const QString& item)
{
    m_OutBuffer.push_back(item);
    m_OutBufferCharacters += item.size();
    // The newest item always stays: a reader that falls behind loses the oldest ones.
    while (m_OutBuffer.size() > 1 &&
           (static_cast<int>(m_OutBuffer.size()) > MaxItems || m_OutBufferCharacters > MaxItemCharacters))
    {
        m_OutBufferCharacters -= m_OutBuffer.front().size();
        m_OutBuffer.pop_front();
        ++m_DroppedItems;
    }
}

void TChannel::RefreshOutBuffer()
{
    switch (m_SplitMode)
    {
    case smLog:
        RefreshOutBufferSplitAsLog();
        break;
    case smStatus:
        RefreshOutBufferSplitAsStatus();
        break;
    case smData:
        RefreshOutBufferSplitAsData();
        break;
    case smInformation:
        RefreshOutBufferSplitAsInformation();
        break;
    }
}

void TChannel::RefreshOutBufferSplitAsLog()
{
    for (;;)
    {
        // The text before each CR becomes an item and the CR is removed; bytes after the last CR
        // stay until more data completes the line.
        const int cr = IndexOf(BufferData(), BufferSize(), '\r');
        if (cr < 0)
            return;
        AppendItem(QString::fromUtf8(BufferData(), cr));
        RemoveFromBuffer(cr + 1);
    }
}

void TChannel::RefreshOutBufferSplitAsStatus()
{
    for (;;)
    {
        const char* data = BufferData();
        const int size = BufferSize();
        const int open = IndexOf(data, size, '{');
        if (open < 0)
            return;
        // Only complete brace pairs are taken; an open brace without its close waits for more
        // data.
        const int close = IndexOf(data, size, '}', open + 1);
        if (close < 0)
            return;
        int start = open;
        // The item starts after the last "{" before the close, so any text before the item's own
        // open brace is dropped: "x{a{b}c" yields "b" and leaves "c".
        for (int i = close - 1; i > open; --i)
        {
            if (data[i] == '{')
            {
                start = i;
                break;
            }
        }
        AppendItem(QString::fromUtf8(data + start + 1, close - start - 1));
        RemoveFromBuffer(close + 1);
    }
}

void TChannel::RefreshOutBufferSplitAsData()
{
    for (;;)
    {
        const char* data = BufferData();
        const int size = BufferSize();
        int position = -1;
        bool failure = false;
        // Both terminators begin with CR; scan the CRs from the start and test the answer first. A CR
        // followed by a whole failure terminator's length of bytes was decided on an earlier pass.
        for (int cr = IndexOf(data, size, '\r', m_DataScanFrom); cr >= 0; cr = IndexOf(data, size, '\r', cr + 1))
        {
            const char* at = data + cr;
            const int left = size - cr;
            if (left >= AnswerTerminatorLength && std::memcmp(at, AnswerTerminator, AnswerTerminatorLength) == 0)
            {
                position = cr;
                break;
            }
            if (left >= FailureTerminatorLength && std::memcmp(at, FailureTerminator, FailureTerminatorLength) == 0)
            {
                position = cr;
                failure = true;
                break;
            }
        }
        if (position < 0)
        {
            // Every CR before the last eight bytes has already been tested, so the next pass
            // starts where a partly arrived terminator could still begin. Eight is the failure
            // terminator's length minus one.
            m_DataScanFrom = std::max(0, size - (FailureTerminatorLength - 1));
            return;
        }
        if (failure)
        {
            // A failed answer's text is discarded with its terminator, and the reader gets only
            // the failure item.
            RemoveFromBuffer(position + FailureTerminatorLength);
            AppendItem(QString::fromLatin1(FailureItem));
            LogLine(ltDebug, "RefreshOutBufferSplitAsData (Channel)",
                    "Index = " + IndexText() + ", Data =  " + QString::fromLatin1(FailureItem));
        }
        else
        {
            // The item is the text before the terminator: for "abc" followed by CR LF OK CR LF it
            // is "abc", and nine bytes are removed.
            const QString item = QString::fromUtf8(data, position);
            RemoveFromBuffer(position + AnswerTerminatorLength);
            // Logged before the reader can take it: a table read hides its columns only while its job runs.
            if (LogsDebug())
                LogLine(ltDebug, "RefreshOutBufferSplitAsData (Channel)",
                        u"Index = " % IndexText() % u", BufferSize = " % QString::number(BufferSize()) %
                            u" Data = \r\n" % TLogMask::MaskSecrets(item));
            AppendItem(item);
        }
    }
}

void TChannel::RefreshOutBufferSplitAsInformation()
{
    const QString sender = "RefreshOutBufferSplitAsInformation (Channel)";
    const int first = IndexOf(BufferData(), BufferSize(), Etx);
    // Two byte-03 characters in a row are only logged here.
    if (first >= 0 && first + 1 < BufferSize() && BufferData()[first + 1] == Etx)
        LogLine(ltDebug, sender, "Index = " + IndexText() + ", garbage #3 found");
    // A leading byte 03 is removed on its own and the refresh ends; the items behind it are split
    // on the next Read.
    if (BufferSize() > 0 && BufferData()[0] == Etx)
    {
        LogLine(ltDebug, sender, "Index = " + IndexText() + ", clean garbage #3..");
        RemoveFromBuffer(1);
        return;
    }
    // Each text before a byte 03 becomes an item. The loop stops when no byte 03 is left or one
    // sits at index 0, as after "A" followed by two byte-03 characters, and the next call removes
    // that one.
    for (int etx = IndexOf(BufferData(), BufferSize(), Etx); etx > 0; etx = IndexOf(BufferData(), BufferSize(), Etx))
    {
        const QString item = QString::fromUtf8(BufferData(), etx);
        RemoveFromBuffer(etx + 1);
        AppendItem(item);
        LogLine(ltDebug, sender, "Index = " + IndexText() + ", Data = " + TLogMask::MaskSecrets(item));
    }
}
