#include "platform/TMemData.h"
#include "platform/TMemDataModel.h"
#include "widgets/TGridColumnWidths.h"
#include "widgets/TGridLayoutState.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// A grid of a long and a short text column and a date-time, shown 700 pixels wide, its rows coming
// after the grid is made (as a read from the module brings them).
class TGridColumnFit : public testing::Test
{
protected:
    enum TColumn
    {
        Long,
        Short,
        Time,
    };

    void SetUp() override
    {
        m_Table.AddField("LONG", TFieldType::String, 80).SetDisplayLabel("1.");
        m_Table.AddField("SHORT", TFieldType::String, 10).SetDisplayLabel("4.");
        m_Table.AddField("TIMESTAMP", TFieldType::DateTime).SetDisplayLabel("Időpont");
        m_Table.Open();
        m_View.setModel(&m_Model);
        m_View.resize(700, 300);
        GridColumnWidths::Prepare(&m_View);
        m_View.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_View));
    }

    void AddRows()
    {
        for (const char* value : {"+36301234567 (Tartalék)", "10.0.1.2 (Kötelező)", "Központ (Kötelező)"})
        {
            m_Table.Append();
            m_Table.FieldByName("LONG").SetAsString(value);
            m_Table.FieldByName("SHORT").SetAsString("(Nincs)");
            m_Table.FieldByName("TIMESTAMP").SetAsDateTime(QDateTime(QDate(2026, 12, 15), QTime(17, 15, 33)));
            m_Table.Post();
        }
        // The columns are measured once the rows have come.
        QCoreApplication::processEvents();
    }

    QHeaderView& Header() { return *m_View.horizontalHeader(); }
    int Width(int column) { return Header().sectionSize(column); }
    int Content(int column) { return static_cast<QAbstractItemView&>(m_View).sizeHintForColumn(column); }

    TMemData m_Table{"mdShemas"};
    TMemDataModel m_Model{&m_Table};
    QTableView m_View;
};
} // namespace

// Each column is as wide as its caption and its longest value shown, the short one too: none cuts
// what it holds, and none takes room it does not need while the columns do not fill the width.
TEST_F(TGridColumnFit, ColumnsStartAtTheWidthTheirContentNeeds)
{
    AddRows();
    for (const int column : {Long, Short, Time})
    {
        SCOPED_TRACE(column);
        EXPECT_GE(Width(column), Content(column));
        EXPECT_GE(Width(column), Header().sectionSizeHint(column));
    }
    EXPECT_LT(Width(Short), Width(Long)) << "the short column takes no more than it needs";
    EXPECT_LE(Width(Short), std::max(Content(Short), Header().sectionSizeHint(Short)));

    // A longer value widens its column.
    m_Table.Append();
    m_Table.FieldByName("SHORT").SetAsString("+36301234567 (Tartalék) hosszabb");
    m_Table.Post();
    QCoreApplication::processEvents();
    EXPECT_GE(Width(Short), Content(Short));
}

// Filling the width ("Automatikus oszlopszélesség"), the columns share the room in proportion to
// what their content needs: the last one does not take the rest, and together they fill the grid.
TEST_F(TGridColumnFit, FillingTheWidthTheColumnsShareTheRoomInProportion)
{
    AddRows();
    const int longNeeds = Width(Long);
    const int shortNeeds = Width(Short);
    GridColumnWidths::SetAutoWidth(&m_View, true);
    const int room = m_View.viewport()->width();
    ASSERT_GT(room, longNeeds + shortNeeds + Width(Time)) << "the grid has room to share";
    EXPECT_EQ(Width(Long) + Width(Short) + Width(Time), room);
    for (const int column : {Long, Short, Time})
        EXPECT_GE(Width(column), Content(column)) << column;
    EXPECT_GT(Width(Long), Width(Short)) << "the longer content keeps the wider column";
    EXPECT_NEAR(double(Width(Long)) / Width(Short), double(longNeeds) / shortNeeds, 0.05);

    // A wider grid: the shares grow with it; turned off, the columns go back to their own widths.
    m_View.resize(1000, 300);
    EXPECT_EQ(Width(Long) + Width(Short) + Width(Time), m_View.viewport()->width());
    EXPECT_NEAR(double(Width(Long)) / Width(Short), double(longNeeds) / shortNeeds, 0.05);
    GridColumnWidths::SetAutoWidth(&m_View, false);
    EXPECT_EQ(Width(Long), longNeeds);
    EXPECT_EQ(Width(Short), shortNeeds);
}

// A layout the user saved keeps its widths: no longer value widens them, and filling the width
// shares the room in the saved proportions.
TEST_F(TGridColumnFit, ASavedWidthWins)
{
    AddRows();
    const QStringList names = GridLayoutState::ColumnNames(Header());
    Header().resizeSection(Short, 300);
    const QByteArray saved = Header().saveState();
    Header().resizeSection(Short, 20);

    ASSERT_TRUE(GridLayoutState::Restore(Header(), saved, names));
    EXPECT_EQ(Width(Short), 300);
    m_Table.Append();
    m_Table.FieldByName("LONG").SetAsString(QString(120, 'W'));
    m_Table.Post();
    QCoreApplication::processEvents();
    EXPECT_LT(Width(Long), Content(Long)) << "the saved width is not widened";

    const int savedLong = Width(Long);
    GridColumnWidths::SetAutoWidth(&m_View, true);
    EXPECT_NEAR(double(Width(Short)) / Width(Long), 300.0 / savedLong, 0.05);
}

// A layout saved while the columns fill a wide grid keeps their proportions, not their widths: in a
// narrower grid the columns share its width without a scroll bar.
TEST_F(TGridColumnFit, ASavedLayoutSharesTheWidthOfTheGridItComesBackIn)
{
    AddRows();
    GridColumnWidths::SetAutoWidth(&m_View, true);
    m_View.resize(1400, 300);
    const double proportion = double(Width(Long)) / Width(Short);
    const QByteArray saved = GridColumnWidths::SaveState(&m_View);
    EXPECT_EQ(Width(Long) + Width(Short) + Width(Time), m_View.viewport()->width()) << "the grid as it was";

    QTableView narrower;
    narrower.setModel(&m_Model);
    narrower.resize(600, 300);
    GridColumnWidths::Prepare(&narrower, true);
    narrower.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&narrower));
    QHeaderView& header = *narrower.horizontalHeader();
    ASSERT_TRUE(GridLayoutState::Restore(header, saved, GridLayoutState::ColumnNames(header)));
    EXPECT_EQ(header.sectionSize(Long) + header.sectionSize(Short) + header.sectionSize(Time),
              narrower.viewport()->width());
    EXPECT_NEAR(double(header.sectionSize(Long)) / header.sectionSize(Short), proportion, 0.05);
}

// A column the user drags keeps the width given: no longer value widens it. Where the columns fill
// the width, the columns after it share what is left and together they still fill the grid.
TEST_F(TGridColumnFit, AColumnTheUserDragsKeepsItsWidth)
{
    AddRows();
    const auto drag = [this](int column, int by) {
        QWidget* site = Header().viewport();
        const QPoint border(Header().sectionViewportPosition(column) + Width(column) - 1, Header().height() / 2);
        QTest::mousePress(site, Qt::LeftButton, {}, border);
        QTest::mouseMove(site, border + QPoint(by, 0));
        QTest::mouseRelease(site, Qt::LeftButton, {}, border + QPoint(by, 0));
    };
    const int needs = Width(Long);
    drag(Long, -40);
    EXPECT_EQ(Width(Long), needs - 40);
    m_Table.Append();
    m_Table.FieldByName("LONG").SetAsString(QString(60, 'W'));
    m_Table.Post();
    QCoreApplication::processEvents();
    EXPECT_EQ(Width(Long), needs - 40) << "the user's width is not widened";

    GridColumnWidths::SetAutoWidth(&m_View, true);
    const int room = m_View.viewport()->width();
    const int time = Width(Time);
    const int dragged = Width(Short) + 30;
    drag(Short, 30);
    EXPECT_EQ(Width(Short), dragged);
    EXPECT_EQ(Width(Time), time - 30) << "the column after it gives the room";
    EXPECT_EQ(Width(Long) + Width(Short) + Width(Time), room);
}

// A date and time stays on one line: its column holds it whole, the grid does not break its texts,
// and a row is one line high.
TEST_F(TGridColumnFit, ADateTimeCellStaysOnOneLine)
{
    AddRows();
    // As the grid's delegate shows it.
    const QString shown = QLocale().toString(m_View.model()->index(0, Time).data().toDateTime(), QLocale::ShortFormat);
    EXPECT_FALSE(m_View.wordWrap());
    EXPECT_GE(Width(Time), m_View.fontMetrics().horizontalAdvance(shown));
    const QFontMetrics metrics = m_View.fontMetrics();
    for (int row = 0; row < m_Model.rowCount(); ++row)
    {
        EXPECT_GE(m_View.rowHeight(row), metrics.height()) << row;
        EXPECT_LT(m_View.rowHeight(row), metrics.height() + metrics.lineSpacing()) << "one line, not two: " << row;
    }
}

// A tree's column hidden while its header stretched its last column takes no room once the header
// no longer does: the shown columns stand side by side and fill the tree.
TEST(TGridColumnFitTree, AHiddenColumnTakesNoRoom)
{
    QStandardItemModel model(3, 4);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            model.setItem(row, column, new QStandardItem(QString(8 * (column + 1), 'x')));
    QTreeView view;
    view.setModel(&model);
    view.resize(700, 200);
    QHeaderView* header = view.header();
    header->setSectionHidden(0, true);
    header->moveSection(1, 0);
    header->setStretchLastSection(false);
    GridColumnWidths::Prepare(&view, true);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    int right = 0;
    for (int visual = 0; visual < header->count(); ++visual)
    {
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column))
            continue;
        EXPECT_EQ(header->sectionPosition(column), right) << column;
        right += header->sectionSize(column);
    }
    EXPECT_EQ(right, view.viewport()->width());
}
