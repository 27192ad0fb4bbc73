/*
 * Checks the process-wide conversion between text and single-byte code page bytes against Python's
 * own codecs, run as an external tool. The fixture sets the default code page before and after
 * every test, because SetCodePage changes state that the other tests share. Python supplies either
 * a hex encoding or a 256-entry byte table, and each byte and character is checked in both
 * directions. A byte with no character must decode to a question mark, and so must a character the
 * code page lacks on the way out.
 */
#include "platform/TCodePage.h"

#include "support/ExternalTool.h"
#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace
{
// Keeps the process-wide code page at its default for the other tests.
class TCodePageTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(TCodePage::SetCodePage(TCodePage::DefaultCodePage)); }
    void TearDown() override { EXPECT_TRUE(TCodePage::SetCodePage(TCodePage::DefaultCodePage)); }
};

// Python's codec for a code page: for each byte its character, or null where the code page has none.
QJsonArray PythonTable(const QString& codec)
{
    // The script prints a JSON list indexed by byte value, so entry b is the character that byte b
    // decodes to; a decode error gives JSON null, which the caller reads as a byte with no
    // character.
    const TToolResult python = RunPython("import json, sys\n"
                                         "def char(b):\n"
                                         "    try:\n"
                                         "        return bytes([b]).decode(sys.argv[1])\n"
                                         "    except UnicodeDecodeError:\n"
                                         "        return None\n"
                                         "print(json.dumps([char(b) for b in range(256)]))\n",
                                         {codec});
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value; a
    // failed run gives an empty array, and the caller's size check then stops the test.
    EXPECT_TRUE(python.Ok()) << python.errors.toStdString();
    return QJsonDocument::fromJson(python.output).array();
}
} // namespace

TEST_F(TCodePageTest, DefaultIsWindows1250)
{
    EXPECT_EQ(TCodePage::CodePage(), "windows-1250");
}

TEST_F(TCodePageTest, HungarianLettersRoundTripAsPythonEncodesThem)
{
    const QString text = QString::fromUtf8("őŐűŰáé ÁÉÍÓÖÚÜ íóöúü");
    const TToolResult python = RunPython(
        "import sys; print(sys.stdin.buffer.read().decode('utf-8').encode('cp1250').hex())", {}, text.toUtf8());
    ASSERT_TRUE(python.Ok()) << python.errors.toStdString();
    const QByteArray ansi = TCodePage::ToAnsi(text);
    EXPECT_EQ(ansi.toHex(), python.output.trimmed());
    // One byte per character: every letter here has a byte of its own, so nothing widens and
    // nothing becomes a question mark.
    EXPECT_EQ(ansi.size(), text.size());
    EXPECT_EQ(TCodePage::FromAnsi(ansi), text);
}

TEST_F(TCodePageTest, EveryByteMapsAsPythonsCodecSays)
{
    const QJsonArray table = PythonTable("cp1250");
    ASSERT_EQ(table.size(), 256);
    for (int b = 0; b < 256; ++b)
    {
        const QByteArray byte(1, static_cast<char>(b));
        if (table[b].isNull())
        {
            // No ToAnsi check for these bytes: a question mark encodes to its own byte, not back
            // to this one.
            EXPECT_EQ(TCodePage::FromAnsi(byte), "?") << "byte " << b;
            continue;
        }
        const QString expected = table[b].toString();
        EXPECT_EQ(TCodePage::FromAnsi(byte), expected) << "byte " << b;
        EXPECT_EQ(TCodePage::ToAnsi(expected), byte) << "byte " << b;
    }
}

TEST_F(TCodePageTest, CharactersTheCodePageLacksBecomeQuestionMarks)
{
    // A character outside the code page becomes one question mark and its neighbours stay as they
    // are; an empty string gives empty bytes.
    EXPECT_EQ(TCodePage::ToAnsi(QString::fromUtf8("a日b")), "a?b");
    EXPECT_EQ(TCodePage::ToAnsi(QString::fromUtf8("ñ")), "?"); // Spanish n with tilde: not in windows-1250
    EXPECT_EQ(TCodePage::ToAnsi(QString::fromUtf8("€")), "\x80");
    EXPECT_EQ(TCodePage::ToAnsi(QString()), QByteArray());
}

TEST_F(TCodePageTest, CodePageIsASetting)
{
    // An unknown name is refused, and the code page stays as it was.
    EXPECT_FALSE(TCodePage::SetCodePage("no-such-code-page"));
    EXPECT_EQ(TCodePage::CodePage(), "windows-1250");
    ASSERT_TRUE(TCodePage::SetCodePage("windows-1252"));
    EXPECT_EQ(TCodePage::CodePage(), "windows-1252");
    // After the switch, the first character has a byte in the new code page and the second has
    // none.
    EXPECT_EQ(TCodePage::ToAnsi(QString::fromUtf8("ñő")), "\xF1?");
    EXPECT_EQ(TCodePage::FromAnsi("\xF5"), QString::fromUtf8("õ"));
}
