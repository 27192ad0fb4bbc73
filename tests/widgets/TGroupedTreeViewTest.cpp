#include "widgets/TGroupedTreeView.h"

#include "platform/TGroupingProxyModel.h"
#include "platform/TMemData.h"
#include "platform/TMemDataModel.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QHeaderView>
#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace
{
class TGroupedTreeViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Table.AddField("SERVER", TFieldType::String, 20).SetDisplayLabel("Szerver");
        m_Table.AddField("NAME", TFieldType::String, 40).SetDisplayLabel("Név");
        m_Table.Open();
        Add("relay.example", "first");
        Add("cloud.example", "second");
        Add("relay.example", "third");
        m_Grouping.SetSourceModel(&m_Model);
        m_Grouping.SetGroupColumn(0);
        m_View.SetGrouping(&m_Grouping);
        m_View.resize(400, 300);
        m_View.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_View));
    }

    void Add(const QString& server, const QString& name)
    {
        m_Table.Append();
        m_Table.FieldByName("SERVER").SetAsString(server);
        m_Table.FieldByName("NAME").SetAsString(name);
        m_Table.Post();
    }

    void Click(const QModelIndex& index)
    {
        QTest::mouseClick(m_View.viewport(), Qt::LeftButton, {}, m_View.visualRect(index).center());
    }

    QString CurrentName() const { return m_Table.FieldByName("NAME").AsString(); }

    bool AllExpanded() const
    {
        for (int g = 0; g < m_Grouping.rowCount(); ++g)
            if (!m_View.isExpanded(m_Grouping.index(g, 0)))
                return false;
        return true;
    }

    TMemData m_Table{"mdModules"};
    TMemDataModel m_Model{&m_Table};
    TGroupingProxyModel m_Grouping;
    TGroupedTreeView m_View;
};

TEST_F(TGroupedTreeViewTest, GroupRowsAreBoldSpannedAndAlwaysExpanded)
{
    ASSERT_EQ(m_Grouping.rowCount(), 2);
    EXPECT_TRUE(AllExpanded());
    const QModelIndex cloud = m_Grouping.index(0, 0);
    EXPECT_EQ(cloud.data().toString(), "cloud.example");
    EXPECT_TRUE(cloud.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(m_Grouping.index(0, 1, cloud).data(Qt::FontRole).isValid()) << "data rows keep the view's font";
    EXPECT_TRUE(m_View.isFirstColumnSpanned(0, QModelIndex()));
    // A double click does not fold a group either.
    QTest::mouseDClick(m_View.viewport(), Qt::LeftButton, {}, m_View.visualRect(cloud).center());
    EXPECT_TRUE(AllExpanded());

    Add("new.example", "fourth");
    EXPECT_EQ(m_Grouping.rowCount(), 3);
    EXPECT_TRUE(AllExpanded());
    EXPECT_TRUE(m_View.isFirstColumnSpanned(1, QModelIndex()));
}

// Dark pixels (text) of the view's rows area within the row of index, from x on.
int TextPixels(TGroupedTreeView& view, const QModelIndex& index, int x = 0)
{
    const QImage image = view.viewport()->grab().toImage();
    const QRect row = view.visualRect(index);
    int dark = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int column = x; column < image.width(); ++column)
            dark += QColor(image.pixel(column, y)).lightness() < 128 ? 1 : 0;
    return dark;
}

// A group row shows its caption across the row from the first column shown, also when the
// grouping column (the model's first) is hidden or moved: the grids keep their keys there.
TEST_F(TGroupedTreeViewTest, GroupCaptionsShowWhateverColumnComesFirst)
{
    const QModelIndex group = m_Grouping.index(0, 0);
    ASSERT_TRUE(m_Grouping.IsGroupRow(group));
    ASSERT_GT(TextPixels(m_View, group), 0);
    m_View.header()->moveSection(0, 1);
    EXPECT_GT(TextPixels(m_View, m_Grouping.index(0, 1), 0), 0) << "moved behind the name";
    m_View.setColumnHidden(0, true);
    EXPECT_GT(TextPixels(m_View, m_Grouping.index(0, 1)), 0) << "hidden";
    // Data rows keep their own cells.
    EXPECT_GT(TextPixels(m_View, m_Grouping.index(0, 1, group)), 0);
}

TEST_F(TGroupedTreeViewTest, ChoosingAGroupRowLeavesTheTablesCurrentRowAlone)
{
    const QModelIndex relay = m_Grouping.index(1, 0);
    Click(m_Grouping.index(1, 1, relay));
    EXPECT_EQ(CurrentName(), "third");
    Click(relay);
    EXPECT_EQ(m_View.currentIndex().row(), relay.row());
    EXPECT_EQ(CurrentName(), "third");
    Click(m_Grouping.index(0, 1, m_Grouping.index(0, 0)));
    EXPECT_EQ(CurrentName(), "second");
}

TEST_F(TGroupedTreeViewTest, TheViewFollowsTheTablesCurrentRow)
{
    ASSERT_TRUE(m_Table.Locate("NAME", "third"));
    EXPECT_EQ(m_Grouping.TableRow(m_View.currentIndex()), m_Model.CurrentRow());
    EXPECT_EQ(m_View.currentIndex().data().toString(), "relay.example");
    EXPECT_EQ(m_View.currentIndex().siblingAtColumn(1).data().toString(), "third");
    // Laid out again (a new group), the view still shows the table's row.
    Add("a.example", "fifth");
    EXPECT_EQ(m_View.currentIndex().siblingAtColumn(1).data().toString(), "fifth");
}

// A tree opens at its top although the table's current row is its last (as filling a table leaves
// it); a walk through the table (a status read) leaves it where it is.
TEST(TGroupedTreeViewScroll, ATreeOpensAtItsTop)
{
    TMemData table{"mdModuleStatus2"};
    table.AddField("GROUP", TFieldType::Integer, 0);
    table.AddField("CAPTION", TFieldType::String, 40);
    table.Open();
    for (int row = 0; row < 60; ++row)
    {
        table.Append();
        table.FieldByName("GROUP").SetAsInteger(row / 10);
        table.FieldByName("CAPTION").SetAsString("item " + QString::number(row));
        table.Post();
    }
    TMemDataModel model(&table);
    TGroupingProxyModel grouping;
    grouping.SetSourceModel(&model);
    grouping.SetGroupColumn(0);
    TGroupedTreeView view;
    view.SetGrouping(&grouping);
    view.resize(300, 150);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_GT(view.verticalScrollBar()->maximum(), 0) << "more rows than the tree shows";
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    EXPECT_EQ(grouping.TableRow(view.currentIndex()), table.RecordCount() - 1) << "it still shows the table's row";

    for (table.First(); !table.Eof(); table.Next())
    {
        table.Edit();
        table.FieldByName("CAPTION").SetAsString(table.FieldByName("CAPTION").AsString() + "!");
        table.Post();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
}

// A view that owns its models goes cleanly: the models' last resets, sent while they go after
// the view's part, do not reach it.
TEST(TGroupedTreeViewOwnership, AViewOwningItsModelsIsDestroyedCleanly)
{
    TMemData table{"mdStatus"};
    table.AddField("GROUP", TFieldType::Integer, 0);
    table.AddField("NAME", TFieldType::String, 20);
    table.Open();
    for (int i = 0; i < 6; ++i)
    {
        table.Append();
        table.FieldByName("GROUP").SetAsInteger(i % 3);
        table.FieldByName("NAME").SetAsString(QString::number(i));
        table.Post();
    }
    auto* view = new TGroupedTreeView;
    auto* model = new TMemDataModel(&table, view);
    auto* grouping = new TGroupingProxyModel(view);
    grouping->SetSourceModel(model);
    grouping->SetGroupColumn(0);
    view->SetGrouping(grouping);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    ASSERT_TRUE(table.Locate("NAME", "4"));
    QPointer<TGroupingProxyModel> watched = grouping;
    delete view;
    EXPECT_TRUE(watched.isNull());
    // The table outlives its views and still works.
    table.Append();
    table.FieldByName("NAME").SetAsString("after");
    table.Post();
    EXPECT_EQ(table.RecordCount(), 7);
}
} // namespace
