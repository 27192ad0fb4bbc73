/*
 * Builds and reads the relay's packets. Each packet is a start byte, one AES-ECB-encrypted block
 * and an end byte; the block has its own start and end bytes around a type, a counter, sender and
 * receiver identifiers and a payload. Long messages span a first block plus continuation blocks,
 * and LinkFrames and FramePayloads wrap and unwrap the link frames carried in them. TScanner
 * slides a window over received bytes, decrypts each window with packet markers at both ends and
 * turns valid blocks into events. Between Feed calls it holds an unfinished long message.
 */
#include "transports/TYuxPacket.h"

#include "Common/CRC.h"
#include "Common/TEncryptionAES.h"
#include "connection/TConnector.h"

#include <algorithm>
#include <cstring>

namespace
{
// Identifiers are 24-bit big-endian and bits above 23 are dropped: 0x1A2B3C becomes 1A 2B 3C.
void PutIdentifier(YuxPacket::TBlock& block, int at, uint32_t identifier)
{
    block[at] = static_cast<uint8_t>((identifier >> 16) & 0xFF);
    block[at + 1] = static_cast<uint8_t>((identifier >> 8) & 0xFF);
    block[at + 2] = static_cast<uint8_t>(identifier & 0xFF);
}

uint32_t GetIdentifier(const YuxPacket::TBlock& block, int at)
{
    return (static_cast<uint32_t>(block[at]) << 16) | (static_cast<uint32_t>(block[at + 1]) << 8) | block[at + 2];
}
} // namespace

namespace YuxPacket
{
// Block layout: 0 start, 1 type, 2 counter, 3–5 sender, 6–8 receiver, then the payload from byte 9
// up to the end byte at 15.
TBlock MakeBlock(uint8_t type, uint8_t counter, uint32_t sender, uint32_t receiver, const TPayload& payload)
{
    TBlock block{};
    block[0] = BlockStart;
    block[1] = type;
    block[2] = counter;
    PutIdentifier(block, 3, sender);
    PutIdentifier(block, 6, receiver);
    std::copy(payload.begin(), payload.end(), block.begin() + 9);
    block[15] = BlockEnd;
    return block;
}

// Continuation blocks carry no counter or identifiers; data starts at byte 2. Shorter data leaves
// zeros behind it, and longer data is cut to ContinuationDataSize.
TBlock MakeContinuation(uint8_t type, const QByteArray& data)
{
    TBlock block{};
    block[0] = BlockStart;
    block[1] = type;
    const int count = std::min<int>(static_cast<int>(data.size()), ContinuationDataSize);
    if (count > 0)
        std::memcpy(block.data() + 2, data.constData(), static_cast<size_t>(count));
    block[15] = BlockEnd;
    return block;
}

QByteArray Encrypt(const TBlock& block, const TKey& key)
{
    // Only the block is encrypted. The outer start and end bytes stay readable, so the scanner can
    // find packet boundaries before it decrypts.
    QByteArray packet(PacketSize, '\0');
    packet[0] = static_cast<char>(PacketStart);
    TEncryptionAES::EncryptWithECBAES(key.data(), block.data(), reinterpret_cast<uint8_t*>(packet.data()) + 1);
    packet[PacketSize - 1] = static_cast<char>(PacketEnd);
    return packet;
}

TKey SessionKey(const TKey& handshakeKey, uint32_t ownIdentifier)
{
    // This is the handshake key with its first three and last three bytes replaced by the own
    // identifier, big-endian. 0x1A2B3C puts 1A 2B 3C at bytes 0–2 and 13–15.
    TKey key = handshakeKey;
    const uint8_t hi = static_cast<uint8_t>((ownIdentifier >> 16) & 0xFF);
    const uint8_t me = static_cast<uint8_t>((ownIdentifier >> 8) & 0xFF);
    const uint8_t lo = static_cast<uint8_t>(ownIdentifier & 0xFF);
    key[0] = hi;
    key[1] = me;
    key[2] = lo;
    key[13] = hi;
    key[14] = me;
    key[15] = lo;
    return key;
}

TPayload AuthenticationPayload(const TYuxConstants& constants)
{
    TPayload payload{};
    payload[0] = constants.handshakeByte;
    std::copy(constants.handshakeBytes.begin(), constants.handshakeBytes.end(), payload.begin() + 1);
    payload[5] = constants.CheckByte(constants.handshakeBytes);
    return payload;
}

TPayload TestReportPayload(const TYuxConstants& constants, const std::array<uint8_t, 3>& randomBytes)
{
    TPayload payload{};
    std::copy(constants.testReportBytes.begin(), constants.testReportBytes.end(), payload.begin());
    std::copy(randomBytes.begin(), randomBytes.end(), payload.begin() + 3);
    return payload;
}

TPayload AnswerToChallenge(const TYuxConstants& constants, const TPayload& challenge)
{
    TPayload answer{};
    for (size_t i = 0; i < answer.size(); ++i)
        answer[i] = challenge[constants.challengeOrder[i] % challenge.size()];
    return answer;
}

std::vector<TBlock> LongMessage(const QByteArray& message, uint8_t counter, uint32_t sender, uint32_t receiver)
{
    const QByteArray data = message.left(MaxMessageLength);
    TPayload first{};
    // Inside the block, the length ends up at byte 10 and the data at byte 11 on, where
    // HandleBlock reads them back. The length fits one byte.
    first[0] = 1;
    first[1] = static_cast<uint8_t>(data.size());
    for (int i = 0; i < FirstDataSize && i < data.size(); ++i)
        first[static_cast<size_t>(2 + i)] = static_cast<uint8_t>(data[i]);
    std::vector<TBlock> blocks{MakeBlock(LongFirst, counter, sender, receiver, first)};
    qsizetype at = FirstDataSize;
    // At least one continuation always follows. With FirstDataSize + ContinuationDataSize + 1
    // bytes, one LongNext and one LongLast carrying the final byte are sent. Data that fits the
    // first block still gets one zero-filled LongLast.
    for (;;)
    {
        const qsizetype left = std::max<qsizetype>(data.size() - at, 0);
        const bool last = left <= ContinuationDataSize;
        blocks.push_back(MakeContinuation(last ? LongLast : LongNext, data.mid(at, ContinuationDataSize)));
        if (last)
            break;
        at += ContinuationDataSize;
    }
    return blocks;
}

std::vector<QByteArray> SplitMessages(const QByteArray& bytes)
{
    std::vector<QByteArray> messages;
    // Each piece is at most MaxMessageLength bytes; empty input gives no pieces.
    for (qsizetype at = 0; at < bytes.size(); at += MaxMessageLength)
        messages.push_back(bytes.mid(at, MaxMessageLength));
    return messages;
}

uint8_t NextPacketCounter(uint8_t counter)
{
    // 0 appears only as a start value, and 255 wraps to 1.
    return counter == 255 ? 1 : static_cast<uint8_t>(counter + 1);
}

uint8_t NextFrameCounter(uint8_t counter)
{
    // Both 254 and 255 go to 1, so a running frame counter cycles 1 to 254: 253→254→1.
    return counter >= 254 ? 1 : static_cast<uint8_t>(counter + 1);
}

QByteArray LinkFrames(const QByteArray& data, uint16_t index, uint8_t& frameCounter)
{
    QByteArray frames;
    // Each frame takes up to FramePayloadSize data bytes and the next frame counter. frameCounter
    // is updated in place, so the count carries into the caller's next write.
    for (qsizetype at = 0; at < data.size(); at += TConnector::FramePayloadSize)
    {
        const int length = static_cast<int>(std::min<qsizetype>(data.size() - at, TConnector::FramePayloadSize));
        const auto frame = TConnector::BuildFrame(frameCounter, index, data.constData() + at, length);
        frames.append(reinterpret_cast<const char*>(frame.data()), TConnector::FrameSize);
        frameCounter = NextFrameCounter(frameCounter);
    }
    return frames;
}

QByteArray FramePayloads(const QByteArray& message)
{
    QByteArray payloads;
    const auto* bytes = reinterpret_cast<const uint8_t*>(message.constData());
    qsizetype at = 0;
    // A byte that does not start a frame (two markers and a length of at most FramePayloadSize) is
    // skipped one at a time. A frame whose CRC does not match ends the scan and drops the rest.
    // The CRC is read from bytes 22–23, low first, and is computed over bytes 0–21. The payload
    // starts at byte 6, with its length in byte 3.
    while (at + TConnector::FrameSize <= message.size())
    {
        const uint8_t* frame = bytes + at;
        if (frame[0] != TConnector::FrameMarker0 || frame[1] != TConnector::FrameMarker1 ||
            frame[3] > TConnector::FramePayloadSize)
        {
            ++at;
            continue;
        }
        const uint16_t received = static_cast<uint16_t>(frame[22] | (frame[23] << 8));
        if (received != Crc16Ccitt(frame, 22, 0))
            break;
        payloads.append(reinterpret_cast<const char*>(frame) + 6, frame[3]);
        at += TConnector::FrameSize;
    }
    return payloads;
}

void TScanner::SetIdentifiers(uint32_t own, uint32_t remote)
{
    // Masked to 24 bits to compare with what GetIdentifier returns.
    m_Own = own & 0xFFFFFF;
    m_Remote = remote & 0xFFFFFF;
}

void TScanner::Reset()
{
    // A cleared window and m_Filled mean a new socket cannot complete a packet with bytes left
    // from the old one.
    m_Window.fill(0);
    m_Filled = 0;
    m_InLongMessage = false;
    m_Declared = 0;
    m_Message.clear();
}

void TScanner::Feed(const QByteArray& bytes, std::vector<TEvent>& events)
{
    for (const char c : bytes)
    {
        // The window slides one byte per input byte, so a packet is found at any offset, even
        // after stray bytes.
        std::memmove(m_Window.data(), m_Window.data() + 1, PacketSize - 1);
        m_Window[PacketSize - 1] = static_cast<uint8_t>(c);
        if (m_Filled < PacketSize)
            ++m_Filled;
        if (m_Filled < PacketSize || m_Window[0] != PacketStart || m_Window[PacketSize - 1] != PacketEnd)
            continue;
        TBlock block{};
        TEncryptionAES::DecryptWithECBAES(m_Key.data(), m_Window.data() + 1, block.data());
        // The inner start and end bytes are a second check. A window that only happens to show the
        // outer markers is dropped unless these match too.
        if (block[0] == BlockStart && block[15] == BlockEnd)
            HandleBlock(block, events);
    }
}

void TScanner::Append(const uint8_t* bytes, int count)
{
    // The message never grows past the declared length, so zero padding in the last continuation
    // is not taken in.
    for (int i = 0; i < count && m_Message.size() < m_Declared; ++i)
        m_Message.append(static_cast<char>(bytes[i]));
}

void TScanner::DropUnfinished(std::vector<TEvent>& events, const char* why)
{
    // An event is reported only when a long message was in progress; the state is reset either
    // way.
    if (m_InLongMessage)
    {
        TEvent event;
        event.kind = TEvent::Rejected;
        event.reason = QString("Unfinished long message dropped (%1 of %2 bytes, %3)")
                           .arg(m_Message.size())
                           .arg(m_Declared)
                           .arg(QString::fromLatin1(why));
        events.push_back(event);
    }
    m_InLongMessage = false;
    m_Declared = 0;
    m_Message.clear();
}

void TScanner::HandleBlock(const TBlock& block, std::vector<TEvent>& events)
{
    const uint8_t type = block[1];
    TEvent event;
    event.type = type;
    if (type == LongNext || type == LongLast)
    {
        // Continuations carry no identifiers. They are accepted only inside a long message whose
        // first block passed the identifier check.
        if (!m_InLongMessage)
        {
            event.kind = TEvent::Rejected;
            event.reason = "Continuation block without a first block";
            events.push_back(event);
            return;
        }
        Append(block.data() + 2, ContinuationDataSize);
        // One DataBlock event per data block lets the client clear its data age.
        events.push_back({TEvent::DataBlock, type, {}, {}, {}});
        if (type == LongLast)
        {
            events.push_back({TEvent::Message, type, {}, m_Message, {}});
            m_InLongMessage = false;
            m_Declared = 0;
            m_Message.clear();
        }
        return;
    }

    const uint32_t sender = GetIdentifier(block, 3);
    const uint32_t receiver = GetIdentifier(block, 6);
    const bool data = type == ShortMessage || type == LongFirst;
    // The receiver must be this program. The data types must also come from the remote, while
    // control types are accepted from any sender.
    if (receiver != m_Own || (data && sender != m_Remote))
    {
        event.kind = TEvent::Rejected;
        event.reason = QString("Packet type $%1 from %2 to %3 is not for this link")
                           .arg(type, 2, 16, QChar('0'))
                           .arg(sender, 6, 16, QChar('0'))
                           .arg(receiver, 6, 16, QChar('0'))
                           .toUpper();
        events.push_back(event);
        return;
    }
    std::copy(block.begin() + 9, block.begin() + 15, event.payload.begin());
    switch (type)
    {
    case ShortMessage: {
        DropUnfinished(events, "short message");
        QByteArray bytes;
        // The data is bytes 10–14, with zeros skipped, so a zero byte cannot travel in a short
        // message.
        for (int i = 10; i < 15; ++i)
            if (block[static_cast<size_t>(i)] != 0) // a short message carries no zero bytes
                bytes.append(static_cast<char>(block[static_cast<size_t>(i)]));
        events.push_back({TEvent::DataBlock, type, {}, {}, {}});
        events.push_back({TEvent::Message, type, {}, bytes, {}});
        return;
    }
    case LongFirst:
        // A new first block replaces any unfinished long message, which is reported as Rejected.
        DropUnfinished(events, "new message");
        m_InLongMessage = true;
        m_Declared = block[10];
        Append(block.data() + 11, FirstDataSize);
        events.push_back({TEvent::DataBlock, type, {}, {}, {}});
        return;
    default:
        event.kind = TEvent::Control;
        events.push_back(event);
        return;
    }
}
} // namespace YuxPacket
