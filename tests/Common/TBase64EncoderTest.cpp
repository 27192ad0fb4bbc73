/*
 * Checks TBase64Encoder's byte and UTF-8 encoding and decoding against the RFC 4648 vectors,
 * against Python's base64 over every byte value, on partial groups and under strict validation,
 * then checks THasherMD5 against the RFC 1321 vectors and against Python's MD5 of windows-1250
 * bytes. The tests share no state. The two Python comparisons need an interpreter reachable
 * through RunPython, and they stop with ASSERT_TRUE when it fails to run.
 */
#include "Common/TBase64Encoder.h"

#include "support/ExternalTool.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

// RFC 4648, section 10.
TEST(TBase64EncoderTest, Rfc4648Vectors)
{
    // Each pair is plain text and its padded Base64, so lengths 1 to 6 cover zero, one and two
    // padding characters; empty input encodes to empty output.
    const std::pair<QByteArray, QByteArray> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors)
    {
        EXPECT_EQ(TBase64Encoder::EncodeBytes(plain), encoded) << plain.toStdString();
        EXPECT_EQ(TBase64Encoder::DecodeBytes(encoded), plain) << encoded.toStdString();
        // The vectors are ASCII, so their UTF-8 bytes equal their Latin-1 bytes and the same
        // encoded text must come out.
        EXPECT_EQ(TBase64Encoder::EncodeUTF8(QString::fromLatin1(plain)), encoded);
        EXPECT_EQ(TBase64Encoder::DecodeUTF8(encoded), QString::fromLatin1(plain));
    }
}

TEST(TBase64EncoderTest, BinaryDataAndNoLineBreaks)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    // 256 byte values repeated four times give 1024 bytes, long enough that an encoder wrapping
    // its output into lines would insert breaks.
    all = all.repeated(4);
    const QByteArray encoded = TBase64Encoder::EncodeBytes(all);
    // Padded length with no separators: (1024 + 2) / 3 * 4 = 342 * 4 = 1368 characters.
    EXPECT_EQ(encoded.size(), (all.size() + 2) / 3 * 4);
    EXPECT_FALSE(encoded.contains('\n'));
    EXPECT_EQ(TBase64Encoder::DecodeBytes(encoded), all);
    // Python's b64encode adds no line breaks, so this comparison checks the alphabet and padding
    // for all 256 byte values.
    const TToolResult python =
        RunPython("import base64, sys; sys.stdout.write(base64.b64encode(sys.stdin.buffer.read()).decode())", {}, all);
    ASSERT_TRUE(python.Ok()) << python.errors.toStdString();
    EXPECT_EQ(encoded, python.output);
}

// The UTF-8 forms encode the text's UTF-8 bytes.
TEST(TBase64EncoderTest, Utf8Text)
{
    const QString text = QString::fromUtf8("Árvíztűrő tükörfúrógép");
    EXPECT_EQ(TBase64Encoder::EncodeUTF8(text), text.toUtf8().toBase64());
    EXPECT_EQ(TBase64Encoder::DecodeUTF8(TBase64Encoder::EncodeUTF8(text)), text);
}

// Only whole groups of four characters are decoded.
TEST(TBase64EncoderTest, PartialGroups)
{
    // "Zm9" holds no whole group, so nothing is decoded, and "Zm9vYmF" decodes only "Zm9v" to
    // "foo" and drops the trailing "YmF".
    EXPECT_EQ(TBase64Encoder::DecodeBytes("Zm9"), QByteArray());
    EXPECT_EQ(TBase64Encoder::DecodeBytes("Zm9vYmF"), QByteArray("foo"));
    EXPECT_EQ(TBase64Encoder::DecodeUTF8("Zg"), QString());
}

TEST(TBase64EncoderTest, StrictBase64)
{
    EXPECT_TRUE(TBase64Encoder::IsStrictBase64("Zm9vYg=="));
    EXPECT_TRUE(TBase64Encoder::IsStrictBase64("Zm9vYmFy"));
    // Strictness also rejects empty input, lengths that are not a multiple of four, "=" anywhere
    // but the end, blanks and more than two padding characters.
    EXPECT_FALSE(TBase64Encoder::IsStrictBase64(""));
    EXPECT_FALSE(TBase64Encoder::IsStrictBase64("Zm9vYg="));
    EXPECT_FALSE(TBase64Encoder::IsStrictBase64("Zm=vYg=="));
    EXPECT_FALSE(TBase64Encoder::IsStrictBase64("Zm9v Yg="));
    EXPECT_FALSE(TBase64Encoder::IsStrictBase64("Zh==")); // bits left over that are not zero
    EXPECT_FALSE(TBase64Encoder::IsStrictBase64("Z==="));
}

// RFC 1321, appendix A.5, written in upper case.
TEST(THasherMD5Test, Rfc1321Vectors)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& [text, digest] : vectors)
        EXPECT_EQ(THasherMD5::HashMD5(text), digest) << text;
}

// The digest is of the ANSI (windows-1250) bytes, not of UTF-8.
TEST(THasherMD5Test, DigestOfAnsiBytes)
{
    const QString text = QString::fromUtf8("jelszó őŰ");
    const TToolResult python = RunPython(
        "import hashlib, sys; print(hashlib.md5(sys.stdin.buffer.read().decode('utf-8').encode('cp1250')).hexdigest())",
        {}, text.toUtf8());
    ASSERT_TRUE(python.Ok()) << python.errors.toStdString();
    // Python prints lower-case hex and a newline, so the output is trimmed and upper-cased to
    // match HashMD5's upper-case digits.
    EXPECT_EQ(THasherMD5::HashMD5(text), QString::fromLatin1(python.output.trimmed().toUpper()));
}
