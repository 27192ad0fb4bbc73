/*
 * Simulates the module's flash memory and its voice-slot captions behind the command language.
 * Handle sorts a request by its prefix. It passes write and erase bodies to Write and Erase, and
 * answers the base-address, firmware-size and firmware-CRC properties itself. All state sits under
 * m_Lock. The setters use it to plant refusals and the base answer, and the getters use it so a
 * test can read back the bytes, the accepted addresses in order and the firmware check.
 */
#include "sim/TSimFlash.h"

#include <QRegularExpression>

namespace
{
using TReply = TSimCommandModule::TReply;

TReply Ok(const QString& answer = QString())
{
    return TReply{TSimCommandModule::Ok(answer), std::chrono::milliseconds(0)};
}

TReply Error()
{
    return TReply{TSimCommandModule::Error(), std::chrono::milliseconds(0)};
}

// Eight upper-case hexadecimal digits, as the module expects its addresses.
std::optional<int> ParseAddress(const QString& text)
{
    // Anchored, so "00100000" (0x100000 = 1048576) passes, while "100000", the lower-case
    // "0010000a" or nine digits fail.
    static const QRegularExpression form(QStringLiteral("^[0-9A-F]{8}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 16);
    // Values above 0x7FFFFFFF, such as "FFFFFFFF", are refused, so the cast to int below stays
    // non-negative.
    if (!ok || value > 0x7FFFFFFF)
        return std::nullopt;
    return static_cast<int>(value);
}
} // namespace

// The whole flash starts erased, with every byte 0xFF. The base answer is the voice base in
// decimal, "1048576" by default.
TSimFlash::TSimFlash(int size, int voiceBase)
    : m_Flash(size, char(0xFF)), m_VoiceBase(voiceBase), m_BaseAnswer(QString::number(voiceBase))
{
}

void TSimFlash::SetBaseAnswer(const std::optional<QString>& text)
{
    std::lock_guard lock(m_Lock);
    m_BaseAnswer = text;
}

void TSimFlash::RefuseWriteAt(int address, int times)
{
    std::lock_guard lock(m_Lock);
    // A later call for the same address replaces the remaining count rather than adding to it.
    m_RefuseWrites[address] = times;
}

void TSimFlash::RefuseEraseAt(int address)
{
    std::lock_guard lock(m_Lock);
    m_RefuseErases.append(address);
}

uint16_t TSimFlash::Crc(const QByteArray& bytes)
{
    // Works bitwise, most significant bit first, with polynomial 0x1021; an empty array gives 0.
    uint16_t crc = 0;
    for (char c : bytes)
    {
        crc ^= static_cast<uint16_t>(static_cast<uint8_t>(c)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

std::optional<TReply> TSimFlash::Handle(const QString& request, int)
{
    // Captions are kept by slot number; a second caption for the same slot replaces the first.
    if (request.startsWith(QLatin1String("VFLIST::")))
    {
        static const QRegularExpression form(
            QStringLiteral("^VFLIST::<name=(\\d+)>::\\[\\*\\]::\\{<caption=([^<>]*)>\\}$"));
        const QRegularExpressionMatch match = form.match(request);
        if (!match.hasMatch())
            return Error();
        std::lock_guard lock(m_Lock);
        m_Captions[match.captured(1).toInt()] = match.captured(2);
        return Ok();
    }
    const QString prefix = QStringLiteral("PROP => FLASH:");
    if (!request.startsWith(prefix))
        return std::nullopt;
    const QString body = request.mid(prefix.size());
    if (body == QLatin1String("RBA?"))
    {
        std::lock_guard lock(m_Lock);
        if (!m_BaseAnswer)
            return Error();
        return Ok("FLASH:RBA=" + *m_BaseAnswer);
    }
    // Write and Erase take m_Lock themselves, so they are dispatched before the lock below;
    // std::mutex is not recursive, and locking it twice from one thread would deadlock.
    if (body.startsWith(QLatin1String("WR=")))
        return Write(body.mid(3));
    if (body.startsWith(QLatin1String("BER=")))
        return Erase(body.mid(4));
    std::lock_guard lock(m_Lock);
    if (body.startsWith(QLatin1String("FWSIZ=")))
    {
        bool ok = false;
        const int size = body.mid(6).toInt(&ok);
        if (!ok || size <= 0 || size > m_Flash.size())
            return Error();
        m_FirmwareSize = size;
        // A new size cancels any earlier match until FWCRC is sent again.
        m_FirmwareCrcMatched = false;
        return Ok();
    }
    if (body.startsWith(QLatin1String("FWCRC=")))
    {
        bool ok = false;
        // The CRC is decimal text here, unlike the hexadecimal check of WR. Before any FWSIZ the
        // size is -1, so the check fails.
        const int crc = body.mid(6).toInt(&ok);
        m_FirmwareCrcMatched = ok && m_FirmwareSize > 0 && crc == Crc(m_Flash.left(m_FirmwareSize));
        return m_FirmwareCrcMatched ? Ok() : Error();
    }
    return Error();
}

std::optional<TReply> TSimFlash::Write(const QString& value)
{
    const QStringList parts = value.split('|');
    if (parts.size() != 3)
        return Error();
    const std::optional<int> address = ParseAddress(parts[0]);
    const QString& data = parts[1];
    // The data is hexadecimal text of either case; address and check are upper case.
    static const QRegularExpression hex(QStringLiteral("^([0-9A-Fa-f]{2})+$"));
    static const QRegularExpression checkForm(QStringLiteral("^[0-9A-F]{4}$"));
    if (!address || !hex.match(data).hasMatch() || !checkForm.match(parts[2]).hasMatch())
        return Error();
    const QByteArray bytes = QByteArray::fromHex(data.toLatin1());
    std::lock_guard lock(m_Lock);
    // The check covers the hexadecimal characters as sent, not the decoded bytes, so "ab" and "AB"
    // need different checks.
    if (parts[2].toUInt(nullptr, 16) != Crc(data.toLatin1()) || *address + bytes.size() > m_Flash.size())
        return Error();
    auto refusal = m_RefuseWrites.find(*address);
    // A count of 0 means the refusals are used up and the write goes ahead, while -1 never counts
    // down. A refused write leaves the flash and m_Writes untouched and is only counted in
    // m_RefusedWrites.
    if (refusal != m_RefuseWrites.end() && refusal.value() != 0)
    {
        if (refusal.value() > 0)
            --refusal.value();
        ++m_RefusedWrites;
        return Error();
    }
    // NOR flash: programming only clears bits; a block must be erased before it is written again.
    for (int i = 0; i < bytes.size(); ++i)
        m_Flash[*address + i] = static_cast<char>(m_Flash[*address + i] & bytes[i]);
    // Example: writing 0x0F over 0xF0 leaves 0x00, and writing 0xFF changes nothing.
    m_Writes.append(*address);
    return Ok();
}

std::optional<TReply> TSimFlash::Erase(const QString& value)
{
    const std::optional<int> address = ParseAddress(value);
    std::lock_guard lock(m_Lock);
    // With the default base 1048576, the area spans 15 slots of 40960 bytes, up to 1662976. Block
    // starts from 1048576 to 1658880 in steps of 4096 are accepted; 1048577 is misaligned and
    // refused.
    const bool inVoiceArea = address && *address >= m_VoiceBase &&
                             *address + BlockSize <= m_VoiceBase + SlotCount * SlotSize &&
                             (*address - m_VoiceBase) % BlockSize == 0;
    // When the address did not parse, !inVoiceArea is already true, so the dereference on the
    // right is never reached.
    if (!inVoiceArea || m_RefuseErases.contains(*address))
        return Error();
    m_Flash.replace(*address, BlockSize, QByteArray(BlockSize, char(0xFF)));
    m_Erases.append(*address);
    return Ok();
}

QByteArray TSimFlash::Bytes(int address, int count) const
{
    std::lock_guard lock(m_Lock);
    // mid clips at the end of the flash, so a range running past it returns fewer bytes.
    return m_Flash.mid(address, count);
}

int TSimFlash::FirmwareSize() const
{
    std::lock_guard lock(m_Lock);
    return m_FirmwareSize;
}

bool TSimFlash::FirmwareCrcMatched() const
{
    std::lock_guard lock(m_Lock);
    return m_FirmwareCrcMatched;
}

QList<int> TSimFlash::WriteAddresses() const
{
    std::lock_guard lock(m_Lock);
    return m_Writes;
}

QList<int> TSimFlash::EraseAddresses() const
{
    std::lock_guard lock(m_Lock);
    return m_Erases;
}

int TSimFlash::RefusedWrites() const
{
    std::lock_guard lock(m_Lock);
    return m_RefusedWrites;
}

QString TSimFlash::Caption(int slot) const
{
    std::lock_guard lock(m_Lock);
    return m_Captions.value(slot);
}
