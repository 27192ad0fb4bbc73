#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// AES-128 with the program's keys (TSecrets). ECB and CBC with zero padding done here; the
// cipher runs without its own padding.
class TEncryptionAES
{
public:
    // One 16-byte block; in and out may be the same memory.
    static void EncryptWithECBAES(const uint8_t key[16], const uint8_t in[16], uint8_t out[16]);
    static void DecryptWithECBAES(const uint8_t key[16], const uint8_t in[16], uint8_t out[16]);

    // ANSI text -> upper-case hexadecimal cipher text under the text key.
    static QByteArray EncryptStringECBAES(const QByteArray& plainText);
    // Hexadecimal text -> ANSI text (zero padding kept); nothing when the text holds a character
    // that is not a hexadecimal digit.
    static std::optional<QByteArray> DecryptStringECBAES(const QByteArray& cypherText);

    // AES-128-CBC, zero IV, zero padding; the key is 16 ANSI characters.
    static QByteArray EncryptStringCBCAES(const QByteArray& data, const QByteArray& key);
    static QByteArray DecryptStringCBCAES(const QByteArray& data, const QByteArray& key);

    // Base64 of the CBC cipher text of the UTF-8 password under the password key.
    static QString EncryptPassword(const QString& password);
    // The password, or the empty text on any failure.
    static QString DecryptPassword(const QString& encryptedPassword);
};
