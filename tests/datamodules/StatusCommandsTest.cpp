// Output switches and arming beside the read/write sequences: the one-shot commands leave the
// operation counter alone, so the window's timer sees no sequence and the next read runs.

#include "data/TdmStatus.h"

#include "datamodules/StagesTestSupport.h"

using namespace StagesTest;

namespace
{
struct TStatusCommandCase
{
    const char* name;
    std::function<void(TdmStatusAndDebug&)> run;
    QString request;
};

void PrintTo(const TStatusCommandCase& c, std::ostream* os)
{
    *os << c.name;
}

class StatusCommandsTest : public StagesFixture<testing::TestWithParam<TStatusCommandCase>>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartStages());
        status =
            std::make_unique<TdmStatusAndDebug>(QString(), TStatusLinkInfo{[this] { return mode; }, [] { return 4; }});
        status->SetMainTables(&stages->dm->mdSettings, &stages->dm->mdModuleProperties);
        status->Init();
    }

    void TearDown() override
    {
        status.reset();
        StopStages();
    }

    std::unique_ptr<TdmStatusAndDebug> status;
    TConnectionMode mode = cmUSB;
};

TEST_P(StatusCommandsTest, ACommandLeavesTheCounterAtRestAndTheNextReadRuns)
{
    const TStatusCommandCase& c = GetParam();
    for (const TConnectionMode linkMode : {cmUSB, cmUDP})
    {
        SCOPED_TRACE(linkMode == cmUSB ? "USB" : "UDP");
        mode = linkMode;
        module->ClearRequests();
        const uint64_t before = fixture.slot->MailboxSerial();
        c.run(*status);
        // The command's own job, not the previous pass's last one, which may still be ending.
        const uint64_t serial = fixture.slot->MailboxSerial();
        ASSERT_GT(serial, before) << "the command offered no job";
        ASSERT_TRUE(WaitForMailboxJob(*fixture.slot, serial));
        EXPECT_EQ(module->Requests(), QStringList({c.request}));
        EXPECT_EQ(stages->Status(), 0);
        // The window's timer finds no sequence running, so the read and write actions stay open.
        EXPECT_FALSE(stages->dm->RunReadWriteStage());
        ASSERT_TRUE(stages->Run(0));
        EXPECT_EQ(stages->Status(), 0);
        EXPECT_EQ(stages->Type(), -1);
        EXPECT_TRUE(stages->dm->Setting("ENABLE_WRITE").AsBoolean());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, StatusCommandsTest,
    testing::Values(TStatusCommandCase{"Output1On", [](TdmStatusAndDebug& dm) { dm.SetOutputState(1, true); },
                                       "PROP => IO:REL1=1"},
                    TStatusCommandCase{"Output2Off", [](TdmStatusAndDebug& dm) { dm.SetOutputState(2, false); },
                                       "PROP => IO:REL2=0"},
                    TStatusCommandCase{"Arm", [](TdmStatusAndDebug& dm) { dm.Arm(); }, "PROP => Quarl:ARM=1"},
                    TStatusCommandCase{"Disarm", [](TdmStatusAndDebug& dm) { dm.Disarm(); }, "PROP => Quarl:DISARM=1"}),
    [](const testing::TestParamInfo<TStatusCommandCase>& info) { return std::string(info.param.name); });
} // namespace
