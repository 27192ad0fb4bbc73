#include "GridStyleCases.h"
#include "MainWindowLookup.h"
#include "MainWindowTestSupport.h"
#include "data/TdmStatus.h"
#include "platform/TGroupingProxyModel.h"
#include "platform/TLanguageManager.h"
#include "platform/TMemData.h"
#include "platform/TMemDataModel.h"
#include "platform/TSourceTable.h"
#include "ui/frame/TfrmMain.h"
#include "ui/pages/TModuleStatusPage.h"
#include "ui/widgets/TGridStyleProxy.h"
#include "ui/widgets/TGridStyles.h"
#include "ui/widgets/TStatusCopyDelegate.h"
#include "widgets/TGroupedTreeView.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{
// The main window over the data modules (a modem module of four inputs on USB, no link): its
// status tree as the user sees it.
class TMainWindowStatusTreeFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Parts = std::make_unique<TMainWindowParts>(4);
        m_Parts->MakeWindow();
    }
    void TearDown() override { m_Parts.reset(); }

    TfrmMain& Window() { return m_Parts->Window(); }
    TGroupedTreeView& Tree()
    {
        TGroupedTreeView* tree = Window().MainPages().ModuleStatus()->gtvModuleStatus2;
        EXPECT_NE(tree, nullptr);
        return *tree;
    }

    // The tree's cell of the first data row whose field keyField shows key.
    static QModelIndex Cell(const QAbstractItemModel* model, const QString& keyField, const QString& key,
                            const QString& field)
    {
        const int keyColumn = ViewColumnOfField(model, keyField);
        const int column = ViewColumnOfField(model, field);
        for (int group = 0; group < model->rowCount(); ++group)
        {
            const QModelIndex parent = model->index(group, 0);
            for (int row = 0; row < model->rowCount(parent); ++row)
                if (model->index(row, keyColumn, parent).data(Qt::EditRole).toString() == key)
                    return model->index(row, column, parent);
        }
        return QModelIndex();
    }

    std::unique_ptr<TMainWindowParts> m_Parts;
};

// The status items sit under one bold, spanned, expanded row per group, which shows only the
// group's caption; the group's index is no column of its own: the items' caption comes first, with
// the items indented under their group, and is as wide as the widest group caption.
TEST_F(TMainWindowStatusTreeFixture, ItemsAreGroupedUnderBoldRowsShowingOnlyTheGroupsCaption)
{
    Window().ShowPage(TPageId::ModuleStatus);
    TGroupedTreeView& tree = Tree();
    ASSERT_NE(tree.Grouping(), nullptr);
    const QAbstractItemModel* model = tree.model();
    EXPECT_EQ(model, tree.Grouping());
    EXPECT_EQ(SourceTable(model)->Table(), &m_Parts->Status().mdModuleStatus2);

    // Every group index of the table has its row, captioned from the groups' list, in order.
    TMemData& items = m_Parts->Status().mdModuleStatus2;
    QList<int> indexes;
    for (int row = 0; row < items.RecordCount(); ++row)
        if (const int index = items.ViewValue(row, items.FindField("GROUP.INDEX")->Index()).toInt();
            !indexes.contains(index))
            indexes.append(index);
    std::sort(indexes.begin(), indexes.end());
    ASSERT_GE(indexes.size(), 4);
    ASSERT_EQ(model->rowCount(), indexes.size());
    const QStringList captions = {"", "Modul", "Számlálók", "Hálózat", "Bemenetek / Kimenetek", "Értesítési csatornák"};
    int shownItems = 0;
    for (int group = 0; group < model->rowCount(); ++group)
    {
        const QModelIndex row = model->index(group, 0);
        SCOPED_TRACE(group);
        EXPECT_EQ(row.data().toString(), captions.value(indexes[group])) << "the caption only, no field name";
        EXPECT_TRUE(row.data(Qt::FontRole).value<QFont>().bold());
        EXPECT_TRUE(tree.isFirstColumnSpanned(group, QModelIndex()));
        EXPECT_TRUE(tree.isExpanded(row));
        for (int column = 1; column < model->columnCount(); ++column)
            EXPECT_EQ(model->index(group, column).data().toString(), row.data().toString())
                << "the row spans from whichever column comes first";
        EXPECT_GT(model->rowCount(row), 0);
        shownItems += model->rowCount(row);
    }
    EXPECT_EQ(shownItems, items.RecordCount());
    // The supply voltage is a module item, the first input an input.
    EXPECT_EQ(Cell(model, "ITEM.KEY", "PWR", "ITEM.CAPTION").parent().data().toString(), "Modul");
    EXPECT_EQ(Cell(model, "ITEM.KEY", "IN1", "ITEM.CAPTION").parent().data().toString(), "Bemenetek / Kimenetek");
    const int groupColumn = ViewColumnOfField(model, "GROUP.INDEX");
    ASSERT_GE(groupColumn, 0);
    // The group rows span from the items' caption, which carries the items' indent.
    EXPECT_TRUE(tree.isColumnHidden(groupColumn));
    const int captionColumn = ViewColumnOfField(model, "ITEM.CAPTION");
    EXPECT_FALSE(tree.isColumnHidden(captionColumn));
    EXPECT_EQ(tree.header()->visualIndex(captionColumn), 0);
    EXPECT_EQ(tree.treePosition(), captionColumn);
    QFont bold = tree.font();
    bold.setBold(true);
    for (const QString& caption : captions)
        EXPECT_GE(tree.columnWidth(captionColumn), QFontMetrics(bold).horizontalAdvance(caption))
            << caption.toStdString();
    EXPECT_FALSE(tree.isColumnHidden(ViewColumnOfField(model, "ITEM.VALUE.TEXT")));
    // The status tree is not one of the flat grids.
    EXPECT_EQ(GridNamed(Window(), "gtvModuleStatus2"), nullptr);

    // Tables built anew (a six-input module) are grouped again, with the sixth input under its group.
    g_ConnectionManager->SetConnectedModule("Quarl4_K6", 6);
    m_Parts->Status().InitModuleStatus2();
    const QModelIndex in6 = Cell(model, "ITEM.KEY", "IN6", "ITEM.CAPTION");
    ASSERT_TRUE(in6.isValid());
    EXPECT_EQ(in6.parent().data().toString(), "Bemenetek / Kimenetek");
    EXPECT_TRUE(tree.isExpanded(in6.parent()));
}

// The tree colours a value by its item's key and raw value; the key and raw-value columns stay
// hidden from a user who is neither a power user nor in production.
TEST_F(TMainWindowStatusTreeFixture, ValuesAreColouredByKeyAndValue)
{
    Window().ShowPage(TPageId::ModuleStatus);
    TGroupedTreeView& tree = Tree();
    const QAbstractItemModel* model = tree.model();
    int shown = 0;
    for (const auto& c : StatusStyleCases)
    {
        SCOPED_TRACE(std::string(c.key) + " = \"" + c.value + "\"");
        m_Parts->Status().SetModuleStatusValue(c.key, c.value);
        const QModelIndex value = Cell(model, "ITEM.KEY", c.key, "ITEM.VALUE.TEXT");
        // A four-input module has no row for some keys (IN6, REL3, S5S).
        if (!value.isValid())
            continue;
        ++shown;
        EXPECT_EQ(CellColour(value), TGridStyles::Background(c.style));
        EXPECT_FALSE(CellColour(Cell(model, "ITEM.KEY", c.key, "ITEM.CAPTION")).isValid())
            << "only the value is coloured";
        EXPECT_FALSE(CellColour(value.parent()).isValid()) << "group rows are not coloured";
    }
    EXPECT_GE(shown, 30);
    // The copy button's text is offered on the SIMID and TID values only.
    m_Parts->Status().SetModuleStatusValue("TID", "Q4-0042");
    EXPECT_EQ(Cell(model, "ITEM.KEY", "TID", "ITEM.VALUE.TEXT").data(TGridStyleProxy::CopyTextRole).toString(),
              "Q4-0042");
    EXPECT_FALSE(Cell(model, "ITEM.KEY", "PWR", "ITEM.VALUE.TEXT").data(TGridStyleProxy::CopyTextRole).isValid());
    EXPECT_FALSE(model->index(0, 0).data(TGridStyleProxy::CopyTextRole).isValid());
}

// The key and raw-value columns: hidden from a normal user, shown to a power user and in production.
TEST_F(TMainWindowStatusTreeFixture, KeyColumnsAreShownOnlyToPowerUsersAndInProduction)
{
    struct TCase
    {
        bool PowerUser;
        bool Production;
        bool Shown;
    };
    for (const TCase c : {TCase{false, false, false}, TCase{true, false, true}, TCase{false, true, true}})
    {
        SCOPED_TRACE(testing::Message() << "power user " << c.PowerUser << ", production " << c.Production);
        m_Parts.reset(); // the parts are the program's globals: one set at a time
        m_Parts = std::make_unique<TMainWindowParts>(4);
        m_Parts->Main().SetSetting("POWER_USER", c.PowerUser);
        m_Parts->Main().SetSetting("PRODUCTION", c.Production);
        m_Parts->MakeWindow();
        TGroupedTreeView& tree = Tree();
        for (const char* field : {"ITEM.KEY", "ITEM.VALUE"})
            EXPECT_EQ(tree.isColumnHidden(ViewColumnOfField(tree.model(), field)), !c.Shown) << field;
        EXPECT_FALSE(tree.isColumnHidden(ViewColumnOfField(tree.model(), "ITEM.VALUE.TEXT")));
    }
}

// The status tree opens at its top, although the status filled anew leaves its table's current row
// on the last item; filled again while shown, it stays at its top.
TEST_F(TMainWindowStatusTreeFixture, TheTreeOpensAtItsTop)
{
    TfrmMain& w = Window();
    w.resize(900, 500);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    TdmStatusAndDebug& status = m_Parts->Status();
    status.InitModuleStatus2();
    ASSERT_EQ(status.mdModuleStatus2.RecNo(), status.mdModuleStatus2.RecordCount());
    w.ShowPage(TPageId::ModuleStatus);
    TGroupedTreeView& tree = Tree();
    ASSERT_TRUE(tree.isVisible());
    ASSERT_GT(tree.verticalScrollBar()->maximum(), 0) << "more rows than the tree shows";
    EXPECT_EQ(tree.verticalScrollBar()->value(), 0);

    status.InitModuleStatus2();
    QCoreApplication::processEvents();
    EXPECT_EQ(tree.verticalScrollBar()->value(), 0);
}

// The module's system time reads in the window's language, whatever the system's locale, and again
// in the language chosen next without a new status.
TEST_F(TMainWindowStatusTreeFixture, TheModulesTimeReadsInTheWindowsLanguage)
{
    const QLocale before;
    const auto restore = qScopeGuard([&before] {
        QLocale::setDefault(before);
        TLanguageManager::Instance().SetActiveLanguage(TLanguageManager::BuiltInLanguageId);
    });
    QLocale::setDefault(QLocale::c());
    TdmStatusAndDebug& status = m_Parts->Status();
    status.InitModuleStatus2();
    status.SetModuleStatusValue("DTS", "2026.12.14. 21:05:09");
    const auto shown = [this] {
        return Cell(Tree().model(), "ITEM.KEY", "DTS", "ITEM.VALUE.TEXT").data().toString().toStdString();
    };
    EXPECT_EQ(shown(), "2026. 12. 14. 21:05:09");
    m_Parts->ShowIn(1033);
    EXPECT_EQ(shown(), "12/14/26 9:05:09 PM");
    status.SetModuleStatusValue("DTS", "2026.12.15. 08:00:01");
    EXPECT_EQ(shown(), "12/15/26 8:00:01 AM");
    m_Parts->ShowIn(TLanguageManager::BuiltInLanguageId);
    EXPECT_EQ(shown(), "2026. 12. 15. 8:00:01");
}

// The copy button of the SIMID and TID values copies its own row's value, whichever row is current;
// the other values and the group rows have none.
TEST_F(TMainWindowStatusTreeFixture, TheCopyButtonCopiesItsOwnRow)
{
    TdmStatusAndDebug& status = m_Parts->Status();
    status.SetModuleStatusValue("SIMID", "8936000000000000001");
    status.SetModuleStatusValue("TID", "Q4-0042");
    status.SetModuleStatusValue("PWR", "12000");
    TfrmMain& w = Window();
    w.resize(1200, 900);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.ShowPage(TPageId::ModuleStatus);
    TGroupedTreeView& tree = Tree();
    ASSERT_TRUE(tree.isVisible());
    ASSERT_NE(qobject_cast<TStatusCopyDelegate*>(tree.itemDelegate()), nullptr);
    const QAbstractItemModel* model = tree.model();
    const int column = ViewColumnOfField(model, "ITEM.VALUE.TEXT");
    tree.header()->resizeSection(column, 240);
    const auto button = [&](const char* key) {
        const QModelIndex cell = Cell(model, "ITEM.KEY", key, "ITEM.VALUE.TEXT");
        tree.scrollTo(cell);
        return TStatusCopyDelegate::ButtonRect(tree.visualRect(cell)).center();
    };
    tree.setCurrentIndex(Cell(model, "ITEM.KEY", "PWR", "ITEM.VALUE.TEXT"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("before");
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, button("PWR"));
    EXPECT_EQ(clipboard->text(), "before") << "no button on the PWR value";
    const QModelIndex group = model->index(0, 0);
    tree.scrollTo(group);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                      TStatusCopyDelegate::ButtonRect(tree.visualRect(group)).center());
    EXPECT_EQ(clipboard->text(), "before") << "no button on a group row";
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, button("TID"));
    EXPECT_EQ(clipboard->text(), "Q4-0042");
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, button("SIMID"));
    EXPECT_EQ(clipboard->text(), "8936000000000000001");
}
} // namespace
