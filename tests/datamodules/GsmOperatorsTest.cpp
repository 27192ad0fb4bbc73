// The GSM operator list: the list text into rows with the configured operator kept once, the read
// as a stage of a configuration read or on its own, and the scan against the simulated module.

#include "datamodules/StagesLinkSupport.h"

#include "data/TdmGsmOperators.h"
#include "data/TdmStatus.h"

#include "connection/TChannel.h"
#include "connection/TInformationSlot.h"
#include "support/FastTimings.h"

#include <QTemporaryDir>

#include <atomic>

using namespace StagesTest;

namespace
{
// "ID:CAPTION:GPRS3GLTE" of every row, the technologies as "1"/"0".
QStringList Operators(TMemData& t)
{
    QStringList rows;
    for (t.First(); !t.Eof(); t.Next())
        rows << t.FieldByName("ID").AsString() + ":" + t.FieldByName("CAPTION").AsString() + ":" +
                    QString::number(t.FieldByName("GPRS").AsBoolean()) +
                    QString::number(t.FieldByName("3G").AsBoolean()) +
                    QString::number(t.FieldByName("LTE").AsBoolean());
    return rows;
}

// The operator the module was last read with, as the properties read leaves it.
void SetConfiguredOperator(TdmMain& dm, const QString& value)
{
    dm.mdModuleProperties.Edit();
    dm.mdModuleProperties.FieldByName("MDM1:CFG.OPS").SetAsString(value);
    dm.mdModuleProperties.Post();
    dm.CopyModulePropertiesToMirror();
}

struct TListCase
{
    const char* name;
    QString configured;
    QString text;
    QStringList rows;
    int errors; // lines logged by InitGsmOperators
};

class GsmOperatorListTest : public testing::TestWithParam<TListCase>
{
};
} // namespace

TEST_P(GsmOperatorListTest, TextGivesRows)
{
    const TListCase& c = GetParam();
    TLogCapture log;
    auto dm = std::make_unique<TdmMain>();
    dm->DoAfterCreated();
    TdmGsmOperators gsm(*dm);
    SetConfiguredOperator(*dm, c.configured);
    gsm.InitGsmOperators(c.text);
    EXPECT_EQ(Operators(gsm.mdGsmOperators), c.rows);
    EXPECT_EQ(log.Count("InitGsmOperators (dmMain)", "no bit number"), c.errors);
    EXPECT_FALSE(gsm.mdGsmOperators.ControlsDisabled());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GsmOperatorListTest,
    testing::Values(
        TListCase{"TwoOperators", "", "21630,7;21670,1", {":Automatikus:000", "21630:21630:111", "21670:21670:100"}, 0},
        TListCase{"ConfiguredListed",
                  "21630",
                  "21630,7;21670,1",
                  {":Automatikus:000", "21630:21630:111", "21670:21670:100"},
                  0},
        // A substring of a listed code is another operator: added, once.
        TListCase{"ConfiguredIsAPrefix",
                  "216",
                  "21630,7;21670,1",
                  {":Automatikus:000", "21630:21630:111", "21670:21670:100", "216:216:000"},
                  0},
        TListCase{
            "ConfiguredMissing", "21601", "21630,7", {":Automatikus:000", "21630:21630:111", "21601:21601:000"}, 0},
        TListCase{"EmptyText", "", "", {":Automatikus:000"}, 0},
        TListCase{"EmptyTextConfigured", "21630", "", {":Automatikus:000", "21630:21630:000"}, 0},
        // The parse ends at an entry without its bit number; the configured operator is still kept.
        TListCase{"EntryWithoutBits",
                  "21601",
                  "21630,7;21670;21620,1",
                  {":Automatikus:000", "21630:21630:111", "21601:21601:000"},
                  1},
        TListCase{"BitsNotANumber", "", "21630,x;21670,1", {":Automatikus:000"}, 1}),
    [](const testing::TestParamInfo<TListCase>& info) { return std::string(info.param.name); });

// The main data module's Init rebuilds the list from an empty text, after the properties are reset.
TEST(GsmOperatorModuleTest, MainInitLeavesTheAutomaticRow)
{
    auto dm = std::make_unique<TdmMain>();
    dm->DoAfterCreated();
    TdmGsmOperators gsm(*dm);
    SetConfiguredOperator(*dm, "21670");
    gsm.InitGsmOperators("21630,7");
    ASSERT_EQ(gsm.mdGsmOperators.RecordCount(), 3);
    dm->Init(false);
    EXPECT_EQ(Operators(gsm.mdGsmOperators), (QStringList{":Automatikus:000"}));
}

// ---------------------------------------------------------------------------------------------
// Against the simulated module

namespace
{
class GsmOperatorsEndToEndTest : public DeviceTablesLinkTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartDeviceTables());
        gsm = std::make_unique<TdmGsmOperators>(*stages->dm);
    }

    void TearDown() override
    {
        gsm.reset();
        StopDeviceTables();
    }

    TMemData& List() { return gsm->mdGsmOperators; }

    std::unique_ptr<TdmGsmOperators> gsm;
};
} // namespace

TEST_P(GsmOperatorsEndToEndTest, ReadIsAStageOfTheConfigurationRead)
{
    ASSERT_TRUE(stages->Run(0));
    EXPECT_EQ(stages->Status(), 0);
    EXPECT_TRUE(stages->dm->Setting("ENABLE_WRITE").AsBoolean());
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(" | ").toStdString();
    EXPECT_EQ(Operators(List()), (QStringList{":Automatikus:000", "21630:21630:111", "21670:21670:100"}));
}

// A read while the data slot has a job: on its own it is dropped; as a stage it waits its turn.
TEST_P(GsmOperatorsEndToEndTest, PendingJobDropsALoneReadButDelaysAStage)
{
    std::atomic<bool> released{false};
    whole.DropAt("PROP => GSMState:OPL?", 1, [&] { SimWait::Until([&] { return released.load(); }); });
    gsm->ReadGsmOperators(); // taken by the data slot, its request unanswered for now
    ASSERT_TRUE(SimWait::Until([&] { return whole.Dropped() == 1; }));
    gsm->ReadGsmOperators();
    EXPECT_EQ(log.Count("ReadGsmOperators (dmMain)", "not read now"), 1);

    // A configuration read has come to the operator stage.
    stages->dm->SetSetting("READ_WRITE_OPERATION_TYPE", 0);
    stages->dm->SetSetting("READ_WRITE_OPERATION_STATUS", 3);
    released = true;
    gsm->ReadGsmOperators();
    EXPECT_EQ(stages->Status(), 4);
    ASSERT_TRUE(PumpUntil([&] { return stages->Status() == 5; }));
    EXPECT_EQ(Operators(List()), (QStringList{":Automatikus:000", "21630:21630:111", "21670:21670:100"}));
}

// The scan: the module restarts its modem, reports its provider on channel 10 when done; the ready
// flag rises and the list read again holds what the scan found.
TEST_P(GsmOperatorsEndToEndTest, ScanEndsWithTheProviderLineAndTheListIsReadAgain)
{
    TdmMain& dm = *stages->dm;
    QTemporaryDir logs;
    TdmStatusAndDebug status(logs.path());
    status.SetMainTables(&dm.mdSettings, &dm.mdModuleProperties);
    status.Init();
    status.Localize();
    std::shared_ptr<TConnector> source = link;
    TInformationSlot slot(
        InformationChannelIndex, smInformation, [source] { return source; }, [] { return true; },
        FastManagerTiming().informationSlot);
    slot.SetStatusAndDebug(&status);
    ASSERT_TRUE(PumpUntil([&] { return slot.Channel() && slot.Channel()->Connector() == source; }));
    whole.GsmOperators().SetInformationSink(pushInformation);
    whole.GsmOperators().SetScanResult("21630,7;21601,5", "Yettel HU");

    gsm->ReadGsmOperators();
    ASSERT_TRUE(PumpUntil([&] { return List().RecordCount() == 3; }));
    gsm->ScanGsmOperators();
    EXPECT_TRUE(dm.Setting("ON_GSM_OP_SEARCH").AsBoolean());
    ASSERT_TRUE(PumpUntil([&] { return dm.Setting("ON_GSM_OP_SEARCH_READY").AsBoolean(); }));
    EXPECT_EQ(whole.GsmOperators().Scans(), 1);
    EXPECT_EQ(status.StatusValue("PRN"), "Yettel HU");

    gsm->ReadGsmOperators();
    ASSERT_TRUE(PumpUntil([&] { return Operators(List()).contains("21601:21601:101"); }));
    EXPECT_EQ(Operators(List()), (QStringList{":Automatikus:000", "21630:21630:111", "21601:21601:101"}));
    EXPECT_EQ(dm.Setting("READ_WRITE_OPERATION_STATUS").AsInteger(), 0);
    slot.SetStatusAndDebug(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Links, GsmOperatorsEndToEndTest, testing::Values(TLink::InProcess, TLink::Hid), LinkName);
