#pragma once

#include "connection/Types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class TConnector;

// One numbered logical stream between the program and the module. The connector hands it the
// payload of every valid frame with its index (GetDataFromConnector); the owner reads the items
// that the split mode cuts from the received bytes (Read), sends text (Write) and discards what
// has not been read (ClearOutBuffer).
//
// Ownership: a channel is held by std::shared_ptr (its slot owns it); the connector keeps only a
// weak reference in its channel register and takes a strong one for the length of a dispatch, so a
// slot may drop its channel while the connector thread is delivering into it. The channel itself
// keeps only a weak reference to its connector: the connection manager frees connectors, and a
// channel whose connector is gone writes nothing.
//
// Threads: the connector thread appends under the in-buffer lock only; the reading thread takes the
// out-buffer lock and, nested in it, the in-buffer lock (always in this order). Write and
// ClearOutBuffer may run on any thread.
class TChannel : public std::enable_shared_from_this<TChannel>
{
    struct TPrivate
    {
    };

public:
    // Each buffer holds at most this many bytes; past it the oldest bytes are dropped and an error
    // is logged.
    static constexpr int BufferCapacity = 65536;
    // The items cut and not yet handed out are at most this many, and hold at most this many
    // characters together; past either the oldest items are dropped and an error is logged.
    static constexpr int MaxItems = 4096;
    static constexpr qsizetype MaxItemCharacters = 4 * BufferCapacity;

    // Builds a channel and registers it with the connector (when given) under its index.
    static std::shared_ptr<TChannel> Create(uint16_t index, TSplitMode splitMode,
                                            const std::shared_ptr<TConnector>& connector);

    TChannel(TPrivate, uint16_t index, TSplitMode splitMode);
    ~TChannel();

    TChannel(const TChannel&) = delete;
    TChannel& operator=(const TChannel&) = delete;

    // Binds the channel to another connector (or none) and clears it.
    void SetConnector(const std::shared_ptr<TConnector>& connector);
    std::shared_ptr<TConnector> Connector() const;
    uint16_t ChannelIndex() const { return m_Index; }
    TSplitMode SplitMode() const { return m_SplitMode; }

    // Called by the connector for every valid frame: appends the bytes when index is this
    // channel's index. Does nothing for empty data or while the channel is being destroyed.
    void GetDataFromConnector(uint16_t index, const QByteArray& data);

    // Hands out the oldest complete item (decoded from UTF-8). Returns false when there is none.
    // Never waits: the caller polls with its own time-out.
    bool Read(QString& data);
    // Waits at most timeout for bytes that have arrived since the last Read (or ClearOutBuffer);
    // true when there are some. A reader waits here instead of sleeping between two Reads, so an
    // answer is seen as soon as it arrives. For the first spin of the wait the reader watches for
    // the bytes without sleeping: an answer that comes that soon is taken without a wake-up.
    bool WaitForData(std::chrono::milliseconds timeout, std::chrono::microseconds spin = {});

    // Discards everything received and not yet read, then sends the UTF-8 bytes of data through
    // the connector under this channel's index.
    void Write(const QString& data);

    // Empties the received bytes, the working buffer and the item list.
    void ClearOutBuffer();

    // Number of items cut and not yet handed out (for tests and diagnostics).
    int PendingItems() const;

private:
    void MoveInBuffer();
    void RefreshOutBuffer();
    void RefreshOutBufferSplitAsLog();
    void RefreshOutBufferSplitAsStatus();
    void RefreshOutBufferSplitAsData();
    void RefreshOutBufferSplitAsInformation();
    // The bytes of the working buffer not yet cut into items.
    const char* BufferData() const { return m_Buffer.data() + m_BufferStart; }
    int BufferSize() const { return m_BufferSize - m_BufferStart; }
    // Removes count bytes from the front of the working buffer (moves the read offset).
    void RemoveFromBuffer(int count);
    // Moves the bytes after the read offset to the front, once per Read.
    void CompactBuffer();
    // Appends an item, dropping the oldest ones beyond the item caps (counted in m_DroppedItems).
    void AppendItem(const QString& item);
    QString IndexText() const;

    const uint16_t m_Index;
    const TSplitMode m_SplitMode;

    std::array<char, BufferCapacity> m_InBuffer;
    int m_InBufferSize = 0;
    std::array<char, BufferCapacity> m_Buffer;
    int m_BufferStart = 0;  // read offset: bytes before it are cut already
    int m_BufferSize = 0;   // end of the valid bytes
    int m_DataScanFrom = 0; // smData: no terminator starts before this position (from the offset)
    std::deque<QString> m_OutBuffer;
    qsizetype m_OutBufferCharacters = 0;
    int m_DroppedItems = 0; // since the last Read, for its log line

    std::mutex m_InBufferCriticalSection;          // guards m_InBuffer, m_InBufferSize
    std::atomic<bool> m_HasInput{false};           // m_InBufferSize > 0; set and cleared under that lock
    std::condition_variable m_DataArrived;         // with m_InBufferCriticalSection
    mutable std::mutex m_OutBufferCriticalSection; // guards the working buffer and the item list
    mutable std::mutex m_ConnectorLock;            // guards m_Connector
    std::weak_ptr<TConnector> m_Connector;
    std::atomic<bool> m_OnTerminate{false};
};
