#include "registrydb/RegistryTestSupport.h"
#include "registrydb/TRegistryDatabase.h"
#include "support/QtPrinters.h"
#include "support/SyncRecorder.h"
#include "support/TempFolders.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace RegistryTest;

namespace
{
class TRegistrySeed : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Dir.isValid()); }
    QString Working() const { return m_Dir.path() + "/user/VORN/Common/ModuleManager.mm3"; }
    QString Shipped() const { return m_Dir.path() + "/common/ModuleManager.mm3"; }

    QTemporaryDir m_Dir;
};
} // namespace

// The working copy comes from the shipped one only when it is missing: an existing working copy is
// kept as it is, even when the shipped one differs. The copy is the owner's alone, in a private
// folder, with no temporary file left beside it; nothing is made when there is nothing to copy.
TEST_F(TRegistrySeed, WorkingCopyIsSeededOnlyWhenMissing)
{
    struct TCase
    {
        const char* name;
        bool shipped;
        bool working;
        bool available;
        const char* content; // of the working copy afterwards
    };
    const TCase cases[] = {
        {"shipped only", true, false, true, "shipped"},
        {"both", true, true, true, "working"},
        {"working only", false, true, true, "working"},
        {"neither", false, false, false, nullptr},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        QDir(m_Dir.path()).removeRecursively();
        QDir().mkpath(m_Dir.path());
        if (c.shipped)
        {
            ASSERT_TRUE(WriteTextFile(Shipped(), "shipped"));
        }
        if (c.working)
        {
            ASSERT_TRUE(WriteTextFile(Working(), "working"));
        }

        TRegistryDatabase registry(Working());
        EXPECT_EQ(registry.SeedWorkingCopy(Shipped()), c.available);
        EXPECT_EQ(QFileInfo::exists(Working()), c.available);
        if (c.content)
        {
            EXPECT_EQ(ReadWholeFile(Working()), QByteArray(c.content));
        }
        if (c.shipped && !c.working)
        {
            EXPECT_EQ(ModeOf(Working()), 0600);
            EXPECT_EQ(ModeOf(QFileInfo(Working()).absolutePath()), 0700);
        }
        if (QFileInfo::exists(Working()))
        {
            EXPECT_EQ(QDir(QFileInfo(Working()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                      QStringList{"ModuleManager.mm3"});
        }
    }
}

// The copy is synced before it takes the working name and the folder after, so a power loss
// leaves either no working copy or a whole one under its name. A copy that cannot be synced is not
// put in place, and the next start seeds again.
TEST_F(TRegistrySeed, SeedIsSyncedWithItsFolder)
{
    ASSERT_TRUE(WriteTextFile(Shipped(), "shipped"));
    const QString folder = QFileInfo(Working()).absolutePath();
    {
        TSyncRecorder syncs(folder, Working());
        syncs.FailWhen = [](const QString& kind, const QString&) { return kind == "file"; };
        TRegistryDatabase registry(Working());
        EXPECT_FALSE(registry.SeedWorkingCopy(Shipped()));
        EXPECT_EQ(syncs.Syncs(), QStringList{"file .ModuleManager.mm3.XXXXXX | -"});
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }
    TSyncRecorder syncs(folder, Working());
    TRegistryDatabase registry(Working());
    EXPECT_TRUE(registry.SeedWorkingCopy(Shipped()));
    EXPECT_EQ(syncs.Syncs(), (QStringList{"file .ModuleManager.mm3.XXXXXX | -", "folder . | shipped"}));
    EXPECT_EQ(ReadWholeFile(Working()), QByteArray("shipped"));
}

// Connecting never creates a file, and a file that is no registry is refused with SQLite's reason.
TEST_F(TRegistrySeed, ConnectRefusesMissingAndDamagedFiles)
{
    struct TCase
    {
        const char* name;
        const char* content; // nullptr: no file
        const char* reason;
    };
    const TCase cases[] = {
        {"missing", nullptr, "unable to open database file"},
        {"not a database", "this is not a database file, just some text that is long enough", "file is not a database"},
        {"no registry tables", "", "no such table: INFORMATIONS"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        QFile::remove(Working());
        QDir().mkpath(QFileInfo(Working()).absolutePath());
        if (c.content)
        {
            ASSERT_TRUE(WriteTextFile(Working(), c.content));
        }
        TRegistryDatabase registry(Working());
        EXPECT_FALSE(registry.Connect(TRegistryRules::MainProgram));
        EXPECT_FALSE(registry.IsConnected());
        EXPECT_TRUE(registry.ErrorMessage().contains(c.reason)) << registry.ErrorMessage().toStdString();
        EXPECT_EQ(QDir(QFileInfo(Working()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  (c.content ? QStringList{"ModuleManager.mm3", "ModuleManager.mm3.lock"} : QStringList{}));
        if (c.content)
        {
            EXPECT_EQ(ReadWholeFile(Working()), QByteArray(c.content));
        }
    }
}
