/*
 * Tests the grid CSV export on a QTableView over an in-memory table with five fields, one hidden
 * in the view and one marked not visible. Rows are added with AddRow, exported through SaveGrid,
 * Rows, GridText, Text and Field, and checked either by reading the file back with Python's csv
 * module or against exact bytes. The expected output has captions in the view's visual order, ';'
 * between fields, CRLF after each row, and quotes only around fields holding ';', '"', CR or LF.
 */
#include "ui/widgets/TCsvExport.h"

#include "platform/TMemData.h"
#include "platform/TMemDataModel.h"
#include "support/ExternalTool.h"
#include "ui/widgets/TFieldBinding.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// The file as Python's csv module reads it with ";" between fields, as JSON rows.
QList<QStringList> ReadBackWithPython(const QString& fileName)
{
    // Python's csv reader undoes the quoting and doubled quotes, so each field comes back as its
    // original text; newline='' keeps CR and LF inside quoted fields as written.
    const TToolResult result = RunPython("import csv, json, sys\n"
                                         "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                         "    print(json.dumps(list(csv.reader(f, delimiter=';'))))\n",
                                         {fileName});
    // On failure the output does not parse as JSON, so the loop below yields no rows and the
    // caller's row-count check fails.
    EXPECT_TRUE(result.Ok()) << result.errors.toStdString();
    QList<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(result.output).array())
    {
        QStringList fields;
        for (const QJsonValue& field : row.toArray())
            fields.append(field.toString());
        rows.append(fields);
    }
    return rows;
}

class TCsvExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Table.AddField("ID", TFieldType::Integer).SetDisplayLabel("Sorszám");
        m_Table.AddField("TEXT", TFieldType::String, 200).SetDisplayLabel("Szöveg; leírás");
        m_Table.AddField("HIDDEN", TFieldType::String, 20).SetDisplayLabel("Rejtett");
        m_Table.AddField("ACTIVE", TFieldType::Boolean).SetDisplayLabel("Aktív");
        m_Table.AddField("INTERNAL", TFieldType::String, 20).SetVisible(false);
        m_Table.Open();
        m_Model = new TMemDataModel(&m_Table, &m_View);
        m_View.setModel(m_Model);
        // HIDDEN stays in the model, but its view column is hidden, so the export leaves it out;
        // INTERNAL, set not visible, is absent from the header too.
        m_View.setColumnHidden(m_Model->ColumnOfField("HIDDEN"), true);
    }

    void AddRow(int id, const QString& text, bool active)
    {
        m_Table.Append();
        m_Table.FieldByName("ID").SetAsInteger(id);
        m_Table.FieldByName("TEXT").SetAsString(text);
        m_Table.FieldByName("HIDDEN").SetAsString("secret-ish");
        m_Table.FieldByName("ACTIVE").SetValue(active);
        m_Table.FieldByName("INTERNAL").SetAsString("internal");
        m_Table.Post();
    }

    TMemData m_Table{"mdExport"};
    QTableView m_View;
    TMemDataModel* m_Model = nullptr;
    QTemporaryDir m_Dir;
};

TEST_F(TCsvExportTest, PythonReadsBackTheVisibleCaptionsAndEveryRowWithAwkwardValues)
{
    const QStringList texts = {
        "plain", "semi;colon", "a \"quoted\" word", "two\nlines",   "carriage\r\nreturn",
        "\"",    "",           "  blanks kept  ",   "ékezetes Ő ű", "all; of \"them\"\n at once;",
    };
    // Even indexes are active, so rows 1, 3, 5 and so on export ACTIVE as "1" and the others as
    // "0"; IDs run from 1.
    for (int i = 0; i < texts.size(); ++i)
        AddRow(i + 1, texts.at(i), i % 2 == 0);
    // The order shown counts, not the table's.
    m_View.horizontalHeader()->moveSection(m_Model->ColumnOfField("ACTIVE"), 0);

    const QString fileName = m_Dir.filePath("events.csv");
    QString error;
    ASSERT_TRUE(CsvExport::SaveGrid(m_View, fileName, &error)) << error.toStdString();

    const QList<QStringList> rows = ReadBackWithPython(fileName);
    // One header row plus one per text, 11 for 10 texts, which also shows that the embedded
    // newlines did not split any record.
    ASSERT_EQ(rows.size(), texts.size() + 1);
    EXPECT_EQ(rows.at(0), (QStringList{"Aktív", "Sorszám", "Szöveg; leírás"}));
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(rows.at(i + 1), (QStringList{i % 2 == 0 ? "1" : "0", QString::number(i + 1), texts.at(i)}))
            << "row " << i + 1;
}

TEST_F(TCsvExportTest, OnlyFieldsThatNeedItAreQuoted)
{
    // A comma or a leading blank is written bare; a quote inside is doubled, so say "hi" becomes
    // "say ""hi""" inside outer quotes.
    const struct
    {
        const char* value;
        const char* field;
    } cases[] = {
        {"plain", "plain"},   {"", ""},
        {"a;b", "\"a;b\""},   {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a\nb", "\"a\nb\""}, {"a\rb", "\"a\rb\""},
        {"a,b", "a,b"},       {" lead", " lead"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CsvExport::Field(QString::fromUtf8(c.value)), QByteArray(c.field)) << c.value;
    // Each line ends in CRLF, and only the field containing ';' is quoted.
    EXPECT_EQ(CsvExport::Text({"A", "B"}, {{"1", "x;y"}}), QByteArray("A;B\r\n1;\"x;y\"\r\n"));
}

TEST_F(TCsvExportTest, ALookupColumnExportsTheCaptionItShows)
{
    TMemData lookup("mdLookup");
    lookup.AddField("KEY", TFieldType::Integer);
    lookup.AddField("CAPTION", TFieldType::String, 20);
    lookup.Open();
    lookup.Append();
    lookup.FieldByName("KEY").SetAsInteger(7);
    lookup.FieldByName("CAPTION").SetAsString("hét; 7");
    lookup.Post();
    AddRow(7, "x", false);
    const int column = m_Model->ColumnOfField("ID");
    // The delegate shows key 7 as its caption, so the ID column exports "hét; 7", quoted in the
    // grid text because of its ';'.
    m_View.setItemDelegateForColumn(column, new TLookupColumnDelegate(lookup, "KEY", "CAPTION", &m_View));
    EXPECT_EQ(CsvExport::Rows(m_View), (QList<QStringList>{{"hét; 7", "x", "0"}}));
    EXPECT_TRUE(CsvExport::GridText(m_View).endsWith("\"hét; 7\";x;0\r\n"));
}

TEST_F(TCsvExportTest, AnEmptyGridGivesTheHeaderOnly)
{
    // Only the header line is left, in table order since no section is moved here; the second
    // caption is quoted for its ';'.
    EXPECT_EQ(CsvExport::GridText(m_View), QByteArray("Sorszám;\"Szöveg; leírás\";Aktív\r\n"));
}

TEST_F(TCsvExportTest, AnUnwritableTargetFailsAndLeavesWhatIsThere)
{
    AddRow(1, "one", true);
    QString error;
    EXPECT_FALSE(CsvExport::SaveGrid(m_View, m_Dir.filePath("missing/folder/out.csv"), &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(QDir(m_Dir.path()).mkdir("taken"));
    EXPECT_FALSE(CsvExport::SaveGrid(m_View, m_Dir.filePath("taken"), &error)) << "a folder of that name";
    EXPECT_TRUE(QFileInfo(m_Dir.filePath("taken")).isDir());

    const QString existing = m_Dir.filePath("old.csv");
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old content that is longer than the new one\r\n");
    }
    // The old file is longer than the new content, so the exact comparison below shows the file
    // was truncated, not overwritten in place.
    ASSERT_TRUE(CsvExport::SaveGrid(m_View, existing, &error));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("Sorszám;\"Szöveg; leírás\";Aktív\r\n1;one;1\r\n"));
}
} // namespace
