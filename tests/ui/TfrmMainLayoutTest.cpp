#include "Common/CommonHelpers.h"
#include "Common/TApplicationManager.h"
#include "MainWindowFixture.h"
#include "MainWindowLookup.h"
#include "UiTestSupport.h"
#include "data/TdmMain.h"
#include "platform/TIniFile.h"
#include "platform/TLanguageManager.h"
#include "support/FileMode.h"
#include "support/TempFolders.h"
#include "ui/frame/TMainFields.h"
#include "ui/frame/TMainLayout.h"
#include "ui/frame/TMainModes.h"
#include "ui/frame/TfrmMain.h"
#include "ui/pages/TGeneralSettingsPage.h"
#include "ui/pages/TMainPage.h"
#include "ui/widgets/TFieldBinding.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

// The main window's saved layout, and its pages made and bound when first shown.

namespace
{
std::string ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("(missing)");
}
} // namespace

// Layout versions compare as numbers, part by part; what this program writes is readable.
TEST(TMainLayoutVersions, CompareNumerically)
{
    struct TCase
    {
        const char* left;
        const char* right;
        int result;
    };
    const TCase cases[] = {
        {"2.1.0.153", "2.1.0.0", 1},   {"10.0", "9.9", 1},          {"2.1", "2.1.0.0", 0},
        {"7.9.0.0", "8.0.0.3869", -1}, {"2.1.0.9", "2.1.0.10", -1}, {"x.1", "2.1", -1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MainLayout::CompareVersions(c.left, c.right), c.result) << c.left << " vs " << c.right;
    EXPECT_TRUE(MainLayout::IsReadable("2.1.0.153"));
    EXPECT_FALSE(MainLayout::IsReadable(""));
    EXPECT_FALSE(MainLayout::IsReadable("1.9.0.0"));
    EXPECT_FALSE(MainLayout::IsReadable("7.9.0.0")) << "written by a later program";
}

// A saved layout comes back in a new window: open groups and dock state; files private.
TEST_F(TMainWindowFixture, SavedLayoutIsRestored)
{
    ASSERT_FALSE(QFileInfo::exists(MainLayout::Folder())) << "first start without Layouts";
    Window().Navigation()->topLevelItem(1)->setExpanded(false);
    Window().close();
    ASSERT_TRUE(QFile::exists(MainLayout::NavbarFile()));
    EXPECT_EQ(ModeOf(MainLayout::Folder()), 0700);
    for (const QString& file : {MainLayout::NavbarFile(), MainLayout::DockingFile(), MainLayout::VersionsFile()})
        EXPECT_EQ(ModeOf(file), 0600) << file.toStdString();
    ASSERT_TRUE(QFile::exists(MainLayout::Folder() + "/gtvEvents.local"));
    NewWindow();
    EXPECT_FALSE(Window().Navigation()->topLevelItem(1)->isExpanded());
    EXPECT_TRUE(Window().Navigation()->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(QFile::exists(MainLayout::Folder() + "/gtvEvents.local")) << "this program's grid files stay";
}

// A page is bound to its tables when it is first shown: at start only the page in front is; a page
// shown later shows what its tables hold then; the rules read the stored values of a page not shown;
// a grid of a page not shown in a run keeps the layout saved before, and gets it when shown.
TEST_F(TMainWindowFixture, PagesAreBoundWhenFirstShown)
{
    TfrmMain& w = Window();
    w.ShowPage(TPageId::VoiceCaptions);
    QTableView* events = GridNamed(w, "gtvVoiceCaptions");
    ASSERT_NE(events->model(), nullptr);
    ASSERT_GE(events->model()->columnCount(), 2);
    TfrmBase::SetColumnAutoWidth(events, false);
    events->horizontalHeader()->moveSection(0, 1);
    const int logicalAtZero = events->horizontalHeader()->logicalIndex(0);
    w.close();
    const QString saved = MainLayout::Folder() + "/gtvVoiceCaptions.local";
    const QByteArray layout = ReadWholeFile(saved);
    ASSERT_FALSE(layout.isEmpty());

    TfrmMain& started = StartedWindow();
    EXPECT_NE(GridNamed(started, "gtvKandrosEvents")->model(), nullptr) << "the page in front is bound";
    QLineEdit* apn = started.MainPages().GeneralSettings()->dbmeAPN;
    EXPECT_EQ(started.Binder().BoundTable(apn), nullptr);
    EXPECT_EQ(started.MainPages().Made(TPageId::VoiceCaptions), nullptr) << "a page not shown is not made";
    EXPECT_EQ(GridNamed(started, "gtvVoiceCaptions"), nullptr);
    SetProperty("GPRS:APN1.APN", "internet.example");
    SetProperty("REM:IPR1.IP.DISPLAY", "NET");
    EXPECT_EQ(started.Modes().RuleInputs().EnableCloud, "NET");
    started.ShowPage(TPageId::GeneralSettings);
    EXPECT_EQ(started.Binder().BoundTable(apn), &dmMain->mdModuleProperties);
    EXPECT_EQ(apn->text(), "internet.example");
    started.close();
    EXPECT_EQ(ReadWholeFile(saved), layout) << "the layout of a grid not shown stays";

    TfrmMain& again = StartedWindow();
    again.ShowPage(TPageId::VoiceCaptions);
    QTableView* restored = GridNamed(again, "gtvVoiceCaptions");
    ASSERT_NE(restored->model(), nullptr);
    EXPECT_EQ(restored->horizontalHeader()->logicalIndex(0), logicalAtZero);
    EXPECT_FALSE(TfrmBase::ColumnAutoWidth(restored));
}

// Only the page in front is made at start. A page made later shows what it would have shown had it
// been made with the window: the captions of the language chosen since, the program's version, the
// privileges taken since and the grid menu.
TEST_F(TMainWindowFixture, PagesAreMadeWhenFirstShown)
{
    TfrmMain& w = StartedWindow();
    const QList<TMainPage*> atStart = w.MainPages().Made();
    ASSERT_EQ(atStart.size(), 1);
    EXPECT_EQ(atStart.first()->Id(), TPageId::ConnectionParameters);
    EXPECT_EQ(w.findChild<QWidget*>("tsSettings"), nullptr);
    EXPECT_EQ(w.Pages()->count(), PageIds::Count) << "every page has its place";

    // A language whose every text is marked, chosen before the pages are made.
    TLanguageManager& languages = TLanguageManager::Instance();
    QTemporaryDir dir;
    const QString fileName = dir.filePath("Marked.lng");
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray texts = "[Language]\nId=9801\nName=Marked\n[Constants]\n";
    for (const QString& name : languages.BuiltInNames())
        texts += name.toUtf8() + "=<" + name.toUtf8() + ">\n";
    file.write(texts);
    file.close();
    QString error;
    ASSERT_TRUE(languages.LoadLanguageFile(fileName, &error)) << error.toStdString();
    const int previous = languages.ActiveLanguage();
    ASSERT_TRUE(languages.SetActiveLanguage(9801));
    w.LanguageChanged();
    dmMain->SetSetting("ADMIN_PASSWORD_LEVEL", 1);
    w.Modes().ActualizePrivileges();

    for (const TPageDef& def : PageIds::Pages())
    {
        w.ShowPage(def.Id);
        QWidget* page = w.Page(def.Id);
        EXPECT_TRUE(page->windowTitle().startsWith('<')) << def.Page;
        // A language change now shows nothing other than the page shows.
        const auto shown = [page] {
            QStringList shown;
            for (const QLabel* label : page->findChildren<QLabel*>())
                shown << label->text();
            for (const QAbstractButton* button : page->findChildren<QAbstractButton*>())
                shown << button->text();
            for (const QGroupBox* group : page->findChildren<QGroupBox*>())
                shown << group->title();
            for (const QWidget* widget : page->findChildren<QWidget*>())
                shown << widget->toolTip();
            return shown;
        };
        const QStringList made = shown();
        w.LanguageChanged();
        EXPECT_EQ(made, shown()) << def.Page;
        for (const QString& view : PageIds::ViewNames(def.Id))
            EXPECT_EQ(page->findChild<QAbstractItemView*>(view)->contextMenuPolicy(), Qt::CustomContextMenu)
                << view.toStdString();
    }
    for (const char* name : {"dbmeSimPin", "dbmeAPN", "dbmeIpcName2"})
        EXPECT_FALSE(w.findChild<QLineEdit*>(name)->isReadOnly()) << name;
    for (const char* name : {"dbmeIpcDid", "dbmeIpcUC"})
        EXPECT_TRUE(w.findChild<QLineEdit*>(name)->isReadOnly()) << name;
    EXPECT_TRUE(w.findChild<QLabel*>("lblProgramVersion")->text().contains(" v")) << "the version is shown";
    languages.SetActiveLanguage(previous);
    languages.UnloadLanguage(9801);
}

// Column order and widths of a grid and the dock panel's place come back in a new window.
TEST_F(TMainWindowFixture, SavedGridColumnsAndDockComeBack)
{
    TfrmMain& w = Window();
    QTableView* grid = GridNamed(w, "gtvKandrosEvents");
    ASSERT_NE(grid->model(), nullptr);
    ASSERT_GE(grid->model()->columnCount(), 2);
    TfrmBase::SetColumnAutoWidth(grid, false);
    grid->horizontalHeader()->moveSection(0, 1);
    // Wider than its date and time need (a narrower time column is widened to them).
    grid->horizontalHeader()->resizeSection(0, 223);
    const int logicalAtZero = grid->horizontalHeader()->logicalIndex(0);
    w.DockSite()->addDockWidget(Qt::RightDockWidgetArea, w.DockPanel());
    ASSERT_EQ(w.DockSite()->dockWidgetArea(w.DockPanel()), Qt::RightDockWidgetArea);
    w.close();

    NewWindow();
    QTableView* restored = GridNamed(Window(), "gtvKandrosEvents");
    EXPECT_EQ(restored->horizontalHeader()->visualIndex(0), 1);
    EXPECT_EQ(restored->horizontalHeader()->logicalIndex(0), logicalAtZero);
    EXPECT_EQ(restored->horizontalHeader()->sectionSize(0), 223);
    EXPECT_FALSE(TfrmBase::ColumnAutoWidth(restored));
    // A table emptied and filled again (a new read) keeps the columns as they are.
    dmMain->mdKandrosEvents.Close();
    dmMain->mdKandrosEvents.Open();
    dmMain->mdKandrosEvents.Append();
    dmMain->mdKandrosEvents.FieldByName("EVENT").SetAsString("Kapcsolódva");
    dmMain->mdKandrosEvents.Post();
    EXPECT_EQ(restored->horizontalHeader()->logicalIndex(0), logicalAtZero);
    EXPECT_EQ(restored->horizontalHeader()->sectionSize(0), 223);
    EXPECT_EQ(Window().DockSite()->dockWidgetArea(Window().DockPanel()), Qt::RightDockWidgetArea);
    QDir(MainLayout::Folder()).removeRecursively();
}

// A window closed maximized, never shown otherwise, opens maximized: over the screen's work area,
// made normal at the size it was made with.
TEST_F(TMainWindowFixture, AWindowClosedMaximizedOpensMaximized)
{
    TApplicationManager manager("VORN", "Quarl4");
    g_ApplicationManager = &manager;
    const auto forget = qScopeGuard([] { g_ApplicationManager = nullptr; });
    ASSERT_TRUE(WriteTextFile(UserSettingsFileName(), "[UI]\r\nLanguage=1038\r\n"));
    TfrmMain& first = StartedWindow();
    first.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
    first.close();
    const TIniFile settings(UserSettingsFileName(), false);
    ASSERT_EQ(settings.ReadString("Main", "Maximized"), "1");
    ASSERT_TRUE(settings.ReadString("Main", "Width").isEmpty());

    TfrmMain& again = StartedWindow();
    EXPECT_TRUE(again.isMaximized());
    EXPECT_TRUE(ShownOverTheWorkArea(again));
    again.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(QTest::qWaitFor([&again] { return again.size() == QSize(1184, 761); }));
}

// An old grid version deletes the grid files at start; SAVE_LAYOUT off removes the layout files.
TEST_F(TMainWindowFixture, OldGridFilesAndLayoutSavingOff)
{
    Window().close();
    ASSERT_TRUE(QFile::exists(MainLayout::Folder() + "/gtvEvents.local"));
    QFile versions(MainLayout::VersionsFile());
    ASSERT_TRUE(versions.open(QIODevice::WriteOnly | QIODevice::Truncate));
    versions.write("[Navbar]\nVersion=2.1.0.153\n[Docking]\nVersion=2.1.0.153\n[Grid]\nVersion=7.9.0.0\n");
    versions.close();
    NewWindow();
    EXPECT_FALSE(QFile::exists(MainLayout::Folder() + "/gtvEvents.local")) << ReadAll(MainLayout::VersionsFile());

    dmMain->SetSetting("SAVE_LAYOUT", false);
    Window().close();
    EXPECT_FALSE(QFile::exists(MainLayout::NavbarFile()));
    EXPECT_FALSE(QFile::exists(MainLayout::DockingFile()));
    EXPECT_FALSE(QFile::exists(MainLayout::Folder() + "/gtvEvents.local"));
}

// Each page holds the fields of the definitions as its own, under the names saved layouts and
// assistive tools know: every defined field exists once in the window, on one page, named as its
// definition, inside its item; no two objects of the pages share a name; and the page's grids and
// trees are the ones whose saved layouts the window knows by name before the page is made.
TEST_F(TMainWindowFixture, EveryDefinedFieldIsMadeOnceOnItsPage)
{
    TfrmMain& w = Window();
    QHash<QString, TPageId> pageOfField;
    for (const TPageDef& def : PageIds::Pages())
    {
        const TMainPage* page = w.MainPages().Of(def.Id);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->Id(), def.Id);
        EXPECT_EQ(page->objectName(), PageIds::Name(page->Id()));
        EXPECT_EQ(w.Page(page->Id()), page);
        EXPECT_EQ(w.Pages()->widget(static_cast<int>(def.Id)), page);
        QStringList views;
        for (const QAbstractItemView* view : page->Views())
            views << view->objectName();
        EXPECT_EQ(views, PageIds::ViewNames(def.Id)) << def.Page;
        for (const TPageField& field : page->Fields())
        {
            EXPECT_FALSE(pageOfField.contains(field.Def->Control)) << field.Def->Control.toStdString();
            pageOfField.insert(field.Def->Control, page->Id());
            EXPECT_EQ(field.Editor->objectName(), field.Def->Control);
            EXPECT_EQ(field.Item->objectName(), field.Def->Item());
            EXPECT_EQ(TMainPage::Item(field.Editor), field.Item);
            EXPECT_TRUE(page->isAncestorOf(field.Editor)) << field.Def->Control.toStdString();
        }
    }
    for (const MainFields::TFieldDef& def : MainFields::Fields())
        EXPECT_TRUE(pageOfField.contains(def.Control)) << "not made: " << def.Control.toStdString();
    QSet<QString> names;
    for (const QObject* object : w.Pages()->findChildren<QObject*>())
        if (const QString name = object->objectName(); !name.isEmpty() && !name.startsWith("qt_"))
        {
            EXPECT_FALSE(names.contains(name)) << "twice: " << name.toStdString();
            names.insert(name);
        }
    EXPECT_GT(names.size(), 300);
}
