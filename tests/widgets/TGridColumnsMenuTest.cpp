#include "platform/TGroupingProxyModel.h"
#include "platform/TLanguageManager.h"
#include "platform/TMemData.h"
#include "platform/TMemDataModel.h"
#include "widgets/TGridColumnChooser.h"
#include "widgets/TGridColumnWidths.h"
#include "widgets/TGridLayoutState.h"
#include "widgets/TGroupedTreeView.h"

#include <QHeaderView>
#include <QListWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A table of four text fields shown flat and grouped by its first field.
class TGridColumnsMenu : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* field : {"KIND", "NAME", "ADDRESS", "COMMENT"})
            m_Table.AddField(field, TFieldType::String, 60).SetDisplayLabel(QString(field).toLower());
        m_Table.Open();
        for (const char* name : {"first relay with a long name", "second"})
        {
            m_Table.Append();
            m_Table.FieldByName("KIND").SetAsString("relay");
            m_Table.FieldByName("NAME").SetAsString(name);
            m_Table.Post();
        }
        m_Flat.setModel(&m_Model);
        m_Grouping.SetSourceModel(&m_Model);
        m_Grouping.SetGroupColumn(0);
        m_Grouped.SetGrouping(&m_Grouping);
    }
    QList<QAbstractItemView*> Views() { return {&m_Flat, &m_Grouped}; }

    TMemData m_Table{"mdGrid"};
    TMemDataModel m_Model{&m_Table};
    TGroupingProxyModel m_Grouping;
    QTableView m_Flat;
    TGroupedTreeView m_Grouped;
};

// The width the shown columns take together.
int ShownWidth(const QHeaderView& header)
{
    int width = 0;
    for (int column = 0; column < header.count(); ++column)
        if (!header.isSectionHidden(column))
            width += header.sectionSize(column);
    return width;
}
} // namespace

// Table and tree alike: auto width makes the columns fill the width and is kept on the view; the
// best fit sizes the shown columns to their content, also while the columns fill the width (they go
// on doing so).
TEST_F(TGridColumnsMenu, WidthActionsWorkOnTablesAndTrees)
{
    for (QAbstractItemView* view : Views())
    {
        SCOPED_TRACE(view->metaObject()->className());
        QHeaderView* header = GridLayoutState::Header(view);
        ASSERT_NE(header, nullptr);
        const int name = 1;
        header->resizeSection(name, header->minimumSectionSize());
        GridColumnWidths::ApplyBestFit(view);
        const int fitted = header->sectionSize(name);
        EXPECT_GT(fitted, header->minimumSectionSize());
        EXPECT_GE(fitted, view->sizeHintForColumn(name));

        EXPECT_FALSE(GridColumnWidths::AutoWidth(view));
        GridColumnWidths::SetAutoWidth(view, true);
        EXPECT_TRUE(GridColumnWidths::AutoWidth(view));
        EXPECT_EQ(ShownWidth(*header), view->viewport()->width());
        header->resizeSection(name, header->minimumSectionSize());
        GridColumnWidths::ApplyBestFit(view);
        EXPECT_GE(header->sectionSize(name), view->sizeHintForColumn(name));
        EXPECT_EQ(ShownWidth(*header), view->viewport()->width());
        GridColumnWidths::SetAutoWidth(view, false);
        EXPECT_EQ(header->sectionResizeMode(name), QHeaderView::Interactive);
        EXPECT_EQ(header->sectionSize(name), fitted);
    }
}

// The chooser lists the columns in the grid's order, each ticked while shown, without those taken
// out; unticking hides a column, ticking shows it; the last shown column stays. A column a rule
// hides is not listed, and is listed again once the rule shows it.
TEST_F(TGridColumnsMenu, TheChooserShowsAndHidesTheListedColumns)
{
    for (QAbstractItemView* view : Views())
    {
        SCOPED_TRACE(view->metaObject()->className());
        QHeaderView* header = GridLayoutState::Header(view);
        TGridColumnChooser::SetOffered(view, "KIND", false);
        header->setSectionHidden(0, true);
        header->moveSection(3, 1); // COMMENT before NAME
        TGridColumnChooser* chooser = TGridColumnChooser::Of(view);
        EXPECT_EQ(TGridColumnChooser::Of(view), chooser) << "one per view";
        chooser->Open();
        EXPECT_TRUE(chooser->isVisible());
        EXPECT_EQ(chooser->windowTitle(), LangText("ColumnChooser"));
        ASSERT_EQ(chooser->ListedFields(), (QStringList{"COMMENT", "NAME", "ADDRESS"}));
        QListWidget* list = chooser->List();
        EXPECT_EQ(list->item(1)->text(), "name");
        EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);

        list->item(0)->setCheckState(Qt::Unchecked);
        list->item(1)->setCheckState(Qt::Unchecked);
        EXPECT_TRUE(header->isSectionHidden(3));
        EXPECT_TRUE(header->isSectionHidden(1));
        list->item(2)->setCheckState(Qt::Unchecked);
        EXPECT_FALSE(header->isSectionHidden(2)) << "the last shown column";
        EXPECT_EQ(list->item(2)->checkState(), Qt::Checked);
        list->item(1)->setCheckState(Qt::Checked);
        EXPECT_FALSE(header->isSectionHidden(1));

        TGridColumnChooser::ShowByRule(view, 2, false);
        EXPECT_TRUE(header->isSectionHidden(2));
        EXPECT_EQ(chooser->ListedFields(), (QStringList{"COMMENT", "NAME"})) << "an open chooser follows";
        TGridColumnChooser::ShowByRule(view, 2, true);
        EXPECT_FALSE(header->isSectionHidden(2));
        EXPECT_EQ(chooser->ListedFields(), (QStringList{"COMMENT", "NAME", "ADDRESS"}));
        chooser->close();
    }
}

// One chooser is open at a time: opening another grid's closes the first; Escape in the chooser
// closes it.
TEST_F(TGridColumnsMenu, OneChooserAtATimeAndEscapeClosesIt)
{
    TGridColumnChooser* flat = TGridColumnChooser::Of(&m_Flat);
    TGridColumnChooser* grouped = TGridColumnChooser::Of(&m_Grouped);
    flat->Open();
    ASSERT_TRUE(flat->isVisible());
    grouped->Open();
    EXPECT_TRUE(grouped->isVisible());
    EXPECT_FALSE(flat->isVisible()) << "two choosers open";
    flat->Open();
    EXPECT_FALSE(grouped->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(flat));
    EXPECT_TRUE(flat->List()->hasFocus());
    QTest::keyClick(flat->List(), Qt::Key_Escape);
    EXPECT_FALSE(flat->isVisible());
}
