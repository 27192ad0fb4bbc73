#pragma once

#include "sim/TSimCommandModule.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>

// The module's flash memory as the "FLASH:" commands see it, and its voice list "VFLIST":
// - "FLASH:WR=" address "|" data "|" check: the check must be the CRC-16-CCITT (initial 0) of the
//   data's hexadecimal characters; the bytes are programmed as NOR flash does (bits only clear).
// - "FLASH:BER=" address: sets the 4096-byte block to 0xFF; refused outside the voice area.
// - "FLASH:FWSIZ=" n and "FLASH:FWCRC=" c: the latter compares c with the CRC of the first n bytes.
// - "FLASH:RBA?": the base address of the voice area (or a broken answer the test chose).
// - "VFLIST::<name=N>::[*]::{<caption=...>}": the caption of voice slot N.
// Chain it into a simulated command module: module.SetHandler([&flash](auto& r, int c) { return flash.Handle(r, c); }).
class TSimFlash
{
public:
    static constexpr int BlockSize = 4096;
    static constexpr int SlotSize = 40960;
    static constexpr int SlotCount = 15;

    explicit TSimFlash(int size = 0x200000, int voiceBase = 1048576);

    // The answer to "FLASH:RBA?": std::nullopt for an "ERROR" answer, else the text after "=".
    void SetBaseAnswer(const std::optional<QString>& text);
    // Refuses the write at this byte address: times refusals, or every time (-1).
    void RefuseWriteAt(int address, int times = -1);
    // Refuses the erase of the block at this address.
    void RefuseEraseAt(int address);

    std::optional<TSimCommandModule::TReply> Handle(const QString& request, int count);

    QByteArray Bytes(int address, int count) const;
    int VoiceBase() const { return m_VoiceBase; }
    int FirmwareSize() const;
    bool FirmwareCrcMatched() const;
    QList<int> WriteAddresses() const; // of the accepted writes, in order
    QList<int> EraseAddresses() const; // of the accepted erases, in order
    int RefusedWrites() const;
    QString Caption(int slot) const;

    // CRC-16-CCITT, initial value 0 (written here on its own, not taken from the program).
    static uint16_t Crc(const QByteArray& bytes);

private:
    std::optional<TSimCommandModule::TReply> Write(const QString& value);
    std::optional<TSimCommandModule::TReply> Erase(const QString& value);

    mutable std::mutex m_Lock;
    QByteArray m_Flash;
    const int m_VoiceBase;
    std::optional<QString> m_BaseAnswer;
    QMap<int, int> m_RefuseWrites; // address -> refusals left (-1: always)
    QList<int> m_RefuseErases;
    int m_FirmwareSize = -1;
    bool m_FirmwareCrcMatched = false;
    QList<int> m_Writes;
    QList<int> m_Erases;
    int m_RefusedWrites = 0;
    QMap<int, QString> m_Captions;
};
