// Tables from outside past the input limits: the ".mds" text and the binary form are refused before
// a row is built, with the table and the limit named, and the table keeps the rows it had. A few
// kibibytes of archive that unpack to a million rows are refused under the default limits.

#include "platform/TDBHelper.h"
#include "platform/TInputLimits.h"
#include "platform/TMemData.h"
#include "platform/TZipArchive.h"

#include "platform/MemDataTestSupport.h"
#include "support/QtPrinters.h"
#include "support/TempFolders.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace
{
const QByteArray Password = "Lm3Qx8Vt1Rz6Kp4Wc9Nd";

// A table of text columns C1..Cn holding rows rows; every value "v".
std::unique_ptr<TMemData> SourceTable(int rows, int columns)
{
    auto table = std::make_unique<TMemData>("mdSource");
    for (int c = 1; c <= columns; ++c)
        table->AddField("C" + QString::number(c), TFieldType::String, 10);
    table->Open();
    for (int r = 0; r < rows; ++r)
    {
        table->Append();
        for (int c = 0; c < columns; ++c)
            table->Field(c).SetAsString("v");
        table->Post();
    }
    return table;
}

// The target of a load: the same columns, one row "kept", and a count of the rows the load builds
// (a text row comes in through OnNewRecord, a binary row through OnCalcFields). Its calculated
// field is a column too: it takes a value in every row.
struct TTarget
{
    explicit TTarget(int columns)
    {
        for (int c = 1; c <= columns; ++c)
            table.AddField("C" + QString::number(c), TFieldType::String, 10);
        table.AddCalculatedField("BUILT", TFieldType::Integer);
        table.Open();
        table.Append();
        table.Field(0).SetAsString("kept");
        table.Post();
        table.OnNewRecord = [this](TMemData&) { ++built; };
        table.OnCalcFields = [this](TMemData&) { ++built; };
    }
    TMemData table{"mdTarget"};
    int built = 0;
};

enum class TForm
{
    Text,
    Binary,
};

class TTableLimitsTest : public testing::TestWithParam<TForm>
{
protected:
    bool Load(TTarget& target, TMemData& source, const TInputLimits& limits, QString* error)
    {
        if (GetParam() == TForm::Text)
            return TDBHelper::LoadMemdataFromBytes(target.table, TDBHelper::SaveMemdataToBytes(source), QString(),
                                                   error, limits);
        return target.table.LoadFromBinary(source.SaveToBinary(), limits, error);
    }

    TPlatformLogCapture m_Log;
};
} // namespace

// Up to each limit a table loads; one past it the load is refused before any row is built, the
// error names the table and the limit, and the table keeps its row. Rows, columns and values
// (rows times columns) are each limited.
TEST_P(TTableLimitsTest, TablesPastALimitAreRefusedBeforeAnyRowIsBuilt)
{
    TInputLimits limits;
    limits.MaxRows = 5;
    limits.MaxColumns = 4;
    limits.MaxCells = 12;
    struct TCase
    {
        const char* what;
        int rows;
        int columns;       // of the target, its calculated field included
        const char* error; // nullptr: loads
    };
    const TCase cases[] = {
        {"rows at the limit", 5, 2, nullptr},
        {"a row more", 6, 2, "The table mdTarget has 6 rows, more than the limit of 5"},
        {"columns at the limit", 3, 4, nullptr},
        {"a column more", 2, 5, "The table mdTarget has 5 columns, more than the limit of 4"},
        {"values at the limit", 4, 3, nullptr},
        {"values past the limit", 4, 4,
         "The table mdTarget has 16 values (4 rows of 4 columns), more than the limit of 12"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto source = SourceTable(c.rows, c.columns - 1);
        TTarget target(c.columns - 1);
        target.built = 0;
        QString error;
        const bool loaded = Load(target, *source, limits, &error);
        if (!c.error)
        {
            EXPECT_TRUE(loaded) << error.toStdString();
            EXPECT_EQ(target.table.RecordCount(), c.rows);
            continue;
        }
        EXPECT_FALSE(loaded);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(target.built, 0);
        ASSERT_EQ(target.table.RecordCount(), 1);
        EXPECT_EQ(Column(target.table, "C1"), QStringList{"kept"});
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, TTableLimitsTest, testing::Values(TForm::Text, TForm::Binary),
                         [](const testing::TestParamInfo<TForm>& info) {
                             return info.param == TForm::Text ? "Text" : "Binary";
                         });

// Empty lines of a text make no rows and are not counted as rows.
TEST(TTableLimits, EmptyLinesOfATextAreNoRows)
{
    TInputLimits limits;
    limits.MaxRows = 2;
    TTarget target(1);
    QString error;
    EXPECT_TRUE(
        TDBHelper::LoadMemdataFromBytes(target.table, "C1\r\na\r\n\r\n\n\r\nb\r\n\r\n", QString(), &error, limits))
        << error.toStdString();
    EXPECT_EQ(Column(target.table, "C1"), (QStringList{"a", "b"}));
    EXPECT_FALSE(TDBHelper::LoadMemdataFromBytes(target.table, "C1\na\n\nb\nc", QString(), &error, limits));
    EXPECT_EQ(error, "The table mdTarget has 3 rows, more than the limit of 2");
}

// Under the default limits: an archive of a few kibibytes whose table text unpacks to a million
// rows, and a binary table file of a few megabytes whose one-byte rows number three million, are
// refused without building their rows.
TEST(TTableLimits, SmallFilesThatHoldMillionsOfRowsAreRefused)
{
    TTempFolders folders;
    const TInputLimits defaults;
    const QString rowLimit = "more than the limit of " + QString::number(defaults.MaxRows);

    // The text: every row one value.
    const QString archive = folders.Root() + "/registry.mm3ex";
    QByteArray text = "\xEF\xBB\xBF"
                      "C1\r\n";
    text += QByteArray("x\r\n").repeated(1000000);
    ASSERT_TRUE(TZipArchive(archive, Password).Save({{"Module.mds", text}}));
    EXPECT_LT(QFileInfo(archive).size(), 16 * 1024);
    QList<TZipEntry> entries;
    TZipArchive zip(archive, Password);
    ASSERT_TRUE(zip.Load({"Module.mds"}, entries)) << zip.ErrorText().toStdString();
    ASSERT_EQ(entries.size(), 1);
    {
        TTarget target(1);
        target.built = 0;
        QString error;
        EXPECT_FALSE(TDBHelper::LoadMemdataFromBytes(target.table, entries[0].Data, QString(), &error));
        EXPECT_EQ(error, "The table mdTarget has 1000000 rows, " + rowLimit);
        EXPECT_EQ(target.built, 0);
        ASSERT_EQ(target.table.RecordCount(), 1);
        EXPECT_EQ(Column(target.table, "C1"), QStringList{"kept"});
    }

    // The binary form: one field, and every row only the flag of a null value.
    TMemData one("mdOne");
    one.AddField("C1", TFieldType::String, 10);
    one.Open();
    QByteArray binary = one.SaveToBinary();
    binary.chop(4);
    const quint32 rows = 3000000;
    for (int shift = 0; shift < 32; shift += 8)
        binary.append(static_cast<char>((rows >> shift) & 0xFF));
    binary.append(QByteArray(rows, '\0'));
    const QString fileName = folders.Root() + "/modules.mmd";
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(binary) == binary.size());
    }
    TTarget target(1);
    target.built = 0;
    QString error;
    EXPECT_FALSE(target.table.LoadFromBinaryFile(fileName, &error));
    EXPECT_TRUE(error.endsWith("The table mdTarget has 3000000 rows, " + rowLimit)) << error.toStdString();
    EXPECT_EQ(target.built, 0);
    ASSERT_EQ(target.table.RecordCount(), 1);
    EXPECT_EQ(Column(target.table, "C1"), QStringList{"kept"});
}
