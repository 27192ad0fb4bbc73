#include "Common/TEncryptionAES.h"

#include "Common/TBase64Encoder.h"
#include "Common/TSecrets.h"

#include <QStringDecoder>

#include <openssl/evp.h>

#include <cctype>
#include <stdexcept>

#include <memory>

namespace
{
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Runs AES-128 (ECB or CBC with zero IV) over whole blocks, padding off.
QByteArray RunCipher(const EVP_CIPHER* cipher, bool encrypt, const QByteArray& key, const QByteArray& data)
{
    if (data.isEmpty())
        return {};
    if (key.size() != 16 || data.size() % 16 != 0)
        throw std::invalid_argument("AES needs a 16-byte key and whole 16-byte blocks");
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const unsigned char iv[16] = {};
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, iv, encrypt ? 1 : 0) != 1)
        throw std::runtime_error("AES initialisation failed");
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    QByteArray out(data.size() + 16, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                         reinterpret_cast<const unsigned char*>(data.constData()),
                         static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &finalWritten) != 1)
        throw std::runtime_error("AES operation failed");
    out.truncate(written + finalWritten);
    return out;
}

QByteArray ZeroPad(QByteArray data)
{
    if (data.size() % 16)
        data.append(QByteArray(16 - data.size() % 16, '\0'));
    return data;
}
} // namespace

void TEncryptionAES::EncryptWithECBAES(const uint8_t key[16], const uint8_t in[16], uint8_t out[16])
{
    const QByteArray result = RunCipher(EVP_aes_128_ecb(), true, QByteArray(reinterpret_cast<const char*>(key), 16),
                                        QByteArray(reinterpret_cast<const char*>(in), 16));
    std::copy(result.begin(), result.end(), reinterpret_cast<char*>(out));
}

void TEncryptionAES::DecryptWithECBAES(const uint8_t key[16], const uint8_t in[16], uint8_t out[16])
{
    const QByteArray result = RunCipher(EVP_aes_128_ecb(), false, QByteArray(reinterpret_cast<const char*>(key), 16),
                                        QByteArray(reinterpret_cast<const char*>(in), 16));
    std::copy(result.begin(), result.end(), reinterpret_cast<char*>(out));
}

QByteArray TEncryptionAES::EncryptStringECBAES(const QByteArray& plainText)
{
    return RunCipher(EVP_aes_128_ecb(), true, TSecrets::TextKey(), ZeroPad(plainText)).toHex().toUpper();
}

std::optional<QByteArray> TEncryptionAES::DecryptStringECBAES(const QByteArray& cypherText)
{
    QByteArray hex = cypherText;
    while (hex.size() % 32)
        hex.append('0');
    for (char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    try
    {
        return RunCipher(EVP_aes_128_ecb(), false, TSecrets::TextKey(), QByteArray::fromHex(hex));
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

QByteArray TEncryptionAES::EncryptStringCBCAES(const QByteArray& data, const QByteArray& key)
{
    return RunCipher(EVP_aes_128_cbc(), true, key, ZeroPad(data));
}

QByteArray TEncryptionAES::DecryptStringCBCAES(const QByteArray& data, const QByteArray& key)
{
    return RunCipher(EVP_aes_128_cbc(), false, key, data);
}

QString TEncryptionAES::EncryptPassword(const QString& password)
{
    const QByteArray cipher = EncryptStringCBCAES(password.toUtf8(), TSecrets::PasswordKey());
    return QString::fromLatin1(TBase64Encoder::EncodeBytes(cipher));
}

QString TEncryptionAES::DecryptPassword(const QString& encryptedPassword)
{
    if (encryptedPassword.isEmpty())
        return {};
    try
    {
        const QByteArray encoded = encryptedPassword.toUtf8();
        if (!TBase64Encoder::IsStrictBase64(encoded))
            return {};
        const QByteArray cipher = TBase64Encoder::DecodeBytes(encoded);
        if (cipher.isEmpty() || cipher.size() % 16)
            return {};
        QByteArray plain = DecryptStringCBCAES(cipher, TSecrets::PasswordKey());
        // Only the zero padding goes: blanks that belong to the password stay.
        while (!plain.isEmpty() && plain.back() == '\0')
            plain.chop(1);
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(plain);
        if (decoder.hasError())
            return {};
        return text;
    }
    catch (const std::exception&)
    {
        return {};
    }
}
