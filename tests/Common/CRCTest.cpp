#include "Common/CRC.h"

#include "platform/TCodePage.h"
#include "support/ExternalTool.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace
{
const QByteArray Check = "123456789"; // the check input of the CRC catalogue

uint16_t Ccitt(const QByteArray& data, uint16_t initial = 0)
{
    return Crc16Ccitt(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size()), initial);
}

uint8_t Crc8Of(const QByteArray& data, uint8_t initial = 0)
{
    return Crc8(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size()), initial);
}
} // namespace

// Check values of the CRC catalogue: CRC-16/ARC, CRC-16/XMODEM and CRC-8/DVB-S2 over "123456789".
TEST(CRCTest, CatalogueCheckValues)
{
    EXPECT_EQ(Crc16Reflected(QString::fromLatin1(Check), 0), 0xBB3D);
    EXPECT_EQ(Ccitt(Check), 0x31C3);
    EXPECT_EQ(Crc16Ccitt(Check), 0x31C3);
    EXPECT_EQ(Crc8Of(Check), 0xBC);
    EXPECT_EQ(Crc16CcittOfText(QString::fromLatin1(Check), true), 0x31C3);
    EXPECT_EQ(Crc8OfText(QString::fromLatin1(Check)), 0xBC);
}

// No final XOR: a CRC carried on from one part gives the CRC of the whole.
TEST(CRCTest, InitialValueContinuesARunningCheck)
{
    EXPECT_EQ(Ccitt("56789", Ccitt("1234")), 0x31C3);
    EXPECT_EQ(Crc8Of("56789", Crc8Of("1234")), 0xBC);
    EXPECT_EQ(Crc16Reflected("56789", Crc16Reflected("1234", 0)), 0xBB3D);
}

// Hexadecimal mode checks the bytes the digit pairs stand for; a trailing single digit is left out.
TEST(CRCTest, TextInHexadecimalMode)
{
    EXPECT_EQ(Crc16CcittOfText("313233343536373839", false), 0x31C3);
    EXPECT_EQ(Crc16CcittOfText("3132333435363738397", false), 0x31C3);
    EXPECT_EQ(Crc16CcittOfText("F", false), Ccitt(QByteArray()));
    EXPECT_EQ(Crc16CcittOfText("", false), 0);
    EXPECT_EQ(Crc16CcittOfText("", true), 0);
}

// Text mode runs over the ANSI bytes (windows-1250), as python's crc_hqx (CRC-16/XMODEM) does over
// the cp1250 encoding; the byte CRC over UTF-8 bytes, as python computes it.
TEST(CRCTest, AnsiAndUtf8BytesOfText)
{
    const QString text = QString::fromUtf8("Árvíztűrő tükörfúrógép őŐűŰ");
    const TToolResult python = RunPython("import binascii, sys\n"
                                         "t = sys.stdin.buffer.read().decode('utf-8')\n"
                                         "print(binascii.crc_hqx(t.encode('cp1250'), 0))\n"
                                         "print(binascii.crc_hqx(t.encode('utf-8'), 0))\n",
                                         {}, text.toUtf8());
    ASSERT_TRUE(python.Ok()) << python.errors.toStdString();
    const QList<QByteArray> values = python.output.trimmed().split('\n');
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(Crc16CcittOfText(text, true), values[0].trimmed().toInt());
    EXPECT_EQ(Crc16Ccitt(text.toUtf8()), values[1].trimmed().toInt());
    EXPECT_EQ(Crc16Reflected(text, 0), Crc16Reflected(TCodePage::FromAnsi(TCodePage::ToAnsi(text)), 0));
}

TEST(CRCTest, HexTextToBytes)
{
    struct TCase
    {
        const char* text;
        QByteArray bytes;
        bool ok;
    };
    const TCase cases[] = {
        {"ABC", QByteArray("\xAB\x0C", 2), true},
        {"00FF10", QByteArray("\x00\xFF\x10", 3), true},
        {"abcd", QByteArray("\xAB\xCD", 2), true},
        {"", QByteArray(), true},
        {"7", QByteArray("\x07", 1), true},
        {"0G", QByteArray(), false},
        {"12 4", QByteArray(), false},
    };
    for (const TCase& c : cases)
    {
        bool ok = !c.ok;
        EXPECT_EQ(HexTextToBytes(c.text, &ok), c.bytes) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}
