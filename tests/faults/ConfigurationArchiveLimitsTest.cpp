// A configuration archive of a few kibibytes whose table unpacks to more rows than the input limits
// allow: the load is refused before the rows are built, the warning names the entry in the user's
// language, the log the table and the limit, and every table keeps what it held.

#include "datamodules/ArchiveTestSupport.h"
#include "platform/TInputLimits.h"

#include <QFileInfo>

using namespace ArchiveTest;

namespace
{
class ConfigurationArchiveLimitsTest : public testing::Test
{
protected:
    TLogCapture log;
    TRecordingUiLink ui;
    TApplicationFixture app;
    QTemporaryDir m_Dir;
};
} // namespace

TEST_F(ConfigurationArchiveLimitsTest, ArchiveUnpackingToTooManyRowsIsRefused)
{
    // A saved configuration, its input events given one row more than the limit: the first value of
    // the first row again and again (the other fields of a short line keep their defaults).
    const QString good = m_Dir.path() + "/good.cfgk4";
    {
        TArchiveModules source(false, false, 4);
        FillSample(source);
        ASSERT_TRUE(source.dm->SaveCfgToFile(good));
    }
    TZipArchive saved(good, TSecrets::ArchivePassword());
    QList<TZipEntry> entries;
    ASSERT_TRUE(saved.Load({"*"}, entries)) << saved.ErrorText().toStdString();
    const qint64 rows = TInputLimits{}.MaxRows + 1;
    bool replaced = false;
    for (TZipEntry& entry : entries)
        if (entry.Name == "inevents.mds")
        {
            const qsizetype header = entry.Data.indexOf('\n') + 1;
            const QByteArray value = entry.Data.mid(header, entry.Data.indexOf('\t', header) - header);
            ASSERT_FALSE(value.isEmpty());
            const QByteArray row = value + "\r\n";
            entry.Data = entry.Data.left(header) + row.repeated(rows);
            replaced = true;
        }
    ASSERT_TRUE(replaced);
    const QString bomb = m_Dir.path() + "/bomb.cfgk4";
    TZipArchive zip(bomb, TSecrets::ArchivePassword());
    ASSERT_TRUE(zip.Save(entries)) << zip.ErrorText().toStdString();
    EXPECT_LT(QFileInfo(bomb).size(), 16 * 1024);

    TArchiveModules target(false, false, 4);
    FillSample(target, "Unsaved edit");
    const QByteArray before = Fingerprint(target);
    ui.messages.clear();
    EXPECT_EQ(target.dm->LoadCfgFromFile(bomb), lrUnsuccessful);
    EXPECT_TRUE(Fingerprint(target) == before);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages, QStringList{"Warning: Az adatok importálása sikertelen!\r\nA(z) inevents.mds bejegyzés több "
                                       "adatot tartalmaz, mint amennyit a program betölthet."});
    EXPECT_EQ(log.Count("LoadCfgFromFile (dmMain)",
                        QString("inevents.mds: The table mdInEvents has %1 rows, more than the limit of %2")
                            .arg(rows)
                            .arg(TInputLimits{}.MaxRows)),
              1);
}
