// A whole configuration read stage by stage from the simulated module into the memory tables, changed,
// and written back stage by stage; the module's image then equals the golden image. In process and
// over the simulated USB HID link.

#include "datamodules/StagesLinkSupport.h"

#include "data/ModuleProperties.h"

using namespace StagesTest;

namespace
{
class ConfigurationEndToEndTest : public StagesLinkTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartLink("module-image.txt"));
        stages = std::make_unique<TStagesModule>();
    }

    void TearDown() override
    {
        stages.reset();
        StopLink();
    }

    TdmMain& Dm() { return *stages->dm; }
    TTablesModule& Tables() { return stages->tables; }
    // Reads everything, then changes properties and adds, modifies and deletes rows of both tables,
    // deleting one new row again before the write.
    void ReadAndEdit()
    {
        ASSERT_TRUE(stages->Run(0));
        ASSERT_TRUE(Dm().Setting("ENABLE_WRITE").AsBoolean());
        ASSERT_EQ(RowStates(Tables().schemes, "NAME"), (QStringList{"DEFAULT:0", "Night:0", "Weekend:0"}));
        ASSERT_EQ(stages->Property("NTP:CFG.H1").AsString(), "pool.ntp.org");

        stages->EditProperty("IPC1:CFG.NAME", "Main channel");
        stages->EditProperty("NTP:CFG.H2", "ntp2.example.org");
        Dm().mdModuleProperties.Post();
        ModifyRow(Tables().schemes, "NAME", "Night", {{"PR2", "c2,0"}});
        DeleteRow(Tables().schemes, "NAME", "Weekend");
        AddRow(Tables().schemes, {{"NAME", "Temp"}, {"PR1", "m1,1"}});
        AddRow(Tables().schemes, {{"NAME", "Holiday"}, {"PR1", "m4,1"}});
        DeleteRow(Tables().schemes, "NAME", "Temp");
        ModifyRow(Tables().events, "UID", "A1B2C3D4E5", {{"INPUT", 7}});
        AddRow(Tables().events, {{"UID", "D1B2C3D4E5"}, {"INPUT", 4}, {"SCHEME", "Holiday"}, {"ACTIVE", true}});
        DeleteRow(Tables().events, "UID", "C1B2C3D4E5");
        ASSERT_EQ(RowStates(Tables().schemes, "NAME"), (QStringList{"DEFAULT:0", "Night:2", "Weekend:3", "Holiday:1"}));
    }

    void ExpectWritten()
    {
        EXPECT_EQ(stages->Status(), 0);
        EXPECT_EQ(stages->Type(), -1);
        EXPECT_EQ(Image().Dump(), Golden("golden-write.txt"));
        EXPECT_TRUE(Dm().Setting("ENABLE_WRITE").AsBoolean());
        EXPECT_FALSE(Dm().Setting("IMPORT").AsBoolean());
        EXPECT_EQ(RowStates(Tables().schemes, "NAME"), (QStringList{"DEFAULT:0", "Night:0", "Holiday:0"}));
        EXPECT_EQ(RowStates(Tables().events, "UID"), (QStringList{"A1B2C3D4E5:0", "B1B2C3D4E5:0", "D1B2C3D4E5:0"}));
    }

    QStringList PropertyWrites()
    {
        QStringList writes;
        for (const QString& request : whole.Config().Requests())
            if (request.startsWith("PROP => ") && request.contains('=') && !request.endsWith('?'))
                writes.append(request.mid(8));
        return writes;
    }

    std::unique_ptr<TStagesModule> stages;
};

TEST_P(ConfigurationEndToEndTest, ReadChangeAndWriteGiveTheGoldenImage)
{
    ASSERT_NO_FATAL_FAILURE(ReadAndEdit());
    ASSERT_TRUE(stages->Run(1));
    ExpectWritten();
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(" | ").toStdString();
    EXPECT_EQ(PropertyWrites(), (QStringList{"IPC1:CFG.NAME=Main channel", "NTP:CFG.H2=ntp2.example.org"}));

    // Read back, the tables hold what was written.
    ASSERT_TRUE(stages->Run(0));
    EXPECT_EQ(RowStates(Tables().schemes, "NAME"), (QStringList{"DEFAULT:0", "Night:0", "Holiday:0"}));
    EXPECT_EQ(stages->Property("IPC1:CFG.NAME").AsString(), "Main channel");
}

// The module refuses the second addition: the failure shows, nothing in memory is lost, and the
// repeated write reaches the same image without sending again what the module took.
TEST_P(ConfigurationEndToEndTest, ErrorAtTheSecondAdditionThenARepeatedWrite)
{
    ASSERT_NO_FATAL_FAILURE(ReadAndEdit());
    Image().SetFailure("ADD", {TSimFailure::ErrorAtNth, 2});
    ASSERT_TRUE(stages->Run(1));
    EXPECT_EQ(stages->Status(), 0);
    EXPECT_EQ(stages->Type(), -1);
    EXPECT_EQ(fixture.TakeMessages(), QStringList{TSlotFixture::Message(mtError, "ModifyFailure")});
    EXPECT_TRUE(Dm().Setting("ENABLE_WRITE").AsBoolean());
    EXPECT_EQ(RowStates(Tables().events, "UID"), (QStringList{"A1B2C3D4E5:0", "B1B2C3D4E5:0", "D1B2C3D4E5:1"}));
    Tables().events.Locate("UID", "D1B2C3D4E5");
    EXPECT_EQ(Tables().events.FieldByName("SCHEME").AsString(), "Holiday");
    EXPECT_EQ(stages->Property("NTP:CFG.H2").AsString(), "ntp2.example.org");
    EXPECT_EQ(Image().Property("NTP:CFG.H2"), "time.example.org"); // the properties come last
    EXPECT_EQ(Image().Rows("INEV").size(), 2);

    Image().ClearFailures();
    ASSERT_TRUE(stages->Run(1));
    ExpectWritten();
    EXPECT_EQ(Image().CommandCount("ADD"), 3); // Holiday, the refused D1, D1 again
}

INSTANTIATE_TEST_SUITE_P(Links, ConfigurationEndToEndTest, testing::Values(TLink::InProcess, TLink::Hid), LinkName);

// A configuration loaded from an archive: the write empties the module's tables, adds every row and
// sends every parameter.
class ConfigurationImportTest : public ConfigurationEndToEndTest
{
};

TEST_P(ConfigurationImportTest, ImportWriteAddsEveryRowAndSendsEveryParameter)
{
    ASSERT_NO_FATAL_FAILURE(ReadAndEdit());
    Dm().mdModuleProperties.Edit();
    Dm().SetSetting("IMPORT", true);
    Dm().mdModuleProperties.Post();
    ASSERT_TRUE(stages->Run(1));
    EXPECT_EQ(stages->Status(), 0);
    EXPECT_FALSE(Dm().Setting("IMPORT").AsBoolean());

    QStringList resets;
    for (const QString& request : Image().Requests())
        if (request.endsWith("::RESET"))
            resets.append(request);
    EXPECT_EQ(resets, (QStringList{"EVSCH::RESET", "INEV::RESET", "CFGACR::RESET"}));
    EXPECT_EQ(Image().CommandCount("DEL"), 0);
    EXPECT_EQ(Image().CommandCount("MOD"), 0);
    // Every row again, in row order, so the tables are those of the golden image.
    TSimConfigModule golden;
    ASSERT_TRUE(golden.Load(ImageFile("golden-write.txt")));
    for (const char* table : {"EVSCH", "INEV", "CFGACR"})
        EXPECT_EQ(Image().DumpTable(table), golden.DumpTable(table)) << table;
    EXPECT_EQ(PropertyWrites().size(), ModuleProperties::ParameterNames().size());
    EXPECT_EQ(Image().Property("IPC1:CFG.NAME"), "Main channel");
    EXPECT_EQ(Image().Property("NTP:CFG.H2"), "ntp2.example.org");
    EXPECT_EQ(RowStates(Tables().schemes, "NAME"), (QStringList{"DEFAULT:0", "Night:0", "Holiday:0"}));
}

// After a failure the import flag stays, so the repeated write empties the tables and adds every row
// again: no row is doubled.
TEST_P(ConfigurationImportTest, FailedImportWriteRepeatedGivesTheSameTables)
{
    ASSERT_NO_FATAL_FAILURE(ReadAndEdit());
    Dm().SetSetting("IMPORT", true);
    Image().SetFailure("ADD", {TSimFailure::ErrorAtNth, 2});
    ASSERT_TRUE(stages->Run(1));
    EXPECT_TRUE(Dm().Setting("IMPORT").AsBoolean());
    Image().ClearFailures();
    ASSERT_TRUE(stages->Run(1));
    EXPECT_FALSE(Dm().Setting("IMPORT").AsBoolean());
    TSimConfigModule golden;
    ASSERT_TRUE(golden.Load(ImageFile("golden-write.txt")));
    for (const char* table : {"EVSCH", "INEV", "CFGACR"})
        EXPECT_EQ(Image().DumpTable(table), golden.DumpTable(table)) << table;
}

INSTANTIATE_TEST_SUITE_P(Links, ConfigurationImportTest, testing::Values(TLink::InProcess),
                         [](const testing::TestParamInfo<TLink>&) { return std::string("InProcess"); });
} // namespace
