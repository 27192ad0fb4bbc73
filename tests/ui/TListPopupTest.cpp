// The drop-downs of look-up lists show what a user reads: the value list of an editable combo box
// shows its field's column alone without a header, a list given several columns shows those under
// their captions; the table's other columns (keys, raw values) and its field names stay out of
// sight, also after the table is rebuilt; a row picked in any shown column is the row picked. In
// the main window every drop-down follows this, and the connection page's module and relay lists
// tell their rows apart by identifier, server and kind.

#include "ui/widgets/TListPopup.h"
#include "MainWindowTestSupport.h"
#include "platform/TMemData.h"
#include "platform/TMemDataModel.h"
#include "support/QtPrinters.h"
#include "ui/frame/TMainFields.h"
#include "ui/widgets/TFieldBinding.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace
{
// The columns a drop-down shows, by field name, in the order shown.
QStringList ShownFields(const QTableView* view)
{
    const QHeaderView* header = view->horizontalHeader();
    QStringList fields;
    for (int visual = 0; visual < header->count(); ++visual)
    {
        const int column = header->logicalIndex(visual);
        if (!view->isColumnHidden(column))
            fields << view->model()->headerData(column, Qt::Horizontal, TMemDataModel::FieldNameRole).toString();
    }
    return fields;
}

// The width of the shown columns together.
int ShownWidth(const QTableView* view)
{
    int width = 0;
    for (int column = 0; column < view->model()->columnCount(); ++column)
        if (!view->isColumnHidden(column))
            width += view->columnWidth(column);
    return width;
}

QStringList ShownCaptions(const QTableView* view)
{
    const QHeaderView* header = view->horizontalHeader();
    QStringList captions;
    for (int visual = 0; visual < header->count(); ++visual)
    {
        const int column = header->logicalIndex(visual);
        if (!view->isColumnHidden(column))
            captions << view->model()->headerData(column, Qt::Horizontal).toString();
    }
    return captions;
}

// A look-up table as the data modules keep them: a key, a caption, a code, a raw value.
class TListPopupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Table.AddField("ID", TFieldType::String, 10);
        m_Table.AddField("CAPTION", TFieldType::String, 40).SetDisplayLabel("Megnevezés");
        m_Table.AddField("CODE", TFieldType::String, 10).SetDisplayLabel("Kód");
        m_Table.AddField("RAW", TFieldType::Integer);
        Fill({{"1", "Első", "A1"}, {"2", "Második", "B2"}});
    }

    // The table opened anew with these rows (id, caption, code).
    void Fill(const QList<QStringList>& rows)
    {
        m_Table.Close();
        m_Table.Open();
        for (const QStringList& row : rows)
        {
            m_Table.Append();
            m_Table.FieldByName("ID").SetAsString(row.at(0));
            m_Table.FieldByName("CAPTION").SetAsString(row.at(1));
            m_Table.FieldByName("CODE").SetAsString(row.at(2));
            m_Table.FieldByName("RAW").SetAsInteger(row.size());
            m_Table.Post();
        }
    }

    TMemData m_Table{"mdList"};
};
} // namespace

// An editable value list: its own field's column alone, no header over it, also after a rebuild.
TEST_F(TListPopupTest, AValueListShowsItsFieldAloneWithoutAHeader)
{
    QComboBox box;
    box.setEditable(true);
    ShowList(&box, m_Table, "CAPTION");
    auto* view = qobject_cast<QTableView*>(box.view());
    ASSERT_NE(view, nullptr);
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass == 0 ? "as filled" : "rebuilt");
        EXPECT_EQ(ShownFields(view), QStringList{"CAPTION"});
        EXPECT_TRUE(view->horizontalHeader()->isHidden()) << "a header over one column";
        Fill({{"7", "Hetedik", "G7"}, {"8", "Nyolcadik", "H8"}, {"9", "Kilencedik", "I9"}});
    }
    EXPECT_EQ(box.count(), 3);
}

// A key the look-up table does not list stays the value: the box shows it as a row of its own after
// the table's, by the caption the table knows for it or else as the key, in italics, also once the
// table is rebuilt; the keyboard picks another row and the stored key again, and the row goes once
// the key is one the table lists. A grid column over the same table shows the key as the box does.
TEST_F(TListPopupTest, AKeyTheListDoesNotOfferIsShownAsARowOfItsOwn)
{
    TLookupCombo combo;
    combo.SetLookup(&m_Table, "ID", "CAPTION");
    QTableView grid;
    TLookupColumnDelegate column(m_Table, "ID", "CAPTION", &grid);
    bool listed = true;
    combo.SetKeyValue("9");
    EXPECT_EQ(combo.currentText(), "9");
    EXPECT_EQ(column.Caption("9", &listed), "9");
    EXPECT_FALSE(listed);
    EXPECT_TRUE(combo.ShowsUnlistedKey());
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_TRUE(combo.itemData(2, Qt::FontRole).value<QFont>().italic());

    m_Table.UnlistedCaption = [](const QString& key) { return key == "9" ? QString("Kilencedik") : QString(); };
    Fill({{"1", "Első", "A1"}, {"2", "Második", "B2"}, {"3", "Harmadik", "C3"}});
    EXPECT_EQ(combo.currentText(), "Kilencedik");
    EXPECT_EQ(column.Caption("9"), "Kilencedik");
    EXPECT_EQ(combo.KeyValue().toString(), "9");
    EXPECT_EQ(combo.count(), 4);

    combo.show();
    QApplication::setActiveWindow(&combo);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&combo));
    combo.setFocus();
    QTest::keyClick(&combo, Qt::Key_Up);
    EXPECT_EQ(combo.KeyValue().toString(), "3");
    EXPECT_FALSE(combo.ShowsUnlistedKey());
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.KeyValue().toString(), "9") << "the stored key is picked again";
    EXPECT_TRUE(combo.ShowsUnlistedKey());

    combo.SetKeyValue("2");
    EXPECT_EQ(combo.currentText(), "Második");
    EXPECT_FALSE(combo.ShowsUnlistedKey());
    EXPECT_EQ(combo.count(), 3);
    EXPECT_EQ(column.Caption("2", &listed), "Második");
    EXPECT_TRUE(listed);
}

// A look-up list given several columns shows those in the order given under their captions; the key
// and the raw value stay hidden when the table is rebuilt or the list is given its table anew.
TEST_F(TListPopupTest, ALookupListShowsItsColumnsUnderTheirCaptions)
{
    TLookupCombo combo;
    combo.SetLookup(&m_Table, "ID", "CAPTION");
    TListPopup* popup = ShowListColumns(&combo, {"CODE", "CAPTION"});
    ASSERT_EQ(combo.view(), popup);
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(ShownFields(popup), (QStringList{"CODE", "CAPTION"}));
        EXPECT_EQ(ShownCaptions(popup), (QStringList{"Kód", "Megnevezés"}));
        EXPECT_FALSE(popup->horizontalHeader()->isHidden());
    };
    check("as given");
    Fill({{"3", "Harmadik", "C3"}});
    check("rebuilt");
    combo.SetLookup(&m_Table, "ID", "CAPTION");
    check("given anew");
    EXPECT_EQ(combo.currentText(), QString());
}

// The drop-down opens as wide as its columns need, a long caption uncut; a click on any shown column
// of a row picks that row's key.
TEST_F(TListPopupTest, ARowPickedInAnyColumnPicksItsKey)
{
    const QString longest = "Második, a leghosszabb megnevezésű sor a listában";
    Fill({{"1", "Első", "A1"}, {"2", longest, "B2"}});
    TLookupCombo combo;
    combo.SetLookup(&m_Table, "ID", "CAPTION");
    TListPopup* popup = ShowListColumns(&combo, {"CAPTION", "CODE"});
    combo.resize(120, combo.sizeHint().height());
    combo.show();
    QApplication::processEvents(); // the width follows the rows once per pass
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&combo));
    combo.showPopup();
    ASSERT_TRUE(QTest::qWaitFor([popup] { return popup->isVisible(); }, 5000));
    const TMemDataModel* model = combo.Lookup();
    ASSERT_NE(model, nullptr);
    const int caption = model->ColumnOfField("CAPTION");
    EXPECT_GT(popup->columnWidth(caption), popup->fontMetrics().horizontalAdvance(longest)) << "the caption cut";
    EXPECT_GE(popup->viewport()->width(), ShownWidth(popup)) << "columns out of sight";

    const QModelIndex code = popup->model()->index(1, model->ColumnOfField("CODE"));
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, popup->visualRect(code).center());
    EXPECT_TRUE(QTest::qWaitFor([popup] { return !popup->isVisible(); }, 5000));
    EXPECT_EQ(combo.KeyValue().toString(), "2");
    EXPECT_EQ(combo.currentText(), longest);
}

// A look-up list's drop-down of several columns is made when the list first drops down, and kept.
TEST_F(TListPopupTest, ALookupListMakesItsDropDownWhenFirstDroppedDown)
{
    TLookupCombo combo;
    combo.SetLookup(&m_Table, "ID", "CAPTION");
    combo.SetListColumns({"CODE", "CAPTION"});
    EXPECT_EQ(combo.findChild<TListPopup*>(), nullptr);
    combo.showPopup();
    auto* popup = qobject_cast<TListPopup*>(combo.view());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(ShownFields(popup), (QStringList{"CODE", "CAPTION"}));
    combo.hidePopup();
    combo.showPopup();
    EXPECT_EQ(combo.view(), popup);
    EXPECT_EQ(combo.findChildren<TListPopup*>().size(), 1);
    combo.hidePopup();
}

// Every drop-down of the main window: one column without a header, or several under captions that
// are not field names; the connection page's pickers show the module's identifier and server, a
// relay server's kind.
TEST(TMainWindowLists, EveryDropDownShowsCaptionsNotFieldNames)
{
    TMainWindowParts parts(4);
    parts.MakeWindow();
    TfrmMain& window = parts.Window();
    int tables = 0;
    for (QComboBox* box : window.findChildren<QComboBox*>())
    {
        // As the user drops the list down (a look-up list makes its drop-down then).
        box->showPopup();
        box->hidePopup();
        auto* view = qobject_cast<QTableView*>(box->view());
        if (!view || !view->model())
            continue;
        SCOPED_TRACE(box->objectName().toStdString());
        ++tables;
        const QStringList fields = ShownFields(view);
        const QStringList captions = ShownCaptions(view);
        ASSERT_FALSE(fields.isEmpty()) << "an empty drop-down";
        const QString shownField =
            view->model()->headerData(box->modelColumn(), Qt::Horizontal, TMemDataModel::FieldNameRole).toString();
        EXPECT_EQ(fields.first(), shownField) << "the picked value is not the first column";
        const QStringList wanted = MainFields::ListColumns(box->objectName());
        EXPECT_EQ(fields, wanted.isEmpty() ? QStringList{shownField} : wanted);
        if (fields.size() == 1)
        {
            EXPECT_TRUE(view->horizontalHeader()->isHidden()) << "a header over one column";
            continue;
        }
        EXPECT_FALSE(view->horizontalHeader()->isHidden());
        for (int column = 0; column < fields.size(); ++column)
        {
            EXPECT_FALSE(captions.at(column).trimmed().isEmpty()) << fields.at(column).toStdString();
            EXPECT_NE(captions.at(column), fields.at(column)) << "a field name as the caption";
        }
    }
    // The SSID list and the six pickers of the connection page.
    EXPECT_GE(tables, 7);
    for (const char* picker : {"dblcYuxModuleName", "dblcVORNMonModuleName", "dblcVornApiModuleName",
                               "dblcUdpModuleName", "dblcYuxServer", "dblcVornmonServer"})
        EXPECT_NE(qobject_cast<TListPopup*>(window.findChild<QComboBox*>(picker)->view()), nullptr) << picker;
}
