#include "datamodules/ModuleManagerTestSupport.h"

#include "Common/DefaultServer.h"
#include "Common/TEncryptionAES.h"
#include "data/moduleregistry/Types.h"

#include <QJsonArray>

#include <functional>

using namespace RegistryTest;

namespace
{
const char* Injection = "'); DROP TABLE MODULE;--";

// The module dump of the file, row by row, every column.
const char* const ModuleRows = "SELECT * FROM MODULE ORDER BY UID";
const char* const ServerRows = "SELECT * FROM SERVER ORDER BY UID";

void Set(TMemData& list, const char* field, const QVariant& value)
{
    list.FieldByName(field).SetValue(value);
}

QString Get(const TMemData& list, const char* field)
{
    return list.FieldByName(field).AsString();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Creation and connect

// The first start seeds the working copy, brings it up to date and adds the built-in servers: the
// cloud server at the default server's address and port 2020, the direct-connection network without
// a configuration row. The lists show them; a second start writes nothing.
TEST_F(TModuleManagerTest, CreationSeedsTheRegistryAndAddsTheBuiltInServers)
{
    EXPECT_EQ(ModeOf(File()), 0600);
    EXPECT_EQ(Query("PRAGMA integrity_check"), QStringList{"ok"});
    EXPECT_EQ(Query("SELECT FUNCTION FROM FUNCTIONS ORDER BY rowid"),
              (QStringList{"BINORCOM", "QOR.NEXT", "MAC.ADDRESS"}));
    EXPECT_EQ(Query("SELECT UID || '|' || NAME || '|' || UID_SERVER_TYPE || '|' || BUILT_IN FROM SERVER ORDER BY UID"),
              (QStringList{"8AB04CAEE1|Cloud (Morbel2, Quarl4, BINORCOM SIA IP)|FCBEFB21ED|1",
                           "C72EBF0F7C|Alapértelmezett|B42DB1CBCF|1"}));
    EXPECT_EQ(Query("SELECT C.ADDRESS || '|' || C.PORT FROM SERVER S JOIN SERVER_CONFIG_CLOUD C "
                    "ON C.UID = S.UID_SERVER_CONFIG WHERE S.UID = '8AB04CAEE1'"),
              QStringList{QString(DefaultServer::BuiltInAddress) + "|2020"});
    EXPECT_EQ(Query("SELECT COUNT(*) FROM SERVER_CONFIG_CLOUD"), QStringList{"1"});
    EXPECT_EQ(
        Query("SELECT (SELECT COUNT(*) FROM SERVER_CONFIG_VORNMON) + (SELECT COUNT(*) FROM SERVER_CONFIG_QORNEXT)"),
        QStringList{"0"});

    EXPECT_EQ(Rows(Manager().mdServerType, {"UID", "NAME"}),
              (QStringList{"45B0413608|VORNMON vevő", "FCBEFB21ED|Felhő", "B42DB1CBCF|Közvetlen kapcsolat",
                           "5CEBAF651F|QOR.Next"}));
    EXPECT_EQ(Rows(Manager().mdCloud, {"UID", "NAME"}),
              QStringList{"8AB04CAEE1|Cloud (Morbel2, Quarl4, BINORCOM SIA IP)"});
    EXPECT_EQ(Rows(Manager().mdUdp, {"UID", "NAME"}), QStringList{"C72EBF0F7C|Alapértelmezett"});
    EXPECT_EQ(Rows(Manager().cdsServer, {"UID", "ADDRESS", "PORT"}),
              (QStringList{"8AB04CAEE1|" + QString(DefaultServer::BuiltInAddress) + "|2020", "C72EBF0F7C||"}));
    EXPECT_TRUE(Manager().CanScroll());
    EXPECT_EQ(Manager().Operation(), opNone);

    const QByteArray dump = Dump(File());
    Create();
    EXPECT_EQ(Dump(File()), dump);
}

// A deleted built-in cloud server comes back at the next connect, at the address the settings give.
TEST_F(TModuleManagerTest, DeletedBuiltInServerComesBackAtTheSettingsAddress)
{
    DefaultServer::SetAddress("relay.site.example");
    Sql("DELETE FROM SERVER_CONFIG_CLOUD; DELETE FROM SERVER WHERE UID = '8AB04CAEE1';");
    DefaultServer::RestoreDefault();
    EXPECT_EQ(Query("SELECT S.BUILT_IN || '|' || C.ADDRESS || '|' || C.PORT FROM SERVER S JOIN SERVER_CONFIG_CLOUD C "
                    "ON C.UID = S.UID_SERVER_CONFIG WHERE S.UID = '8AB04CAEE1'"),
              QStringList{"1|relay.site.example|2020"});
}

// A built-in server that cannot be written (its row exists, but for another module type only) is
// logged and left out; its configuration row is rolled back and the connect goes on.
TEST_F(TModuleManagerTest, BuiltInServerThatCannotBeWrittenIsLoggedAndLeftOut)
{
    Sql("INSERT INTO SERVER_LIMITATION VALUES ('8AB04CAEE1','6F926A3132');");
    TdmModuleManager& m = Manager();
    EXPECT_EQ(Rows(m.cdsServer, {"UID"}), QStringList{"C72EBF0F7C"});
    EXPECT_EQ(m.Operation(), opNone);
    EXPECT_FALSE(m.cdsServer.Editing() || m.cdsServerConfigCloud.Editing());
    EXPECT_EQ(m_Log.Count("InitDefaultCloud", "UNIQUE constraint failed"), 1);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM SERVER_CONFIG_CLOUD"), QStringList{"1"});
    EXPECT_TRUE(m.mdCloud.IsEmpty());
}

// Kinds without a language text are neither listed nor shown, and servers the module type may not
// use stay out of the server list.
TEST_F(TModuleManagerTest, UnknownKindsAndServersOfOtherModuleTypesAreNotListed)
{
    Sql(RegistryRows + R"SQL(
INSERT INTO SERVER_TYPE VALUES ('ABCDEF0123','Other');
INSERT INTO SERVER VALUES ('S000000009','Other kind','ABCDEF0123',0,'C000000009','');
INSERT INTO SERVER_LIMITATION VALUES ('S000000001','6F926A3132');
INSERT INTO SERVER_LIMITATION VALUES ('S000000002','6F926A3132');
INSERT INTO SERVER_LIMITATION VALUES ('S000000002','C65D5A2948');
)SQL");
    EXPECT_EQ(Manager().mdServerType.RecordCount(), 4);
    EXPECT_EQ(Rows(Manager().cdsServer, {"UID"}),
              (QStringList{"8AB04CAEE1", "C72EBF0F7C", "S000000002", "S000000003", "S000000004"}));
    EXPECT_EQ(Rows(Manager().mdVornmon, {"UID", "SERVER_TYPE_NAME"}), QStringList{"S000000003|QOR.Next"});
    EXPECT_EQ(Rows(Manager().mdYux, {"UID", "SERVER_TYPE_NAME"}),
              (QStringList{"S000000002|VORNMON vevő", "S000000003|QOR.Next"}));
}

// Without a working copy and without a shipped one nothing is created and nothing is opened; every
// operation finds nothing.
TEST(ModuleManagerWithoutRegistry, NothingIsCreatedAndEveryOperationFindsNothing)
{
    TRecordingUiLink ui;
    QTemporaryDir dir;
    const QString working = dir.filePath("Common/ModuleManager.mm3");
    TdmModuleManager manager(working, dir.filePath("missing/ModuleManager.mm3"));
    EXPECT_FALSE(manager.DatabaseIsAvailable());
    EXPECT_FALSE(manager.Connected());
    EXPECT_FALSE(manager.Connect());
    EXPECT_FALSE(QFileInfo::exists(working));
    EXPECT_FALSE(manager.cdsServer.Active());
    EXPECT_FALSE(manager.cdsModule.Active());

    manager.AppendModule();
    manager.AppendServer();
    EXPECT_EQ(manager.Operation(), opNone);
    EXPECT_NO_THROW(manager.PostModule());
    EXPECT_NO_THROW(manager.PostServer());
    EXPECT_FALSE(manager.CloneModule());
    EXPECT_FALSE(manager.DeleteServer());
    EXPECT_FALSE(manager.CanDeleteServer());
    EXPECT_TRUE(manager.GetServerParameters(Registry::BuiltInCloudServer).Name.isEmpty());
    EXPECT_TRUE(manager.GetCloudUID("cloud.example", "2020").isEmpty());
    QString uid;
    EXPECT_FALSE(manager.AddModuleToManager(true, uid));
    EXPECT_TRUE(ui.messages.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Writes

// Values that would break or rewrite a quoted statement are posted bound: quotes, an injected
// statement, a comment of 255 characters, a relay password of 40 characters, a module password of 40
// characters in its stored form (longer than its field's 50 characters) and nulls. Python reads back
// what was written; the lists read it back whole, and the stored password still decrypts.
TEST_F(TModuleManagerTest, HostileValuesArePostedWholeAndReadBackByPython)
{
    const QString longComment = QString("Ő'\"").repeated(85);
    const QString relayPassword = QString("pa'ss\"word").repeated(4);
    const QString modulePassword = QString("x'").repeated(20);
    ASSERT_EQ(longComment.size(), 255);
    ASSERT_EQ(relayPassword.size(), 40);
    ASSERT_GT(TEncryptionAES::EncryptPassword(modulePassword).size(), 50);

    TdmModuleManager& manager = Manager();
    manager.AppendServer();
    const QString server = Get(manager.cdsServer, "UID");
    Set(manager.cdsServer, "NAME", Injection);
    Set(manager.cdsServer, "COMMENT", longComment);
    Set(manager.cdsServerConfigVornmon, "PROTOCOL", 1);
    Set(manager.cdsServerConfigVornmon, "ADDRESS", "O'Brien");
    Set(manager.cdsServerConfigVornmon, "PORT", 3333);
    Set(manager.cdsServerConfigVornmon, "PASSWORD", relayPassword);
    manager.PostServer();

    manager.AppendModule();
    const QString module = Get(manager.cdsModule, "UID");
    Set(manager.cdsModule, "NAME", Injection);
    Set(manager.cdsModule, "COMMENT", longComment);
    Set(manager.cdsModule, "UID_SERVER", server);
    Set(manager.cdsModule, "IDENTIFIER", "0F1ABC");
    Set(manager.cdsModule, "PASSWORD", TEncryptionAES::EncryptPassword(modulePassword));
    Set(manager.cdsModule, "PHONE_NUMER", "+36 'x'");
    manager.PostModule();
    ASSERT_TRUE(manager.ModifyModule());
    Set(manager.cdsModule, "PHONE_NUMER", QVariant());
    manager.PostModule();

    const QList<QJsonArray> answers = PythonQueries(
        File(), {"SELECT NAME, COMMENT, UID_SERVER_TYPE, BUILT_IN FROM SERVER WHERE UID = '" + server + "'",
                 "SELECT C.PROTOCOL, C.ADDRESS, C.PORT, C.PASSWORD FROM SERVER_CONFIG_VORNMON C JOIN SERVER S "
                 "ON S.UID_SERVER_CONFIG = C.UID WHERE S.UID = '" +
                     server + "'",
                 "SELECT NAME, COMMENT, UID_MODULE_TYPE, IDENTIFIER, PHONE_NUMER, ICCID, PROTOCOL FROM MODULE "
                 "WHERE UID = '" +
                     module + "'",
                 "SELECT COUNT(*) FROM MODULE"});
    ASSERT_EQ(answers.size(), 4);
    // Each answer is a list of rows, here of one. The row is wrapped in a QJsonValue: a QJsonArray braced around a
    // single QJsonArray is a copy of it under clang, not a list holding it as under g++.
    const auto oneRow = [](const QJsonArray& row) { return QJsonArray{QJsonValue(row)}; };
    EXPECT_EQ(answers[0], oneRow({Injection, longComment, "45B0413608", 0}));
    EXPECT_EQ(answers[1], oneRow({1, "O'Brien", 3333, relayPassword}));
    EXPECT_EQ(answers[2],
              oneRow({Injection, longComment, "C65D5A2948", "0F1ABC", QJsonValue::Null, QJsonValue::Null, 1}));
    EXPECT_EQ(answers[3], oneRow({1}));

    manager.Refresh();
    ASSERT_TRUE(manager.cdsModule.Locate("UID", module));
    EXPECT_EQ(Get(manager.cdsModule, "COMMENT"), longComment);
    TConnectionMode mode = cmNone;
    ASSERT_TRUE(manager.GetModuleFromManager(module, mode));
    EXPECT_EQ(mode, cmYUX);
    EXPECT_EQ(Setting("YUX_PASSWORD"), modulePassword);
    EXPECT_EQ(manager.GetServerParameters(server).ServerPassword, relayPassword);
}

// Every edit's operation ends with its post or cancel: a later post that no append, clone, modify
// or delete preceded writes nothing, also when a grid changed a row meanwhile.
TEST_F(TModuleManagerTest, EveryPostOrCancelEndsTheOperation)
{
    struct TCase
    {
        const char* name;
        std::function<void(TdmModuleManager&)> edit;
    };
    const TCase cases[] = {
        {"module appended",
         [](TdmModuleManager& m) {
             m.AppendModule();
             m.PostModule();
         }},
        {"module cloned",
         [](TdmModuleManager& m) {
             ASSERT_TRUE(m.CloneModule());
             m.PostModule();
         }},
        {"module modified",
         [](TdmModuleManager& m) {
             ASSERT_TRUE(m.ModifyModule());
             m.PostModule();
         }},
        {"module deleted", [](TdmModuleManager& m) { ASSERT_TRUE(m.DeleteModule()); }},
        {"module append cancelled",
         [](TdmModuleManager& m) {
             m.AppendModule();
             m.CancelModule();
         }},
        {"server appended",
         [](TdmModuleManager& m) {
             m.AppendServer();
             m.PostServer();
         }},
        {"server cloned",
         [](TdmModuleManager& m) {
             ASSERT_TRUE(m.CloneServer());
             m.PostServer();
         }},
        {"server modified",
         [](TdmModuleManager& m) {
             ASSERT_TRUE(m.ModifyServer());
             m.PostServer();
         }},
        {"server deleted", [](TdmModuleManager& m) { ASSERT_TRUE(m.DeleteServer()); }},
        {"server modify cancelled",
         [](TdmModuleManager& m) {
             ASSERT_TRUE(m.ModifyServer());
             m.CancelServer();
         }},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sql("DELETE FROM SERVER WHERE BUILT_IN = 0; DELETE FROM SERVER_CONFIG_VORNMON;"
            "DELETE FROM SERVER_CONFIG_QORNEXT; DELETE FROM SERVER_CONFIG_CLOUD WHERE UID NOT IN "
            "(SELECT UID_SERVER_CONFIG FROM SERVER); DELETE FROM MODULE;" +
            RegistryRows +
            "INSERT INTO MODULE(UID,NAME,UID_MODULE_TYPE,UID_SERVER,IDENTIFIER,PROTOCOL) VALUES "
            "('M000000001','First','C65D5A2948','S000000002','0F1AAA',1),"
            "('M000000002','Second','C65D5A2948','S000000002','0F1BBB',1);");
        TdmModuleManager& m = Manager();
        ASSERT_TRUE(m.cdsModule.Locate("UID", "M000000001"));
        ASSERT_TRUE(m.cdsServer.Locate("UID", "S000000004"));
        c.edit(m);
        EXPECT_EQ(m.Operation(), opNone);
        const QStringList modules = Query(ModuleRows);
        const QStringList servers = Query(ServerRows);

        // A grid edits rows without a pending operation; the dialogs' posts then write nothing.
        m.cdsModule.First();
        m.cdsModule.Edit();
        Set(m.cdsModule, "NAME", "Changed in a grid");
        m.PostModule();
        m.cdsServer.Last();
        m.cdsServer.Edit();
        Set(m.cdsServer, "NAME", "Changed in a grid");
        m.PostServer();
        EXPECT_EQ(Query(ModuleRows), modules);
        EXPECT_EQ(Query(ServerRows), servers);
        m.cdsModule.Cancel();
        m.cdsServer.Cancel();
    }
}

// While the other program holds the file, every write fails at once and changes nothing: the posts
// raise a locking error and leave their row in its edit state, the operations that write by
// themselves show DatabaseIsLocked. After the release the same post goes through.
TEST_F(TModuleManagerTest, LockedFileGivesDatabaseIsLockedAndChangesNothing)
{
    Sql(RegistryRows + "INSERT INTO MODULE(UID,NAME,UID_MODULE_TYPE,UID_SERVER,IDENTIFIER,PROTOCOL) VALUES "
                       "('M000000001','First','C65D5A2948','S000000002','0F1AAA',1);");
    TdmModuleManager& m = Manager();
    TLockHolder holder;
    ASSERT_TRUE(holder.Hold(File(), "BEGIN IMMEDIATE;"));
    const QByteArray before = Dump(File());
    const QString locked = "Warning: Adatbázis zárolva.";

    auto expectLocked = [](const std::function<void()>& post) {
        try
        {
            post();
            ADD_FAILURE() << "the post went through";
        }
        catch (const ERegistryError& e)
        {
            EXPECT_TRUE(e.IsLocked()) << e.what();
        }
    };
    m.AppendModule();
    Set(m.cdsModule, "NAME", "New");
    expectLocked([&] { m.PostModule(); });
    EXPECT_EQ(m.cdsModule.State(), TDataSetState::Insert);
    EXPECT_EQ(m.Operation(), opAppend);
    m.CancelModule();

    ASSERT_TRUE(m.cdsServer.Locate("UID", "S000000002"));
    ASSERT_TRUE(m.ModifyServer());
    Set(m.cdsServerConfigVornmon, "ADDRESS", "other.example");
    expectLocked([&] { m.PostServer(); });
    EXPECT_EQ(m.cdsServerConfigVornmon.State(), TDataSetState::Edit);
    m.CancelServer();

    ASSERT_TRUE(m.cdsModule.Locate("UID", "M000000001"));
    EXPECT_FALSE(m.DeleteModule());
    EXPECT_EQ(m_Ui.messages.takeLast(), locked);
    ASSERT_TRUE(m.cdsServer.Locate("UID", "S000000004"));
    EXPECT_FALSE(m.DeleteServer());
    EXPECT_EQ(m_Ui.messages.takeLast(), locked);
    m_Mode = cmUDP;
    SetSetting("UDP_MODULE_IP", "10.0.0.5");
    SetSetting("UDP_SERVER", Registry::BuiltInNetworkServer);
    QString uid = "stale";
    EXPECT_FALSE(m.AddModuleToManager(false, uid));
    EXPECT_TRUE(uid.isEmpty());
    EXPECT_EQ(m_Ui.messages.takeLast(), locked);
    EXPECT_TRUE(m.GetCloudUID("new.example", "2020").isEmpty());
    EXPECT_TRUE(m_Ui.messages.isEmpty());

    EXPECT_EQ(Dump(File()), before);
    EXPECT_EQ(m.Operation(), opNone);
    EXPECT_EQ(Rows(m.cdsModule, {"UID"}), QStringList{"M000000001"});
    EXPECT_EQ(m.cdsServer.RecordCount(), 6);
    EXPECT_FALSE(m.cdsModule.Editing() || m.cdsServer.Editing() || m.cdsServerConfigCloud.Editing());

    ASSERT_TRUE(holder.Release());
    EXPECT_TRUE(m.AddModuleToManager(false, uid));
    EXPECT_EQ(Query("SELECT IDENTIFIER FROM MODULE WHERE UID = '" + uid + "'"), QStringList{"10.0.0.5"});
}

// A write of the connected module that fails for another reason than a lock reaches the connect,
// which must stop: it is thrown, with the row's edit cancelled and nothing shown or stored here.
TEST_F(TModuleManagerTest, ConnectedModuleRefusedForAnotherReasonIsThrownAndChangesNothing)
{
    Sql("CREATE TRIGGER REFUSE_MODULES BEFORE INSERT ON MODULE BEGIN SELECT RAISE(ABORT, 'no room for modules'); "
        "END;");
    TdmModuleManager& m = Manager();
    const int modules = m.cdsModule.RecordCount();
    m_Mode = cmUDP;
    SetSetting("UDP_MODULE_IP", "10.0.0.6");
    SetSetting("UDP_SERVER", Registry::BuiltInNetworkServer);
    QString uid = "stale";
    try
    {
        (void)m.AddModuleToManager(false, uid);
        ADD_FAILURE() << "the refusal was not thrown";
    }
    catch (const ERegistryError& e)
    {
        EXPECT_FALSE(e.IsLocked());
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("no room for modules")) << e.what();
    }
    EXPECT_TRUE(uid.isEmpty());
    EXPECT_TRUE(m_Ui.messages.isEmpty()) << m_Ui.messages.join(" | ").toStdString();
    EXPECT_EQ(m.Operation(), opNone);
    EXPECT_FALSE(m.cdsModule.Editing());
    EXPECT_EQ(m.cdsModule.RecordCount(), modules);
    EXPECT_TRUE(Query("SELECT UID FROM MODULE WHERE IDENTIFIER = '10.0.0.6'").isEmpty());
}

// A delete the registry refuses for another reason than a lock tells the user why in their language
// after "A mentés sikertelen!"; the registry's own words are in the log only, and nothing changes.
TEST_F(TModuleManagerTest, RefusedDeleteTellsWhyInTheUsersLanguage)
{
    Sql(RegistryRows + "INSERT INTO MODULE(UID,NAME,UID_MODULE_TYPE,UID_SERVER,IDENTIFIER,PROTOCOL) VALUES "
                       "('M000000001','First','C65D5A2948','S000000002','0F1AAA',1);"
                       "CREATE TRIGGER KEEP_MODULES BEFORE DELETE ON MODULE BEGIN SELECT RAISE(ABORT, 'modules are "
                       "kept here'); END;"
                       "CREATE TRIGGER KEEP_SERVERS BEFORE DELETE ON SERVER BEGIN SELECT RAISE(ABORT, 'servers are "
                       "kept here'); END;");
    TdmModuleManager& m = Manager();
    const QByteArray before = Dump(File());
    const struct
    {
        const char* what;
        std::function<bool()> remove;
        const char* sender;
        const char* logged;
    } cases[] = {
        {"module", [&] { return m.cdsModule.Locate("UID", "M000000001") && m.DeleteModule(); },
         "DeleteModule (dmModuleManager)", "modules are kept here"},
        {"server", [&] { return m.cdsServer.Locate("UID", "S000000004") && m.DeleteServer(); },
         "DeleteServer (dmModuleManager)", "servers are kept here"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Ui.messages.clear();
        EXPECT_FALSE(c.remove());
        EXPECT_EQ(m_Ui.messages,
                  QStringList{"Error: A mentés sikertelen!\n(A modulnyilvántartás írása nem sikerült.)"});
        EXPECT_EQ(m_Log.Count(c.sender, c.logged), 1);
        EXPECT_EQ(m.Operation(), opNone);
    }
    EXPECT_EQ(Dump(File()), before);
    EXPECT_EQ(Rows(m.cdsModule, {"UID"}), QStringList{"M000000001"});
}

// ---------------------------------------------------------------------------------------------
// Servers

// A clone copies the server and its configuration row under new identifiers and is never built in;
// a delete removes both rows in one go.
TEST_F(TModuleManagerTest, CloneAndDeleteCoverTheConfigurationRow)
{
    Sql(RegistryRows);
    TdmModuleManager& m = Manager();
    struct TCase
    {
        const char* server;
        const char* configQuery; // the copy's configuration row
        const char* expected;
    };
    const TCase cases[] = {
        {"S000000002", "SELECT PROTOCOL || '|' || ADDRESS || '|' || PORT || '|' || PASSWORD FROM SERVER_CONFIG_VORNMON",
         "1|yux.example|3333|1A-pw"},
        {"S000000003",
         "SELECT ADDRESS || '|' || PORT || '|' || COMPANY || '|' || USER_NAME || '|' || PROTOCOL FROM "
         "SERVER_CONFIG_QORNEXT",
         "qor.example|18010|Acme|installer|1"},
        {"8AB04CAEE1", "SELECT ADDRESS || '|' || PORT FROM SERVER_CONFIG_CLOUD", "192.0.2.20|2020"},
        {"C72EBF0F7C", nullptr, nullptr},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.server);
        ASSERT_TRUE(m.cdsServer.Locate("UID", c.server));
        ASSERT_TRUE(m.CloneServer());
        const QString uid = Get(m.cdsServer, "UID");
        const QString config = Get(m.cdsServer, "UID_SERVER_CONFIG");
        m.PostServer();
        EXPECT_EQ(
            Query("SELECT NAME || '|' || UID_SERVER_TYPE || '|' || BUILT_IN FROM SERVER WHERE UID = '" + uid + "'"),
            Query("SELECT NAME || '|' || UID_SERVER_TYPE || '|0' FROM SERVER WHERE UID = '" + QString(c.server) + "'"));
        if (c.configQuery)
        {
            EXPECT_EQ(Query(QString(c.configQuery) + " WHERE UID = '" + config + "'"), QStringList{c.expected});
        }
        EXPECT_EQ(m.GetServerParameters(uid).Address, m.GetServerParameters(c.server).Address);

        ASSERT_TRUE(m.cdsServer.Locate("UID", uid));
        EXPECT_TRUE(m.CanDeleteServer());
        ASSERT_TRUE(m.DeleteServer());
        EXPECT_EQ(Query("SELECT COUNT(*) FROM SERVER WHERE UID = '" + uid + "'"), QStringList{"0"});
        for (const char* table : {"SERVER_CONFIG_CLOUD", "SERVER_CONFIG_VORNMON", "SERVER_CONFIG_QORNEXT"})
            EXPECT_EQ(Query(QString("SELECT COUNT(*) FROM ") + table + " WHERE UID = '" + config + "'"),
                      QStringList{"0"});
        EXPECT_EQ(TdmModuleManager::FindViewRow(m.cdsServer, "UID", uid), -1);
    }
    EXPECT_EQ(Query("SELECT COUNT(*) FROM SERVER"), QStringList{"6"});
}

// A new server writes only its own kind's configuration row; the other kinds' rows it opened are
// dropped.
TEST_F(TModuleManagerTest, AppendedServerWritesItsKindsConfigurationOnly)
{
    TdmModuleManager& m = Manager();
    m.AppendServer();
    const QString uid = Get(m.cdsServer, "UID");
    const QString config = Get(m.cdsServer, "UID_SERVER_CONFIG");
    Set(m.cdsServer, "NAME", "Cloud service");
    Set(m.cdsServer, "UID_SERVER_TYPE", Registry::ServerTypeQorNext);
    Set(m.cdsServerConfigQorNext, "ADDRESS", "qor.example");
    Set(m.cdsServerConfigQorNext, "USER_PASSWORD", TEncryptionAES::EncryptPassword("secret"));
    m.PostServer();
    EXPECT_EQ(Query("SELECT ADDRESS FROM SERVER_CONFIG_QORNEXT WHERE UID = '" + config + "'"),
              QStringList{"qor.example"});
    EXPECT_EQ(Query("SELECT COUNT(*) FROM SERVER_CONFIG_VORNMON"), QStringList{"0"});
    for (TMemData* other : {&m.cdsServerConfigVornmon, &m.cdsServerConfigCloud})
    {
        other->SetFiltered(false);
        EXPECT_EQ(TdmModuleManager::FindViewRow(*other, "UID", config), -1) << other->Name().toStdString();
        other->SetFiltered(true);
    }
    const TServerParameters parameters = m.GetServerParameters(uid);
    EXPECT_EQ(parameters.Address, "qor.example");
    EXPECT_EQ(parameters.Password, "secret");
}

// The cloud server for an address and port: the one the registry has, else a new one named after
// them; nothing for an empty address or a port that is not one.
TEST_F(TModuleManagerTest, GetCloudUIDFindsOrAddsTheCloudServer)
{
    Sql(RegistryRows);
    TdmModuleManager& m = Manager();
    ASSERT_TRUE(m.cdsServer.Locate("UID", "S000000002"));
    struct TCase
    {
        const char* address;
        const char* port;
        const char* expected; // "new" for a server added now
    };
    const TCase cases[] = {
        {"api.example", "2021", "S000000004"},
        {"192.0.2.20", "2020", "8AB04CAEE1"},
        {"api.example", "2022", "new"},
        {"o'hara.example", " 7 ", "new"},
        {"", "2020", ""},
        {"api.example", "", ""},
        {"api.example", "x20", ""},
        {"api.example", "70000", ""},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.address) + ":" + c.port);
        const int servers = m.cdsServer.RecordCount();
        const QString uid = m.GetCloudUID(c.address, c.port);
        EXPECT_EQ(Get(m.cdsServer, "UID"), "S000000002"); // the user's position stays
        if (QString(c.expected) != "new")
        {
            EXPECT_EQ(uid, c.expected);
            EXPECT_EQ(m.cdsServer.RecordCount(), servers);
            continue;
        }
        ASSERT_EQ(uid.size(), 10);
        EXPECT_EQ(Query("SELECT S.NAME || '|' || S.UID_SERVER_TYPE || '|' || C.ADDRESS || '|' || C.PORT FROM SERVER S "
                        "JOIN SERVER_CONFIG_CLOUD C ON C.UID = S.UID_SERVER_CONFIG WHERE S.UID = '" +
                        uid + "'"),
                  QStringList{QString(c.address) + " (" + QString(c.port).trimmed() + ")|FCBEFB21ED|" + c.address +
                              "|" + QString(c.port).trimmed()});
        EXPECT_EQ(m.GetCloudUID(c.address, c.port), uid);
        EXPECT_EQ(TdmModuleManager::FindViewRow(m.mdCloud, "UID", uid) >= 0, true);
    }
}

// ---------------------------------------------------------------------------------------------
// Modules and the connection settings

// Which connection a registry module uses follows from its server's kind and protocol (for QOR.Next
// servers the module's own); the module goes into that mode's connection fields and that kind's
// module list.
TEST_F(TModuleManagerTest, RegistryModuleGoesIntoItsConnectionMode)
{
    Sql(RegistryRows + R"SQL(
INSERT INTO MODULE(UID,NAME,UID_MODULE_TYPE,UID_SERVER,IDENTIFIER,MAC_IDENTIFIER,PASSWORD,PROTOCOL) VALUES
 ('M000000001','VORNMon relay','C65D5A2948','S000000001',NULL,'AA:BB:CC:DD:EE:01','',NULL),
 ('M000000002','YUX relay','C65D5A2948','S000000002','0F1ABC',NULL,'',0),
 ('M000000003','Cloud VORNMon','C65D5A2948','S000000003','','AA:BB:CC:DD:EE:03','',0),
 ('M000000004','Cloud YUX','C65D5A2948','S000000003','0F1DEF','AA:BB:CC:DD:EE:04','',1),
 ('M000000005','API relay','C65D5A2948','S000000004','','AA:BB:CC:DD:EE:05','',1),
 ('M000000006','Direct','C65D5A2948','C72EBF0F7C','10.1.2.3',NULL,'',1);
)SQL");
    const QString password = "m'pw";
    Sql(("UPDATE MODULE SET PASSWORD = '" + TEncryptionAES::EncryptPassword(password) + "';").toUtf8());
    struct TCase
    {
        const char* module;
        TConnectionMode mode;
        std::vector<std::pair<const char*, QString>> settings;
        TMemData TdmModuleManager::*list;
        const char* shown;
    };
    const TCase cases[] = {
        {"M000000001",
         cmVORNMon,
         {{"VORNMON_MODULE", "M000000001"},
          {"VORNMON_SERVER", "S000000001"},
          {"VORNMON_IDENTIFIER", "AA:BB:CC:DD:EE:01"},
          {"VORNMON_PASSWORD", password}},
         &TdmModuleManager::mdVornmonModule,
         "AA:BB:CC:DD:EE:01"},
        {"M000000002",
         cmYUX,
         {{"YUX_MODULE", "M000000002"},
          {"YUX_SERVER", "S000000002"},
          {"YUX_GROUP_IDENTIFIER", "0F1"},
          {"YUX_IDENTIFIER", "ABC"},
          {"YUX_PASSWORD", password}},
         &TdmModuleManager::mdYuxModule,
         "0F1/ABC"},
        {"M000000003",
         cmVORNMon,
         {{"VORNMON_MODULE", "M000000003"},
          {"VORNMON_SERVER", "S000000003"},
          {"VORNMON_IDENTIFIER", "AA:BB:CC:DD:EE:03"}},
         &TdmModuleManager::mdVornmonModule,
         "AA:BB:CC:DD:EE:03"},
        {"M000000004",
         cmYUX,
         {{"YUX_MODULE", "M000000004"}, {"YUX_GROUP_IDENTIFIER", "0F1"}, {"YUX_IDENTIFIER", "DEF"}},
         &TdmModuleManager::mdYuxModule,
         "0F1/DEF"},
        {"M000000005",
         cmVornApi,
         {{"VORNAPI_MODULE", "M000000005"},
          {"VORNAPI_SERVER", "S000000004"},
          {"VORNAPI_IDENTIFIER", "AA:BB:CC:DD:EE:05"},
          {"VORNAPI_PASSWORD", password}},
         &TdmModuleManager::mdCloudModule,
         "AA:BB:CC:DD:EE:05"},
        {"M000000006",
         cmUDP,
         {{"UDP_MODULE", "M000000006"},
          {"UDP_SERVER", "C72EBF0F7C"},
          {"UDP_MODULE_IP", "10.1.2.3"},
          {"UDP_PASSWORD", password}},
         &TdmModuleManager::mdUdpModule,
         "10.1.2.3"},
    };
    TdmModuleManager& m = Manager();
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.module);
        TConnectionMode mode = cmUSB;
        ASSERT_TRUE(m.GetModuleFromManager(c.module, mode));
        EXPECT_EQ(mode, c.mode);
        for (const auto& [field, value] : c.settings)
            EXPECT_EQ(Setting(field), value) << field;
        const TMemData& list = m.*c.list;
        const int row = TdmModuleManager::FindViewRow(list, "UID", c.module);
        ASSERT_GE(row, 0);
        EXPECT_EQ(list.ViewText(row, list.FieldByName("IDENTIFIER").Index()), c.shown);
        EXPECT_TRUE(m.HasStoredPassword(c.module));
    }
    TConnectionMode mode = cmUSB;
    EXPECT_FALSE(m.GetModuleFromManager("M999999999", mode));
    EXPECT_FALSE(m.HasStoredPassword("M999999999"));
    EXPECT_EQ(mode, cmUSB);
    EXPECT_EQ(m.mdYuxModule.RecordCount() + m.mdVornmonModule.RecordCount() + m.mdCloudModule.RecordCount() +
                  m.mdUdpModule.RecordCount(),
              6);
}

// The connected module goes into the registry under its connection's identifier and server: a new
// row named after what the user sees, the same row again at the next connection. The password is
// stored encrypted, or cleared from the row and from the connection fields.
TEST_F(TModuleManagerTest, ConnectedModuleIsAddedOnceAndUpdatedAfterwards)
{
    Sql(RegistryRows);
    struct TCase
    {
        TConnectionMode mode;
        std::vector<std::pair<const char*, QString>> settings;
        const char* passwordField;
        const char* expected; // NAME|IDENTIFIER|MAC_IDENTIFIER|UID_SERVER|IDENTIFIER.DISPLAY
    };
    const TCase cases[] = {
        {cmYUX,
         {{"YUX_GROUP_IDENTIFIER", "0F1"}, {"YUX_IDENTIFIER", "ABC"}, {"YUX_SERVER", "S000000002"}},
         "YUX_PASSWORD",
         "[0F1/ABC]|0F1ABC||S000000002|0F1/ABC"},
        {cmVORNMon,
         {{"VORNMON_IDENTIFIER", "AA:BB:CC:DD:EE:FF"}, {"VORNMON_SERVER", "S000000001"}},
         "VORNMON_PASSWORD",
         "[AA:BB:CC:DD:EE:FF]||AA:BB:CC:DD:EE:FF|S000000001|"},
        {cmVornApi,
         {{"VORNAPI_IDENTIFIER", "AA:BB:CC:DD:EE:FF"}, {"VORNAPI_SERVER", "8AB04CAEE1"}},
         "VORNAPI_PASSWORD",
         "[AA:BB:CC:DD:EE:FF]||AA:BB:CC:DD:EE:FF|8AB04CAEE1|"},
        {cmUDP,
         {{"UDP_MODULE_IP", "10.0.0.7"}, {"UDP_SERVER", "C72EBF0F7C"}},
         "UDP_PASSWORD",
         "[10.0.0.7]|10.0.0.7||C72EBF0F7C|"},
    };
    TdmModuleManager& m = Manager();
    m_Status = {{"TID", "11:22:33:44:55:66"}, {"SIMID", "8936000000000000001"}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        m_Mode = c.mode;
        for (const auto& [field, value] : c.settings)
            SetSetting(field, value);
        const int modules = m.cdsModule.RecordCount();

        SetSetting(c.passwordField, "pw'1");
        QString uid;
        ASSERT_TRUE(m.AddModuleToManager(true, uid));
        EXPECT_EQ(m.cdsModule.RecordCount(), modules + 1);
        ASSERT_TRUE(m.cdsModule.Locate("UID", uid));
        const QString row = Get(m.cdsModule, "NAME") + "|" + Get(m.cdsModule, "IDENTIFIER") + "|" +
                            Get(m.cdsModule, "MAC_IDENTIFIER") + "|" + Get(m.cdsModule, "UID_SERVER") + "|" +
                            Get(m.cdsModule, "IDENTIFIER.DISPLAY");
        EXPECT_EQ(row, c.expected);
        EXPECT_EQ(Get(m.cdsModule, "ICCID"), "8936000000000000001");
        EXPECT_EQ(Query("SELECT NAME FROM MODULE WHERE UID = '" + uid + "'"), QStringList{row.section('|', 0, 0)});
        EXPECT_EQ(TEncryptionAES::DecryptPassword(Get(m.cdsModule, "PASSWORD")), "pw'1");
        EXPECT_TRUE(m.HasStoredPassword(uid));
        EXPECT_EQ(Setting(c.passwordField), "pw'1");

        // The next connection updates the row: the user's name stays, the password goes.
        ASSERT_TRUE(m.ModifyModule());
        Set(m.cdsModule, "NAME", "Named by the user");
        m.PostModule();
        QString again;
        ASSERT_TRUE(m.AddModuleToManager(false, again));
        EXPECT_EQ(again, uid);
        EXPECT_EQ(m.cdsModule.RecordCount(), modules + 1);
        EXPECT_EQ(Query("SELECT NAME || '|' || IFNULL(PASSWORD, 'NULL') FROM MODULE WHERE UID = '" + uid + "'"),
                  QStringList{"Named by the user|NULL"});
        EXPECT_FALSE(m.HasStoredPassword(uid));
        EXPECT_EQ(Setting(c.passwordField), "");
    }
    m_Mode = cmUSB;
    QString uid;
    EXPECT_FALSE(m.AddModuleToManager(true, uid));
}

// A server can be deleted only while no module of any module type uses it, the ones the module list
// does not show included.
TEST_F(TModuleManagerTest, ServerInUseCannotBeDeleted)
{
    Sql(RegistryRows + R"SQL(
INSERT INTO MODULE(UID,NAME,UID_MODULE_TYPE,UID_SERVER) VALUES ('M000000001','Quarl4','C65D5A2948','S000000001');
INSERT INTO MODULE(UID,NAME,UID_MODULE_TYPE,UID_SERVER) VALUES ('M000000002','Portix','7E0137426E','S000000002');
INSERT INTO MODULE(UID,NAME,UID_MODULE_TYPE,UID_SERVER) VALUES ('M000000003','No type',NULL,'S000000003');
)SQL");
    const std::pair<const char*, bool> cases[] = {{"S000000001", false},
                                                  {"S000000002", false},
                                                  {"S000000003", false},
                                                  {"S000000004", true},
                                                  {"8AB04CAEE1", true}};
    TdmModuleManager& m = Manager();
    for (const auto& [server, deletable] : cases)
    {
        ASSERT_TRUE(m.cdsServer.Locate("UID", server));
        EXPECT_EQ(m.CanDeleteServer(), deletable) << server;
    }
    // A module not posted yet counts too.
    ASSERT_TRUE(m.cdsServer.Locate("UID", "S000000004"));
    m.AppendModule();
    Set(m.cdsModule, "UID_SERVER", "S000000004");
    EXPECT_FALSE(m.CanDeleteServer());
    m.CancelModule();
}
