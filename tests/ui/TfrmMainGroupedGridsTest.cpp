#include "MainWindowLookup.h"
#include "MainWindowTestSupport.h"
#include "UiTestSupport.h"
#include "data/TdmModuleManager.h"
#include "platform/TIniFile.h"
#include "platform/TMemDataModel.h"
#include "platform/TSourceTable.h"
#include "registrydb/RegistryTestSupport.h"
#include "support/TempFolders.h"
#include "ui/frame/TMainLayout.h"
#include "ui/frame/TfrmMain.h"
#include "widgets/TGridColumnChooser.h"
#include "widgets/TGroupedTreeView.h"

#include <QAction>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace
{
// The main window's grouped grids (the status tree, the registry's modules and servers) over a
// registry file of the test's own, for a power user (the status tree shows its key columns); the
// window can be closed and the program started again on the same folders.
class TMainWindowGroupedGridsFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Dir.isValid());
        ASSERT_TRUE(RegistryTest::MakeFile(File(), {"servers-and-modules.sql"}));
        Start();
    }
    void TearDown() override
    {
        m_Parts.reset();
        delete std::exchange(dmModuleManager, nullptr);
    }

    void Start(bool powerUser = true)
    {
        dmModuleManager = new TdmModuleManager(File(), RegistryTest::ShippedRegistry());
        ASSERT_TRUE(dmModuleManager->Connected());
        m_Parts = std::make_unique<TMainWindowParts>(4);
        m_Parts->Main().SetSetting("POWER_USER", powerUser);
        m_Parts->MakeWindow();
    }
    // Closes the window, as the user does, and starts the program again.
    void Restart(bool powerUser = true)
    {
        Window().close();
        m_Parts.reset();
        Start(powerUser);
    }

    QString File() const { return m_Dir.path() + "/ModuleManager.mm3"; }
    TfrmMain& Window() { return m_Parts->Window(); }
    TGroupedTreeView& Grid(const char* name)
    {
        auto* grid = Window().findChild<TGroupedTreeView*>(name);
        EXPECT_NE(grid, nullptr) << name;
        return *grid;
    }
    static int Column(TGroupedTreeView& grid, const QString& field) { return ViewColumnOfField(grid.model(), field); }

    // The shown columns' fields from left to right, each with its width unless it is the last one
    // (which fills what the others leave), and the hidden ones.
    static QString Layout(TGroupedTreeView& grid)
    {
        QHeaderView* header = grid.header();
        QStringList shown;
        QStringList hidden;
        for (int visual = 0; visual < header->count(); ++visual)
        {
            const int column = header->logicalIndex(visual);
            const QString field =
                grid.model()->headerData(column, Qt::Horizontal, TMemDataModel::FieldNameRole).toString();
            if (header->isSectionHidden(column))
                hidden << field;
            else
                shown << field + ":" + QString::number(header->sectionSize(column));
        }
        if (!shown.isEmpty())
            shown.last() = shown.last().section(':', 0, 0);
        hidden.sort();
        return shown.join(' ') + " | hidden " + hidden.join(' ');
    }

    // Folders of the case's own: the layouts an earlier case left in the user's folder would be read
    // by this case's first window (a restart reads them on purpose).
    TTempFolders m_Folders;
    QTemporaryDir m_Dir;
    std::unique_ptr<TMainWindowParts> m_Parts;
};

// The grouped grids, the page each sits on, and a column of each to move first, to widen and to
// hide (none of them one whose visibility a rule of the window decides).
struct TGroupedGridCase
{
    const char* Grid;
    const char* Page;
    const char* Moved;
    const char* Widened;
    const char* Hidden;
};
const TGroupedGridCase GroupedGrids[] = {
    {"gtvModuleStatus2", "tsModuleStatus", "ITEM.KEY", "ITEM.CAPTION", "ITEM.VALUE.TEXT"},
    {"btvModuleManager", "tsModuleManager", "MAC_IDENTIFIER", "NAME", "COMMENT"},
    {"gtvServers", "tsServers", "PORT", "NAME", "COMMENT"},
};
} // namespace

// Each grouped grid keeps its column order, widths and hidden columns in its file under Layouts:
// a new window shows them as the user left them, also once its table has been read again.
TEST_F(TMainWindowGroupedGridsFixture, EachGroupedGridKeepsItsLayoutInANewWindow)
{
    std::map<std::string, QString> left;
    for (const TGroupedGridCase& c : GroupedGrids)
    {
        Window().ShowPage(PageIdOf(c.Page));
        TGroupedTreeView& grid = Grid(c.Grid);
        QHeaderView* header = grid.header();
        header->moveSection(header->visualIndex(Column(grid, c.Moved)), 0);
        header->resizeSection(Column(grid, c.Widened), 177);
        grid.setColumnHidden(Column(grid, c.Hidden), true);
        left[c.Grid] = Layout(grid);
        ASSERT_TRUE(left[c.Grid].contains(QString(c.Widened) + ":177")) << left[c.Grid].toStdString();
    }
    Restart();
    for (const TGroupedGridCase& c : GroupedGrids)
    {
        SCOPED_TRACE(c.Grid);
        EXPECT_TRUE(QFile::exists(MainLayout::Folder() + "/" + c.Grid + ".local"));
        Window().ShowPage(PageIdOf(c.Page));
        EXPECT_EQ(Layout(Grid(c.Grid)), left[c.Grid]);
    }
    // The tables read again (a status refresh, a registry refresh) keep the columns as they are.
    m_Parts->Status().InitModuleStatus2();
    dmModuleManager->Refresh();
    for (const TGroupedGridCase& c : GroupedGrids)
        EXPECT_EQ(Layout(Grid(c.Grid)), left[c.Grid]) << c.Grid;
}

// A right click on a grouped grid opens the grid menu: "Optimális oszlopszélesség" sizes its columns
// to their content, "Automatikus oszlopszélesség" (on at first) makes them fill the grid or, turned
// off, leaves each at its own width; the status tree and the module grid keep that setting for the
// next window, the server grid keeps none.
TEST_F(TMainWindowGroupedGridsFixture, EachGroupedGridOffersTheColumnMenu)
{
    for (const TGroupedGridCase& c : GroupedGrids)
    {
        SCOPED_TRACE(c.Grid);
        Window().ShowPage(PageIdOf(c.Page));
        TGroupedTreeView& grid = Grid(c.Grid);
        const int column = Column(grid, c.Widened);
        const int narrowest = grid.header()->minimumSectionSize();
        grid.setColumnWidth(column, narrowest);
        emit grid.customContextMenuRequested(QPoint(5, 5));
        Window().GridPopup()->hide();
        EXPECT_TRUE(Window().ColumnAutoWidthAction()->isChecked());
        Window().ApplyBestFitAction()->trigger();
        EXPECT_GT(grid.columnWidth(column), narrowest);
        EXPECT_GE(grid.columnWidth(column), static_cast<QAbstractItemView&>(grid).sizeHintForColumn(column));

        emit grid.header()->customContextMenuRequested(QPoint(5, 5));
        Window().GridPopup()->hide();
        Window().ColumnAutoWidthAction()->trigger();
        EXPECT_FALSE(TfrmBase::ColumnAutoWidth(&grid));
        EXPECT_EQ(grid.columnWidth(column), std::max(static_cast<QAbstractItemView&>(grid).sizeHintForColumn(column),
                                                     grid.header()->sectionSizeHint(column)))
            << "back at the width its content needs";
        emit grid.customContextMenuRequested(QPoint(5, 5));
        Window().GridPopup()->hide();
        EXPECT_FALSE(Window().ColumnAutoWidthAction()->isChecked());
    }
    Restart();
    for (const TGroupedGridCase& c : GroupedGrids)
    {
        const bool kept = QString(c.Grid) != "gtvServers";
        const TIniFile file(MainLayout::Folder() + "/" + c.Grid + ".local", false);
        EXPECT_EQ(file.ValueExists(c.Grid, "ColumnAutoWidth"), kept) << c.Grid;
        EXPECT_EQ(TfrmBase::ColumnAutoWidth(&Grid(c.Grid)), !kept) << c.Grid;
    }
}

// The layout rules hold for the grouped grids as for the flat ones: files written by a program older
// than the grids' layout version are deleted at start, and "Alapértelmezett nézet" (layout saving
// off) removes them at the close; either way the next window shows the grids as designed.
TEST_F(TMainWindowGroupedGridsFixture, OldOrResetLayoutsGiveTheDesignedGrids)
{
    Window().ShowPage(TPageId::ModuleManager);
    const QString designed = Layout(Grid("btvModuleManager"));
    const auto hideComment = [this] {
        Window().ShowPage(TPageId::ModuleManager);
        Grid("btvModuleManager").setColumnHidden(Column(Grid("btvModuleManager"), "COMMENT"), true);
    };
    hideComment();
    Restart();
    ASSERT_NE(Layout(Grid("btvModuleManager")), designed) << "kept";

    const QString versions = MainLayout::VersionsFile();
    Window().close();
    m_Parts.reset();
    ASSERT_TRUE(WriteTextFile(versions, "[Navbar]\nVersion=2.1.0.153\n[Docking]\nVersion=2.1.0.153\n"
                                        "[Grid]\nVersion=7.9.0.0\n"));
    Start();
    Window().ShowPage(TPageId::ModuleManager);
    EXPECT_EQ(Layout(Grid("btvModuleManager")), designed) << "an old layout";

    hideComment();
    Restart();
    ASSERT_NE(Layout(Grid("btvModuleManager")), designed) << "kept";
    m_Parts->Main().SetSetting("SAVE_LAYOUT", false);
    Restart();
    for (const TGroupedGridCase& c : GroupedGrids)
        EXPECT_FALSE(QFile::exists(MainLayout::Folder() + "/" + c.Grid + ".local")) << c.Grid;
    Window().ShowPage(TPageId::ModuleManager);
    EXPECT_EQ(Layout(Grid("btvModuleManager")), designed) << "layout saving off";
}

// The column chooser (the grid menu's last entry) lists the columns a user may show or hide: not the
// keys a grid keeps for its grouping and look-ups, and the status tree's key columns only while they
// are shown to the user. Unticking a column hides it, ticking shows it again.
TEST_F(TMainWindowGroupedGridsFixture, TheColumnChooserListsTheColumnsAUserMayShowOrHide)
{
    struct TChooserCase
    {
        const char* Grid;
        const char* Page;
        QStringList Listed;
    };
    const TChooserCase cases[] = {
        {"btvModuleManager",
         "tsModuleManager",
         {"NAME", "COMMENT", "ICCID", "PHONE_NUMER", "MAC_IDENTIFIER", "IDENTIFIER.DISPLAY"}},
        {"gtvServers", "tsServers", {"NAME", "ADDRESS", "PORT", "COMMENT"}},
        {"gtvModuleStatus2", "tsModuleStatus", {"ITEM.CAPTION", "ITEM.KEY", "ITEM.VALUE", "ITEM.VALUE.TEXT"}},
    };
    for (const TChooserCase& c : cases)
    {
        SCOPED_TRACE(c.Grid);
        Window().ShowPage(PageIdOf(c.Page));
        TGroupedTreeView& grid = Grid(c.Grid);
        emit grid.customContextMenuRequested(QPoint(5, 5));
        Window().GridPopup()->hide();
        QAction* chooserAction = Window().findChild<QAction*>("actColumnChooser");
        ASSERT_NE(chooserAction, nullptr);
        EXPECT_EQ(chooserAction->text(), QString::fromUtf8("Oszlopválasztó"));
        EXPECT_TRUE(Window().GridPopup()->actions().contains(chooserAction));
        chooserAction->trigger();
        TGridColumnChooser* chooser = TGridColumnChooser::Of(&grid);
        EXPECT_TRUE(chooser->isVisible());
        QStringList listed = chooser->ListedFields();
        listed.sort();
        QStringList expected = c.Listed;
        expected.sort();
        EXPECT_EQ(listed, expected);

        QListWidgetItem* item =
            chooser->List()->item(static_cast<int>(chooser->ListedFields().indexOf(c.Listed.last())));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), grid.model()->headerData(Column(grid, c.Listed.last()), Qt::Horizontal).toString());
        item->setCheckState(Qt::Unchecked);
        EXPECT_TRUE(grid.isColumnHidden(Column(grid, c.Listed.last())));
        item->setCheckState(Qt::Checked);
        EXPECT_FALSE(grid.isColumnHidden(Column(grid, c.Listed.last())));
        chooser->close();
    }
    // Not a power user: the status tree's key columns are hidden and not listed.
    Restart(false);
    Window().ShowPage(TPageId::ModuleStatus);
    TGridColumnChooser* chooser = TGridColumnChooser::Of(&Grid("gtvModuleStatus2"));
    chooser->Open();
    QStringList listed = chooser->ListedFields();
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"ITEM.CAPTION", "ITEM.VALUE.TEXT"}));
}
