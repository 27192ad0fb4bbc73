// The simulated module's configuration image as the table writes and the factory reset change it.

#include "sim/TSimConfigModule.h"
#include "support/TestPaths.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
const QString Etx = QString(QChar(3));

class SimConfigModuleTest : public testing::Test
{
protected:
    // Every test starts from the same image, loaded from the test data directory; a load failure
    // stops the test and prints the reason.
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(config.Load(QString::fromUtf8(TestPaths::DataDir) + "/stages/module-image.txt", &error))
            << error.toStdString();
    }

    // A request that Handle answers with nullopt becomes an empty byte array, which IsOk counts as
    // refused.
    QByteArray Send(const QString& request)
    {
        const std::optional<TSimCommandModule::TReply> reply = config.Handle(request, 1);
        return reply ? reply->bytes : QByteArray();
    }

    // A request counts as accepted only when the reply ends with an OK line.
    static bool IsOk(const QByteArray& reply) { return reply.endsWith("\r\nOK\r\n"); }

    TSimConfigModule config;
};

// Names in upper or mixed case are refused for add, modify and delete alike, so the three loaded
// rows stay; the lower-case add then lands at row 3, with its unset columns as empty strings.
TEST_F(SimConfigModuleTest, TableChangesTakeLowerCaseItemNamesOnly)
{
    EXPECT_FALSE(IsOk(Send("EVSCH::ADD::<NAME=Upper><pr1=m1,1>")));
    EXPECT_FALSE(IsOk(Send("EVSCH::<name=Night>::[*]::{<PR1=m4,1>}")));
    EXPECT_FALSE(IsOk(Send("EVSCH::<Name=Night>::[*]::{<DEL>}")));
    EXPECT_EQ(config.Rows("EVSCH").size(), 3);
    EXPECT_TRUE(IsOk(Send("EVSCH::ADD::<name=Lower><pr1=m1,1>")));
    // "m1,1" shows that a comma inside a value stays within one column.
    EXPECT_EQ(config.Rows("EVSCH").value(3), (QStringList{"Lower", "m1,1", "", "", "", "", ""}));
}

// As a module does: a modification or deletion changes every row its filter matches.
TEST_F(SimConfigModuleTest, ModifyAndDeleteChangeEveryMatchingRow)
{
    // Loaded rows 1 and 2 have scheme Night, so both get input 9 and active 1 while row 0 is left
    // unchanged; deleting with the same filter then leaves only row 0.
    ASSERT_TRUE(IsOk(Send("INEV::<scheme=Night>::[*]::{<active=1><input=9>}")));
    const QMap<int, QStringList> rows = config.Rows("INEV");
    EXPECT_EQ(rows.value(0), (QStringList{"A1B2C3D4E5", "1", "DEFAULT", "1"}));
    EXPECT_EQ(rows.value(1), (QStringList{"B1B2C3D4E5", "9", "Night", "1"}));
    EXPECT_EQ(rows.value(2), (QStringList{"C1B2C3D4E5", "9", "Night", "1"}));
    ASSERT_TRUE(IsOk(Send("INEV::<scheme=Night>::[*]::{<DEL>}")));
    EXPECT_EQ(config.Rows("INEV").keys(), QList<int>{0});
}

// Counting starts at SetFailure: with ErrorAtNth 2, the first add after it succeeds, the second
// fails and is not stored, and the third succeeds; for "DEL" with 1, only the first delete fails.
TEST_F(SimConfigModuleTest, ErrorAtTheNthRequestCountedFromWhenTheFailureWasSet)
{
    ASSERT_TRUE(IsOk(Send("EVSCH::ADD::<name=First>")));
    config.SetFailure("ADD", {TSimFailure::ErrorAtNth, 2});
    EXPECT_TRUE(IsOk(Send("EVSCH::ADD::<name=Second>")));
    EXPECT_FALSE(IsOk(Send("EVSCH::ADD::<name=Third>"))); // the second since the failure was set
    EXPECT_TRUE(IsOk(Send("EVSCH::ADD::<name=Fourth>")));
    QStringList names;
    for (const QStringList& row : config.Rows("EVSCH"))
        names.append(row.value(0));
    EXPECT_EQ(names, (QStringList{"DEFAULT", "Night", "Weekend", "First", "Second", "Fourth"}));

    config.SetFailure("DEL", {TSimFailure::ErrorAtNth, 1});
    EXPECT_FALSE(IsOk(Send("EVSCH::<name=First>::[*]::{<DEL>}")));
    EXPECT_TRUE(IsOk(Send("EVSCH::<name=First>::[*]::{<DEL>}")));
}

TEST_F(SimConfigModuleTest, FactoryResetRestoresTheLoadedImage)
{
    // Taken right after the load, so the comparison after REM:FRESET=1 shows that table rows and
    // overwritten properties, Version:SW included, are all restored.
    const QString loaded = config.Dump();
    ASSERT_TRUE(IsOk(Send("EVSCH::ADD::<name=Extra>")));
    ASSERT_TRUE(IsOk(Send("CFGACR::RESET")));
    ASSERT_TRUE(IsOk(Send("PROP => NTP:CFG.H1=other.example.org")));
    ASSERT_TRUE(IsOk(Send("PROP => Version:SW=7")));
    EXPECT_NE(config.Dump(), loaded);
    EXPECT_TRUE(IsOk(Send("PROP => REM:FRESET=1")));
    EXPECT_EQ(config.Dump(), loaded);
    EXPECT_EQ(config.Property("NTP:CFG.H1"), "pool.ntp.org");
}

// The dump is the fixture's own form: loaded again it gives the same image.
TEST_F(SimConfigModuleTest, DumpLoadsBackToTheSameImage)
{
    ASSERT_TRUE(IsOk(Send("INEV::ADD::<uid=E1B2C3D4E5><input=5><scheme=Weekend><active=0>")));
    // Dump writes the properties section first, then per table a "[TABLE ...]" header, a columns
    // line and one "<row><value>..." line per row; DumpTable gives a single such block, or an
    // empty string for an unknown table.
    const QString dump = config.Dump();
    EXPECT_TRUE(dump.startsWith("[PROPERTIES]\nVersion:SW=6.12.3\n")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("[TABLE INEV 50]\ncolumns=uid,input,scheme,active\n<0><A1B2C3D4E5><1><DEFAULT><1>\n"))
        << dump.toStdString();
    EXPECT_EQ(config.DumpTable("CFGACR"),
              "[TABLE CFGACR 10]\ncolumns=uid,name,password\n<0><AA00000001><Admin 1><Old-Secret-1>\n");
    EXPECT_EQ(config.DumpTable("NONE"), QString());

    // Load takes a file path, so the round trip goes through a real file in a temporary directory.
    QTemporaryDir dir;
    QFile file(dir.filePath("dump.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(dump.toUtf8());
    file.close();
    TSimConfigModule again;
    QString error;
    ASSERT_TRUE(again.Load(file.fileName(), &error)) << error.toStdString();
    EXPECT_EQ(again.Dump(), dump);
}
} // namespace
