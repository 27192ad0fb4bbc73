/*
 * Tests TMemData, an in-memory table with typed fields, a cursor and Browse, Edit and Insert
 * states, through its public calls. Parameterised cases check what each field type stores or
 * refuses, and the MemDataText tests check the text forms of datetimes and floats. Further tests
 * walk the cursor through edits, deletes, handlers, calculated fields, filters, sorting and
 * bookmarks, and count the listener notifications that DisableControls batches. The last group
 * saves to and loads from the binary form: a round trip, a hand-written file, matching fields by
 * name, and refusing cut or damaged bytes while the table keeps its rows.
 */
#include "platform/TMemData.h"

#include "platform/MemDataTestSupport.h"
#include "support/ProcessState.h"
#include "support/QtPrinters.h"
#include "support/TempFolders.h"
#include "support/TestPaths.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace
{
// One conversion: a value set on the named field of a typed table, and either what the field then
// holds or that it must throw.
struct TConversionCase
{
    const char* field;
    QVariant input;
    QVariant stored; // invalid: null
    // When true, SetValue must throw EMemDataError and leave the earlier value in place.
    bool fails;
};

// Names each case in gtest's output by field and input text instead of raw bytes.
void PrintTo(const TConversionCase& c, std::ostream* out)
{
    *out << c.field << " <- " << c.input.toString().toStdString();
}

class TConversionTest : public testing::TestWithParam<TConversionCase>
{
};

// In the cases below, empty text gives null for every type, and integers refuse trailing text,
// fractions and 2147483648, one past the 32-bit maximum. -2147483647 - 1 is written so the literal
// stays an int. Booleans take only "true" or "false", in any case. Floats accept a comma or a
// point but no grouping. Datetimes take "2024.05.01." with an optional 24-hour time; dashes, AM/PM
// and impossible dates are refused.
const QDateTime Stamp(QDate(2024, 5, 1), QTime(14, 5, 9));

// What each field type makes of the values that reach it: texts from files and module replies,
// numbers and flags from code, and what it refuses.
INSTANTIATE_TEST_SUITE_P(
    Fields, TConversionTest,
    testing::Values(
        TConversionCase{"ID", QString("42"), 42, false}, TConversionCase{"ID", QString(" -7 "), -7, false},
        TConversionCase{"ID", QString(""), QVariant(), false}, TConversionCase{"ID", QString("4x"), QVariant(), true},
        TConversionCase{"ID", QString("2147483648"), QVariant(), true},
        TConversionCase{"ID", qlonglong(-2147483648LL), -2147483647 - 1, false}, TConversionCase{"ID", 3.0, 3, false},
        TConversionCase{"ID", 3.5, QVariant(), true}, TConversionCase{"ID", true, 1, false},
        TConversionCase{"NAME", QString("Árvíztűrő\ttükör"), QString("Árvíztűrő\ttükör"), false},
        TConversionCase{"NAME", QString(""), QVariant(), false}, TConversionCase{"NAME", 12, QString("12"), false},
        TConversionCase{"NAME", false, QString("False"), false},
        TConversionCase{"ACTIVE", QString("tRuE"), true, false},
        TConversionCase{"ACTIVE", QString("False"), false, false},
        TConversionCase{"ACTIVE", QString(""), QVariant(), false},
        TConversionCase{"ACTIVE", QString("1"), QVariant(), true},
        TConversionCase{"ACTIVE", QString("yes"), QVariant(), true}, TConversionCase{"ACTIVE", 0, false, false},
        TConversionCase{"RATE", QString("1,5"), 1.5, false}, TConversionCase{"RATE", QString("1.5"), 1.5, false},
        TConversionCase{"RATE", QString("-2.5e-7"), -2.5e-7, false},
        TConversionCase{"RATE", QString(""), QVariant(), false},
        TConversionCase{"RATE", QString("1.234,5"), QVariant(), true}, TConversionCase{"RATE", 7, 7.0, false},
        TConversionCase{"STAMP", QString("2024.05.01. 14:05:09"), Stamp, false},
        TConversionCase{"STAMP", QString("2024.05.01."), QDateTime(QDate(2024, 5, 1), QTime(0, 0)), false},
        TConversionCase{"STAMP", QString(""), QVariant(), false},
        TConversionCase{"STAMP", QString("2024.02.30."), QVariant(), true},
        TConversionCase{"STAMP", QString("2024-05-01 14:05:09"), QVariant(), true},
        TConversionCase{"STAMP", QString("2024.05.01. 2:05:09 PM"), QVariant(), true}));

TEST_P(TConversionTest, StoresOrRefuses)
{
    const TConversionCase& c = GetParam();
    auto table = MakeTypedTable();
    table->Append();
    TMemField& field = table->FieldByName(c.field);
    // A value the refused input must not disturb.
    field.SetValue(field.DataType() == TFieldType::DateTime ? QVariant(Stamp) : QVariant(1));
    const QVariant before = field.Value();
    if (c.fails)
    {
        // The refused input must throw and leave the value set just before it.
        EXPECT_THROW(field.SetValue(c.input), EMemDataError);
        EXPECT_EQ(field.Value(), before);
        return;
    }
    field.SetValue(c.input);
    // The field is null exactly when the case expects an invalid value, as for every empty text.
    EXPECT_EQ(field.IsNull(), !c.stored.isValid());
    if (c.stored.isValid())
    {
        EXPECT_EQ(field.Value(), c.stored);
    }
}

TEST(TMemDataText, DateTimesAreTwentyFourHourWithTheDateAloneAtMidnight)
{
    // 14:05 stays 14, not a 12-hour form.
    EXPECT_EQ(MemDataText::DateTimeText(Stamp), "2024.05.01. 14:05:09");
    EXPECT_EQ(MemDataText::DateTimeText(QDateTime(QDate(2024, 5, 1), QTime(0, 0))), "2024.05.01.");
    // One millisecond past midnight is enough to print the time, though the milliseconds
    // themselves are not printed.
    EXPECT_EQ(MemDataText::DateTimeText(QDateTime(QDate(2024, 5, 1), QTime(0, 0, 0, 1))), "2024.05.01. 00:00:00");
    // An invalid datetime gives empty text.
    EXPECT_EQ(MemDataText::DateTimeText(QDateTime()), "");
}

TEST(TMemDataText, FloatsUseTheUserSeparatorAndFifteenDigits)
{
    {
        // The Hungarian locale holds only inside the braces; the C locale is set after it.
        const TDefaultLocale hungarian(QLocale(QLocale::Hungarian, QLocale::Hungary));
        EXPECT_EQ(MemDataText::FloatText(1.5), "1,5");
        EXPECT_EQ(MemDataText::FloatText(1234567.25), "1234567,25"); // no thousands separator
        // 0.1 + 0.2 is 0.30000000000000004 as a double; fifteen significant digits round it to
        // 0,3.
        EXPECT_EQ(MemDataText::FloatText(0.1 + 0.2), "0,3");
    }
    const TDefaultLocale c(QLocale::c());
    EXPECT_EQ(MemDataText::FloatText(1.5), "1.5");
    // Under the C locale a small value takes exponent form with two exponent digits.
    EXPECT_EQ(MemDataText::FloatText(1e-7), "1e-07");
}

TEST(TMemData, ReadingsOfNullAndAcrossTypes)
{
    auto table = MakeTypedTable();
    table->Append();
    TMemField& id = table->FieldByName("id"); // names match without regard to case
    EXPECT_TRUE(id.IsNull());
    // Reading a null field gives 0, empty text, false or an invalid datetime instead of throwing.
    EXPECT_EQ(id.AsInteger(), 0);
    EXPECT_EQ(id.AsString(), "");
    EXPECT_FALSE(table->FieldByName("ACTIVE").AsBoolean());
    EXPECT_FALSE(table->FieldByName("STAMP").AsDateTime().isValid());
    id.SetAsInteger(12);
    EXPECT_EQ(id.AsString(), "12");
    EXPECT_DOUBLE_EQ(id.AsFloat(), 12.0);
    table->FieldByName("NAME").SetAsString("x");
    // Text that is not a number throws when read as an integer.
    EXPECT_THROW(table->FieldByName("NAME").AsInteger(), EMemDataError);
    table->FieldByName("RATE").SetAsFloat(2.6);
    // A float read as an integer is rounded: 2.6 gives 3, not 2.
    EXPECT_EQ(table->FieldByName("RATE").AsInteger(), 3);
    // FieldByName throws for an unknown name, whereas FindField returns null.
    EXPECT_THROW(table->FieldByName("MISSING"), EMemDataError);
    EXPECT_EQ(table->FindField("MISSING"), nullptr);
}

TEST(TMemData, WritesNeedAnEditAndAnOpenTable)
{
    TMemData closed("mdClosed");
    closed.AddField("A", TFieldType::Integer);
    // A closed table refuses navigation and field reads.
    EXPECT_THROW(closed.First(), EMemDataError);
    EXPECT_THROW(closed.FieldByName("A").Value(), EMemDataError);

    auto table = MakeTypedTable();
    AddRow(*table, 1, "a");
    // After AddRow, a field write without Edit throws, and no field can be added while the table
    // is open.
    EXPECT_THROW(table->FieldByName("ID").SetAsInteger(2), EMemDataError);
    EXPECT_THROW(table->AddField("LATE", TFieldType::Integer), EMemDataError);
    // Deletes the only row, so the next Delete finds nothing.
    table->Delete();
    EXPECT_THROW(table->Delete(), EMemDataError) << "nothing left to delete";
}

// Append, post, edit, cancel and delete, with the cursor and its Bof/Eof flags.
TEST(TMemData, CursorThroughEdits)
{
    auto table = MakeTypedTable();
    EXPECT_TRUE(table->IsEmpty());
    // RecNo is one-based and 0 on an empty table; after the appends it is on the last row added.
    EXPECT_EQ(table->RecNo(), 0);
    for (int i = 1; i <= 4; ++i)
        AddRow(*table, i, QString("row %1").arg(i));
    EXPECT_EQ(table->RecordCount(), 4);
    EXPECT_EQ(table->RecNo(), 4);

    table->First();
    EXPECT_TRUE(table->Bof());
    EXPECT_FALSE(table->Eof());
    table->Next();
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 2);
    table->Edit();
    table->FieldByName("NAME").SetAsString("changed");
    table->Cancel();
    EXPECT_EQ(table->FieldByName("NAME").AsString(), "row 2");
    EXPECT_EQ(table->State(), TDataSetState::Browse);

    // An append that is cancelled returns to the row that was current.
    table->Append();
    // Append counts the new row at once, before any post.
    EXPECT_EQ(table->RecordCount(), 5);
    table->Cancel();
    EXPECT_EQ(table->RecordCount(), 4);
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 2);

    // Delete goes to the following row; deleting the last row leaves Eof set.
    table->Delete();
    // Deleting ID 2 lands on ID 3.
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 3);
    table->Last();
    // ID 4 is deleted from the end, so the cursor sits on ID 3, now last, with Eof set.
    table->Delete();
    EXPECT_TRUE(table->Eof());
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 3);
    EXPECT_EQ(Column(*table, "ID"), (QStringList{"1", "3"}));

    // Navigation posts a pending edit.
    table->Edit();
    table->FieldByName("NAME").SetAsString("kept");
    // First posts the pending edit of ID 3.
    table->First();
    EXPECT_EQ(Column(*table, "NAME"), (QStringList{"row 1", "kept"}));

    // Delete of a row being inserted only drops the insert.
    table->Append();
    table->Delete();
    EXPECT_EQ(table->RecordCount(), 2);

    table->Close();
    table->Open();
    // Close drops every row, and the reopened empty table has both Bof and Eof set.
    EXPECT_TRUE(table->IsEmpty());
    EXPECT_TRUE(table->Eof() && table->Bof());
}

TEST(TMemData, DeleteWhileWalkingVisitsEveryRow)
{
    auto table = MakeTypedTable();
    for (int i = 1; i <= 7; ++i)
        AddRow(*table, i, "r", i % 2 ? 3 : 0);
    table->First();
    int visits = 0;
    // Delete already moves to the following row, so Next is called only after a kept row. Seven
    // rows give seven visits and leave IDs 2, 4 and 6.
    while (!table->Eof())
    {
        ++visits;
        if (table->FieldByName("STATUS").AsInteger() == 3)
            table->Delete();
        else
            table->Next();
    }
    EXPECT_EQ(visits, 7);
    EXPECT_EQ(Column(*table, "ID"), (QStringList{"2", "4", "6"}));
}

TEST(TMemData, EditOnAnEmptyTableAppends)
{
    auto table = MakeTypedTable();
    // With no current row, Edit starts an insert instead of throwing.
    table->Edit();
    EXPECT_EQ(table->State(), TDataSetState::Insert);
    table->FieldByName("ID").SetAsInteger(9);
    table->Post();
    EXPECT_EQ(Column(*table, "ID"), QStringList{"9"});
}

TEST(TMemData, HandlersRunAtTheirPlaces)
{
    auto table = std::make_unique<TMemData>("mdHandlers");
    table->AddField("A", TFieldType::Integer);
    table->AddField("B", TFieldType::Integer);
    table->AddCalculatedField("SUM", TFieldType::Integer);
    QStringList calls;
    // OnNewRecord runs inside Append, and its write to A already fires A's change handler, giving
    // "new" and then "A=1".
    table->OnNewRecord = [&](TMemData& t) {
        calls << "new";
        t.FieldByName("A").SetAsInteger(1);
    };
    table->FieldByName("A").OnChange = [&](TMemField& f) { calls << "A=" + f.AsString(); };
    table->AfterPost = [&](TMemData&) { calls << "posted"; };
    table->OnCalcFields = [](TMemData& t) {
        t.FieldByName("SUM").SetAsInteger(t.FieldByName("A").AsInteger() + t.FieldByName("B").AsInteger());
    };
    table->Open();
    table->Append();
    table->FieldByName("A").SetAsInteger(1); // the same value: the handler still runs
    table->FieldByName("B").SetAsInteger(5);
    EXPECT_EQ(table->FieldByName("SUM").AsInteger(), 6) << "calculated while the row is edited";
    table->Post();
    // The order is: the new-row handler, its write to A, the test's write to A, then AfterPost.
    EXPECT_EQ(calls, (QStringList{"new", "A=1", "A=1", "posted"}));
    // A calculated field is written only from OnCalcFields; a write from anywhere else throws.
    EXPECT_THROW(table->FieldByName("SUM").SetAsInteger(1), EMemDataError);

    // A failing new-row handler leaves no half-made row.
    table->OnNewRecord = [](TMemData&) { throw EMemDataError("refused"); };
    // The throwing handler rolls Append back, so the count stays 1 and the state returns to
    // Browse.
    EXPECT_THROW(table->Append(), EMemDataError);
    EXPECT_EQ(table->RecordCount(), 1);
    EXPECT_EQ(table->State(), TDataSetState::Browse);
}

// A calculated field of two fields of the row reads right wherever it is read while the row is
// edited (a field's change handler, the grid, a cancel, the sorted place), and its handler runs once
// for a row's changes, not once per field set.
TEST(TMemData, CalculatedFieldsFollowTheRowsFieldsOncePerChange)
{
    auto table = std::make_unique<TMemData>("mdCalc");
    table->AddField("A", TFieldType::Integer);
    table->AddField("B", TFieldType::Integer);
    table->AddCalculatedField("SUM", TFieldType::Integer);
    int runs = 0;
    // Counts runs to show that recalculation waits for a read.
    table->OnCalcFields = [&runs](TMemData& t) {
        ++runs;
        t.FieldByName("SUM").SetAsInteger(t.FieldByName("A").AsInteger() + t.FieldByName("B").AsInteger());
    };
    QList<int> seenByHandler;
    // Reads SUM from inside B's change handler, while the row is still being edited.
    table->FieldByName("B").OnChange = [&](TMemField& f) {
        seenByHandler << f.DataSet().FieldByName("SUM").AsInteger();
    };
    // Sorts by the calculated field, ascending when no flag is given.
    table->SetSortFields({{"SUM"}});
    table->Open();
    for (const auto& [a, b] : {std::pair{5, 5}, std::pair{1, 2}})
    {
        table->Append();
        table->FieldByName("A").SetAsInteger(a);
        table->FieldByName("B").SetAsInteger(b);
        table->Post();
    }
    // The handler already sees the new sums: 5 + 5 = 10 and 1 + 2 = 3.
    EXPECT_EQ(seenByHandler, (QList<int>{10, 3}));
    EXPECT_EQ(table->ViewValue(0, 2).toInt(), 3) << "sorted by the posted sums";
    EXPECT_EQ(table->ViewValue(1, 2).toInt(), 10);

    table->First();
    // The cursor is on the row (1, 2), whose sum is 3.
    table->Edit();
    runs = 0;
    for (int i = 1; i <= 10; ++i)
        table->FieldByName("A").SetAsInteger(i);
    // After A is set to 10, the grid shows 10 + 2 = 12 for the edited row.
    EXPECT_EQ(table->ViewValue(0, 2).toInt(), 12) << "the grid reads the edited row";
    table->FieldByName("B").SetAsInteger(20);
    EXPECT_EQ(seenByHandler.last(), 30);
    EXPECT_EQ(table->FieldByName("SUM").AsInteger(), 30);
    // Ten writes to A and one to B, with three reads of SUM, may cost no more than three runs.
    EXPECT_LE(runs, 3) << "one run per read after changes, not one per field set";
    table->Cancel();
    // Cancel restores A = 1 and B = 2, and with them the sum 3.
    EXPECT_EQ(table->FieldByName("SUM").AsInteger(), 3);

    table->Edit();
    table->FieldByName("A").SetAsInteger(100);
    table->Post();
    // A = 100 gives 102, which is above 10, so the posted row moves from row 0 to row 1.
    EXPECT_EQ(table->ViewValue(1, 2).toInt(), 102) << "the changed row took its sorted place";
    EXPECT_EQ(table->FieldByName("SUM").AsInteger(), 102);
}

// A text read in place gives what the text form gives, for the shown rows in their order, and the
// edited row's calculated text set again first; anything else reads as a null view.
TEST(TMemData, TextsReadInPlaceAreThoseOfTheShownRows)
{
    auto table = std::make_unique<TMemData>("mdViews");
    table->AddField("ID", TFieldType::Integer);
    table->AddField("NAME", TFieldType::String, 20);
    table->AddCalculatedField("LABEL", TFieldType::String, 30);
    table->OnCalcFields = [](TMemData& t) {
        t.FieldByName("LABEL").SetAsString(t.FieldByName("NAME").AsString() + "#" + t.FieldByName("ID").AsString());
    };
    // Hides ID 2.
    table->OnFilterRecord = [](TMemData& t) { return t.FieldByName("ID").AsInteger() != 2; };
    // NAME descending, with the null name sorting last.
    table->SetSortFields({{"NAME", true}});
    table->Open();
    table->SetFiltered(true);
    for (const auto& [id, name] : {std::pair<int, QString>{1, "alpha"}, {2, "hidden"}, {3, "tab\there"}, {4, {}}})
    {
        table->Append();
        table->FieldByName("ID").SetAsInteger(id);
        table->FieldByName("NAME").SetAsString(name);
        table->Post();
    }
    // The shown rows in order are ID 3 ("tab\there"), ID 1 ("alpha") and ID 4 (null name); LABEL
    // reads, for example, "alpha#1".
    ASSERT_EQ(table->RecordCount(), 3);
    for (int row = 0; row < 3; ++row)
        for (const int field : {1, 2})
            EXPECT_EQ(table->ViewString(row, field).toString(), table->ViewText(row, field)) << row << "," << field;
    EXPECT_EQ(table->ViewString(0, 1), QStringLiteral("tab\there"));
    EXPECT_TRUE(table->ViewString(2, 1).isNull()) << "a null text";
    // Only text fields are read in place, so ID, an integer, gives null.
    EXPECT_TRUE(table->ViewString(0, 0).isNull()) << "a whole number";
    EXPECT_TRUE(table->ViewString(3, 1).isNull()) << "past the shown rows";
    EXPECT_TRUE(table->ViewString(0, 3).isNull()) << "past the fields";

    table->First();
    table->Edit();
    table->FieldByName("ID").SetAsInteger(9);
    // Setting ID to 9 reruns the calculation for the edited row before ViewString reads it.
    EXPECT_EQ(table->ViewString(0, 2), QStringLiteral("tab\there#9")) << "the edited row's calculation";
    table->Cancel();
    table->Close();
    EXPECT_TRUE(table->ViewString(0, 1).isNull()) << "a closed table";
}

TEST(TMemData, FilterHidesPostedRowsAndKeepsTheEditedOneUntilPosted)
{
    auto table = MakeTypedTable();
    for (int i = 1; i <= 4; ++i)
        AddRow(*table, i, "r");
    int threshold = 3;
    // The threshold is captured by reference so the test can change it later; a new value takes
    // effect through Refilter.
    table->OnFilterRecord = [&threshold](TMemData& t) { return t.FieldByName("STATUS").AsInteger() < threshold; };
    table->SetFiltered(true);
    // All four rows pass, so none has STATUS 3 or more.
    EXPECT_EQ(table->RecordCount(), 4);

    table->SetRecNo(2);
    table->Edit();
    table->FieldByName("STATUS").SetAsInteger(3);
    EXPECT_EQ(table->RecordCount(), 4) << "the row stays while it is edited";
    table->Post();
    // The post applies the filter and hides ID 2.
    EXPECT_EQ(Column(*table, "ID"), (QStringList{"1", "3", "4"}));
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 3) << "the cursor moves to the following row";

    threshold = 10;
    // Refilter runs the handler again with threshold 10, and all four rows show.
    table->Refilter();
    EXPECT_EQ(table->RecordCount(), 4);
    table->SetFiltered(false);
    threshold = 0;
    EXPECT_EQ(table->RecordCount(), 4) << "no filter while Filtered is off";
}

TEST(TMemData, SortIsStableAndPostedRowsTakeTheirPlace)
{
    auto table = MakeTypedTable();
    // The true flag sorts STATUS descending; false sorts NAME ascending.
    table->SetSortFields({{"STATUS", true}, {"NAME", false}});
    const std::vector<std::pair<int, QString>> rows = {{1, "b"}, {2, "a"}, {3, "b"}, {4, "a"}, {5, "b"}};
    for (const auto& [id, name] : rows)
        AddRow(*table, id, name, id == 5 ? 1 : 0);
    // ID 5 comes first with STATUS 1. The STATUS 0 rows follow by name: "a" gives 2 and 4, "b"
    // gives 1 and 3, with ties kept in the order of adding.
    EXPECT_EQ(Column(*table, "ID"), (QStringList{"5", "2", "4", "1", "3"}));

    ASSERT_TRUE(table->Locate("ID", 4));
    table->Edit();
    table->FieldByName("NAME").SetAsString("c");
    table->Post();
    // Renamed "c", ID 4 goes after the "b" rows to the end, so RecNo becomes 5.
    EXPECT_EQ(Column(*table, "ID"), (QStringList{"5", "2", "1", "3", "4"}));
    EXPECT_EQ(table->RecNo(), 5) << "the cursor moves with its row";

    // Rows added while the controls are disabled are sorted when next looked at.
    table->DisableControls();
    for (int id = 100; id > 90; --id)
        AddRow(*table, id, "a", 2);
    table->EnableControls();
    EXPECT_EQ(Column(*table, "ID").mid(0, 3), (QStringList{"100", "99", "98"}));
    table->SetSortFields({});
    EXPECT_EQ(Column(*table, "ID").mid(0, 3), (QStringList{"1", "2", "3"})) << "back to the order of adding";
}

// Texts changed over and over (their column's storage packed again meanwhile), rows deleted, and a
// filter switched on and off between the changes: every shown row holds its last text, in the sort
// order of the last texts, with the rows the filter takes.
TEST(TMemData, TextsAndTheSortedShownRowsFollowManyChanges)
{
    auto table = MakeTypedTable();
    // NAME ascending; the filter keeps odd IDs.
    table->SetSortFields({{"NAME"}});
    table->OnFilterRecord = [](TMemData& t) { return t.FieldByName("ID").AsInteger() % 2 == 1; };
    std::map<int, QString> model; // ID -> NAME
    for (int id = 1; id <= 40; ++id)
        AddRow(*table, id, model[id] = "start " + QString::number(id));
    // The map walks IDs in ascending order, and stable_sort by name keeps that order among equal
    // names, as the table does for rows added in ID order.
    const auto expected = [&](bool oddOnly) {
        std::vector<std::pair<QString, int>> rows;
        for (const auto& [id, name] : model)
            if (!oddOnly || id % 2 == 1)
                rows.emplace_back(name, id);
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QStringList ids, names;
        for (const auto& [name, id] : rows)
            ids << QString::number(id), names << name;
        return std::pair{ids, names};
    };
    for (int round = 1; round <= 60; ++round)
    {
        // Every third round runs filtered, and even IDs are left alone while the filter hides
        // them.
        const bool filtered = round % 3 == 0;
        table->SetFiltered(filtered);
        // Three IDs per round; round 1, for example, touches 2, 8 and 14.
        for (const int id : {round % 40 + 1, (round * 7) % 40 + 1, (round * 13) % 40 + 1})
        {
            if (!model.count(id) || (filtered && id % 2 == 0))
                continue;
            ASSERT_TRUE(table->Locate("ID", id));
            table->Edit();
            // Lengths from empty (null) to a few hundred characters.
            const QString name = round % 11 == 0 ? QString() : QString(round * id % 300, QChar('a' + id % 26)) + "#";
            table->FieldByName("NAME").SetAsString(name);
            table->Post();
            model[id] = name;
        }
        // Rounds 10 to 60 delete IDs 3, 6, and so on up to 18, whenever Locate finds them.
        if (round % 10 == 0 && table->Locate("ID", round / 10 * 3))
        {
            table->Delete();
            model.erase(round / 10 * 3);
        }
        const auto [ids, names] = expected(filtered);
        // The run stops at the first round whose IDs or names differ from the expected ones.
        ASSERT_EQ(Column(*table, "ID"), ids) << "round " << round;
        ASSERT_EQ(Column(*table, "NAME"), names) << "round " << round;
    }
    table->SetFiltered(false);
    EXPECT_EQ(Column(*table, "ID"), expected(false).first);
}

TEST(TMemData, LocateAndBookmarks)
{
    auto table = MakeTypedTable();
    for (int i = 1; i <= 5; ++i)
        AddRow(*table, i, i % 2 ? "odd" : "even");
    // Locate takes several fields at once, and the text "3" matches the integer ID 3.
    EXPECT_TRUE(table->Locate(QStringList{"NAME", "ID"}, QVariantList{"odd", "3"}));
    EXPECT_EQ(table->RecNo(), 3);
    const TBookmark third = table->GetBookmark();
    EXPECT_FALSE(table->Locate("NAME", "none"));
    EXPECT_EQ(table->RecNo(), 3) << "a failed locate does not move";
    // A value the integer field cannot take makes Locate return false instead of throwing.
    EXPECT_FALSE(table->Locate("ID", "not a number"));

    table->First();
    // ViewRow is zero-based, so RecNo 3 is view row 2.
    EXPECT_EQ(table->ViewRow(third), 2) << "found without moving";
    EXPECT_EQ(table->RecNo(), 1);
    table->SetSortFields({{"NAME"}});
    EXPECT_EQ(table->ViewRow(third), 3) << "even 2, even 4, odd 1, odd 3";
    // ViewBookmark and ViewRow undo each other.
    EXPECT_EQ(table->ViewRow(table->ViewBookmark(0)), 0);
    table->SetSortFields({});
    EXPECT_TRUE(table->GotoBookmark(third));
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 3);
    table->Delete();
    EXPECT_FALSE(table->BookmarkValid(third));
    EXPECT_EQ(table->ViewRow(third), -1);
    // The new row may reuse the deleted row's slot, yet the old bookmark still does not match it.
    AddRow(*table, 6, "reuses the freed slot");
    EXPECT_FALSE(table->BookmarkValid(third)) << "a new row in the old place is another row";
    EXPECT_EQ(table->ViewRow(third), -1);
    EXPECT_FALSE(table->GotoBookmark(third));
}

// Closing and loading drop the rows; the rows after them take the same slots but are other rows.
TEST(TMemData, BookmarksDoNotOutliveTheirRows)
{
    auto table = MakeTypedTable();
    AddRow(*table, 1, "a");
    const TBookmark opened = table->GetBookmark();
    const QByteArray saved = table->SaveToBinary();
    table->Close();
    table->Open();
    AddRow(*table, 1, "a");
    // Close and Open invalidate the bookmarks taken before them.
    EXPECT_FALSE(table->BookmarkValid(opened)) << "reopened";
    const TBookmark reopened = table->GetBookmark();
    ASSERT_TRUE(table->LoadFromBinary(saved));
    EXPECT_FALSE(table->BookmarkValid(reopened)) << "loaded";
    EXPECT_FALSE(table->BookmarkValid(opened)) << "loaded";
    // After a load the cursor is on view row 0.
    EXPECT_EQ(table->ViewRow(table->GetBookmark()), 0);
}

TEST(TMemData, ControlsDisabledNestAndTellOnceAtTheEnd)
{
    // A listener that counts completed resets, inserts, row changes and cursor changes.
    struct TCounter : TMemDataListener
    {
        int resets = 0, inserts = 0, changes = 0, currents = 0;
        void MemDataBeginReset() override {}
        void MemDataEndReset() override { ++resets; }
        void MemDataBeginInsert(int) override {}
        void MemDataEndInsert() override { ++inserts; }
        void MemDataBeginRemove(int) override {}
        void MemDataEndRemove() override {}
        void MemDataBeginMove(int, int) override {}
        void MemDataEndMove() override {}
        void MemDataRowsChanged(int, int) override { ++changes; }
        void MemDataHeaderChanged() override {}
        void MemDataCurrentChanged(int) override { ++currents; }
        void MemDataDestroyed() override {}
    } counter;
    auto table = MakeTypedTable();
    table->AddListener(&counter);
    AddRow(*table, 1, "a");
    // With controls enabled, an append is reported as one insert.
    EXPECT_EQ(counter.inserts, 1);

    table->DisableControls();
    // Disabling twice needs enabling twice, and only the outer EnableControls reports.
    table->DisableControls();
    AddRow(*table, 2, "b");
    table->EnableControls();
    EXPECT_EQ(counter.resets, 0) << "still disabled once";
    table->EnableControls();
    EXPECT_EQ(counter.resets, 1);
    // The row added while disabled arrives as that single reset, not as an insert.
    EXPECT_EQ(counter.inserts, 1);

    // Walking without changing anything tells only where the cursor ended.
    const int currents = counter.currents;
    table->DisableControls();
    table->First();
    table->Next();
    table->EnableControls();
    EXPECT_EQ(counter.resets, 1);
    // Moving without changing anything gives one cursor change and no reset.
    EXPECT_EQ(counter.currents, currents + 1);
    table->RemoveListener(&counter);
}

// ---------------------------------------------------------------------------------------------
// Binary form

std::unique_ptr<TMemData> TableWithEveryValue()
{
    // Four rows: plain values, all nulls, and extremes. The extremes are the int32 minimum and
    // maximum, control characters with a character beyond the basic plane, 300 characters, -1e-300
    // and 1e300, and the datetimes 1899-12-30 plus 1 ms and 9999-12-31 23:59:59.999.
    auto table = MakeTypedTable("mdSource");
    const std::vector<QVariantList> rows = {
        {1, "plain", true, 1.5, Stamp, 0},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        {std::numeric_limits<qint32>::min(), "tab\tcr\rlf\nő ✓ 𝄞", false, -1e-300,
         QDateTime(QDate(1899, 12, 30), QTime(0, 0, 0, 1)), 4},
        {std::numeric_limits<qint32>::max(), QString(300, QChar('x')), false, 1e300,
         QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)), 2},
    };
    for (const QVariantList& values : rows)
    {
        table->Append();
        // Values go by position: ID, NAME, ACTIVE, RATE, STAMP, STATUS.
        for (int i = 0; i < values.size(); ++i)
            table->Field(i).SetValue(values[i]);
        table->Post();
    }
    return table;
}

TEST(TMemDataBinary, RoundTripsEveryTypeWithNulls)
{
    auto source = TableWithEveryValue();
    const QByteArray bytes = source->SaveToBinary();
    auto target = MakeTypedTable("mdTarget");
    // A row the load must replace, not keep.
    AddRow(*target, 99, "replaced");
    QString error;
    ASSERT_TRUE(target->LoadFromBinary(bytes, &error)) << error.toStdString();
    ASSERT_EQ(target->RecordCount(), source->RecordCount());
    for (int row = 0; row < source->RecordCount(); ++row)
        for (int f = 0; f < source->FieldCount(); ++f)
            EXPECT_EQ(target->ViewValue(row, f), source->ViewValue(row, f)) << "row " << row << " field " << f;
    // After a load the cursor is on the first record.
    EXPECT_EQ(target->RecNo(), 1);
    // Saving the loaded table again gives the same bytes.
    EXPECT_EQ(target->SaveToBinary(), bytes);
}

// tests/data/mds/two-rows.bin is written out byte by byte from the form's description: "KMDT",
// version 1, three fields (ID integer, NAME text 10, STAMP date-time), two rows, the second all
// null. Lookup lists ship in this form, so it must keep reading them.
TEST(TMemDataBinary, ReadsTheHandWrittenFileAndWritesItBack)
{
    const QByteArray file = ReadWholeFile(QString(TestPaths::DataDir) + "/mds/two-rows.bin");
    TMemData table("mdCidList");
    QString error;
    ASSERT_TRUE(table.LoadFromBinary(file, &error)) << error.toStdString();
    ASSERT_EQ(table.FieldCount(), 3);
    EXPECT_EQ(table.Field(2).DataType(), TFieldType::DateTime);
    // The size, 10, comes from the file, not from any declaration in the test.
    EXPECT_EQ(table.Field(1).Size(), 10);
    ASSERT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.FieldByName("ID").AsInteger(), 7);
    EXPECT_EQ(table.FieldByName("NAME").AsString(), "hét");
    EXPECT_EQ(table.FieldByName("STAMP").AsDateTime(), QDateTime(QDate(2024, 5, 1), QTime(14, 5, 9)));
    table.Next();
    EXPECT_TRUE(table.FieldByName("ID").IsNull() && table.FieldByName("NAME").IsNull());
    // Writing the table back reproduces the file byte for byte.
    EXPECT_EQ(table.SaveToBinary(), file);
}

TEST(TMemDataBinary, MakesFieldsWhenTheTableHasNone)
{
    auto source = TableWithEveryValue();
    TMemData target("mdFileContent");
    // A table with no fields takes each field's name, type and size from the file.
    ASSERT_TRUE(target.LoadFromBinary(source->SaveToBinary()));
    ASSERT_EQ(target.FieldCount(), source->FieldCount());
    EXPECT_EQ(target.Field(1).FieldName(), "NAME");
    EXPECT_EQ(target.Field(1).DataType(), TFieldType::String);
    EXPECT_EQ(target.Field(1).Size(), 20);
    EXPECT_EQ(target.RecordCount(), 4);
}

TEST(TMemDataBinary, GoesByFieldNameAndLeavesCalculatedFieldsToTheTable)
{
    TMemData source("mdA");
    source.AddField("EXTRA", TFieldType::String, 5);
    source.AddField("B", TFieldType::Integer);
    source.Open();
    source.Append();
    source.FieldByName("EXTRA").SetAsString("gone");
    source.FieldByName("B").SetAsInteger(4);
    source.Post();

    TMemData target("mdB");
    target.AddField("B", TFieldType::Integer);
    target.AddField("MISSING", TFieldType::String, 5);
    target.AddCalculatedField("DOUBLE", TFieldType::Integer);
    target.OnCalcFields = [](TMemData& t) { t.FieldByName("DOUBLE").SetAsInteger(2 * t.FieldByName("B").AsInteger()); };
    // EXTRA exists only in the file and is skipped, MISSING stays null, and DOUBLE is computed
    // after the load as 2 * 4 = 8.
    ASSERT_TRUE(target.LoadFromBinary(source.SaveToBinary()));
    EXPECT_EQ(target.FieldByName("B").AsInteger(), 4);
    EXPECT_TRUE(target.FieldByName("MISSING").IsNull());
    EXPECT_EQ(target.FieldByName("DOUBLE").AsInteger(), 8);

    TMemData wrongType("mdC");
    wrongType.AddField("B", TFieldType::String, 5);
    wrongType.Open();
    QString error;
    // The same name with another type makes the load fail, and the error names "Field B".
    EXPECT_FALSE(wrongType.LoadFromBinary(source.SaveToBinary(), &error));
    EXPECT_TRUE(error.contains("Field B")) << error.toStdString();
}

// Every cut of a good file, and every damaged count, is refused; the table keeps its rows.
TEST(TMemDataBinary, RefusesEveryPrefixAndDamagedCounts)
{
    auto source = TableWithEveryValue();
    const QByteArray good = source->SaveToBinary();
    auto target = MakeTypedTable("mdTarget");
    AddRow(*target, 7, "kept");
    for (qsizetype length = 0; length < good.size(); ++length)
    {
        QString error;
        // Every length from 0 up to one byte short must fail with a message.
        ASSERT_FALSE(target->LoadFromBinary(good.left(length), &error)) << "prefix of " << length;
        ASSERT_FALSE(error.isEmpty());
    }
    EXPECT_FALSE(target->LoadFromBinary(good + '\0')) << "a byte after the last row";
    // A value cut short is named by its row and field.
    QString cut;
    ASSERT_FALSE(target->LoadFromBinary(good.left(good.size() - 1), &cut));
    const QString last = source->Field(source->FieldCount() - 1).FieldName();
    // Rows count from 1, so a cut in the final value names row 4 and the last field.
    EXPECT_TRUE(cut.endsWith(QString("row %1, field %2 of the table file").arg(source->RecordCount()).arg(last)))
        << cut.toStdString();

    // Header: magic 4, version 2, field count 4; the row count follows the field definitions.
    qsizetype rowCountAt = 10;
    for (int f = 0; f < source->FieldCount(); ++f)
        rowCountAt += 2 + source->Field(f).FieldName().toUtf8().size() + 1 + 4;
    struct TDamage
    {
        qsizetype at;
        QByteArray bytes;
    };
    // Counts are little-endian, so 7 is 07 00 00 00; six fields make 7 one too many, and four rows
    // make 5 and 3 off by one. Past the 4-byte row count, the first row begins with ID's flag at
    // +4 and its 4-byte value, then NAME's flag at +9 and its length at +10.
    const std::vector<TDamage> damages = {
        {0, "XMDT"},                                          // magic
        {4, QByteArray("\x02\x00", 2)},                       // version
        {6, QByteArray("\xFF\xFF\xFF\xFF", 4)},               // field count
        {6, QByteArray("\x07\x00\x00\x00", 4)},               // one field more than defined
        {10, QByteArray("\xFF\x7F", 2)},                      // first name length
        {rowCountAt, QByteArray("\xFF\xFF\xFF\x0F", 4)},      // rows
        {rowCountAt, QByteArray("\x05\x00\x00\x00", 4)},      // one row more
        {rowCountAt, QByteArray("\x03\x00\x00\x00", 4)},      // one row fewer
        {rowCountAt + 4, QByteArray("\x02", 1)},              // a null flag
        {rowCountAt + 10, QByteArray("\xFF\xFF\xFF\x7F", 4)}, // the first text's length
    };
    for (const TDamage& damage : damages)
    {
        QByteArray bad = good;
        bad.replace(damage.at, damage.bytes.size(), damage.bytes);
        QString error;
        EXPECT_FALSE(target->LoadFromBinary(bad, &error)) << "damage at " << damage.at;
        EXPECT_FALSE(error.isEmpty());
    }
    // After every refusal, the target still holds its own row.
    EXPECT_EQ(Column(*target, "NAME"), QStringList{"kept"});
}
} // namespace
