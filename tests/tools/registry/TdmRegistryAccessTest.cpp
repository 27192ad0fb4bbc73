/*
 * Tests TdmRegistryAccess against real registry files built by the sqlite3-driven helpers of
 * TRegistryFileTest. Each test opens an access object over a working file and a shipped-copy path,
 * then checks results twice: through the object's own API and by querying the file directly with
 * Column, Sqlite and Dump. TLogCapture scopes collect log text, so a test can check what was
 * reported and also what was kept out of the log. The fixture registers the tool's texts and
 * activates the built-in language before each test. Tests that switch to another language switch
 * back before reading names from the file. PrepareSQL is checked first on its own output, then by
 * running its statements through Run inside transactions.
 */
#include "tools/registry/TdmRegistryAccess.h"

#include "platform/TLanguageManager.h"
#include "registrydb/RegistryTestSupport.h"
#include "support/QtPrinters.h"
#include "support/TLogCapture.h"
#include "tools/registry/MaintenanceTexts.h"
#include "tools/registry/PrepareSQL.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace RegistryTest;

namespace
{
// A registry file for the tool, made by sqlite3; the tool's texts registered.
class TRegistryAccess : public TRegistryFileTest
{
protected:
    void SetUp() override
    {
        // The base setup runs before the tool's texts are registered and the built-in language is
        // activated, so every test starts with the same texts active.
        TRegistryFileTest::SetUp();
        MaintenanceTexts::Register();
        TLanguageManager::Instance().SetActiveLanguage(MaintenanceTexts::BuiltInLanguageId);
    }

    // The shipped schema brought up to date, then the fixtures.
    bool MakeUpgradedFile(const QStringList& fixtures)
    {
        // An empty fixture list yields the file with only the shipped schema; no rows are loaded
        // yet.
        if (!MakeFile(File(), {}))
            return false;
        {
            // Connecting under the main program's rules brings the schema up to date. The block
            // scope closes this connection before sqlite3 opens the same file to load fixtures.
            TRegistryDatabase registry(File());
            if (!registry.Connect(TRegistryRules::MainProgram))
                return false;
        }
        QByteArray statements;
        // All fixtures go into one sqlite3 script as .read commands, executed in the order given,
        // so a later fixture can rely on rows from an earlier one.
        for (const QString& fixture : fixtures)
            statements += ".read '" + Fixture(fixture).toUtf8() + "'\n";
        const TToolResult result = Sqlite(File(), statements);
        // EXPECT records the tool's error text without aborting; the returned bool lets the caller
        // ASSERT and stop the test.
        EXPECT_TRUE(result.Ok()) << result.errors.toStdString();
        return result.Ok();
    }

    // Lives beside the working file in the same temporary directory and exists only once a test
    // writes it, so it is absent at the start of the first test.
    QString Shipped() const { return m_Dir.path() + "/shipped.mm3"; }
};

QStringList SchemaMarkers(const QString& fileName)
{
    // Ordering by rowid gives the markers in insertion order, so comparisons check both which
    // schema steps were recorded and the order they ran in.
    return Column(fileName, "SELECT FUNCTION FROM FUNCTIONS ORDER BY rowid");
}
} // namespace

// The working copy is made from the shipped one when it is missing; without either the module is
// not available and Connect fails with the reason logged.
TEST_F(TRegistryAccess, WorkingCopyIsSeededAndAvailabilityDecidedOnce)
{
    {
        // Scoped so the captured text holds only what this first, failing access object logs.
        TLogCapture log;
        // Neither the working file nor the shipped copy exists at this point.
        TdmRegistryAccess access(File(), Shipped());
        // Availability is reported before any connect, so it is settled when the object is built.
        EXPECT_FALSE(access.DatabaseIsAvailable());
        EXPECT_FALSE(access.Connect());
        EXPECT_FALSE(access.IsConnected());
        EXPECT_TRUE(log.Text().contains("Connect (TdmRegistryAccess)")) << log.Text().toStdString();
    }
    // Only now does a shipped copy exist, so the next access object can seed the working file from
    // it.
    ASSERT_TRUE(MakeFile(Shipped(), {"servers-and-modules.sql"}));
    TdmRegistryAccess access(File(), Shipped());
    EXPECT_TRUE(access.DatabaseIsAvailable());
    // The seeded working copy is expected to be readable and writable by its owner only.
    EXPECT_EQ(ModeOf(File()), 0600);
    // Init is expected to connect, as the next check shows, and the connect runs the schema steps
    // on the working copy.
    access.Init();
    EXPECT_TRUE(access.IsConnected());
    EXPECT_EQ(SchemaMarkers(File()), (QStringList{"BINORCOM", "QOR.NEXT", "MAC.ADDRESS"}));
    // A FUNCTIONS table count of 0 in the shipped copy proves the schema steps ran only on the
    // working file.
    EXPECT_EQ(Column(Shipped(), "SELECT count(*) FROM sqlite_master WHERE name = 'FUNCTIONS'"), QStringList{"0"})
        << "the shipped copy is never written";
}

// Connecting adds the built-in direct server once, with BUILT_IN 0 and the text of DefaultNetwork in
// the active language; bare YUX identifiers get their group codes, 000 where the server has no
// password.
TEST_F(TRegistryAccess, ConnectAddsTheDefaultNetworkOnce)
{
    ASSERT_TRUE(MakeFile(File(), {"servers-and-modules.sql"}));
    TLanguageManager& languages = TLanguageManager::Instance();
    // Loading a second language and activating it means the default server's name comes from that
    // language's text rather than the built-in one.
    ASSERT_TRUE(languages.LoadLanguageFile(QString(TestPaths::ResourcesDir) + "/Localization/Mobrix.English.lng"));
    ASSERT_TRUE(languages.SetActiveLanguage(1033));
    TdmRegistryAccess access(File(), Shipped());
    // Three refreshes each reconnect; the server count checked below shows the built-in server was
    // added just once.
    for (int connect = 0; connect < 3; ++connect)
    {
        access.Refresh();
        ASSERT_TRUE(access.IsConnected());
    }
    // Restored before reading the file so later tests and the fixture's language stay as expected;
    // the stored name is already fixed.
    languages.SetActiveLanguage(MaintenanceTexts::BuiltInLanguageId);
    // One row shows the name, the server type, BUILT_IN 0, an empty comment and a 10-character
    // configuration UID.
    EXPECT_EQ(Column(File(), "SELECT NAME || '|' || UID_SERVER_TYPE || '|' || BUILT_IN || '|' || COMMENT || '|' || "
                             "length(UID_SERVER_CONFIG) FROM SERVER WHERE UID = 'C72EBF0F7C'"),
              QStringList{"Default|B42DB1CBCF|0||10"});
    // The fixture holds six servers, A000000001 to A000000006, as the list test shows; adding
    // C72EBF0F7C once gives 6 + 1 = 7.
    EXPECT_EQ(Column(File(), "SELECT count(*) FROM SERVER"), QStringList{"7"});
    // Each identifier gains its server's group code in front of its bare digits; M000000003 gets
    // 000 because its server has no password, turning 777 into 000777.
    EXPECT_EQ(Column(File(), "SELECT UID || '=' || IDENTIFIER FROM MODULE WHERE UID IN ('M000000001', 'M000000003', "
                             "'M000000007') ORDER BY UID"),
              (QStringList{"M000000001=05A123", "M000000003=000777", "M000000007=103321"}));
}

// Both programs apply the same steps with the same markers: a file upgraded by one connects under the
// other's rules with no step run again.
TEST_F(TRegistryAccess, FileUpgradedByEitherProgramIsCompleteForTheOther)
{
    // The same check runs in both orders, so each program's upgrade is tested as the input for the
    // other.
    for (const bool toolFirst : {true, false})
    {
        SCOPED_TRACE(toolFirst ? "tool first" : "main program first");
        // The file is removed so the second pass starts from fixtures, not from the first pass's
        // upgraded file.
        QFile::remove(File());
        ASSERT_TRUE(MakeFile(File(), {"servers-and-modules.sql"}));
        TdmRegistryAccess access(File(), Shipped());
        // Both the tool and the main program point at one file, so whichever connects first does
        // the upgrade.
        TRegistryDatabase main(File());
        {
            TLogCapture first;
            if (toolFirst)
                ASSERT_TRUE(access.Connect());
            else
                ASSERT_TRUE(main.Connect(TRegistryRules::MainProgram));
            // Proves the first connect really ran the steps, so the second connect has something
            // to skip.
            EXPECT_TRUE(first.Text().contains("Schema step MAC.ADDRESS applied"));
        }
        // Both connections are closed before sqlite3 reads the schema, so the snapshot shows a
        // settled file.
        access.Disconnect();
        main.Disconnect();
        const QByteArray schema = Sqlite(File(), ".schema").output;

        TLogCapture log;
        if (toolFirst)
            ASSERT_TRUE(main.Connect(TRegistryRules::MainProgram));
        else
            ASSERT_TRUE(access.Connect());
        const QString text = log.Text();
        // A log with no schema step lines means the second program found every marker already
        // present.
        EXPECT_FALSE(text.contains("Schema step")) << text.toStdString();
        // The schema text is compared byte for byte, so no table or index was altered by the
        // second program either.
        EXPECT_EQ(Sqlite(File(), ".schema").output, schema);
        EXPECT_EQ(SchemaMarkers(File()), (QStringList{"BINORCOM", "QOR.NEXT", "MAC.ADDRESS"}));
    }
}

// A failed schema step, or a relay password that gives no group code, must not escape the connect:
// the step makes it fail with the reason logged and nothing added; the password is skipped and logged.
TEST_F(TRegistryAccess, ConnectFailuresAreReportedNotRaised)
{
    {
        // The extra fixture makes the MAC.ADDRESS step fail with the text "marker refused".
        ASSERT_TRUE(MakeFile(File(), {"servers-and-modules.sql", "refuse-mac-marker.sql"}));
        TLogCapture log;
        TdmRegistryAccess access(File(), Shipped());
        EXPECT_FALSE(access.Connect());
        EXPECT_FALSE(access.IsConnected());
        const QString text = log.Text();
        // The log must name the failing step's method, as written, and carry the database's own
        // reason.
        EXPECT_TRUE(text.contains("UpdatedatabaseShema (dmRegistryAccess)")) << text.toStdString();
        EXPECT_TRUE(text.contains("marker refused")) << text.toStdString();
        // A failed upgrade leaves the file without the built-in default server.
        EXPECT_EQ(Column(File(), "SELECT count(*) FROM SERVER WHERE UID = 'C72EBF0F7C'"), QStringList{"0"});
    }
    QFile::remove(File());
    // A fresh file whose relay server A000000009 has a password that yields no group code.
    ASSERT_TRUE(MakeFile(File(), {"servers-and-modules.sql", "broken-password-module.sql"}));
    TLogCapture log;
    TdmRegistryAccess access(File(), Shipped());
    // The connect still succeeds; only that server's identifiers are left alone.
    EXPECT_TRUE(access.Connect());
    EXPECT_TRUE(log.Text().contains("Server A000000009: its password gives no group code")) << log.Text().toStdString();
    // The module on that server keeps its bare identifier 456, with no code added in front.
    EXPECT_EQ(Column(File(), "SELECT IDENTIFIER FROM MODULE WHERE UID = 'M000000009'"), QStringList{"456"});
}

// Lookups by configuration: cloud rows first, then relay rows by exact password (missing texts and
// NULL compare as empty), then QOR.Next rows; a configuration row without a server does not count.
TEST_F(TRegistryAccess, ServerLookups)
{
    // The lookup fixture is loaded after the upgrade, so its rows sit on a complete schema.
    ASSERT_TRUE(MakeUpgradedFile({"tool-lookups.sql"}));
    TdmRegistryAccess access(File(), Shipped());
    ASSERT_TRUE(access.Connect());
    struct TCase
    {
        const char* address;
        qint32 port;
        const char* password;
        const char* user;
        const char* company;
        const char* uid; // "" when not found
        const char* name;
    };
    // Rows are tried in order: cloud, then relay by exact password, then QOR.Next by password,
    // user and company. An address that matches no server returns false with empty outputs.
    const TCase cases[] = {
        {"cloud.example.org", 2020, "", "", "", "B000000001", "Cloud"},
        {"cloud.example.org", 2020, "1A-pw", "", "", "B000000001", "Cloud"}, // the cloud server comes first
        {"relay.example.org", 2101, "1A-pw", "", "", "B000000003", "Relay pw"},
        {"relay.example.org", 2101, "", "", "", "B000000004", "Relay empty"},
        {"relay.example.org", 2101, "1A-PW", "", "", "", ""}, // passwords match exactly
        {"relay.example.org", 2101, "1A-pw ", "", "", "", ""},
        {"relay.example.org", 2102, "", "", "", "B000000005", "Relay null"},
        {"RELAY.example.org", 2101, "", "", "", "", ""},
        {"relay.example.org", 2103, "", "", "", "", ""},
        {"orphan.example.org", 2020, "", "", "", "B000000006", "Relay of the orphan host"},
        {"qor.example.org", 443, "1A-pw", "alice", "ACME", "B000000007", "QOR"},
        {"qor.example.org", 443, "1A-pw", "bob", "ACME", "", ""},
        {"qor.example.org", 443, "", "alice", "ACME", "", ""},
        {"", 2020, "", "", "", "", ""},
        {"' OR '1'='1", 2020, "' OR '1'='1", "", "", "", ""},
    };
    for (const TCase& c : cases)
    {
        // The trace names the address, port and password, so a failing case is identified in the
        // output.
        SCOPED_TRACE(QString("%1:%2 %3").arg(c.address).arg(c.port).arg(c.password).toStdString());
        // Output values are preset to "stale" to prove a miss clears them rather than leaving old
        // values.
        QString uid = "stale";
        QString name = "stale";
        // The call must return true exactly when the expected UID is non-empty.
        EXPECT_EQ(access.GetServerUID(c.address, c.port, c.password, c.user, c.company, uid, name), *c.uid != 0);
        EXPECT_EQ(uid, c.uid);
        EXPECT_EQ(name, c.name);
    }

    QString uid;
    // Lookup by name is exact: "Relay empty" is found, "relay empty" is not, and the miss clears
    // the output.
    EXPECT_TRUE(access.GetServerUID("Relay empty", uid));
    EXPECT_EQ(uid, "B000000004");
    EXPECT_FALSE(access.GetServerUID("relay empty", uid));
    EXPECT_EQ(uid, "");
    // Identifier "123" is found only under B000000004, giving N000000002. The same identifier
    // under B000000003 finds nothing, and an empty identifier always misses.
    EXPECT_TRUE(access.GetModuleUID("B000000004", "123", uid));
    EXPECT_EQ(uid, "N000000002");
    EXPECT_FALSE(access.GetModuleUID("B000000003", "123", uid));
    EXPECT_FALSE(access.GetModuleUID("B000000004", "", uid));
    EXPECT_EQ(uid, "");

    // Parameters are joined from the server row and its type's configuration row; the relay's
    // password comes back whole.
    const TServer relay = access.GetServerParameters("B000000003");
    EXPECT_EQ(relay.Name, "Relay pw");
    EXPECT_EQ(relay.ServerType, Registry::ServerTypeVornmon);
    EXPECT_EQ(relay.Address, "relay.example.org");
    EXPECT_EQ(relay.Port, 2101);
    EXPECT_EQ(relay.Protocol, 1);
    EXPECT_EQ(relay.ServerPassword, "1A-pw");
    const TServer cloud = access.GetServerParameters("B000000001");
    EXPECT_EQ(cloud.ServerType, Registry::ServerTypeCloud);
    EXPECT_EQ(cloud.Address, "cloud.example.org");
    EXPECT_EQ(cloud.Port, 2020);
    // An unknown UID returns a default TServer with empty text fields rather than failing.
    const TServer unknown = access.GetServerParameters("B999999999");
    EXPECT_TRUE(unknown.Name.isEmpty() && unknown.ServerType.isEmpty() && unknown.Address.isEmpty());
}

// Servers and modules are written with every value bound, whole, as given: quotes and statements in
// texts, comments longer than 50 characters, the relay password. The log shows the statements with
// placeholders only.
TEST_F(TRegistryAccess, AppendWritesHostileValuesWhole)
{
    // The shipped schema with no rows, so every row checked later was written by the appends.
    ASSERT_TRUE(MakeFile(File(), {}));
    TdmRegistryAccess access(File(), Shipped());
    ASSERT_TRUE(access.Connect());
    // The quote, closing parenthesis and comment marker would break a statement built by pasting
    // text; binding keeps it as plain data.
    const QString injection = "x'); DROP TABLE MODULE;--";
    // The three-character unit repeated 85 times gives 255 characters, far beyond 50, and mixes a
    // non-ASCII letter with both quote kinds.
    const QString comment = QString::fromUtf8("Ő'\"").repeated(85);

    // Capture starts here, so the log checked below covers only the transaction and the three
    // appends.
    TLogCapture log;
    ASSERT_TRUE(access.BeginTransaction());
    TServer relay;
    relay.UID = "E000000001";
    relay.Name = injection;
    relay.ServerType = Registry::ServerTypeVornmon;
    relay.Address = "relay'.example.org";
    relay.Port = 2101;
    relay.Protocol = Registry::ProtocolYux;
    relay.Comment = comment;
    relay.ServerPassword = "AB-12'secret";
    ASSERT_TRUE(access.AppendServer(relay));
    TServer qor;
    qor.UID = "E000000002";
    qor.Name = "QOR";
    qor.ServerType = Registry::ServerTypeQorNext;
    qor.Address = "qor.example.org";
    qor.Port = 443;
    qor.Protocol = Registry::ProtocolVornmon;
    qor.Company = "AC'ME";
    qor.User = "al\"ice";
    qor.UserPassword = "STORED-USER-PASSWORD";
    qor.ServerPassword = "QOR-RELAY-PASSWORD";
    ASSERT_TRUE(access.AppendServer(qor));
    TModule module;
    module.UID = "F000000001";
    module.Name = injection;
    module.Comment = comment;
    module.ModuleType = Registry::ModuleTypePortix;
    module.Server = relay.UID;
    module.Identifier = "123";
    module.UserName = "us'er";
    module.Password = "STORED-MODULE-PASSWORD";
    module.MAC = "00:11:22:33:44:55";
    ASSERT_TRUE(access.AppendModule(module));
    ASSERT_TRUE(access.CommitTransaction());

    // char(31) in SQL and QChar(0x1F) here build the same separator, a character none of the
    // values contain, so one joined string checks every column at once.
    const QString separator = QString(QChar(0x1F));
    // typeof(C.PORT) being integer shows the port was bound as a number, not as text; BUILT_IN 0
    // marks a server added by the tool.
    EXPECT_EQ(
        Column(File(), "SELECT S.NAME || char(31) || S.COMMENT || char(31) || S.BUILT_IN || char(31) || "
                       "C.ADDRESS || char(31) || C.PORT || char(31) || typeof(C.PORT) || char(31) || C.PROTOCOL "
                       "|| char(31) || C.PASSWORD FROM SERVER S JOIN SERVER_CONFIG_VORNMON C ON "
                       "C.UID = S.UID_SERVER_CONFIG WHERE S.UID = 'E000000001'"),
        QStringList{(QStringList{injection, comment, "0", "relay'.example.org", "2101", "integer", "1", "AB-12'secret"})
                        .join(separator)});
    // For the QOR.Next server, both the user password and the relay password must reach its
    // configuration row unchanged.
    EXPECT_EQ(
        Column(File(), "SELECT C.COMPANY || char(31) || C.USER_NAME || char(31) || C.USER_PASSWORD || char(31) "
                       "|| C.PASSWORD || char(31) || C.PROTOCOL FROM SERVER S JOIN SERVER_CONFIG_QORNEXT C ON "
                       "C.UID = S.UID_SERVER_CONFIG WHERE S.UID = 'E000000002'"),
        QStringList{
            (QStringList{"AC'ME", "al\"ice", "STORED-USER-PASSWORD", "QOR-RELAY-PASSWORD", "0"}).join(separator)});
    // No protocol was set on the module, so PROTOCOL is stored as NULL; IFNULL makes that visible
    // in the joined text.
    EXPECT_EQ(
        Column(File(), "SELECT NAME || char(31) || COMMENT || char(31) || USER_NAME || char(31) || "
                       "MAC_IDENTIFIER || char(31) || IFNULL(PROTOCOL, 'NULL') || char(31) || IDENTIFIER FROM "
                       "MODULE WHERE UID = 'F000000001'"),
        QStringList{(QStringList{injection, comment, "us'er", "00:11:22:33:44:55", "NULL", "123"}).join(separator)});

    const QString text = log.Text();
    EXPECT_TRUE(text.contains("AppendServer (TdmRegistryAccess)")) << text.toStdString();
    // The logged SQL holds only placeholders, never the bound values.
    EXPECT_TRUE(text.contains("SQL = INSERT INTO SERVER_CONFIG_VORNMON(UID,PROTOCOL,ADDRESS,PORT,PASSWORD) VALUES "
                              "(?,?,?,?,?)"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("AppendModule (TdmRegistryAccess)")) << text.toStdString();
    // The relay password's prefix is checked too, so not even part of it may appear in the log.
    for (const char* secret : {"AB-12", "STORED-USER-PASSWORD", "QOR-RELAY-PASSWORD", "STORED-MODULE-PASSWORD"})
        EXPECT_FALSE(text.contains(secret)) << secret;

    // The relay password is kept, so the server is found again by it, and its bare identifiers get the
    // group code at the next connect.
    QString uid;
    QString name;
    // Finding the server by its quoted address and exact password shows both were stored as given.
    EXPECT_TRUE(access.GetServerUID("relay'.example.org", 2101, "AB-12'secret", "", "", uid, name));
    EXPECT_EQ(uid, "E000000001");
    // Refresh reconnects, and the connect prefixes the relay's group code, turning the bare 123
    // into 05A123.
    access.Refresh();
    EXPECT_EQ(Column(File(), "SELECT IDENTIFIER FROM MODULE WHERE UID = 'F000000001'"), QStringList{"05A123"});
}

// What a rolled-back transaction wrote leaves no trace, and a failing statement reports false.
TEST_F(TRegistryAccess, RollbackLeavesNoTrace)
{
    ASSERT_TRUE(MakeFile(File(), {"servers-and-modules.sql"}));
    TdmRegistryAccess access(File(), Shipped());
    ASSERT_TRUE(access.Connect());
    // A dump of the whole file, taken before the transaction, is the reference for the rollback.
    const QByteArray before = Dump(File());

    ASSERT_TRUE(access.BeginTransaction());
    TServer server;
    server.UID = "E000000001";
    server.Name = "cloud";
    server.ServerType = Registry::ServerTypeCloud;
    server.Address = "cloud.example.org";
    server.Port = 2020;
    ASSERT_TRUE(access.AppendServer(server));
    TModule module;
    module.UID = "F000000001";
    module.Server = server.UID;
    ASSERT_TRUE(access.AppendModule(module));
    // A second insert with UID F000000001 hits the existing key and must return false instead of
    // raising.
    EXPECT_FALSE(access.AppendModule(module)) << "the same key twice";
    // Rolling back discards both the server and the first module, including rows written before
    // the failure.
    access.RollbackTransaction();
    // Closed before dumping, so the dump reads the file as it stands on disk.
    access.Disconnect();
    EXPECT_EQ(Dump(File()), before);
}

// While another process writes, a transaction cannot begin and a write fails at once; nothing
// changes, and once the lock is gone the same work succeeds.
TEST_F(TRegistryAccess, LockedFileFailsAtOnceAndChangesNothing)
{
    ASSERT_TRUE(MakeFile(File(), {"servers-and-modules.sql"}));
    TdmRegistryAccess access(File(), Shipped());
    ASSERT_TRUE(access.Connect());
    const QByteArray before = Dump(File());
    TModule module;
    module.UID = "F000000001";
    // The module hangs on a server that exists in the fixture, so only the lock can make the write
    // fail.
    module.Server = "A000000001";
    {
        TLockHolder holder;
        // BEGIN IMMEDIATE takes the write lock in another process, so the tool cannot start its
        // own write.
        ASSERT_TRUE(holder.Hold(File(), "BEGIN IMMEDIATE;"));
        TLogCapture log;
        // Both calls must return false at once instead of waiting for the lock.
        EXPECT_FALSE(access.BeginTransaction());
        EXPECT_FALSE(access.AppendModule(module));
        const QString text = log.Text();
        EXPECT_TRUE(text.contains("database is locked")) << text.toStdString();
        // The log must carry the database's "locked" message and name BeginTransaction in its
        // logged form.
        EXPECT_TRUE(text.contains("BeginTransaction (dmRegistryAccess)")) << text.toStdString();
        // Released inside the scope, so the file is unlocked before the dump and the retry.
        ASSERT_TRUE(holder.Release());
    }
    // The failed attempts left the file exactly as before.
    EXPECT_EQ(Dump(File()), before);
    // The identical work succeeds once the lock is gone, showing the earlier failure came only
    // from the lock.
    ASSERT_TRUE(access.BeginTransaction());
    ASSERT_TRUE(access.AppendModule(module));
    ASSERT_TRUE(access.CommitTransaction());
    EXPECT_EQ(Column(File(), "SELECT count(*) FROM MODULE WHERE UID = 'F000000001'"), QStringList{"1"});
}

namespace
{
// The values of one field of every shown row of a list, in its order.
QStringList ListColumn(TMemData& list, const QString& field)
{
    // Reads each row by index with ViewText, so the result follows the list's own order and its
    // shown text.
    QStringList values;
    for (int row = 0; row < list.RecordCount(); ++row)
        values.append(list.ViewText(row, list.FieldByName(field).Index()));
    return values;
}
} // namespace

// The lists are the registry's tables as the connect left them, in their orders, values whole; the
// kind list holds the kinds that have a name in the current language. Disconnecting empties them.
TEST_F(TRegistryAccess, ListsHoldTheRegistryAfterConnect)
{
    ASSERT_TRUE(MakeFile(File(), {"servers-and-modules.sql"}));
    // The 19-character unit repeated 12 times gives 228 characters, checked to arrive whole in the
    // list.
    const QString comment = QString::fromUtf8("Hosszú megjegyzés; ").repeated(12);
    // A server type with no text in the active language; it appears in tblServerType's 5 rows but
    // not in the 4 names of mdServerType.
    ASSERT_TRUE(Sqlite(File(), ("INSERT INTO SERVER_TYPE(UID, NAME) VALUES ('ABCDEF0123', 'Unknown kind');"
                                "UPDATE SERVER SET COMMENT = '" +
                                comment + "' WHERE UID = 'A000000003';")
                                   .toUtf8())
                    .Ok());
    TdmRegistryAccess access(File(), Shipped());
    ASSERT_TRUE(access.Connect());

    // The list also holds C72EBF0F7C, the default server the connect just added.
    EXPECT_EQ(ListColumn(access.cdsServer, "UID"), (QStringList{"A000000001", "A000000002", "A000000003", "A000000004",
                                                                "A000000005", "A000000006", "C72EBF0F7C"}));
    ASSERT_TRUE(access.cdsServer.Locate("UID", "A000000003"));
    EXPECT_EQ(access.cdsServer.FieldByName("COMMENT").AsString(), comment);
    // BUILT_IN is exposed as an integer field, not as text.
    EXPECT_EQ(access.cdsServer.FieldByName("BUILT_IN").DataType(), TFieldType::Integer);
    EXPECT_EQ(ListColumn(access.cdsServerConfigVornmon, "ADDRESS"),
              (QStringList{"vorn.example.org", "yux.example.org", "yux2.example.org", "yux3.example.org",
                           "yux4.example.org"}));
    // Identifiers are compared as text in ascending order, so 000777 comes before
    // 00:11:22:33:44:55.
    EXPECT_EQ(ListColumn(access.cdsModule, "IDENTIFIER"),
              (QStringList{"000777", "00:11:22:33:44:55", "05A123", "05A456", "103321", "192.168.1.10", "888", "999"}));
    // Row 1 is the module whose identifier is a MAC address; its MAC_IDENTIFIER holds the same
    // value.
    EXPECT_EQ(ListColumn(access.cdsModule, "MAC_IDENTIFIER").at(1), "00:11:22:33:44:55");
    EXPECT_EQ(access.tblModuleType.RecordCount(), 6);
    EXPECT_EQ(ListColumn(access.tblInformations, "SHEMA_VERSION"), QStringList{"1"});
    EXPECT_EQ(ListColumn(access.tblServerType, "UID").size(), 5);
    // Names in the built-in language, with the unnamed kind left out.
    EXPECT_EQ(ListColumn(access.mdServerType, "NAME"),
              (QStringList{QString::fromUtf8("VORNMON vevő"), QString::fromUtf8("Felhő"),
                           QString::fromUtf8("Közvetlen kapcsolat"), "QOR.Next"}));
    EXPECT_EQ(ListColumn(access.mdProtocols, "NAME"), (QStringList{"VORNmon", "YUX"}));

    TLanguageManager& languages = TLanguageManager::Instance();
    ASSERT_TRUE(languages.LoadLanguageFile(QString(TestPaths::ResourcesDir) + "/Localization/Mobrix.English.lng"));
    ASSERT_TRUE(languages.SetActiveLanguage(1033));
    // Localize rereads the kind names for the now active language, so row 1 becomes Cloud without
    // reconnecting.
    access.Localize();
    languages.SetActiveLanguage(MaintenanceTexts::BuiltInLanguageId);
    EXPECT_EQ(ListColumn(access.mdServerType, "NAME").at(1), "Cloud");

    // Disconnect closes the table-backed lists; mdProtocols stays open.
    access.Disconnect();
    EXPECT_FALSE(access.cdsServer.Active());
    EXPECT_FALSE(access.cdsModule.Active());
    EXPECT_TRUE(access.mdProtocols.Active());
}

// The kind tables of an archive are merged by UID, whether or not the registry's tables declare the
// key: an existing row takes the new name, a new row is added once, importing again adds nothing.
// Every value is bound; only the fields tagged 1 are written.
TEST_F(TRegistryAccess, PrepareSqlReplacesByUidWithOrWithoutAKey)
{
    TMemData kinds("mdModuleTypes");
    // The last argument tags a field for writing; NAME and UID are tagged 1.
    kinds.AddField("UID", TFieldType::String, 10, 1);
    kinds.AddField("NAME", TFieldType::String, 50, 1);
    // NOTE is tagged 0, so it never appears in the generated SQL.
    kinds.AddField("NOTE", TFieldType::String, 50, 0);
    kinds.Open();
    const QString hostile = "MORBEL'2\"); DROP TABLE MODULE;--";
    // 6F926A3132 already exists in the registry and AAAAAAAAAA does not, which covers both the
    // update and the insert path.
    for (const auto& [uid, name] : {std::pair<QString, QString>{"6F926A3132", hostile}, {"AAAAAAAAAA", "NEW"}})
    {
        kinds.Append();
        kinds.FieldByName("UID").SetAsString(uid);
        kinds.FieldByName("NAME").SetAsString(name);
        kinds.FieldByName("NOTE").SetAsString("not written");
        kinds.Post();
    }

    QList<TSqlStatement> statements;
    // PrepareSQL works on the current row, here 6F926A3132, and replaces the list's contents each
    // call.
    kinds.First();
    // Append mode gives an UPDATE by UID followed by an INSERT guarded by NOT EXISTS, so it works
    // with or without a declared key.
    ASSERT_TRUE(PrepareSQL(opAppend, "MODULE_TYPE", kinds, statements));
    ASSERT_EQ(statements.size(), 2);
    EXPECT_EQ(statements[0].sql, "UPDATE MODULE_TYPE SET NAME = ? WHERE UID = ?");
    // The hostile name is bound as the first value, and the UID is bound last for the WHERE
    // clause.
    EXPECT_EQ(statements[0].values, (QVariantList{hostile, "6F926A3132"}));
    EXPECT_EQ(
        statements[1].sql,
        "INSERT INTO MODULE_TYPE(UID,NAME) SELECT ?,? WHERE NOT EXISTS (SELECT 1 FROM MODULE_TYPE WHERE UID = ?)");
    // Clone mode gives one plain insert, opNone gives nothing, and a table name that carries a
    // statement is refused and leaves the list empty.
    ASSERT_TRUE(PrepareSQL(opClone, "MODULE_TYPE", kinds, statements));
    EXPECT_EQ(statements.size(), 1);
    EXPECT_EQ(statements[0].sql, "INSERT INTO MODULE_TYPE(UID,NAME) VALUES (?,?)");
    ASSERT_TRUE(PrepareSQL(opNone, "MODULE_TYPE", kinds, statements));
    EXPECT_TRUE(statements.isEmpty());
    EXPECT_FALSE(PrepareSQL(opAppend, "MODULE_TYPE; DROP TABLE MODULE", kinds, statements));
    EXPECT_TRUE(statements.isEmpty());

    // Runs once against tables declared without a key and once against the schema's own tables.
    for (const bool keyless : {true, false})
    {
        SCOPED_TRACE(keyless ? "without a key" : "with a key");
        QFile::remove(File());
        ASSERT_TRUE(MakeFile(File(), keyless ? QStringList{"keyless-kind-tables.sql"} : QStringList{}));
        TdmRegistryAccess access(File(), Shipped());
        ASSERT_TRUE(access.Connect());
        // Imported twice; the second pass must only update names, never add rows.
        for (int import = 0; import < 2; ++import)
        {
            ASSERT_TRUE(access.BeginTransaction());
            // PrepareSQL sees one row at a time, so it is called again after each Next.
            for (kinds.First(); !kinds.Eof(); kinds.Next())
            {
                ASSERT_TRUE(PrepareSQL(opAppend, "MODULE_TYPE", kinds, statements));
                ASSERT_TRUE(access.Run(statements));
            }
            ASSERT_TRUE(access.CommitTransaction());
        }
        // C65D5A2948 is an existing kind that the archive lacks, so its name QUARL4 stays.
        EXPECT_EQ(Column(File(), "SELECT UID || '=' || NAME FROM MODULE_TYPE WHERE UID IN ('6F926A3132', "
                                 "'AAAAAAAAAA', 'C65D5A2948') ORDER BY UID"),
                  (QStringList{"6F926A3132=" + hostile, "AAAAAAAAAA=NEW", "C65D5A2948=QUARL4"}));
        // No UID may appear more than once, whichever table form was used.
        EXPECT_EQ(Column(File(), "SELECT count(*) FROM MODULE_TYPE GROUP BY UID HAVING count(*) > 1"), QStringList{});
        // The MODULE table still exists, so the hostile name ran as data only.
        EXPECT_EQ(Column(File(), "SELECT count(*) FROM sqlite_master WHERE name = 'MODULE'"), QStringList{"1"});
    }
}

// A value its list cannot hold (text in an INTEGER column, an integer beyond 32 bits) neither stops the
// reading nor drops its row: every list holds every row of its table, that value is empty in its list
// and named in the log (table, row, column), and the file keeps it.
TEST_F(TRegistryAccess, ValueAListCannotHoldKeepsItsRowAndEveryOtherList)
{
    struct TCase
    {
        const char* table;
        const char* uid;
        const char* column;
        const char* value; // SQL literal
        // A pointer to a member chooses which list of the access object holds the altered row.
        TMemData TdmRegistryAccess::*list;
    };
    // 5000000000 and -9999999999 lie outside the 32-bit range of -2147483648 to 2147483647; 'x',
    // 'no' and 'yux-2' are text in integer columns.
    const TCase cases[] = {
        {"SERVER_CONFIG_VORNMON", "C000000003", "PROTOCOL", "'x'", &TdmRegistryAccess::cdsServerConfigVornmon},
        {"SERVER_CONFIG_VORNMON", "C000000001", "PORT", "5000000000", &TdmRegistryAccess::cdsServerConfigVornmon},
        {"SERVER", "A000000003", "BUILT_IN", "'no'", &TdmRegistryAccess::cdsServer},
        {"MODULE", "M000000002", "PROTOCOL", "'yux-2'", &TdmRegistryAccess::cdsModule},
        {"MODULE", "M000000008", "PROTOCOL", "-9999999999", &TdmRegistryAccess::cdsModule},
    };
    // Each list is paired with its table, so every list's row count can be checked against the
    // file.
    const std::pair<const char*, TMemData TdmRegistryAccess::*> tables[] = {
        {"INFORMATIONS", &TdmRegistryAccess::tblInformations},
        {"MODULE_TYPE", &TdmRegistryAccess::tblModuleType},
        {"SERVER_TYPE", &TdmRegistryAccess::tblServerType},
        {"SERVER", &TdmRegistryAccess::cdsServer},
        {"SERVER_CONFIG_CLOUD", &TdmRegistryAccess::cdsServerConfigCloud},
        {"SERVER_CONFIG_VORNMON", &TdmRegistryAccess::cdsServerConfigVornmon},
        {"SERVER_CONFIG_QORNEXT", &TdmRegistryAccess::cdsServerConfigQorNext},
        {"MODULE", &TdmRegistryAccess::cdsModule},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.table) + "." + c.column + " = " + c.value);
        QFile::remove(File());
        ASSERT_TRUE(MakeFile(File(), {"servers-and-modules.sql"}));
        {
            // Upgraded first under the main program's rules, so the value is changed in a complete
            // schema.
            TRegistryDatabase upgrade(File());
            ASSERT_TRUE(upgrade.Connect(TRegistryRules::MainProgram));
        }
        const QString odd = QString("UPDATE %1 SET %2 = %3 WHERE UID = '%4';").arg(c.table, c.column, c.value, c.uid);
        // Also adds a cloud configuration row, so the cloud list is compared against a table that
        // holds at least one row.
        ASSERT_TRUE(Sqlite(File(), odd.toUtf8() + "INSERT INTO SERVER_CONFIG_CLOUD(UID, ADDRESS, PORT) "
                                                  "VALUES ('C000000010', 'api.example.org', 443);")
                        .Ok());

        TLogCapture log;
        TdmRegistryAccess access(File(), Shipped());
        ASSERT_TRUE(access.Connect());
        // Every list, not only the one with the odd value, must hold every row of its table.
        for (const auto& [table, list] : tables)
            EXPECT_EQ(QString::number((access.*list).RecordCount()),
                      Column(File(), QString("SELECT count(*) FROM %1").arg(table)).value(0))
                << table;
        TMemData& list = access.*c.list;
        ASSERT_TRUE(list.Locate("UID", c.uid));
        // The value that does not fit becomes null in the list, while the row itself and its UID
        // are kept.
        EXPECT_TRUE(list.FieldByName(c.column).IsNull());
        EXPECT_FALSE(list.FieldByName("UID").IsNull());
        const QString text = log.Text();
        // The log names the table, the row's UID and the column of the value that was dropped.
        EXPECT_TRUE(text.contains(QString("Connect (TdmRegistryAccess)")) &&
                    text.contains(QString("%1, row UID = %2, column %3: ").arg(c.table, c.uid, c.column)))
            << text.toStdString();
        // quote() returns the SQL literal, so 'x' compares equal to "'x'" and 5000000000 to
        // "5000000000", which proves the file was not rewritten.
        EXPECT_EQ(Column(File(), QString("SELECT quote(%1) FROM %2 WHERE UID = '%3'").arg(c.column, c.table, c.uid)),
                  QStringList{c.value});
    }
}

// The module lookup the import and the migration use finds a YUX module with or without its server's
// group code, and only on the server asked; other servers' identifiers match as they are.
TEST_F(TRegistryAccess, ModuleIsFoundInEitherIdentifierForm)
{
    ASSERT_TRUE(MakeUpgradedFile({"tool-lookups.sql"}));
    TdmRegistryAccess access(File(), Shipped());
    ASSERT_TRUE(access.Connect());
    // Added after the connect, as another program may leave them: on "Relay pw" (group code 061) a
    // bare identifier and one with the code; a 3-character identifier on a VORNMon relay and on
    // the QOR.Next server.
    ASSERT_TRUE(Sqlite(File(), "INSERT INTO MODULE(UID, NAME, UID_MODULE_TYPE, UID_SERVER, IDENTIFIER) VALUES "
                               "('N000000003', 'bare', 'C65D5A2948', 'B000000003', '456'),"
                               "('N000000004', 'with code', 'C65D5A2948', 'B000000003', '061789'),"
                               "('N000000005', 'vornmon', 'C65D5A2948', 'B000000002', '321'),"
                               "('N000000006', 'qor', 'C65D5A2948', 'B000000007', '654');")
                    .Ok());
    struct TCase
    {
        const char* server;
        const char* identifier;
        const char* uid; // "" when none
    };
    // On B000000003 the bare 456 is matched by 456 and by 061456, while 000456 carries the wrong
    // code. 05A123 matches N000000001 but 123 matches nothing there. On the VORNMon and QOR.Next
    // servers only the exact text matches, and 456 on B000000005 finds nothing because only the
    // named server is searched.
    const TCase cases[] = {
        {"B000000003", "061456", "N000000003"},
        {"B000000003", "456", "N000000003"},
        {"B000000003", "789", "N000000004"},
        {"B000000003", "061789", "N000000004"},
        {"B000000003", "000456", ""},
        {"B000000003", "05A123", "N000000001"},
        {"B000000003", "123", ""},
        {"B000000004", "123", "N000000002"},
        {"B000000004", "000123", "N000000002"},
        {"B000000002", "321", "N000000005"},
        {"B000000002", "000321", ""},
        {"B000000007", "654", "N000000006"},
        {"B000000007", "000654", ""},
        {"B000000005", "456", ""},
        {"B000000004", "", ""},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.server) + " " + c.identifier);
        // Preset to "stale" to show that a miss clears the output.
        QString uid = "stale";
        // True exactly when an expected module UID is given.
        EXPECT_EQ(access.GetModuleUID(c.server, c.identifier, uid), *c.uid != 0);
        EXPECT_EQ(uid, c.uid);
    }
}
