#include "datamodules/ModuleManagerTestSupport.h"

#include "Common/TEncryptionAES.h"
#include "cloud/QorNextTestSupport.h"
#include "cloud/TQorNextClient.h"
#include "support/Pump.h"

#include <QCoreApplication>
#include <QTimer>

using namespace RegistryTest;
using namespace std::chrono_literals;

namespace
{
const QString DeviceListFailed = "Warning: Az eszközlista letöltése sikertelen!\r\n";
const QString DeviceListSuccess = "Information: Az eszközlista letöltése sikeres.";
const QString ParametersFailed = "Warning: A kapcsolódáshoz szükséges információk lekérdezése sikertelen!\r\n";

// The modules of the cloud service's server S000000003, every column the merge writes.
const char* const MergedRows = "SELECT NAME || '|' || IFNULL(IDENTIFIER, '') || '|' || IFNULL(MAC_IDENTIFIER, '') || "
                               "'|' || IFNULL(PROTOCOL, '') || '|' || IFNULL(ICCID, '') FROM MODULE "
                               "WHERE UID_SERVER = 'S000000003' ORDER BY NAME";

// The QOR.Next server's account password, stored encrypted in its configuration row.
const QString AccountPassword = "acc'pw";

class TModuleManagerCloudTest : public TModuleManagerTest
{
protected:
    void SetUp() override
    {
        TModuleManagerTest::SetUp();
        Sql(RegistryRows + ("UPDATE SERVER_CONFIG_QORNEXT SET USER_PASSWORD = '" +
                            TEncryptionAES::EncryptPassword(AccountPassword) + "';")
                               .toUtf8());
    }

    // Asks for the device list of the cloud service's server; the fake client's job number.
    TQorNextJobNumber AskDeviceList()
    {
        EXPECT_TRUE(Manager().cdsServer.Locate("UID", "S000000003"));
        Manager().GetQorNextModules();
        return m_Link.Last();
    }
};

// Runs the event loop and the workers' synchronised calls until condition holds.
bool ProcessUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 60s)
{
    return PumpUntil(
        [&] {
            QCoreApplication::processEvents();
            return condition();
        },
        timeout);
}

TQorNextDevice Device(const char* id, const char* type = "QUARL4", const char* iccs = "")
{
    return TQorNextDevice{id, type, iccs};
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Device list

// The device list of a QOR.Next server becomes its modules: YUX devices by their 6 hexadecimal digits,
// MAC devices by their 12, each with its ICC values. A device the registry has under that server
// keeps its name; everything else about it is rewritten. Other device types, other id forms and
// ids or ICC values that are not hexadecimal of the right length are left out, and nothing comes
// from the module that happens to be connected.
TEST_F(TModuleManagerCloudTest, DeviceListIsMergedIntoTheServersModules)
{
    Sql(R"SQL(
INSERT INTO MODULE(UID,NAME,UID_MODULE_TYPE,UID_SERVER,IDENTIFIER,MAC_IDENTIFIER,ICCID,PROTOCOL) VALUES
 ('M000000001','Kept name','C65D5A2948','S000000003','0F1ABC',NULL,'old',0),
 ('M000000002','Other server','C65D5A2948','S000000002','0F1DEF',NULL,'x',1);
)SQL");
    m_Status = {{"TID", "11:22:33:44:55:66"}, {"SIMID", "8936000000000000001"}};
    const TQorNextJobNumber job = AskDeviceList();
    ASSERT_EQ(m_Link.opened.size(), 1u);
    const TQorNextClientJob& sent = m_Link.opened[0].job;
    EXPECT_EQ(sent.Host, "qor.example");
    EXPECT_EQ(sent.Port, 18010u);
    EXPECT_EQ(sent.CompanyName, "Acme");
    EXPECT_EQ(sent.UserName, "installer");
    EXPECT_EQ(sent.Password, AccountPassword);
    EXPECT_EQ(sent.TodoType, tdGetDeviceList);

    const QList<TQorNextDevice> devices{
        Device("010000000F1ABC", "Quarl4 Pro", "8936001,8936002"),
        Device("010000000F1DEF", "QUARL4", "89AF"),
        Device("02AABBCCDDEEFF", "quarl4", "8936'; DROP TABLE MODULE;--,8936003"),
        Device("02aabbccdd0011", "QUARL4"),
        Device("03AABBCCDDEEFF"),
        Device("010000001A2B3C", "MORBEL2"),
        Device("010000000F1AB"),
        Device("010000000F1ABCD"),
        Device("01000000ZZZ123"),
        Device("02AABBCCDDEE"),
        Device("02AABBCCDDEEFF00"),
        Device("02AA:BB:CC:DD:E"),
        Device("010000000F1\r\nAB"),
    };
    m_Link.Finish(job, "", devices);

    EXPECT_EQ(Query(MergedRows), (QStringList{"Kept name|0F1ABC||1|8936001,8936002", "[0F1/DEF]|0F1DEF||1|89AF",
                                              "[AA:BB:CC:DD:EE:FF]||AA:BB:CC:DD:EE:FF|0|8936003",
                                              "[aa:bb:cc:dd:00:11]||aa:bb:cc:dd:00:11|0|"}));
    EXPECT_EQ(Query("SELECT NAME || '|' || ICCID FROM MODULE WHERE UID = 'M000000002'"), QStringList{"Other server|x"});
    EXPECT_EQ(Query("SELECT COUNT(*) FROM MODULE"), QStringList{"5"});
    EXPECT_EQ(m_Ui.messages, QStringList{DeviceListSuccess});
    EXPECT_EQ(Manager().Operation(), opNone);
    EXPECT_EQ(m_Log.Count("GetQorNextModulesCallbackProcedure", "not 6 or 12 hexadecimal"), 7);
    EXPECT_EQ(m_Log.Count("GetQorNextModulesCallbackProcedure", "ICC skipped"), 1);
    EXPECT_EQ(m_Log.Count("", "DROP TABLE"), 1); // once, in the skipped ICC's line
    EXPECT_EQ(Manager().cdsModule.RecordCount(), 5);
    EXPECT_EQ(Manager().mdYuxModule.RecordCount(), 3);
    EXPECT_EQ(Manager().mdVornmonModule.RecordCount(), 2);
}

// A device is found by its identifier exactly as the list holds it, letter case included, and
// among several rows of the server the first in the list's order (server, identifier, user name)
// is rewritten. Each device sees the rows as the devices before it left them: a second device with
// the same identifier rewrites the row the first one added, a row found by its MAC address keeps
// being found by its identifier, and a row whose identifier a device rewrote is no longer found by
// the old one.
TEST_F(TModuleManagerCloudTest, EachDeviceFindsTheFirstRowThatHoldsItsIdentifierNow)
{
    Sql(R"SQL(
INSERT INTO MODULE(UID,NAME,UID_MODULE_TYPE,UID_SERVER,IDENTIFIER,MAC_IDENTIFIER,ICCID,PROTOCOL,USER_NAME) VALUES
 ('M000000011','Same id, user b','C65D5A2948','S000000003','0F1DDD',NULL,'',1,'b'),
 ('M000000012','Same id, user a','C65D5A2948','S000000003','0F1DDD',NULL,'',1,'a'),
 ('M000000013','Both ways','C65D5A2948','S000000003','0F1EEE','AA:BB:CC:DD:EE:02','',0,''),
 ('M000000014','Rewritten','C65D5A2948','S000000003','0F1999','0F1AAB','',1,''),
 ('M000000015','Upper case','C65D5A2948','S000000003','0F1ABC',NULL,'',1,''),
 ('M000000016','Upper case MAC','C65D5A2948','S000000003',NULL,'AA:BB:CC:DD:EE:01','',0,''),
 ('M000000017','In the MAC column','C65D5A2948','S000000003',NULL,'0F1CCC','',0,''),
 ('M000000018','In the identifier column','C65D5A2948','S000000003','0F1CCC',NULL,'',1,''),
 ('M000000019','Other server','C65D5A2948','S000000002','0F1BBB',NULL,'',1,'');
)SQL");
    const TQorNextJobNumber job = AskDeviceList();
    m_Link.Finish(job, "",
                  {Device("010000000F1AAA", "QUARL4", "1"), Device("010000000F1AAA", "QUARL4", "2"),
                   Device("010000000F1DDD", "QUARL4", "3"), Device("02AABBCCDDEE02", "QUARL4", "4"),
                   Device("010000000F1EEE", "QUARL4", "5"), Device("010000000F1AAB", "QUARL4", "6"),
                   Device("010000000F1999", "QUARL4", "7"), Device("010000000f1abc", "QUARL4", "8"),
                   Device("02aabbccddee01", "QUARL4", "9"), Device("010000000F1CCC", "QUARL4", "A"),
                   Device("010000000F1BBB", "QUARL4", "B")});

    EXPECT_EQ(
        Query(MergedRows).join("\n"),
        QStringList({"Both ways|0F1EEE|AA:BB:CC:DD:EE:02|1|5", "In the MAC column|0F1CCC|0F1CCC|1|A",
                     "In the identifier column|0F1CCC||1|", "Rewritten|0F1AAB|0F1AAB|1|6",
                     "Same id, user a|0F1DDD||1|3", "Same id, user b|0F1DDD||1|", "Upper case|0F1ABC||1|",
                     "Upper case MAC||AA:BB:CC:DD:EE:01|0|", "[0F1/999]|0F1999||1|7", "[0F1/AAA]|0F1AAA||1|2",
                     "[0F1/BBB]|0F1BBB||1|B", "[0f1/abc]|0f1abc||1|8", "[aa:bb:cc:dd:ee:01]||aa:bb:cc:dd:ee:01|0|9"})
            .join("\n"));
    EXPECT_EQ(Query("SELECT NAME || '|' || ICCID FROM MODULE WHERE UID = 'M000000019'"), QStringList{"Other server|"});
    EXPECT_EQ(m_Ui.messages, QStringList{DeviceListSuccess});
}

// A refused or failed request shows why in the user's language: the client's reasons and the
// service's own by their constants, a text the service sends that has none as a refusal, its words in
// the log only; nothing is written.
TEST_F(TModuleManagerCloudTest, RefusedDeviceListShowsTheReasonAndWritesNothing)
{
    const char* const refused = "A szolgáltatás a kérést elutasította";
    const struct
    {
        const char* message;
        const char* shown;
        bool logged; // the service's words are logged as they came
    } cases[] = {
        {"Invalid username or password", "Hibás felhasználónév vagy jelszó", false},
        {"User blocked", "A felhasználó le van tiltva", false},
        {"Company blocked", "A cég le van tiltva", false},
        {"Unauthorized", "A szolgáltatás nem fogadta el a bejelentkezést", false},
        {"Internal error", "A szolgáltatás belső hibát jelzett", false},
        {"ConnectionError", "Kapcsolódási hiba", false},
        {"Request failed", refused, false}, // blanks removed: RequestFailed
        {"Device list temporarily unavailable", refused, true},
    };
    const QByteArray before = Dump(File());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        m_Ui.messages.clear();
        m_Log.Clear();
        m_Link.Finish(AskDeviceList(), c.message, {Device("010000000F1ABC")});
        EXPECT_EQ(m_Ui.messages, QStringList{DeviceListFailed + "(" + c.shown + ")"});
        EXPECT_EQ(m_Log.Count("GetQorNextModulesCallbackProcedure", QString("The service's message: ") + c.message),
                  c.logged ? 1 : 0);
    }
    EXPECT_EQ(Dump(File()), before);
}

// The answer belongs to the request: merged into the server that asked wherever the user has moved
// since, dropped when a later request replaced it, and held back while a module or server edit is
// pending until that edit is posted or cancelled.
TEST_F(TModuleManagerCloudTest, AnswerGoesToTheServerThatAskedOnceNoEditIsPending)
{
    TdmModuleManager& m = Manager();
    const TQorNextJobNumber first = AskDeviceList();
    const TQorNextJobNumber second = AskDeviceList();
    m_Link.Finish(first, "", {Device("010000000F1AAA")}, {}, true);
    EXPECT_TRUE(m_Ui.messages.isEmpty());

    ASSERT_TRUE(m.cdsServer.Locate("UID", "S000000001"));
    m.AppendModule();
    m_Link.Finish(second, "", {Device("010000000F1BBB")});
    EXPECT_TRUE(m_Ui.messages.isEmpty());
    EXPECT_EQ(m.cdsModule.State(), TDataSetState::Insert);
    EXPECT_TRUE(Query(MergedRows).isEmpty());

    m.CancelModule();
    ASSERT_TRUE(ProcessUntil([&] { return !m_Ui.messages.isEmpty(); }));
    EXPECT_EQ(m_Ui.messages, QStringList{DeviceListSuccess});
    EXPECT_EQ(Query(MergedRows), QStringList{"[0F1/BBB]|0F1BBB||1|"});
    EXPECT_EQ(Query("SELECT COUNT(*) FROM MODULE"), QStringList{"1"});
}

// A write that fails during the merge (the other program holds the file) shows the device-list
// failure with the reason, and the lists show the file as it is.
TEST_F(TModuleManagerCloudTest, FailedWriteDuringTheMergeIsShownAndTheListsReread)
{
    TdmModuleManager& m = Manager();
    const TQorNextJobNumber job = AskDeviceList();
    TLockHolder holder;
    ASSERT_TRUE(holder.Hold(File(), "BEGIN IMMEDIATE;"));
    const QByteArray before = Dump(File());
    m_Link.Finish(job, "", {Device("010000000F1ABC"), Device("02AABBCCDDEEFF")});
    EXPECT_EQ(m_Ui.messages, QStringList{DeviceListFailed + "(Adatbázis zárolva.)"});
    EXPECT_EQ(Dump(File()), before);
    EXPECT_EQ(m.Operation(), opNone);
    EXPECT_FALSE(m.cdsModule.Editing());
    EXPECT_TRUE(m.Connected());
    EXPECT_EQ(m.cdsModule.RecordCount(), 0);
    ASSERT_TRUE(holder.Release());
}

// A write the registry refuses during the merge for another reason than a lock shows the
// device-list failure with why in the user's language; the registry's own words are in the log.
TEST_F(TModuleManagerCloudTest, RefusedWriteDuringTheMergeTellsWhyInTheUsersLanguage)
{
    Sql("CREATE TRIGGER REFUSE_MODULES BEFORE INSERT ON MODULE BEGIN SELECT RAISE(ABORT, 'no room for modules'); "
        "END;");
    const QByteArray before = Dump(File());
    m_Link.Finish(AskDeviceList(), "", {Device("010000000F1ABC")});
    EXPECT_EQ(m_Ui.messages, QStringList{DeviceListFailed + "(A modulnyilvántartás írása nem sikerült.)"});
    EXPECT_EQ(m_Log.Count("GetQorNextModulesCallbackProcedure", "no room for modules"), 1);
    EXPECT_EQ(Dump(File()), before);
    EXPECT_FALSE(Manager().cdsModule.Editing());
}

// ---------------------------------------------------------------------------------------------
// Relay parameters of one device

// The relay parameters come from the answer of this query's own job, within the wait; an answer
// that comes later is dropped, also one that arrives while the next query waits. A failure or a
// wait that runs out shows why. The wait starts when the client takes the query up (a client still
// busy with its own start gets the whole wait after it), and a client that never does is given up.
TEST_F(TModuleManagerCloudTest, ConnectionParametersComeFromTheQuerysOwnAnswer)
{
    TModuleManagerTiming timing;
    timing.connectionParametersWait = 300ms;
    timing.clientStartWait = 2000ms;
    Create(timing);
    const TQorNextConnectionParameters relay{"relay.example", 3333, "K-0042"};
    const TQorNextConnectionParameters stale{"stale.example", 1, "K-OLD"};
    const char* const TimedOut = "A szolgáltatás nem válaszolt időben.";
    struct TCase
    {
        const char* name;
        std::function<void(TFakeQorNextLink&, TQorNextJobNumber)> answer; // at the job's start
        bool ok;
        const char* shown; // the warning's reason
    };
    const TCase cases[] = {
        {"in time", [&](TFakeQorNextLink& l, TQorNextJobNumber n) { l.FinishLater(n, "", relay); }, true, nullptr},
        {"null message", [&](TFakeQorNextLink& l, TQorNextJobNumber n) { l.FinishLater(n, "null", relay); }, true,
         nullptr},
        {"never", [](TFakeQorNextLink&, TQorNextJobNumber) {}, false, TimedOut},
        {"taken up after the wait's length, then answered at once",
         [&](TFakeQorNextLink& l, TQorNextJobNumber n) {
             l.begun = [](TQorNextJobNumber) { return false; };
             QTimer::singleShot(600ms, [&l, n, &relay] {
                 l.begun = nullptr;
                 l.Finish(n, "", {}, relay);
             });
         },
         true, nullptr},
        {"never taken up",
         [](TFakeQorNextLink& l, TQorNextJobNumber) { l.begun = [](TQorNextJobNumber) { return false; }; }, false,
         TimedOut},
        {"late answer of the query before, then its own",
         [&](TFakeQorNextLink& l, TQorNextJobNumber n) {
             l.FinishLater(n - 1, "", stale, true);
             l.FinishLater(n, "", relay);
         },
         true, nullptr},
        {"failed login",
         [&](TFakeQorNextLink& l, TQorNextJobNumber n) { l.FinishLater(n, "Invalid username or password", {}); }, false,
         "Hibás felhasználónév vagy jelszó"},
        {"no access to the device",
         [&](TFakeQorNextLink& l, TQorNextJobNumber n) { l.FinishLater(n, "Access denied", {}); }, false,
         "A szolgáltatás megtagadta a hozzáférést az eszközhöz"},
        {"a reason the program does not know",
         [&](TFakeQorNextLink& l, TQorNextJobNumber n) { l.FinishLater(n, "Kandros id not assigned", {}); }, false,
         "A szolgáltatás a kérést elutasította"},
        {"no connection", [&](TFakeQorNextLink& l, TQorNextJobNumber n) { l.FinishLater(n, "ConnectionError", {}); },
         false, "Kapcsolódási hiba"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Ui.messages.clear();
        m_Link.abandoned.clear();
        m_Link.onOpen = [&](TQorNextJobNumber n) { c.answer(m_Link, n); };
        m_Link.begun = nullptr;
        TQorNextConnectionParameters parameters;
        const bool ok = Manager().GetQorNextConnectionParameters("010000000F1ABC", "S000000003", parameters);
        const TQorNextJobNumber job = m_Link.Last();
        const TQorNextClientJob& sent = m_Link.opened.back().job;
        EXPECT_EQ(sent.TodoType, tdGetKandrosIdentifier);
        EXPECT_EQ(sent.Todo, "010000000F1ABC");
        EXPECT_EQ(sent.Host, "qor.example");
        EXPECT_EQ(sent.Password, AccountPassword);
        EXPECT_EQ(ok, c.ok);
        if (c.ok)
        {
            EXPECT_EQ(parameters, relay);
            EXPECT_TRUE(m_Ui.messages.isEmpty());
            EXPECT_TRUE(m_Link.abandoned.empty());
        }
        else
        {
            EXPECT_EQ(parameters, TQorNextConnectionParameters{});
            EXPECT_EQ(m_Ui.messages, QStringList{ParametersFailed + "(" + c.shown + ")"});
        }
        if (c.shown == QString(TimedOut))
        {
            EXPECT_EQ(m_Link.abandoned, std::vector<TQorNextJobNumber>{job});
        }
    }
    m_Link.onOpen = nullptr;
}

// Without a cloud client the query fails at once with the connection error.
TEST(ModuleManagerWithoutCloudClient, ConnectionParameterQueryFails)
{
    TRecordingUiLink ui;
    QTemporaryDir dir;
    TdmModuleManager manager(dir.filePath(Registry::FileName), ShippedRegistry());
    TQorNextConnectionParameters parameters;
    EXPECT_FALSE(manager.GetQorNextConnectionParameters("010000000F1ABC", "8AB04CAEE1", parameters));
    EXPECT_EQ(ui.messages, QStringList{ParametersFailed + "(Kapcsolódási hiba)"});
}

// ---------------------------------------------------------------------------------------------
// Through the cloud client

// One device list and one relay-parameter query through the real client, over TLS on loopback,
// against the simulated service.
TEST_F(TModuleManagerCloudTest, DeviceListAndParametersThroughTheCloudClient)
{
    ASSERT_TRUE(TTestPki::Instance().Ok()) << TTestPki::Instance().Error().toStdString();
    const QJsonArray devices{
        QJsonObject{{"id", "010000000F1ABC"},
                    {"deviceType", "QUARL4"},
                    {"connectionInfos", QJsonArray{QJsonObject{{"accountNumber", "1"}, {"icc", "8936001"}}}}},
        QJsonObject{{"id", "02AABBCCDDEEFF"}, {"deviceType", "QUARL4 PRO"}},
    };
    const QJsonObject ok{{"successful", true}, {"errorMessage", QJsonValue::Null}};
    QJsonObject list = ok;
    list.insert("devices", devices);
    QJsonObject login = ok;
    login.insert("sessionId", "SESSION-1");
    QJsonObject identifier = ok;
    identifier.insert("kandrosId", "K-0042");
    identifier.insert("serverHostName", "localhost");
    identifier.insert("serverPort", 3333);
    TSimQorNextServer service({{QorNextPaths::Login, Answer(login)},
                               {QorNextPaths::DeviceList, Answer(list)},
                               {QorNextPaths::KandrosIdentifier, Answer(identifier)},
                               {QorNextPaths::Logout, Answer(ok)}});
    ASSERT_TRUE(service.Started());
    Sql(QString("UPDATE SERVER_CONFIG_QORNEXT SET ADDRESS = '127.0.0.1', PORT = %1;").arg(service.Port()).toUtf8());

    TQorNextSettings settings;
    settings.CaFile = TTestPki::Instance().CaFile();
    TQorNextTiming timing;
    timing.passInterval = 10ms;
    TQorNextClient client(settings, timing);
    Manager().SetCloudLink(&client);

    ASSERT_TRUE(Manager().cdsServer.Locate("UID", "S000000003"));
    Manager().GetQorNextModules();
    ASSERT_TRUE(ProcessUntil([&] { return !m_Ui.messages.isEmpty(); }));
    EXPECT_EQ(m_Ui.messages, QStringList{DeviceListSuccess});
    EXPECT_EQ(Query(MergedRows),
              (QStringList{"[0F1/ABC]|0F1ABC||1|8936001", "[AA:BB:CC:DD:EE:FF]||AA:BB:CC:DD:EE:FF|0|"}));
    const QList<QJsonObject> logins = service.Requests(QorNextPaths::Login);
    ASSERT_FALSE(logins.isEmpty());
    EXPECT_EQ(logins[0].value("json").toObject().value("password").toString(), AccountPassword);

    // The real client needs more than the default wait only on a badly loaded machine.
    TModuleManagerTiming patient;
    patient.connectionParametersWait = 60s;
    Create(patient);
    Manager().SetCloudLink(&client);
    TQorNextConnectionParameters parameters;
    ASSERT_TRUE(Manager().GetQorNextConnectionParameters("010000000F1ABC", "S000000003", parameters));
    EXPECT_EQ(parameters, (TQorNextConnectionParameters{"127.0.0.1", 3333, "K-0042"}));
    EXPECT_EQ(
        service.Requests(QorNextPaths::KandrosIdentifier).last().value("json").toObject().value("deviceId").toString(),
        "010000000F1ABC");
    Manager().SetCloudLink(&m_Link);
    client.DoBeforeDestroy();
}
