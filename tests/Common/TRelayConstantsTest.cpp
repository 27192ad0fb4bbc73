/*
 * Tests that TRelayConstants reads protocol constants from the [Connection] section of settings
 * text. It should refuse a value of the wrong form while still reading the other keys, and keep
 * its built-in values when the section is missing. Each test passes text through TIniFile into
 * LoadFrom, then checks the results through Yux, VORNMon and ApiRelay. Loaded values persist
 * between calls, so TearDown restores the defaults after every test.
 */
#include "Common/TRelayConstants.h"

#include "platform/TIniFile.h"

#include <gtest/gtest.h>

namespace
{
class RelayConstantsTest : public testing::Test
{
protected:
    // The loaded values live outside any test object, so without this one test's settings would
    // carry into the next test.
    void TearDown() override { TRelayConstants::RestoreDefaults(); }

    // Reads the settings text as the program reads its settings file.
    static bool Load(const QString& text, QString& error)
    {
        // The ini has an empty file name and gets its whole content from SetText, so nothing is
        // read from disk.
        TIniFile ini(QString(), false);
        ini.SetText(text);
        return TRelayConstants::LoadFrom(ini, error);
    }
};

TEST_F(RelayConstantsTest, EveryValueIsReadFromTheConnectionSection)
{
    // Byte arrays are written as hex digits without spaces, and upper or lower case is accepted.
    // Each needs exactly two digits per array element: 32 for the 16-byte handshake key, 28 for
    // the 14-byte key constant.
    const QString text("[Connection]\n"
                       "YuxHandshakeKey=000102030405060708090a0b0c0d0e0f\n"
                       "YuxHandshakeByte=7E\n"
                       "YuxHandshakeBytes=01020304\n"
                       "YuxCheckRule=sum\n"
                       "YuxCheckStart=10\n"
                       "YuxTestReportBytes=AABBCC\n"
                       "YuxChallengeOrder=543210\n"
                       "VORNMonCrcStart=FFFF\n"
                       "VORNMonTagConstant=11223344556677\n"
                       "VORNMonKeyConstant=0102030405060708090A0B0C0D0E\n"
                       "ApiRelayLoginLiteral=x%7\n");
    QString error;
    ASSERT_TRUE(Load(text, error)) << error.toStdString();
    const TYuxConstants yux = TRelayConstants::Yux();
    EXPECT_EQ(yux.handshakeKey, (std::array<uint8_t, 16>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(yux.handshakeByte, 0x7E);
    EXPECT_EQ(yux.handshakeBytes, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(yux.checkRule, TYuxCheckRule::Sum);
    // "10" is read as hexadecimal, so checkStart becomes 0x10 (16), not 10.
    EXPECT_EQ(yux.checkStart, 0x10);
    EXPECT_EQ(yux.testReportBytes, (std::array<uint8_t, 3>{0xAA, 0xBB, 0xCC}));
    // "543210" is read one digit per position, so position 0 holds 5.
    EXPECT_EQ(yux.challengeOrder, (std::array<uint8_t, 6>{5, 4, 3, 2, 1, 0}));
    const TVORNMonConstants vornmon = TRelayConstants::VORNMon();
    EXPECT_EQ(vornmon.crcStart, 0xFFFF);
    EXPECT_EQ(vornmon.tagConstant, (std::array<uint8_t, 7>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));
    EXPECT_EQ(vornmon.keyConstant, (std::array<uint8_t, 14>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(TRelayConstants::ApiRelay().loginLiteral, "x%7");
}

TEST_F(RelayConstantsTest, AValueOfTheWrongFormIsRefusedAndTheRestStillRead)
{
    struct TCase
    {
        const char* line;
        const char* named;
    } const cases[] = {
        {"YuxHandshakeKey=0001020304050607", "YuxHandshakeKey"},                 // too short
        {"YuxHandshakeKey=000102030405060708090a0b0c0d0e0g", "YuxHandshakeKey"}, // not hexadecimal
        {"YuxHandshakeByte=123", "YuxHandshakeByte"},
        {"YuxCheckRule=CRC", "YuxCheckRule"},
        {"YuxChallengeOrder=012344", "YuxChallengeOrder"}, // a digit twice
        {"YuxChallengeOrder=012346", "YuxChallengeOrder"}, // out of 0-5
        {"VORNMonCrcStart=12345", "VORNMonCrcStart"},
        {"VORNMonKeyConstant=01", "VORNMonKeyConstant"},
        {"ApiRelayLoginLiteral=ABCD", "ApiRelayLoginLiteral"},
        {"ApiRelayLoginLiteral=A B", "ApiRelayLoginLiteral"},
        {"ApiRelayLoginLiteral=Áb1", "ApiRelayLoginLiteral"},
    };
    for (const TCase& c : cases)
    {
        // Each case starts from the built-in values, so the checks below show that the refused key
        // kept its default.
        TRelayConstants::RestoreDefaults();
        QString error;
        // YuxCheckStart=42 comes after the bad line, which shows that reading goes on past a
        // refused key: Load returns false, yet checkStart still becomes 0x42.
        EXPECT_FALSE(Load(QString("[Connection]\n%1\nYuxCheckStart=42\n").arg(c.line), error)) << c.line;
        EXPECT_TRUE(error.contains(c.named)) << error.toStdString();
        EXPECT_EQ(TRelayConstants::Yux().checkStart, 0x42) << "the other keys are read: " << c.line;
        EXPECT_EQ(TRelayConstants::Yux().handshakeKey, TYuxConstants{}.handshakeKey) << c.line;
        EXPECT_EQ(TRelayConstants::Yux().challengeOrder, TYuxConstants{}.challengeOrder) << c.line;
        EXPECT_EQ(TRelayConstants::VORNMon().crcStart, TVORNMonConstants{}.crcStart) << c.line;
        EXPECT_EQ(TRelayConstants::ApiRelay().loginLiteral, TApiRelayConstants{}.loginLiteral) << c.line;
        EXPECT_FALSE(error.contains("0001020304050607")) << "values are not repeated in the error";
    }
}

TEST_F(RelayConstantsTest, WithoutSettingsTheBuiltInValuesHold)
{
    QString error;
    // Keys outside [Connection] are ignored, so YuxCheckStart=00 here changes nothing and Load
    // succeeds with an empty error.
    EXPECT_TRUE(Load("[Other]\nYuxCheckStart=00\n", error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(TRelayConstants::Yux().handshakeKey, TYuxConstants{}.handshakeKey);
    EXPECT_EQ(TRelayConstants::Yux().checkStart, TYuxConstants{}.checkStart);
    EXPECT_EQ(TRelayConstants::VORNMon().keyConstant, TVORNMonConstants{}.keyConstant);
    EXPECT_EQ(TRelayConstants::ApiRelay().loginLiteral, "Q4K");
}
} // namespace
