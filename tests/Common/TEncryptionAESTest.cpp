#include "Common/TEncryptionAES.h"

#include "Common/TBase64Encoder.h"
#include "Common/TSecrets.h"
#include "support/ExternalTool.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
QByteArray Hex(const char* digits)
{
    return QByteArray::fromHex(digits);
}

QByteArray ZeroPadded(QByteArray data)
{
    while (data.size() % 16)
        data.append('\0');
    return data;
}

// The openssl command line over the given bytes, without padding (we pad with zeros ourselves).
QByteArray OpenSsl(const char* cipher, bool encrypt, const QByteArray& key, const QByteArray& data)
{
    QStringList arguments{"enc", QString("-") + cipher,           encrypt ? "-e" : "-d", "-nopad",
                          "-K",  QString::fromLatin1(key.toHex())};
    if (QByteArray(cipher).endsWith("cbc"))
        arguments << "-iv" << QString(32, '0');
    const TToolResult result = RunTool("openssl", arguments, data);
    EXPECT_TRUE(result.Ok()) << result.errors.toStdString();
    return result.output;
}
} // namespace

// FIPS-197, appendix C.1 (AES-128), also with input and output in the same memory.
TEST(TEncryptionAESTest, Fips197BlockVector)
{
    const QByteArray key = Hex("000102030405060708090a0b0c0d0e0f");
    const QByteArray plain = Hex("00112233445566778899aabbccddeeff");
    const QByteArray cipher = Hex("69c4e0d86a7b0430d8cdb78070b4c55a");
    const auto* k = reinterpret_cast<const uint8_t*>(key.constData());
    uint8_t block[16];
    TEncryptionAES::EncryptWithECBAES(k, reinterpret_cast<const uint8_t*>(plain.constData()), block);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(block), 16), cipher);
    TEncryptionAES::DecryptWithECBAES(k, block, block);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(block), 16), plain);
    TEncryptionAES::EncryptWithECBAES(k, block, block);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(block), 16), cipher);
}

// SP 800-38A F.2.1 (CBC-AES128.Encrypt). Our CBC runs with a zero IV, so the vector's IV is folded
// into the first plain block: CBC(IV, P1 P2 P3 P4) = CBC(0, (P1 xor IV) P2 P3 P4).
TEST(TEncryptionAESTest, Sp80038aCbcVector)
{
    const QByteArray key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
    const QByteArray iv = Hex("000102030405060708090a0b0c0d0e0f");
    QByteArray plain = Hex("6bc1bee22e409f96e93d7e117393172a"
                           "ae2d8a571e03ac9c9eb76fac45af8e51"
                           "30c81c46a35ce411e5fbc1191a0a52ef"
                           "f69f2445df4f9b17ad2b417be66c3710");
    const QByteArray cipher = Hex("7649abac8119b246cee98e9b12e9197d"
                                  "5086cb9b507219ee95db113a917678b2"
                                  "73bed6b8e3c1743b7116e69e22229516"
                                  "3ff1caa1681fac09120eca307586e1a7");
    for (int i = 0; i < 16; ++i)
        plain[i] = static_cast<char>(plain[i] ^ iv[i]);
    EXPECT_EQ(TEncryptionAES::EncryptStringCBCAES(plain, key), cipher);
    EXPECT_EQ(TEncryptionAES::DecryptStringCBCAES(cipher, key), plain);
}

// Ciphers, directions and keys taking turns on one thread, and the same turns on a second thread
// meanwhile, each give the published vector: no state (key, direction, chaining) carries over from
// one text to the next.
TEST(TEncryptionAESTest, TurnsOfCiphersKeysAndDirectionsKeepTheirVectors)
{
    const QByteArray fipsKey = Hex("000102030405060708090a0b0c0d0e0f");
    const QByteArray fipsPlain = Hex("00112233445566778899aabbccddeeff");
    const QByteArray fipsCipher = Hex("69c4e0d86a7b0430d8cdb78070b4c55a");
    // SP 800-38A F.2.1 with the IV folded into the first block, as in Sp80038aCbcVector.
    const QByteArray cbcKey = Hex("2b7e151628aed2a6abf7158809cf4f3c");
    QByteArray cbcPlain = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    const QByteArray iv = Hex("000102030405060708090a0b0c0d0e0f");
    for (int i = 0; i < 16; ++i)
        cbcPlain[i] = static_cast<char>(cbcPlain[i] ^ iv[i]);
    const QByteArray cbcCipher = Hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");

    const auto turns = [&](int rounds) {
        int wrong = 0;
        for (int round = 0; round < rounds; ++round)
        {
            uint8_t block[16];
            const auto* k = reinterpret_cast<const uint8_t*>(fipsKey.constData());
            TEncryptionAES::EncryptWithECBAES(k, reinterpret_cast<const uint8_t*>(fipsPlain.constData()), block);
            wrong += QByteArray(reinterpret_cast<const char*>(block), 16) != fipsCipher;
            wrong += TEncryptionAES::EncryptStringCBCAES(cbcPlain, cbcKey) != cbcCipher;
            wrong += TEncryptionAES::EncryptStringCBCAES(cbcPlain, cbcKey) != cbcCipher;
            wrong += TEncryptionAES::DecryptStringCBCAES(cbcCipher, cbcKey) != cbcPlain;
            // ECB under another key (SP 800-38A F.1.1) between two under the first.
            const auto* other = reinterpret_cast<const uint8_t*>(cbcKey.constData());
            uint8_t otherBlock[16];
            const QByteArray ecbPlain = Hex("6bc1bee22e409f96e93d7e117393172a");
            TEncryptionAES::EncryptWithECBAES(other, reinterpret_cast<const uint8_t*>(ecbPlain.constData()),
                                              otherBlock);
            wrong +=
                QByteArray(reinterpret_cast<const char*>(otherBlock), 16) != Hex("3ad77bb40d7a3660a89ecaf32466ef97");
            TEncryptionAES::DecryptWithECBAES(k, block, block);
            wrong += QByteArray(reinterpret_cast<const char*>(block), 16) != fipsPlain;
            TEncryptionAES::EncryptWithECBAES(k, block, block);
            wrong += QByteArray(reinterpret_cast<const char*>(block), 16) != fipsCipher;
            // The first block alone: the chaining starts from a zero IV again, not from the text before.
            wrong += TEncryptionAES::DecryptStringCBCAES(cbcCipher.left(16), cbcKey) != cbcPlain.left(16);
            EXPECT_THROW(TEncryptionAES::EncryptStringCBCAES(cbcPlain, cbcKey.left(15)), std::invalid_argument);
            wrong += TEncryptionAES::EncryptStringCBCAES(cbcPlain, fipsKey) == cbcCipher;
            wrong += TEncryptionAES::EncryptStringCBCAES(cbcPlain, cbcKey) != cbcCipher;
        }
        return wrong;
    };
    int wrongOnSecond = -1;
    std::thread second([&] { wrongOnSecond = turns(200); });
    EXPECT_EQ(turns(200), 0);
    second.join();
    EXPECT_EQ(wrongOnSecond, 0);
}

// The ECB text form: zero padding to whole blocks, 32 upper-case digits a block, under the text
// key; the same bytes as the openssl command line gives.
TEST(TEncryptionAESTest, EcbTextLengthsAndOpenSslAgree)
{
    struct TCase
    {
        QByteArray plain;
        int digits;
    };
    const TCase cases[] = {
        {"", 0},
        {"0123456789ABCDEF", 32},
        {"0123456789ABCDEFG", 64},
        {"password", 32},
        {QByteArray("\xF5\xD5\xFB\xDB\xE1\xE9", 6), 32}, // "őŐűŰáé" in windows-1250
    };
    for (const TCase& c : cases)
    {
        const QByteArray hex = TEncryptionAES::EncryptStringECBAES(c.plain);
        EXPECT_EQ(hex.size(), c.digits) << c.plain.toStdString();
        EXPECT_EQ(hex, hex.toUpper());
        EXPECT_EQ(QByteArray::fromHex(hex), OpenSsl("aes-128-ecb", true, TSecrets::TextKey(), ZeroPadded(c.plain)));
        // Decryption gives the padding back as zero characters.
        EXPECT_EQ(TEncryptionAES::DecryptStringECBAES(hex), ZeroPadded(c.plain));
        EXPECT_EQ(TEncryptionAES::DecryptStringECBAES(hex.toLower()), ZeroPadded(c.plain));
    }
}

TEST(TEncryptionAESTest, EcbTextDecryptionPadsShortTextAndRefusesNonHexadecimal)
{
    const QByteArray hex = TEncryptionAES::EncryptStringECBAES("abc");
    EXPECT_EQ(TEncryptionAES::DecryptStringECBAES(hex.left(30)),
              TEncryptionAES::DecryptStringECBAES(hex.left(30) + "00"));
    EXPECT_EQ(TEncryptionAES::DecryptStringECBAES(""), QByteArray());
    EXPECT_EQ(TEncryptionAES::DecryptStringECBAES("ZZ"), std::nullopt);
    EXPECT_EQ(TEncryptionAES::DecryptStringECBAES(hex.left(31) + "G"), std::nullopt);
}

// The CBC byte form: zero padding, zero IV; decryption leaves the padding in place.
TEST(TEncryptionAESTest, CbcBytesAgreeWithOpenSsl)
{
    const QByteArray key = "0123456789abcdef";
    const QByteArray inputs[] = {"", "exactly 16 bytes", "seventeen bytes!!", QByteArray(40, '\x5A')};
    for (const QByteArray& data : inputs)
    {
        const QByteArray cipher = TEncryptionAES::EncryptStringCBCAES(data, key);
        EXPECT_EQ(cipher.size(), (data.size() + 15) / 16 * 16) << data.toStdString();
        EXPECT_EQ(cipher, OpenSsl("aes-128-cbc", true, key, ZeroPadded(data))) << data.toStdString();
        EXPECT_EQ(TEncryptionAES::DecryptStringCBCAES(cipher, key), ZeroPadded(data));
    }
}

// Stored passwords keep every character, blanks at either end included: only the zero padding goes.
TEST(TEncryptionAESTest, PasswordsRoundTripExactly)
{
    const QString passwords[] = {
        "secret",
        " leading blank",
        "trailing blank ",
        "  both  ",
        "\ttab and newline\n",
        "exactly16chars!!",
        "seventeen chars!!",
        QString::fromUtf8("ékezetes őŐűŰ jelszó"),
    };
    for (const QString& password : passwords)
    {
        const QString encrypted = TEncryptionAES::EncryptPassword(password);
        EXPECT_TRUE(TBase64Encoder::IsStrictBase64(encrypted.toLatin1())) << password.toStdString();
        EXPECT_EQ(TEncryptionAES::DecryptPassword(encrypted), password) << password.toStdString();
        // Base64 of the CBC cipher text of the UTF-8 bytes under the password key.
        EXPECT_EQ(QByteArray::fromBase64(encrypted.toLatin1()),
                  OpenSsl("aes-128-cbc", true, TSecrets::PasswordKey(), ZeroPadded(password.toUtf8())));
    }
    EXPECT_EQ(TEncryptionAES::EncryptPassword(""), "");
    EXPECT_EQ(TEncryptionAES::DecryptPassword(""), "");
}

// Anything that is not Base64 of a cipher text of UTF-8 gives the empty text, never an error.
TEST(TEncryptionAESTest, GarbageDecryptsToEmptyText)
{
    const QByteArray badUtf8 = OpenSsl("aes-128-cbc", true, TSecrets::PasswordKey(), ZeroPadded("\xFF\xFE\xC3"));
    const QString inputs[] = {
        "not base64 at all!",
        "QUJD", // three bytes: not whole blocks
        QString::fromLatin1(QByteArray(15, 'A').toBase64()),
        "AAAAAAAAAAAAAAAAAAAAAA=", // wrong length
        "====",
        QString::fromLatin1(badUtf8.toBase64()),
        QString::fromUtf8("ŐŐŐŐ"),
    };
    for (const QString& input : inputs)
        EXPECT_EQ(TEncryptionAES::DecryptPassword(input), "") << input.toStdString();
}

// A site's own keys replace the built-in ones.
TEST(TEncryptionAESTest, KeysAreSettings)
{
    const QByteArray hex = TEncryptionAES::EncryptStringECBAES("abc");
    const QString password = TEncryptionAES::EncryptPassword("abc");
    TSecrets::SetTextKey(Hex("000102030405060708090a0b0c0d0e0f"));
    TSecrets::SetPasswordKey("fedcba9876543210");
    EXPECT_NE(TEncryptionAES::EncryptStringECBAES("abc"), hex);
    EXPECT_NE(TEncryptionAES::DecryptPassword(password), "abc");
    EXPECT_EQ(TEncryptionAES::DecryptPassword(TEncryptionAES::EncryptPassword("abc")), "abc");
    TSecrets::RestoreDefaults();
    EXPECT_EQ(TEncryptionAES::EncryptStringECBAES("abc"), hex);
    EXPECT_EQ(TEncryptionAES::DecryptPassword(password), "abc");
}
