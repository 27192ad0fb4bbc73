#pragma once

#include "Common/TRelayConstants.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

// The messages of the VORNMon relay: items "key=value#", the tag item "CRC=" with 32 upper-case
// hexadecimal digits, then "##". The checksum is CRC-16/ARC chained over the keys and values of the
// items before the tag, from a start value the service fixes; the tag is one AES-128-ECB block
// (checksum low and high byte, message counter high and low byte, session identifier, a 7-byte
// constant, a random byte) under a key made of the checksum and a 14-byte constant.
namespace VORNMonMessage
{
inline constexpr const char* MessageEnd = "##";
inline constexpr const char* TagKey = "CRC";
inline constexpr const char* NoSession = "00000000";
inline constexpr int TagDigits = 32;
inline constexpr int MaxDataPiece = 240; // module bytes of one REM item

struct TItem
{
    QString key;
    QString value;
    bool hasEquals = false; // an item without "=" counts for nothing
};

// The items of a message text, split at "#" (empty pieces dropped), each at its first "=".
QList<TItem> Items(const QString& text);
// The value of the first item with key; found tells whether there was one.
QString Value(const QList<TItem>& items, const QString& key, bool* found = nullptr);
// The chained checksum of the items that hold "=" and are not tag items.
uint16_t Checksum(const QList<TItem>& items, uint16_t start);

// The tag of a message: 32 upper-case hexadecimal digits. session: 8 hexadecimal digits.
QString Tag(uint16_t checksum, uint16_t counter, const QString& session, const TVORNMonConstants& constants,
            uint8_t randomByte);
// A whole message: the items text ("key=value#" ...), the tag item and "##", as UTF-8.
QByteArray Build(const QString& items, uint16_t counter, const QString& session, const TVORNMonConstants& constants,
                 uint8_t randomByte);
// The REM items text of module bytes: one "REM=" + Base64 + "#" per piece of at most 240 bytes.
QList<QString> DataItems(const QByteArray& data);

// The message counter takes the next value: the first after a reset (0) is 1, 65535 is followed by 1.
uint16_t NextCounter(uint16_t counter);

struct TMessage
{
    QList<TItem> items; // without the tag item
    uint16_t checksum = 0;
    uint16_t counter = 0;
    QString session; // 8 upper-case hexadecimal digits from the tag
};

// Reads one message (the text before its "##"): the tag item must come last and hold 32
// hexadecimal digits, and its block must decrypt to the message's own checksum. False with the
// reason otherwise; tagMismatch tells a wrong tag from a malformed message.
bool Parse(const QByteArray& message, const TVORNMonConstants& constants, TMessage& parsed, QString& error,
           bool* tagMismatch = nullptr);

// Cuts the received byte stream into messages at "##". Bytes without an end that grow past the
// cap are dropped.
class TSplitter
{
public:
    explicit TSplitter(qsizetype cap = 65536) : m_Cap(cap) {}
    // Appends a chunk; returns the complete messages (without "##") and, in dropped, the count of
    // bytes given up.
    QList<QByteArray> Feed(const QByteArray& chunk, qsizetype& dropped);
    void Reset() { m_Buffer.clear(); }

private:
    qsizetype m_Cap;
    QByteArray m_Buffer;
};
} // namespace VORNMonMessage
