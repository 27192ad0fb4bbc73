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

// The two ciphers, fetched from the provider once: an initialisation with the library's built-in
// objects looks the cipher up again each time, which costs more than enciphering a short text.
const EVP_CIPHER* Aes128Ecb()
{
    static const EVP_CIPHER* const cipher = [] {
        const EVP_CIPHER* fetched = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
        return fetched ? fetched : EVP_aes_128_ecb();
    }();
    return cipher;
}

const EVP_CIPHER* Aes128Cbc()
{
    static const EVP_CIPHER* const cipher = [] {
        const EVP_CIPHER* fetched = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
        return fetched ? fetched : EVP_aes_128_cbc();
    }();
    return cipher;
}

// Runs AES-128 (ECB or CBC with zero IV) over whole blocks, padding off.
QByteArray RunCipher(const EVP_CIPHER* cipher, bool encrypt, const QByteArray& key, const QByteArray& data)
{
    if (data.isEmpty())
        return {};
    if (key.size() != 16 || data.size() % 16 != 0)
        throw std::invalid_argument("AES needs a 16-byte key and whole 16-byte blocks");
    // One context per thread and cipher, set up once and keyed again for each text: making a
    // context costs more than enciphering a log line or a datagram. Naming the cipher again would
    // make the context anew, so it is named only the first time. ECB keeps no state from one block
    // to the next: while its key and direction stay, the context goes on without being keyed again
    // (the log enciphers every debug line under the one text key).
    struct TContext
    {
        CipherCtx ctx{EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free};
        bool ready = false;
        QByteArray key;
        bool encrypt = false;
    };
    thread_local TContext ecbCtx;
    thread_local TContext cbcCtx;
    const bool ecb = cipher == Aes128Ecb();
    TContext& context = ecb ? ecbCtx : cbcCtx;
    const CipherCtx& ctx = context.ctx;
    const bool keyed = ecb && context.ready && context.encrypt == encrypt && context.key == key;
    if (!keyed)
    {
        const unsigned char iv[16] = {};
        const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
        if (!ctx ||
            EVP_CipherInit_ex(ctx.get(), context.ready ? nullptr : cipher, nullptr, k, iv, encrypt ? 1 : 0) != 1)
        {
            context.ready = false;
            throw std::runtime_error("AES initialisation failed");
        }
        if (!context.ready)
            EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
        context.ready = true;
        context.key = key;
        context.encrypt = encrypt;
    }
    QByteArray out(data.size() + 16, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    // Without padding and with whole blocks the final step adds nothing; ECB skips it so that its
    // context stays ready for the next text, CBC ends its chain with it.
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                         reinterpret_cast<const unsigned char*>(data.constData()),
                         static_cast<int>(data.size())) != 1 ||
        (!ecb &&
         EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &finalWritten) != 1))
    {
        context.ready = false;
        throw std::runtime_error("AES operation failed");
    }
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
    const QByteArray result = RunCipher(Aes128Ecb(), true, QByteArray(reinterpret_cast<const char*>(key), 16),
                                        QByteArray(reinterpret_cast<const char*>(in), 16));
    std::copy(result.begin(), result.end(), reinterpret_cast<char*>(out));
}

void TEncryptionAES::DecryptWithECBAES(const uint8_t key[16], const uint8_t in[16], uint8_t out[16])
{
    const QByteArray result = RunCipher(Aes128Ecb(), false, QByteArray(reinterpret_cast<const char*>(key), 16),
                                        QByteArray(reinterpret_cast<const char*>(in), 16));
    std::copy(result.begin(), result.end(), reinterpret_cast<char*>(out));
}

QByteArray TEncryptionAES::EncryptStringECBAES(const QByteArray& plainText)
{
    const QByteArray cipherText = RunCipher(Aes128Ecb(), true, TSecrets::TextKey(), ZeroPad(plainText));
    static constexpr char digits[] = "0123456789ABCDEF";
    QByteArray hex(2 * cipherText.size(), Qt::Uninitialized);
    char* out = hex.data();
    for (const char c : cipherText)
    {
        *out++ = digits[static_cast<unsigned char>(c) >> 4];
        *out++ = digits[static_cast<unsigned char>(c) & 0x0F];
    }
    return hex;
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
        return RunCipher(Aes128Ecb(), false, TSecrets::TextKey(), QByteArray::fromHex(hex));
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

QByteArray TEncryptionAES::EncryptStringCBCAES(const QByteArray& data, const QByteArray& key)
{
    return RunCipher(Aes128Cbc(), true, key, ZeroPad(data));
}

QByteArray TEncryptionAES::DecryptStringCBCAES(const QByteArray& data, const QByteArray& key)
{
    return RunCipher(Aes128Cbc(), false, key, data);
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
