/*
 * Tests a proxy that turns a flat table model into a two-level tree: one top-level group row per
 * distinct value of a chosen column, with the source rows of that value under it in table order.
 * The fixture fills an in-memory table, wraps it in TMemDataModel and puts TGroupingProxyModel
 * over it. A QAbstractItemModelTester with fatal reporting checks every change the proxy reports.
 * Tests read the tree through Shape, change the table directly, and then check regrouping, the
 * proxy's signals and the mapping back to table rows.
 */
#include "platform/TGroupingProxyModel.h"

#include "platform/TMemData.h"
#include "platform/TMemDataModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{
// A server list grouped by its kind: the layout of the registry's server grid.
class TGroupingProxyModelTest : public ::testing::Test
{
protected:
    // Fields must exist before Open, and rows go in after it; the source model is set before the
    // group column so the column number refers to its columns.
    void SetUp() override
    {
        m_Table.AddField("KIND", TFieldType::String, 20).SetDisplayLabel("Típus");
        m_Table.AddField("NAME", TFieldType::String, 40).SetDisplayLabel("Név");
        m_Table.AddField("PORT", TFieldType::Integer).SetDisplayLabel("Port");
        m_Table.Open();
        // UDP appears twice and the kinds are out of order, so the proxy has to merge and sort
        // them: API, UDP (beta, gamma), YUX.
        Add("UDP", "beta", 1000);
        Add("API", "alpha", 2000);
        Add("UDP", "gamma", 3000);
        Add("YUX", "delta", 4000);
        // Cells a view may edit: the data rows pass that on, the group rows do not.
        m_Model.SetEditableCells(true);
        m_Grouping.SetSourceModel(&m_Model);
        m_Grouping.SetGroupColumn(m_Model.ColumnOfField("KIND"));
    }

    // Each Post on the open table reaches the proxy through the model, which is how the later
    // tests regroup the tree by calling Add.
    void Add(const QString& kind, const QString& name, int port)
    {
        m_Table.Append();
        m_Table.FieldByName("KIND").SetAsString(kind);
        m_Table.FieldByName("NAME").SetAsString(name);
        m_Table.FieldByName("PORT").SetAsInteger(port);
        m_Table.Post();
    }

    // "KIND: NAME, NAME | KIND: ..." as the tree shows it.
    QString Shape() const
    {
        QStringList groups;
        // Child rows keep the source columns, so a column number from the table model indexes the
        // proxy directly.
        const int name = m_Model.ColumnOfField("NAME");
        for (int g = 0; g < m_Grouping.rowCount(); ++g)
        {
            const QModelIndex group = m_Grouping.index(g, 0);
            QStringList rows;
            for (int r = 0; r < m_Grouping.rowCount(group); ++r)
                rows << m_Grouping.index(r, name, group).data().toString();
            groups << group.data().toString() + ": " + rows.join(", ");
        }
        return groups.join(" | ");
    }

    // Members are built in declaration order and destroyed in reverse, so the proxy and tester go
    // away before the model and table they point at.
    TMemData m_Table{"mdServers"};
    TMemDataModel m_Model{&m_Table};
    TGroupingProxyModel m_Grouping;
    // The tester is attached before SetUp gives the proxy a source, so setting the source and the
    // group column is checked too.
    QAbstractItemModelTester m_Tester{&m_Grouping, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(TGroupingProxyModelTest, GroupRowsShowOnlyTheValueAndHoldTheirRowsInTableOrder)
{
    // Groups come sorted by value; within UDP, beta precedes gamma because it was appended first.
    EXPECT_EQ(Shape(), "API: alpha | UDP: beta, gamma | YUX: delta");
    const QModelIndex group = m_Grouping.index(1, 0);
    EXPECT_TRUE(m_Grouping.IsGroupRow(group));
    EXPECT_EQ(group.data(TGroupingProxyModel::GroupRowRole), QVariant(true));
    // A group row has no table row behind it, so SourceRow gives -1.
    EXPECT_EQ(m_Grouping.SourceRow(group), -1);
    // Only the value: no caption of the grouping column, the same in every cell (a view spans the
    // row from the column it shows first), no edits.
    EXPECT_EQ(group.data().toString(), "UDP");
    for (int column = 1; column < m_Grouping.columnCount(); ++column)
        EXPECT_EQ(m_Grouping.index(1, column).data().toString(), "UDP");
    EXPECT_FALSE(m_Grouping.flags(group) & Qt::ItemIsEditable);
    EXPECT_FALSE(m_Grouping.setData(group, "TCP"));
    EXPECT_EQ(m_Grouping.headerData(1, Qt::Horizontal).toString(), "Név");

    // gamma is the second child of UDP and the third appended row, so it is table row 2; mapping
    // that source index back gives the same proxy index.
    const QModelIndex gamma = m_Grouping.index(1, m_Model.ColumnOfField("PORT"), group);
    EXPECT_EQ(gamma.data().toInt(), 3000);
    EXPECT_EQ(m_Grouping.SourceRow(gamma), 2);
    EXPECT_EQ(m_Grouping.mapFromSource(m_Model.index(2, gamma.column())), gamma);
    EXPECT_TRUE(m_Grouping.flags(gamma) & Qt::ItemIsEditable);
}

TEST_F(TGroupingProxyModelTest, ExtraRolesOfGroupRowsAreTheViewsChoice)
{
    QSignalSpy changed(&m_Grouping, &QAbstractItemModel::dataChanged);
    // Setting one role for group rows is announced with a single dataChanged signal.
    m_Grouping.SetGroupRowData(Qt::FontRole, QStringLiteral("bold"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(m_Grouping.index(0, 0).data(Qt::FontRole).toString(), "bold");
    // A child row of the first group returns nothing for the role, because only group rows carry
    // it.
    EXPECT_FALSE(m_Grouping.index(0, 0, m_Grouping.index(0, 0)).data(Qt::FontRole).isValid());
}

TEST_F(TGroupingProxyModelTest, ChoosingAGroupRowLeavesTheTablesCurrentRowAlone)
{
    m_Table.First(); // beta
    const QModelIndex udp = m_Grouping.index(1, 0);
    // Choosing a group row has no table row to move to, so the table stays on beta.
    m_Grouping.SetCurrent(m_Grouping.index(0, 0));
    m_Grouping.SetCurrent(udp);
    EXPECT_EQ(m_Table.FieldByName("NAME").AsString(), "beta");
    // Choosing a child row moves the table to its source row, and IndexOfTableRow maps that row
    // back to column 0 of the same child.
    m_Grouping.SetCurrent(m_Grouping.index(1, 0, udp));
    EXPECT_EQ(m_Table.FieldByName("NAME").AsString(), "gamma");
    EXPECT_EQ(m_Grouping.IndexOfTableRow(m_Model.CurrentRow()), m_Grouping.index(1, 0, udp));
}

TEST_F(TGroupingProxyModelTest, TableChangesRegroupAndValueChangesPassThrough)
{
    QSignalSpy resets(&m_Grouping, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&m_Grouping, &QAbstractItemModel::dataChanged);

    // A value outside the grouping column: the cell changes, the groups stay.
    ASSERT_TRUE(m_Table.Locate("NAME", "gamma"));
    m_Table.Edit();
    m_Table.FieldByName("PORT").SetAsInteger(3001);
    m_Table.Post();
    EXPECT_EQ(resets.count(), 0);
    ASSERT_GE(changed.count(), 1);
    EXPECT_EQ(changed.last().at(0).value<QModelIndex>().parent(), m_Grouping.index(1, 0));

    // A row that changes its group moves there; an emptied group goes.
    ASSERT_TRUE(m_Table.Locate("NAME", "delta"));
    m_Table.Edit();
    m_Table.FieldByName("KIND").SetAsString("API");
    m_Table.Post();
    EXPECT_EQ(Shape(), "API: alpha, delta | UDP: beta, gamma");

    Add("VORNMon", "epsilon", 5000);
    EXPECT_EQ(Shape(), "API: alpha, delta | UDP: beta, gamma | VORNMon: epsilon");
    ASSERT_TRUE(m_Table.Locate("NAME", "alpha"));
    m_Table.Delete();
    m_Table.Locate("NAME", "delta");
    m_Table.Delete();
    EXPECT_EQ(Shape(), "UDP: beta, gamma | VORNMon: epsilon");
    // Regrouping goes through resets: at least one for the moved row, one for the added row and
    // one for the deletes.
    EXPECT_GE(resets.count(), 3);
    // Closing the table leaves no groups.
    m_Table.Close();
    EXPECT_EQ(m_Grouping.rowCount(), 0);
}

TEST_F(TGroupingProxyModelTest, GroupsFollowNumbersByNumberAndACallerGivenText)
{
    TMemData status("mdStatus");
    status.AddField("GROUP.INDEX", TFieldType::Integer);
    status.AddField("ITEM.KEY", TFieldType::String, 20);
    status.Open();
    // Group values 10, 2, 1, 2 must come out as 1, 2, 10, which is numeric order; sorted as text,
    // 10 would come before 2.
    for (const auto& [group, key] : {std::pair{10, "TID"}, {2, "PWR"}, {1, "ARM"}, {2, "GST"}})
    {
        status.Append();
        status.FieldByName("GROUP.INDEX").SetAsInteger(group);
        status.FieldByName("ITEM.KEY").SetAsString(key);
        status.Post();
    }
    TMemDataModel model(&status);
    TGroupingProxyModel grouping;
    QAbstractItemModelTester tester(&grouping, QAbstractItemModelTester::FailureReportingMode::Fatal);
    grouping.SetSourceModel(&model);
    grouping.SetGroupColumn(0);
    // The callback gets a source row and builds the caption from column 0 of that row; GroupTextOf
    // returns this caption per group.
    grouping.SetGroupText([&model](int row) { return "Csoport " + model.index(row, 0).data().toString(); });
    ASSERT_EQ(grouping.GroupCount(), 3);
    EXPECT_EQ(grouping.GroupTextOf(0), "Csoport 1");
    EXPECT_EQ(grouping.GroupTextOf(1), "Csoport 2");
    EXPECT_EQ(grouping.GroupTextOf(2), "Csoport 10");
    // Group 2 holds PWR and GST.
    EXPECT_EQ(grouping.rowCount(grouping.index(1, 0)), 2);
}

TEST_F(TGroupingProxyModelTest, ASourceThatGoesAwayLeavesAnEmptyModel)
{
    // The model and table are held by unique_ptr here so the model can be destroyed while the
    // proxy still uses it.
    auto table = std::make_unique<TMemData>("mdGone");
    table->AddField("KIND", TFieldType::String, 10);
    table->Open();
    table->Append();
    table->FieldByName("KIND").SetAsString("A");
    table->Post();
    auto model = std::make_unique<TMemDataModel>(table.get());
    TGroupingProxyModel grouping;
    grouping.SetSourceModel(model.get());
    EXPECT_EQ(grouping.rowCount(), 1);
    // When its source model is destroyed, the proxy drops to no rows and forgets the table model.
    model.reset();
    EXPECT_EQ(grouping.rowCount(), 0);
    EXPECT_EQ(grouping.TableModel(), nullptr);
}
} // namespace
