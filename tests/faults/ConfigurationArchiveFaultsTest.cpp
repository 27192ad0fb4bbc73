// A configuration archive saved where it cannot be written: into a read-only folder and onto a file
// system that is full. The save returns false and logs why, the archive that was there is untouched
// and still loads, and no temporary file stays behind.

#include "datamodules/ArchiveTestSupport.h"
#include "support/ProcessState.h"
#include "support/WithoutPermissionOverride.h"

#include <csignal>
#include <sys/resource.h>

using namespace ArchiveTest;

namespace
{
QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ConfigurationArchiveFaultsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(Folder()));
        FillSample(modules);
        ASSERT_TRUE(modules.dm->SaveCfgToFile(Target()));
        m_Before = ReadAll(Target());
        ASSERT_GT(m_Before.size(), 1024);
        // The configuration changes after the save; the next save fails.
        modules.Property("IPC1:CFG.NAME", "Changed after the save");
        log.Clear();
    }

    QString Folder() const { return m_Dir.path() + "/configurations"; }
    QString Target() const { return Folder() + "/module.cfgk4"; }

    void ExpectFailureLoggedAndOldArchiveKept(const QString& reason)
    {
        const QStringList lines = log.Lines("SaveCfgToFile (dmMain)", "");
        ASSERT_EQ(lines.size(), 1) << log.Text().toStdString();
        EXPECT_TRUE(lines[0].contains("File name = " + Target())) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(reason)) << lines[0].toStdString();
        EXPECT_EQ(ReadAll(Target()), m_Before);
        EXPECT_EQ(QDir(Folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"module.cfgk4"})
            << "no temporary file stays";
        // The old archive still loads, with the configuration it held.
        TArchiveModules fresh(false, false, 4);
        EXPECT_EQ(fresh.dm->LoadCfgFromFile(Target()), lrSuccessful);
        EXPECT_EQ(fresh.dm->mdModuleProperties.FieldByName("IPC1:CFG.NAME").AsString(),
                  QString::fromUtf8("Központ – ő 中心"));
        EXPECT_EQ(log.Count("", TSecrets::ArchivePassword()), 0);
    }

    TLogCapture log;
    TRecordingUiLink ui;
    TApplicationFixture app;
    QTemporaryDir m_Dir;
    TArchiveModules modules{false, false, 4};
    QByteArray m_Before;
};

// A folder the program may not write into (for the super-user too: the save runs without its
// permission override).
TEST_F(ConfigurationArchiveFaultsTest, ReadOnlyFolderKeepsTheOldArchive)
{
    ASSERT_TRUE(QFile::setPermissions(Folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    bool saved = true;
    {
        const TWithoutPermissionOverride readOnly;
        ASSERT_FALSE(TWithoutPermissionOverride::CanCreateIn(Folder())) << "the folder must refuse new files";
        saved = modules.dm->SaveCfgToFile(Target());
    }
    QFile::setPermissions(Folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(saved);
    ExpectFailureLoggedAndOldArchiveKept("Cannot create a file in");
}

// A full file system, as the process's file-size limit makes it: a write past the limit fails (with
// EFBIG, its signal ignored) as it would with ENOSPC.
TEST_F(ConfigurationArchiveFaultsTest, FullFileSystemKeepsTheOldArchive)
{
    bool saved = true;
    {
        const TSignalDisposition ignored(SIGXFSZ, SIG_IGN);
        const TResourceLimit full(RLIMIT_FSIZE, 512);
        ASSERT_TRUE(full.Set());
        saved = modules.dm->SaveCfgToFile(Target());
    }
    EXPECT_FALSE(saved);
    ExpectFailureLoggedAndOldArchiveKept("Cannot write the archive");

    // Once there is room, the same save replaces the archive with the changed configuration.
    ASSERT_TRUE(modules.dm->SaveCfgToFile(Target()));
    TArchiveModules fresh(false, false, 4);
    ASSERT_EQ(fresh.dm->LoadCfgFromFile(Target()), lrSuccessful);
    EXPECT_EQ(fresh.dm->mdModuleProperties.FieldByName("IPC1:CFG.NAME").AsString(), "Changed after the save");
}
} // namespace
