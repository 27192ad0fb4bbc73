/*
 * Exercises the editing helpers the data modules share: RowState posts and deletes rows by STATUS,
 * TNameHelper tracks which record holds each name, TdmImportLog collects import entries and
 * summaries, and UiLink routes messages to whatever user interface is present. MakeEditableTable
 * builds a table with a name and a STATUS column, and AllRows reads it back as name:status. Each
 * test builds its own table or module, so no state carries between tests.
 */
#include "data/RowState.h"
#include "data/TNameHelper.h"
#include "data/TUiLink.h"
#include "data/TdmImportLog.h"

#include "platform/TDBHelper.h"
#include "support/QtPrinters.h"
#include "support/TLogCapture.h"
#include "support/TRecordingUiLink.h"
#include "support/TempFolders.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// An editable table as the data modules keep them: STATUS, a name, the view rule.
std::unique_ptr<TMemData> MakeEditableTable(const std::vector<std::pair<QString, int>>& rows, bool viewRule = true)
{
    auto table = std::make_unique<TMemData>("mdEvents");
    table->AddField("STATUS", TFieldType::Integer);
    table->AddField("NAME", TFieldType::String, 31, 1);
    // New records get their field defaults through TDBHelper, so a row appended without a STATUS
    // still gets one from that helper.
    table->OnNewRecord = [](TMemData& t) { TDBHelper::InitFieldsOnNewRecord(t); };
    table->Open();
    for (const auto& [name, status] : rows)
    {
        table->Append();
        table->FieldByName("NAME").SetAsString(name);
        table->FieldByName("STATUS").SetAsInteger(status);
        table->Post();
    }
    // Passing false leaves rows of every state visible, which is how the name helper test shows
    // that state 3 is skipped by the helper itself.
    if (viewRule)
        RowState::UseViewRule(*table);
    return table;
}

QStringList AllRows(TMemData& table)
{
    // The filter is lifted so rows hidden by the view rule are listed too, then put back as it
    // was, so tests can see deleted rows and later calls still see the filtered view.
    const bool filtered = table.Filtered();
    table.SetFiltered(false);
    QStringList rows;
    table.First();
    while (!table.Eof())
    {
        rows << table.FieldByName("NAME").AsString() + ":" + table.FieldByName("STATUS").AsString();
        table.Next();
    }
    table.SetFiltered(filtered);
    return rows;
}

// ---------------------------------------------------------------------------------------------
// Row states

struct TPostCase
{
    int before;
    TRecordStatus given;
    int after;
};

// Each case starts from one row in state before, edits it, posts it with given and expects after.
class TPostRowTest : public testing::TestWithParam<TPostCase>
{
};

// A row keeps state 1 whatever the dialog posts it with; every other state takes the given one.
INSTANTIATE_TEST_SUITE_P(States, TPostRowTest,
                         testing::Values(TPostCase{0, ssModified, 2}, TPostCase{1, ssModified, 1},
                                         TPostCase{2, ssModified, 2}, TPostCase{0, ssNew, 1}, TPostCase{1, ssNew, 1},
                                         TPostCase{2, ssNew, 1}));

TEST_P(TPostRowTest, SetsTheStateUnlessNew)
{
    auto table = MakeEditableTable({{"a", GetParam().before}});
    table->Edit();
    table->FieldByName("NAME").SetAsString("edited");
    RowState::PostRow(*table, GetParam().given);
    EXPECT_EQ(table->State(), TDataSetState::Browse);
    EXPECT_EQ(AllRows(*table), QStringList{"edited:" + QString::number(GetParam().after)});
}

TEST(RowState, AppendedRowIsPostedAsNew)
{
    auto table = MakeEditableTable({});
    table->Append();
    table->FieldByName("NAME").SetAsString("added");
    RowState::PostRow(*table, ssNew);
    EXPECT_EQ(AllRows(*table), QStringList{"added:1"});
    // Once posted, the table is browsing, so this call has nothing to post and the row keeps state
    // 1.
    RowState::PostRow(*table, ssModified); // nothing edited: nothing happens
    EXPECT_EQ(AllRows(*table), QStringList{"added:1"});
}

// A row the module has is marked 3 and hidden; a row it never had (state 1) is removed outright,
// so no deletion is ever sent for it.
TEST(RowState, DeleteMarksOrRemoves)
{
    auto table = MakeEditableTable({{"read", 0}, {"added", 1}, {"changed", 2}});
    ASSERT_TRUE(table->Locate("NAME", "added"));
    RowState::DeleteRow(*table);
    EXPECT_EQ(AllRows(*table), (QStringList{"read:0", "changed:2"}));

    ASSERT_TRUE(table->Locate("NAME", "read"));
    RowState::DeleteRow(*table);
    ASSERT_TRUE(table->Locate("NAME", "changed"));
    RowState::DeleteRow(*table);
    EXPECT_EQ(table->RecordCount(), 0) << "the view rule hides deleted rows";
    EXPECT_EQ(AllRows(*table), (QStringList{"read:3", "changed:3"}));

    // The appended row is still being inserted, so DeleteRow cancels it and the table keeps only
    // the two marked rows.
    table->Append();
    table->FieldByName("NAME").SetAsString("never posted");
    RowState::DeleteRow(*table);
    EXPECT_EQ(AllRows(*table), (QStringList{"read:3", "changed:3"}));
    RowState::DeleteRow(*table); // an empty view: nothing to delete
    EXPECT_EQ(AllRows(*table), (QStringList{"read:3", "changed:3"}));
}

// ---------------------------------------------------------------------------------------------
// Name helper

TEST(TNameHelper, ADeletedRowDoesNotCount)
{
    // x is record 1 in state 0 and record 2 in state 3. Init records only the live row, so x
    // counts as unique only for record 1.
    auto table = MakeEditableTable({{"x", 0}, {"x", 3}}, false);
    TNameHelper names;
    names.Init(*table, "NAME");
    EXPECT_TRUE(names.IsUnique("x", 1));
    EXPECT_FALSE(names.IsUnique("x", 2));
}

TEST(TNameHelper, TheLaterOfTwoLiveRowsWins)
{
    // Records are numbered 1 to 6: dup is at 2 and 5, c at 4, and gone (state 4) is hidden by the
    // view rule. Moving the cursor to 3 first checks that Init puts it back afterwards.
    auto table = MakeEditableTable({{"a", 0}, {"dup", 0}, {"b", 1}, {"c", 2}, {"dup", 0}, {"gone", 4}});
    table->SetRecNo(3);
    TNameHelper names;
    names.Init(*table, "NAME");
    // Of the two dup rows the later one, record 5, is recorded, so the name is unique only for
    // that record.
    EXPECT_TRUE(names.IsUnique("dup", 5));
    EXPECT_FALSE(names.IsUnique("dup", 2));
    EXPECT_TRUE(names.IsUnique("Dup", 2)) << "names compare exactly";
    EXPECT_TRUE(names.IsUnique("gone", 1)) << "hidden rows are not recorded";
    EXPECT_EQ(table->RecNo(), 3) << "the cursor is left where it was";
    int recNo = 0;
    EXPECT_TRUE(names.GetRecno("c", &recNo));
    EXPECT_EQ(recNo, 4);
}

TEST(TNameHelper, CountsAndAppends)
{
    TNameHelper names;
    auto empty = MakeEditableTable({});
    names.Init(*empty, "NAME");
    EXPECT_TRUE(names.IsUnique("anything", 7));
    // Asking twice shows that asking about an unknown name does not register it.
    EXPECT_EQ(names.GetCount("new"), 0);
    EXPECT_EQ(names.GetCount("new"), 0) << "an unknown name stores nothing";
    names.Append("new", 3);
    EXPECT_FALSE(names.IsUnique("new", 4));
    // After Append the count climbs by one on each call, 2 and then 3. The next Append moves the
    // name to record 4 but keeps the counter, so the next call gives 5.
    EXPECT_EQ(names.GetCount("new"), 2);
    EXPECT_EQ(names.GetCount("new"), 3);
    names.Append("new", 4);
    EXPECT_TRUE(names.IsUnique("new", 4));
    EXPECT_EQ(names.GetCount("new"), 5);
    names.Clear();
    int recNo = 0;
    EXPECT_FALSE(names.GetRecno("new", &recNo));
}

// ---------------------------------------------------------------------------------------------
// Import log

class TdmImportLogTest : public testing::Test
{
protected:
    QStringList Entries()
    {
        QStringList entries;
        TMemData& log = m_Module.mdImportLog;
        log.First();
        while (!log.Eof())
        {
            entries << log.FieldByName("TYPE").AsString() + " " + log.FieldByName("INFORMATION").AsString();
            log.Next();
        }
        return entries;
    }

    // Members are built in declaration order, so the log capture exists before the module and
    // outlives it.
    TTempFolders m_Folders;
    TLogCapture m_Log;
    TdmImportLog m_Module;
};

TEST_F(TdmImportLogTest, SummaryCountsWhatCameBefore)
{
    m_Module.Init();
    m_Module.AddToImportLog("first", iltDefault);
    m_Module.AddToImportLog("second", iltDefault);
    m_Module.AddToImportLog("doubtful", iltWarning);
    m_Module.AddSummaryToImportLog();
    EXPECT_EQ(m_Module.SuccessCount(), 2);
    EXPECT_EQ(m_Module.WarningCount(), 1);
    EXPECT_EQ(m_Module.ErrorCount(), 0) << "the summary entry itself counts nothing";
    EXPECT_EQ(Entries().last(), "3 Sikeres: 2, Figyelmeztetés: 1, Hiba: 0, ");
    m_Module.AddToImportLog("broken", iltError);
    // The second summary counts every entry since Init, not only those after the first summary: 2
    // successes, 1 warning, 1 error.
    m_Module.AddSummaryToImportLog();
    EXPECT_EQ(Entries().last(), "3 Sikeres: 2, Figyelmeztetés: 1, Hiba: 1, ");

    // Init clears both the entries and the counters.
    m_Module.Init();
    EXPECT_TRUE(Entries().isEmpty());
    EXPECT_EQ(m_Module.SuccessCount() + m_Module.WarningCount() + m_Module.ErrorCount(), 0);
}

TEST_F(TdmImportLogTest, EntriesAreStampedStoredWholeAndLogged)
{
    const QString longText = QString("x").repeated(150);
    m_Module.AddToImportLog(longText, iltWarning);
    // The third argument is the text that goes to the log, so the detail after the bar is kept in
    // the table only.
    m_Module.AddToImportLog("Hibás sor: #4 | 123;secret value", iltError, "Hibás sor: #4");
    TMemData& log = m_Module.mdImportLog;
    log.First();
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(log.FieldByName("TIMESTAMP").AsString()).hasMatch());
    EXPECT_EQ(log.FieldByName("INFORMATION").AsString(), longText) << "the size limits editors only";
    EXPECT_EQ(m_Log.Count("AddToImportLog (dmImportLog)", "iltWarning: " + longText), 1);
    EXPECT_EQ(m_Log.Count("AddToImportLog (dmImportLog)", "iltError: Hibás sor: #4"), 1);
    EXPECT_EQ(m_Log.Count("", "secret value"), 0);
}

TEST_F(TdmImportLogTest, LocalizeGivesTheFourTypes)
{
    m_Module.Localize();
    // Calling Localize twice must not double the type rows: exactly four captions are expected.
    m_Module.Localize();
    TMemData& types = m_Module.mdImportLogTypes;
    QStringList captions;
    types.First();
    while (!types.Eof())
    {
        captions << types.FieldByName("VALUE").AsString() + "=" + types.FieldByName("CAPTION").AsString();
        types.Next();
    }
    EXPECT_EQ(captions, (QStringList{"0=Információ", "1=Hiba", "2=Figyelmeztetés", "3=Összesítés"}));
}

// A key-value merge reports into the module; the summary closes it.
TEST_F(TdmImportLogTest, TakesTheLinesOfAKeyValueMerge)
{
    auto table = std::make_unique<TMemData>("mdCodes");
    table->AddField("KEY", TFieldType::String, 10);
    table->AddField("STATUS", TFieldType::Integer);
    table->Open();
    const QString fileName = m_Folders.Root() + "/codes.csv";
    // The file has a header line, then A and B, then a line whose key column is empty. The empty
    // key fails the pattern, giving 2 successes and 1 error, and the merge still returns 0.
    ASSERT_TRUE(WriteTextFile(fileName, "key\r\nA\r\nB\r\n;\r\n"));
    m_Module.Init();
    EXPECT_EQ(TDBHelper::LoadMemdataFromKeyValueFile(*table, fileName, "KEY", {{"KEY", 0, "^[A-Z]$"}}, m_Module), 0);
    EXPECT_EQ(m_Module.SuccessCount(), 2);
    EXPECT_EQ(m_Module.ErrorCount(), 1);
    EXPECT_EQ(Entries().last(), "3 Sikeres: 2, Figyelmeztetés: 0, Hiba: 1, ");
}

// ---------------------------------------------------------------------------------------------
// The calls up to the user interface

TEST(TUiLink, WithoutWindowsQuestionsReadAsNo)
{
    TLogCapture log;
    // With no user interface registered, questions answer No and errors answer Cancel, and the
    // error text is written to the log.
    EXPECT_EQ(UiLink().ShowQuestion("Biztosan?"), MessageResultNo);
    EXPECT_EQ(UiLink().ShowError("Baj van"), MessageResultCancel);
    EXPECT_EQ(log.Count("ShowError (UiLink)", "Baj van"), 1);
    {
        // While this recording interface exists it takes the calls, answering from its answers
        // list and recording each message.
        TRecordingUiLink ui;
        ui.answers = {MessageResultYes};
        EXPECT_EQ(UiLink().ShowQuestion("Biztosan?"), MessageResultYes);
        EXPECT_EQ(ui.messages, QStringList{"Question: Biztosan?"});
    }
    // Once the recording interface leaves scope, questions answer No again.
    EXPECT_EQ(UiLink().ShowQuestion("Biztosan?"), MessageResultNo) << "the stand-in is back";
}
} // namespace
