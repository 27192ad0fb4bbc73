// The one writer of files that replace a user's file: every writer of the platform syncs the new
// file before it takes the target's name and the folder after, gives an owner-only file (a shared
// one keeps the rights of the file it replaces) and leaves nothing behind; a failure before the
// rename leaves the old file whole.

#include "platform/TAtomicFile.h"
#include "platform/PrivateFile.h"
#include "platform/TDBHelper.h"
#include "platform/TIniFile.h"
#include "platform/TMemData.h"
#include "platform/TZipArchive.h"
#include "support/FileMode.h"
#include "support/ProcessState.h"

#include "support/QtPrinters.h"
#include "support/SyncRecorder.h"
#include "support/TempFolders.h"
#include "support/WithoutPermissionOverride.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/stat.h>

namespace
{
const QByteArray Password = "Sd4Fw9Xq2Bn7Kt1Lr6Yp";

QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
}

bool SaveArchive(const QString& fileName)
{
    return TZipArchive(fileName, Password).Save({{"a.mds", "new"}});
}

std::unique_ptr<TMemData> SmallTable()
{
    auto table = std::make_unique<TMemData>("mdSmall");
    table->AddField("NAME", TFieldType::String, 10);
    table->Open();
    table->Append();
    table->FieldByName("NAME").SetAsString("new");
    table->Post();
    return table;
}

class TAtomicFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(Folder()));
        ASSERT_TRUE(WriteTextFile(Target(), "old"));
        ASSERT_TRUE(QFile::setPermissions(Target(),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    QString Folder() const { return m_Folders.Root() + "/files"; }
    QString Target() const { return Folder() + "/user.cfg"; }

    TTempFolders m_Folders;
};
} // namespace

// Each writer: the temporary file is synced while the target still holds the old bytes, then the
// folder once the target holds the new ones; the file is the owner's only and nothing else stays.
TEST_F(TAtomicFileTest, EveryWriterSyncsTheFileThenTheFolderAfterTheRename)
{
    struct TWriter
    {
        const char* name;
        std::function<bool(const QString&)> write;
    };
    const TWriter writers[] = {
        {"atomic file", [](const QString& f) { return TAtomicFile::Put(f, "new", TAtomicFile::TMode::Replace); }},
        {"private file", [](const QString& f) { return PrivateFile::Write(f, "new"); }},
        {"archive", &SaveArchive},
        {"table file", [](const QString& f) { return SmallTable()->SaveToBinaryFile(f); }},
        {"table text", [](const QString& f) { return TDBHelper::SaveMemdataToFile(*SmallTable(), f); }},
    };
    for (const TWriter& writer : writers)
    {
        SCOPED_TRACE(writer.name);
        ASSERT_TRUE(WriteTextFile(Target(), "old"));
        TSyncRecorder syncs(Folder(), Target());
        ASSERT_TRUE(writer.write(Target()));
        const QString written = TSyncRecorder::Held(ReadWholeFile(Target()));
        EXPECT_NE(written, "old");
        EXPECT_EQ(syncs.Syncs(), (QStringList{"file .user.cfg.XXXXXX | old", "folder . | " + written}));
        EXPECT_EQ(ModeOf(Target()), 0600);
        EXPECT_EQ(FilesIn(Folder()), QStringList{"user.cfg"});
    }
}

// A failure before the rename leaves the old file as it was and no temporary file; a refused
// no-replace commit tells EEXIST. A failed folder sync comes after the rename: it is reported,
// and the new file has its name.
TEST_F(TAtomicFileTest, FailuresBeforeTheRenameLeaveTheOldFileWhole)
{
    using TMode = TAtomicFile::TMode;
    struct TCase
    {
        const char* name;
        TMode mode;
        const char* failingSync; // "file", "folder" or nullptr
        const char* error;
        int errorCode;
        bool renamed;
    };
    const TCase cases[] = {
        {"file sync fails", TMode::Replace, "file", "Cannot write user settings: Input/output error", EIO, false},
        {"target exists", TMode::NoReplace, nullptr, "File exists", EEXIST, false},
        {"folder sync fails", TMode::Replace, "folder", "Cannot sync the folder", EIO, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteTextFile(Target(), "old"));
        TSyncRecorder syncs(Folder(), Target());
        syncs.FailWhen = [&](const QString& kind, const QString&) { return c.failingSync && kind == c.failingSync; };
        {
            TAtomicFile file(Target(), "user settings");
            EXPECT_FALSE(file.Write("new") && file.Commit(c.mode));
            EXPECT_TRUE(file.ErrorText().contains(c.error)) << file.ErrorText().toStdString();
            EXPECT_EQ(file.Error(), c.errorCode);
            EXPECT_EQ(file.Renamed(), c.renamed);
        }
        EXPECT_EQ(ReadWholeFile(Target()), c.renamed ? QByteArray("new") : QByteArray("old"));
        EXPECT_EQ(FilesIn(Folder()), QStringList{"user.cfg"});
    }

    // No folder to write into: nothing is made.
    QString error;
    EXPECT_FALSE(TAtomicFile::Put(Folder() + "/missing/user.cfg", "new", TMode::Replace, &error));
    EXPECT_TRUE(error.startsWith("Cannot create a file in " + Folder() + "/missing: ")) << error.toStdString();
    EXPECT_EQ(FilesIn(Folder()), QStringList{"user.cfg"});
}

// A move syncs the folder of the new name and that of the old one; a no-replace move onto an
// existing name moves nothing.
TEST_F(TAtomicFileTest, MoveSyncsBothFolders)
{
    ASSERT_TRUE(QDir().mkpath(Folder() + "/aside"));
    const QString aside = Folder() + "/aside/user.cfg";
    TSyncRecorder syncs(Folder(), aside);
    bool renamed = false;
    QString error;
    ASSERT_TRUE(TAtomicFile::Move(Target(), aside, TAtomicFile::TMode::NoReplace, &error, &renamed))
        << error.toStdString();
    EXPECT_TRUE(renamed);
    EXPECT_EQ(syncs.Syncs(), (QStringList{"folder aside | old", "folder . | old"}));

    ASSERT_TRUE(WriteTextFile(Target(), "other"));
    syncs.Clear();
    EXPECT_FALSE(TAtomicFile::Move(Target(), aside, TAtomicFile::TMode::NoReplace, &error, &renamed));
    EXPECT_FALSE(renamed);
    EXPECT_TRUE(error.endsWith("File exists")) << error.toStdString();
    EXPECT_TRUE(syncs.Syncs().isEmpty());
    EXPECT_EQ(ReadWholeFile(Target()), "other");
    EXPECT_EQ(ReadWholeFile(aside), "old");
}

// A private file is written through a link to the file it names, as before, and a file the user
// made read-only is not replaced.
TEST_F(TAtomicFileTest, PrivateFileFollowsLinksAndKeepsReadOnlyFiles)
{
    const QString link = Folder() + "/link.cfg";
    ASSERT_TRUE(QFile::link(Target(), link));
    ASSERT_TRUE(PrivateFile::Write(link, "through the link"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadWholeFile(Target()), "through the link");
    EXPECT_EQ(FilesIn(Folder()), (QStringList{"link.cfg", "user.cfg"}));

    // Read-only for the super-user too: the write runs on a thread without the permission override.
    ASSERT_TRUE(QFile::setPermissions(Target(), QFile::ReadOwner));
    QString error;
    bool refusedToUs = false;
    bool written = true;
    RunWithoutPermissionOverride([&] {
        refusedToUs = !TWithoutPermissionOverride::CanWrite(Target());
        written = PrivateFile::Write(Target(), "new", &error);
    });
    ASSERT_TRUE(refusedToUs) << "the file must refuse writes for this test";
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "Cannot write " + Target() + ": the file is read-only");
    EXPECT_EQ(ReadWholeFile(Target()), "through the link");
}

// A settings file is written like every other file the user keeps: synced before it takes its name,
// its folder after, through a link to the file it names. Files other users or programs read keep the
// rights of the file they replace, and a new one gets what the file mode mask leaves, as any file the
// user makes; a launcher is the owner's program whatever the mask.
TEST_F(TAtomicFileTest, SharedFilesKeepTheirRightsAndSettingsAreDurable)
{
    {
        TSyncRecorder syncs(Folder(), Target());
        TIniFile ini(Target());
        ASSERT_TRUE(ini.WriteString("A", "k", "new")) << ini.ErrorText().toStdString();
        EXPECT_EQ(syncs.Syncs(), (QStringList{"file .user.cfg.XXXXXX | old",
                                              "folder . | " + TSyncRecorder::Held(ReadWholeFile(Target()))}));
        EXPECT_EQ(ModeOf(Target()), 0644);
        EXPECT_EQ(FilesIn(Folder()), QStringList{"user.cfg"});
    }
    const QString link = Folder() + "/link.cfg";
    ASSERT_TRUE(QFile::link(Target(), link));
    {
        TIniFile ini(link);
        ASSERT_TRUE(ini.WriteString("A", "k", "through the link"));
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(TIniFile(Target()).ReadString("A", "k"), "through the link");
    EXPECT_EQ(ModeOf(Target()), 0644);

    struct TCase
    {
        const char* name;
        std::function<bool(const QString&)> write;
        int mode;
    };
    using TAccess = TAtomicFile::TAccess;
    const TCase cases[] = {
        {"new settings file", [](const QString& f) { return TIniFile(f).WriteString("A", "k", "v"); }, 0640},
        {"new shared file", [](const QString& f) { return TAtomicFile::Save(f, "new", TAccess::Shared); }, 0640},
        {"new private file", [](const QString& f) { return TAtomicFile::Save(f, "new", TAccess::OwnerOnly); }, 0600},
        {"launcher",
         [](const QString& f) {
             return TAtomicFile::Put(f, "new", TAtomicFile::TMode::Replace, nullptr, TAccess::OwnerProgram);
         },
         0700},
    };
    const TUmask mask(027);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString fileName = Folder() + "/" + c.name;
        EXPECT_TRUE(c.write(fileName));
        EXPECT_EQ(ModeOf(fileName), c.mode);
    }
}
