// The device tables of the notification schemes and inputs: reply lines into rows, the priority
// split and join, the captions, the editing operations, and the read, edit, write and read-back
// against the simulated module in process and over the simulated USB HID link.

#include "datamodules/StagesLinkSupport.h"

#include "data/TTableReply.h"
#include "data/TdmVoiceCaptions.h"

#include "connection/TDataSlot.h"
#include "platform/TLanguageManager.h"

#include "support/TableReplyText.h"
#include <functional>
#include <vector>

using namespace StagesTest;

namespace
{
// Collects one field's value from every row, in table order, with the filter switched off so rows
// a filter hides are counted too; the earlier filter flag is put back afterwards. The walk leaves
// the cursor past the last row, which is why the tests call Locate before reading a single row's
// fields.
QStringList Column(TMemData& table, const QString& field)
{
    QStringList values;
    const bool filtered = table.Filtered();
    table.SetFiltered(false);
    for (table.First(); !table.Eof(); table.Next())
        values << table.FieldByName(field).AsString();
    table.SetFiltered(filtered);
    return values;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Schemes

TEST(ShemaReplyTest, LinesGiveRowsWithTheirPriorityParts)
{
    // Captures the log while it lives, so the warning about the bad flag can be counted at the
    // end.
    TLogCapture log;
    TDeviceTableModules m;
    // Each reply line holds the row index, the scheme name and six priority pieces of the form
    // "channel,flag"; the first piece of the third line carries the flag "x", which is not a
    // number.
    m.shemas->RefreshFrom(TableReplyText(
        {"<0><DEFAULT><m1,1><m2,0><><><><>", "<1><Night><><m4,0><c1,1><><><>", "<2><Bad><m1,x><m2,0><><><><>"}));
    TMemData& t = m.shemas->mdShemas;
    // Rows keep the order of the reply lines, and every row read from the module gets STATUS 0.
    EXPECT_EQ(Column(t, "NAME"), (QStringList{"DEFAULT", "Night", "Bad"}));
    EXPECT_EQ(Column(t, "STATUS"), (QStringList{"0", "0", "0"}));
    ASSERT_TRUE(t.Locate("NAME", "Night"));
    // "m4,0" is split at the comma into channel m4 and required flag 0; Night's empty first piece
    // leaves both parts of PR1 empty.
    EXPECT_EQ(t.FieldByName("PR2_CHANNEL").AsString(), "m4");
    EXPECT_EQ(t.FieldByName("PR2_REQUIRED").AsString(), "0");
    EXPECT_EQ(t.FieldByName("PR1_CHANNEL").AsString(), "");
    // A priority whose flag is not a number is kept as read, its parts empty; the read goes on.
    ASSERT_TRUE(t.Locate("NAME", "Bad"));
    EXPECT_EQ(t.FieldByName("PR1").AsString(), "m1,x");
    EXPECT_EQ(t.FieldByName("PR1_CHANNEL").AsString(), "");
    EXPECT_EQ(t.FieldByName("PR2_CHANNEL").AsString(), "m2");
    // The bad piece is reported exactly once under OnPriorityChange, naming the priority field and
    // the scheme.
    EXPECT_EQ(log.Count("OnPriorityChange", "PR1 of scheme \"Bad\""), 1);
}

TEST(ShemaPriorityTest, PartsAndPriorityStayInStep)
{
    TDeviceTableModules m;
    TMemData& t = m.shemas->mdShemas;
    // Opens a fresh row for editing; the field changes below run through the priority rules while
    // the row is unposted.
    m.shemas->AppendShema();
    t.FieldByName("NAME").SetAsString("New");
    // Setting the joined value splits it into its parts, and setting a part rebuilds the joined
    // value, so after each step checked here the three fields of a priority agree.
    t.FieldByName("PR3").SetAsString("m4,0");
    EXPECT_EQ(t.FieldByName("PR3_CHANNEL").AsString(), "m4");
    EXPECT_EQ(t.FieldByName("PR3_REQUIRED").AsString(), "0");
    // Emptying the channel also empties the flag and the joined value.
    t.FieldByName("PR3_CHANNEL").SetAsString("");
    EXPECT_EQ(t.FieldByName("PR3_REQUIRED").AsString(), "");
    EXPECT_EQ(t.FieldByName("PR3").AsString(), "");
    // A channel on an empty priority makes it required.
    t.FieldByName("PR2_CHANNEL").SetAsString("c2");
    EXPECT_EQ(t.FieldByName("PR2_REQUIRED").AsString(), "1");
    EXPECT_EQ(t.FieldByName("PR2").AsString(), "c2,1");
    // A value with no flag part gives no channel, as the bad flag did in the read test.
    t.FieldByName("PR2").SetAsString("m1");
    EXPECT_EQ(t.FieldByName("PR2_CHANNEL").AsString(), "");
    // The row is posted as new, then reopened and posted as modified; STATUS stays ssNew, so a
    // later modified post does not demote a row that was new.
    m.shemas->PostShema(ssNew);
    ASSERT_TRUE(m.shemas->ModifyShema());
    m.shemas->PostShema(ssModified);
    EXPECT_EQ(t.FieldByName("STATUS").AsInteger(), ssNew);
}

TEST(ShemaCaptionTest, CaptionsNameTheChannels)
{
    TDeviceTableModules m;
    TdmMain& dm = *m.dm;
    // Module properties give the channel names: IPC1's name, IPC2's address and GSMC1's phone
    // number; with IS_WIFI_VERSION set, InitChannels builds the channel list from them.
    dm.mdModuleProperties.Edit();
    dm.mdModuleProperties.FieldByName("IPC1:CFG.NAME").SetAsString("Central");
    dm.mdModuleProperties.FieldByName("IPC2:CFG.IP").SetAsString("10.0.0.2");
    dm.mdModuleProperties.FieldByName("GSMC1:CFG.PHNR").SetAsString("+3630");
    dm.mdModuleProperties.Post();
    dm.SetSetting("IS_WIFI_VERSION", true);
    m.shemas->InitChannels();
    // The list starts with the none entry; m1 takes IPC1's name, m2 shows IPC2's address because
    // IPC2 has only an address set, and m3 and m4, with nothing configured, appear as M3 and M4.
    EXPECT_EQ(Column(m.shemas->mdChannels, "FRIENDLY_NAME"),
              (QStringList{"(Nincs)", "Central", "10.0.0.2", "M3", "M4"}));

    // The six pieces mix required and spare flags, known and unknown channels, and an empty
    // priority.
    m.shemas->RefreshFrom(TableReplyText({"<0><S><m1,1><m2,0><c1,0><c2,1><x9,1><>"}));
    TMemData& t = m.shemas->mdShemas;
    // A caption is the channel's friendly name followed by one suffix for flag 1 and another for
    // flag 0; c2, with no property behind it, shows as C2, an unknown code such as x9 is kept as
    // written, and an empty priority shows the none entry.
    EXPECT_EQ(t.FieldByName("PR1_CAPTION").AsString(), "Central (Kötelező)");
    EXPECT_EQ(t.FieldByName("PR2_CAPTION").AsString(), "10.0.0.2 (Tartalék)");
    EXPECT_EQ(t.FieldByName("PR3_CAPTION").AsString(), "+3630 (Tartalék)"); // "c1" in a Wi-Fi module
    EXPECT_EQ(t.FieldByName("PR4_CAPTION").AsString(), "C2 (Kötelező)");
    EXPECT_EQ(t.FieldByName("PR5_CAPTION").AsString(), "x9 (Kötelező)"); // unknown: shown as it is
    EXPECT_EQ(t.FieldByName("PR6_CAPTION").AsString(), "(Nincs)");
}

TEST(ShemaEditTest, DefaultCloneDeleteAndUse)
{
    TDeviceTableModules m;
    // With UID_NEW empty, Init starts the table with the single DEFAULT scheme, whose PR1 is m1,1
    // and PR5 is c1,0.
    m.dm->SetSetting("UID_NEW", "");
    m.shemas->Init();
    TMemData& t = m.shemas->mdShemas;
    ASSERT_EQ(Column(t, "NAME"), QStringList{"DEFAULT"});
    EXPECT_EQ(Column(t, "PR1") + Column(t, "PR5"), (QStringList{"m1,1", "c1,0"}));

    // A local use link that reports only the scheme named DEFAULT as in use; IsUsedShema asks the
    // registered links about the current row, so it is true on DEFAULT and false on the copy.
    struct TUse : TShemaUseLink
    {
        bool IsShemaUsed(const QString& name) override { return name == "DEFAULT"; }
    } use;
    m.shemas->AddUseLink(&use);
    EXPECT_TRUE(m.shemas->IsUsedShema());
    // CloneShema opens a new row with the current row's priorities, so the copy posted as new
    // still carries PR1 m1,1 while its new name makes it unused.
    ASSERT_TRUE(m.shemas->CloneShema());
    t.FieldByName("NAME").SetAsString("Copy");
    m.shemas->PostShema(ssNew);
    EXPECT_EQ(t.FieldByName("PR1").AsString(), "m1,1");
    EXPECT_FALSE(m.shemas->IsUsedShema());
    m.shemas->DeleteShema(); // never sent: removed outright
    EXPECT_EQ(Column(t, "NAME"), QStringList{"DEFAULT"});
    // use is destroyed before m at the end of the test, so it is detached here rather than left
    // registered with the module.
    m.shemas->RemoveUseLink(&use);

    // With UID_NEW holding a value, the reinitialised table refuses both cloning and modifying;
    // only the refusal is checked.
    m.dm->SetSetting("UID_NEW", "0123456789");
    m.shemas->Init();
    EXPECT_FALSE(m.shemas->CloneShema());
    EXPECT_FALSE(m.shemas->ModifyShema());
}

// ---------------------------------------------------------------------------------------------
// Inputs

TEST(InputReplyTest, GoodLinesAndConfiguredInputs)
{
    TDeviceTableModules m;
    TMemData& t = m.inputs->mdInputs;
    // Each input line holds the row index, the input ID, its name, the polarity and then numbers;
    // the lines arrive with IN12 first.
    m.inputs->RefreshFrom(TableReplyText(
        {"<1><IN12><Back><NC><100><200><1><2><0><0><1><0>", "<0><IN1><Door><NO><5><5><0><0><1><0><0><0>"}));
    // Rows come out in ID order whatever the line order, and INDEX is the number part of the ID.
    EXPECT_EQ(Column(t, "ID"), (QStringList{"IN1", "IN12"})); // sorted by ID
    EXPECT_EQ(Column(t, "INDEX"), (QStringList{"1", "12"}));
    ASSERT_TRUE(t.Locate("ID", "IN12"));
    EXPECT_EQ(t.FieldByName("OSEN").AsInteger(), 200);
    EXPECT_EQ(t.FieldByName("FORC").AsInteger(), 1);

    m.inputs->Init();
    // After Init, ConfigureInputs(6) builds IN1 to IN6, each with the same defaults: polarity NO,
    // ISEN shown as 5, OSEN.ME 1 and STATUS 0.
    m.inputs->ConfigureInputs(6);
    EXPECT_EQ(Column(t, "ID"), (QStringList{"IN1", "IN2", "IN3", "IN4", "IN5", "IN6"}));
    EXPECT_EQ(Column(t, "POL"), QStringList(6, "NO"));
    EXPECT_EQ(Column(t, "ISEN.DISPLAY"), QStringList(6, "5"));
    EXPECT_EQ(Column(t, "OSEN.ME"), QStringList(6, "1"));
    EXPECT_EQ(Column(t, "STATUS"), QStringList(6, "0"));
}

// The inputs' reply as the module sends it (lines ended by CR LF), as the data slot hands it over
// (CR only), with blank lines and with a line feed leading a line: the same rows, nothing shifted.
TEST(InputReplyTest, ReplyFormsGiveTheSameRows)
{
    const QString door = "<0><IN1><Door><NO><5><5><0><0><1><0><0><0>";
    const QString back = "<1><IN12><Back><NC><100><200><1><2><0><0><1><0>";
    // Four forms of the same two lines: CR only, CR LF, doubled terminators that leave blank
    // lines, and a leading LF plus an LF after a CR LF. Each must give IN1 and IN12 with their own
    // names and OSEN values, so no piece moves into a neighbouring field.
    for (const QString& reply : {door + "\r" + back + "\r", door + "\r\n" + back + "\r\n",
                                 door + "\r\r" + back + "\r\n\r\n", "\n" + door + "\r\n\n" + back + "\r"})
    {
        // A new log and module set for each form, so no row survives from the previous pass.
        TLogCapture log;
        TDeviceTableModules m;
        TMemData& t = m.inputs->mdInputs;
        m.inputs->RefreshFrom(reply);
        EXPECT_EQ(Column(t, "ID"), (QStringList{"IN1", "IN12"})) << reply.toStdString();
        EXPECT_EQ(Column(t, "NAME"), (QStringList{"Door", "Back"})) << reply.toStdString();
        EXPECT_EQ(Column(t, "OSEN"), (QStringList{"5", "200"})) << reply.toStdString();
    }
    // TableReply::Rows drops the index piece and gives one list of pieces per terminated line.
    EXPECT_EQ(TableReply::Rows("<0><A>\r\n"), (QList<QStringList>{{"A"}}));
    // The trailing "<1><B>" has no line end, so only A comes back.
    EXPECT_EQ(TableReply::Rows("<0><A>\r\n<1><B>"), (QList<QStringList>{{"A"}})); // no line end: no row
}

// A short line or a non-number ends the read at that line; the rows before it stay.
TEST(InputReplyTest, BadLinesFail)
{
    // Two bad IN2 lines: one two pieces shorter than a good line, and one whose ISEN piece is
    // "5s".
    for (const QString& bad :
         {QString("<1><IN2><X><NO><5><5><0><0><0><0>"), QString("<1><IN2><X><NO><5s><5><0><0><0><0><0><0>")})
    {
        TLogCapture log;
        TDeviceTableModules m;
        // The good IN1 line comes first and IN3 after the bad one; RefreshFrom throws TBadLine at
        // the bad line.
        EXPECT_THROW(m.inputs->RefreshFrom(TableReplyText(
                         {"<0><IN1><A><NO><5><5><0><0><0><0><0><0>", bad, "<2><IN3><B><NO><5><5><0><0><0><0><0><0>"})),
                     TDeviceTable::TBadLine)
            << bad.toStdString();
        // Only IN1 remains: the read stops at the bad line, so IN3 is never read, and the table's
        // controls are enabled again after the throw.
        EXPECT_EQ(Column(m.inputs->mdInputs, "ID"), QStringList{"IN1"});
        EXPECT_FALSE(m.inputs->mdInputs.ControlsDisabled());
    }
}

TEST(InputLookupTest, CamerasAndPolarities)
{
    TDeviceTableModules m;
    TdmMain& dm = *m.dm;
    dm.mdModuleProperties.Edit();
    // Only CAM2 and CAM3 get a URL here, and only CAM3 gets a name.
    dm.mdModuleProperties.FieldByName("CAM2:CFG.URL.DISPLAY").SetAsString("rtsp://cam2");
    dm.mdModuleProperties.FieldByName("CAM3:CFG.URL.DISPLAY").SetAsString("rtsp://cam3");
    dm.mdModuleProperties.FieldByName("CAM3:CFG.NAME").SetAsString("Gate");
    dm.mdModuleProperties.Post();
    m.inputs->InitIpCam();
    // The list starts with the none entry, whose INDEX is empty; a camera with a URL but no name
    // gets the numbered default caption, a named one gets its name, and CAM1, with no URL set,
    // gets no row.
    EXPECT_EQ(Column(m.inputs->mdIpCam, "CAPTION"), (QStringList{"(Nincs)", "Kamera 2.", "Gate"}));
    EXPECT_EQ(Column(m.inputs->mdIpCam, "INDEX"), (QStringList{"", "2", "3"}));
    // The polarity lookup holds NO and NC, in that order.
    EXPECT_EQ(Column(m.inputs->mdInputPolarities, "ID"), (QStringList{"NO", "NC"}));
    // ModifyInput returns false here, where no input has been read or configured.
    EXPECT_FALSE(m.inputs->ModifyInput());
}

// ---------------------------------------------------------------------------------------------
// Against the simulated module

namespace
{
// Runs each case against the simulated module over the link chosen by the test parameter.
class DeviceTablesEndToEndTest : public DeviceTablesLinkTest
{
protected:
    void SetUp() override
    {
        // A start that fails aborts SetUp before any module is built on stages->dm.
        ASSERT_NO_FATAL_FAILURE(StartDeviceTables());
        shemas = std::make_unique<TdmShemas>(*stages->dm);
        inputs = std::make_unique<TdmInputs>(*stages->dm);
    }

    void TearDown() override
    {
        // The modules built on stages->dm are released in reverse order of creation before
        // StopDeviceTables ends the run.
        inputs.reset();
        shemas.reset();
        StopDeviceTables();
    }

    std::unique_ptr<TdmShemas> shemas;
    std::unique_ptr<TdmInputs> inputs;
};
} // namespace

TEST_P(DeviceTablesEndToEndTest, ReadEditWriteAndReadBack)
{
    // Stage 0 reads the device tables from the simulated module; RowStates gives "key:STATUS" for
    // each row.
    ASSERT_TRUE(stages->Run(0));
    TMemData& s = shemas->mdShemas;
    TMemData& in = inputs->mdInputs;
    ASSERT_EQ(RowStates(s, "NAME"), (QStringList{"DEFAULT:0", "Night:0", "Weekend:0"}));
    ASSERT_EQ(RowStates(in, "ID"), (QStringList{"IN1:0", "IN2:0", "IN3:0", "IN4:0"}));
    ASSERT_TRUE(s.Locate("NAME", "Night"));
    // Night's PR2 caption uses the phone number configured in the simulated module, followed by
    // the spare suffix.
    EXPECT_EQ(s.FieldByName("PR2_CAPTION").AsString(), "+36301234567 (Tartalék)");

    // One write covers edits of each kind: a cloned and renamed scheme, a changed channel, a
    // deleted scheme, an appended scheme whose channel alone makes its PR1 required, and a renamed
    // input.
    ASSERT_TRUE(shemas->CloneShema());
    s.FieldByName("NAME").SetAsString("Night 2");
    shemas->PostShema(ssNew);
    ASSERT_TRUE(s.Locate("NAME", "Night"));
    ASSERT_TRUE(shemas->ModifyShema());
    s.FieldByName("PR2_CHANNEL").SetAsString("m4");
    shemas->PostShema(ssModified);
    ASSERT_TRUE(s.Locate("NAME", "Weekend"));
    shemas->DeleteShema();
    shemas->AppendShema();
    s.FieldByName("NAME").SetAsString("Holiday");
    s.FieldByName("PR1_CHANNEL").SetAsString("m3");
    shemas->PostShema(ssNew);
    ASSERT_TRUE(in.Locate("ID", "IN3"));
    ASSERT_TRUE(inputs->ModifyInput());
    in.FieldByName("NAME").SetAsString("Garage");
    inputs->PostInput(ssModified);

    // Stage 1 writes the changes; it must end with status 0 and no message, and the module's image
    // must match the stored golden dump.
    ASSERT_TRUE(stages->Run(1));
    EXPECT_EQ(stages->Status(), 0);
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(" | ").toStdString();
    EXPECT_EQ(Image().Dump(), Golden("device-tables-written.txt"));

    // The read-back shows Weekend gone, the new schemes after the ones read before, every row at
    // STATUS 0, and IN2's name as the image holds it.
    ASSERT_TRUE(stages->Run(0));
    EXPECT_EQ(RowStates(s, "NAME"), (QStringList{"DEFAULT:0", "Night:0", "Night 2:0", "Holiday:0"}));
    EXPECT_EQ(RowStates(in, "ID"), (QStringList{"IN1:0", "IN2:0", "IN3:0", "IN4:0"}));
    ASSERT_TRUE(in.Locate("ID", "IN2"));
    EXPECT_EQ(in.FieldByName("NAME").AsString(), "Window");
}

// An input line with a non-number fails the read: the counter returns to 0, the failure is shown
// with the table's name and why in the user's language, also when the data slot registered its own
// texts after the modules; what was wrong with the line is in the log only.
TEST_P(DeviceTablesEndToEndTest, BadInputLineFailsTheRead)
{
    TDataSlot::RegisterTexts(); // as a data slot started again after a reconnect does
    // Adds IN5, whose ISEN piece is not a number, to the module's image through the image's own
    // ADD command; a non-empty reply shows that the image took it.
    ASSERT_FALSE(Image().Handle("INCF::ADD::<id=IN5><isen=fast>", 0)->bytes.isEmpty());
    ASSERT_TRUE(stages->Run(0));
    EXPECT_EQ(stages->Status(), 0);
    EXPECT_EQ(stages->Type(), -1);
    // Writing stays disabled after the failed read.
    EXPECT_FALSE(stages->dm->Setting("ENABLE_WRITE").AsBoolean());
    ASSERT_FALSE(ui.messages.isEmpty());
    EXPECT_EQ(ui.messages.last(), "Error: A(z) INCF tábla olvasása sikertelen: a modul válaszában hibás sor van.");
    // The details of the line are logged exactly once, under RefreshInputs, while the user's
    // message gives only the general reason.
    EXPECT_EQ(log.Count("RefreshInputs", "INCF: line "), 1);
    EXPECT_FALSE(inputs->mdInputs.ControlsDisabled());
}

// The data slot's read failure and a device table's read failure are two messages; neither
// registration replaces the other, in either order.
TEST(ReadFailureTextsTest, BothMessagesWhateverTheOrder)
{
    // Both orders run in one test, so the second pass registers on top of the first; each pass
    // checks both keys afterwards.
    const std::vector<std::vector<std::function<void()>>> orders = {
        {TDataSlot::RegisterTexts, TDeviceTable::RegisterTexts},
        {TDeviceTable::RegisterTexts, TDataSlot::RegisterTexts},
    };
    for (const auto& order : orders)
    {
        for (const auto& registration : order)
            registration();
        EXPECT_EQ(LangText("ReadFailure"), "Az adatok olvasása a modulból sikertelen!");
        // FormatText fills the text's placeholders in order, the table name and then the reason,
        // here EVSCH and "bad line".
        EXPECT_EQ(FormatText(LangText("TableReadFailure"), {"EVSCH", "bad line"}),
                  "A(z) EVSCH tábla olvasása sikertelen: bad line");
    }
}

// Each end-to-end case runs twice, once with the module in process and once over the simulated HID
// link; LinkName names each instance.
INSTANTIATE_TEST_SUITE_P(Links, DeviceTablesEndToEndTest, testing::Values(TLink::InProcess, TLink::Hid), LinkName);

// ---------------------------------------------------------------------------------------------
// Voice captions

namespace
{
// modules is declared before voice, so it is built first and voice can take its data module;
// destruction runs the other way, voice first.
struct TVoice
{
    TVoice() : voice(*modules.dm) {}
    ~TVoice() = default;
    TDeviceTableModules modules;
    TdmVoiceCaptions voice;
};

// "name:caption:STATUS" of every row.
QStringList Slots(TMemData& t)
{
    QStringList rows;
    // Walks from the first row with the current filter left as it is.
    for (t.First(); !t.Eof(); t.Next())
        rows << t.FieldByName("NAME").AsString() + ":" + t.FieldByName("CAPTION").AsString() + ":" +
                    t.FieldByName("STATUS").AsString();
    return rows;
}
} // namespace

TEST(VoiceCaptionTest, TenRowsReadGiveFifteen)
{
    // Ten lines for slots 1 to 10, each with the caption "Msg n" and 1 as its last piece.
    TVoice v;
    QStringList lines;
    for (int i = 1; i <= 10; ++i)
        lines << "<" + QString::number(i - 1) + "><" + QString::number(i) + "><Msg " + QString::number(i) + "><1>";
    v.voice.RefreshFrom(TableReplyText(lines));
    const QStringList rows = Slots(v.modules.dm->mdVoiceCaptions);
    // The read fills the list up to fifteen slots: the ten read rows get STATUS 0, and slots 11 to
    // 15, absent from the reply, get the default caption "Audio n" and STATUS 1.
    ASSERT_EQ(rows.size(), 15);
    EXPECT_EQ(rows[9], "10:Msg 10:0");
    EXPECT_EQ(rows[10], "11:Audio 11:1");
    EXPECT_EQ(rows[14], "15:Audio 15:1");
}

// A skipped line and a gap: every slot 1..15 once, no slot twice.
TEST(VoiceCaptionTest, GapsAndBadLinesFillTheMissingSlots)
{
    TLogCapture log;
    TVoice v;
    // The lines hold slot 1, a slot number "x" that is not a number, an empty slot number, slot
    // 15, and a line with only two pieces.
    v.voice.RefreshFrom(
        TableReplyText({"<0><1><One><1>", "<1><x><Bad><1>", "<2><><Two><0>", "<3><15><Last><1>", "<4><4>"}));
    QStringList names;
    for (const QString& row : Slots(v.modules.dm->mdVoiceCaptions))
        names << row.section(':', 0, 0);
    // Names are strings, so they are sorted by integer value to put 2 before 10 before comparing
    // with 1 to 15.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    QStringList expected;
    for (int i = 1; i <= 15; ++i)
        expected << QString::number(i);
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(Slots(v.modules.dm->mdVoiceCaptions).contains("2:Two:0")); // empty number: its position
    // No line gives slot 3, so it gets the default caption and STATUS 1.
    EXPECT_TRUE(Slots(v.modules.dm->mdVoiceCaptions).contains("3:Audio 3:1"));
}

TEST(VoiceCaptionTest, NewSlotPostedAsModifiedStaysNew)
{
    TVoice v;
    TMemData& t = v.modules.dm->mdVoiceCaptions;
    // Slot 7 exists without any read, as a filled default row.
    ASSERT_TRUE(t.Locate("NAME", "7"));
    v.voice.ModifyVoiceCaption();
    t.FieldByName("CAPTION").SetAsString("Door");
    v.voice.PostVoiceCaptions(ssModified);
    // The default-filled row stays ssNew even when posted as modified.
    EXPECT_EQ(t.FieldByName("STATUS").AsInteger(), ssNew);
}

TEST(VoiceCaptionTest, IndexIsTheSlotInTwoDigits)
{
    TVoice v;
    TMemData& t = v.modules.dm->mdVoiceCaptions;
    ASSERT_TRUE(t.Locate("NAME", "7"));
    // INDEX is the slot number in two digits: 7 gives "07", and 15 stays "15".
    EXPECT_EQ(t.FieldByName("INDEX").AsString(), "07");
    ASSERT_TRUE(t.Locate("NAME", "15"));
    EXPECT_EQ(t.FieldByName("INDEX").AsString(), "15");
    t.Edit();
    t.FieldByName("NAME").SetAsString("");
    t.Post();
    // INDEX follows NAME: an empty name gives an empty index.
    EXPECT_EQ(t.FieldByName("INDEX").AsString(), "");
}

// ---------------------------------------------------------------------------------------------
// Voice captions against the simulated module

namespace
{
class VoiceCaptionsEndToEndTest : public DeviceTablesLinkTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartDeviceTables());
        voice = std::make_unique<TdmVoiceCaptions>(*stages->dm);
    }

    void TearDown() override
    {
        voice.reset();
        StopDeviceTables();
    }

    // The voice list is held by the main data module, not by the TdmVoiceCaptions instance.
    TMemData& List() { return stages->dm->mdVoiceCaptions; }

    // The voice list of the module's image, "name:caption:st" by row.
    QStringList ImageSlots()
    {
        QStringList rows;
        // Each VFLIST row of the image joined by colons, for example "2:Alarm:0".
        for (const QStringList& row : Image().Rows("VFLIST"))
            rows << row.join(':');
        return rows;
    }

    // Erases the recording of a slot and waits for the outcome's message.
    void DeleteVoice(const QString& slot)
    {
        ASSERT_TRUE(List().Locate("NAME", slot));
        // DeleteVoice finishes later, so the message count is taken first and events are pumped
        // until a new message appears; an ASSERT here only leaves this helper, which is why
        // callers wrap it in ASSERT_NO_FATAL_FAILURE.
        const qsizetype before = ui.messages.size();
        voice->DeleteVoice();
        ASSERT_TRUE(PumpUntil([&] { return ui.messages.size() > before; }));
    }

    std::unique_ptr<TdmVoiceCaptions> voice;
};
} // namespace

TEST_P(VoiceCaptionsEndToEndTest, ReadRenameDeleteWriteAndReadBack)
{
    ASSERT_TRUE(stages->Run(0));
    QStringList states = RowStates(List(), "NAME");
    // Fifteen slots; slot 3 is not in the module's reply and is filled in with STATUS 1.
    ASSERT_EQ(states.size(), 15);
    EXPECT_EQ(states.mid(0, 3), (QStringList{"1:0", "2:0", "3:1"}));

    ASSERT_TRUE(List().Locate("NAME", "2"));
    voice->ModifyVoiceCaption();
    List().FieldByName("CAPTION").SetAsString("Riasztás");
    voice->PostVoiceCaptions(ssModified);
    // Slot 1 is renamed before its recording is erased; the erase then sets its caption back to
    // "Audio 1", so the rename does not survive.
    ASSERT_TRUE(List().Locate("NAME", "1"));
    voice->ModifyVoiceCaption();
    List().FieldByName("CAPTION").SetAsString("Bejárat");
    voice->PostVoiceCaptions(ssModified);
    ASSERT_NO_FATAL_FAILURE(DeleteVoice("1"));
    EXPECT_EQ(ui.messages.last(), "Information: A hangtörlés sikeres.");
    // After the erase, the simulated flash gives slot 1 its default caption again.
    EXPECT_EQ(whole.Flash().Caption(1), "Audio 1");
    EXPECT_FALSE(List().Editing()); // the erased slot's row is posted, for the next write
    EXPECT_EQ(List().FieldByName("STATUS").AsInteger(), ssModified);
    EXPECT_EQ(List().FieldByName("CAPTION").AsString(), "Audio 1");
    EXPECT_EQ(List().FieldByName("ST").AsString(), "0");

    ASSERT_TRUE(stages->Run(1));
    EXPECT_EQ(stages->Status(), 0);
    // After the write the image holds slot 1 with its default caption, slot 2 renamed, and slots 3
    // to 15 with default captions and an empty third column.
    QStringList expected{"1:Audio 1:0", "2:Riasztás:0"};
    for (int slot = 3; slot <= 15; ++slot)
        expected << QString::number(slot) + ":Audio " + QString::number(slot) + ":";
    EXPECT_EQ(ImageSlots(), expected);

    ASSERT_TRUE(stages->Run(0));
    states = RowStates(List(), "NAME");
    EXPECT_EQ(states.size(), 15);
    // After the read-back each of the fifteen rows has STATUS 0, slot 3 included.
    EXPECT_EQ(states.filter(QRegularExpression(":0$")).size(), 15) << states.join(' ').toStdString();
    ASSERT_TRUE(List().Locate("NAME", "2"));
    EXPECT_EQ(List().FieldByName("CAPTION").AsString(), "Riasztás");
    // Slot 2's INDEX comes back in its two-digit form.
    EXPECT_EQ(List().FieldByName("INDEX").AsString(), "02");
}

// An erase the module refuses: the failure is shown and the slot's row keeps its caption.
TEST_P(VoiceCaptionsEndToEndTest, RefusedEraseShowsTheFailure)
{
    ASSERT_TRUE(stages->Run(0));
    // The erase is refused one slot size past the voice base, the address of slot 2, which is the
    // slot deleted next.
    whole.Flash().RefuseEraseAt(whole.Flash().VoiceBase() + TSimFlash::SlotSize);
    ASSERT_NO_FATAL_FAILURE(DeleteVoice("2"));
    EXPECT_EQ(ui.messages.last(), "Information: A hang törlése sikertelen!");
    // Slot 2 keeps its caption Alarm, both in the list and in the image.
    EXPECT_EQ(List().FieldByName("CAPTION").AsString(), "Alarm");
    EXPECT_FALSE(List().Editing());
    EXPECT_EQ(ImageSlots().value(1), "2:Alarm:0");
}

// The same two links as for the device tables.
INSTANTIATE_TEST_SUITE_P(Links, VoiceCaptionsEndToEndTest, testing::Values(TLink::InProcess, TLink::Hid), LinkName);
