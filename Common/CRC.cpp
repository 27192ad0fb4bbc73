/*
 * Computes the three CRC kinds the header names, bit by bit or through a lookup table, and decodes
 * the hexadecimal digit text that the text forms use. Text is first turned into bytes: ANSI
 * code-page bytes through TCodePage, UTF-8, or hexadecimal digit pairs. The byte forms and
 * Crc16Reflected take a starting value, so a CRC can be carried across pieces; the text-only forms
 * always start at 0.
 */
#include "Common/CRC.h"

#include "platform/TCodePage.h"

#include <array>

uint16_t Crc16Reflected(const QString& text, uint16_t initial)
{
    uint16_t crc = initial;
    for (char c : TCodePage::ToAnsi(text))
    {
        // The byte goes in least-significant bit first: it enters the low end, and each of the
        // eight steps shifts right, folding in 0xA001 whenever a 1 falls out.
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

namespace
{
// The CCITT polynomial's remainder of each byte value, a byte at a time (every frame of the link is
// checked with it).
constexpr std::array<uint16_t, 256> CcittTable()
{
    // Entry v is the CRC of the single byte v from a zero register, taken MSB first. For example,
    // entry 1 is 0x1021: the bit reaches 0x8000 after seven shifts, and the eighth shift folds the
    // polynomial in.
    std::array<uint16_t, 256> table{};
    for (int value = 0; value < 256; ++value)
    {
        auto crc = static_cast<uint16_t>(value << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
        table[static_cast<size_t>(value)] = crc;
    }
    return table;
}
// The table is built at compile time, so no run-time initialisation order matters.
constexpr std::array<uint16_t, 256> Ccitt = CcittTable();
} // namespace

uint16_t Crc16Ccitt(const uint8_t* buffer, size_t count, uint16_t initial)
{
    uint16_t crc = initial;
    for (size_t i = 0; i < count; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ Ccitt[static_cast<uint8_t>((crc >> 8) ^ buffer[i])]);
    return crc;
}

uint16_t Crc16Ccitt(const QByteArray& data, uint16_t initial)
{
    return Crc16Ccitt(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size()), initial);
}

uint16_t Crc16CcittOfText(const QString& text, bool asText)
{
    if (asText)
        return Crc16Ccitt(TCodePage::ToAnsi(text), 0);
    QString whole = text;
    // An odd length is cut by one, so the lone last digit is left out; HexTextToBytes would
    // instead make a byte of it.
    if (whole.size() % 2)
        whole.chop(1);
    // ok is not asked for, so a text holding any non-hexadecimal character decodes to no bytes and
    // gives the CRC of nothing, which is 0.
    return Crc16Ccitt(HexTextToBytes(whole), 0);
}

uint8_t Crc8(const uint8_t* buffer, size_t count, uint8_t initial)
{
    uint8_t crc = initial;
    for (size_t i = 0; i < count; ++i)
    {
        // The whole byte is XORed into the register before its eight MSB-first steps.
        crc ^= buffer[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? static_cast<uint8_t>((crc << 1) ^ 0xD5) : static_cast<uint8_t>(crc << 1);
    }
    return crc;
}

uint8_t Crc8OfText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return Crc8(reinterpret_cast<const uint8_t*>(utf8.constData()), static_cast<size_t>(utf8.size()), 0);
}

QByteArray HexTextToBytes(const QString& text, bool* ok)
{
    auto digit = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        return -1;
    };
    if (ok)
        *ok = true;
    QByteArray result;
    result.reserve((text.size() + 1) / 2);
    for (qsizetype i = 0; i < text.size(); i += 2)
    {
        const int high = digit(text[i]);
        // For an odd length the missing low digit counts as valid, and the append below stores the
        // high digit alone: "ABC" gives 0xAB, 0x0C.
        const int low = i + 1 < text.size() ? digit(text[i + 1]) : 0;
        if (high < 0 || low < 0)
        {
            if (ok)
                *ok = false;
            // Any bad character throws away the bytes decoded so far.
            return {};
        }
        result.append(static_cast<char>(i + 1 < text.size() ? high * 16 + low : high));
    }
    return result;
}
