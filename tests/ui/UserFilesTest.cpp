// The files the main window writes for the user are put in place whole and durably: synced before
// they take their name and the folder after, so a power cut leaves the old file or the new one. A
// grid's export keeps the rights of the file it replaces (the user hands it on); a layout file is
// the owner's only.

#include "support/FileMode.h"
#include "ui/frame/TMainLayout.h"
#include "ui/widgets/TCsvExport.h"

#include "support/QtPrinters.h"
#include "support/SyncRecorder.h"
#include "support/TempFolders.h"

#include <QFile>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

TEST(TUserFiles, AreSyncedBeforeTheyTakeTheirNameAndKeepTheirRights)
{
    TTempFolders folders;
    QStandardItemModel model(1, 1);
    model.setHorizontalHeaderLabels({"Név"});
    model.setItem(0, 0, new QStandardItem("első"));
    QTableView grid;
    grid.setModel(&model);

    struct TCase
    {
        const char* name;
        std::function<bool(const QString&)> write;
        int mode;
    };
    const TCase cases[] = {
        {"grid.csv", [&](const QString& f) { return CsvExport::SaveGrid(grid, f); }, 0644},
        {"navbar.ini", [](const QString& f) { return MainLayout::WriteFile(f, "[Navbar]\r\nGroup=1\r\n"); }, 0600},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString fileName = folders.Root() + "/" + c.name;
        ASSERT_TRUE(WriteTextFile(fileName, "old"));
        ASSERT_TRUE(QFile::setPermissions(fileName,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        TSyncRecorder syncs(folders.Root(), fileName);
        ASSERT_TRUE(c.write(fileName));
        EXPECT_EQ(syncs.Syncs(), (QStringList{"file ." + QString(c.name) + ".XXXXXX | old",
                                              "folder . | " + TSyncRecorder::Held(ReadWholeFile(fileName))}));
        EXPECT_EQ(ModeOf(fileName), c.mode);
    }
}
