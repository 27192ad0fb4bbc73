// The table writer's change lines, the row states after a write, and the reader of table replies.

#include "data/RowState.h"
#include "data/TTableReply.h"
#include "data/TTableWriter.h"

#include "platform/TDBHelper.h"
#include "support/QtPrinters.h"
#include "support/TLogCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A table shaped like the module's tables: STATUS, a key sent only when a row is added (tag 2),
// exchanged fields (tag 1) of every type, a derived field (tag 0).
struct TRowValues
{
    int status;
    QString name;
    QString pr1;
    QVariant active;
    QVariant count;
};

std::unique_ptr<TMemData> MakeTable(const QList<TRowValues>& rows)
{
    auto table = std::make_unique<TMemData>("mdShemas");
    table->AddField("STATUS", TFieldType::Integer);
    table->AddField("NAME", TFieldType::String, 20, 2);
    table->AddField("PR1", TFieldType::String, 8, 1);
    table->AddField("ACTIVE", TFieldType::Boolean, 0, 1);
    table->AddField("PR1_CAPTION", TFieldType::String, 50, 0);
    table->AddField("COUNT", TFieldType::Integer, 0, 1);
    table->OnNewRecord = [](TMemData& t) { TDBHelper::InitFieldsOnNewRecord(t); };
    table->Open();
    for (const TRowValues& row : rows)
    {
        table->Append();
        table->FieldByName("STATUS").SetAsInteger(row.status);
        table->FieldByName("NAME").SetAsString(row.name);
        table->FieldByName("PR1").SetAsString(row.pr1);
        table->FieldByName("ACTIVE").SetValue(row.active);
        table->FieldByName("COUNT").SetValue(row.count);
        table->FieldByName("PR1_CAPTION").SetAsString("caption");
        table->Post();
    }
    RowState::UseViewRule(*table);
    return table;
}

// One row in each state, and a row with a null Boolean.
std::unique_ptr<TMemData> EveryState()
{
    return MakeTable({
        {0, "Same", "m1,1", true, 1},
        {1, "New", "m2,0", true, 5},
        {2, "Mod", "c1,1", false, QVariant()},
        {3, "Gone", "m3,1", true, 2},
        {4, "Skip", "m4,1", true, 3},
        {1, "NullBool", "", QVariant(), 0},
    });
}

// The lines with byte 03 shown as "|".
QStringList Readable(const QStringList& lines)
{
    QStringList shown;
    for (QString line : lines)
        shown.append(line.replace(QChar(3), '|'));
    return shown;
}

QStringList AllRows(TMemData& table)
{
    const bool filtered = table.Filtered();
    table.SetFiltered(false);
    QStringList rows;
    for (table.First(); !table.Eof(); table.Next())
        rows << table.FieldByName("NAME").AsString() + ":" + table.FieldByName("STATUS").AsString();
    table.SetFiltered(filtered);
    return rows;
}

const QString AddNew = "ADD|<name=New><pr1=m2,0><active=1><count=5>";
const QString AddNullBool = "ADD|<name=NullBool><pr1=><active=0><count=0>";
const QString ModMod = "MOD|<name=Mod>|<pr1=c1,1><active=0><count=>";
const QString DelGone = "DEL|<name=Gone>";

struct TModeCase
{
    const char* title;
    TWriteMode mode;
    bool import;
    QStringList lines;
};

class TableWriterModeTest : public testing::TestWithParam<TModeCase>
{
};

TEST_P(TableWriterModeTest, GoldenLines)
{
    const TModeCase& c = GetParam();
    auto table = EveryState();
    table->Locate("NAME", "Mod");
    TTableChanges changes = TableWriter::Build(*table, "NAME", c.mode, c.import);
    EXPECT_FALSE(changes.Refused);
    EXPECT_EQ(Readable(changes.Lines), c.lines);
    EXPECT_EQ(changes.Rows.size(), size_t(changes.Lines.size()));
    // The walk leaves the table as it found it: filtered, on the same row, views on.
    EXPECT_TRUE(table->Filtered());
    EXPECT_EQ(table->FieldByName("NAME").AsString(), "Mod");
    EXPECT_FALSE(table->ControlsDisabled());
    EXPECT_EQ(table->RecordCount(), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TableWriterModeTest,
    testing::Values(TModeCase{"All", wmAll, false, {AddNew, ModMod, DelGone, AddNullBool}},
                    TModeCase{"New", wmNew, false, {AddNew, AddNullBool}},
                    TModeCase{"Modify", wmModify, false, {ModMod}},
                    TModeCase{"NewAndMod", wnNewAndMod, false, {AddNew, ModMod, AddNullBool}},
                    TModeCase{"Delete", wmDelete, false, {DelGone}},
                    // The module's tables were emptied: every row it should hold is added, nothing deleted.
                    TModeCase{"ImportAll",
                              wmAll,
                              true,
                              {"ADD|<name=Same><pr1=m1,1><active=1><count=1>", AddNew,
                               "ADD|<name=Mod><pr1=c1,1><active=0><count=>", AddNullBool}},
                    TModeCase{"ImportDelete", wmDelete, true, {}}, TModeCase{"ImportModify", wmModify, true, {}}),
    [](const testing::TestParamInfo<TModeCase>& info) { return std::string(info.param.title); });

TEST(TableWriterTest, TableWithoutChangesGivesNoLines)
{
    auto table = MakeTable({{0, "A", "m1,1", true, 1}, {4, "B", "m1,1", true, 1}});
    const TTableChanges changes = TableWriter::Build(*table, "NAME", wmAll, false);
    EXPECT_FALSE(changes.Refused);
    EXPECT_TRUE(changes.Lines.isEmpty());
}

// A pending edit is posted first, so the user's last entry is sent.
TEST(TableWriterTest, PendingEditIsPostedAndSent)
{
    auto table = MakeTable({{0, "A", "m1,1", true, 1}});
    table->First();
    table->Edit();
    table->FieldByName("PR1").SetAsString("m2,1");
    table->FieldByName("STATUS").SetAsInteger(2);
    const TTableChanges changes = TableWriter::Build(*table, "NAME", wmAll, false);
    EXPECT_EQ(Readable(changes.Lines), QStringList{"MOD|<name=A>|<pr1=m2,1><active=1><count=1>"});
    EXPECT_FALSE(table->Editing());
}

// The access points are named by the name the module knows ("SSID.BACKUP"), sent as "ssid"; once the
// module took the change, that name follows the new one.
TEST(TableWriterTest, BackupKeyNamesTheRowByItsOldNameAndFollowsTheNewOneWhenDone)
{
    TMemData table("mdAPList");
    table.AddField("STATUS", TFieldType::Integer);
    table.AddField("SSID", TFieldType::String, 32, 1);
    table.AddField("SSID.BACKUP", TFieldType::String, 32, 0);
    table.AddField("PRIO", TFieldType::Integer, 0, 1);
    table.Open();
    table.Append();
    table.FieldByName("STATUS").SetAsInteger(2);
    table.FieldByName("SSID").SetAsString("Office-5G");
    table.FieldByName("SSID.BACKUP").SetAsString("Office");
    table.FieldByName("PRIO").SetAsInteger(1);
    table.Post();
    RowState::UseViewRule(table);

    EXPECT_EQ(TableWriter::KeyName("SSID.BACKUP"), "ssid");
    const TTableChanges changes = TableWriter::Build(table, "SSID.BACKUP", wmAll, false);
    EXPECT_EQ(Readable(changes.Lines), QStringList{"MOD|<ssid=Office>|<ssid=Office-5G><prio=1>"});

    TableWriter::MarkDone(table, changes.Rows, "SSID.BACKUP");
    table.First();
    EXPECT_EQ(table.FieldByName("STATUS").AsInteger(), 0);
    EXPECT_EQ(table.FieldByName("SSID.BACKUP").AsString(), "Office-5G");
    EXPECT_EQ(Readable(TableWriter::Build(table, "SSID.BACKUP", wmAll, false).Lines), QStringList());
}

TEST(TableWriterTest, MarkDoneRemovesDeletedRowsAndResetsOnlyTheRowsTheModuleTook)
{
    auto table = EveryState();
    const TTableChanges changes = TableWriter::Build(*table, "NAME", wmAll, false);
    ASSERT_EQ(changes.Rows.size(), 4u);
    // The module took the first two lines (ADD New, MOD Mod) before it failed.
    TableWriter::MarkDone(*table, {changes.Rows[0], changes.Rows[1]}, "NAME");
    EXPECT_EQ(AllRows(*table), (QStringList{"Same:0", "New:0", "Mod:0", "Gone:3", "Skip:4", "NullBool:1"}));
    EXPECT_EQ(Readable(TableWriter::Build(*table, "NAME", wmAll, false).Lines), (QStringList{DelGone, AddNullBool}));

    TableWriter::MarkDone(*table, changes.Rows, "NAME");
    EXPECT_EQ(AllRows(*table), (QStringList{"Same:0", "New:0", "Mod:0", "Skip:4", "NullBool:0"}));
    EXPECT_TRUE(table->Filtered());
}

TEST(TableWriterTest, DropDeletedAfterAnImportWrite)
{
    auto table = EveryState();
    TableWriter::DropDeleted(*table);
    EXPECT_EQ(AllRows(*table), (QStringList{"Same:0", "New:1", "Mod:2", "Skip:4", "NullBool:1"}));
}

// ---------------------------------------------------------------------------------------------
// Refusals: nothing of the table is sent, the rows keep their states, the field is named.

struct TRefusalCase
{
    const char* title;
    QList<TRowValues> rows;
    bool import;
    QString field;
    bool keyRefused;
    QString key; // the row's key as the message may show it
    int row;     // the row's place among those not deleted; 0 for a deleted row
};

class TableWriterRefusalTest : public testing::TestWithParam<TRefusalCase>
{
};

TEST_P(TableWriterRefusalTest, NothingIsSent)
{
    const TRefusalCase& c = GetParam();
    auto table = MakeTable(c.rows);
    const QStringList before = AllRows(*table);
    const TTableChanges changes = TableWriter::Build(*table, "NAME", wmAll, c.import);
    EXPECT_TRUE(changes.Refused);
    EXPECT_TRUE(changes.Lines.isEmpty());
    EXPECT_TRUE(changes.Rows.empty());
    EXPECT_EQ(changes.RefusedField, c.field);
    EXPECT_EQ(changes.KeyRefused, c.keyRefused);
    EXPECT_EQ(changes.RefusedKey, c.key);
    EXPECT_EQ(changes.RefusedRow, c.row);
    EXPECT_FALSE(changes.Reason.isEmpty());
    // The reason names the fault, never the value.
    for (const TRowValues& row : c.rows)
    {
        if (row.pr1.size() > 3)
        {
            EXPECT_FALSE(changes.Reason.contains(row.pr1)) << changes.Reason.toStdString();
        }
    }
    EXPECT_EQ(AllRows(*table), before);
    EXPECT_TRUE(table->Filtered());
}

const QVariant T = true;

INSTANTIATE_TEST_SUITE_P(
    Values, TableWriterRefusalTest,
    testing::Values(
        TRefusalCase{"CarriageReturn", {{1, "A", "m1\rREM:FRESET=1", T, 1}}, false, "PR1", false, "A", 1},
        TRefusalCase{"LineFeed", {{2, "A", "m1\nX", T, 1}}, false, "PR1", false, "A", 1},
        TRefusalCase{"Etx", {{1, "A", QString("m1") + QChar(3), T, 1}}, false, "PR1", false, "A", 1},
        TRefusalCase{"LessThan", {{1, "A", "m1<x", T, 1}}, false, "PR1", false, "A", 1},
        TRefusalCase{"GreaterThan", {{2, "A", "m1>x", T, 1}}, false, "PR1", false, "A", 1},
        TRefusalCase{"KeyValueOfAnAddition", {{1, "A>B", "m1", T, 1}}, false, "NAME", false, "", 1},
        TRefusalCase{"KeyValueOfADeletion", {{3, "A\rB", "m1", T, 1}}, false, "NAME", false, "", 0},
        // The first faulty row refuses the whole table, even after rows that were fine.
        TRefusalCase{"AfterGoodRows", {{1, "A", "m1,1", T, 1}, {2, "B", "m2<", T, 1}}, false, "PR1", false, "B", 2},
        TRefusalCase{"ImportedRowWithLineFeed", {{0, "A", "x\ny", T, 1}}, true, "PR1", false, "A", 1},
        TRefusalCase{"EmptyKeyOfAModification", {{2, "", "m1", T, 1}}, false, "NAME", true, "", 1},
        TRefusalCase{"EmptyKeyOfADeletion", {{3, "", "m1", T, 1}}, false, "NAME", true, "", 0},
        // The module would change or delete every row with that key.
        TRefusalCase{"ModificationKeySharedWithARowAsRead",
                     {{2, "A", "m1", T, 1}, {0, "A", "m2", T, 1}},
                     false,
                     "NAME",
                     true,
                     "A",
                     1},
        // A new row before the deleted one is added first: the deletion would find two rows.
        TRefusalCase{"DeletionKeySharedWithAnEarlierNewRow",
                     {{1, "A", "m1", T, 1}, {3, "A", "m2", T, 1}},
                     false,
                     "NAME",
                     true,
                     "A",
                     0},
        // Two rows the module would hold under one key could never be changed one by one.
        TRefusalCase{
            "AdditionKeySharedWithANewRow", {{1, "A", "m1", T, 1}, {1, "A", "m2", T, 1}}, false, "NAME", true, "A", 1},
        TRefusalCase{"AdditionKeySharedWithARowAsRead",
                     {{0, "A", "m1", T, 1}, {1, "A", "m2", T, 1}},
                     false,
                     "NAME",
                     true,
                     "A",
                     2},
        TRefusalCase{"AdditionKeySharedWithAModifiedRow",
                     {{1, "A", "m1", T, 1}, {2, "A", "m2", T, 1}},
                     false,
                     "NAME",
                     true,
                     "A",
                     1},
        TRefusalCase{
            "ImportedRowsSharingAKey", {{0, "A", "m1", T, 1}, {2, "A", "m2", T, 1}}, true, "NAME", true, "A", 1}),
    [](const testing::TestParamInfo<TRefusalCase>& info) { return std::string(info.param.title); });

// Two deleted rows of one key delete what the module has under it once; a new row may share the key
// of a skipped one, and of a deleted one whose deletion goes first.
TEST(TableWriterTest, SharedKeysThatChangeNothingElseAreSent)
{
    struct TCase
    {
        const char* title;
        QList<TRowValues> rows;
        bool import;
        QStringList lines;
    };
    const TCase cases[] = {
        {"two deletions", {{3, "A", "m1", T, 1}, {3, "A", "m1", T, 1}}, false, {"DEL|<name=A>", "DEL|<name=A>"}},
        {"new row beside a skipped one",
         {{4, "B", "", T, 1}, {1, "B", "m1", T, 1}},
         false,
         {"ADD|<name=B><pr1=m1><active=1><count=1>"}},
        {"deleted, then added again",
         {{0, "C", "m1", T, 1}, {3, "B", "m1", T, 1}, {1, "B", "m2", T, 2}},
         false,
         {"DEL|<name=B>", "ADD|<name=B><pr1=m2><active=1><count=2>"}},
        // The module's tables were emptied: the deleted row is not sent, the new one is added.
        {"deleted, then added again, imported",
         {{3, "B", "m1", T, 1}, {1, "B", "m2", T, 2}},
         true,
         {"ADD|<name=B><pr1=m2><active=1><count=2>"}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.title);
        auto table = MakeTable(c.rows);
        const TTableChanges changes = TableWriter::Build(*table, "NAME", wmAll, c.import);
        EXPECT_FALSE(changes.Refused) << changes.Reason.toStdString();
        EXPECT_EQ(Readable(changes.Lines), c.lines);
        // Once the module took them, the new row is the only one of its key and can be changed.
        TableWriter::MarkDone(*table, changes.Rows, "NAME");
        if (c.import)
            TableWriter::DropDeleted(*table);
        table->SetFiltered(false);
        for (table->First(); !table->Eof(); table->Next())
            if (table->FieldByName("STATUS").AsInteger() == ssNone)
            {
                table->Edit();
                table->FieldByName("STATUS").SetAsInteger(ssModified);
                table->Post();
            }
        const TTableChanges next = TableWriter::Build(*table, "NAME", wmAll, false);
        EXPECT_FALSE(next.Refused) << next.Reason.toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// Table replies

TEST(TableReplyTest, RowsDropTheIndexAndTheTextAfterTheLastLineEnd)
{
    const QString reply = "<0><Scheme A><m1,1><>\r<7><B><m2,0><c1,1>\r";
    EXPECT_EQ(TableReply::Rows(reply), (QList<QStringList>{{"Scheme A", "m1,1", ""}, {"B", "m2,0", "c1,1"}}));
    EXPECT_EQ(TableReply::Rows(QString()), QList<QStringList>());
    EXPECT_EQ(TableReply::Rows("<0><A>"), QList<QStringList>()); // no line end: no row
    // Records of the event lists are split at ">" with every "<" removed.
    EXPECT_EQ(TableReply::Records("<12><2024-05-01 10:00><Alarm>\r"),
              (QList<QStringList>{{"2024-05-01 10:00", "Alarm", ""}}));
}

TEST(TableReplyTest, FillReplacesTheRowsAsReadAndSkipsValuesTheFieldCannotTake)
{
    TLogCapture log;
    auto table = MakeTable({{1, "Old", "", T, 1}});
    const int rows = TableReply::Fill(*table, TableReply::Rows("<0><A><m1,1><1><3>\r<1><B><m2,0><x><abc><extra>\r"),
                                      {"NAME", "PR1", "ACTIVE", "COUNT"}, "RefreshTest (dmTest)");
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(AllRows(*table), (QStringList{"A:0", "B:0"}));
    table->Last();
    EXPECT_EQ(table->FieldByName("PR1").AsString(), "m2,0");
    EXPECT_EQ(table->FieldByName("COUNT").AsInteger(), 0); // "abc" left out
    EXPECT_EQ(log.Count("RefreshTest (dmTest)", "mdShemas.COUNT of reply row 2"), 1);
    EXPECT_EQ(log.Count("RefreshTest (dmTest)", "abc"), 0);
    table->First();
    EXPECT_EQ(table->FieldByName("NAME").AsString(), "A");
    EXPECT_TRUE(table->FieldByName("ACTIVE").AsBoolean()); // the module's "1"
    EXPECT_EQ(TableReply::Fill(*table, TableReply::Rows("<0><A><m1,1><0>\r<1><B><m1,1><True>\r"),
                               {"NAME", "PR1", "ACTIVE"}, "RefreshTest (dmTest)"),
              2);
    table->First();
    EXPECT_FALSE(table->FieldByName("ACTIVE").AsBoolean());
    table->Next();
    EXPECT_TRUE(table->FieldByName("ACTIVE").AsBoolean());
    EXPECT_FALSE(table->ControlsDisabled());
}
} // namespace
