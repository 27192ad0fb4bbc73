/*
 * Builds and reads the relay's text messages. Items splits text into key/value items, and Checksum
 * chains a CRC over those items. Tag encrypts one AES block that starts with that checksum, under
 * a key also derived from the checksum. Build joins the items text, the tag item and the end
 * marker. Parse runs the reverse path: it removes the tag item, recomputes the checksum from the
 * remaining items and accepts the message only when the decrypted tag starts with that checksum.
 * TSplitter holds the only state, a byte buffer that carries partial messages from one Feed call
 * to the next.
 */
#include "transports/TVORNMonMessage.h"

#include "Common/CRC.h"
#include "Common/TBase64Encoder.h"
#include "Common/TEncryptionAES.h"

#include <algorithm>

namespace
{
using TBlock = std::array<uint8_t, 16>;

// The checksum goes low byte first, then the key constant. Tag and Parse both derive the key this
// way, so Parse can rebuild it from the received items alone.
TBlock TagKeyOf(uint16_t checksum, const TVORNMonConstants& constants)
{
    TBlock key{};
    key[0] = static_cast<uint8_t>(checksum & 0xFF);
    key[1] = static_cast<uint8_t>(checksum >> 8);
    std::copy(constants.keyConstant.begin(), constants.keyConstant.end(), key.begin() + 2);
    return key;
}

// This is also true for an empty string; Parse rules that case out first by checking the length.
bool IsHexDigits(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    });
}
} // namespace

namespace VORNMonMessage
{
QList<TItem> Items(const QString& text)
{
    QList<TItem> items;
    // "a#b=c##" splits into "a", "b=c", "" and "". SkipEmptyParts drops the empty pieces that "##"
    // leaves, so only the first two remain.
    for (const QString& piece : text.split('#', Qt::SkipEmptyParts))
    {
        TItem item;
        // The split is at the first "=" only, so "K=a=b" gives key "K" and value "a=b".
        const qsizetype equals = piece.indexOf('=');
        item.hasEquals = equals >= 0;
        item.key = item.hasEquals ? piece.left(equals) : piece;
        item.value = item.hasEquals ? piece.mid(equals + 1) : QString();
        items.append(item);
    }
    return items;
}

QString Value(const QList<TItem>& items, const QString& key, bool* found)
{
    // Only items with "=" can match, and the first match wins when a key repeats. found is
    // optional and is set on both outcomes.
    for (const TItem& item : items)
        if (item.hasEquals && item.key == key)
        {
            if (found)
                *found = true;
            return item.value;
        }
    if (found)
        *found = false;
    return {};
}

uint16_t Checksum(const QList<TItem>& items, uint16_t start)
{
    uint16_t crc = start;
    for (const TItem& item : items)
    {
        // Tag items anywhere in the list are skipped, and so are items without "=". Each remaining
        // key and then its value feed one running CRC that starts from start.
        if (!item.hasEquals || item.key == TagKey)
            continue;
        crc = Crc16Reflected(item.key, crc);
        crc = Crc16Reflected(item.value, crc);
    }
    return crc;
}

QString Tag(uint16_t checksum, uint16_t counter, const QString& session, const TVORNMonConstants& constants,
            uint8_t randomByte)
{
    TBlock block{};
    block[0] = static_cast<uint8_t>(checksum & 0xFF);
    block[1] = static_cast<uint8_t>(checksum >> 8);
    block[2] = static_cast<uint8_t>(counter >> 8);
    block[3] = static_cast<uint8_t>(counter & 0xFF);
    // Hex digits become bytes, and leftJustified pads with zeros or truncates to exactly four
    // bytes. "1A2B" gives 1A 2B 00 00, and ten digits keep only their first four bytes.
    const QByteArray sessionBytes = QByteArray::fromHex(session.toLatin1()).leftJustified(4, '\0', true);
    std::copy(sessionBytes.begin(), sessionBytes.end(), block.begin() + 4);
    std::copy(constants.tagConstant.begin(), constants.tagConstant.end(), block.begin() + 8);
    // The block layout is: bytes 0–1 checksum, 2–3 counter big-endian, 4–7 session, 8–14 constant,
    // 15 the caller's random byte. Parse reads this layout back.
    block[15] = randomByte;
    const TBlock key = TagKeyOf(checksum, constants);
    TBlock out{};
    TEncryptionAES::EncryptWithECBAES(key.data(), block.data(), out.data());
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out.data()), 16).toHex().toUpper());
}

QByteArray Build(const QString& items, uint16_t counter, const QString& session, const TVORNMonConstants& constants,
                 uint8_t randomByte)
{
    // The checksum is taken over the items text before the tag item is appended, which matches
    // what Parse recomputes after it removes the tag. The items text needs a trailing "#" so that
    // the tag starts an item of its own.
    const uint16_t checksum = Checksum(Items(items), constants.crcStart);
    return (items + TagKey + "=" + Tag(checksum, counter, session, constants, randomByte) + MessageEnd).toUtf8();
}

QList<QString> DataItems(const QByteArray& data)
{
    QList<QString> items;
    // 500 bytes give three REM items of 240, 240 and 20 bytes. Empty data gives an empty list.
    for (qsizetype at = 0; at < data.size(); at += MaxDataPiece)
        items.append("REM=" + QString::fromLatin1(TBase64Encoder::EncodeBytes(data.mid(at, MaxDataPiece))) + "#");
    return items;
}

uint16_t NextCounter(uint16_t counter)
{
    // Zero is only a reset value: 0→1, 1→2, 65535→1. A running counter therefore never returns to
    // zero.
    return counter == 65535 ? 1 : static_cast<uint16_t>(counter + 1);
}

bool Parse(const QByteArray& message, const TVORNMonConstants& constants, TMessage& parsed, QString& error,
           bool* tagMismatch)
{
    if (tagMismatch)
        *tagMismatch = false;
    QList<TItem> items = Items(QString::fromUtf8(message));
    if (items.isEmpty() || !items.last().hasEquals || items.last().key != TagKey)
    {
        error = "no tag item at its end";
        return false;
    }
    const QString tag = items.takeLast().value;
    // The length is checked first, so fromHex below always yields exactly 16 bytes for the AES
    // block.
    if (tag.size() != TagDigits || !IsHexDigits(tag))
    {
        error = "the tag is not 32 hexadecimal digits";
        return false;
    }
    const uint16_t checksum = Checksum(items, constants.crcStart);
    const QByteArray cipher = QByteArray::fromHex(tag.toLatin1());
    const TBlock key = TagKeyOf(checksum, constants);
    TBlock block{};
    TEncryptionAES::DecryptWithECBAES(key.data(), reinterpret_cast<const uint8_t*>(cipher.constData()), block.data());
    // Only the first two decrypted bytes are compared. The counter and session are taken as they
    // come, and the constant and random byte are not checked.
    if (block[0] != (checksum & 0xFF) || block[1] != (checksum >> 8))
    {
        if (tagMismatch)
            *tagMismatch = true;
        error = "the tag does not match the checksum";
        return false;
    }
    parsed.items = items;
    parsed.checksum = checksum;
    // The counter is big-endian in bytes 2–3, unlike the checksum, which is stored low byte first.
    parsed.counter = static_cast<uint16_t>((block[2] << 8) | block[3]);
    parsed.session =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(block.data()) + 4, 4).toHex().toUpper());
    return true;
}

QList<QByteArray> TSplitter::Feed(const QByteArray& chunk, qsizetype& dropped)
{
    // dropped is reset on every call, so it reports only this call's losses.
    dropped = 0;
    m_Buffer.append(chunk);
    QList<QByteArray> messages;
    qsizetype start = 0;
    // Each search starts after the previous "##". With "a##b##c" the loop yields "a" and "b" and
    // leaves "c" waiting for the next chunk.
    for (qsizetype end = m_Buffer.indexOf(MessageEnd); end >= 0; end = m_Buffer.indexOf(MessageEnd, start))
    {
        messages.append(m_Buffer.mid(start, end - start));
        start = end + 2;
    }
    m_Buffer.remove(0, start);
    if (m_Buffer.size() > m_Cap)
    {
        // Keep a last "#": it may be the first half of the end of a message.
        const bool keepLast = m_Buffer.endsWith('#');
        // With a cap of 65536, a 70000-byte buffer ending in "#" gives dropped = 69999, and the
        // buffer restarts as "#".
        dropped = m_Buffer.size() - (keepLast ? 1 : 0);
        m_Buffer = keepLast ? QByteArray("#") : QByteArray();
    }
    return messages;
}
} // namespace VORNMonMessage
