/*
 * Tests the site keys held by TSecrets: the built-in defaults, a Secrets.ini whose [Keys] section
 * replaces them, refusal of malformed keys, and a missing file or section that changes nothing.
 * TSecrets keeps its keys in shared static state, so each test writes its own file into a
 * temporary folder and the fixture puts the defaults back afterwards.
 */
#include "Common/TSecrets.h"

#include "support/QtPrinters.h"
#include "support/TempFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace
{
class TSecretsTest : public testing::Test
{
protected:
    // Without this reset, keys loaded by one test would still be in force when the next test
    // starts.
    void TearDown() override { TSecrets::RestoreDefaults(); }

    QString Write(const QByteArray& content)
    {
        const QString fileName = m_Folders.Root() + "/Secrets.ini";
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE(WriteTextFile(fileName, content));
        return fileName;
    }

    TTempFolders m_Folders;
};
} // namespace

TEST_F(TSecretsTest, DefaultsHaveTheRightSizes)
{
    EXPECT_EQ(TSecrets::PasswordKey().size(), 16);
    EXPECT_EQ(TSecrets::TextKey().size(), 16);
    const QByteArray archivePassword = TSecrets::ArchivePassword();
    EXPECT_EQ(archivePassword.size(), 20);
    // The cast to unsigned char keeps std::isalnum defined for bytes with the high bit set.
    EXPECT_TRUE(std::all_of(archivePassword.begin(), archivePassword.end(),
                            [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }));
}

TEST_F(TSecretsTest, SiteKeysReplaceTheDefaults)
{
    QString error;
    EXPECT_TRUE(
        TSecrets::LoadFrom(Write("[Keys]\nPasswordKey=ABCDEFGHIJKLMNOP\nTextKey=009e604a6e419cd6a010ed980eea3d8a\n"
                                 "ArchivePassword=abcDEF0123456789xyzW\n"),
                           error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(TSecrets::PasswordKey(), "ABCDEFGHIJKLMNOP");
    // TextKey is written as 32 hexadecimal digits and decoded to 16 bytes, while PasswordKey is
    // taken as its 16 characters as written.
    EXPECT_EQ(TSecrets::TextKey(), QByteArray::fromHex("009e604a6e419cd6a010ed980eea3d8a"));
    EXPECT_EQ(TSecrets::ArchivePassword(), "abcDEF0123456789xyzW");
}

// A key of the wrong size or with a non-hexadecimal digit is refused with a reason; the key in
// force stays.
TEST_F(TSecretsTest, MalformedKeysAreRefused)
{
    // The keys in force are recorded first so that every refused file can be checked against them.
    const QByteArray passwordKey = TSecrets::PasswordKey();
    const QByteArray textKey = TSecrets::TextKey();
    const QByteArray archivePassword = TSecrets::ArchivePassword();
    // The cases give PasswordKey 5 and 17 characters; TextKey 8 decoded bytes, then a
    // non-hexadecimal pair "ZZ"; ArchivePassword 19 and 21 characters, a "-", and a letter outside
    // ASCII.
    const QByteArray files[] = {
        "[Keys]\nPasswordKey=short\n",
        "[Keys]\nPasswordKey=seventeen chars!!\n",
        "[Keys]\nTextKey=0001020304050607\n",
        "[Keys]\nTextKey=000102030405060708090a0b0c0d0eZZ\n",
        "[Keys]\nArchivePassword=abcDEF0123456789xyz\n",
        "[Keys]\nArchivePassword=abcDEF0123456789xyzWV\n",
        "[Keys]\nArchivePassword=abcDEF0123456789xy-W\n",
        "[Keys]\nArchivePassword=abcDEF0123456789xyzé\n",
    };
    for (const QByteArray& content : files)
    {
        QString error;
        EXPECT_FALSE(TSecrets::LoadFrom(Write(content), error)) << content.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(TSecrets::PasswordKey(), passwordKey);
        EXPECT_EQ(TSecrets::TextKey(), textKey);
        EXPECT_EQ(TSecrets::ArchivePassword(), archivePassword);
    }
}

TEST_F(TSecretsTest, MissingFileKeepsTheDefaults)
{
    const QByteArray passwordKey = TSecrets::PasswordKey();
    QString error;
    EXPECT_TRUE(TSecrets::LoadFrom(m_Folders.Root() + "/none.ini", error));
    // A file that exists but has no [Keys] section also counts as a successful load.
    EXPECT_TRUE(TSecrets::LoadFrom(Write("[Other]\nX=1\n"), error));
    EXPECT_EQ(TSecrets::PasswordKey(), passwordKey);
}
