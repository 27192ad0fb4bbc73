#include "widgets/TGridFilterRow.h"
#include "platform/TMemData.h"
#include "platform/TMemDataModel.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace
{
// Names in a filter proxy, a filter row over its NAME column.
class TGridFilterRowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Table.AddField("NAME", TFieldType::String, 40);
        m_Table.Open();
        for (const char* name : {"Anvil", "Bolt", "Cog", "bolt 2"})
        {
            m_Table.Append();
            m_Table.FieldByName("NAME").SetAsString(name);
            m_Table.Post();
        }
        m_Proxy.setSourceModel(&m_Model);
        m_Editor = m_Row.AddColumn(0, "edtFilterNAME");
    }
    QStringList Names() const
    {
        QStringList names;
        for (int row = 0; row < m_Proxy.rowCount(); ++row)
            names << m_Proxy.index(row, 0).data().toString();
        return names;
    }

    TMemData m_Table{"mdNames"};
    TMemDataModel m_Model{&m_Table};
    TGridFilterProxy m_Proxy;
    TGridFilterRow m_Row{&m_Proxy};
    QLineEdit* m_Editor = nullptr;
};
} // namespace

// Without a delay each key filters at once; a plain text finds the values ending with it, or, when
// the proxy looks for contained texts, those containing it; "%" and "_" stay wildcards.
TEST_F(TGridFilterRowTest, WithoutADelayEachKeyFilters)
{
    QSignalSpy refiltered(&m_Proxy, &TGridFilterProxy::Refiltered);
    QTest::keyClicks(m_Editor, "ol");
    EXPECT_EQ(refiltered.count(), 2);
    EXPECT_TRUE(Names().isEmpty()) << "no name ends with \"ol\"";
    m_Proxy.SetMatch(GridFilter::TMatch::Containing);
    m_Editor->clear();
    m_Editor->setText("ol");
    EXPECT_EQ(Names(), (QStringList{"Bolt", "bolt 2"}));
    m_Editor->setText("o_t%");
    EXPECT_EQ(Names(), (QStringList{"Bolt", "bolt 2"}));
    m_Row.Clear();
    EXPECT_EQ(Names().size(), 4);
}

// With a delay a burst of keys filters once, that long after the last key; an emptied cell shows
// every row again after the delay too.
TEST_F(TGridFilterRowTest, WithADelayABurstFiltersOnceAfterTheLastKey)
{
    m_Proxy.SetMatch(GridFilter::TMatch::Containing);
    m_Row.SetDelay(50);
    QSignalSpy refiltered(&m_Proxy, &TGridFilterProxy::Refiltered);
    QTest::keyClicks(m_Editor, "BOL");
    EXPECT_TRUE(m_Row.DelayTimer()->isActive());
    EXPECT_EQ(refiltered.count(), 0);
    EXPECT_EQ(Names().size(), 4);
    ASSERT_TRUE(refiltered.wait(5000));
    EXPECT_EQ(refiltered.count(), 1);
    EXPECT_FALSE(m_Row.DelayTimer()->isActive());
    EXPECT_EQ(Names(), (QStringList{"Bolt", "bolt 2"}));
    m_Editor->clear();
    EXPECT_EQ(Names().size(), 2);
    ASSERT_TRUE(refiltered.wait(5000));
    EXPECT_EQ(Names().size(), 4);
}

// Following a grid's header, the cell stands above its column, as wide as it, and hides with it.
TEST_F(TGridFilterRowTest, FollowingAHeaderTheCellStandsAboveItsColumn)
{
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    layout->setSpacing(0);
    auto* row = new TGridFilterRow(&m_Proxy, &page);
    auto* grid = new QTableView(&page);
    grid->setModel(&m_Proxy);
    layout->addWidget(row);
    layout->addWidget(grid);
    row->FollowHeader(grid->horizontalHeader());
    QLineEdit* cell = row->AddColumn(0, "edtFilterNAME");
    page.resize(400, 300);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    grid->setColumnWidth(0, 123);
    EXPECT_EQ(cell->width(), 123);
    QHeaderView* header = grid->horizontalHeader();
    EXPECT_EQ(cell->mapTo(&page, QPoint(0, 0)).x(), header->mapTo(&page, QPoint(0, 0)).x());
    grid->setColumnHidden(0, true);
    EXPECT_FALSE(cell->isVisible());
    grid->setColumnHidden(0, false);
    EXPECT_TRUE(cell->isVisible());
}
