/*
 * Tests the tab-separated table format of TDBHelper: saving a TMemData to bytes or a file, loading
 * it back, and the helpers for new rows, clones, identifiers, status resets and copies. Saved
 * bytes are compared with a hand-written fixture and read by a Python script, which pins the
 * format from outside as well as through round trips. A parameterised suite covers loading edge
 * cases, and each failed case must leave the table's earlier rows. The key-value merge at the end
 * reads semicolon-separated lines into a keyed table and records each line's outcome in a
 * recording sink. The fixture forces the C locale for each test, restores the locale it captured,
 * and captures the platform log so that tests can count its entries.
 */
#include "platform/TDBHelper.h"
#include "support/FileMode.h"

#include "platform/MemDataTestSupport.h"
#include "platform/TCodePage.h"
#include "support/ExternalTool.h"
#include "support/QtPrinters.h"
#include "support/TempFolders.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
QString Fixture(const QString& name)
{
    return QString(TestPaths::DataDir) + "/mds/" + name;
}

// Fixed timestamp for the first fixture row; the Python test expects its saved form as the dotted
// date followed by the time.
const QDateTime Stamp(QDate(2024, 5, 1), QTime(14, 5, 9));

// The table of tests/data/mds/types.mds: a hidden field in the middle (no TAB of its own) and a
// hidden last field (a TAB after the last written value).
std::unique_ptr<TMemData> MakeFixtureTable(const QString& name = "mdTypes")
{
    auto table = std::make_unique<TMemData>(name);
    table->AddField("ID", TFieldType::Integer);
    // SECRET is hidden, so a save skips it, with one debug log entry per save, while CopyMemdata
    // still copies it.
    table->AddField("SECRET", TFieldType::String, 10).SetVisible(false);
    table->AddField("NAME", TFieldType::String, 20);
    table->AddField("ACTIVE", TFieldType::Boolean);
    table->AddField("RATE", TFieldType::Float);
    table->AddField("STAMP", TFieldType::DateTime);
    // Hidden last field: every saved line still ends with a TAB after STAMP, which gives the empty
    // trailing value the Python test expects.
    table->AddField("HIDDEN", TFieldType::Integer).SetVisible(false);
    table->Open();
    return table;
}

void FillFixtureRows(TMemData& table)
{
    // Row 2 is all nulls; row 3 holds the smallest int, written as an expression because the
    // literal 2147483648 does not fit an int, and a name with TAB, CR, LF and non-ASCII text; row
    // 4 holds the largest int, an empty string and a large float.
    const std::vector<QVariantList> rows = {
        {1, "not written", "plain", true, 1.5, Stamp, 5},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        {-2147483647 - 1, QVariant(), "tab\tcr\rlf\n Árvíztűrő tükörfúrógép ✓", false, -0.25,
         QDateTime(QDate(2024, 5, 1), QTime(0, 0)), QVariant()},
        {2147483647, QVariant(), QString(), false, 1e20, QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)), 0},
    };
    for (const QVariantList& values : rows)
    {
        table.Append();
        // Values are set by position, so each list must follow the field order of
        // MakeFixtureTable, the two hidden fields included.
        for (int i = 0; i < values.size(); ++i)
            table.Field(i).SetValue(values[i]);
        table.Post();
    }
}

class TDBHelperTest : public testing::Test
{
protected:
    // C locale so that floats save with a decimal point; RoundTripUnderADecimalCommaLocale sets
    // its own locale inside the test.
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    // m_Locale was built with the fixture, before SetUp ran, so it holds the default locale from
    // before the test.
    void TearDown() override { QLocale::setDefault(m_Locale); }

    QString TempFile(const QString& name) const { return m_Folders.Root() + "/" + name; }

    QLocale m_Locale;
    TTempFolders m_Folders;
    TPlatformLogCapture m_Log;
};

TEST_F(TDBHelperTest, SaveGivesTheHandWrittenFile)
{
    auto table = MakeFixtureTable();
    FillFixtureRows(*table);
    // The whole byte string must match, byte-order mark and line ends included.
    EXPECT_EQ(TDBHelper::SaveMemdataToBytes(*table), ReadWholeFile(Fixture("types.mds")));
    // Each hidden field is reported once per save, not once per row.
    EXPECT_EQ(TPlatformLogCapture::Count(PlatformLog::Level::Debug, "SaveMemdataToFile", "Skipped field = SECRET"), 1);
    EXPECT_EQ(TPlatformLogCapture::Count(PlatformLog::Level::Debug, "SaveMemdataToFile", "Skipped field = HIDDEN"), 1);
}

// Save, load into a fresh table, save again: the same bytes, and the same values.
TEST_F(TDBHelperTest, LoadAndSaveAgainGivesTheSameBytes)
{
    const QByteArray golden = ReadWholeFile(Fixture("types.mds"));
    auto loaded = MakeFixtureTable("mdLoaded");
    QString error;
    // An empty exceptions list, so every known column is loaded.
    ASSERT_TRUE(TDBHelper::LoadMemdataFromFile(*loaded, Fixture("types.mds"), "", &error)) << error.toStdString();
    ASSERT_EQ(loaded->RecordCount(), 4);
    EXPECT_EQ(TDBHelper::SaveMemdataToBytes(*loaded), golden);

    auto original = MakeFixtureTable();
    FillFixtureRows(*original);
    for (const char* name : {"ID", "NAME", "ACTIVE", "RATE", "STAMP"})
        EXPECT_EQ(Column(*loaded, name), Column(*original, name)) << name;
    // RecNo counts from 1, so 2 is the all-null row and 3 the row with the control characters.
    loaded->SetRecNo(2);
    for (int i = 0; i < loaded->FieldCount(); ++i)
        EXPECT_TRUE(loaded->Field(i).IsNull()) << "an empty value loads as null: " << i;
    loaded->SetRecNo(3);
    EXPECT_EQ(loaded->FieldByName("NAME").AsString(), "tab\tcr\rlf\n Árvíztűrő tükörfúrógép ✓");
    EXPECT_EQ(loaded->FieldByName("STAMP").AsDateTime(), QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
}

// Texts come back as they were saved, whether the rows are taken whole or go through a handler: line
// breaks and TABs, characters outside the basic plane, a byte-order mark of their own, spaces.
TEST_F(TDBHelperTest, TextsComeBackAsSaved)
{
    // Each text tests one way the format could lose it: raw control characters, a leading
    // byte-order mark a loader might strip, characters that need surrogate pairs, leading and
    // trailing spaces, and the empty string.
    const QStringList texts = {
        "plain",
        "tab\tcr\rlf\n\r\n",
        QString::fromUtf8("\xEF\xBB\xBF"
                          "a mark first"),
        QString::fromUtf8("\xF0\x9F\x98\x80 outside the basic plane \xF0\x9F\x98\x80"),
        "Árvíztűrő tükörfúrógép ✓",
        "  spaced  ",
        QString(),
    };
    auto table = MakeTypedTable();
    for (int i = 0; i < texts.size(); ++i)
        AddRow(*table, i, texts[i]);
    const QByteArray saved = TDBHelper::SaveMemdataToBytes(*table);
    // Both load paths run: with no OnNewRecord the rows are taken whole, and with an empty handler
    // they are appended one by one.
    for (const bool handler : {false, true})
    {
        auto loaded = MakeTypedTable("mdLoaded");
        if (handler)
            loaded->OnNewRecord = [](TMemData&) {};
        ASSERT_TRUE(TDBHelper::LoadMemdataFromBytes(*loaded, saved, "")) << handler;
        EXPECT_EQ(Column(*loaded, "NAME"), Column(*table, "NAME")) << handler;
        EXPECT_EQ(TDBHelper::SaveMemdataToBytes(*loaded), saved) << handler;
    }
}

TEST_F(TDBHelperTest, RoundTripUnderADecimalCommaLocale)
{
    // This locale uses a decimal comma, and the saved file follows the default locale, so 1.5 is
    // written as 1,5.
    QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
    auto table = MakeFixtureTable();
    FillFixtureRows(*table);
    table->Append();
    // One third shows how many digits are written: the expected text has 15 significant digits.
    table->FieldByName("RATE").SetAsFloat(1.0 / 3.0);
    table->Post();
    const QByteArray saved = TDBHelper::SaveMemdataToBytes(*table);
    EXPECT_TRUE(saved.contains("\t1,5\t"));
    EXPECT_TRUE(saved.contains("\t0,333333333333333\t"));
    auto loaded = MakeFixtureTable("mdLoaded");
    ASSERT_TRUE(TDBHelper::LoadMemdataFromBytes(*loaded, saved, ""));
    EXPECT_EQ(TDBHelper::SaveMemdataToBytes(*loaded), saved);
}

// Python's own UTF-8 and line handling reads the file as written: a byte-order mark, CR LF after
// every line, the same number of values on every line, characters 5, 6 and 7 for TAB, CR and LF.
TEST_F(TDBHelperTest, PythonReadsTheSavedFile)
{
    auto table = MakeFixtureTable();
    FillFixtureRows(*table);
    const QString fileName = TempFile("types.mds");
    ASSERT_TRUE(TDBHelper::SaveMemdataToFile(*table, fileName));
    // Raw string literal: the escapes are Python's, so the script checks the file's own bytes
    // rather than text that Qt decoded.
    const char* script = R"(
import json, sys
data = open(sys.argv[1], 'rb').read()
assert data.startswith(b'\xef\xbb\xbf'), 'no byte-order mark'
text = data[3:].decode('utf-8')
assert text.endswith('\r\n'), 'last line not ended'
lines = text[:-2].split('\r\n')
assert all('\n' not in l and '\r' not in l for l in lines), 'bare line break'
rows = [l.split('\t') for l in lines]
assert len(set(len(r) for r in rows)) == 1, 'ragged lines'
decode = lambda v: v.replace('\x05', '\t').replace('\x06', '\r').replace('\x07', '\n')
print(json.dumps([[decode(v) for v in r] for r in rows]))
)";
    const TToolResult result = RunPython(script, {fileName});
    ASSERT_TRUE(result.Ok()) << result.errors.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(result.output).array();
    ASSERT_EQ(rows.size(), 5);
    // The header names only the visible fields, and the hidden last field still leaves an empty
    // value after STAMP.
    EXPECT_EQ(rows[0].toArray().toVariantList(), (QVariantList{"ID", "NAME", "ACTIVE", "RATE", "STAMP", ""}));
    // Booleans are written as True and timestamps as the dotted date and time; the midnight
    // timestamp of row 3 is written as the date alone, as the check on index 4 below shows.
    EXPECT_EQ(rows[1].toArray().toVariantList(),
              (QVariantList{"1", "plain", "True", "1.5", "2024.05.01. 14:05:09", ""}));
    EXPECT_EQ(rows[3].toArray()[1].toString(), "tab\tcr\rlf\n Árvíztűrő tükörfúrógép ✓");
    EXPECT_EQ(rows[3].toArray()[4].toString(), "2024.05.01.");
}

TEST_F(TDBHelperTest, SavedFileIsPrivateAndReplacedWhole)
{
    const QString fileName = TempFile("table.mds");
    // The old content is longer than the new, so a file that was overwritten in place would keep a
    // tail and fail the byte comparison.
    ASSERT_TRUE(WriteTextFile(fileName, "old content that is longer than the new one ......................"));
    // The group and other read bits are not kept: the saved file must come out owner-only.
    QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    auto table = MakeTypedTable();
    AddRow(*table, 1, "a");
    QString error;
    ASSERT_TRUE(TDBHelper::SaveMemdataToFile(*table, fileName, &error)) << error.toStdString();
    EXPECT_EQ(ModeOf(fileName), 0600);
    EXPECT_EQ(ReadWholeFile(fileName), TDBHelper::SaveMemdataToBytes(*table));
    ASSERT_TRUE(table->SaveToBinaryFile(TempFile("table.bin")));
    EXPECT_EQ(ModeOf(TempFile("table.bin")), 0600);

    // A missing folder fails and fills the error text.
    EXPECT_FALSE(TDBHelper::SaveMemdataToFile(*table, TempFile("missing/folder/table.mds"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(TDBHelperTest, OnlyShownRowsAreWrittenInTheirOrder)
{
    auto table = MakeTypedTable();
    for (int i = 1; i <= 5; ++i)
        AddRow(*table, i, QString("n%1").arg(i), i == 2 ? 3 : 0);
    // Rows with STATUS 3 or more are hidden; in this table that is only row 2.
    table->OnFilterRecord = [](TMemData& t) { return t.FieldByName("STATUS").AsInteger() < 3; };
    table->SetFiltered(true);
    table->SetSortFields({{"ID", true}});
    // Row 3 of the filtered, sorted view is ID 3; it is left in edit state, so the save must post
    // it before writing.
    table->SetRecNo(3);
    table->Edit();
    table->FieldByName("NAME").SetAsString("pending");
    const QByteArray saved = TDBHelper::SaveMemdataToBytes(*table);
    // mid(3) drops the three-byte byte-order mark before the text is split.
    const QStringList lines = QString::fromUtf8(saved.mid(3)).split("\r\n");
    ASSERT_EQ(lines.size(), 6); // header, four rows, the empty piece after the last CR LF
    EXPECT_TRUE(lines[1].startsWith("5\tn5\t"));
    EXPECT_TRUE(lines[3].startsWith("3\tpending\t")) << "a pending edit is posted first";
    EXPECT_TRUE(lines[4].startsWith("1\t"));
    EXPECT_EQ(table->State(), TDataSetState::Browse);
    EXPECT_EQ(table->RecNo(), 3) << "the cursor stays";
}

// One loading edge case: the input text, the exceptions list, the expected result, and the ID and
// RATE columns afterwards as text, where an empty RATE means null.
struct TLoadCase
{
    const char* name;
    QByteArray text; // after the byte-order mark
    const char* exceptions;
    bool ok;
    QStringList ids;   // ID column afterwards
    QStringList rates; // RATE column afterwards
};

// Gives gtest the case name instead of a dump of its bytes.
void PrintTo(const TLoadCase& c, std::ostream* out)
{
    *out << c.name;
}

class TLoadEdgeTest : public TDBHelperTest, public testing::WithParamInterface<TLoadCase>
{
};

// Shared header line; the values after it are TAB-separated in this column order, so "1\t\t\t2.5"
// puts 2.5 in RATE.
const QByteArray Header = "ID\tNAME\tACTIVE\tRATE\tSTAMP\tSTATUS\r\n";

// The table starts with rows "7" (RATE 7) and "8"; a failed load must leave them.
INSTANTIATE_TEST_SUITE_P(
    Edges, TLoadEdgeTest,
    testing::Values(
        TLoadCase{"header_only_empties_the_table", Header, "", true, {}, {}},
        TLoadCase{"comma_and_point_both_decimal",
                  Header + "1\t\t\t1,5\r\n2\t\t\t1.5\r\n",
                  "",
                  true,
                  {"1", "2"},
                  {"1.5", "1.5"}},
        TLoadCase{
            "excepted_field_keeps_its_default", Header + "1\t\t\t2.5\r\n", "DEV:UCFG.MAC,RATE", true, {"1"}, {"9.5"}},
        TLoadCase{"exception_names_are_exact", Header + "1\t\t\t2.5\r\n", "Rate", true, {"1"}, {"2.5"}},
        TLoadCase{"unknown_column_is_passed_over", "ID\tNOSUCH\tRATE\r\n1\tx\t3\r\n", "", true, {"1"}, {"3"}},
        TLoadCase{"short_line_leaves_defaults", Header + "1\r\n2\t\t\t4\r\n", "", true, {"1", "2"}, {"9.5", "4"}},
        TLoadCase{"empty_line_is_skipped", Header + "1\r\n\r\n2\r\n", "", true, {"1", "2"}, {"9.5", "9.5"}},
        TLoadCase{"extra_values_are_ignored", "ID\r\n1\t2\t3\r\n", "", true, {"1"}, {"9.5"}},
        TLoadCase{"line_feeds_alone_end_lines", "ID\tRATE\n1\t2\n", "", true, {"1"}, {"2"}},
        TLoadCase{"empty_float_is_null", "ID\tRATE\r\n1\t\r\n", "", true, {"1"}, {""}},
        TLoadCase{"damaged_integer_fails", Header + "1\r\nx1\r\n", "", false, {"7", "8"}, {"7", "9.5"}},
        TLoadCase{"damaged_boolean_fails", Header + "1\t\tmaybe\r\n", "", false, {"7", "8"}, {"7", "9.5"}},
        TLoadCase{"damaged_date_fails", Header + "1\t\t\t\t05/01/2024\r\n", "", false, {"7", "8"}, {"7", "9.5"}},
        TLoadCase{"not_utf8_fails", Header + "1\tb\xF5r\r\n", "", false, {"7", "8"}, {"7", "9.5"}},
        TLoadCase{
            "not_utf8_in_an_unknown_column_fails", "ID\tNOSUCH\r\n1\tb\xF5r\r\n", "", false, {"7", "8"}, {"7", "9.5"}},
        TLoadCase{"not_utf8_past_the_header_fails", "ID\r\n1\tb\xF5r\r\n", "", false, {"7", "8"}, {"7", "9.5"}},
        TLoadCase{"byte_order_mark_in_a_value_is_kept",
                  Header + "1\t\t\t\xEF\xBB\xBF"
                           "2\r\n",
                  "",
                  false,
                  {"7", "8"},
                  {"7", "9.5"}},
        TLoadCase{"no_header_fails", "", "", false, {"7", "8"}, {"7", "9.5"}}));

TEST_P(TLoadEdgeTest, LoadsOrKeepsTheRows)
{
    const TLoadCase& c = GetParam();
    auto table = MakeTypedTable();
    // Every new row gets RATE 9.5, so a RATE of 9.5 after a load shows that the row's RATE was not
    // read from the text.
    table->OnNewRecord = [](TMemData& t) {
        TDBHelper::InitFieldsOnNewRecord(t);
        t.FieldByName("RATE").SetAsFloat(9.5);
    };
    AddRow(*table, 7, "seven");
    // Row 7 gets RATE 7 after it is added, so the kept rows read 7 and 9.5, unlike any row the
    // cases load.
    table->Edit();
    table->FieldByName("RATE").SetAsFloat(7);
    table->Post();
    AddRow(*table, 8, "eight");

    QString error;
    // Each case's text follows a byte-order mark, so the cases test what comes after it;
    // no_header_fails is the mark alone.
    const bool ok = TDBHelper::LoadMemdataFromBytes(*table, QByteArray("\xEF\xBB\xBF") + c.text, c.exceptions, &error);
    EXPECT_EQ(ok, c.ok) << error.toStdString();
    EXPECT_EQ(Column(*table, "ID"), c.ids);
    EXPECT_EQ(Column(*table, "RATE"), c.rates);
    if (!c.ok)
    {
        EXPECT_FALSE(error.isEmpty());
        // A failure is logged exactly once, and the log never holds the offending values, such as
        // x1 or maybe.
        EXPECT_EQ(TPlatformLogCapture::Count(PlatformLog::Level::Error, "LoadMemdataFromFile", ""), 1);
        EXPECT_FALSE(TPlatformLogCapture::AllText().contains("x1")) << "no value in the log";
        EXPECT_FALSE(TPlatformLogCapture::AllText().contains("maybe"));
    }
}

// A table with no handler to run at a load takes the parsed rows whole: they are the rows, the order,
// the calculated values and the current row that appending them one by one gives (as a table whose
// new-row handler does nothing gets them), whatever its filter and order; no row kept from before.
TEST_F(TDBHelperTest, RowsTakenWholeAreThoseAppendedOneByOne)
{
    struct TCase
    {
        const char* name;
        QByteArray text;
        bool filtered; // rows of STATUS 3 hidden
        bool sorted;   // by NAME
    };
    const TCase cases[] = {
        {"every_type", Header + "1\tone\tTrue\t1,5\t2024.05.01.\t0\r\n2\ttwo\r\n\r\n3\r\n", false, false},
        {"last_row_hidden", Header + "1\ta\r\n2\tb\t\t\t\t3\r\n", true, false},
        {"every_row_hidden", Header + "1\ta\t\t\t\t3\r\n", true, false},
        {"sorted", Header + "1\tc\r\n2\ta\r\n3\tb\r\n", false, true},
        {"sorted_last_hidden", Header + "1\tc\r\n2\ta\r\n3\tb\t\t\t\t3\r\n", true, true},
        {"header_only", Header, true, true},
        {"unknown_column_and_short_line", "NOSUCH\tID\tNAME\r\nx\t5\ty\r\nz\r\n", false, false},
        {"column_twice", "ID\tNAME\tID\r\n1\ta\t2\r\n", false, false},
    };
    // Builds the same table twice; only the empty OnNewRecord, set after the kept row is added,
    // differs, and that switches the load to appending rows one by one.
    const auto make = [](const TCase& c, bool handler) {
        auto table = MakeTypedTable();
        table->Close();
        // The table is closed so that a field can be added; the calculated LABEL checks that rows
        // taken whole still go through OnCalcFields.
        table->AddCalculatedField("LABEL", TFieldType::String, 30);
        table->Open();
        table->OnCalcFields = [](TMemData& t) {
            t.FieldByName("LABEL").SetAsString(t.FieldByName("NAME").AsString() + "/" + t.FieldByName("ID").AsString());
        };
        table->OnFilterRecord = [](TMemData& t) { return t.FieldByName("STATUS").AsInteger() != 3; };
        table->SetFiltered(c.filtered);
        if (c.sorted)
            table->SetSortFields({{"NAME"}});
        // A row from before the load, whose bookmark must no longer be valid afterwards.
        AddRow(*table, 9, "kept before");
        if (handler)
            table->OnNewRecord = [](TMemData&) {};
        return table;
    };
    for (const TCase& c : cases)
    {
        auto whole = make(c, false);
        auto oneByOne = make(c, true);
        const TBookmark before = whole->GetBookmark();
        ASSERT_TRUE(TDBHelper::LoadMemdataFromBytes(*whole, c.text, "")) << c.name;
        ASSERT_TRUE(TDBHelper::LoadMemdataFromBytes(*oneByOne, c.text, "")) << c.name;
        ASSERT_EQ(whole->RecordCount(), oneByOne->RecordCount()) << c.name;
        // Compares every visible cell through ViewText, so calculated values and the filter and
        // sort order count as well as the stored values.
        for (int row = 0; row < whole->RecordCount(); ++row)
            for (int field = 0; field < whole->FieldCount(); ++field)
                EXPECT_EQ(whole->ViewText(row, field), oneByOne->ViewText(row, field))
                    << c.name << " row " << row << " field " << field;
        EXPECT_EQ(whole->RecNo(), oneByOne->RecNo()) << c.name;
        EXPECT_EQ(whole->Eof(), oneByOne->Eof()) << c.name;
        EXPECT_EQ(whole->Bof(), oneByOne->Bof()) << c.name;
        EXPECT_EQ(whole->State(), TDataSetState::Browse) << c.name;
        EXPECT_FALSE(whole->BookmarkValid(before)) << c.name << ": a row from before the load";
        // With every row hidden there is no current row to read LABEL from.
        if (!whole->IsEmpty())
        {
            EXPECT_EQ(whole->FieldByName("LABEL").AsString(), oneByOne->FieldByName("LABEL").AsString()) << c.name;
        }
    }
}

TEST_F(TDBHelperTest, DamagedValueErrorNamesFieldAndLine)
{
    auto table = MakeTypedTable();
    QString error;
    ASSERT_FALSE(TDBHelper::LoadMemdataFromBytes(*table, Header + "1\r\n2\r\n3\t\t\tsecret-ish\r\n", "", &error));
    EXPECT_TRUE(error.contains("Line 4")) << error.toStdString();
    EXPECT_TRUE(error.contains("RATE")) << error.toStdString();
    // The message names the line and the field but never repeats the value.
    EXPECT_FALSE(error.contains("secret-ish"));
}

TEST_F(TDBHelperTest, UnknownColumnIsLoggedAsWarning)
{
    auto table = MakeTypedTable("mdWarn");
    ASSERT_TRUE(TDBHelper::LoadMemdataFromBytes(*table, "ID\tNOSUCH\r\n1\tx\r\n", ""));
    EXPECT_EQ(TPlatformLogCapture::Count(PlatformLog::Level::Warning, "LoadMemdataFromFile",
                                         "Field NOSUCH not found in mdWarn"),
              1);
}

TEST_F(TDBHelperTest, MissingFileChangesNothing)
{
    auto table = MakeTypedTable();
    AddRow(*table, 1, "kept");
    QString error;
    // A missing file is not an error: the rows stay and nothing is logged.
    EXPECT_TRUE(TDBHelper::LoadMemdataFromFile(*table, TempFile("none.mds"), "", &error));
    EXPECT_EQ(Column(*table, "NAME"), QStringList{"kept"});
    EXPECT_TRUE(TPlatformLogCapture::Lines().empty());
}

// Values go through the table's handlers; a handler that fails part-way gives the old rows back.
TEST_F(TDBHelperTest, HandlersRunAndAFailingOneKeepsTheOldRows)
{
    auto table = MakeTypedTable();
    QStringList changes;
    // Throws for the value boom, so the second load fails on its second row after row 3 has
    // already been set.
    table->FieldByName("NAME").OnChange = [&](TMemField& f) {
        if (f.AsString() == "boom")
            throw EMemDataError("refused by the handler");
        changes << f.AsString();
    };
    AddRow(*table, 1, "old");
    // Drops the change recorded by AddRow, so only the load's changes are counted.
    changes.clear();
    ASSERT_TRUE(TDBHelper::LoadMemdataFromBytes(*table, "ID\tNAME\r\n1\ta\r\n2\tb\r\n", ""));
    EXPECT_EQ(changes, (QStringList{"a", "b"}));

    QString error;
    EXPECT_FALSE(TDBHelper::LoadMemdataFromBytes(*table, "ID\tNAME\r\n3\tc\r\n4\tboom\r\n", "", &error));
    EXPECT_TRUE(error.contains("refused by the handler"));
    // The rows of the first load remain: no row of the failed load is kept, and the table is back
    // in browse state.
    EXPECT_EQ(Column(*table, "NAME"), (QStringList{"a", "b"}));
    EXPECT_EQ(table->State(), TDataSetState::Browse);
}

TEST_F(TDBHelperTest, LoadingGivesOneResetToAnAttachedView)
{
    // Counts resets apart from every other kind of change, so a load that inserted rows one by one
    // would show up in other.
    struct TResets : TMemDataListener
    {
        int begins = 0, ends = 0, other = 0;
        void MemDataBeginReset() override { ++begins; }
        void MemDataEndReset() override { ++ends; }
        void MemDataBeginInsert(int) override { ++other; }
        void MemDataEndInsert() override {}
        void MemDataBeginRemove(int) override { ++other; }
        void MemDataEndRemove() override {}
        void MemDataBeginMove(int, int) override { ++other; }
        void MemDataEndMove() override {}
        void MemDataRowsChanged(int, int) override { ++other; }
        void MemDataHeaderChanged() override {}
        void MemDataCurrentChanged(int) override {}
        void MemDataDestroyed() override {}
    } view;
    auto table = MakeFixtureTable();
    FillFixtureRows(*table);
    table->AddListener(&view);
    ASSERT_TRUE(TDBHelper::LoadMemdataFromFile(*table, Fixture("types.mds"), ""));
    EXPECT_EQ(view.begins, 1);
    EXPECT_EQ(view.ends, 1);
    EXPECT_EQ(view.other, 0);
    table->RemoveListener(&view);
}

TEST_F(TDBHelperTest, NewRowDefaultsAndClone)
{
    auto table = MakeTypedTable();
    table->Close();
    // The table is closed so that fields can be added: a calculated one, and UID and FROM.MODULE,
    // which the clone checks below treat differently from plain fields.
    table->AddCalculatedField("CALC", TFieldType::Integer);
    table->AddField("UID", TFieldType::String, 10);
    table->AddField("FROM.MODULE", TFieldType::Boolean);
    table->OnNewRecord = [](TMemData& t) { TDBHelper::InitFieldsOnNewRecord(t); };
    table->Open();
    table->Append();
    // InitFieldsOnNewRecord gives zero for integers, an empty string for strings and false for
    // booleans, and leaves floats and timestamps null.
    EXPECT_EQ(table->FieldByName("ID").Value(), QVariant(0));
    EXPECT_EQ(table->FieldByName("NAME").AsString(), "");
    EXPECT_EQ(table->FieldByName("ACTIVE").Value(), QVariant(false));
    EXPECT_TRUE(table->FieldByName("RATE").IsNull());
    EXPECT_TRUE(table->FieldByName("STAMP").IsNull());
    table->FieldByName("ID").SetAsInteger(4);
    table->FieldByName("NAME").SetAsString("source");
    table->FieldByName("RATE").SetAsFloat(2.5);
    table->FieldByName("UID").SetAsString("AAAAAAAAAA");
    table->FieldByName("FROM.MODULE").SetAsBoolean(true);
    table->Post();

    // The clone leaves the table in insert state with the copied values, STATUS ssNew, FROM.MODULE
    // false and a UID that differs from the source's.
    TDBHelper::CloneRecord(*table);
    EXPECT_EQ(table->State(), TDataSetState::Insert);
    EXPECT_EQ(table->FieldByName("NAME").AsString(), "source");
    EXPECT_DOUBLE_EQ(table->FieldByName("RATE").AsFloat(), 2.5);
    EXPECT_EQ(table->FieldByName("STATUS").AsInteger(), ssNew);
    EXPECT_FALSE(table->FieldByName("FROM.MODULE").AsBoolean());
    EXPECT_NE(table->FieldByName("UID").AsString(), "AAAAAAAAAA");
    table->Post();
    EXPECT_EQ(table->RecordCount(), 2);
}

TEST_F(TDBHelperTest, IdentifiersAreTenHexDigits)
{
    // Ten upper-case hex digits; all 200 draws must differ.
    const QRegularExpression hex("^[0-9A-F]{10}$");
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i)
    {
        const QString id = TDBHelper::GetNewGuidAsIdentifier();
        EXPECT_TRUE(hex.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST_F(TDBHelperTest, ResetOperationStatusAfterAWrite)
{
    auto table = MakeTypedTable("mdShemas");
    // Rows with STATUS 0 to 4 and IDs 1 to 5.
    for (int status = 0; status <= 4; ++status)
        AddRow(*table, status + 1, "r", status);
    // The filter handler is set but switched off, so the reset must switch it on itself.
    table->OnFilterRecord = [](TMemData& t) { return t.FieldByName("STATUS").AsInteger() < 3; };
    ASSERT_FALSE(table->Filtered());
    // The remembered row is RecNo 3, which is ID 3.
    table->SetRecNo(3);
    TDBHelper::ResetOperationStatus(*table);
    EXPECT_TRUE(table->Filtered()) << "the filter is switched on, whatever it was";
    EXPECT_EQ(table->FieldByName("ID").AsInteger(), 3) << "back on the remembered row";
    table->SetFiltered(false);
    // Rows of STATUS 1 and 2 are reset to 0, the row of STATUS 3 (ID 4) is removed, and STATUS 4
    // is left as it is.
    EXPECT_EQ(Column(*table, "STATUS"), (QStringList{"0", "0", "0", "4"}));
    EXPECT_EQ(Column(*table, "ID"), (QStringList{"1", "2", "3", "5"}));
    EXPECT_EQ(
        TPlatformLogCapture::Count(PlatformLog::Level::Debug, "ResetOperationStatus (dmBase)", "MemData = mdShemas"),
        1);
}

TEST_F(TDBHelperTest, CopyMemdataReplacesTheTarget)
{
    // The two tables have different names, so the copy is compared by content alone.
    auto source = MakeFixtureTable("mdModuleProperties");
    FillFixtureRows(*source);
    auto target = MakeFixtureTable("mdModulePropertiesMirror");
    // A row already in the target, which the copy must remove.
    target->Append();
    target->FieldByName("ID").SetAsInteger(42);
    target->Post();
    ASSERT_TRUE(TDBHelper::CopyMemdata(*source, *target));
    EXPECT_EQ(TDBHelper::SaveMemdataToBytes(*target), TDBHelper::SaveMemdataToBytes(*source));
    target->First();
    EXPECT_EQ(target->FieldByName("SECRET").AsString(), "not written") << "hidden fields are copied too";
}

// ---------------------------------------------------------------------------------------------
// Key-value merge

class TRecordingImportLog : public TImportLogSink
{
public:
    struct TEntry
    {
        QString information;
        TImportLogType type;
        QString logText;
    };
    // Stores every entry in order, so tests can check each line's type and text.
    void AddToImportLog(const QString& information, TImportLogType type, const QString& logText) override
    {
        entries.push_back({information, type, logText});
    }
    void AddSummaryToImportLog() override { ++summaries; }

    std::vector<TEntry> entries;
    int summaries = 0;
};

// A keyed table with A and C at STATUS 0 and B at STATUS 1; each row starts with VALUE v plus its
// key in lower case and COUNT 1.
class TKeyValueTest : public TDBHelperTest
{
protected:
    void SetUp() override
    {
        TDBHelperTest::SetUp();
        m_Table = std::make_unique<TMemData>("mdCodes");
        m_Table->AddField("KEY", TFieldType::String, 10);
        m_Table->AddField("VALUE", TFieldType::String, 20);
        m_Table->AddField("COUNT", TFieldType::Integer);
        m_Table->AddField("STATUS", TFieldType::Integer);
        m_Table->OnNewRecord = [](TMemData& t) { TDBHelper::InitFieldsOnNewRecord(t); };
        m_Table->Open();
        for (const auto& [key, status] : std::vector<std::pair<QString, int>>{{"A", 0}, {"B", 1}, {"C", 0}})
        {
            m_Table->Append();
            m_Table->FieldByName("KEY").SetAsString(key);
            m_Table->FieldByName("VALUE").SetAsString("v" + key.toLower());
            m_Table->FieldByName("COUNT").SetAsInteger(1);
            m_Table->FieldByName("STATUS").SetAsInteger(status);
            m_Table->Post();
        }
    }

    // Writes the content to a file and merges it into the table; FileLevelResults shows the
    // file-level results: 0 for a file read or missing, 1 for a path that is not a readable file,
    // 2 when a field of the infos or the row limit refuses the file.
    int Merge(const QByteArray& content)
    {
        const QString fileName = TempFile("codes.csv");
        EXPECT_TRUE(WriteTextFile(fileName, content));
        return TDBHelper::LoadMemdataFromKeyValueFile(*m_Table, fileName, "KEY", m_Infos, m_Log);
    }

    // Gives VALUE/COUNT/STATUS of the row with that key, or missing.
    QString Row(const QString& key)
    {
        if (!m_Table->Locate("KEY", key))
            return "missing";
        return m_Table->FieldByName("VALUE").AsString() + "/" + m_Table->FieldByName("COUNT").AsString() + "/" +
               m_Table->FieldByName("STATUS").AsString();
    }

    std::unique_ptr<TMemData> m_Table;
    // VALUE is read from column 1 and COUNT from column 2, each checked against its pattern; the
    // key comes from column 0.
    TFieldInfos m_Infos = {{"VALUE", 1, "^[a-z]+$"}, {"COUNT", 2, "^[0-9]+$"}};
    TRecordingImportLog m_Log;
};

TEST_F(TKeyValueTest, MergesLineByLine)
{
    const int result = Merge("key;value;count\r\n"
                             "A;va;1\r\n"      // 1 unchanged
                             "A;changed;2\r\n" // 2 read from the module: becomes modified
                             "B;new;5\r\n"     // 3 added here: stays new
                             "C;BAD;9\r\n"     // 4 refused by the pattern: nothing changes
                             "D;fresh;3\r\n"   // 5 appended
                             ";x;1\r\n"        // 6 no key
                             "C;short\r\n"     // 7 no value for COUNT
                             "E;x2;1\r\n");    // 8 refused: the row is not added
    // The result is 0 even though lines were refused: errors in single lines go to the import log,
    // not to the result.
    EXPECT_EQ(result, 0);
    // A row at STATUS 0 that changes becomes 2, a changed row at STATUS 1 stays 1, and an appended
    // row gets 1.
    EXPECT_EQ(Row("A"), "changed/2/2");
    EXPECT_EQ(Row("B"), "new/5/1");
    EXPECT_EQ(Row("C"), "vc/1/0");
    EXPECT_EQ(Row("D"), "fresh/3/1");
    EXPECT_EQ(Row("E"), "missing");

    // Each entry holds the line number, counted from the first data line, and the raw line.
    const std::vector<std::pair<TImportLogType, QString>> expected = {
        {iltDefault, "Ismétlődő adat, nem változott: #1 | A;va;1"},
        {iltWarning, "Ismétlődő adat, módosítva: #2 | A;changed;2"},
        {iltWarning, "Ismétlődő adat, módosítva: #3 | B;new;5"},
        {iltError, "Hibás sor: #4 | C;BAD;9"},
        {iltDefault, "Importált adat: #5 | D;fresh;3"},
        {iltError, "Hibás sor: #6 | ;x;1"},
        {iltError, "Hibás sor: #7 | C;short"},
        {iltError, "Hibás sor: #8 | E;x2;1"},
    };
    ASSERT_EQ(m_Log.entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(m_Log.entries[i].type, expected[i].first) << i;
        EXPECT_EQ(m_Log.entries[i].information, expected[i].second) << i;
        // The raw line goes only into the information text, never into logText.
        EXPECT_FALSE(m_Log.entries[i].logText.contains('|')) << "the line stays out of the log";
    }
    EXPECT_EQ(m_Log.summaries, 1);
    // The platform log names the line, the field and the pattern but never the refused value.
    EXPECT_FALSE(TPlatformLogCapture::AllText().contains("BAD"));
    EXPECT_EQ(TPlatformLogCapture::Count(PlatformLog::Level::Debug, "LoadMemdataFromKeyValueFile",
                                         "Regular expression is not match: #4 | VALUE | ^[a-z]+$"),
              1);
}

TEST_F(TKeyValueTest, FallsBackToTheCodePage)
{
    ASSERT_TRUE(TCodePage::SetCodePage("windows-1250"));
    // The value is not valid UTF-8, so the merge decodes it with the code page instead.
    EXPECT_EQ(Merge("key;value;count\r\nA;b\xF5r;1\r\n"), 0);
    ASSERT_EQ(m_Log.entries.size(), 1u);
    EXPECT_EQ(m_Log.entries[0].type, iltError) << "\"bőr\" is decoded, then refused by the pattern";
    EXPECT_TRUE(m_Log.entries[0].information.endsWith("A;bőr;1"));
}

TEST_F(TKeyValueTest, FileLevelResults)
{
    // A missing file returns 0 and logs nothing, not even a summary.
    EXPECT_EQ(TDBHelper::LoadMemdataFromKeyValueFile(*m_Table, TempFile("none.csv"), "KEY", m_Infos, m_Log), 0);
    EXPECT_TRUE(m_Log.entries.empty());
    EXPECT_EQ(m_Log.summaries, 0);

    // A folder where the file should be gives 1.
    ASSERT_TRUE(QDir().mkpath(TempFile("folder.csv")));
    EXPECT_EQ(TDBHelper::LoadMemdataFromKeyValueFile(*m_Table, TempFile("folder.csv"), "KEY", m_Infos, m_Log), 1);

    // An unknown field in the infos gives 2 and merges no line, so A keeps its first values.
    m_Infos.push_back({"NOSUCH", 1, "."});
    EXPECT_EQ(Merge("key;value\r\nA;x\r\n"), 2);
    EXPECT_EQ(Row("A"), "va/1/0");
}

// A file with more lines than the table may have rows is refused before any line is merged: the
// table stays as it was and the import log shows one refused line.
TEST_F(TKeyValueTest, FileOverTheRowLimitChangesNothing)
{
    TInputLimits limits;
    // A limit of 2 rows, although the table already holds 3.
    limits.MaxRows = 2;
    const QString fileName = TempFile("codes.csv");
    ASSERT_TRUE(WriteTextFile(fileName, "key;value;count\r\nA;x;2\r\nD;d;1\r\n"));
    // Two data lines are within the limit, so they merge even though the table ends with four
    // rows: the file's lines are checked, not the table's final size.
    EXPECT_EQ(TDBHelper::LoadMemdataFromKeyValueFile(*m_Table, fileName, "KEY", m_Infos, m_Log, limits), 0);
    ASSERT_EQ(m_Table->RecordCount(), 4);
    const QString merged = Row("A");
    // Only value and count are checked, since the row's status is not what this test is about.
    EXPECT_TRUE(merged.startsWith("x/2/")) << merged.toStdString();
    m_Log.entries.clear();

    // Three data lines, the last with no line end, are over the limit of 2.
    ASSERT_TRUE(WriteTextFile(fileName, "key;value;count\r\nA;y;3\r\nE;e;1\r\nF;f;1"));
    EXPECT_EQ(TDBHelper::LoadMemdataFromKeyValueFile(*m_Table, fileName, "KEY", m_Infos, m_Log, limits), 2);
    EXPECT_EQ(Row("A"), merged);
    EXPECT_EQ(Row("E"), "missing");
    EXPECT_EQ(m_Table->RecordCount(), 4);
    // One error entry stands for the whole refused file, and the platform log states the line
    // count against the limit.
    ASSERT_EQ(m_Log.entries.size(), 1u);
    EXPECT_EQ(m_Log.entries[0].type, iltError);
    EXPECT_EQ(TPlatformLogCapture::Count(PlatformLog::Level::Error, "LoadMemdataFromKeyValueFile",
                                         "The table mdCodes has 3 rows, more than the limit of 2"),
              1);
}
} // namespace
