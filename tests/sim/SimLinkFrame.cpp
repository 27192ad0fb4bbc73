/*
 * Builds and reads the simulated link's 24-byte frames and 64-byte report bodies. EncodeFrame lays
 * out a frame and appends the check value from Crc. TFrameDecoder keeps unconsumed bytes between
 * Feed calls, collects the frames that pass the same check and hands them over through TakeFrames.
 * MakeReport wraps frame bytes into a report body.
 */
#include "sim/SimLinkFrame.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace SimLink
{
namespace
{
// The check of one message bit at a time, as the polynomial division is written out.
uint16_t BitSerialCrc(uint16_t crc, uint8_t byte)
{
    // Bits enter most significant first; when the incoming bit differs from the bit shifted out of
    // the top, the polynomial is XORed in.
    for (int bit = 7; bit >= 0; --bit)
    {
        const bool in = ((byte >> bit) & 1) != 0;
        const bool top = (crc & 0x8000) != 0;
        crc = static_cast<uint16_t>(crc << 1);
        if (in != top)
            crc ^= 0x1021;
    }
    return crc;
}
} // namespace

uint16_t Crc(const QByteArray& bytes)
{
    // The division is linear: a byte's share of the remainder is that of the bit-serial division of
    // the byte alone, so the remainders of the 256 byte values serve every frame.
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> remainders{};
        for (int value = 0; value < 256; ++value)
            remainders[static_cast<size_t>(value)] = BitSerialCrc(0, static_cast<uint8_t>(value));
        return remainders;
    }();
    uint16_t crc = 0;
    // Each step combines the remainder's top byte with the next message byte and adds that value's
    // share from the table; an empty input gives 0.
    for (char c : bytes)
        crc = static_cast<uint16_t>((crc << 8) ^ table[static_cast<uint8_t>((crc >> 8) ^ static_cast<uint8_t>(c))]);
    return crc;
}

QByteArray EncodeFrame(uint8_t counter, uint16_t index, const QByteArray& payload, bool corruptCrc)
{
    // Filled in place: marker, counter, length, index, the payload padded to 16 bytes, the check.
    QByteArray frame(FrameLength - 2, '\0');
    char* bytes = frame.data();
    bytes[0] = char(0x55);
    bytes[1] = char(0xAA);
    bytes[2] = char(counter);
    bytes[3] = char(payload.size());
    // The index goes low byte first: 0x1234 is written as 0x34, then 0x12.
    bytes[4] = char(index % 256);
    bytes[5] = char(index / 256);
    std::memcpy(bytes + 6, payload.constData(), static_cast<size_t>(std::min<qsizetype>(payload.size(), MaxPayload)));
    // The check covers the first 22 bytes, padding included; corruptCrc XORs 0x5A5A into it so the
    // decoder rejects the frame.
    uint16_t crc = Crc(frame);
    if (corruptCrc)
        crc ^= 0x5A5A;
    frame.append(char(crc % 256)).append(char(crc / 256));
    return frame;
}

void TFrameDecoder::Feed(const QByteArray& bytes)
{
    m_Pending += bytes;
    for (;;)
    {
        const qsizetype start = m_Pending.indexOf(char(0x55));
        if (start < 0)
        {
            m_Pending.clear();
            return;
        }
        m_Pending.remove(0, start);
        if (m_Pending.size() < 2)
            return;
        if (static_cast<uint8_t>(m_Pending[1]) != 0xAA)
        {
            m_Pending.remove(0, 1);
            continue;
        }
        // A partial frame stays in the buffer until a later Feed completes it.
        if (m_Pending.size() < FrameLength)
            return;
        const int length = static_cast<uint8_t>(m_Pending[3]);
        const uint16_t received =
            static_cast<uint16_t>(static_cast<uint8_t>(m_Pending[22]) + 256 * static_cast<uint8_t>(m_Pending[23]));
        if (length <= MaxPayload && Crc(m_Pending.left(22)) == received)
        {
            TFrame frame;
            frame.Counter = static_cast<uint8_t>(m_Pending[2]);
            frame.Index =
                static_cast<uint16_t>(static_cast<uint8_t>(m_Pending[4]) + 256 * static_cast<uint8_t>(m_Pending[5]));
            frame.Payload = m_Pending.mid(6, length);
            m_Frames.push_back(frame);
            m_Pending.remove(0, FrameLength);
            continue;
        }
        // A rejected start drops only one byte, so a real frame that begins inside those 24 bytes
        // is still found; a length over 16 is not counted as a check error.
        if (length <= MaxPayload)
            ++m_CrcErrors;
        m_Pending.remove(0, 1);
    }
}

std::vector<TFrame> TFrameDecoder::TakeFrames()
{
    std::vector<TFrame> frames;
    frames.swap(m_Frames);
    return frames;
}

QByteArray MakeReport(const QByteArray& frameBytes, uint8_t marker, int countOverride)
{
    QByteArray report(ReportBodyLength, '\0');
    char* bytes = report.data();
    bytes[0] = char(marker);
    // For one 24-byte frame the count byte is 24 and the frame fills bytes 4 to 27; at most 60
    // frame bytes are copied.
    bytes[1] = char(countOverride >= 0 ? countOverride : frameBytes.size());
    std::memcpy(bytes + 4, frameBytes.constData(),
                static_cast<size_t>(std::min<qsizetype>(frameBytes.size(), ReportBodyLength - 4)));
    return report;
}
} // namespace SimLink
