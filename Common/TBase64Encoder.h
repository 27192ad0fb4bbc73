#pragma once

#include <QByteArray>
#include <QString>

// Standard Base64 ("+", "/", "=" padding, no line breaks).
class TBase64Encoder
{
public:
    static QByteArray EncodeUTF8(const QString& text);
    static QByteArray EncodeBytes(const QByteArray& data);
    // Decodes whole groups of four characters; fewer than four characters give nothing.
    static QString DecodeUTF8(const QByteArray& base64);
    static QByteArray DecodeBytes(const QByteArray& data);
    // True when text is strict Base64: the alphabet only, a length that is a multiple of four and
    // "=" only as the padding of the last group.
    static bool IsStrictBase64(const QByteArray& text);
};

class THasherMD5
{
public:
    // MD5 of the ANSI bytes of the text as 32 upper-case hexadecimal digits.
    static QString HashMD5(const QString& data);
};
