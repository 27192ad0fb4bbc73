#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

// The simulated module's own reading of the link frame and the USB report, written apart from the
// program's code so that a misreading shared by both cannot hide.
namespace SimLink
{
inline constexpr int FrameLength = 24;
inline constexpr int MaxPayload = 16;
inline constexpr int ReportBodyLength = 64; // a report as hidapi reads it: without the report ID
inline constexpr int MaxReportFrameBytes = 60;

// CRC-16-CCITT, polynomial 0x1021, initial value 0, computed bit by bit.
uint16_t Crc(const QByteArray& bytes);

// 0x55 0xAA counter length index-low index-high payload(16, zero padded) crc-low crc-high.
// corruptCrc flips the check value.
QByteArray EncodeFrame(uint8_t counter, uint16_t index, const QByteArray& payload, bool corruptCrc = false);

struct TFrame
{
    uint8_t Counter = 0;
    uint16_t Index = 0;
    QByteArray Payload;
};

// Finds frames in a byte stream: a frame starts at 0x55 0xAA, has a length of at most 16 and a
// good check value; anything else is skipped one byte at a time.
class TFrameDecoder
{
public:
    void Feed(const QByteArray& bytes);
    std::vector<TFrame> TakeFrames();
    int CrcErrors() const { return m_CrcErrors; }

private:
    QByteArray m_Pending;
    std::vector<TFrame> m_Frames;
    int m_CrcErrors = 0;
};

// One 64-byte report body: marker, count, two zero bytes, the frame bytes, zeros.
// countOverride (>= 0) writes another number into the count byte.
QByteArray MakeReport(const QByteArray& frameBytes, uint8_t marker = 0x01, int countOverride = -1);
} // namespace SimLink
