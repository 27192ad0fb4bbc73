// A registry export of a few kibibytes whose module table unpacks to more rows than the input limits
// allow: the import is refused before the rows are built, its import log names the entry in the
// user's language, the program's log the table and the limit, and the registry stays as it was.

#include "tools/registry/TdmExportImport.h"

#include "platform/TInputLimits.h"
#include "platform/TLanguageManager.h"
#include "platform/TZipArchive.h"
#include "registrydb/RegistryTestSupport.h"
#include "support/QtPrinters.h"
#include "support/TLogCapture.h"
#include "tools/registry/MaintenanceTexts.h"
#include "tools/registry/TdmRegistryAccess.h"
#include "tools/registry/TdmWizardImportLog.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace RegistryTest;

namespace
{
const QByteArray Password = "Rg5Lk8Wq3Zx7Mn2Pt4Vb";

class TRegistryArchiveLimits : public TRegistryFileTest
{
protected:
    void SetUp() override
    {
        TRegistryFileTest::SetUp();
        MaintenanceTexts::Register();
        TLanguageManager::Instance().SetActiveLanguage(MaintenanceTexts::BuiltInLanguageId);
        ASSERT_TRUE(MakeFile(File(), {"servers-and-modules.sql"}));
        TdmRegistryAccess access(File(), QString());
        ASSERT_TRUE(access.Connect());
    }
    QString Path(const QString& name) const { return m_Dir.path() + "/" + name; }
};
} // namespace

TEST_F(TRegistryArchiveLimits, ExportUnpackingToTooManyRowsIsRefused)
{
    TLogCapture programLog;
    // The registry's own export, its module table given one row more than the limit.
    {
        TdmRegistryAccess access(File(), QString());
        TdmWizardImportLog log;
        TdmExportImport exporter(access, log, Password);
        ASSERT_TRUE(exporter.ExportToFile(Path("real.mm3ex")));
    }
    TZipArchive real(Path("real.mm3ex"), Password);
    QList<TZipEntry> entries;
    ASSERT_TRUE(real.Load({"*.mds"}, entries)) << real.ErrorText().toStdString();
    const qint64 rows = TInputLimits{}.MaxRows + 1;
    bool replaced = false;
    for (TZipEntry& entry : entries)
        if (entry.Name == "Module.mds")
        {
            entry.Data = entry.Data.left(entry.Data.indexOf('\n') + 1) + QByteArray("x\r\n").repeated(rows);
            replaced = true;
        }
    ASSERT_TRUE(replaced);
    const QString bomb = Path("bomb.mm3ex");
    TZipArchive zip(bomb, Password);
    ASSERT_TRUE(zip.Save(entries)) << zip.ErrorText().toStdString();
    EXPECT_LT(QFileInfo(bomb).size(), 16 * 1024);

    const QByteArray before = Dump(File());
    TdmRegistryAccess access(File(), QString());
    TdmWizardImportLog log;
    TdmExportImport importer(access, log, Password);
    EXPECT_FALSE(importer.ImportFromFile(bomb));
    EXPECT_EQ(importer.mdModules.RecordCount(), 0);
    QStringList lines;
    for (int row = 0; row < log.mdImportLog.RecordCount(); ++row)
        lines.append(log.mdImportLog.ViewText(row, 1));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines, QStringList{FormatText(LangText("EntryTooLarge"), {"Module.mds"})});
    EXPECT_TRUE(lines[0].contains("Module.mds bejegyzés")) << lines[0].toStdString();
    EXPECT_EQ(programLog.Count("ImportFromFile",
                               QString("Module.mds: The table mdModules has %1 rows, more than the limit of %2")
                                   .arg(rows)
                                   .arg(TInputLimits{}.MaxRows)),
              1);
    EXPECT_EQ(Dump(File()), before);
}
