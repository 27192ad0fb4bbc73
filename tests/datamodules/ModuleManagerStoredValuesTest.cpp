#include "datamodules/ModuleManagerTestSupport.h"

#include "Common/TEncryptionAES.h"

using namespace RegistryTest;

namespace
{
void Set(TMemData& list, const char* field, const QVariant& value)
{
    list.FieldByName(field).SetValue(value);
}

QString Get(const TMemData& list, const char* field)
{
    return list.FieldByName(field).AsString();
}

// Values the lists cannot hold, as a hand-made or damaged file may have them: text in the module's
// INTEGER column PROTOCOL, a relay port beyond 32 bits.
const QByteArray OddValues = "INSERT INTO MODULE(UID, NAME, UID_MODULE_TYPE, UID_SERVER, IDENTIFIER, PROTOCOL) VALUES "
                             "('M000000001', 'odd protocol', 'C65D5A2948', 'S000000002', '061123', 'yux-2');"
                             "UPDATE SERVER_CONFIG_VORNMON SET PORT = 5000000000 WHERE UID = 'C000000001';";
} // namespace

// A value a list cannot hold leaves its row in the list, empty there and named in the log (table, row,
// column). The file keeps it through every write that does not change it: an edit writes only the
// columns the user changed (none: nothing at all), and a clone takes the unchanged columns from its
// source row as the file holds them. A value the user sets is written.
TEST_F(TModuleManagerTest, ValueAListCannotHoldStaysInTheFile)
{
    Sql(RegistryRows + OddValues);
    TdmModuleManager& m = Manager();
    const QString log = m_Log.Text();
    for (const char* named : {"MODULE, row UID = M000000001, column PROTOCOL: ",
                              "SERVER_CONFIG_VORNMON, row UID = C000000001, column PORT: "})
        EXPECT_TRUE(log.contains("Connect (dmModuleManager)") && log.contains(named)) << named;
    ASSERT_TRUE(m.cdsModule.Locate("UID", "M000000001"));
    EXPECT_TRUE(m.cdsModule.FieldByName("PROTOCOL").IsNull());
    EXPECT_EQ(Get(m.cdsModule, "NAME"), "odd protocol");
    EXPECT_EQ(m.cdsServer.RecordCount(), 6);

    // Module: renamed, then edited without a change, then cloned.
    ASSERT_TRUE(m.ModifyModule());
    Set(m.cdsModule, "NAME", "renamed");
    m.PostModule();
    EXPECT_EQ(Query("SELECT NAME || '|' || quote(PROTOCOL) FROM MODULE WHERE UID = 'M000000001'"),
              QStringList{"renamed|'yux-2'"});
    const QByteArray unchanged = Dump(File());
    ASSERT_TRUE(m.ModifyModule());
    Set(m.cdsModule, "NAME", "renamed");
    m.PostModule();
    EXPECT_EQ(Dump(File()), unchanged);
    ASSERT_TRUE(m.CloneModule());
    const QString clone = Get(m.cdsModule, "UID");
    Set(m.cdsModule, "IDENTIFIER", "061124");
    m.PostModule();
    EXPECT_EQ(
        Query("SELECT NAME || '|' || IDENTIFIER || '|' || quote(PROTOCOL) FROM MODULE WHERE UID = '" + clone + "'"),
        QStringList{"renamed|061124|'yux-2'"});

    // Server: renamed, then cloned; the relay row keeps its port, and so does the clone's.
    ASSERT_TRUE(m.cdsServer.Locate("UID", "S000000001"));
    ASSERT_TRUE(m.ModifyServer());
    Set(m.cdsServer, "NAME", "renamed relay");
    m.PostServer();
    const char* relay = "SELECT S.NAME || '|' || quote(C.PORT) || '|' || C.ADDRESS || '|' || C.PROTOCOL FROM SERVER S "
                        "JOIN SERVER_CONFIG_VORNMON C ON C.UID = S.UID_SERVER_CONFIG WHERE S.UID = '%1'";
    EXPECT_EQ(Query(QString(relay).arg("S000000001")), QStringList{"renamed relay|5000000000|vm.example|0"});
    ASSERT_TRUE(m.cdsServer.Locate("UID", "S000000001"));
    ASSERT_TRUE(m.CloneServer());
    const QString serverClone = Get(m.cdsServer, "UID");
    Set(m.cdsServer, "NAME", "relay copy");
    m.PostServer();
    EXPECT_EQ(Query(QString(relay).arg(serverClone)), QStringList{"relay copy|5000000000|vm.example|0"});
    EXPECT_EQ(Query("SELECT count(*) FROM SERVER_CONFIG_VORNMON WHERE PORT = 5000000000"), QStringList{"2"});

    // What the user sets is written, over the value the list could not read.
    ASSERT_TRUE(m.cdsModule.Locate("UID", "M000000001"));
    ASSERT_TRUE(m.ModifyModule());
    Set(m.cdsModule, "PROTOCOL", Registry::ProtocolYux);
    m.PostModule();
    EXPECT_EQ(Query("SELECT NAME || '|' || quote(PROTOCOL) FROM MODULE WHERE UID = 'M000000001'"),
              QStringList{"renamed|1"});
}

// A YUX module the file holds bare (its group code could not be written: the other program held the
// file during the connect) connects with its server's group code, and connecting it finds that row
// and stores the form the connection needs instead of adding the module again.
TEST_F(TModuleManagerTest, BareYuxModuleConnectsAndIsNotAddedAgain)
{
    Sql(RegistryRows + "INSERT INTO SERVER VALUES ('S000000005','Relay YUX open','45B0413608',0,'C000000005','');"
                       "INSERT INTO SERVER_CONFIG_VORNMON VALUES ('C000000005',1,'yux2.example',3333,'');");
    TdmModuleManager& m = Manager();
    ASSERT_TRUE(Sqlite(File(), "INSERT INTO MODULE(UID, NAME, UID_MODULE_TYPE, UID_SERVER, IDENTIFIER, PASSWORD) "
                               "VALUES ('M000000001', 'bare', 'C65D5A2948', 'S000000005', '777', '');")
                    .Ok());
    {
        TLockHolder holder;
        ASSERT_TRUE(holder.Hold(File(), "BEGIN IMMEDIATE;"));
        m.Refresh();
        ASSERT_TRUE(holder.Release());
    }
    ASSERT_TRUE(m.Connected());
    const QString log = m_Log.Text();
    EXPECT_TRUE(log.contains("UpdateYuxGroupCode (dmModuleManager)") && log.contains("database is locked"))
        << log.toStdString();
    ASSERT_TRUE(m.cdsModule.Locate("UID", "M000000001"));
    ASSERT_EQ(Get(m.cdsModule, "IDENTIFIER"), "777");

    TConnectionMode mode = cmNone;
    ASSERT_TRUE(m.GetModuleFromManager("M000000001", mode));
    EXPECT_EQ(mode, cmYUX);
    EXPECT_EQ(Setting("YUX_GROUP_IDENTIFIER") + "/" + Setting("YUX_IDENTIFIER"), "000/777");

    m_Mode = cmYUX;
    SetSetting("YUX_PASSWORD", "pw");
    const int modules = m.cdsModule.RecordCount();
    QString uid;
    ASSERT_TRUE(m.AddModuleToManager(true, uid));
    EXPECT_EQ(uid, "M000000001");
    EXPECT_EQ(m.cdsModule.RecordCount(), modules);
    EXPECT_EQ(Query("SELECT UID || '|' || NAME || '|' || IDENTIFIER FROM MODULE WHERE UID_SERVER = 'S000000005'"),
              QStringList{"M000000001|bare|000777"});
    EXPECT_EQ(TEncryptionAES::DecryptPassword(Query("SELECT PASSWORD FROM MODULE WHERE UID = 'M000000001'").value(0)),
              "pw");
}
