/*
 * Checks where Folders looks for its folders and how it makes them: each test sets or clears
 * environment variables with TEnvGuard objects, then compares the returned paths, and the
 * private-folder tests check owner-only mode 0700 with ModeOf. Inner blocks let one test try a
 * variable set and then cleared, or unset and then empty.
 */
#include "platform/Folders.h"
#include "support/FileMode.h"

#include "support/EnvGuard.h"
#include "support/QtPrinters.h"
#include "support/TempFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
} // namespace

TEST(FoldersTest, XdgVariablesNameTheDataFolders)
{
    TEnvGuard home("XDG_DATA_HOME", "/tmp/k-user/");
    TEnvGuard dirs("XDG_DATA_DIRS", ":/tmp/k-common//:/usr/share");
    // The trailing slash is trimmed, and the first non-empty entry of XDG_DATA_DIRS wins:
    // ":/tmp/k-common//:/usr/share" skips the empty entry and trims to "/tmp/k-common".
    EXPECT_EQ(Folders::UserDataHome(), "/tmp/k-user");
    EXPECT_EQ(Folders::CommonDataHome(), "/tmp/k-common");
}

TEST(FoldersTest, DefaultsWhenTheVariablesAreUnsetOrEmpty)
{
    TEnvGuard homeDir("HOME", "/home/someone");
    {
        TEnvGuard home("XDG_DATA_HOME");
        TEnvGuard dirs("XDG_DATA_DIRS");
        TEnvGuard desktop("XDG_DESKTOP_DIR");
        EXPECT_EQ(Folders::UserDataHome(), "/home/someone/.local/share");
        EXPECT_EQ(Folders::CommonDataHome(), "/usr/local/share");
        EXPECT_EQ(Folders::DesktopDir(), "/home/someone/Desktop");
    }
    // An empty value falls back to the same defaults as an unset one.
    TEnvGuard home("XDG_DATA_HOME", "");
    TEnvGuard dirs("XDG_DATA_DIRS", "");
    EXPECT_EQ(Folders::UserDataHome(), "/home/someone/.local/share");
    EXPECT_EQ(Folders::CommonDataHome(), "/usr/local/share");
}

TEST(FoldersTest, ProgramFolderFollowsTheOverride)
{
    {
        TEnvGuard program("KANDROS_PROGRAM_DIR");
        EXPECT_EQ(Folders::ProgramDir(), QCoreApplication::applicationDirPath());
    }
    TEnvGuard program("KANDROS_PROGRAM_DIR", "/opt/kandros/bin/");
    // The override's trailing slash is trimmed as the XDG paths' are.
    EXPECT_EQ(Folders::ProgramDir(), "/opt/kandros/bin");
    EXPECT_EQ(Folders::ProgramFileName(), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

TEST(FoldersTest, RuntimeFolderFallsBackToAPrivateTemporaryFolder)
{
    {
        TEnvGuard runtime("XDG_RUNTIME_DIR", "/run/user/4242/");
        EXPECT_EQ(Folders::RuntimeDir(), "/run/user/4242");
    }
    TTempFolders folders;
    // QDir::tempPath follows TMPDIR on Unix, so the fallback folder is made under the test's own
    // root.
    TEnvGuard tmp("TMPDIR", folders.Root().toUtf8());
    TEnvGuard runtime("XDG_RUNTIME_DIR");
    const QString fallback = Folders::RuntimeDir();
    EXPECT_EQ(fallback, QDir::tempPath() + "/kandros-" + QString::number(getuid()));
    EXPECT_TRUE(QFileInfo(fallback).isDir());
    EXPECT_EQ(ModeOf(fallback), 0700);
}

TEST(FoldersTest, PrivateFoldersAreForTheOwnerOnly)
{
    TTempFolders folders;
    const QString path = folders.Root() + "/a/b/Logs";
    ASSERT_TRUE(Folders::EnsurePrivateFolder(path));
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(ModeOf(path), 0700);
    // A second call on an existing folder still succeeds.
    EXPECT_TRUE(Folders::EnsurePrivateFolder(path)); // already there
    ASSERT_TRUE(Folders::EnsureFolder(folders.Root() + "/shared/x"));
    EXPECT_TRUE(QFileInfo(folders.Root() + "/shared/x").isDir());

    // A file in the way is a failure, not a folder.
    ASSERT_TRUE(WriteTextFile(folders.Root() + "/file", "x"));
    // Making "Logs" fails because a path part below it is a plain file.
    EXPECT_FALSE(Folders::EnsurePrivateFolder(folders.Root() + "/file/Logs"));
}

// Every test binary runs in its own folders: the shared test main points the XDG variables at them.
TEST(FoldersTest, TestsRunInPrivateFolders)
{
    TTempFolders folders;
    EXPECT_EQ(Folders::UserDataHome(), folders.UserData());
    EXPECT_EQ(Folders::CommonDataHome(), folders.CommonData());
    EXPECT_EQ(Folders::RuntimeDir(), folders.Runtime());
}
