/*
 * Base64 encoding and decoding over Qt byte arrays, a strict Base64 check, and an MD5 digest of a
 * text's ANSI bytes. DecodeBytes and IsStrictBase64 both use Qt's aborting decode mode, so a
 * character outside the alphabet gives nothing rather than being skipped.
 */
#include "Common/TBase64Encoder.h"

#include "platform/TCodePage.h"

#include <QCryptographicHash>

QByteArray TBase64Encoder::EncodeUTF8(const QString& text)
{
    return text.toUtf8().toBase64();
}

QByteArray TBase64Encoder::EncodeBytes(const QByteArray& data)
{
    return data.toBase64();
}

QString TBase64Encoder::DecodeUTF8(const QByteArray& base64)
{
    return QString::fromUtf8(DecodeBytes(base64));
}

QByteArray TBase64Encoder::DecodeBytes(const QByteArray& data)
{
    // Trailing characters that do not fill a group of four are dropped: "QUJDRA" (six characters)
    // decodes only "QUJD", giving "ABC".
    const QByteArray whole = data.left(data.size() / 4 * 4);
    if (whole.isEmpty())
        return {};
    auto result = QByteArray::fromBase64Encoding(whole, QByteArray::AbortOnBase64DecodingErrors);
    // A decoding error gives the empty array, the same as empty input.
    return result ? result.decoded : QByteArray();
}

bool TBase64Encoder::IsStrictBase64(const QByteArray& text)
{
    if (text.isEmpty() || text.size() % 4)
        return false;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '=')
        {
            ++padding;
            continue;
        }
        if (padding > 0)
            return false;
        const bool alphabet =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!alphabet)
            return false;
    }
    if (padding > 2)
        return false;
    // The bits that padding leaves over must be zero, or the text is not canonical Base64.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // For example, "QR==" decodes to the same byte as "QQ==" but re-encodes as "QQ==", so it is
    // refused.
    return decoded && decoded.decoded.toBase64() == text;
}

QString THasherMD5::HashMD5(const QString& data)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(TCodePage::ToAnsi(data), QCryptographicHash::Md5).toHex().toUpper());
}
