/*
 * Tests for the grid styling. TGridStyles maps each style to a background colour and a name.
 * TGridStyleProxy sits over a TMemDataModel, which sits over a TMemData table, and colours status,
 * event and template cells from field values. On event cells it also adds a tooltip.
 * TStatusCopyDelegate draws a copy button on the status value column. Rows are added through
 * AddRow, and cells are compared against TGridStyles::Background through CellColour. Case tables
 * come from GridStyleCases.h.
 */
#include "ui/widgets/TGridStyles.h"
#include "GridStyleCases.h"
#include "ui/widgets/TGridStyleProxy.h"
#include "ui/widgets/TStatusCopyDelegate.h"

#include "platform/TLanguageManager.h"
#include "platform/TMemData.h"
#include "platform/TMemDataModel.h"

#include <QBrush>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace
{
using S = TGridStyle;

// Appends one row and sets each named field from the value at the same position, then posts it.
// values must hold at least as many entries as fields.
void AddRow(TMemData& table, const QStringList& fields, const QStringList& values)
{
    table.Append();
    for (int i = 0; i < fields.size(); ++i)
        table.FieldByName(fields.at(i)).SetAsString(values.at(i));
    table.Post();
}

// Three styles have fixed colours and None has none. The loop relies on every style from
// DefaultValue through BlockedEvent lying next to each other in the enum; each of them must have a
// valid colour and a name beginning with "style".
TEST(TGridStylesTest, TheStyleTableHoldsThreeColours)
{
    EXPECT_EQ(TGridStyles::Background(S::DefaultValue), QColor(193, 240, 200));
    EXPECT_EQ(TGridStyles::Background(S::DifferentValue), QColor(255, 246, 206));
    EXPECT_EQ(TGridStyles::Background(S::WrongValue), QColor(255, 179, 179));
    EXPECT_FALSE(TGridStyles::Background(S::None).isValid());
    for (int style = static_cast<int>(S::DefaultValue); style <= static_cast<int>(S::BlockedEvent); ++style)
    {
        EXPECT_TRUE(TGridStyles::Background(static_cast<S>(style)).isValid()) << style;
        EXPECT_TRUE(TGridStyles::Name(static_cast<S>(style)).startsWith("style")) << style;
    }
}

// A status table whose hidden ITEM.VALUE decides the colour while ITEM.VALUE.TEXT is what is
// shown.
class TStatusStyleTest : public ::testing::Test
{
protected:
    // Fields are added before Open, and every test adds its rows after it.
    void SetUp() override
    {
        m_Table.AddField("GROUP.INDEX", TFieldType::Integer);
        m_Table.AddField("ITEM.KEY", TFieldType::String, 5);
        m_Table.AddField("ITEM.VALUE", TFieldType::String, 50).SetVisible(false);
        m_Table.AddField("ITEM.VALUE.TEXT", TFieldType::String, 50);
        m_Table.Open();
    }

    // The members are built in the order they are declared, so the table exists before the model
    // and the model before the proxy that points at them.
    TMemData m_Table{"mdModuleStatus2"};
    TMemDataModel m_Model{&m_Table};
    TGridStyleProxy m_Proxy{TGridStyleProxy::TKind::Status, &m_Model};
};

TEST_F(TStatusStyleTest, StatusValuesThroughTheModelsBackground)
{
    const auto& cases = StatusStyleCases;
    // Rows are appended in case order, so row i of the proxy belongs to cases[i].
    for (const auto& c : cases)
        AddRow(m_Table, {"ITEM.KEY", "ITEM.VALUE", "ITEM.VALUE.TEXT"},
               {c.key, c.value, QString("shown %1").arg(c.value)});
    const int valueColumn = m_Model.ColumnOfField("ITEM.VALUE.TEXT");
    const int keyColumn = m_Model.ColumnOfField("ITEM.KEY");
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row)
    {
        const auto& c = cases[row];
        SCOPED_TRACE(std::string(c.key) + " = \"" + c.value + "\"");
        EXPECT_EQ(TGridStyles::StatusStyle(c.key, c.value), c.style);
        EXPECT_EQ(CellColour(m_Proxy.index(row, valueColumn)), TGridStyles::Background(c.style));
        // Only the shown value cell is coloured; the key cell stays plain.
        EXPECT_FALSE(CellColour(m_Proxy.index(row, keyColumn)).isValid()) << "only the value cell is styled";
        // Styling leaves the displayed text as it was.
        EXPECT_EQ(m_Proxy.index(row, valueColumn).data().toString(), QString("shown %1").arg(c.value));
    }
}

TEST_F(TStatusStyleTest, AChangedValueChangesItsCellsColour)
{
    // ARM with value "0" is the default value. Changing it to "1" turns the cell to the
    // wrong-value colour through the same proxy index.
    AddRow(m_Table, {"ITEM.KEY", "ITEM.VALUE"}, {"ARM", "0"});
    const QModelIndex cell = m_Proxy.index(0, m_Model.ColumnOfField("ITEM.VALUE.TEXT"));
    EXPECT_EQ(CellColour(cell), TGridStyles::Background(S::DefaultValue));
    m_Table.Edit();
    m_Table.FieldByName("ITEM.VALUE").SetAsString("1");
    m_Table.Post();
    EXPECT_EQ(CellColour(cell), TGridStyles::Background(S::WrongValue));
}

TEST_F(TStatusStyleTest, TheCopyButtonCopiesItsOwnRow)
{
    const QStringList fields = {"ITEM.KEY", "ITEM.VALUE", "ITEM.VALUE.TEXT"};
    AddRow(m_Table, fields, {"SIMID", "8936000000000000001", "8936000000000000001"});
    AddRow(m_Table, fields, {"PWR", "12000", "12.0 V"});
    AddRow(m_Table, fields, {"TID", "Q4-0042", "Q4-0042"});
    const int column = m_Model.ColumnOfField("ITEM.VALUE.TEXT");
    // The SIMID row offers copy text and the PWR row does not; no row offers it in column 0.
    EXPECT_TRUE(m_Proxy.index(0, column).data(TGridStyleProxy::CopyTextRole).isValid());
    EXPECT_FALSE(m_Proxy.index(1, column).data(TGridStyleProxy::CopyTextRole).isValid());
    EXPECT_FALSE(m_Proxy.index(0, 0).data(TGridStyleProxy::CopyTextRole).isValid());

    QTableView view;
    view.setModel(&m_Proxy);
    view.setItemDelegateForColumn(column, new TStatusCopyDelegate(&view));
    // The column is widened so the button rectangle lies inside the visible cell.
    view.horizontalHeader()->resizeSection(column, 200);
    view.resize(500, 300);
    view.show();
    // Clicks reach the viewport only once the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    m_Table.First(); // the SIMID row is current
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A known clipboard text reveals a click that copies nothing.
    clipboard->setText("before");
    const auto clickButton = [&](int row) {
        const QRect button = TStatusCopyDelegate::ButtonRect(view.visualRect(m_Proxy.index(row, column)));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, button.center());
    };
    // The TID row is clicked while SIMID is the current row, so the copied text proves the button
    // uses its own row.
    clickButton(2);
    EXPECT_EQ(clipboard->text(), "Q4-0042") << "the TID row, not the current SIMID row";
    clickButton(1);
    EXPECT_EQ(clipboard->text(), "Q4-0042") << "no button on the PWR row";
    clickButton(0);
    EXPECT_EQ(clipboard->text(), "8936000000000000001");
}

TEST(TGridStylesTest, EventCellsByTheirStateCharacter)
{
    // The first language is activated so the tooltips come from a known language.
    TLanguageManager::Instance().SetActiveLanguage(TLanguageManager::Instance().LanguageIds().first());
    TMemData table("mdEvents");
    // The channel names sit at the edges of each group. Every row puts the same state character
    // into each channel and into NAME.
    const QStringList channels = {"M1", "M4", "C1", "C2", "S1", "S10", "T1", "T10", "P1", "P4", "E1", "E4"};
    for (const QString& name : channels)
        table.AddField(name, TFieldType::String, 1);
    table.AddField("NAME", TFieldType::String, 20);
    table.Open();
    TMemDataModel model(&table);
    TGridStyleProxy proxy(TGridStyleProxy::TKind::Events, &model);
    const auto& cases = EventStateCases;
    for (const auto& c : cases)
    {
        QStringList values;
        for (int i = 0; i < channels.size(); ++i)
            values << c.state;
        AddRow(table, channels + QStringList{"NAME"}, values + QStringList{c.state});
    }
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row)
    {
        const auto& c = cases[row];
        SCOPED_TRACE(std::string("state \"") + c.state + "\"");
        for (const QString& channel : channels)
        {
            const QModelIndex cell = proxy.index(row, model.ColumnOfField(channel));
            EXPECT_EQ(CellColour(cell), TGridStyles::Background(c.style)) << channel.toStdString();
            EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), QString::fromUtf8(c.hint)) << channel.toStdString();
        }
        // NAME holds a state character too, yet gets neither a colour nor a tooltip.
        const QModelIndex name = proxy.index(row, model.ColumnOfField("NAME"));
        EXPECT_FALSE(CellColour(name).isValid());
        EXPECT_FALSE(name.data(Qt::ToolTipRole).isValid());
    }
    // Names just past each group's range, lower-case names and NAME are not event columns.
    for (const char* other : {"M0", "M5", "C3", "S11", "T0", "P5", "E5", "NAME", "m1"})
        EXPECT_FALSE(TGridStyles::IsEventColumn(other)) << other;
}

// Each PRn_CAPTION cell is coloured by its hidden PRn_REQUIRED: "1" gives a required channel, "0"
// a reserved one, and both "" and "2" give no style. NAME stays plain.
TEST(TGridStylesTest, TemplateCaptionsByTheirRequirement)
{
    TMemData table("mdShemas");
    for (int n = 1; n <= 6; ++n)
    {
        table.AddField(QString("PR%1_CAPTION").arg(n), TFieldType::String, 20);
        table.AddField(QString("PR%1_REQUIRED").arg(n), TFieldType::String, 1).SetVisible(false);
    }
    table.AddField("NAME", TFieldType::String, 20);
    table.Open();
    TMemDataModel model(&table);
    TGridStyleProxy proxy(TGridStyleProxy::TKind::Templates, &model);
    const char* requirements[] = {"1", "0", "", "2", "1", "0"};
    table.Append();
    for (int n = 1; n <= 6; ++n)
    {
        table.FieldByName(QString("PR%1_CAPTION").arg(n)).SetAsString(QString("channel %1").arg(n));
        table.FieldByName(QString("PR%1_REQUIRED").arg(n)).SetAsString(requirements[n - 1]);
    }
    table.Post();
    const S expected[] = {S::RequiredChannel, S::ReservedChannel, S::None, S::None,
                          S::RequiredChannel, S::ReservedChannel};
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(CellColour(proxy.index(0, model.ColumnOfField(QString("PR%1_CAPTION").arg(n)))),
                  TGridStyles::Background(expected[n - 1]))
            << "channel " << n;
    EXPECT_FALSE(CellColour(proxy.index(0, model.ColumnOfField("NAME"))).isValid());
}
} // namespace
