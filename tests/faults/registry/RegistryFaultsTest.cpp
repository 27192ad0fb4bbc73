// The registry file when another process holds it or it is damaged, and a restore from a damaged
// backup: every operation fails with a reason and the file keeps what it held.

#include "platform/TLanguageManager.h"
#include "platform/TZipArchive.h"
#include "registrydb/RegistryTestSupport.h"
#include "support/QtPrinters.h"
#include "tools/registry/MaintenanceTexts.h"
#include "tools/registry/TBackupManager.h"
#include "tools/registry/TdmExportImport.h"
#include "tools/registry/TdmMigration.h"
#include "tools/registry/TdmRegistryAccess.h"
#include "tools/registry/TdmWizardImportLog.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace RegistryTest;

namespace
{
const QByteArray Password = "Rf5Hn8Wq2Ld7Xs4Mz9Kb";

QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& fileName, const QByteArray& data)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// The registry file with the page that holds the module rows overwritten: the header is sound, so
// the file opens, but reading the table or checking its integrity fails.
QByteArray Damaged(const QString& fileName)
{
    QByteArray bytes = ReadAll(fileName);
    const QString page =
        Column(fileName, "SELECT rootpage FROM sqlite_master WHERE name = 'MODULE'").value(0, QStringLiteral("2"));
    const qsizetype pageSize = qsizetype(quint8(bytes[16])) << 8 | quint8(bytes[17]);
    const qsizetype start = (page.toInt() - 1) * (pageSize == 1 ? 65536 : pageSize);
    for (qsizetype i = start; i < start + 64 && i < bytes.size(); ++i)
        bytes[i] = char(0xA5);
    return bytes;
}

class RegistryFaultsTest : public TRegistryFileTest
{
protected:
    void SetUp() override
    {
        TRegistryFileTest::SetUp();
        MaintenanceTexts::Register();
        TLanguageManager::Instance().SetActiveLanguage(MaintenanceTexts::BuiltInLanguageId);
        ASSERT_TRUE(MakeFile(File(), {"servers-and-modules.sql"}));
        // The tool's first connect upgrades the file; what the faults must keep is the upgraded file.
        TdmRegistryAccess first(File(), QString());
        ASSERT_TRUE(first.Connect());
    }
    QString Path(const QString& name) const { return m_Dir.path() + "/" + name; }

    // An export archive of another registry that adds a server and a module.
    QString ExportOfAnotherRegistry()
    {
        const QString other = Path("other.mm3");
        EXPECT_TRUE(MakeFile(other, {"servers-and-modules.sql"}));
        EXPECT_TRUE(Sqlite(other,
                           "INSERT INTO SERVER_CONFIG_CLOUD(UID, ADDRESS, PORT) VALUES "
                           "('CE00000009', 'far.example.org', 4443);"
                           "INSERT INTO SERVER(UID, NAME, UID_SERVER_TYPE, BUILT_IN, UID_SERVER_CONFIG, COMMENT) "
                           "VALUES ('E000000009', 'Far', 'FCBEFB21ED', 0, 'CE00000009', '');"
                           "INSERT INTO MODULE(UID, NAME, UID_MODULE_TYPE, UID_SERVER, IDENTIFIER) VALUES "
                           "('M000000009', 'far module', 'C65D5A2948', 'E000000009', '9999');")
                        .Ok());
        TdmRegistryAccess access(other, QString());
        TdmWizardImportLog log;
        TdmExportImport exporter(access, log, Password);
        EXPECT_TRUE(exporter.ExportToFile(Path("other.mm3ex")));
        return Path("other.mm3ex");
    }

    // An older module list with one new module.
    QString OlderModuleList()
    {
        const QString fileName = Path("old.modules2");
        EXPECT_TRUE(
            TZipArchive(fileName, Password)
                .Save({{"Quarl4.info", "[Info]\r\n"},
                       {"modules2.mds", "NAME\tADDRESS\tPORT\tIDENTIFIER\r\nNew\tnew.example.org\t3333\t4455\r\n"}}));
        return fileName;
    }
};

// Another process writes the registry: the archive import and the migration fail at once with
// the reason in the import log, write nothing, and succeed once the other process is done.
TEST_F(RegistryFaultsTest, LockedRegistryRefusesImportAndMigrationUntilReleased)
{
    const QString archive = ExportOfAnotherRegistry();
    const QString oldList = OlderModuleList();
    const QByteArray before = Dump(File());
    TdmRegistryAccess access(File(), QString());
    TdmWizardImportLog log;
    TdmExportImport import(access, log, Password);
    TdmMigration migration(access, log, Password, QString());
    QString error;
    ASSERT_TRUE(migration.LoadFile(oldList, &error)) << error.toStdString();
    migration.SetModuleType("C65D5A2948");

    TLockHolder holder;
    ASSERT_TRUE(holder.Hold(File(), "BEGIN IMMEDIATE;"));
    EXPECT_FALSE(import.ImportFromFile(archive));
    EXPECT_GT(log.mdImportLog.RecordCount(), 0);
    EXPECT_FALSE(migration.Import());
    EXPECT_GT(log.mdImportLog.RecordCount(), 0);
    ASSERT_TRUE(holder.Release());
    EXPECT_EQ(Dump(File()), before);

    EXPECT_TRUE(import.ImportFromFile(archive));
    EXPECT_EQ(Column(File(), "SELECT NAME FROM MODULE WHERE IDENTIFIER = '9999'"), QStringList{"far module"});
    ASSERT_TRUE(migration.LoadFile(oldList, &error)) << error.toStdString();
    migration.SetModuleType("C65D5A2948");
    EXPECT_TRUE(migration.Import());
    EXPECT_EQ(Column(File(), "SELECT count(*) FROM MODULE WHERE IDENTIFIER = '4455'"), QStringList{"1"});
}

// A damaged registry file: the connect, the import and the export fail with a reason; the file's
// bytes stay as they were and no archive is left.
TEST_F(RegistryFaultsTest, DamagedRegistryFileIsNeitherChangedNorExported)
{
    const QString archive = ExportOfAnotherRegistry();
    const QByteArray damaged = Damaged(File());
    ASSERT_TRUE(WriteAll(File(), damaged));
    TdmRegistryAccess access(File(), QString());
    TdmWizardImportLog log;
    TdmExportImport import(access, log, Password);
    EXPECT_FALSE(import.ImportFromFile(archive));
    EXPECT_GT(log.mdImportLog.RecordCount(), 0);
    EXPECT_FALSE(import.ExportToFile(Path("out.mm3ex")));
    EXPECT_FALSE(QFile::exists(Path("out.mm3ex")));
    EXPECT_EQ(ReadAll(File()), damaged);
}

// A backup whose registry opens but fails its integrity check is not restored: the working file
// is untouched and nothing is moved aside.
TEST_F(RegistryFaultsTest, RestoreFromDamagedBackupLeavesTheWorkingFile)
{
    const QString copy = Path("backup/ModuleManager.mm3");
    ASSERT_TRUE(QDir().mkpath(Path("backup")));
    ASSERT_TRUE(QFile::copy(File(), copy));
    ASSERT_TRUE(WriteAll(copy, Damaged(copy)));
    const QString archive = Path("damaged.mm3back");
    ASSERT_TRUE(TZipArchive(archive, Password).Save({{TBackupManager::EntryName, ReadAll(copy)}}));
    const QByteArray before = ReadAll(File());
    TBackupManager manager(File(), Password);
    EXPECT_EQ(manager.RestoreBackup(archive), TBackupManager::rrFailed);
    EXPECT_EQ(ReadAll(File()), before);
    EXPECT_EQ(QDir(m_Dir.path()).entryList({"*.mm3"}, QDir::Files), QStringList{"ModuleManager.mm3"});
}
} // namespace

namespace
{
// An archive cut short: a relay server whose configuration row is missing and a cloud server whose
// address is empty. Both are skipped with a warning (with their modules), the rest is imported,
// and importing the archive again adds nothing.
TEST_F(RegistryFaultsTest, ServersWithoutAnAddressAreSkippedAndASecondImportAddsNothing)
{
    const QByteArray server = "UID\tNAME\tUID_SERVER_TYPE\tBUILT_IN\tUID_SERVER_CONFIG\tCOMMENT\r\n"
                              "E000000011\tCut relay\t45B0413608\t0\tC000000099\t\r\n"
                              "E000000012\tEmpty cloud\tFCBEFB21ED\t0\tCE00000012\t\r\n"
                              "E000000013\tWhole cloud\tFCBEFB21ED\t0\tCE00000013\t\r\n";
    const QByteArray cloud = "UID\tADDRESS\tPORT\r\nCE00000012\t\t443\r\nCE00000013\twhole.example.org\t443\r\n";
    const QByteArray module = "UID\tNAME\tUID_MODULE_TYPE\tUID_SERVER\tIDENTIFIER\r\n"
                              "M000000011\tOn the cut relay\tC65D5A2948\tE000000011\t1111\r\n"
                              "M000000013\tOn the whole cloud\tC65D5A2948\tE000000013\t1313\r\n";
    const QString archive = Path("cut.mm3ex");
    ASSERT_TRUE(TZipArchive(archive, Password)
                    .Save({{"Server.mds", server}, {"ServerConfigCloud.mds", cloud}, {"Module.mds", module}}));
    TdmRegistryAccess access(File(), QString());
    TdmWizardImportLog log;
    TdmExportImport import(access, log, Password);

    ASSERT_TRUE(import.ImportFromFile(archive));
    EXPECT_EQ(import.Counters().ServerSuccess, 1);
    EXPECT_EQ(import.Counters().ServerWarning, 2);
    EXPECT_EQ(import.Counters().ModuleSuccess, 1);
    EXPECT_EQ(Column(File(), "SELECT NAME FROM SERVER WHERE NAME IN ('Cut relay', 'Empty cloud', 'Whole cloud')"),
              QStringList{"Whole cloud"});
    EXPECT_EQ(Column(File(), "SELECT NAME FROM MODULE WHERE IDENTIFIER IN ('1111', '1313')"),
              QStringList{"On the whole cloud"});
    const QByteArray once = Dump(File());

    ASSERT_TRUE(import.ImportFromFile(archive));
    EXPECT_EQ(import.Counters().ServerSuccess, 0);
    EXPECT_EQ(import.Counters().ModuleSuccess, 0);
    EXPECT_EQ(Dump(File()), once);
}
} // namespace
