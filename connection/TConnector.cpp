/*
 * The base connector's shared machinery: its thread polls the transport while active, it frames
 * outgoing payloads, finds frames in the incoming byte stream with a sliding 24-byte window
 * checked by CRC, and routes each valid payload to the channel registered under the frame's index.
 * Derived transports supply IsConnected, ReadDataFromUnderLayer, MaintainConnection and Write.
 * Received bytes go one at a time to CheckIncomingData, and a completed frame's index and payload
 * go to DispatcheOnReceiveEvent. Texts shared with other threads sit under m_CriticalSection,
 * while the channel map has its own lock, released before a channel receives data.
 */
#include "connection/TConnector.h"

#include "Common/CRC.h"
#include "Common/TLogger.h"
#include "connection/TChannel.h"

#include <algorithm>
#include <cstring>

TConnector::TConnector(const TConnectorTiming& timing)
    : TThread("Connector"), m_Timing(timing), m_Identifier(QUuid::createUuid())
{
    LogLine(ltDebug, "Create (Connector)", "Create..");
    LogLine(ltDebug, "Create (Connector)", "Created.");
}

TConnector::~TConnector()
{
    // Virtual dispatch no longer reaches derived overrides here, so this runs the base version,
    // which stops the loop only when the thread was started.
    DoBeforeDestroy();
}

bool TConnector::ConnectionFailed()
{
    // Reading and clearing in one atomic step means each report is seen once, and one made between
    // a read and a clear cannot be lost.
    return m_ConnectionFailed.exchange(false);
}

void TConnector::SetConnectionFailed(bool value)
{
    m_ConnectionFailed = value;
    // Close clears Active, so the loop stops maintaining the link and sleeps until the next Open.
    if (value)
        Close();
}

QString TConnector::CustomProgressbarTextConst()
{
    std::lock_guard lock(m_CriticalSection);
    QString result;
    // The swap hands the name over and leaves the member empty, so each name is shown once.
    result.swap(m_CustomProgressbarTextConst);
    return result;
}

void TConnector::SetCustomProgressbarTextConst(const QString& name)
{
    std::lock_guard lock(m_CriticalSection);
    m_CustomProgressbarTextConst = name;
}

QString TConnector::Destination() const
{
    std::lock_guard lock(m_CriticalSection);
    return m_Destination;
}

void TConnector::SetDestination(const QString& destination)
{
    std::lock_guard lock(m_CriticalSection);
    m_Destination = destination;
}

QString TConnector::HostAndPort(const QString& host, uint32_t port)
{
    return (host.contains(':') ? "[" + host + "]" : host) + ":" + QString::number(port);
}

void TConnector::DoBeforeDestroy()
{
    if (Started())
        Stop(m_Timing.stopWait);
}

void TConnector::Open(const TConnectorConfig&)
{
    m_Active = true;
}

void TConnector::Close()
{
    m_Active = false;
}

void TConnector::Execute()
{
    LogLine(ltDebug, "Execute (Connector)", "Execute..");
    unsigned passes = 0;
    while (!m_DoTerminate.load())
    {
        // Exceptions are caught per pass, so a failing read is logged and the loop, including
        // CountPass, goes on.
        try
        {
            if (m_Active.load())
            {
                if (IsConnected())
                    ReadDataFromUnderLayer();
                MaintainConnection();
                // The active loop does not otherwise wait, so it gives up the processor for 1 ms
                // once every 1000 passes.
                if (++passes % 1000 == 0)
                    Sleep(std::chrono::milliseconds(1));
            }
            else
                Sleep(m_Timing.inactiveSleep);
        }
        catch (const std::exception& e)
        {
            LogLine(ltError, "Execute (Connector)", QString::fromUtf8(e.what()));
        }
        catch (...)
        {
            LogLine(ltError, "Execute (Connector)", "Unknown exception");
        }
        CountPass();
    }
    LogLine(ltDebug, "Execute (Connector)", "Terminated.");
}

std::array<uint8_t, TConnector::FrameSize> TConnector::BuildFrame(uint8_t counter, uint16_t index, const char* payload,
                                                                  int length)
{
    std::array<uint8_t, FrameSize> frame{};
    // A length of -3 becomes 0 and 20 becomes 16; extra payload is cut off, and the
    // value-initialised frame leaves the unused bytes zero.
    length = std::clamp(length, 0, FramePayloadSize);
    frame[0] = FrameMarker0;
    frame[1] = FrameMarker1;
    frame[2] = counter;
    frame[3] = static_cast<uint8_t>(length);
    frame[4] = static_cast<uint8_t>(index & 0xFF);
    frame[5] = static_cast<uint8_t>(index >> 8);
    if (length > 0)
        std::memcpy(frame.data() + 6, payload, static_cast<size_t>(length));
    // Byte 22 follows the 6 header bytes and the 16 payload bytes, so the CRC covers markers,
    // header and padding.
    const uint16_t crc = Crc16Ccitt(frame.data(), 22, 0);
    frame[22] = static_cast<uint8_t>(crc & 0xFF);
    frame[23] = static_cast<uint8_t>(crc >> 8);
    return frame;
}

bool TConnector::CheckIncomingData(uint8_t value, uint16_t& index, QByteArray& data)
{
    // The new byte replaces the oldest one, in both of its places; the window moves on by one.
    m_InBuffer[m_InStart] = value;
    // With m_InStart at 5, the byte goes to 5 and 29, the start moves to 6, and the window is
    // bytes 6..29 with the newest byte last.
    m_InBuffer[m_InStart + FrameSize] = value;
    m_InStart = m_InStart + 1 == FrameSize ? 0 : m_InStart + 1;
    const uint8_t* frame = m_InBuffer.data() + m_InStart;
    // Until 24 bytes have arrived, the zero-filled window fails this marker test.
    if (frame[0] != FrameMarker0 || frame[1] != FrameMarker1 || frame[3] > FramePayloadSize)
        return false;
    const uint16_t received = static_cast<uint16_t>(frame[22] | (frame[23] << 8));
    const uint16_t computed = Crc16Ccitt(frame, 22, 0);
    if (received != computed)
    {
        QString bytes;
        for (int i = 0; i < FrameSize; ++i)
            bytes += QString("%1 ").arg(frame[i], 2, 16, QChar('0')).toUpper();
        LogLine(ltError, "CheckIncomingData (Connector)",
                "CRC error! " + QString("%1").arg(received, 4, 16, QChar('0')).toUpper() + " <> " +
                    QString("%1").arg(computed, 4, 16, QChar('0')).toUpper() + " | " + bytes);
        return false;
    }
    // The index is little-endian; the payload length comes from byte 3, already checked to be at
    // most 16.
    index = static_cast<uint16_t>(frame[4] | (frame[5] << 8));
    data = QByteArray(reinterpret_cast<const char*>(frame) + 6, frame[3]);
    return true;
}

void TConnector::DispatcheOnReceiveEvent(uint16_t index, const QByteArray& data)
{
    if (!IsConnected())
        return;
    try
    {
        // The strong reference keeps the channel alive for this delivery even when its slot drops
        // it meanwhile; no connector lock is held while the channel takes its own.
        if (std::shared_ptr<TChannel> channel = RegisteredChannel(index))
            channel->GetDataFromConnector(index, data);
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, "DispatcheOnReceiveEvent (Connector)", QString::fromUtf8(e.what()));
    }
}

void TConnector::RegisterChannel(const std::shared_ptr<TChannel>& channel)
{
    if (!channel)
        return;
    std::lock_guard lock(m_ChannelsLock);
    // The map holds a weak reference, so registering does not keep the channel alive.
    m_Channels[channel->ChannelIndex()] = channel;
}

void TConnector::UnregisterChannel(const TChannel* channel)
{
    std::lock_guard lock(m_ChannelsLock);
    // The sweep also drops entries whose channel has already gone.
    for (auto it = m_Channels.begin(); it != m_Channels.end();)
    {
        std::shared_ptr<TChannel> registered = it->second.lock();
        if (!registered || registered.get() == channel)
            it = m_Channels.erase(it);
        else
            ++it;
    }
}

std::shared_ptr<TChannel> TConnector::RegisteredChannel(uint16_t index) const
{
    std::lock_guard lock(m_ChannelsLock);
    auto it = m_Channels.find(index);
    // An expired channel yields null, just as a missing entry does.
    return it == m_Channels.end() ? nullptr : it->second.lock();
}
