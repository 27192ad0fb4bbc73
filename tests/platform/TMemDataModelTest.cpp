/*
 * Tests TMemDataModel, the Qt item model laid over a TMemData table, by driving the table and
 * checking what the model shows and signals. Each test runs with a QAbstractItemModelTester
 * attached in warning mode. TModelTesterWarnings routes the tester's messages into a shared list,
 * and TearDown requires that list to be empty, so a breach of the model contract fails the test
 * that caused it. The fixture builds a filtered table with a hidden STAMP field, a relabelled ID
 * and a calculated NAME.LENGTH field. Edits flow both ways: from the table into the model, and
 * from setData back into the table.
 */
#include "platform/TMemDataModel.h"

#include "platform/MemDataTestSupport.h"
#include "platform/TDBHelper.h"
#include "support/QtPrinters.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace
{
// Collects the model tester's complaints; each one fails the test.
class TModelTesterWarnings
{
public:
    // Keeps the handler it replaced so the destructor can install it again.
    TModelTesterWarnings() { m_Previous = qInstallMessageHandler(&Handler); }
    ~TModelTesterWarnings() { qInstallMessageHandler(m_Previous); }
    // One list shared by every instance and every test; SetUp clears it so a failure counts only
    // against the test that produced it.
    static QStringList& Failures()
    {
        static QStringList failures;
        return failures;
    }

private:
    static void Handler(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        // A null category is read as empty text. A message is kept if it comes from the tester's
        // "qt.modeltest" category or carries its "FAIL!" marker; every other message is dropped,
        // not forwarded.
        if (QByteArray(context.category ? context.category : "") == "qt.modeltest" || message.contains("FAIL!"))
            Failures() << message;
    }
    QtMessageHandler m_Previous = nullptr;
};

class TMemDataModelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TModelTesterWarnings::Failures().clear();
        m_Table = MakeTypedTable("mdModel");
        // Fields cannot be added to an open table, so the table is closed before the calculated
        // field is added and opened again once the handlers are set.
        m_Table->Close();
        m_Table->AddCalculatedField("NAME.LENGTH", TFieldType::Integer);
        m_Table->FieldByName("STAMP").SetVisible(false);
        m_Table->FieldByName("ID").SetDisplayLabel("Azonosító");
        // NAME.LENGTH is recomputed from NAME's text, so "row 3" gives 5.
        m_Table->OnCalcFields = [](TMemData& t) {
            t.FieldByName("NAME.LENGTH").SetAsInteger(static_cast<int>(t.FieldByName("NAME").AsString().size()));
        };
        // Once Filtered is on, rows whose STATUS is 3 or more are hidden.
        m_Table->OnFilterRecord = [](TMemData& t) { return t.FieldByName("STATUS").AsInteger() < 3; };
        m_Table->Open();
        m_Table->SetFiltered(true);
        m_Model = std::make_unique<TMemDataModel>(m_Table.get());
        m_Tester = std::make_unique<QAbstractItemModelTester>(m_Model.get(),
                                                              QAbstractItemModelTester::FailureReportingMode::Warning);
    }

    void TearDown() override
    {
        // The tester and the model are destroyed before the check, so anything reported while they
        // are torn down is counted too.
        m_Tester.reset();
        m_Model.reset();
        EXPECT_TRUE(TModelTesterWarnings::Failures().isEmpty())
            << TModelTesterWarnings::Failures().join("\n").toStdString();
    }

    // Looks a cell up by field name rather than by column number, so the tests do not depend on
    // column order.
    QVariant Cell(int row, const QString& field, int role = Qt::DisplayRole) const
    {
        return m_Model->index(row, m_Model->ColumnOfField(field)).data(role);
    }

    // Declared before the tester, so the handler is installed before the tester exists and removed
    // only after the tester is destroyed.
    TModelTesterWarnings m_Warnings;
    std::unique_ptr<TMemData> m_Table;
    std::unique_ptr<TMemDataModel> m_Model;
    std::unique_ptr<QAbstractItemModelTester> m_Tester;
};

TEST_F(TMemDataModelTest, ColumnsAreTheVisibleFieldsWithTheirLabels)
{
    ASSERT_EQ(m_Model->columnCount(), 6); // ID NAME ACTIVE RATE STATUS NAME.LENGTH
    EXPECT_EQ(m_Model->headerData(0, Qt::Horizontal).toString(), "Azonosító");
    EXPECT_EQ(m_Model->headerData(1, Qt::Horizontal).toString(), "NAME");
    EXPECT_EQ(m_Model->ColumnOfField("STAMP"), -1);
    // Field names match without regard to case.
    EXPECT_EQ(m_Model->ColumnOfField("name.length"), 5);
    // With no rows, row 0 points at nothing, so even the size role yields an invalid value.
    EXPECT_EQ(m_Model->index(0, 1).data(TMemDataModel::FieldSizeRole), QVariant()) << "no rows yet";

    QSignalSpy headers(m_Model.get(), &QAbstractItemModel::headerDataChanged);
    m_Table->FieldByName("NAME").SetDisplayLabel("Név");
    // One label change on the table gives exactly one headerDataChanged.
    EXPECT_EQ(headers.count(), 1);
    EXPECT_EQ(m_Model->headerData(1, Qt::Horizontal).toString(), "Név");
    // Making STAMP visible adds its column, taking the count from 6 to 7.
    m_Table->FieldByName("STAMP").SetVisible(true);
    EXPECT_EQ(m_Model->columnCount(), 7);
}

// Append, edit, delete (hidden by the filter), filter, sort and reset, each checked by Qt's model
// tester as it happens.
TEST_F(TMemDataModelTest, FollowsTheTableThroughItsChanges)
{
    for (int i = 1; i <= 5; ++i)
        AddRow(*m_Table, i, QString("row %1").arg(i));
    ASSERT_EQ(m_Model->rowCount(), 5);
    EXPECT_EQ(Cell(2, "NAME").toString(), "row 3");
    EXPECT_EQ(Cell(2, "NAME.LENGTH").toInt(), 5);
    EXPECT_EQ(Cell(2, "ACTIVE", Qt::CheckStateRole), Qt::Unchecked);
    EXPECT_EQ(Cell(2, "ACTIVE"), QVariant()) << "a Boolean shows as a check box only";
    // NAME's declared size, 20, is given through FieldSizeRole.
    EXPECT_EQ(Cell(2, "NAME", TMemDataModel::FieldSizeRole).toInt(), 20);

    QSignalSpy changed(m_Model.get(), &QAbstractItemModel::dataChanged);
    // RecNo is one-based, so record 2 is model row 1.
    m_Table->SetRecNo(2);
    m_Table->Edit();
    m_Table->FieldByName("NAME").SetAsString("edited");
    m_Table->Post();
    // At least one signal is required, because a post may report more than one range.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(Cell(1, "NAME").toString(), "edited");

    // Marked deleted: the view rule hides the row.
    m_Table->Edit();
    // STATUS becomes ssDeleted, and the SetUp filter hides the row once it is posted. The count
    // drops from 5 to 4, and ID 3 moves up to row 1.
    m_Table->FieldByName("STATUS").SetAsInteger(ssDeleted);
    m_Table->Post();
    EXPECT_EQ(m_Model->rowCount(), 4);
    EXPECT_EQ(Cell(1, "ID").toInt(), 3);

    m_Table->SetFiltered(false);
    EXPECT_EQ(m_Model->rowCount(), 5);
    m_Table->SetFiltered(true);
    EXPECT_EQ(m_Model->rowCount(), 4);

    // A sorted table moves a posted row to its place.
    m_Table->SetSortFields({{"NAME", true}});
    // The true flag sorts NAME descending. Of "row 1", "row 3", "row 4" and "row 5", the last
    // comes first, so row 0 is ID 5.
    EXPECT_EQ(Cell(0, "ID").toInt(), 5);
    ASSERT_TRUE(m_Table->Locate("ID", 1));
    m_Table->Edit();
    m_Table->FieldByName("NAME").SetAsString("zzz");
    m_Table->Post();
    // "zzz" sorts above every "row N", so ID 1 moves to row 0 and the model's current row follows
    // it.
    EXPECT_EQ(Cell(0, "ID").toInt(), 1);
    EXPECT_EQ(m_Model->CurrentRow(), 0);

    // An appended row shows in the model as soon as the insert begins; Cancel takes it away again.
    m_Table->Append();
    EXPECT_EQ(m_Model->rowCount(), 5);
    m_Table->Cancel();
    EXPECT_EQ(m_Model->rowCount(), 4);
    m_Table->Last();
    m_Table->Delete();
    EXPECT_EQ(m_Model->rowCount(), 3);

    // Closing empties the model. After reopening, new rows show in the same model.
    m_Table->Close();
    EXPECT_EQ(m_Model->rowCount(), 0);
    m_Table->Open();
    AddRow(*m_Table, 9, "after");
    EXPECT_EQ(m_Model->rowCount(), 1);
}

TEST_F(TMemDataModelTest, EditsGoThroughTheTable)
{
    AddRow(*m_Table, 1, "one");
    AddRow(*m_Table, 2, "two");
    QStringList changes;
    // Records each call of NAME's change handler, to show that setData writes through the field.
    m_Table->FieldByName("NAME").OnChange = [&](TMemField& f) { changes << f.AsString(); };

    // On a browsed row, setData edits, sets and posts in one step, and moves the table's cursor to
    // that row (RecNo 1).
    EXPECT_TRUE(m_Model->setData(m_Model->index(0, m_Model->ColumnOfField("NAME")), "uno"));
    EXPECT_EQ(changes, QStringList{"uno"});
    EXPECT_EQ(m_Table->State(), TDataSetState::Browse) << "posted at once";
    EXPECT_EQ(m_Table->RecNo(), 1);

    // A view edits no cell in place unless the model offers its cells; the editors bound through
    // the model store all the same.
    const QModelIndex active = m_Model->index(1, m_Model->ColumnOfField("ACTIVE"));
    const QModelIndex name = m_Model->index(1, m_Model->ColumnOfField("NAME"));
    // Until SetEditableCells is called, cells are selectable but neither editable nor checkable.
    EXPECT_FALSE(m_Model->flags(active) & (Qt::ItemIsUserCheckable | Qt::ItemIsEditable));
    EXPECT_FALSE(m_Model->flags(name) & Qt::ItemIsEditable);
    EXPECT_TRUE(m_Model->flags(name) & Qt::ItemIsSelectable);
    m_Model->SetEditableCells(true);
    EXPECT_TRUE(m_Model->flags(active) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(m_Model->flags(name) & Qt::ItemIsEditable);
    // Once cells are editable, a check state written to a Boolean field stores true.
    EXPECT_TRUE(m_Model->setData(active, Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(m_Table->FieldByName("ACTIVE").AsBoolean());

    // A value the field cannot take is refused and the row keeps its value.
    const QModelIndex id = m_Model->index(1, m_Model->ColumnOfField("ID"));
    // "not a number" cannot become an integer. setData returns false, the edit is dropped, the old
    // value 2 stays and the table is back in Browse.
    EXPECT_FALSE(m_Model->setData(id, "not a number"));
    EXPECT_EQ(id.data().toInt(), 2);
    EXPECT_EQ(m_Table->State(), TDataSetState::Browse);

    const QModelIndex length = m_Model->index(1, m_Model->ColumnOfField("NAME.LENGTH"));
    // The calculated field cannot be edited through the model, and neither can RATE once the table
    // marks it read-only.
    EXPECT_FALSE(m_Model->flags(length) & Qt::ItemIsEditable);
    EXPECT_FALSE(m_Model->setData(length, 1));
    m_Table->FieldByName("RATE").SetReadOnly(true);
    EXPECT_FALSE(m_Model->setData(m_Model->index(1, m_Model->ColumnOfField("RATE")), 1.5));
}

// A one-row table kept in insert state (a settings row): editors bound through the model set its
// fields and leave the state to the table's owner.
TEST_F(TMemDataModelTest, RowKeptInEditStaysInEdit)
{
    // Append leaves the table in Insert. setData then stores the value without posting, and the
    // cell already reads the unposted value.
    m_Table->Append();
    const QModelIndex name = m_Model->index(0, m_Model->ColumnOfField("NAME"));
    EXPECT_TRUE(m_Model->setData(name, "typed"));
    EXPECT_EQ(m_Table->State(), TDataSetState::Insert);
    EXPECT_EQ(m_Table->FieldByName("NAME").AsString(), "typed");
    EXPECT_EQ(name.data().toString(), "typed");
}

TEST_F(TMemDataModelTest, ABulkChangeWithControlsDisabledIsOneReset)
{
    AddRow(*m_Table, 1, "old");
    QSignalSpy resets(m_Model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(m_Model.get(), &QAbstractItemModel::rowsInserted);
    // Tab-separated text with a header line and 50 rows, each line ended by CR LF.
    QByteArray text = "ID\tNAME\r\n";
    for (int i = 0; i < 50; ++i)
        text += QByteArray::number(i) + "\tname\r\n";
    ASSERT_TRUE(TDBHelper::LoadMemdataFromBytes(*m_Table, text, ""));
    // The load replaces the old row and reaches the model as a single reset with no inserts,
    // giving 50 rows, not 51.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserts.count(), 0);
    EXPECT_EQ(m_Model->rowCount(), 50);

    // Rows shown while disabled stay what they were until the controls come back.
    m_Table->DisableControls();
    AddRow(*m_Table, 100, "late");
    // While controls are disabled the model keeps its 50 rows; EnableControls sends the one reset
    // that brings it to 51.
    EXPECT_EQ(m_Model->rowCount(), 50);
    m_Table->EnableControls();
    EXPECT_EQ(m_Model->rowCount(), 51);
    EXPECT_EQ(resets.count(), 2);
}

// Rows the table refuses to take whole (columns of other types) leave the model out of the reset
// it was told of, following the table as before.
TEST_F(TMemDataModelTest, RowsRefusedWholeLeaveNoResetOpen)
{
    AddRow(*m_Table, 1, "kept");
    QSignalSpy begun(m_Model.get(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy ended(m_Model.get(), &QAbstractItemModel::modelReset);
    TMemRowStore other;
    // One String column, unlike the typed table's columns, so TakeRows throws.
    other.Reset({TFieldType::String});
    other.Add();
    EXPECT_THROW(m_Table->TakeRows(std::move(other)), EMemDataError);
    // Every reset the model began is also ended, and it goes on following the table.
    EXPECT_EQ(begun.count(), ended.count());
    EXPECT_EQ(m_Model->rowCount(), 1);
    AddRow(*m_Table, 2, "after");
    EXPECT_EQ(m_Model->rowCount(), 2);
}

TEST_F(TMemDataModelTest, CurrentRowBothWays)
{
    for (int i = 1; i <= 3; ++i)
        AddRow(*m_Table, i, "r");
    QSignalSpy current(m_Model.get(), &TMemDataModel::CurrentRowChanged);
    m_Table->First();
    ASSERT_EQ(current.count(), 1);
    // CurrentRowChanged carries the zero-based row, so First gives 0.
    EXPECT_EQ(current.last().at(0).toInt(), 0);
    m_Model->SetCurrentRow(2);
    // Setting the model's current row moves the table's cursor: row 2 is the third record, ID 3.
    EXPECT_EQ(m_Table->FieldByName("ID").AsInteger(), 3);
    EXPECT_EQ(current.last().at(0).toInt(), 2);
}

TEST_F(TMemDataModelTest, ATableFreedFirstLeavesAnEmptyModel)
{
    AddRow(*m_Table, 1, "r");
    m_Table.reset();
    // Once the table is freed, the model reports no rows, no columns and a null table, and
    // TearDown still destroys it under the tester's checks.
    EXPECT_EQ(m_Model->rowCount(), 0);
    EXPECT_EQ(m_Model->columnCount(), 0);
    EXPECT_EQ(m_Model->Table(), nullptr);
}
} // namespace
