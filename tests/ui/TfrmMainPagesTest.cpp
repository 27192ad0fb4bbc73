// The main window's pages in a window smaller than their content: a page of fields scrolls inside
// the page (its lowest field can be brought into view, no sideways scrolling), while a page of grids
// keeps no scroll area and its grids take the height the page leaves them.

#include "MainWindowLookup.h"
#include "MainWindowTestSupport.h"
#include "platform/TLanguageManager.h"
#include "support/TestPaths.h"
#include "ui/frame/TMainLanguage.h"
#include "ui/widgets/TDateTimeDelegate.h"
#include "ui/widgets/TFieldBinding.h"
#include "ui/widgets/TGridColumns.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace
{
// The pages made of fields, with their layout control.
const std::pair<const char*, const char*> FieldPages[] = {
    {"tsConnectionParameters", "lcConnectionParameters"},
    {"tsGeneralSettings", "lcOtherSettings"},
    {"tsAppids", "lcAppids"},
    {"tsChannels", "lcChannels"},
    {"tsIpCam", "lcIpCam"},
    {"tsAdminPermissions", "lcAdminPermissions"},
    {"tsAdvancedOptions", "lcAdvancedOptions"},
    {"tsSettings", "lcKandrosSettings"},
    {"tsAbout", "lcAbout"},
};

// The pages whose content is a grid (the status page: the status tree and the module's events).
const std::pair<const char*, const char*> GridPages[] = {
    {"tsModuleManager", "lcModuleManager"},
    {"tsServers", "lcServers"},
    {"tsShemas", "lcShemas"},
    {"tsInputs", "lcInputs"},
    {"tsInEvents", "lcInputEvents"},
    {"tsServiceEvents", "lcServiceEvents"},
    {"tsUevCfg", "lcUevCfg"},
    {"tsVoiceCaptions", "lcVoiceCaptions"},
    {"tsModuleStatus", "lcModuleStatus"},
    {"tsEvents", "lcEvents"},
    {"tsDebugLog", "lcDebugLog"},
};

// The main window of a PRO modem module (the tallest channels page: GSM, SMS, e-mail and four IP
// channels) at 1024 × 768, shown.
class TMainPagesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Parts = std::make_unique<TMainWindowParts>(4);
        m_Parts->Main().SetSetting("IS_WIFI_VERSION", false);
        m_Parts->Main().SetSetting("IS_PRO_VERSION", true);
        m_Parts->MakeWindow();
        Window().resize(1024, 768);
        Window().show();
        QApplication::processEvents();
    }
    void TearDown() override { m_Parts.reset(); }

    TfrmMain& Window() { return m_Parts->Window(); }

    // Shows the page and lets the window lay it out.
    QWidget* Show(const char* page)
    {
        Window().ShowPage(PageIdOf(page));
        QApplication::processEvents();
        return Window().Page(PageIdOf(page));
    }

    std::unique_ptr<TMainWindowParts> m_Parts;
};

// The page's scroll area holding its layout control, or null.
QScrollArea* ScrollOf(QWidget* page, QWidget* lc)
{
    for (QWidget* widget = lc ? lc->parentWidget() : nullptr; widget && widget != page; widget = widget->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(widget); scroll && scroll->widget() == lc)
            return scroll;
    return nullptr;
}

// The shown editor of the layout control lowest on it.
QWidget* LowestEditor(QWidget* lc)
{
    QWidget* lowest = nullptr;
    int bottom = -1;
    for (QWidget* editor : lc->findChildren<QWidget*>())
    {
        if (!qobject_cast<QLineEdit*>(editor) && !qobject_cast<QComboBox*>(editor) && !qobject_cast<QCheckBox*>(editor))
            continue;
        if (!editor->isVisibleTo(lc) || qobject_cast<QComboBox*>(editor->parentWidget()))
            continue;
        const int editorBottom = editor->mapTo(lc, QPoint(0, editor->height())).y();
        if (editorBottom > bottom)
        {
            bottom = editorBottom;
            lowest = editor;
        }
    }
    return lowest;
}

QRect InViewport(const QScrollArea* scroll, const QWidget* widget)
{
    return {widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size()};
}

// Where the shown fields of a layout control start (the editors its captions name; a label that shows
// a value is none): for each x (in the layout control) the fields there.
QString FieldColumns(QWidget* lc)
{
    QMap<int, QStringList> columns;
    for (const QLabel* label : lc->findChildren<QLabel*>())
        if (QWidget* field = label->buddy();
            field && !qobject_cast<QLabel*>(field) && label->isVisible() && field->isVisible())
            columns[field->mapTo(lc, QPoint(0, 0)).x()] << field->objectName();
    QStringList lines;
    for (auto it = columns.begin(); it != columns.end(); ++it)
        lines << QString::number(it.key()) + ": " + it.value().join(", ");
    return lines.join("; ");
}
} // namespace

// The channels page is far taller than the window: its lowest field is out of sight until the page
// is scrolled to it, and the fields take the page's width.
TEST_F(TMainPagesTest, TheChannelsPageScrollsToItsLowestField)
{
    EXPECT_LE(Window().height(), 768) << "the pages keep the window taller than asked";
    QWidget* page = Show("tsChannels");
    ASSERT_NE(page, nullptr);
    auto* lc = Window().findChild<QWidget*>("lcChannels");
    ASSERT_NE(lc, nullptr);
    QScrollArea* scroll = ScrollOf(page, lc);
    ASSERT_NE(scroll, nullptr) << "the channels page does not scroll";
    EXPECT_TRUE(page->isAncestorOf(scroll));
    EXPECT_GT(lc->height(), scroll->viewport()->height());

    QWidget* lowest = LowestEditor(lc);
    ASSERT_NE(lowest, nullptr);
    SCOPED_TRACE(lowest->objectName().toStdString());
    EXPECT_FALSE(scroll->viewport()->rect().contains(InViewport(scroll, lowest))) << "in sight unscrolled";
    scroll->ensureWidgetVisible(lowest);
    QApplication::processEvents();
    EXPECT_TRUE(scroll->viewport()->rect().contains(InViewport(scroll, lowest))) << "out of reach";

    // Up and down only: the fields are as wide as the page shows.
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_EQ(lc->width(), scroll->viewport()->width());
}

// Every page of fields scrolls; the window's names of the layout controls stay theirs.
TEST_F(TMainPagesTest, EveryPageOfFieldsScrollsInsideThePage)
{
    for (const auto& [name, lcName] : FieldPages)
    {
        SCOPED_TRACE(name);
        QWidget* page = Show(name);
        ASSERT_NE(page, nullptr);
        auto* lc = Window().findChild<QWidget*>(lcName);
        ASSERT_NE(lc, nullptr);
        QScrollArea* scroll = ScrollOf(page, lc);
        ASSERT_NE(scroll, nullptr) << "no scroll area";
        EXPECT_TRUE(scroll->widgetResizable());
        EXPECT_GE(lc->height(), scroll->viewport()->height()) << "the fields do not fill the page";
        EXPECT_EQ(lc->width(), scroll->viewport()->width());
    }
}

// A page of grids has no scroll area around them: its layout control fills the page, and its grids
// take all the height the page's other items (toolbars, pictures) leave.
TEST_F(TMainPagesTest, GridsFillTheirPageWithoutAScrollArea)
{
    for (const auto& [name, lcName] : GridPages)
    {
        SCOPED_TRACE(name);
        QWidget* page = Show(name);
        ASSERT_NE(page, nullptr);
        auto* lc = Window().findChild<QWidget*>(lcName);
        ASSERT_NE(lc, nullptr);
        EXPECT_EQ(ScrollOf(page, lc), nullptr) << "a grid in a scroll area";
        EXPECT_EQ(page->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly), nullptr);
        EXPECT_EQ(lc->height(), page->height());

        auto* layout = static_cast<QBoxLayout*>(lc->layout());
        const QMargins margins = layout->contentsMargins();
        int grids = 0;
        int others = 0;
        int shown = 0;
        for (int item = 0; item < layout->count(); ++item)
        {
            QWidget* widget = layout->itemAt(item)->widget();
            if (!widget || !widget->isVisible())
                continue;
            ++shown;
            if (qobject_cast<QAbstractItemView*>(widget))
                grids += widget->height();
            else
                others += widget->height();
        }
        ASSERT_GT(grids, 0) << "no grid shown";
        const int left =
            page->height() - margins.top() - margins.bottom() - others - layout->spacing() * std::max(0, shown - 1);
        EXPECT_NEAR(grids, left, 2) << "page " << page->height() << ", other items " << others;
    }
}

// A group inside a group comes after its parent's fields: a channel's details under the channel's
// name and address, the static address under the addressing that asks for it.
TEST_F(TMainPagesTest, AnInnerGroupFollowsItsParentsFields)
{
    int inner = 0;
    for (QGroupBox* group : Window().findChildren<QGroupBox*>())
    {
        auto* parent = qobject_cast<QGroupBox*>(group->parentWidget());
        if (!parent)
            continue;
        SCOPED_TRACE(group->objectName().toStdString());
        ++inner;
        QLayout* layout = parent->layout();
        const int at = layout->indexOf(group);
        ASSERT_GE(at, 0);
        for (int item = at + 1; item < layout->count(); ++item)
            if (QWidget* after = layout->itemAt(item)->widget())
            {
                EXPECT_FALSE(after->objectName().startsWith("li")) << after->objectName().toStdString() << " below";
            }
    }
    EXPECT_GE(inner, 5) << "the four channels' details and the static address";

    // Shown: the static address lies below the addressing list.
    m_Parts.reset();
    m_Parts = std::make_unique<TMainWindowParts>(4);
    m_Parts->Main().SetSetting("IS_WIFI_VERSION", true);
    m_Parts->MakeWindow();
    Window().resize(1024, 768);
    Window().show();
    Show("tsGeneralSettings");
    auto* staticIp = Window().findChild<QWidget*>("lgStaticIP");
    auto* addressing = Window().findChild<QWidget*>("lidblcIs");
    ASSERT_NE(staticIp, nullptr);
    ASSERT_NE(addressing, nullptr);
    staticIp->setVisible(true);
    QApplication::processEvents();
    auto* lc = Window().findChild<QWidget*>("lcOtherSettings");
    EXPECT_GT(staticIp->mapTo(lc, QPoint(0, 0)).y(), addressing->mapTo(lc, QPoint(0, addressing->height())).y());
}

// A group with no field is not shown: the advanced options of a modem module show their volumes and
// network, not the DTMF group, which holds nothing; no shown group of the page is empty.
TEST_F(TMainPagesTest, AGroupWithoutFieldsIsNotShown)
{
    QWidget* page = Show("tsAdvancedOptions");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Window().findChild<QWidget*>("lgVolume")->isVisible());
    EXPECT_FALSE(Window().findChild<QWidget*>("lgDtmfToneDurations")->isVisible());
    for (QGroupBox* group : page->findChildren<QGroupBox*>())
    {
        if (!group->isVisible())
            continue;
        bool holds = false;
        for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            holds = holds || child->isVisible();
        EXPECT_TRUE(holds) << group->objectName().toStdString() << " is shown empty";
    }
}

// The IP cameras page edits each camera's name and stream address (the address a camera needs to
// be offered to the event rules).
TEST_F(TMainPagesTest, EachIpCameraHasItsNameAndAddress)
{
    QWidget* page = Show("tsIpCam");
    for (int n = 1; n <= 4; ++n)
    {
        SCOPED_TRACE(n);
        for (const auto& [editor, field] :
             {std::pair{QString("dbmeCam%1Name").arg(n), QString("CAM%1:CFG.NAME").arg(n)},
              std::pair{QString("dbmeCam%1Url").arg(n), QString("CAM%1:CFG.URL.DISPLAY").arg(n)}})
        {
            auto* edit = Window().findChild<QLineEdit*>(editor);
            ASSERT_NE(edit, nullptr) << editor.toStdString();
            EXPECT_TRUE(page->isAncestorOf(edit));
            EXPECT_TRUE(edit->isVisible());
            EXPECT_EQ(Window().Binder().BoundField(edit), field);
            auto* item = Window().findChild<QWidget*>("li" + editor);
            ASSERT_NE(item, nullptr);
            auto* caption = item->findChild<QLabel*>();
            ASSERT_NE(caption, nullptr);
            EXPECT_FALSE(caption->text().isEmpty());
        }
    }
    auto* address = Window().findChild<QLineEdit*>("dbmeCam2Url");
    address->setText("rtsp://192.0.2.7/stream");
    Window().Binder().Commit(address);
    EXPECT_EQ(m_Parts->Main().mdModuleProperties.FieldByName("CAM2:CFG.URL.DISPLAY").AsString(),
              "rtsp://192.0.2.7/stream");
    EXPECT_FALSE(m_Parts->Main().mdModuleProperties.FieldByName("CAM2:CFG.URL").AsString().isEmpty())
        << "the module's form of the address";
}

// The fields of a page start at one x, in either language: a caption wider than the others (the
// advanced options' factory reset lock in Hungarian) widens the caption column of its whole page, and
// the fields of a group inside a group (a channel's details, the static address) line up with those
// around it.
TEST_F(TMainPagesTest, TheFieldsOfAPageShareOneColumn)
{
    TLanguageManager& languages = TLanguageManager::Instance();
    QString error;
    ASSERT_TRUE(languages.LoadLanguageFile(QString(TestPaths::ResourcesDir) + "/Localization/English.lng", &error))
        << error.toStdString();
    const auto builtIn = qScopeGuard([this, &languages] {
        languages.SetActiveLanguage(TLanguageManager::BuiltInLanguageId);
        Window().LanguageChanged();
    });
    for (const int language : {TLanguageManager::BuiltInLanguageId, 1033})
    {
        ASSERT_TRUE(languages.SetActiveLanguage(language));
        Window().LanguageChanged();
        for (const auto& [name, lcName] : FieldPages)
        {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(language));
            ASSERT_NE(Show(name), nullptr);
            auto* lc = Window().findChild<QWidget*>(lcName);
            ASSERT_NE(lc, nullptr);
            const QString columns = FieldColumns(lc);
            EXPECT_FALSE(columns.contains(';')) << columns.toStdString();
        }
    }
}

namespace
{
// A date and time reads with its seconds in the short form of every locale.
TEST_F(TMainPagesTest, ProgramEventTimesShowTheirSecondsInEveryLocale)
{
    const QDateTime time(QDate(2026, 12, 16), QTime(17, 22, 5));
    const std::pair<const char*, const char*> cases[] = {{"hu_HU", "2026. 12. 16. 17:22:05"},
                                                         {"en_GB", "16/12/2026 17:22:05"},
                                                         {"en_US", "12/16/26 5:22:05 PM"},
                                                         {"de_DE", "16.12.26 17:22:05"},
                                                         {"C", "16 Dec 2026 17:22:05"}};
    for (const auto& [locale, shown] : cases)
    {
        EXPECT_EQ(TDateTimeDelegate::Text(time, QLocale(locale)).toStdString(), shown) << locale;
    }
}

// The program events' times read in the window's language, whatever the system's locale (its own
// country's form where it speaks that language), and their column is as wide as the text, also
// when a layout saved earlier made it narrower and after the language changes.
TEST_F(TMainPagesTest, ProgramEventTimesFollowTheWindowsLanguageAndFitTheirColumn)
{
    const QLocale before;
    const auto restore = qScopeGuard([&before] {
        QLocale::setDefault(before);
        TLanguageManager::Instance().SetActiveLanguage(TLanguageManager::BuiltInLanguageId);
    });
    AddProgramEvent("Connected", QDateTime(QDate(2026, 12, 16), QTime(17, 22, 5)));
    QTableView* grid = GridNamed(Window(), "gtvKandrosEvents");
    ASSERT_NE(grid, nullptr);
    const int column = ViewColumnOfField(grid->model(), "TIMESTAMP");
    const QModelIndex cell = grid->model()->index(grid->model()->rowCount() - 1, column);
    ASSERT_TRUE(cell.isValid());
    const auto* delegate = qobject_cast<const QStyledItemDelegate*>(grid->itemDelegateForIndex(cell));
    ASSERT_NE(delegate, nullptr);
    // A layout saved with a narrow time column.
    grid->horizontalHeader()->resizeSection(column, 40);
    GridColumns::SetSavedWidths(grid, true);

    struct TCase
    {
        const char* System;
        int Language;
        const char* Shown;
    };
    const TCase cases[] = {
        {"hu_HU", 1033, "12/16/26 5:22:05 PM"},
        {"C", 1033, "12/16/26 5:22:05 PM"},
        {"en_GB", 1033, "16/12/2026 17:22:05"},
        {"en_GB", TLanguageManager::BuiltInLanguageId, "2026. 12. 16. 17:22:05"},
        {"C", TLanguageManager::BuiltInLanguageId, "2026. 12. 16. 17:22:05"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.System) + " " + std::to_string(c.Language));
        QLocale::setDefault(QLocale(c.System));
        m_Parts->ShowIn(c.Language);
        QApplication::processEvents();
        EXPECT_EQ(delegate->displayText(cell.data(), grid->locale()).toStdString(), c.Shown);
        EXPECT_GE(grid->horizontalHeader()->sectionSize(column),
                  static_cast<const QAbstractItemView*>(grid)->sizeHintForColumn(column))
            << "the time is cut";
    }
}
} // namespace
