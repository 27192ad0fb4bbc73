#include "registrydb/RegistryTestSupport.h"
#include "registrydb/TRegistryDatabase.h"
#include "registrydb/TRegistryFileLock.h"
#include "support/QtPrinters.h"
#include "support/TLogCapture.h"
#include "support/WithoutPermissionOverride.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace RegistryTest;

namespace
{
const TRegistryFields NewModule{
    {"UID", "N000000001"}, {"NAME", "new"}, {"UID_MODULE_TYPE", Registry::ModuleTypeQuarl4}, {"IDENTIFIER", "111"}};

class TRegistryLock : public TRegistryFileTest
{
};
} // namespace

// While another process holds a write transaction, a connect that must upgrade the file fails at
// once with "database is locked" and changes nothing; once the lock is gone the same connect works.
TEST_F(TRegistryLock, ConnectThatMustUpgradeFailsWhileTheFileIsLocked)
{
    for (TRegistryRules rules : {TRegistryRules::MainProgram, TRegistryRules::MaintenanceTool})
    {
        QFile::remove(File());
        ASSERT_TRUE(MakeFile(File(), {"servers-and-modules.sql"}));
        const QByteArray before = Dump(File());
        TLockHolder holder;
        ASSERT_TRUE(holder.Hold(File(), "BEGIN IMMEDIATE;"));

        TRegistryDatabase registry(File());
        EXPECT_FALSE(registry.Connect(rules));
        EXPECT_TRUE(registry.ErrorMessage().contains("database is locked")) << registry.ErrorMessage().toStdString();
        EXPECT_FALSE(registry.IsConnected());
        EXPECT_EQ(Dump(File()), before);

        ASSERT_TRUE(holder.Release());
        EXPECT_TRUE(registry.Connect(rules)) << registry.ErrorMessage().toStdString();
        EXPECT_EQ(Column(File(), "SELECT count(*) FROM FUNCTIONS"), QStringList{"3"});
    }
}

// The look-up indexes are no reason to refuse a file: while another process writes or reads, a file
// that needs nothing else opens without them, the log telling (as information, no error) that a
// later connect makes them, and the next connect does.
TEST_F(TRegistryLock, LookupIndexesWaitForALockedFile)
{
    struct TCase
    {
        const char* name;
        const char* holding;
    };
    const TCase cases[] = {
        {"write transaction elsewhere", "BEGIN IMMEDIATE;"},
        {"read elsewhere", "BEGIN; SELECT count(*) FROM MODULE;"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        QFile::remove(File());
        ASSERT_TRUE(MakeFile(File(), {"all-steps-applied.sql"}));
        const QByteArray before = Dump(File());
        TLockHolder holder;
        ASSERT_TRUE(holder.Hold(File(), c.holding));
        TRegistryDatabase registry(File());
        {
            TLogCapture log;
            ASSERT_TRUE(registry.Connect(TRegistryRules::MainProgram)) << registry.ErrorMessage().toStdString();
            EXPECT_EQ(log.Levels("UpdatedatabaseShema (dmModuleManager)",
                                 "The look-up indexes are not made now: another program holds the registry file "
                                 "(database is locked); the look-ups read whole tables until a later connect makes "
                                 "them"),
                      QStringList{"Info"})
                << log.Text().toStdString();
            EXPECT_FALSE(log.Levels("", "").contains("Error")) << log.Text().toStdString();
        }
        registry.Disconnect();
        EXPECT_EQ(Dump(File()), before);

        ASSERT_TRUE(holder.Release());
        TLogCapture log;
        ASSERT_TRUE(registry.Connect(TRegistryRules::MainProgram)) << registry.ErrorMessage().toStdString();
        EXPECT_EQ(Column(File(), "SELECT name FROM sqlite_master WHERE name = 'IX_MODULE_SERVER_IDENTIFIER'"),
                  QStringList{"IX_MODULE_SERVER_IDENTIFIER"});
        EXPECT_EQ(log.Levels("UpdatedatabaseShema (dmModuleManager)", "Look-up indexes made: "), QStringList{"Info"});
    }
}

// A registry file that cannot be written (read-only, or in a write-protected folder, for the
// super-user too) opens and is used without the look-up indexes; every connect says so as
// information, with no error, and nothing in the file changes.
TEST_F(TRegistryLock, ReadOnlyFileIsUsedWithoutLookupIndexes)
{
    struct TCase
    {
        const char* name;
        QString protect; // made read-only
        QFileDevice::Permissions permissions;
        const char* logged;
    };
    const TCase cases[] = {
        {"read-only file", File(), QFileDevice::ReadOwner,
         "The registry file is read-only: it is used without the look-up indexes (the look-ups read whole "
         "tables)"},
        {"write-protected folder", m_Dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner,
         "The registry file or its folder is write-protected (attempt to write a readonly database): the file is "
         "used without the look-up indexes (the look-ups read whole tables)"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        QFile::remove(File());
        ASSERT_TRUE(MakeFile(File(), {"all-steps-applied.sql"}));
        // The companion lock file is there from an earlier connect.
        ASSERT_TRUE(TRegistryFileLock().Acquire(File(), TRegistryFileLock::Shared));
        const QByteArray before = Dump(File());
        const QFileDevice::Permissions writable = QFileInfo(c.protect).permissions();
        ASSERT_TRUE(QFile::setPermissions(c.protect, c.permissions));
        {
            const TWithoutPermissionOverride readOnly;
            ASSERT_FALSE(TWithoutPermissionOverride::CanWrite(File()) &&
                         TWithoutPermissionOverride::CanCreateIn(m_Dir.path()))
                << "the file must refuse writes for this test";
            for (int connect = 0; connect < 2; ++connect)
            {
                TLogCapture log;
                TRegistryDatabase registry(File());
                ASSERT_TRUE(registry.Connect(TRegistryRules::MainProgram)) << registry.ErrorMessage().toStdString();
                EXPECT_EQ(log.Levels("UpdatedatabaseShema (dmModuleManager)", c.logged), QStringList{"Info"})
                    << log.Text().toStdString();
                EXPECT_FALSE(log.Levels("", "").contains("Error")) << log.Text().toStdString();
                EXPECT_FALSE(log.Levels("", "").contains("Warnin")) << log.Text().toStdString();
                TRegistryRows rows;
                EXPECT_TRUE(registry.Select({"SELECT count(*) FROM MODULE", {}}, rows)) << "the file reads";
            }
        }
        ASSERT_TRUE(QFile::setPermissions(c.protect, writable));
        EXPECT_EQ(Dump(File()), before);
    }
}

// Writes of a connected registry meet the other process's lock at once: a write transaction held
// elsewhere refuses the transaction's start, a read held elsewhere refuses its commit. Either way
// the result names the lock, nothing is written, the transaction is closed, and a retry after the
// release writes the row.
TEST_F(TRegistryLock, WritesFailAtOnceWhileLockedAndWorkAfterRelease)
{
    struct TCase
    {
        const char* name;
        const char* holding;
        bool beginFails;
    };
    const TCase cases[] = {
        {"write transaction elsewhere", "BEGIN IMMEDIATE;", true},
        {"read elsewhere", "BEGIN; SELECT count(*) FROM MODULE;", false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        QFile::remove(File());
        ASSERT_TRUE(MakeFile(File(), {}));
        TRegistryDatabase registry(File());
        ASSERT_TRUE(registry.Connect(TRegistryRules::MainProgram)) << registry.ErrorMessage().toStdString();
        const QByteArray before = Dump(File());

        TLockHolder holder;
        ASSERT_TRUE(holder.Hold(File(), c.holding));
        const TRegistryResult begun = registry.BeginTransaction();
        EXPECT_EQ(begun.Ok(), !c.beginFails) << begun.Message().toStdString();
        TRegistryResult result = begun;
        if (begun)
        {
            EXPECT_TRUE(registry.Write(opAppend, "MODULE", NewModule));
            result = registry.CommitTransaction();
        }
        EXPECT_FALSE(result.Ok());
        EXPECT_TRUE(result.IsLocked()) << result.Message().toStdString();
        EXPECT_TRUE(result.Message().contains("database is locked")) << result.Message().toStdString();
        EXPECT_FALSE(registry.InTransaction());
        // Outside a transaction a single write meets the lock the same way.
        if (c.beginFails)
        {
            EXPECT_TRUE(registry.Write(opAppend, "MODULE", NewModule).IsLocked());
        }
        EXPECT_EQ(Dump(File()), before);

        ASSERT_TRUE(holder.Release());
        ASSERT_TRUE(registry.BeginTransaction());
        EXPECT_TRUE(registry.Write(opAppend, "MODULE", NewModule));
        EXPECT_TRUE(registry.CommitTransaction());
        EXPECT_EQ(Column(File(), "SELECT IDENTIFIER FROM MODULE"), QStringList{"111"});
    }
}

// The companion lock: every open registry holds it shared, replacing the file needs it alone.
TEST_F(TRegistryLock, ReplacingTheFileWaitsForEveryUserToClose)
{
    ASSERT_TRUE(MakeFile(File(), {}));
    TRegistryDatabase main(File());
    TRegistryDatabase tool(File(), "dmRegistryAccess", "TdmRegistryAccess");
    ASSERT_TRUE(main.Connect(TRegistryRules::MainProgram));
    ASSERT_TRUE(tool.Connect(TRegistryRules::MaintenanceTool)) << "both programs may have the file open";
    EXPECT_EQ(ModeOf(TRegistryFileLock::LockFileName(File())), 0600);

    TRegistryFileLock restore;
    QString error;
    EXPECT_FALSE(restore.Acquire(File(), TRegistryFileLock::Exclusive, &error));
    EXPECT_TRUE(error.contains("database is locked")) << error.toStdString();
    tool.Disconnect();
    EXPECT_FALSE(restore.Acquire(File(), TRegistryFileLock::Exclusive));
    main.Disconnect();
    ASSERT_TRUE(restore.Acquire(File(), TRegistryFileLock::Exclusive, &error)) << error.toStdString();

    EXPECT_FALSE(main.Connect(TRegistryRules::MainProgram));
    EXPECT_TRUE(main.ErrorMessage().contains("database is locked")) << main.ErrorMessage().toStdString();
    restore.Release();
    EXPECT_TRUE(main.Connect(TRegistryRules::MainProgram)) << main.ErrorMessage().toStdString();
}
