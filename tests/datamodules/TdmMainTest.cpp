// The main data module's start-up with its settings files, its program events and its lookup lists.

#include "data/TdmMain.h"

#include "Common/CommonHelpers.h"
#include "Common/TApplicationManager.h"
#include "connection/TConnectionManager.h"
#include "platform/TDBHelper.h"
#include "platform/TIniFile.h"
#include "platform/TLanguageManager.h"
#include "support/QtPrinters.h"
#include "support/TLogCapture.h"
#include "support/TRecordingUiLink.h"
#include "support/TempFolders.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/stat.h>

namespace
{
// The program's folders in the test's own XDG folders.
class TdmMainTestBase : public testing::Test
{
public:
    QString UserLocal() const { return UserSettingsFileName(); }
    QString AllUsersLocal() const
    {
        // The all-users copy has the same file name as the user's ".local" but sits in the
        // manager's common appdata folder, where a start case writes it so that creation can copy
        // it for the user.
        return manager->CommonAppdataPath() + "/" + QFileInfo(UserSettingsFileName()).fileName();
    }
    QString Common() const { return CommonSettingsFileName(); }
    QString UserValue(const QString& section, const QString& key) const
    {
        return TIniFile(UserLocal(), false).ReadString(section, key, "<none>");
    }

protected:
    // Each test gets its own application manager and publishes it through g_ApplicationManager,
    // which the file-name helpers and the data module use to find their folders.
    void SetUp() override
    {
        manager = std::make_unique<TApplicationManager>("VORN", "DmMainTest", "2.1.0.1");
        g_ApplicationManager = manager.get();
    }
    // The module is destroyed while the global manager is still set, and the pointer is cleared
    // only afterwards.
    void TearDown() override
    {
        dm.reset();
        g_ApplicationManager = nullptr;
    }

    // make_unique runs before the assignment, so when a test calls Create a second time the new
    // module is built first and the old one is destroyed only when the pointer is replaced.
    TdmMain& Create()
    {
        dm = std::make_unique<TdmMain>();
        return *dm;
    }

    TLogCapture log; // first: outlives every thread that logs
    TTempFolders folders;
    TRecordingUiLink ui;
    std::unique_ptr<TApplicationManager> manager;
    // Declared last, so it is the first member destroyed, before the UI link, the folders and the
    // log capture; TearDown has normally emptied it already.
    std::unique_ptr<TdmMain> dm;
};

// ---------------------------------------------------------------------------------------------
// Start-up with the settings files

struct TStartCase
{
    const char* name;
    QByteArray common;        // ".common" for all users; empty: none
    QByteArray allUsersLocal; // ".local" for all users; empty: none
    QByteArray userLocal;     // the user's ".local"; empty: none
    // Runs after InitPhase; it gets the fixture so that it can reach the settings file paths and
    // read them back.
    std::function<void(TdmMain&, const TdmMainTestBase&)> check;
};

// Lets gtest print a case by its name in failure messages instead of dumping the struct's bytes.
void PrintTo(const TStartCase& c, std::ostream* os)
{
    *os << c.name;
}

class TdmMainStartTest : public TdmMainTestBase, public testing::WithParamInterface<TStartCase>
{
};

// Reads one field of the settings record as text; Flag below reads it as a boolean.
QString Text(const TdmMain& dm, const char* name)
{
    return dm.Setting(name).AsString();
}

bool Flag(const TdmMain& dm, const char* name)
{
    return dm.Setting(name).AsBoolean();
}

// Each case writes only its non-empty files before the module is created; the check then sees the
// settings as loaded by InitPhase.
const TStartCase StartCases[] = {
    {"NoSettingsFilesKeepTheDefaults",
     {},
     {},
     {},
     [](TdmMain& dm, const TdmMainTestBase& t) {
         EXPECT_EQ(Text(dm, "SKIN_NAME"), "VS2010");
         EXPECT_EQ(dm.Setting("LOCALE_ID").AsInteger(), 1038);
         EXPECT_EQ(dm.Setting("DEBUG_RECORDCOUNT_LIMIT").AsInteger(), 500);
         EXPECT_EQ(dm.Setting("READ_WRITE_OPERATION_TYPE").AsInteger(), -1);
         EXPECT_EQ(dm.Setting("ADMIN_PASSWORD_LEVEL").AsInteger(), 2);
         EXPECT_EQ(Text(dm, "VORNAPI_SERVER"), "8AB04CAEE1");
         EXPECT_EQ(Text(dm, "UDP_SERVER"), "C72EBF0F7C");
         EXPECT_EQ(Text(dm, "SLOG_CHANNELS"), "STATE,DEBUG,MSG,GSMA");
         EXPECT_TRUE(Flag(dm, "LOG_DEBUG"));
         EXPECT_TRUE(Flag(dm, "SAVE_LAYOUT"));
         EXPECT_FALSE(Flag(dm, "POWER_USER"));
         // The work directory defaults to the manager's own appdata folder.
         EXPECT_EQ(Text(dm, "WORK_DIRECTORY"), g_ApplicationManager->AppdataPath());
         // Without a ".local" a settings change writes nothing.
         dm.DoAfterCreated();
         // Saving is enabled by DoAfterCreated, yet with no user file the change still must not
         // create one.
         dm.SetSetting("SKIN_NAME", "Dark");
         EXPECT_FALSE(QFileInfo::exists(t.UserLocal()));
     }},
    {"LocalCopiedFromAllUsersIsPrivateAndLoaded",
     {},
     "[Debug]\nExpert.Mode=1\n[UI]\nSkin=Dark\n[Connection]\nUDP.Module=ABCDE01234\nYUX.MultiKandros=2\n",
     {},
     [](TdmMain& dm, const TdmMainTestBase& t) {
         // Creation must have made the user's file by copying the all-users one.
         ASSERT_TRUE(QFileInfo::exists(t.UserLocal()));
         struct stat info
         {
         };
         ASSERT_EQ(::stat(QFile::encodeName(t.UserLocal()).constData(), &info), 0);
         // Only the permission bits are compared: the copy must be readable and writable by its
         // owner alone.
         EXPECT_EQ(info.st_mode & 0777, 0600u);
         EXPECT_TRUE(Flag(dm, "POWER_USER"));
         EXPECT_EQ(Text(dm, "SKIN_NAME"), "Dark");
         EXPECT_EQ(Text(dm, "UDP_MODULE"), "ABCDE01234");
         // The file names no backup module, and the backup setting is expected to take the value
         // of UDP.Module.
         EXPECT_EQ(Text(dm, "UDP_MODULE_BACKUP"), "ABCDE01234");
         EXPECT_EQ(dm.Setting("YUX_MULTIKANDROS").AsInteger(), 2);
     }},
    {"OnlyOneIsTrue",
     {},
     {},
     "[Debug]\nExpert.Mode=yes\nProduction.Mode=1\nLocalization.Mode=true\nLogging=0\n[Main]\nTID.QR.Code=1\n",
     [](TdmMain& dm, const TdmMainTestBase&) {
         // Only "1" counts as true: Expert.Mode=yes and Localization.Mode=true both read as false,
         // and Logging=0 turns off the default-on debug logging.
         EXPECT_FALSE(Flag(dm, "POWER_USER"));
         EXPECT_TRUE(Flag(dm, "PRODUCTION"));
         EXPECT_FALSE(Flag(dm, "MULTILANGUAGE"));
         EXPECT_FALSE(Flag(dm, "LOG_DEBUG"));
         EXPECT_TRUE(Flag(dm, "STATUS_TID_QRCODE"));
     }},
    {"NothingReadIsWrittenBackDuringStartUp",
     {},
     {},
     "[UI]\nSkin=Light\n[Debug]\nLogging=1\n",
     [](TdmMain& dm, const TdmMainTestBase& t) {
         // The file's bytes are kept so that any write-back before DoAfterCreated shows up as a
         // difference.
         const QByteArray before = ReadWholeFile(t.UserLocal());
         dm.SetSetting("SKIN_NAME", "Dark");
         dm.SetSetting("LOG_DEBUG", false);
         EXPECT_EQ(ReadWholeFile(t.UserLocal()), before);
         // From here on each SetSetting is saved at once to its section and key in the user's
         // file.
         dm.DoAfterCreated();
         dm.SetSetting("SKIN_NAME", "Blue");
         dm.SetSetting("LOG_DEBUG", false);
         dm.SetSetting("STATUS_TID_QRCODE", true);
         dm.SetSetting("UDP_MODULE", "0123456789");
         // The booleans are written as "0" and "1", as the next two checks expect.
         EXPECT_EQ(t.UserValue("UI", "Skin"), "Blue");
         EXPECT_EQ(t.UserValue("Debug", "Logging"), "0");
         EXPECT_EQ(t.UserValue("Main", "TID.QR.Code"), "1");
         EXPECT_EQ(t.UserValue("Connection", "UDP.Module"), "0123456789");
     }},
    {"LanguageOfTheCommonFile",
     "[UI]\nLanguage=1033\n",
     {},
     "[UI]\nSkin=Light\n",
     [](TdmMain& dm, const TdmMainTestBase&) { EXPECT_EQ(dm.Setting("LOCALE_ID").AsInteger(), 1033); }},
    {"LanguageOfTheUserWinsOverTheCommonFile",
     "[UI]\nLanguage=1033\n",
     {},
     "[UI]\nLanguage=1038\n",
     [](TdmMain& dm, const TdmMainTestBase& t) {
         EXPECT_EQ(dm.Setting("LOCALE_ID").AsInteger(), 1038);
         // The static reader gives the same language without a module, so it can be asked before
         // any data module exists.
         EXPECT_EQ(TdmMain::SettingsLanguageId(), 1038);
         // The choice is kept for the next start.
         dm.DoAfterCreated();
         // After DoAfterCreated a language change reaches both the user's file and the static
         // reader.
         dm.SetSetting("LOCALE_ID", 1033);
         EXPECT_EQ(t.UserValue("UI", "Language"), "1033");
         EXPECT_EQ(TdmMain::SettingsLanguageId(), 1033);
     }},
    {"LayoutClearedButTheQrCodeChoiceKept",
     {},
     {},
     "[Main]\nTop=10\nLeft=20\nHeight=300\nWidth=400\nMaximized=0\nTID.QR.Code=1\n[Style]\nState=abc\n[UI]\nSkin="
     "Light\n",
     [](TdmMain& dm, const TdmMainTestBase& t) {
         // The layout is cleared: the Style section and the window geometry keys of Main go, while
         // TID.QR.Code and the other sections stay.
         dm.ClearIniFile();
         const TIniFile ini(t.UserLocal(), false);
         EXPECT_FALSE(ini.SectionExists("Style"));
         for (const char* key : {"Top", "Left", "Height", "Width", "Maximized"})
             EXPECT_FALSE(ini.ValueExists("Main", key)) << key;
         EXPECT_EQ(ini.ReadString("Main", "TID.QR.Code"), "1");
         EXPECT_EQ(ini.ReadString("UI", "Skin"), "Light");
     }},
};

TEST_P(TdmMainStartTest, Case)
{
    const TStartCase& c = GetParam();
    // An empty byte array stands for a file that is not there, so only the files a case names are
    // written.
    if (!c.common.isEmpty())
    {
        ASSERT_TRUE(WriteTextFile(Common(), c.common));
    }
    if (!c.allUsersLocal.isEmpty())
    {
        ASSERT_TRUE(WriteTextFile(AllUsersLocal(), c.allUsersLocal));
    }
    if (!c.userLocal.isEmpty())
    {
        ASSERT_TRUE(WriteTextFile(UserLocal(), c.userLocal));
    }
    TdmMain& module = Create();
    // InitPhase must succeed, the settings table must hold exactly one record, and that record
    // must still be in edit mode after the check has run its SetSetting calls.
    EXPECT_TRUE(module.InitPhase());
    EXPECT_EQ(module.mdSettings.RecordCount(), 1);
    c.check(module, *this);
    EXPECT_TRUE(module.mdSettings.Editing());
}

// The case name becomes the test name, so every name must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, TdmMainStartTest, testing::ValuesIn(StartCases),
                         [](const testing::TestParamInfo<TStartCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Program events, languages, counts

using TdmMainTest = TdmMainTestBase;

TEST_F(TdmMainTest, ConnectionModeEventOnlyAtTheFirstLocalizeAndLinkEventsOnlyOnceLocalized)
{
    TdmMain& module = Create();
    // Before the first Localize, program events are dropped.
    module.AppendKandrosEvent("before");
    EXPECT_EQ(module.mdKandrosEvents.RecordCount(), 0);

    module.Localize();
    // A second Localize must not add a second connection-mode event.
    module.Localize();
    ASSERT_EQ(module.mdKandrosEvents.RecordCount(), 1);
    module.mdKandrosEvents.First();
    // With no connection manager registered, the mode is named "None".
    EXPECT_EQ(module.mdKandrosEvents.FieldByName("EVENT").AsString(), "Kapcsolódás mód: None");
    EXPECT_FALSE(module.mdKandrosEvents.FieldByName("TIMESTAMP").IsNull());
    EXPECT_TRUE(module.Setting("LOCALIZED").AsBoolean());

    module.AppendKandrosEvent("after");
    EXPECT_EQ(module.mdKandrosEvents.RecordCount(), 2);
    // Localize has also filled in the localized captions in the settings.
    EXPECT_EQ(module.Setting("CAPTION_VOICE").AsString(), "Hang");
}

// With the program's connection manager: its mode in the first program event, event following
// handed to it.
TEST_F(TdmMainTest, ConnectionManagerGetsTheFollowFlagAndNamesItsMode)
{
    // The connector factory returns an empty pointer; the test needs only the manager's mode and
    // follow flag.
    TConnectionManager manager([](TConnectionMode) { return std::shared_ptr<TConnector>(); });
    // Registered before the module is created, so the module finds this manager during creation
    // and Localize.
    g_ConnectionManager = &manager;
    TdmMain& module = Create();
    module.Localize();
    module.mdKandrosEvents.First();
    EXPECT_EQ(module.mdKandrosEvents.FieldByName("EVENT").AsString(), "Kapcsolódás mód: USB");
    // Setting EVENTS_FOLLOW is passed on both to the manager and to the module's connect settings.
    module.SetSetting("EVENTS_FOLLOW", true);
    EXPECT_TRUE(manager.Follow());
    EXPECT_TRUE(module.ConnectSettings().EventsFollow);
    module.SetSetting("EVENTS_FOLLOW", false);
    EXPECT_FALSE(manager.Follow());
    // The module is destroyed here, not in TearDown, so that it is gone before the local manager
    // goes out of scope and the global pointer is cleared.
    dm.reset();
    g_ConnectionManager = nullptr;
}

// A data module made after the main one that counts how often its lists were rebuilt.
class TCountingModule : public TdmBase
{
public:
    TCountingModule() : TdmBase("dmCounting") {}
    // Counts the rebuilds only; the test expects exactly one per Localize.
    void Localize() override { ++Localized; }
    void Init() override {}
    int Localized = 0;
};

// What a timer of the window or a queued call saw when it ran.
struct TSeen
{
    bool Ran = false;
    bool Localized = false;
    // -1 stays when the deferred work never recorded the count.
    int ModuleLocalized = -1;
};

// Work the event loop would run: a queued call, or a timer that is due at once.
struct TDeferredCase
{
    const char* name;
    // Takes the work and schedules it for the event loop instead of running it.
    std::function<void(std::function<void()>)> post;
};

// Localize rebuilds every list in one go: nothing queued before it runs before it ends, so a timer
// of the window never sees the lists of one module rebuilt and those of the next not yet.
TEST_F(TdmMainTest, NothingQueuedRunsWhileTheListsAreRebuilt)
{
    const TDeferredCase cases[] = {
        {"QueuedCall",
         [](std::function<void()> work) {
             // A queued invocation on the application object runs only the next time events are
             // processed.
             QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
         }},
        {"DueTimer", [](std::function<void()> work) { QTimer::singleShot(0, QCoreApplication::instance(), work); }},
    };
    for (const TDeferredCase& c : cases)
    {
        // Failures are labelled with the case name, since both cases run in one test.
        SCOPED_TRACE(c.name);
        TdmMain& module = Create();
        TCountingModule counting;
        module.AddDeviceTableModule(&counting);
        TSeen seen;
        // Scheduled before Localize, so that any event processing inside Localize would run it
        // early.
        c.post([&] {
            seen.Ran = true;
            seen.Localized = module.Setting("LOCALIZED").AsBoolean();
            seen.ModuleLocalized = counting.Localized;
        });
        module.Localize();
        EXPECT_FALSE(seen.Ran) << "it ran inside the rebuild, with the later modules' lists not rebuilt";

        // Up to 10000 ms is allowed, and each processEvents call waits at most 50 ms, so a hang
        // fails the test instead of blocking it.
        QDeadlineTimer deadline(10000);
        while (!seen.Ran && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(seen.Ran);
        // By the time the work runs, LOCALIZED must be set and the counting module must have been
        // rebuilt exactly once.
        EXPECT_TRUE(seen.Localized);
        EXPECT_EQ(seen.ModuleLocalized, 1);
        module.RemoveDeviceTableModule(&counting);
        // Each iteration starts with a new module, so the second case gets no connection-mode or
        // Localize state from the first.
        dm.reset();
    }
}

TEST_F(TdmMainTest, BuiltInLanguageIsListedSoTheUserCanSwitchBack)
{
    ASSERT_TRUE(WriteTextFile(UserLocal(), "[Debug]\nExpert.Mode=1\n")); // debug lines in clear
    TdmMain& module = Create();
    // The built-in language must be in the languages list, so the user can find it there and
    // switch back to it.
    EXPECT_TRUE(module.mdLanguages.Locate("LOCALE_ID", TLanguageManager::BuiltInLanguageId));
    // Exactly one "Located to 1038" line must be logged while the settings are loaded.
    EXPECT_EQ(log.Count("LoadSettings (dmMain)", "Located to 1038"), 1);
}

// On a first start the user has no settings file yet: the language chosen for all users is the
// program's language from the start (start-up makes it active before the data modules exist), not
// only once the user's file has been seeded from theirs.
TEST_F(TdmMainTest, LanguageChosenForAllUsersHoldsBeforeTheUsersFileIsSeeded)
{
    ASSERT_TRUE(WriteTextFile(AllUsersLocal(), "[UI]\nLanguage=1033\n"));
    ASSERT_FALSE(QFileInfo::exists(UserLocal()));
    // Before any module exists, the static reader must already take the language from the
    // all-users file.
    EXPECT_EQ(TdmMain::SettingsLanguageId(), 1033);
    TdmMain& module = Create();
    // Creation seeds the user's file from the all-users one, and the language must stay the same
    // after that.
    ASSERT_TRUE(QFileInfo::exists(UserLocal()));
    EXPECT_EQ(TdmMain::SettingsLanguageId(), 1033);
    EXPECT_EQ(module.Setting("LOCALE_ID").AsInteger(), 1033);
}

TEST_F(TdmMainTest, RecordCountLeavesOutDeletedAndSkippedRows)
{
    TdmMain& module = Create();
    TMemData table("mdRows");
    table.AddField("STATUS", TFieldType::Integer);
    table.Open();
    // Five rows with STATUS 0 to 4 are appended; two of them must be left out of the count.
    for (int status : {0, 1, 2, 3, 4})
    {
        table.Append();
        table.FieldByName("STATUS").SetAsInteger(status);
        table.Post();
    }
    table.First();
    // The cursor is put on the second row so the test can check that counting does not move it.
    table.Next();
    EXPECT_EQ(module.GetMemdataRecordCount(table), 3);
    EXPECT_EQ(table.FieldByName("STATUS").AsInteger(), 1); // the current row stays
}

TEST_F(TdmMainTest, EventFollowingAndImportRules)
{
    TdmMain& module = Create();
    module.DoAfterCreated();
    // Properties are changed in edit mode; the following SetSetting calls are expected to adjust
    // them in that same record.
    module.mdModuleProperties.Edit();
    module.mdModuleProperties.FieldByName("GVOICE:CFG.NVM").SetAsInteger(4);
    module.mdModuleProperties.FieldByName("SYS:CONF.SMODE").SetAsString("NET");
    module.SetSetting("IMPORT", true);
    // Turning IMPORT on resets GVOICE:CFG.NVM from 4 to 0.
    EXPECT_EQ(module.mdModuleProperties.FieldByName("GVOICE:CFG.NVM").AsInteger(), 0);
    module.SetSetting("IS_PRO_VERSION", true);
    EXPECT_EQ(module.mdModuleProperties.FieldByName("SYS:CONF.SMODE").AsString(), "NET");
    module.SetSetting("IS_PRO_VERSION", false);
    // Turning IS_PRO_VERSION off changes SYS:CONF.SMODE from NET to GSM, while turning it on left
    // it as it was.
    EXPECT_EQ(module.mdModuleProperties.FieldByName("SYS:CONF.SMODE").AsString(), "GSM");
}

// ---------------------------------------------------------------------------------------------
// Lookup lists

// A list file in the shared Common folder, in the table's binary form.
void WriteList(const QString& fileName, const QStringList& fields, const QList<QVariantList>& rows)
{
    TMemData table("list");
    for (const QString& field : fields)
    {
        // ID is a text field only when the first row's first value is a QString; with no rows,
        // value() gives an invalid QVariant and ID becomes an integer. CODE, CAPTION, TYPE and
        // NAME are always text of size 100.
        const bool text = field == "ID" ? rows.value(0).value(0).typeId() == QMetaType::QString
                                        : field == "CODE" || field == "CAPTION" || field == "TYPE" || field == "NAME";
        table.AddField(field, text ? TFieldType::String : TFieldType::Integer, text ? 100 : 0);
    }
    table.Open();
    for (const QVariantList& row : rows)
    {
        table.Append();
        for (int i = 0; i < row.size(); ++i)
            table.Field(i).SetValue(row[i]);
        table.Post();
    }
    QString error;
    // ASSERT in a void helper only returns from the helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_TRUE(table.SaveToBinaryFile(g_ApplicationManager->CommonDataPath() + "/" + fileName, &error))
        << error.toStdString();
}

QStringList Column(TMemData& table, const QString& field)
{
    QStringList values;
    // The cursor is left at Eof, so a caller that needs a given row must Locate it again.
    for (table.First(); !table.Eof(); table.Next())
        values.append(table.FieldByName(field).AsString());
    return values;
}

TEST_F(TdmMainTest, CidListCaptionsByConstantFallsBackToItsOwnTextAndFilters)
{
    // Only Cid1100 and Cid3100 get registered texts; 1997 and 1998 have none.
    TLanguageManager::Instance().RegisterConstants(
        {{"Cid1100", "Segélykérés kezelőről (A)"}, {"Cid3100", "Segélykérés kezelőről (A) visszaállás"}});
    ASSERT_NO_FATAL_FAILURE(WriteList(TdmMain::CidListFileName, {"ID", "CODE", "CAPTION", "TYPE"},
                                      {{"1100", "100", "", "1"},
                                       {"1997", "997", "Own text", "1"},
                                       {"3100", "100", "", "3"},
                                       {"1998", "998", "", "1"}}));
    TdmMain& module = Create();
    module.Localize();
    // Localize does not load the CID list; it is loaded on first need.
    EXPECT_EQ(module.mdCidList.RecordCount(), 0) << "loaded when first needed";
    EXPECT_EQ(log.Count("InitCidList (dmMain)", "Cid1997, Cid1998"), 0);
    module.NeedCidList();
    // Each caption comes from the constant when there is one, else from the row's own text, else
    // it is the ID: 1100 and 3100 from constants, 1997 from "Own text", 1998 from its ID.
    EXPECT_EQ(Column(module.mdCidList, "CAPTION"),
              (QStringList{"Segélykérés kezelőről (A)", "Own text", "Segélykérés kezelőről (A) visszaállás", "1998"}));
    EXPECT_FALSE(module.mdCidList.ControlsDisabled());
    // Loading logs the IDs that have no constant in a single line, and only once.
    EXPECT_EQ(log.Count("InitCidList (dmMain)", "Cid1997, Cid1998"), 1);

    // The recovery filter keeps only the TYPE 3 row, the new-event filter only the TYPE 1 rows,
    // and clfNone all four.
    module.SetCidListFilter(clfRecovery);
    EXPECT_EQ(Column(module.mdCidList, "ID"), QStringList{"3100"});
    module.SetCidListFilter(clfNewEvent);
    EXPECT_EQ(Column(module.mdCidList, "ID"), (QStringList{"1100", "1997", "1998"}));
    module.SetCidListFilter(clfNone);
    EXPECT_EQ(module.mdCidList.RecordCount(), 4);
    // A second localisation keeps the list loaded once.
    module.Localize();
    EXPECT_EQ(module.mdCidList.RecordCount(), 4);
}

TEST_F(TdmMainTest, TimeZonesSortedByStandardBiasAndDamagedFileLeavesTheListEmpty)
{
    const QStringList fields = {"ID",       "NAME",    "STD_BIAS", "STD_MONTH", "STD_DAY_OF_WEEK", "STD_DAY",
                                "STD_HOUR", "STD_MIN", "DLT_BIAS", "DLT_MONTH", "DLT_DAY_OF_WEEK", "DLT_DAY",
                                "DLT_HOUR", "DLT_MIN"};
    ASSERT_NO_FATAL_FAILURE(WriteList(TdmMain::TimeZoneListFileName, fields,
                                      {{20, "", -60, 10, 0, 5, 3, 0, -60, 3, 0, 5, 2, 0},
                                       {0, "", -270, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                       {1, "", 540, 11, 0, 1, 2, 0, -60, 3, 0, 2, 2, 0}}));
    {
        TdmMain& module = Create();
        // The rows are listed by STD_BIAS from high to low (540, -60, -270 for IDs 1, 20, 0), and
        // since NAME is empty each name is the language text of "TimeZone" plus the ID.
        EXPECT_EQ(Column(module.mdTimeZones, "NAME"),
                  (QStringList{LangText("TimeZone1"), LangText("TimeZone20"), LangText("TimeZone0")}));
        ASSERT_TRUE(module.mdTimeZones.Locate("ID", 20));
        // The daylight-saving day fields of ID 20 must come through as written.
        EXPECT_EQ(module.mdTimeZones.FieldByName("DLT_DAY_OF_WEEK").AsInteger(), 0);
        EXPECT_EQ(module.mdTimeZones.FieldByName("DLT_DAY").AsInteger(), 5);
    }

    QFile file(g_ApplicationManager->CommonDataPath() + "/" + TdmMain::TimeZoneListFileName);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    // Half the file is cut off, so loading it must fail.
    file.resize(bytes.size() / 2); // cut short
    file.close();
    // The log is cleared so that the count at the end covers only the second creation.
    log.Clear();
    TdmMain& module = Create();
    EXPECT_EQ(module.mdTimeZones.RecordCount(), 0);
    EXPECT_FALSE(module.mdTimeZones.ControlsDisabled());
    // A damaged file leaves an empty list with its controls enabled and exactly one log line from
    // InitTimeZones.
    EXPECT_EQ(log.Lines("InitTimeZones (dmMain)", "").size(), 1);
}

struct TNetworkCase
{
    QVariant offered;  // MDM1:CFG.NC
    QVariant selected; // MDM1:CFG.NWS
    QStringList ids;
};

TEST_F(TdmMainTest, NetworkSelectionModesOfferedOrSelected)
{
    TdmMain& module = Create();
    // In these cases ID 0 is always listed, then IDs from 1 up to the offered count, capped at 3;
    // when nothing is offered, only the selected ID is added.
    const TNetworkCase cases[] = {
        {5, 2, {"0", "1", "2", "3"}},          {0, 0, {"0"}},           {QVariant(), 3, {"0", "3"}},
        {7, QVariant(), {"0", "1", "2", "3"}}, {2, 1, {"0", "1", "2"}},
    };
    for (const TNetworkCase& c : cases)
    {
        // The record is put into edit mode for each case before both fields are set, and the list
        // is then rebuilt from them.
        module.mdModuleProperties.Edit();
        module.mdModuleProperties.FieldByName("MDM1:CFG.NC").SetValue(c.offered);
        module.mdModuleProperties.FieldByName("MDM1:CFG.NWS").SetValue(c.selected);
        module.InitNetworkSelectionModes();
        // The offered value is printed to tell the failing case apart.
        EXPECT_EQ(Column(module.mdNetworkSelectionModes, "ID"), c.ids) << c.offered.toString().toStdString();
    }
}

TEST_F(TdmMainTest, ListsOfTheConfiguration)
{
    TdmMain& module = Create();
    // The configuration lists are built by Localize.
    module.Localize();
    // Without a connection the arm modes are those of a 4-input module.
    EXPECT_EQ(Column(module.mdArmModes, "CAPTION").value(1),
              "4: kapcsolóval (Z4, vagy Z6 aktív: éles, inaktív: kikapcsol)");
    EXPECT_EQ(Column(module.mdRpTypes, "CAPTION").value(0), "(Nincs)");
    // The connection-mode list holds IDs 2 to 5 only.
    EXPECT_EQ(Column(module.mdConnectionModes, "ID"), (QStringList{"2", "3", "4", "5"}));
    EXPECT_EQ(Column(module.mdMeasurements, "ID"), (QStringList{"1", "2", "3"}));

    module.mdModuleProperties.Edit();
    // Setting IPC2's protocol to "SIA IP" drops m2 from the remote servers list, and IPC3's name
    // becomes its friendly name instead of a default one.
    module.mdModuleProperties.FieldByName("IPC2:CFG.PROTO").SetAsString("SIA IP");
    module.mdModuleProperties.FieldByName("IPC3:CFG.NAME").SetAsString("Backup");
    module.mdModuleProperties.FieldByName("APPID2:CFG.NAME").SetAsString("Phone");
    module.InitRemoteConnectionServers();
    EXPECT_EQ(Column(module.mdRemoteConnectionServers, "NAME"), (QStringList{"m1", "m3", "m4"}));
    EXPECT_EQ(Column(module.mdRemoteConnectionServers, "FRIENDLY_NAME"), (QStringList{"M1", "Backup", "M4"}));
    // APPID2's name replaces its default caption, while P1, P3 and P4 keep theirs.
    module.InitAppids();
    EXPECT_EQ(Column(module.mdAppids, "CAPTION"), (QStringList{"P1", "Phone", "P3", "P4"}));
}
} // namespace
