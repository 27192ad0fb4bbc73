// The link lost while a write runs: in each write stage and in the middle of a table. The stage
// fails with a message, nothing the user changed is lost from memory, the rows not yet written keep
// their changed state, and once the module is back a second write sends what is left, so the
// module ends with every change.

#include "datamodules/StagesTestSupport.h"

using namespace StagesTest;

namespace
{
struct TLostCase
{
    const char* name;
    const char* request; // the link goes when the module is sent a request starting with this
    bool managerPauses;  // the connection manager pauses the job (else the request times out)
    QStringList schemes; // RowStates after the failure
    QStringList events;
    QString lostIn; // the log line of the failure names this
};

void PrintTo(const TLostCase& c, std::ostream* os)
{
    *os << c.name;
}

class WriteLinkLostTest : public StagesFixture<testing::TestWithParam<TLostCase>>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(
            StartStages([this](const QString& request, int count) -> std::optional<TSimCommandModule::TReply> {
                if (!trigger.isEmpty() && request.startsWith(trigger))
                {
                    trigger.clear();
                    connector->Unplug(); // the request is lost with the link
                    // What the connection manager does when it finds the link failed: the mailbox job
                    // steps aside until the module is back.
                    if (GetParam().managerPauses)
                        fixture.slot->SetWaitingRequest(true);
                    return TSimCommandModule::TReply{};
                }
                return config->Handle(request, count);
            }));
    }
    void TearDown() override { StopStages(); }

    // Runs a write as the timer does. A job the connection manager paused for the lost link waits
    // until the module is back: once the log shows it stepped aside, the module comes back.
    bool WriteWhileTheLinkGoes()
    {
        Dm().SetSetting("READ_WRITE_OPERATION_TYPE", 1);
        Dm().SetSetting("READ_WRITE_OPERATION_STATUS", 1);
        bool back = false;
        return PumpUntil(
            [&] {
                if (GetParam().managerPauses && !back && log.Count("Run (DataSlot)", "stepped aside") > 0)
                {
                    back = true;
                    connector->Replug();
                    fixture.slot->SetWaitingRequest(false);
                }
                return !Dm().RunReadWriteStage();
            },
            std::chrono::milliseconds(15000));
    }
    static QString ErrorMessage() { return QString::number(mtError) + ":"; }
    // Error and warning lines of the log since the write began that hold the text.
    int ErrorLines(const QString& text)
    {
        int count = 0;
        for (const QString& line : log.Lines())
            if ((line.contains("| Error  |") || line.contains("| Warnin |")) && line.contains(text))
                ++count;
        return count;
    }

    QString trigger; // read and cleared on the connector's thread only while a write runs
};

TEST_P(WriteLinkLostTest, ChangesSurviveAndTheNextWriteSendsTheRest)
{
    const TLostCase& c = GetParam();
    ASSERT_TRUE(stages->Run(0));
    ASSERT_TRUE(Dm().Setting("ENABLE_WRITE").AsBoolean());
    (void)fixture.TakeMessages();

    AddRow(Tables().schemes, {{"NAME", "Holiday"}, {"PR1", "m4,1"}});
    ModifyRow(Tables().events, "UID", "A1B2C3D4E5", {{"INPUT", 7}});
    AddRow(Tables().events, {{"UID", "D1B2C3D4E5"}, {"INPUT", 4}, {"SCHEME", "Holiday"}, {"ACTIVE", true}});
    DeleteRow(Tables().events, "UID", "C1B2C3D4E5");
    stages->EditProperty("NTP:CFG.H2", "ntp2.example.org");

    log.Clear();
    trigger = c.request;
    ASSERT_TRUE(WriteWhileTheLinkGoes());
    EXPECT_TRUE(trigger.isEmpty()) << "the link was never lost";
    EXPECT_EQ(stages->Status(), 0);
    EXPECT_EQ(stages->Type(), -1);
    const QStringList messages = fixture.TakeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(ErrorMessage())) << messages.first().toStdString();
    EXPECT_GE(ErrorLines(c.lostIn), 1) << "the log names what failed";

    // Nothing the user changed is gone from memory; the rows not yet written keep their state.
    EXPECT_EQ(RowStates(Tables().schemes, "NAME"), c.schemes);
    EXPECT_EQ(RowStates(Tables().events, "UID"), c.events);
    EXPECT_EQ(stages->Property("NTP:CFG.H2").AsString(), "ntp2.example.org");
    EXPECT_TRUE(Dm().Setting("ENABLE_WRITE").AsBoolean());

    // The module comes back: the next write completes what the first one left.
    connector->Replug();
    fixture.slot->SetWaitingRequest(false);
    ASSERT_TRUE(PumpUntil([&] { return connector->IsConnected(); }));
    ASSERT_TRUE(stages->Run(1));
    for (const QString& message : fixture.TakeMessages())
        EXPECT_FALSE(message.startsWith(ErrorMessage())) << message.toStdString();
    EXPECT_EQ(RowStates(Tables().schemes, "NAME"), (QStringList{"DEFAULT:0", "Night:0", "Weekend:0", "Holiday:0"}));
    EXPECT_EQ(RowStates(Tables().events, "UID"), (QStringList{"A1B2C3D4E5:0", "B1B2C3D4E5:0", "D1B2C3D4E5:0"}));
    EXPECT_EQ(config->Property("NTP:CFG.H2"), "ntp2.example.org");
    QStringList events;
    for (const QStringList& row : config->Rows("INEV"))
        events.append(row.join(','));
    EXPECT_EQ(events, (QStringList{"A1B2C3D4E5,7,DEFAULT,1", "B1B2C3D4E5,2,Night,0", "D1B2C3D4E5,4,Holiday,1"}));
    EXPECT_EQ(config->Rows("EVSCH").size(), 4);
}

// Row states: 0 unchanged or written, 1 new, 2 modified, 3 deleted.
const TLostCase LostCases[] = {
    {"SchemeTable",
     "EVSCH::ADD",
     true,
     {"DEFAULT:0", "Night:0", "Weekend:0", "Holiday:1"},
     {"A1B2C3D4E5:2", "B1B2C3D4E5:0", "C1B2C3D4E5:3", "D1B2C3D4E5:1"},
     "EVSCH"},
    {"MiddleOfEventTable",
     "INEV::ADD",
     true,
     {"DEFAULT:0", "Night:0", "Weekend:0", "Holiday:0"},
     {"A1B2C3D4E5:0", "B1B2C3D4E5:0", "D1B2C3D4E5:1"},
     "INEV"},
    {"PropertyStage",
     "PROP => NTP:CFG.H2",
     false,
     {"DEFAULT:0", "Night:0", "Weekend:0", "Holiday:0"},
     {"A1B2C3D4E5:0", "B1B2C3D4E5:0", "D1B2C3D4E5:0"},
     "WriteModuleProperties"},
};

INSTANTIATE_TEST_SUITE_P(Stages, WriteLinkLostTest, testing::ValuesIn(LostCases),
                         [](const testing::TestParamInfo<TLostCase>& info) { return std::string(info.param.name); });

// The link lost while the write of a configuration loaded from an archive empties the module's
// tables, before any row is written. The connection manager pauses the job; once the module is back
// the reset is sent again and the write goes on to its end: every table the module had emptied gets
// its rows again, and the loaded configuration is no longer marked as imported.
class ResetStageLinkLostTest : public WriteLinkLostTest
{
};

TEST_P(ResetStageLinkLostTest, TheWriteGoesOnOnceTheModuleIsBack)
{
    ASSERT_TRUE(stages->Run(0));
    (void)fixture.TakeMessages();
    AddRow(Tables().schemes, {{"NAME", "Holiday"}, {"PR1", "m4,1"}});
    ModifyRow(Tables().events, "UID", "A1B2C3D4E5", {{"INPUT", 7}});
    DeleteRow(Tables().events, "UID", "C1B2C3D4E5");
    Dm().SetSetting("IMPORT", true);

    log.Clear();
    trigger = GetParam().request;
    ASSERT_TRUE(WriteWhileTheLinkGoes());
    EXPECT_TRUE(trigger.isEmpty()) << "the link was never lost";
    EXPECT_EQ(stages->Status(), 0);
    for (const QString& message : fixture.TakeMessages())
        EXPECT_FALSE(message.startsWith(ErrorMessage())) << message.toStdString();
    EXPECT_EQ(log.Count("Run (DataSlot)", "INEV::RESET result="), 2) << "the lost reset is sent again";
    EXPECT_FALSE(Dm().Setting("IMPORT").AsBoolean());
    EXPECT_EQ(RowStates(Tables().schemes, "NAME"), (QStringList{"DEFAULT:0", "Night:0", "Weekend:0", "Holiday:0"}));
    EXPECT_EQ(RowStates(Tables().events, "UID"), (QStringList{"A1B2C3D4E5:0", "B1B2C3D4E5:0"}));
    QStringList events;
    for (const QStringList& row : config->Rows("INEV"))
        events.append(row.join(','));
    EXPECT_EQ(events, (QStringList{"A1B2C3D4E5,7,DEFAULT,1", "B1B2C3D4E5,2,Night,0"}));
    EXPECT_EQ(config->Rows("EVSCH").size(), 4);
    EXPECT_FALSE(config->Rows("CFGACR").isEmpty()) << "the table emptied after the pause is written again";
}

const TLostCase ResetCases[] = {
    {"SecondTableOfTheReset", "INEV::RESET", true, {}, {}, "INEV::RESET"},
};

INSTANTIATE_TEST_SUITE_P(Stages, ResetStageLinkLostTest, testing::ValuesIn(ResetCases),
                         [](const testing::TestParamInfo<TLostCase>& info) { return std::string(info.param.name); });
} // namespace
