// An archive saved where it cannot be written: into a read-only folder and onto a file system
// that is full. The save fails with a reason, the archive that was there is untouched, and no
// temporary file stays behind.

#include "platform/TZipArchive.h"
#include "support/ExternalTool.h"
#include "support/ProcessState.h"
#include "support/WithoutPermissionOverride.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace
{
const QByteArray Password = "Ar7Kv2Qm9Tz4Lp6Wn1Xc";

QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ArchiveSaveFaultsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(Folder()));
        ASSERT_TRUE(TZipArchive(Target(), Password).Save({{"properties.mds", "ID\tNAME\r\n1\told\r\n"}}));
        m_Before = ReadAll(Target());
        ASSERT_FALSE(m_Before.isEmpty());
    }

    QString Folder() const { return m_Dir.path() + "/archives"; }
    QString Target() const { return Folder() + "/module.q4k"; }

    // Entries that do not compress: their archive is larger than the data.
    static QList<TZipEntry> LargeEntries(int size)
    {
        QByteArray data(size, '\0');
        QRandomGenerator generator(26);
        for (char& byte : data)
            byte = static_cast<char>(generator.bounded(256));
        return {{"properties.mds", data}, {"module.info", "[Info]\r\n"}};
    }

    void ExpectOldArchiveKept()
    {
        EXPECT_EQ(ReadAll(Target()), m_Before);
        EXPECT_EQ(QDir(Folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"module.q4k"})
            << "no temporary file stays";
        // The zip program still reads the old archive with its password.
        const TToolResult result = RunTool("unzip", {"-P", QString::fromLatin1(Password), "-p", Target()});
        EXPECT_TRUE(result.Ok()) << result.errors.toStdString();
        EXPECT_EQ(result.output, QByteArray("ID\tNAME\r\n1\told\r\n"));
    }

    QTemporaryDir m_Dir;
    QByteArray m_Before;
};

// A folder the program may not write into (for the super-user too: the save runs without its
// permission override).
TEST_F(ArchiveSaveFaultsTest, ReadOnlyFolderKeepsTheOldArchive)
{
    ASSERT_TRUE(QFile::setPermissions(Folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    TZipArchive zip(Target(), Password);
    bool saved = true;
    {
        const TWithoutPermissionOverride readOnly;
        ASSERT_FALSE(TWithoutPermissionOverride::CanCreateIn(Folder())) << "the folder must refuse new files";
        saved = zip.Save({{"properties.mds", "ID\tNAME\r\n1\tnew\r\n"}});
    }
    QFile::setPermissions(Folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(zip.ErrorText().startsWith("Cannot create a file in " + QDir(Folder()).absolutePath()))
        << zip.ErrorText().toStdString();
    ExpectOldArchiveKept();
}

// A full file system, as the process's file-size limit makes it: a write past the limit fails
// (with EFBIG, its signal ignored) as it would with ENOSPC.
TEST_F(ArchiveSaveFaultsTest, FullFileSystemKeepsTheOldArchive)
{
    TZipArchive zip(Target(), Password);
    bool saved = true;
    {
        const TSignalDisposition ignored(SIGXFSZ, SIG_IGN);
        const TResourceLimit full(RLIMIT_FSIZE, 64 * 1024);
        ASSERT_TRUE(full.Set());
        saved = zip.Save(LargeEntries(256 * 1024));
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(zip.ErrorText().startsWith("Cannot write the archive")) << zip.ErrorText().toStdString();
    ExpectOldArchiveKept();

    // Once there is room, the same save replaces the archive.
    EXPECT_TRUE(zip.Save(LargeEntries(256 * 1024))) << zip.ErrorText().toStdString();
    EXPECT_NE(ReadAll(Target()), m_Before);
}
} // namespace
