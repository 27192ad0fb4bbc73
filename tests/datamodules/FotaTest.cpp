// The modem firmware list: its lines, its encodings, a missing file, and the update order's text.

#include "data/TdmFota.h"
#include "data/TdmMain.h"

#include "Common/TBase64Encoder.h"
#include "support/TLogCapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace
{
QStringList Column(TMemData& table, const QString& field)
{
    QStringList values;
    for (table.First(); !table.Eof(); table.Next())
        values << table.FieldByName(field).AsString();
    return values;
}

struct TFota
{
    // The file is closed when the QFile leaves scope, before TdmFota reads it in its constructor.
    explicit TFota(const QByteArray& content, bool write = true)
    {
        fileName = dir.path() + "/" + TdmFota::FileName;
        if (write)
        {
            QFile file(fileName);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // DoAfterCreated runs before TdmFota is built on this module.
        dm = std::make_unique<TdmMain>();
        dm->DoAfterCreated();
        fota = std::make_unique<TdmFota>(*dm, fileName);
    }
    // fota is released before dm, which it was built on.
    ~TFota() { fota.reset(); }

    // Declared first, so it is destroyed last and the file stays until fota is gone.
    QTemporaryDir dir;
    QString fileName;
    std::unique_ptr<TdmMain> dm;
    std::unique_ptr<TdmFota> fota;
};
} // namespace

TEST(FotaListTest, LinesOfThreePartsWithCommandSafeValuesAreKept)
{
    TLogCapture log;
    const QByteArray comment = TBase64Encoder::EncodeUTF8("Új modem firmware");
    TFota f("\xEF\xBB\xBFV1;https://fota.example/1.bin;" + comment +
            "\r\n"
            "V2;https://fota.example/2.bin;c;extra\r\n"
            "V3;https://fota.example/3.bin;\r\n"
            "\r\n"
            "garbage\r\n"
            "V4;https://fota.example/<4>.bin;x\n"
            "V5;https://fota.example/5.bin;y");
    TMemData& t = f.fota->mdModemFota;
    EXPECT_EQ(Column(t, "VERSION"), (QStringList{"V1", "V3", "V5"}));
    EXPECT_EQ(log.Count("InitModemFota (dmFota)", "Line 6 skipped"), 1);
    EXPECT_EQ(log.Count("InitModemFota (dmFota)", "skipped"), 1); // malformed lines pass silently

    QString stored;
    // The version must match exactly, so a different letter case finds nothing.
    EXPECT_FALSE(f.fota->HasModemFotaUpdate("v1", stored)); // exact version only
    EXPECT_FALSE(f.fota->HasModemFotaUpdate("", stored));
    ASSERT_TRUE(f.fota->HasModemFotaUpdate("V1", stored));
    // The comment is stored still Base64-encoded and is decoded only by the caller.
    EXPECT_EQ(stored, QString::fromLatin1(comment));
    EXPECT_EQ(TBase64Encoder::DecodeUTF8(stored.toLatin1()), "Új modem firmware");
    // A match leaves the table on that row, so the field reads below see the V3 entry.
    ASSERT_TRUE(f.fota->HasModemFotaUpdate("V3"));
    EXPECT_EQ(t.FieldByName("URL").AsString(), "https://fota.example/3.bin");
    EXPECT_EQ(t.FieldByName("COMMENT").AsString(), ""); // an empty comment is kept
}

// A file that is not UTF-8 is read in the system's code page.
TEST(FotaListTest, AFileInTheCodePageIsReadInIt)
{
    // The literal is split so that each hex escape ends where intended; written as one piece,
    // "\xC1" followed by "1" would become a single longer escape.
    TFota f("V\xC1"
            "1;https://fota.example/a.bin;\xE1rv\xED"
            "z\r\n");
    TMemData& t = f.fota->mdModemFota;
    EXPECT_EQ(Column(t, "VERSION"), QStringList{"VÁ1"});
    EXPECT_EQ(Column(t, "COMMENT"), QStringList{"árvíz"});
}

TEST(FotaListTest, AMissingFileLeavesTheListEmptyAndIsLogged)
{
    TLogCapture log;
    // Nothing is written, so no file exists at fileName.
    TFota f({}, false);
    EXPECT_TRUE(f.fota->mdModemFota.IsEmpty());
    EXPECT_EQ(log.Count("InitModemFota (dmFota)", "File not found! (" + f.fileName + ")"), 1);
    QString comment;
    EXPECT_FALSE(f.fota->HasModemFotaUpdate("V1", comment));
}

TEST(FotaListTest, TheOrderClearsTheTableAddsTheEntryStartsTheUpdateAndRestarts)
{
    TFota f("A;u1;c1\nB;https://fota.example/b.bin;Zm9v\n");
    ASSERT_TRUE(f.fota->HasModemFotaUpdate("B"));
    const QString etx(QChar(3));
    // Each command name is followed by an ETX character, and commands are separated by carriage
    // returns. Only the entry that matched is added.
    EXPECT_EQ(f.fota->UpdateOrder(), "DEL" + etx + "\rADD" + etx +
                                         "<vkey=B><url=https://fota.example/b.bin><comm=Zm9v>\rPROP" + etx +
                                         "FOTA:CFG.ST=1\rPROP" + etx + "IPState:SRTime=86395");
}
