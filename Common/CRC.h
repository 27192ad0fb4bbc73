#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Check values of the link frames, the flash transfers and the relay messages.
uint16_t Crc16Reflected(const QString& text, uint16_t initial);             // CRC-16/ARC over the ANSI bytes
uint16_t Crc16Ccitt(const uint8_t* buffer, size_t count, uint16_t initial); // CRC-16/XMODEM
uint16_t Crc16Ccitt(const QByteArray& data, uint16_t initial = 0);
// Over the ANSI bytes of the text (asText), or over the bytes its hexadecimal digit pairs stand
// for (a trailing single digit is left out).
uint16_t Crc16CcittOfText(const QString& text, bool asText);
uint8_t Crc8(const uint8_t* buffer, size_t count, uint8_t initial); // CRC-8/DVB-S2
uint8_t Crc8OfText(const QString& text);                            // over the UTF-8 bytes

// Hexadecimal digits to bytes, two digits a byte; an odd last digit becomes a byte of its own.
// Upper- and lower-case digits are accepted; any other character sets *ok to false.
QByteArray HexTextToBytes(const QString& text, bool* ok = nullptr);
