// The status and debug data module: the status row and tree, debug lines and the module log, the
// event list with the module's notices, outputs and arming; its jobs over a data slot that the
// simulated module answers.

#include "data/TdmStatus.h"

#include "datamodules/StatusTestSupport.h"

#include "Common/TLogger.h"
#include "connection/TChannel.h"
#include "connection/TDataSlot.h"
#include "connection/TInformationSlot.h"
#include "connection/manager/ManagerTestSupport.h"
#include "sim/DataSlotSetup.h"
#include "sim/TSimCommandModule.h"
#include "sim/TSimInProcessConnector.h"
#include "support/Pump.h"
#include "support/QtPrinters.h"
#include "support/TLogCapture.h"
#include "support/TRecordingUiLink.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using namespace StatusSupport;

// An event record of the module: index, UID, seconds since 1970, a spare piece, table, name, the
// four Contact-ID pieces and the 34 delivery states.
QString EventRecord(const QString& index, const QString& uid, qint64 seconds, const QString& name = "Input 1")
{
    // Ten leading pieces come before the delivery states. For example, EventRecord("1", "U1",
    // 1700000000) begins "<1><U1><1700000000><0><INEVENTS><Input 1><001><130><01><003>" and is
    // followed by 34 state pieces.
    QStringList pieces{index, uid, QString::number(seconds), "0", "INEVENTS", name, "001", "130", "01", "003"};
    // Only the first delivery state is "S" and the other 33 are "-". The notice tests compare
    // their columns against this pattern.
    for (int i = 0; i < 34; ++i)
        pieces << (i == 0 ? "S" : "-");
    return "<" + pieces.join("><") + ">";
}

// Each test gets a fresh settings table and a status module built by Make. The module reads the
// link mode and input count through lambdas over this fixture, so it sees linkMode and linkInputs
// at call time.
class StatusTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The settings row must exist before Make attaches it to the module.
        MakeSettings(settings);
        // The default is a USB link with four inputs. Tests that need another layout call Make
        // again.
        Make(cmUSB, 4);
    }

    void Make(TConnectionMode mode, int inputs)
    {
        linkMode = mode;
        linkInputs = inputs;
        // The previous module is destroyed before the new one is constructed over the same log
        // directory.
        dm.reset();
        dm = std::make_unique<TdmStatusAndDebug>(
            logDir.path(), TStatusLinkInfo{[this] { return linkMode; }, [this] { return linkInputs; }});
        // Settings are attached before Init because Init reads them. The debug test relies on this
        // when it sets DEBUG_RECORDCOUNT_LIMIT and then calls Init.
        dm->SetMainTables(&settings, nullptr);
        dm->Init();
        // Localize is needed because the tests expect the Hungarian captions and texts, such as
        // "Élesített".
        dm->Localize();
    }

    // Writes one field of the settings row. Values such as the admin level are read on the next
    // call that needs them.
    void SetSetting(const char* name, const QVariant& value) { settings.FieldByName(name).SetValue(value); }

    // Without a field argument this reads the displayed text of a tree item. Tests that need the
    // raw value pass "ITEM.VALUE".
    QString TreeValue(const QString& key, const QString& field = "ITEM.VALUE.TEXT")
    {
        return StatusSupport::TreeValue(dm->mdModuleStatus2, key, field);
    }

    QString ModuleLogText()
    {
        // The module log is flushed first so that lines still buffered are on disk. If the file
        // cannot be opened, the result is an empty string.
        dm->ModuleLogger()->FlushNow();
        QFile file(dm->ModuleLogger()->CurrentFileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Captures log lines so tests can count entries by their source and a piece of text.
    TLogCapture log;
    // Records what the module asks of the user interface: QR redraws, arm caption updates and
    // shown messages.
    TStatusUiLink ui;
    // The module log is written inside this directory, so each test starts with no earlier log
    // file.
    QTemporaryDir logDir;
    TMemData settings{"mdSettings"};
    TConnectionMode linkMode = cmUSB;
    int linkInputs = 4;
    std::unique_ptr<TdmStatusAndDebug> dm;
};

// ---------------------------------------------------------------------------------------------
// Status reply and tree

// A reply with this many values after its "REM:STS1=" piece.
QString StatusReply(int pieces, const QString& gutm, const QString& pwr)
{
    // There are 29 values in the order the module sends them. GUTM sits at position 12 and PWR at
    // position 13, counting from 0.
    QStringList values = {"3",     "2024.05.01. 14:05:09",
                          "1.2.3", "0",
                          "1",     "1",
                          "0",     "1",
                          "1",     "1",
                          "1",     "8936000000000000000",
                          gutm,    pwr,
                          "GSM",   "Op",
                          "T-1",   "Quarl4",
                          "2",     "0",
                          "-1",    "4",
                          "1",     "0",
                          "1",     "Home",
                          "2.0",   "77",
                          "88"};
    // Keeps only the first pieces. With 24 pieces the last five values are cut, which the test
    // below expects to leave TAST and IUTM empty.
    return "REM:STS1=<" + values.mid(0, pieces).join("><") + ">";
}

// There are three cases. The first is a full reply. The second is a 24-piece reply whose empty
// GUTM is expected to be stored as "0". The third has a PWR of "x" that the row cannot take. A PWR
// of 12000 is expected to be shown as 12.00 V.
TEST_F(StatusTest, StatusRepliesFillTheRowAndTheTreeByPosition)
{
    struct Case
    {
        int pieces;
        QString gutm;
        QString pwr;
        QString gutmStored;
        QString pwrText;
        bool longReply;
    };
    // Built with the current locale so the expected text matches whatever decimal separator that
    // locale uses.
    const QString twelve = QLocale().toString(12.0, 'f', 2) + " V";
    for (const Case& c : {Case{29, "5", "12000", "5", twelve, true}, Case{24, "", "12000", "0", twelve, false},
                          Case{29, "5", "x", "", "", true}})
    {
        SCOPED_TRACE(c.pieces);
        SCOPED_TRACE(c.pwr.toStdString());
        // Init between cases clears what the previous reply stored. Without it, the 24-piece case
        // would still see the TAST and IUTM values of the first case.
        dm->Init();
        dm->GetStatusSucces(StatusReply(c.pieces, c.gutm, c.pwr));
        EXPECT_EQ(TreeValue("PWR"), c.pwrText);
        if (c.pwr == "x")
        {
            // A value the row cannot take: the row is dropped, the tree still shows what came.
            EXPECT_EQ(dm->StatusValue("FWV"), "");
            // Exactly one log entry from GetStatusSucces names the rejected field.
            EXPECT_EQ(log.Count("GetStatusSucces (dmMain)", "PWR"), 1);
            continue;
        }
        EXPECT_EQ(dm->StatusValue("FWV"), "1.2.3");
        EXPECT_EQ(dm->StatusValue("GUTM"), c.gutmStored);
        EXPECT_EQ(dm->StatusValue("ADE"), "0");
        EXPECT_EQ(dm->TID(), "T-1");
        EXPECT_EQ(dm->StatusValue("TAST"), c.longReply ? "1" : "");
        EXPECT_EQ(dm->StatusValue("IUTM"), c.longReply ? "88" : "");
        // IUTM is read raw here, where the other tree checks read the displayed text.
        EXPECT_EQ(TreeValue("IUTM", "ITEM.VALUE"), c.longReply ? "88" : "");
        EXPECT_EQ(TreeValue("ARM"), "Élesített");
        EXPECT_EQ(TreeValue("IN2"), "Aktív");
        EXPECT_EQ(TreeValue("S3S"), "Nincs konfigurálva");
        EXPECT_EQ(TreeValue("S4S"), "Vevő elutasította");
    }
}

// A reply without the status pieces stores nothing, and one log entry mentions the values.
TEST_F(StatusTest, AReplyWithTooFewPiecesLeavesTheRowEmptyAndLogsIt)
{
    dm->GetStatusSucces("ERROR");
    EXPECT_EQ(dm->StatusValue("FWV"), "");
    EXPECT_EQ(log.Count("GetStatusSucces (dmMain)", "values"), 1);
}

// The tree's keys and their order depend on the link mode, on the Wi-Fi variant and on the input
// count. Four inputs give REL1 and REL2, with REL2 captioned "Kimenet 2". Six inputs add IN5 and
// IN6 and keep only REL2, captioned "Kimenet".
TEST_F(StatusTest, TheTreeFollowsTheLinkTheVariantAndTheInputCount)
{
    struct Case
    {
        TConnectionMode mode;
        bool wifi;
        int inputs;
        QStringList keys;
    };
    const QStringList four = {"IN1", "IN2", "IN3", "IN4", "REL1", "REL2"};
    const QStringList six = {"IN1", "IN2", "IN3", "IN4", "IN5", "IN6", "REL2"};
    const QStringList s = {"S1S", "S2S", "S3S", "S4S"};
    const QList<Case> cases = {
        {cmUSB, false, 4,
         QStringList{"FWv", "SIMID", "TPv", "TID", "PWR", "ARM", "DTS", "IUTM", "SUTM", "GUTM", "GTRA", "PRN", "ACT",
                     "RFP", "GIPA", "SCNT", "GST", "TAST"} +
             four + s},
        {cmUSB, true, 6,
         QStringList{"FWv", "WVER", "TPv", "TID", "PWR", "ARM", "DTS", "IUTM", "SUTM", "WAPN", "RFP", "GIPA", "SCNT",
                     "WSCP", "TAST"} +
             six + s},
        {cmUDP, false, 6,
         QStringList{"FWv", "SIMID", "TID", "PWR", "ARM", "DTS", "GUTM", "PRN", "ACT", "RFP", "TAST"} + six + s},
        {cmYUX, true, 4, QStringList{"FWv", "TID", "PWR", "ARM", "DTS", "WAPN", "RFP", "WSCP", "TAST"} + four + s},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ConnectionModeName(c.mode).toStdString() + (c.wifi ? " Wi-Fi " : " modem ") +
                     std::to_string(c.inputs));
        // The variant is set before Make because the tree is built when the module is made.
        SetSetting("IS_WIFI_VERSION", c.wifi);
        Make(c.mode, c.inputs);
        // Compared as whole lists, so a wrong order fails as well as a missing key.
        EXPECT_EQ(Column(dm->mdModuleStatus2, "ITEM.KEY"), c.keys);
        EXPECT_EQ(TreeValue("REL2", "ITEM.CAPTION"), c.inputs == 4 ? "Kimenet 2" : "Kimenet");
        EXPECT_EQ(TreeValue("RFP", "ITEM.CAPTION"), c.wifi ? "RSSI" : "Térerő");
        EXPECT_EQ(TreeValue("S2S", "ITEM.CAPTION"), "M2");
    }
}

// Only a line holding exactly one braced key=value pair is applied. Two pairs, a second "=", a
// missing opening brace, or an admin level of 0 all leave GST empty.
TEST_F(StatusTest, StatusLinesUpdateOneValueAndMalformedOnesAreIgnored)
{
    struct Case
    {
        QString information;
        int adminLevel;
        QString gst;
    };
    for (const Case& c : {Case{"{GST=3}", 2, "3"}, Case{"{GST=3}{ARM=1}", 2, ""}, Case{"{GST=3=4}", 2, ""},
                          Case{"GST=3}", 2, ""}, Case{"{GST=3}", 0, ""}})
    {
        SCOPED_TRACE(c.information.toStdString());
        // Init clears the GST set by the previous case, so each case starts from an empty value.
        dm->Init();
        SetSetting("ADMIN_PASSWORD_LEVEL", c.adminLevel);
        dm->ReceiveModuleStatusInformation("STATE", c.information);
        EXPECT_EQ(dm->StatusValue("GST"), c.gst);
        EXPECT_EQ(TreeValue("GST", "ITEM.VALUE"), c.gst);
    }
}

TEST_F(StatusTest, ANewIdentifierRedrawsItsQrCode)
{
    // A status line that changes TID updates both the row and the tree. It also asks the UI for
    // exactly one QR redraw.
    dm->ReceiveModuleStatusInformation("STATE", "{TID=K-7}");
    EXPECT_EQ(dm->TID(), "K-7");
    EXPECT_EQ(TreeValue("TID"), "K-7");
    EXPECT_EQ(ui.qrRedraws, 1);
}

TEST_F(StatusTest, GetStatusThatCannotBeAskedKeepsThePage)
{
    // No data slot is published, so GetStatus has no one to ask. The value stored from the status
    // line must survive the call.
    ASSERT_EQ(g_DataSlot.load(), nullptr);
    dm->ReceiveModuleStatusInformation("STATE", "{GST=3}");
    dm->GetStatus();
    EXPECT_EQ(dm->StatusValue("GST"), "3");
    EXPECT_EQ(TreeValue("GST", "ITEM.VALUE"), "3");
}

// ---------------------------------------------------------------------------------------------
// Debug lines and the module log

TEST_F(StatusTest, DebugLinesTakeTheirIdentifierAndAreBounded)
{
    // A leading "(17)" becomes the identifier and is cut from the text. A line without one gets
    // identifier "0" and keeps its whole text.
    dm->ReceiveDebugInformation("DEBUG", "(17)Modem up", QDateTime(), -1, false);
    dm->ReceiveDebugInformation("MSG", "no brackets", QDateTime(), -1, false);
    EXPECT_EQ(Column(dm->mdDebug, "IDENTIFIER"), QStringList({"17", "0"}));
    EXPECT_EQ(Column(dm->mdDebug, "EVENT"), QStringList({"Modem up", "no brackets"}));

    // With a limit of 100, the 101st line drops the oldest line. The list then starts at
    // identifier 2, the cursor sits on the last record (RecNo 100), and the controls are enabled
    // again.
    SetSetting("DEBUG_RECORDCOUNT_LIMIT", 100);
    // Init applies the new limit and empties the list before the loop fills it.
    dm->Init();
    for (int i = 1; i <= 101; ++i)
        dm->ReceiveDebugInformation("DEBUG", "(" + QString::number(i) + ")line", QDateTime(), -1, false);
    EXPECT_EQ(dm->mdDebug.RecordCount(), 100);
    EXPECT_EQ(Column(dm->mdDebug, "IDENTIFIER").first(), "2");
    EXPECT_EQ(dm->mdDebug.RecNo(), 100);
    EXPECT_FALSE(dm->mdDebug.ControlsDisabled());

    // At admin level 0 debug lines are not stored, so the last identifier stays "101".
    SetSetting("ADMIN_PASSWORD_LEVEL", 0);
    dm->ReceiveDebugInformation("DEBUG", "(1)dropped", QDateTime(), -1, false);
    EXPECT_EQ(Column(dm->mdDebug, "IDENTIFIER").last(), "101");
}

TEST_F(StatusTest, TheModuleLogKeepsEachLineOnOneLineWithSecretsMaskedAndOnlyForTheOwner)
{
    // The password after "AP1=" is expected to be written as "*****". The CR and LF are expected
    // to be written as the four characters \r\n, so the entry stays on one log line.
    dm->ReceiveDebugInformation("MSG", "PERM:AP1=topsecret\r\nnext", QDateTime(), -1, false);
    const QString text = ModuleLogText();
    EXPECT_TRUE(text.contains("MSG: PERM:AP1=*****")) << text.toStdString();
    EXPECT_FALSE(text.contains("topsecret"));
    EXPECT_TRUE(text.contains("\\r\\nnext")) << text.toStdString();
    EXPECT_TRUE(QFileInfo(dm->ModuleLogger()->CurrentFileName()).fileName().endsWith("_module.log"));
    // Value-initialised so every field of the stat buffer starts at zero.
    struct stat info
    {
    };
    ASSERT_EQ(stat(dm->ModuleLogger()->CurrentFileName().toLocal8Bit().constData(), &info), 0);
    // Masking with 0777 keeps only the permission bits. The file must be readable and writable by
    // its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(StatusTest, DebugLogChunksAppendTheirLines)
{
    // The chunk holds records separated by "\r". The third record, "<9>broken", lacks its
    // timestamp and text pieces and adds no line.
    dm->RefreshDebugLog("<7><2024.05.01 10:00:00><Start>\r<8><2024.05.01 10:00:01><Modem up>\r<9>broken\r");
    dm->ShowDebugLog();
    EXPECT_EQ(Column(dm->mdDebugLog, "TIMESTAMP"), QStringList({"2024.05.01 10:00:00", "2024.05.01 10:00:01"}));
    EXPECT_EQ(Column(dm->mdDebugLog, "TEXT"), QStringList({"Start", "Modem up"}));
    EXPECT_FALSE(dm->mdDebugLog.ControlsDisabled());
}

// ---------------------------------------------------------------------------------------------
// Events

class EventsTest : public StatusTest
{
protected:
    // Feeds a DBEV line straight to the module, as the information slot does for lines the module
    // sends on its own.
    void Notice(const QString& information) { dm->ReceiveEvents("DBEV", information); }
};

TEST_F(EventsTest, NoticesAddChangeAndDeleteEventsByTheirUid)
{
    // Two event records in one chunk give the starting list U1, U2.
    dm->RefreshEvents(EventRecord("1", "U1", 1700000000) + "\r" + EventRecord("2", "U2", 1700000100) + "\r");
    dm->ShowEvents();
    ASSERT_EQ(Column(dm->mdEvents, "UID"), QStringList({"U1", "U2"}));

    // Added: the notice's second piece is the module's record index, the UID comes with the data.
    Notice("$add$3$<U3><1700000200><0><INEVENTS><Zone><001><130><01><003>" + QString("<S>").repeated(34));
    // The notice's index piece, 3, is stored as RECORD_INDEX. The record data after it carries the
    // UID.
    EXPECT_EQ(Column(dm->mdEvents, "UID"), QStringList({"U1", "U2", "U3"}));
    EXPECT_EQ(Column(dm->mdEvents, "RECORD_INDEX").last(), "3");
    // The same event notified again (it was also in a chunk) is not stored twice.
    Notice("$add$7$<U3><1700000200><0><INEVENTS><Zone><001><130><01><003>" + QString("<S>").repeated(34));
    // An add notice whose UID is already listed is ignored, even though its index differs (7).
    EXPECT_EQ(dm->mdEvents.RecordCount(), 3);

    // A change notice names a UID and a ":<field=value>:" part. A delivery state of "X" is
    // expected to show as "?", and U9 matches no row, so it changes nothing.
    Notice("$mod$U2$:<S3=X>:");
    Notice("$mod$U1$:<S1=D>:");
    Notice("$mod$U9$:<S1=D>:");
    EXPECT_EQ(Column(dm->mdEvents, "S3"), QStringList({"-", "?", "S"}));
    EXPECT_EQ(Column(dm->mdEvents, "S1"), QStringList({"D", "-", "S"}));

    // A delete notice removes its UID. The bare "$$" leaves the list unchanged.
    Notice("$del$U1");
    Notice("$$");
    EXPECT_EQ(Column(dm->mdEvents, "UID"), QStringList({"U2", "U3"}));
    // Notices must not leave the list's controls disabled.
    EXPECT_FALSE(dm->mdEvents.ControlsDisabled());
}

TEST_F(EventsTest, ADoubledDollarInTheDataIsOne)
{
    // Doubled dollars act as single separators, so this notice adds U4 just as "$add$4$..." would.
    Notice("$$add$$4$$<U4><1700000300><0><INEVENTS><Zone><001><130><01><003>" + QString("<S>").repeated(34));
    EXPECT_EQ(Column(dm->mdEvents, "UID"), QStringList({"U4"}));
}

// The three changes name an unknown field, give a timestamp that is not a time, and have no
// ":<...>:" part. Each one must log an entry naming U1, must leave no row in edit, and must keep
// the name as it was.
TEST_F(EventsTest, AChangeTheListCannotTakeIsLoggedAndLeavesNoRowInEdit)
{
    dm->RefreshEvents(EventRecord("1", "U1", 1700000000) + "\r");
    for (const QString& notice :
         {QString("$mod$U1$:<NOSUCH=1>:"), QString("$mod$U1$:<TIMESTAMP=yesterday>:"), QString("$mod$U1$garbage")})
    {
        SCOPED_TRACE(notice.toStdString());
        Notice(notice);
        EXPECT_FALSE(dm->mdEvents.Editing());
        EXPECT_FALSE(dm->mdEvents.ControlsDisabled());
    }
    EXPECT_EQ(log.Count("ReceiveEvents (dmMain)", "U1"), 3);
    EXPECT_EQ(Column(dm->mdEvents, "NAME"), QStringList({"Input 1"}));
}

TEST_F(EventsTest, AnEventOverTheLimitDropsTheOldestAndStaysOnTheLast)
{
    // At the limit of 50, the 51st event must drop U1. The cursor then moves to the new last
    // record even though it was placed on the first.
    SetSetting("EVENTS_MAX_COUNT", 50);
    QString chunk;
    for (int i = 1; i <= 50; ++i)
        chunk += EventRecord(QString::number(i), "U" + QString::number(i), 1700000000 + i) + "\r";
    dm->RefreshEvents(chunk);
    dm->mdEvents.First();
    Notice("$add$51$<U51><1700000051><0><INEVENTS><Zone><001><130><01><003>" + QString("<S>").repeated(34));
    EXPECT_EQ(dm->mdEvents.RecordCount(), 50);
    EXPECT_EQ(Column(dm->mdEvents, "UID").first(), "U2");
    EXPECT_EQ(dm->mdEvents.RecNo(), 50);
    EXPECT_EQ(dm->mdEvents.FieldByName("UID").AsString(), "U51");
}

// Seconds are read as seconds since 1970 and shown in local time. A seconds piece of "x" gives a
// null timestamp but the record is kept. The "<short>" record is dropped, which leaves 2 records.
TEST_F(EventsTest, EventTimesAreSecondsSince1970InLocalTime)
{
    dm->RefreshEvents(EventRecord("1", "U1", 1700000000) + "\r" +
                      EventRecord("2", "U2", 0).replace("<0><0>", "<x><0>") + "\r<short>\r");
    ASSERT_EQ(dm->mdEvents.RecordCount(), 2);
    EXPECT_TRUE(dm->mdEvents.Locate("UID", "U1"));
    EXPECT_EQ(dm->mdEvents.FieldByName("TIMESTAMP").AsDateTime(), QDateTime::fromSecsSinceEpoch(1700000000));
    EXPECT_TRUE(dm->mdEvents.Locate("UID", "U2"));
    EXPECT_TRUE(dm->mdEvents.FieldByName("TIMESTAMP").IsNull());
}

// ---------------------------------------------------------------------------------------------
// Outputs and arming

TEST_F(StatusTest, AnOutputSwitchShowsTheCommandedValue)
{
    for (const bool activation : {true, false})
    {
        SCOPED_TRACE(activation);
        // A status line already reported the new state.
        dm->ReceiveModuleStatusInformation("STATE", activation ? "{REL1=1}" : "{REL1=0}");
        // The success callback keeps the commanded value. The tree shows "Aktív" for 1 and
        // "Alaphelyzet" for 0.
        dm->SetOutputStateSucces(1, activation);
        EXPECT_EQ(dm->StatusValue("REL1"), activation ? "1" : "0");
        EXPECT_EQ(TreeValue("REL1"), activation ? "Aktív" : "Alaphelyzet");
    }
    // Switching an output must also ask the UI to update its arm captions at least once.
    EXPECT_GT(ui.armCaptions, 0);
}

TEST_F(StatusTest, ArmResultsShowTheirMessagesAndOffUsbSetTheArmState)
{
    // Over UDP a successful arm stores ARM "1" and a successful disarm stores "0". Failures only
    // show their messages, and all four messages appear in the order of the calls.
    Make(cmUDP, 4);
    dm->ArmSucces("ARM");
    EXPECT_EQ(dm->StatusValue("ARM"), "1");
    EXPECT_EQ(TreeValue("ARM"), "Élesített");
    dm->ArmSucces("DISARM");
    EXPECT_EQ(dm->StatusValue("ARM"), "0");
    dm->ArmFailed("ARM");
    dm->ArmFailed("DISARM");
    EXPECT_EQ(ui.messages,
              QStringList({"Information: Az élesítés sikeres!", "Information: A hatástalanítás sikeres!",
                           "Information: Az élesítés sikertelen!", "Information: A hatástalanítás sikertelen!"}));
}

// ---------------------------------------------------------------------------------------------
// Jobs over a data slot answered by the simulated module

class StatusJobsTest : public StatusTest
{
protected:
    // Sets up a data slot served by a simulated module that answers only two requests. An
    // "EVENTS::::[-N,..." request gets at most two records counting back from N: for N = 4 it
    // sends indexes 6 and 7, for N = 2 indexes 8 and 9, and for N = 1 only index 9. The status
    // query gets the full 29-piece reply.
    void SetUp() override
    {
        StatusTest::SetUp();
        module = std::make_shared<TSimCommandModule>();
        module->SetHandler([](const QString& request, int) -> std::optional<TSimCommandModule::TReply> {
            if (request.startsWith("EVENTS::::[-"))
            {
                // "EVENTS::::[-" is 12 characters long, so the number after it up to the first
                // comma is N.
                const int fromEnd = request.mid(12).section(',', 0, 0).toInt();
                QString answer;
                for (int n = fromEnd; n > fromEnd - 2 && n > 0; --n)
                    answer +=
                        EventRecord(QString::number(10 - n), "U" + QString::number(10 - n), 1700000000 + 10 - n) + "\r";
                return TSimCommandModule::TReply{TSimCommandModule::Ok(answer)};
            }
            if (request == "PROP => REM:STS1?")
                return TSimCommandModule::TReply{TSimCommandModule::Ok(StatusReply(29, "5", "12000"))};
            // Every other request gets no reply from this handler.
            return std::nullopt;
        });
        connector = std::make_shared<TSimInProcessConnector>(module);
        connector->Open({});
        slot = MakeBoundDataSlot(
            connector, [this] { return linkMode; }, timing);
        // The slot must be bound before it is published, or the module's jobs would find an
        // unbound slot.
        ASSERT_TRUE(WaitForBinding(*slot, timing));
        // Published globally so the module's jobs find it. TearDown clears the global before it
        // destroys the slot, so the global never points at a freed slot.
        g_DataSlot = slot.get();
    }
    void TearDown() override
    {
        g_DataSlot = nullptr;
        slot.reset();
    }
    // Waits for the end of the job the test's last request offered, callbacks included.
    void WaitForJob()
    {
        // The mailbox serial must have passed the last serial waited on. Otherwise the test's
        // request queued no job, and the wait would return at once on the old one.
        const uint64_t serial = slot->MailboxSerial();
        ASSERT_GT(serial, waited) << "the request offered no job";
        ASSERT_TRUE(WaitForMailboxJob(*slot, serial));
        waited = serial;
    }

    TDataSlotTiming timing = FastDataSlotTiming();
    std::shared_ptr<TSimCommandModule> module;
    std::shared_ptr<TSimInProcessConnector> connector;
    std::unique_ptr<TDataSlot> slot;
    uint64_t waited = 0;
};

// Following with a count of 4 first turns on the DBEV lines and the three event reports, then
// reads U6 to U9 in two requests and stores EVENTS_FOLLOW as true. Stopping sends the log list
// without DBEV, stores false and keeps the four events.
TEST_F(StatusJobsTest, FollowingSwitchesReportingOnReadsTheEventsAndStoppingSwitchesTheEventChannelOff)
{
    dm->SetFollowEventsCount("4");
    dm->FollowEvents();
    WaitForJob();
    EXPECT_EQ(module->Requests().mid(0, 4),
              QStringList({"PROP => SLOG:ENABLED=STATE,DEBUG,MSG,GSMA,DBEV", "TAB => EVENTS<00>EVREP_ADD=1",
                           "TAB => EVENTS<00>EVREP_CHONE=1", "TAB => EVENTS<00>EVREP_DEL=1"}));
    EXPECT_EQ(Column(dm->mdEvents, "UID"), QStringList({"U6", "U7", "U8", "U9"}));
    EXPECT_FALSE(dm->mdEvents.ControlsDisabled());
    EXPECT_TRUE(settings.FieldByName("EVENTS_FOLLOW").AsBoolean());

    // Clearing the recorded requests lets the stop check compare the module's whole request list.
    module->ClearRequests();
    dm->StopFollowEvents();
    WaitForJob();
    EXPECT_EQ(module->Requests(), QStringList({"PROP => SLOG:ENABLED=STATE,DEBUG,MSG,GSMA"}));
    EXPECT_FALSE(settings.FieldByName("EVENTS_FOLLOW").AsBoolean());
    EXPECT_EQ(dm->mdEvents.RecordCount(), 4);
}

TEST_F(StatusJobsTest, GetStatusFillsTheRowAndTheTree)
{
    dm->GetStatus();
    WaitForJob();
    EXPECT_EQ(dm->TID(), "T-1");
    EXPECT_EQ(TreeValue("FWv"), "1.2.3");
}

// Over USB, switching an output sends the command but leaves REL1 at "0" until a status line
// reports the change. READ_WRITE_OPERATION_STATUS must be back to 0 after the job.
TEST_F(StatusJobsTest, OverUsbAnOutputSwitchLeavesTheStateToTheStatusLines)
{
    dm->ReceiveModuleStatusInformation("STATE", "{REL1=0}");
    dm->SetOutputState(1, true);
    WaitForJob();
    EXPECT_EQ(module->Requests(), QStringList({"PROP => IO:REL1=1"}));
    EXPECT_EQ(dm->StatusValue("REL1"), "0");
    EXPECT_EQ(settings.FieldByName("READ_WRITE_OPERATION_STATUS").AsInteger(), 0);
}

TEST_F(StatusJobsTest, ArmingShowsItsMessage)
{
    // Arming sends one request and shows the success message once.
    dm->Arm();
    WaitForJob();
    EXPECT_EQ(module->Requests(), QStringList({"PROP => Quarl:ARM=1"}));
    EXPECT_EQ(ui.messages, QStringList({"Information: Az élesítés sikeres!"}));
}

// Lines pushed by the connector go through an information slot by their prefix. STATE goes to the
// tree, GSMA to the debug list with "(5)" cut off, and DBEV to the events. The USER line must not
// reach the module log.
TEST_F(StatusTest, LinesTheModuleSendsOnItsOwnReachTheTreeTheListsAndTheModuleLog)
{
    auto module = std::make_shared<TSimCommandModule>();
    auto connector = std::make_shared<TSimInProcessConnector>(module);
    connector->Open({});
    std::shared_ptr<TConnector> source = connector;
    dm->RefreshEvents(EventRecord("1", "U1", 1700000000) + "\r");
    {
        // The slot lives in this block, so it is destroyed before the checks run.
        TInformationSlot slot(
            InformationChannelIndex, smInformation, [source] { return source; }, [] { return true; },
            FastManagerTiming().informationSlot);
        slot.SetStatusAndDebug(dm.get());
        // Lines are pushed only after the slot's channel uses this connector. Lines pushed before
        // that point would not reach the slot.
        ASSERT_TRUE(PumpUntil([&] { return slot.Channel() && slot.Channel()->Connector() == source; }));
        connector->PushInformation("STATE:{GST=3}");
        connector->PushInformation("GSMA:(5)+CREG: 1");
        connector->PushInformation("DBEV:$mod$U1$:<M1=R>:");
        connector->PushInformation("DBEV:$add$2$<U2><1700000100><0><INEVENTS><Zone><001><130><01><003>" +
                                   QString("<S>").repeated(34));
        connector->PushInformation("USER:dropped");
        // Waits until the add notice has made the second event record.
        ASSERT_TRUE(PumpUntil([&] { return dm->mdEvents.RecordCount() == 2; }));
        // The module is detached before the slot goes out of scope.
        slot.SetStatusAndDebug(nullptr);
    }
    EXPECT_EQ(TreeValue("GST", "ITEM.VALUE"), "3");
    EXPECT_EQ(Column(dm->mdDebug, "EVENT"), QStringList({"+CREG: 1"}));
    // M1 of U1 is changed to "R" by the DBEV change notice. U2 came from the add notice with every
    // state "S".
    EXPECT_EQ(Column(dm->mdEvents, "M1"), QStringList({"R", "S"}));
    const QString text = ModuleLogText();
    EXPECT_TRUE(text.contains("STATE: {GST=3}") && text.contains("GSMA: (5)+CREG: 1") && !text.contains("dropped"))
        << text.toStdString();
}
} // namespace
