// The read/write stages: the stage tables, the counter and its sequences, what a failed read or write
// keeps, and the table writer's job against the simulated module.

#include "datamodules/StagesTestSupport.h"

#include "Common/TBase64Encoder.h"
#include "data/ModuleProperties.h"

using namespace StagesTest;

namespace
{
// ---------------------------------------------------------------------------------------------
// The stage tables

struct TStageCase
{
    int type;
    int status;
    TStageKind kind;
    TConfigTable table;
    TStageVariant variant;
};

TEST(StageTableTest, StatusNamesTheStageOfEachSequence)
{
    using K = TStageKind;
    using T = TConfigTable;
    using V = TStageVariant;
    const TStageCase cases[] = {
        {0, 1, K::ReadProperties, T::Schemes, V::Any},
        {0, 3, K::ReadTable, T::Schemes, V::Any},
        {0, 5, K::ReadTable, T::Inputs, V::Any},
        {0, 7, K::ReadTable, T::ServiceEvents, V::Any},
        {0, 9, K::ReadTable, T::InEvents, V::Any},
        {0, 11, K::ReadTable, T::APList, V::WiFi},
        {0, 13, K::ReadTable, T::VoiceCaptions, V::Modem},
        {0, 15, K::ReadTable, T::AdminPermissions, V::Any},
        {0, 17, K::ReadTable, T::UevCfg, V::Any},
        {0, 19, K::ReadTable, T::GsmOperators, V::Modem},
        {0, 21, K::FinishRead, T::VisibleAPList, V::Any},
        {1, 1, K::ResetTables, T::Schemes, V::Any},
        {1, 3, K::WriteTable, T::Schemes, V::Any},
        {1, 5, K::WriteTable, T::Inputs, V::Any},
        {1, 7, K::WriteTable, T::InEvents, V::Any},
        {1, 9, K::WriteTable, T::ServiceEvents, V::Any},
        {1, 11, K::WriteTable, T::APList, V::WiFi},
        {1, 13, K::WriteTable, T::VoiceCaptions, V::Modem},
        {1, 15, K::WriteTable, T::AdminPermissions, V::Any},
        {1, 17, K::WriteTable, T::UevCfg, V::Any},
        {1, 19, K::WriteProperties, T::Schemes, V::Any},
    };
    for (const TStageCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.status));
        const TStage stage = StageTable::Find(c.type, c.status);
        EXPECT_EQ(stage.Kind, c.kind);
        if (c.kind == K::ReadTable || c.kind == K::WriteTable || c.kind == K::FinishRead)
        {
            EXPECT_EQ(stage.Table, c.table);
        }
        EXPECT_EQ(stage.Variant, c.variant);
        // Even statuses wait for the running job.
        EXPECT_EQ(StageTable::Find(c.type, c.status + 1).Kind, K::None);
    }
    for (const auto& [type, status] : {std::pair{0, 23}, {1, 21}, {-1, 1}, {0, 0}, {1, -1}})
        EXPECT_EQ(StageTable::Find(type, status).Kind, K::None) << type << "/" << status;
    EXPECT_TRUE(StageTable::Find(0, 11).SkippedFor(false));
    EXPECT_FALSE(StageTable::Find(0, 11).SkippedFor(true));
    EXPECT_TRUE(StageTable::Find(1, 13).SkippedFor(true));
    EXPECT_STREQ(StageTable::WriteInfo(TConfigTable::APList).KeyField, "SSID.BACKUP");
    EXPECT_STREQ(StageTable::WriteInfo(TConfigTable::UevCfg).ModuleTable, "UEVCFG");
    EXPECT_EQ(StageTable::WriteInfo(TConfigTable::GsmOperators).ModuleTable, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Sequences against the simulated module

class TFollowLink : public TEventFollowLink
{
public:
    void FollowEvents() override { ++calls; }
    int calls = 0;
};

class TFotaLink : public TModemFotaLink
{
public:
    bool HasModemFotaUpdate(const QString& version, QString& comment) override
    {
        asked.append(version);
        comment = QString::fromLatin1(TBase64Encoder::EncodeUTF8("Új modem firmware"));
        return true;
    }
    void SendModemFotaUpdate() override { ++sent; }
    QStringList asked;
    int sent = 0;
};

class ReadWriteStagesTest : public StagesFixture<>
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartStages()); }
    void TearDown() override { StopStages(); }

    QStringList Requests(const QString& prefix) const
    {
        QStringList found;
        for (const QString& request : module->Requests())
            if (request.startsWith(prefix))
                found.append(request);
        return found;
    }

    void Read()
    {
        ASSERT_TRUE(stages->Run(0));
        ASSERT_TRUE(Dm().Setting("ENABLE_WRITE").AsBoolean());
        module->ClearRequests();
    }
};

TEST_F(ReadWriteStagesTest, ReadPassesEveryStageAndSkipsTheTablesNotRegistered)
{
    TFollowLink follow;
    Dm().SetEventFollowLink(&follow);
    Dm().SetSetting("READ_WRITE_OPERATION_POST_OP", 1);
    const int initsBefore = Tables().inits;
    ASSERT_TRUE(stages->Run(0));

    EXPECT_EQ(stages->Status(), 0);
    EXPECT_EQ(stages->Type(), -1);
    EXPECT_TRUE(Dm().Setting("ENABLE_WRITE").AsBoolean());
    EXPECT_EQ(Tables().inits, initsBefore + 1); // the tables were emptied before the read
    // Only the registered tables were asked for, in stage order.
    QStringList selected;
    for (const QString& request : Requests(""))
    {
        const QString table = request.left(request.indexOf("::"));
        if (request.contains("::[+") && !selected.contains(table))
            selected.append(table);
    }
    EXPECT_EQ(selected, (QStringList{"CFG", "EVSCH", "INEV", "CFGACR"}));
    // Skipped stages pass two at once; the last read stage ends the read at once without Wi-Fi.
    EXPECT_TRUE(stages->statuses.contains(5));
    EXPECT_FALSE(stages->statuses.contains(6));
    EXPECT_EQ(stages->statuses.first(), 1);

    EXPECT_EQ(RowStates(Tables().schemes, "NAME"), (QStringList{"DEFAULT:0", "Night:0", "Weekend:0"}));
    EXPECT_EQ(RowStates(Tables().events, "UID"), (QStringList{"A1B2C3D4E5:0", "B1B2C3D4E5:0", "C1B2C3D4E5:0"}));
    Tables().events.Locate("UID", "B1B2C3D4E5");
    EXPECT_EQ(Tables().events.FieldByName("SCHEME").AsString(), "Night");
    EXPECT_FALSE(Tables().events.FieldByName("ACTIVE").AsBoolean());
    EXPECT_EQ(stages->Property("IPC1:CFG.NAME").AsString(), "Channel 1");
    EXPECT_FALSE(Dm().mdModuleProperties.ControlsDisabled());

    EXPECT_EQ(follow.calls, 1);
    EXPECT_EQ(Dm().Setting("READ_WRITE_OPERATION_POST_OP").AsInteger(), -1);
}

TEST_F(ReadWriteStagesTest, EndOfAReadOffersTheModemFirmwareUpdate)
{
    TFotaLink fota;
    Dm().SetModemFotaLink(&fota);
    ui.answers = {MessageResultYes};
    ASSERT_TRUE(stages->Run(0));
    EXPECT_EQ(fota.sent, 0); // the module reported no version
    Dm().mdModuleProperties.Edit();
    stages->Property("FOTA:CFG.VER").SetAsString("EG91EFBR06A07M4G");
    Dm().mdModuleProperties.Post();

    // The offer comes at the end of a read whose module reports a version the list holds.
    Dm().SetSetting("READ_WRITE_OPERATION_STATUS", 21);
    Dm().SuccessReadOperationStatusCallback();
    EXPECT_EQ(fota.asked, QStringList{"EG91EFBR06A07M4G"});
    ASSERT_FALSE(ui.messages.isEmpty());
    EXPECT_EQ(ui.messages.last(), "Question: Szia Uram! FOTA frissítést? (Új modem firmware)");
    EXPECT_EQ(fota.sent, 1);
}

// A failed write keeps everything the user changed; the next write sends what is left.
TEST_F(ReadWriteStagesTest, FailedWriteKeepsTablesStatesAndFlagsAndShowsTheFailure)
{
    ASSERT_NO_FATAL_FAILURE(Read());
    AddRow(Tables().schemes, {{"NAME", "Holiday"}, {"PR1", "m4,1"}});
    ModifyRow(Tables().events, "UID", "A1B2C3D4E5", {{"INPUT", 7}});
    AddRow(Tables().events, {{"UID", "D1B2C3D4E5"}, {"INPUT", 4}, {"SCHEME", "Holiday"}, {"ACTIVE", true}});
    DeleteRow(Tables().events, "UID", "C1B2C3D4E5");
    stages->EditProperty("NTP:CFG.H2", "ntp2.example.org");
    Dm().SetSetting("IMPORT", false);
    // The module refuses the event table's addition, after its modification.
    config->SetFailure("ADD", {TSimFailure::ErrorAtChunk, 2});
    const int initsBefore = Tables().inits;

    ASSERT_TRUE(stages->Run(1));
    EXPECT_EQ(stages->Status(), 0);
    EXPECT_EQ(stages->Type(), -1);
    // The box names the failure as written for the user.
    EXPECT_EQ(fixture.TakeMessages(), QStringList{QString::number(mtError) + ":Az adatok módosítása sikertelen!"});
    EXPECT_TRUE(Dm().Setting("ENABLE_WRITE").AsBoolean());
    EXPECT_EQ(Tables().inits, initsBefore);
    // The scheme stage succeeded: its states are reset. Of the event table the module took the
    // modification and the deletion; the addition is still to be sent.
    EXPECT_EQ(RowStates(Tables().schemes, "NAME"), (QStringList{"DEFAULT:0", "Night:0", "Weekend:0", "Holiday:0"}));
    EXPECT_EQ(RowStates(Tables().events, "UID"), (QStringList{"A1B2C3D4E5:0", "B1B2C3D4E5:0", "D1B2C3D4E5:1"}));
    EXPECT_EQ(stages->Property("NTP:CFG.H2").AsString(), "ntp2.example.org");
    EXPECT_EQ(log.Count("WriteMemdata (dmMain)", "2 of 3 lines of INEV were carried out"), 1);

    // The repeated write sends only the rest, and the properties.
    module->ClearRequests();
    config->ClearFailures();
    ASSERT_TRUE(stages->Run(1));
    EXPECT_EQ(Requests("EVSCH::"), QStringList());
    EXPECT_EQ(Requests("INEV::"), QStringList{"INEV::ADD::<uid=D1B2C3D4E5><input=4><scheme=Holiday><active=1>"});
    EXPECT_EQ(Requests("PROP => "), QStringList{"PROP => NTP:CFG.H2=ntp2.example.org"});
    EXPECT_EQ(RowStates(Tables().events, "UID"), (QStringList{"A1B2C3D4E5:0", "B1B2C3D4E5:0", "D1B2C3D4E5:0"}));
    EXPECT_EQ(config->Rows("INEV").size(), 3);
}

// A write's progress is that of the whole write: while the job of a stage runs, the lines the
// stages before it send are done, of every line the write sends (counted when it begins). A write
// after an archive's load counts the emptying of each table and every row; a write that sends no
// line counts its stages.
TEST_F(ReadWriteStagesTest, WriteProgressCountsEveryLineOfTheWholeWrite)
{
    ASSERT_NO_FATAL_FAILURE(Read());
    const int archive = 10 + int(ModuleProperties::ParameterNames().size());
    struct TCase
    {
        const char* Name;
        std::function<void()> Change;
        // The position and maximum at each stage whose job runs (by its status), with none of the
        // job's own lines done.
        QMap<int, QPair<int, int>> Expected;
    };
    const TCase cases[] = {
        {"two schemes, an event and a parameter",
         [this] {
             ModifyRow(Tables().schemes, "NAME", "Night", {{"PR1", "m4,1"}});
             AddRow(Tables().schemes, {{"NAME", "Holiday"}, {"PR1", "m4,1"}});
             DeleteRow(Tables().events, "UID", "C1B2C3D4E5");
             stages->EditProperty("NTP:CFG.H2", "ntp2.example.org");
         },
         {{4, {0, 4}}, {8, {2, 4}}, {16, {3, 4}}, {20, {3, 4}}}},
        // The module's three tables are emptied (3 lines), then their 4 schemes, 2 events and an admin
        // are added, and every parameter is sent.
        {"an archive's write",
         [this] { Dm().SetSetting("IMPORT", true); },
         {{2, {0, archive}}, {4, {3, archive}}, {8, {7, archive}}, {16, {9, archive}}, {20, {10, archive}}}},
        {"nothing changed", [] {}, {{4, {1, 10}}, {8, {3, 10}}, {16, {7, 10}}, {20, {9, 10}}}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        c.Change();
        QMap<int, QPair<int, int>> seen;
        Dm().SetSetting("READ_WRITE_OPERATION_TYPE", 1);
        Dm().SetSetting("READ_WRITE_OPERATION_STATUS", 1);
        // Right after a tick has started a stage its job runs: its callback comes later.
        ASSERT_TRUE(PumpUntil(
            [&] {
                const bool running = Dm().RunReadWriteStage();
                int position = -1;
                int max = -1;
                if (stages->Status() % 2 == 0 && Dm().WriteProgress(0, position, max))
                    seen.insert(stages->Status(), {position, max});
                return !running;
            },
            std::chrono::milliseconds(15000)));
        EXPECT_EQ(stages->Status(), 0);
        int position = -1;
        int max = -1;
        EXPECT_FALSE(Dm().WriteProgress(0, position, max)) << "no write runs";
        EXPECT_EQ(seen, c.Expected);
    }
}

TEST_F(ReadWriteStagesTest, FailedWriteOfAnImportKeepsTheImportFlag)
{
    ASSERT_NO_FATAL_FAILURE(Read());
    Dm().SetSetting("IMPORT", true);
    config->SetFailure("RESET", {TSimFailure::ErrorAtChunk, 2});
    ASSERT_TRUE(stages->Run(1));
    EXPECT_TRUE(Dm().Setting("IMPORT").AsBoolean());
    EXPECT_TRUE(Dm().Setting("ENABLE_WRITE").AsBoolean());
    EXPECT_EQ(RowStates(Tables().schemes, "NAME"), (QStringList{"DEFAULT:0", "Night:0", "Weekend:0"}));
    // Only the registered tables are emptied: the module keeps what no data module would add again.
    EXPECT_EQ(Requests("").filter("::RESET"), (QStringList{"EVSCH::RESET", "INEV::RESET"}));
}

TEST_F(ReadWriteStagesTest, FailedReadReinitialisesTheTablesAndStopsWriting)
{
    config->SetFailure("ROWS", {TSimFailure::ErrorAtChunk, 3}); // the event table's rows
    ASSERT_TRUE(stages->Run(0));
    EXPECT_EQ(stages->Status(), 0);
    EXPECT_FALSE(Dm().Setting("ENABLE_WRITE").AsBoolean());
    EXPECT_EQ(RowStates(Tables().schemes, "NAME"), QStringList());
    EXPECT_TRUE(stages->Property("IPC1:CFG.NAME").AsString().isEmpty());
    EXPECT_FALSE(Dm().mdModuleProperties.ControlsDisabled());
}

// The user cancels while a stage's job runs: its late callback neither raises the counter nor starts
// a stage.
TEST_F(ReadWriteStagesTest, CallbackOfACancelledSequenceChangesNothing)
{
    config->SetFailure("ROWS", {TSimFailure::Delay, 1, std::chrono::milliseconds(150)});
    Dm().SetSetting("READ_WRITE_OPERATION_TYPE", 0);
    Dm().SetSetting("READ_WRITE_OPERATION_STATUS", 1);
    const uint64_t before = fixture.slot->MailboxSerial();
    EXPECT_TRUE(Dm().RunReadWriteStage());
    ASSERT_EQ(stages->Status(), 2);
    const uint64_t serial = fixture.slot->MailboxSerial();
    ASSERT_GT(serial, before) << "the stage offered no job";
    const quint64 sequence = Dm().StageSequence();
    Dm().ResetReadWriteOperationStatus(); // the progress window's cancel
    EXPECT_NE(Dm().StageSequence(), sequence);
    ASSERT_TRUE(WaitForMailboxJob(*fixture.slot, serial));
    EXPECT_EQ(stages->Status(), 0);
    EXPECT_EQ(log.Count("StageCallback (dmMain)", "passed over"), 1);
    EXPECT_FALSE(Dm().RunReadWriteStage());
    EXPECT_EQ(stages->Type(), -1);
    // A step outside a sequence leaves the counter at 0.
    Dm().StepOperationStatusCallback();
    EXPECT_EQ(stages->Status(), 0);
}

// A stage whose callback or start throws ends the sequence; the views resume and the failure shows in
// the user's language, the error's own words in the log.
TEST_F(ReadWriteStagesTest, ThrowingStageEndsTheSequence)
{
    struct TCase
    {
        const char* title;
        bool inCallback;
        const char* sender;
    };
    for (const TCase c :
         {TCase{"callback", true, "StageCallback (dmMain)"}, TCase{"start", false, "RunReadWriteStage (dmMain)"}})
    {
        SCOPED_TRACE(c.title);
        ui.messages.clear();
        log.Clear();
        Dm().RegisterTableStage(TConfigTable::Schemes, {[this, c] {
                                                            if (!c.inCallback)
                                                                throw EMemDataError("Field PR9 not found in mdShemas");
                                                            Dm().StepOperationStatusCallback();
                                                            TJob job;
                                                            job.JobType = jtSelect;
                                                            job.Table = "EVSCH";
                                                            job.CallbackProcedure = [] {
                                                                throw EMemDataError("Field PR9 not found");
                                                            };
                                                            job.CallbackProcedureCaseOfFailure = [this] {
                                                                Dm().ResetOperationStatusCallback();
                                                            };
                                                            Dm().QueueStageJob(job, "Test");
                                                        },
                                                        &Tables().schemes});
        ASSERT_TRUE(stages->Run(0));
        EXPECT_EQ(stages->Status(), 0);
        EXPECT_EQ(stages->Type(), -1);
        EXPECT_FALSE(Dm().Setting("ENABLE_WRITE").AsBoolean());
        EXPECT_FALSE(Dm().mdModuleProperties.ControlsDisabled());
        EXPECT_EQ(ui.messages, QStringList{"Error: Az olvasás vagy írás hibával leállt: váratlan hiba történt."});
        EXPECT_EQ(log.Count(c.sender, "Field PR9 not found"), 1);
    }
}

// A table that cannot be sent is refused before anything is sent; the message names the table and
// the field, never the value, and says why in the user's language: the character the value holds is
// named in the log only.
TEST_F(ReadWriteStagesTest, WriteMemdataRefusesBeforeSending)
{
    struct TCase
    {
        const char* title;
        std::function<void(TTablesModule&)> edit;
        QString field;
        QString row;                  // how the message names the row
        const char* logged = nullptr; // a value's refusal: what the log says of it
    };
    const TCase cases[] = {
        {"value with a line break",
         [](TTablesModule& t) {
             AddRow(t.schemes, {{"NAME", "Bad"}, {"PR1", "m1\rREM:FRESET=1"}});
         },
         "PR1", "„Bad”", "The value holds CR, which the module's command language does not allow"},
        {"value with a delimiter",
         [](TTablesModule& t) {
             ModifyRow(t.schemes, "NAME", "Night", {{"PR2", "m2<0"}});
         },
         "PR2", "„Night”", "The value holds \"<\", which the module's command language does not allow"},
        {"key shared by two rows",
         [](TTablesModule& t) {
             ModifyRow(t.schemes, "NAME", "Night", {{"PR2", "m4,0"}});
             ModifyRow(t.schemes, "NAME", "Weekend", {{"NAME", "Night"}});
         },
         "NAME", "„Night”"},
        {"two new rows with one key",
         [](TTablesModule& t) {
             AddRow(t.schemes, {{"NAME", "Holiday"}, {"PR1", "m4,1"}});
             AddRow(t.schemes, {{"NAME", "Holiday"}, {"PR1", "m5,1"}});
         },
         "NAME", "„Holiday”"},
        {"new row with the key of a row as read",
         [](TTablesModule& t) {
             AddRow(t.schemes, {{"NAME", "Weekend"}, {"PR1", "m4,1"}});
         },
         "NAME", "„Weekend”"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.title);
        ASSERT_NO_FATAL_FAILURE(Read());
        c.edit(Tables());
        const QStringList before = RowStates(Tables().schemes, "NAME");
        ui.messages.clear();
        log.Clear();
        ASSERT_TRUE(stages->Run(1));
        EXPECT_EQ(stages->Status(), 0);
        EXPECT_EQ(Requests("EVSCH::"), QStringList());
        EXPECT_EQ(Requests("PROP => "), QStringList());
        EXPECT_EQ(RowStates(Tables().schemes, "NAME"), before);
        EXPECT_TRUE(Dm().Setting("ENABLE_WRITE").AsBoolean());
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_TRUE(ui.messages[0].contains("EVSCH")) << ui.messages[0].toStdString();
        EXPECT_TRUE(ui.messages[0].contains(c.field)) << ui.messages[0].toStdString();
        EXPECT_TRUE(ui.messages[0].contains(c.row)) << ui.messages[0].toStdString();
        EXPECT_FALSE(ui.messages[0].contains("FRESET")) << ui.messages[0].toStdString();
        EXPECT_EQ(log.Count("WriteMemdata (dmMain)", "REM:FRESET"), 0);
        if (c.logged)
        {
            EXPECT_TRUE(ui.messages[0].contains("mert tiltott karaktert")) << ui.messages[0].toStdString();
            EXPECT_FALSE(ui.messages[0].contains("The value holds")) << ui.messages[0].toStdString();
            EXPECT_EQ(log.Count("WriteMemdata (dmMain)", c.logged), 1);
        }
    }
}

// A scheme deleted and added again under its name: the deletion goes first, so the module holds one
// row of that name afterwards, which later changes address.
TEST_F(ReadWriteStagesTest, DeletedRowsKeyMayBeTakenByANewRow)
{
    ASSERT_NO_FATAL_FAILURE(Read());
    DeleteRow(Tables().schemes, "NAME", "Night");
    AddRow(Tables().schemes, {{"NAME", "Night"}, {"PR1", "m4,1"}});
    ui.messages.clear();
    ASSERT_TRUE(stages->Run(1));
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(" | ").toStdString();
    EXPECT_EQ(Requests("EVSCH::"), (QStringList{"EVSCH::<name=Night>::[*]::{<DEL>}",
                                                "EVSCH::ADD::<name=Night><pr1=m4,1><pr2=><pr3=><pr4=><pr5=><pr6=>"}));
    EXPECT_EQ(RowStates(Tables().schemes, "NAME"), (QStringList{"DEFAULT:0", "Weekend:0", "Night:0"}));

    module->ClearRequests();
    ModifyRow(Tables().schemes, "NAME", "Night", {{"PR2", "c2,1"}});
    ASSERT_TRUE(stages->Run(1));
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(" | ").toStdString();
    EXPECT_EQ(Requests("EVSCH::").size(), 1);
    EXPECT_EQ(RowStates(Tables().schemes, "NAME"), (QStringList{"DEFAULT:0", "Weekend:0", "Night:0"}));
}

// A write that ends without a count of its own (the data slot refuses it before sending anything)
// marks no row done, though another job's count stands in the data slot's shared result when its
// failure callback runs.
TEST_F(ReadWriteStagesTest, FailedWriteCountsOnlyWhatItsOwnJobReported)
{
    ASSERT_NO_FATAL_FAILURE(Read());
    ModifyRow(Tables().schemes, "NAME", "Night", {{"PR2", "m4,0"}});
    ModifyRow(Tables().schemes, "NAME", "Weekend", {{"PR2", "m5,0"}});
    int failures = 0;
    // A module table name that cannot be part of a command: the data slot refuses the job.
    Dm().WriteMemdata(
        "EVSCH\r", "NAME", "Schemes", Tables().schemes, [] {}, [&failures] { ++failures; }, wmAll);
    // Meanwhile the connection manager counts a table as a waiting request, and its count stays in the
    // shared result. (It runs here on the main thread, so the write's callback cannot come first.)
    TJob count;
    count.JobType = jtCount;
    count.Table = "EVSCH";
    count.CallbackProcedure = [] {};
    fixture.slot->ExecuteJob(count, true, [](const std::function<void()>& fn) {
        fn();
        return true;
    });
    fixture.slot->SetWaitingRequest(false);
    // The write's own failure callback ends the wait. The count of finished jobs cannot: the data
    // slot counts the read's last job only after that job's callback has ended the read, so on a busy
    // machine the count may still move for the read after the write was queued.
    ASSERT_TRUE(PumpUntil([&] { return failures > 0; }));
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(Requests("EVSCH::").filter("::{"), QStringList());
    EXPECT_EQ(RowStates(Tables().schemes, "NAME"), (QStringList{"DEFAULT:0", "Night:2", "Weekend:2"}));
    EXPECT_EQ(log.Count("WriteMemdata (dmMain)", "None of the 2 lines of EVSCH"), 1);
    EXPECT_EQ(log.Count("WriteMemdata (dmMain)", "were carried out before the failure"), 0);
}

// Every table the write sends returns to unchanged, the admin permissions included, and the writer's
// lines reach the log masked.
TEST_F(ReadWriteStagesTest, SuccessfulWriteResetsEveryWrittenTableAndLogsLinesMasked)
{
    ASSERT_NO_FATAL_FAILURE(Read());
    AddRow(Tables().admins, {{"UID", "AA00000002"}, {"NAME", "Admin 2"}, {"PASSWORD", "New-Secret-2"}});
    ModifyRow(Tables().admins, "UID", "AA00000001", {{"PASSWORD", "New-Secret-1"}});
    ASSERT_TRUE(stages->Run(1));
    EXPECT_EQ(RowStates(Tables().admins, "UID"), (QStringList{"AA00000001:0", "AA00000002:0"}));
    EXPECT_EQ(config->Rows("CFGACR").value(1), (QStringList{"AA00000002", "Admin 2", "New-Secret-2"}));
    EXPECT_EQ(log.Count("WriteMemdata (dmMain)", "TODO: ADD"), 1);
    EXPECT_EQ(log.Count("WriteMemdata (dmMain)", "TODO: MOD"), 1);
    for (const QString& line : log.Lines())
        EXPECT_FALSE(line.contains("New-Secret")) << line.toStdString();
    // Nothing is left to send.
    module->ClearRequests();
    ASSERT_TRUE(stages->Run(1));
    EXPECT_EQ(Requests("CFGACR::"), QStringList());
}
} // namespace
