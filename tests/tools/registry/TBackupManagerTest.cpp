#include "tools/registry/TBackupManager.h"

#include "registrydb/RegistryTestSupport.h"
#include "registrydb/TRegistryDatabase.h"
#include "support/QtPrinters.h"
#include "support/SyncRecorder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace RegistryTest;

namespace
{
const QByteArray Password = "Tb7Xq2Lm9Pw4Rz6Kc1Vn";

QByteArray ReadFile(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& fileName, const QByteArray& data)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// A backup archive made by the zip program from the files of a folder, entries without folders.
bool ZipFiles(const QString& archive, const QStringList& files, const QByteArray& password)
{
    QStringList arguments{"-j", "-q", "-P", QString::fromLatin1(password), archive};
    const TToolResult result = RunTool("zip", arguments + files);
    EXPECT_TRUE(result.Ok()) << result.errors.toStdString();
    return result.Ok();
}

class TBackup : public TRegistryFileTest
{
protected:
    void SetUp() override
    {
        TRegistryFileTest::SetUp();
        ASSERT_TRUE(MakeFile(File(), {"servers-and-modules.sql"}));
    }
    QString Path(const QString& name) const { return m_Dir.path() + "/" + name; }
    TBackupManager Manager() const
    {
        TBackupManager manager(File(), Password);
        manager.SetClock([] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); });
        return manager;
    }
    QString Dated() const { return Path("20260304_050607.mm3"); }

    // The registry file of a backup as unzip extracts it.
    QByteArray Unzipped(const QString& archive)
    {
        const TToolResult result =
            RunTool("unzip", {"-p", "-P", QString::fromLatin1(Password), archive, TBackupManager::EntryName});
        EXPECT_TRUE(result.Ok()) << result.errors.toStdString();
        return result.output;
    }
};
} // namespace

// The backup is taken while another connection has written rows it has not committed: the archive
// holds one entry, its file passes the integrity check and holds the committed rows only. A target
// that exists is replaced.
TEST_F(TBackup, BackupIsConsistentWhileAnotherConnectionWrites)
{
    const QString target = Path("out.mm3back");
    ASSERT_TRUE(WriteFile(target, "an older file"));
    TLockHolder writer;
    ASSERT_TRUE(writer.Hold(File(), "BEGIN IMMEDIATE; INSERT INTO MODULE(UID, NAME, UID_MODULE_TYPE, UID_SERVER, "
                                    "IDENTIFIER) VALUES ('MX00000001', 'uncommitted', 'C65D5A2948', "
                                    "'A000000001', '555');"));
    EXPECT_TRUE(Manager().CreateBackup(target));
    ASSERT_TRUE(writer.Release());

    const TToolResult listing = RunTool("unzip", {"-Z1", target});
    ASSERT_TRUE(listing.Ok()) << listing.errors.toStdString();
    EXPECT_EQ(listing.output, QByteArray("ModuleManager.mm3\n"));
    const QString copy = Path("copy.mm3");
    ASSERT_TRUE(WriteFile(copy, Unzipped(target)));
    EXPECT_EQ(Column(copy, "PRAGMA integrity_check"), QStringList{"ok"});
    EXPECT_EQ(Column(copy, "SELECT count(*) FROM MODULE"), QStringList{"8"});
    EXPECT_EQ(Dump(copy), Dump(File()));
    EXPECT_EQ(ModeOf(target), 0600);
    EXPECT_EQ(QDir(m_Dir.path()).entryList(QDir::Hidden | QDir::Files).filter(".ModuleManager"), QStringList{})
        << "no temporary copy stays";
}

// A backup that cannot be written reports failure and leaves no file.
TEST_F(TBackup, FailedBackupReportsFailure)
{
    EXPECT_FALSE(Manager().CreateBackup(Path("missing/out.mm3back")));
    EXPECT_FALSE(QFileInfo::exists(Path("missing/out.mm3back")));
    TBackupManager noRegistry(Path("none.mm3"), Password);
    EXPECT_FALSE(noRegistry.CreateBackup(Path("out.mm3back")));
    EXPECT_FALSE(QFileInfo::exists(Path("out.mm3back")));
}

// The restore cases: what the result is and what the working file holds afterwards.
TEST_F(TBackup, RestoreCases)
{
    // The backup: the registry with one more module, zipped by the zip program.
    QDir().mkpath(Path("src"));
    const QString backupFile = Path("src/ModuleManager.mm3");
    ASSERT_TRUE(QFile::copy(File(), backupFile));
    ASSERT_TRUE(Sqlite(backupFile, "INSERT INTO MODULE(UID, NAME, UID_MODULE_TYPE, UID_SERVER, IDENTIFIER) VALUES "
                                   "('MB00000001', 'from backup', 'C65D5A2948', 'A000000001', '444');")
                    .Ok());
    const QByteArray backupDump = Dump(backupFile);
    const QByteArray original = ReadFile(File());
    const QString good = Path("good.mm3back");
    ASSERT_TRUE(ZipFiles(good, {backupFile}, Password));
    const QString wrongPassword = Path("wrong.mm3back");
    ASSERT_TRUE(ZipFiles(wrongPassword, {backupFile}, "Zz9Yy8Xx7Ww6Vv5Uu4Tt"));
    const QString corrupt = Path("corrupt.mm3back");
    QByteArray cut = ReadFile(good);
    cut.truncate(cut.size() / 2);
    ASSERT_TRUE(WriteFile(corrupt, cut));
    ASSERT_TRUE(WriteFile(Path("src/other.txt"), "no registry"));
    const QString withoutEntry = Path("without.mm3back");
    ASSERT_TRUE(ZipFiles(withoutEntry, {Path("src/other.txt")}, Password));
    QDir().mkpath(Path("bad"));
    ASSERT_TRUE(WriteFile(Path("bad/ModuleManager.mm3"), "SQLite format 3 but not really"));
    const QString notSqlite = Path("notsqlite.mm3back");
    ASSERT_TRUE(ZipFiles(notSqlite, {Path("bad/ModuleManager.mm3")}, Password));
    QDir().mkpath(Path("empty"));
    ASSERT_TRUE(WriteFile(Path("empty/ModuleManager.mm3"), ""));
    const QString emptyEntry = Path("empty.mm3back");
    ASSERT_TRUE(ZipFiles(emptyEntry, {Path("empty/ModuleManager.mm3")}, Password));

    struct TCase
    {
        const char* name;
        QString archive;
        int result;
    };
    const TCase unchanged[] = {
        {"no archive", Path("none.mm3back"), 2},
        {"empty name", QString(), 2},
        {"cut archive", corrupt, 255},
        {"wrong password", wrongPassword, 255},
        {"no registry entry", withoutEntry, 255},
        {"entry not SQLite", notSqlite, 255},
        {"empty entry", emptyEntry, 255},
    };
    for (const TCase& c : unchanged)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Manager().RestoreBackup(c.archive), c.result);
        EXPECT_EQ(ReadFile(File()), original);
        EXPECT_FALSE(QFileInfo::exists(Dated()));
    }

    {
        SCOPED_TRACE("registry in use");
        TRegistryDatabase user(File());
        ASSERT_TRUE(user.Connect(TRegistryRules::MainProgram));
        const QByteArray inUse = ReadFile(File());
        EXPECT_EQ(Manager().RestoreBackup(good), 1);
        EXPECT_EQ(ReadFile(File()), inUse);
        EXPECT_FALSE(QFileInfo::exists(Dated()));
    }

    const QByteArray before = ReadFile(File());
    ASSERT_TRUE(WriteFile(File() + "-journal", "journal of the old file"));
    EXPECT_EQ(Manager().RestoreBackup(good), 0);
    EXPECT_EQ(Dump(File()), backupDump);
    EXPECT_EQ(ModeOf(File()), 0600);
    EXPECT_EQ(ReadFile(Dated()), before) << "the previous file is kept under its dated name";
    EXPECT_EQ(ReadFile(Dated() + "-journal"), QByteArray("journal of the old file"));
    EXPECT_FALSE(QFileInfo::exists(File() + "-journal"));

    // A second restore in the same second finds the dated name taken and overwrites nothing.
    EXPECT_EQ(Manager().RestoreBackup(good), 1);
    EXPECT_EQ(ReadFile(Dated()), before);
    EXPECT_EQ(Dump(File()), backupDump);

    // Without a working file the backup is put in place.
    ASSERT_TRUE(QFile::remove(File()));
    EXPECT_EQ(Manager().RestoreBackup(good), 0);
    EXPECT_EQ(Dump(File()), backupDump);
    EXPECT_EQ(QDir(m_Dir.path()).entryList(QDir::Hidden | QDir::Files).filter(".ModuleManager"), QStringList{})
        << "no temporary file stays";
}

// Every rename is synced with its folder. A backup's archive is synced before it takes the target's
// name and the folder after. A restore syncs the backup's file before anything moves, the folder
// once the working file is aside under its dated name, and the folder again once the backup's file
// has the working name.
TEST_F(TBackup, BackupAndRestoreSyncEveryRenameWithItsFolder)
{
    const QString target = Path("out.mm3back");
    {
        TSyncRecorder syncs(m_Dir.path(), target);
        ASSERT_TRUE(Manager().CreateBackup(target));
        EXPECT_EQ(syncs.Syncs(),
                  (QStringList{"file .out.mm3back.XXXXXX | -", "folder . | " + TSyncRecorder::Held(ReadFile(target))}));
    }

    ASSERT_TRUE(Sqlite(File(), "DELETE FROM MODULE;").Ok());
    const QByteArray before = ReadFile(File());
    TSyncRecorder syncs(m_Dir.path(), File());
    EXPECT_EQ(Manager().RestoreBackup(target), 0);
    const QByteArray restored = ReadFile(File());
    EXPECT_EQ(Column(File(), "SELECT count(*) FROM MODULE"), QStringList{"8"});
    EXPECT_EQ(syncs.Syncs(), (QStringList{"file .ModuleManager.mm3.XXXXXX | " + TSyncRecorder::Held(before),
                                          "folder . | -", "folder . | " + TSyncRecorder::Held(restored)}));
    EXPECT_EQ(ReadFile(Dated()), before);
}

// A backup's file that cannot be synced is not put in place: the working file stays where and as
// it is, and no file is left beside it.
TEST_F(TBackup, RestoreWhoseFileCannotBeSyncedChangesNothing)
{
    const QString target = Path("out.mm3back");
    ASSERT_TRUE(Manager().CreateBackup(target));
    const QByteArray before = ReadFile(File());
    TSyncRecorder syncs(m_Dir.path(), File());
    syncs.FailWhen = [](const QString& kind, const QString&) { return kind == "file"; };
    EXPECT_EQ(Manager().RestoreBackup(target), 255);
    EXPECT_EQ(ReadFile(File()), before);
    EXPECT_FALSE(QFileInfo::exists(Dated()));
    EXPECT_EQ(QDir(m_Dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"ModuleManager.mm3", "ModuleManager.mm3.lock", "out.mm3back"}));
}
