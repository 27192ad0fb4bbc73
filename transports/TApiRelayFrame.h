#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

// The frames of the API relay: the start byte 0x1A, the text (a 2-character channel name, "SR",
// "CM" or "ST", then the payload) in UTF-8, its CRC-8/DVB-S2 as 2 upper-case hexadecimal digits,
// and the end byte 0x1B. Receivers strip the check digits without checking them.
namespace ApiRelayFrame
{
inline constexpr char Start = 0x1A;
inline constexpr char End = 0x1B;
inline constexpr qsizetype ChannelLength = 2;
inline constexpr qsizetype CheckLength = 2;

QByteArray Build(const QString& text);

// False when the text would break a frame or a relay command: empty, or holding 0x1A, 0x1B or ",".
bool IsValidIdentifier(const QString& text);
// False when the bytes hold a frame marker.
bool IsFrameable(const QByteArray& bytes);

// Cuts a received byte stream into frame texts (channel name and payload, check digits stripped),
// keeping a frame that is not complete yet for the next chunk. Bytes outside frames, frames too
// short to hold a channel name and check digits, and frames longer than the cap are dropped and
// counted. A start byte inside a frame starts the frame anew (the one before it never ended).
class TSplitter
{
public:
    explicit TSplitter(qsizetype cap) : m_Cap(cap) {}

    QList<QByteArray> Feed(const QByteArray& chunk, qsizetype& dropped);
    void Reset() { m_Buffer.clear(); }
    qsizetype Pending() const { return m_Buffer.size(); }

private:
    const qsizetype m_Cap; // longest frame, markers included
    QByteArray m_Buffer;
};
} // namespace ApiRelayFrame
