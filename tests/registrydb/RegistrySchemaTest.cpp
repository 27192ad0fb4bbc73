#include "registrydb/RegistryTestSupport.h"
#include "registrydb/RegistryTypes.h"
#include "registrydb/TRegistryDatabase.h"
#include "support/QtPrinters.h"
#include "support/TLogCapture.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace RegistryTest;

namespace
{
const char* RulesName(TRegistryRules rules)
{
    return rules == TRegistryRules::MainProgram ? "main program" : "maintenance tool";
}

TRegistryRules OtherRules(TRegistryRules rules)
{
    return rules == TRegistryRules::MainProgram ? TRegistryRules::MaintenanceTool : TRegistryRules::MainProgram;
}

// What no schema step may change once applied: the tables and columns, the markers, the kinds.
QByteArray SchemaState(const QString& fileName)
{
    const TToolResult result = Sqlite(fileName, ".schema\nSELECT rowid, FUNCTION FROM FUNCTIONS;\n"
                                                "SELECT * FROM SERVER_TYPE ORDER BY UID;\n");
    EXPECT_TRUE(result.Ok()) << result.errors.toStdString();
    return result.output;
}

QString Identifier(const QString& fileName, const char* module)
{
    const QStringList rows = Column(fileName, QString("SELECT IDENTIFIER FROM MODULE WHERE UID = '%1'").arg(module));
    return rows.isEmpty() ? "<missing>" : rows[0];
}

bool ConnectOnce(const QString& fileName, TRegistryRules rules)
{
    TRegistryDatabase registry(fileName);
    const bool connected = registry.Connect(rules);
    EXPECT_TRUE(connected) << registry.ErrorMessage().toStdString();
    return connected;
}

class TRegistrySchema : public TRegistryFileTest
{
};
} // namespace

// The shipped registry, seeded and connected, is a sound SQLite file with every table and column
// both programs use, the three markers in step order, the four server kinds and the six module types.
TEST_F(TRegistrySchema, ShippedRegistryUpgradesToTheFullSchema)
{
    for (TRegistryRules rules : {TRegistryRules::MainProgram, TRegistryRules::MaintenanceTool})
    {
        SCOPED_TRACE(RulesName(rules));
        QFile::remove(File());
        {
            TRegistryDatabase registry(File());
            ASSERT_TRUE(registry.SeedWorkingCopy(ShippedRegistry()));
            ASSERT_TRUE(registry.Connect(rules)) << registry.ErrorMessage().toStdString();
            TRegistryRows pragma;
            ASSERT_TRUE(registry.Select({"PRAGMA foreign_keys", {}}, pragma));
            EXPECT_EQ(pragma.rows.value(0).value(0).toInt(), 1);
        }

        EXPECT_EQ(Column(File(), "PRAGMA integrity_check"), QStringList{"ok"});
        struct TTable
        {
            const char* name;
            QStringList columns;
        };
        const TTable tables[] = {
            {"INFORMATIONS", {"SHEMA_VERSION"}},
            {"MODULE_TYPE", {"UID", "NAME"}},
            {"SERVER_TYPE", {"UID", "NAME"}},
            {"SERVER", {"UID", "NAME", "UID_SERVER_TYPE", "BUILT_IN", "UID_SERVER_CONFIG", "COMMENT"}},
            {"SERVER_LIMITATION", {"UID_SERVER", "UID_MODULE_TYPE"}},
            {"SERVER_CONFIG_CLOUD", {"UID", "ADDRESS", "PORT"}},
            {"SERVER_CONFIG_VORNMON", {"UID", "PROTOCOL", "ADDRESS", "PORT", "PASSWORD"}},
            {"SERVER_CONFIG_QORNEXT",
             {"UID", "ADDRESS", "PORT", "COMPANY", "USER_NAME", "USER_PASSWORD", "PROTOCOL", "PASSWORD"}},
            {"MODULE",
             {"UID", "NAME", "COMMENT", "UID_MODULE_TYPE", "UID_SERVER", "IDENTIFIER", "USER_NAME", "PASSWORD", "ICCID",
              "PHONE_NUMER", "ICCID2", "PHONE_NUMER2", "MAC_IDENTIFIER", "PROTOCOL"}},
            {"FUNCTIONS", {"FUNCTION"}},
        };
        for (const TTable& table : tables)
            EXPECT_EQ(Column(File(), QString("SELECT name FROM pragma_table_info('%1')").arg(table.name)),
                      table.columns)
                << table.name;
        // The columns the steps add carry the declarations both programs rely on.
        EXPECT_EQ(Column(File(), "SELECT type FROM pragma_table_info('MODULE') WHERE cid >= 10"),
                  (QStringList{"VARCHAR2(20)", "VARCHAR2(30)", "VARCHAR2(50)", "INTEGER"}));
        EXPECT_EQ(Column(File(), "SELECT pk FROM pragma_table_info('SERVER_CONFIG_QORNEXT') WHERE name = 'UID'"),
                  QStringList{"1"});

        EXPECT_EQ(Column(File(), "SELECT FUNCTION FROM FUNCTIONS ORDER BY rowid"),
                  (QStringList{"BINORCOM", "QOR.NEXT", "MAC.ADDRESS"}));
        EXPECT_EQ(Column(File(), "SELECT UID || '=' || NAME FROM SERVER_TYPE ORDER BY UID"),
                  (QStringList{"45B0413608=VORNMON", "5CEBAF651F=QOR.Next", "B42DB1CBCF=Direct", "FCBEFB21ED=Cloud"}));
        EXPECT_EQ(Column(File(), "SELECT UID || '=' || NAME FROM MODULE_TYPE ORDER BY NAME"),
                  (QStringList{"C239699A73=BINOR", "6F926A3132=MORBEL2", "7E0137426E=PORTIX", "C65D5A2948=QUARL4",
                               "51F6B33AA3=TAVINE", "AC0FA7E85C=VALLOR"}));
        EXPECT_EQ(Column(File(), "SELECT count(*) FROM INFORMATIONS"), QStringList{"1"});
        EXPECT_EQ(Column(File(), "SELECT count(*) FROM SERVER"), QStringList{"0"});
        EXPECT_EQ(Column(File(), "SELECT count(*) FROM MODULE"), QStringList{"0"});
    }
}

// Older files are brought up to date by the steps they lack, and only by those; both programs give
// the bare YUX identifiers their group codes by the same rule, also where the step MAC.ADDRESS had
// been applied before. A second connect changes nothing, and the other program's connect runs no step
// again.
TEST_F(TRegistrySchema, OlderFilesAreUpgradedOnce)
{
    // The bare identifiers afterwards, in this order: on the YUX server with password "AB-12", on the
    // YUX server without a password, on a YUX server offered only for another module type.
    const char* const modules[] = {"M000000001", "M000000003", "M000000007"};
    const QStringList identifiers{"05A123", "000777", "103321"};
    struct TCase
    {
        const char* name;
        QStringList fixtures;
        QStringList markers;
        const char* mac; // MAC_IDENTIFIER of the module with the 17-character identifier
    };
    const QStringList allSteps{"BINORCOM", "QOR.NEXT", "MAC.ADDRESS"};
    const char* mac = "00:11:22:33:44:55";
    const TCase cases[] = {
        {"no FUNCTIONS", {"servers-and-modules.sql"}, allSteps, mac},
        {"MAC.ADDRESS without QOR.NEXT",
         {"mac-without-qornext.sql", "servers-and-modules.sql"},
         {"BINORCOM", "MAC.ADDRESS", "QOR.NEXT"},
         "NULL"},
        {"columns without their markers", {"column-without-marker.sql", "servers-and-modules.sql"}, allSteps, mac},
    };
    for (const TCase& c : cases)
        for (TRegistryRules rules : {TRegistryRules::MainProgram, TRegistryRules::MaintenanceTool})
        {
            SCOPED_TRACE(std::string(c.name) + ", " + RulesName(rules));
            QFile::remove(File());
            ASSERT_TRUE(MakeFile(File(), c.fixtures));
            ASSERT_TRUE(ConnectOnce(File(), rules));

            EXPECT_EQ(Column(File(), "PRAGMA integrity_check"), QStringList{"ok"});
            EXPECT_EQ(Column(File(), "SELECT FUNCTION FROM FUNCTIONS ORDER BY rowid"), c.markers);
            EXPECT_EQ(Column(File(), "SELECT name FROM pragma_table_info('MODULE') WHERE cid >= 10"),
                      (QStringList{"ICCID2", "PHONE_NUMER2", "MAC_IDENTIFIER", "PROTOCOL"}));
            EXPECT_EQ(Column(File(), "SELECT count(*) FROM SERVER_TYPE WHERE UID = '5CEBAF651F'"), QStringList{"1"});
            EXPECT_EQ(Column(File(), "SELECT count(*) FROM sqlite_master WHERE name = 'SERVER_CONFIG_QORNEXT'"),
                      QStringList{"1"});

            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(Identifier(File(), modules[i]), identifiers[i]) << modules[i];
            // Not a YUX relay, no group code, or not three characters: never changed.
            EXPECT_EQ(Identifier(File(), "M000000002"), "05A456");
            EXPECT_EQ(Identifier(File(), "M000000004"), mac);
            EXPECT_EQ(Identifier(File(), "M000000005"), "888");
            EXPECT_EQ(Identifier(File(), "M000000006"), "999");
            EXPECT_EQ(Identifier(File(), "M000000008"), "192.168.1.10");
            EXPECT_EQ(Column(File(), "SELECT MAC_IDENTIFIER FROM MODULE WHERE UID = 'M000000004'"), QStringList{c.mac});
            EXPECT_EQ(Column(File(), "SELECT count(*) FROM MODULE WHERE MAC_IDENTIFIER IS NOT NULL"),
                      QStringList{QString(c.mac) == "NULL" ? "0" : "1"});

            const QByteArray upgraded = Dump(File());
            ASSERT_TRUE(ConnectOnce(File(), rules));
            EXPECT_EQ(Dump(File()), upgraded) << "a second connect changed the file";

            const QByteArray schema = SchemaState(File());
            ASSERT_TRUE(ConnectOnce(File(), OtherRules(rules)));
            EXPECT_EQ(SchemaState(File()), schema) << "the other program ran a step again";
        }
}

// Every connect of either program gives bare YUX identifiers their server's group code (000 for a
// server without a password), also on a file whose steps were all applied before and on modules
// added since; a password without a group code leaves its modules alone.
TEST_F(TRegistrySchema, GroupCodesAtEveryConnectOfEitherProgram)
{
    for (TRegistryRules rules : {TRegistryRules::MainProgram, TRegistryRules::MaintenanceTool})
    {
        SCOPED_TRACE(RulesName(rules));
        QFile::remove(File());
        // Every step applied already, the identifiers left bare.
        ASSERT_TRUE(MakeFile(File(), {"all-steps-applied.sql", "servers-and-modules.sql"}));
        ASSERT_TRUE(ConnectOnce(File(), rules));
        EXPECT_EQ(Column(File(), "SELECT UID || '=' || IDENTIFIER FROM MODULE WHERE UID IN ('M000000001', "
                                 "'M000000003', 'M000000006', 'M000000007') ORDER BY UID"),
                  (QStringList{"M000000001=05A123", "M000000003=000777", "M000000006=999", "M000000007=103321"}));

        const TToolResult added =
            Sqlite(File(), "INSERT INTO MODULE(UID, NAME, UID_MODULE_TYPE, UID_SERVER, IDENTIFIER) "
                           "VALUES ('M000000010', 'new', 'C65D5A2948', 'A000000001', '555'),"
                           "       ('M000000011', 'new', '6F926A3132', 'A000000002', '666');");
        ASSERT_TRUE(added.Ok()) << added.errors.toStdString();
        ASSERT_TRUE(ConnectOnce(File(), OtherRules(rules)));
        EXPECT_EQ(Identifier(File(), "M000000010"), "05A555");
        EXPECT_EQ(Identifier(File(), "M000000011"), "000666");
        EXPECT_EQ(Identifier(File(), "M000000006"), "999") << "a password without a group code is skipped";
    }
}

// A password that gives no group code neither stops the connect nor reaches the log; the other
// servers' modules get their codes, and the log shows the rewrite without the password.
TEST_F(TRegistrySchema, FailingGroupCodeSkipsItsServerAndIsLogged)
{
    for (TRegistryRules rules : {TRegistryRules::MainProgram, TRegistryRules::MaintenanceTool})
    {
        SCOPED_TRACE(RulesName(rules));
        QFile::remove(File());
        ASSERT_TRUE(MakeFile(File(), {"servers-and-modules.sql", "broken-password-module.sql"}));
        TLogCapture log;
        ASSERT_TRUE(ConnectOnce(File(), rules));
        EXPECT_EQ(Identifier(File(), "M000000009"), "456");
        EXPECT_EQ(Identifier(File(), "M000000006"), "999");
        EXPECT_EQ(Identifier(File(), "M000000001"), "05A123");

        const QString text = log.Text();
        EXPECT_TRUE(text.contains("UpdateYuxGroupCode (dmModuleManager)")) << text.toStdString();
        EXPECT_TRUE(text.contains("Server A000000009: its password gives no group code")) << text.toStdString();
        EXPECT_TRUE(text.contains("Server A000000004: its password gives no group code")) << text.toStdString();
        EXPECT_TRUE(text.contains("YUX pwd = *****, -> 05A, UPDATE MODULE SET IDENTIFIER = ? || IDENTIFIER"))
            << text.toStdString();
        for (const char* secret : {"AB-12", "1Z-broken", "F#-broken"})
            EXPECT_FALSE(text.contains(secret)) << secret;
    }
}

// A step that fails part-way leaves nothing of itself behind (columns, marker, copied MAC addresses,
// group codes), the connect reports false with the reason, and the next connect after the cause is
// gone applies the whole step.
TEST_F(TRegistrySchema, FailedStepIsRolledBackAndRunsWholeNextTime)
{
    ASSERT_TRUE(MakeFile(File(), {"servers-and-modules.sql", "refuse-mac-marker.sql"}));
    {
        TLogCapture log;
        TRegistryDatabase registry(File());
        EXPECT_FALSE(registry.Connect(TRegistryRules::MainProgram));
        EXPECT_FALSE(registry.IsConnected());
        EXPECT_TRUE(registry.ErrorMessage().contains("marker refused")) << registry.ErrorMessage().toStdString();
        EXPECT_TRUE(registry.ErrorMessage().contains("MAC.ADDRESS")) << registry.ErrorMessage().toStdString();
        const QString text = log.Text();
        EXPECT_TRUE(text.contains("UpdatedatabaseShema (dmModuleManager)")) << text.toStdString();
        EXPECT_TRUE(text.contains("Connect (TdmModuleManager)")) << text.toStdString();
    }
    // The steps before it stay applied; the failed one is gone without a trace.
    EXPECT_EQ(Column(File(), "SELECT FUNCTION FROM FUNCTIONS ORDER BY rowid"), (QStringList{"BINORCOM", "QOR.NEXT"}));
    EXPECT_EQ(Column(File(), "SELECT count(*) FROM pragma_table_info('MODULE') WHERE name IN ('MAC_IDENTIFIER', "
                             "'PROTOCOL')"),
              QStringList{"0"});
    EXPECT_EQ(Identifier(File(), "M000000001"), "123");

    const QByteArray afterFailure = Dump(File());
    TRegistryDatabase registry(File());
    EXPECT_FALSE(registry.Connect(TRegistryRules::MainProgram));
    EXPECT_EQ(Dump(File()), afterFailure) << "a failing step leaves the file as it was";

    ASSERT_TRUE(Sqlite(File(), "DROP TRIGGER REFUSE_MAC_MARKER;").Ok());
    ASSERT_TRUE(registry.Connect(TRegistryRules::MainProgram)) << registry.ErrorMessage().toStdString();
    EXPECT_EQ(Column(File(), "SELECT FUNCTION FROM FUNCTIONS ORDER BY rowid"),
              (QStringList{"BINORCOM", "QOR.NEXT", "MAC.ADDRESS"}));
    EXPECT_EQ(Identifier(File(), "M000000001"), "05A123");
    EXPECT_EQ(Column(File(), "SELECT MAC_IDENTIFIER FROM MODULE WHERE UID = 'M000000004'"),
              QStringList{"00:11:22:33:44:55"});
}

// Every look-up that an import, a migration or a connect makes for each row finds its rows through
// an index once either program has opened the file, whichever schema version the file had: the
// shipped file, files before each step, files whose tables have no key. An index is made only where
// the file has none for the look-up (the shipped keys on UID stay the only ones), and every index
// made is plain (no UNIQUE, no WHERE, no expression), which any program and SQLite version that
// reads the file passes over; the file stays sound and a second connect adds nothing.
TEST_F(TRegistrySchema, LookupIndexesAfterOpeningEverySchemaVersion)
{
    // The MODULE, SERVER and configuration tables as a registry may have them: without a key.
    const QByteArray rows = ".read '" + Fixture("servers-and-modules.sql").toUtf8() + "'\n";
    const QByteArray keyless =
        "DROP TABLE MODULE; DROP TABLE SERVER; DROP TABLE SERVER_CONFIG_CLOUD; DROP TABLE SERVER_CONFIG_VORNMON;\n"
        "CREATE TABLE SERVER (UID VARCHAR2(10), NAME VARCHAR2(50), UID_SERVER_TYPE VARCHAR2(10), BUILT_IN INTEGER, "
        "UID_SERVER_CONFIG VARCHAR2(10), COMMENT VARCHAR2(255));\n"
        "CREATE TABLE SERVER_CONFIG_CLOUD (UID VARCHAR2(10), ADDRESS VARCHAR2(60), PORT INTEGER);\n"
        "CREATE TABLE SERVER_CONFIG_VORNMON (UID VARCHAR2(10), PROTOCOL INTEGER, ADDRESS VARCHAR2(50), PORT INTEGER, "
        "PASSWORD VARCHAR2(50));\n"
        "CREATE TABLE MODULE (UID VARCHAR2(10), NAME VARCHAR2(50), COMMENT VARCHAR2(255), UID_MODULE_TYPE "
        "VARCHAR2(10), UID_SERVER VARCHAR2(10), IDENTIFIER VARCHAR2(50), USER_NAME VARCHAR2(50), PASSWORD "
        "VARCHAR2(50), ICCID VARCHAR2(20), PHONE_NUMER VARCHAR2(30));\n" +
        rows;
    struct TCase
    {
        const char* name;
        QStringList fixtures; // none: the shipped registry, seeded
        QByteArray statements;
        bool keyed; // the tables have the shipped keys on UID
    };
    const TCase cases[] = {
        {"shipped", {}, {}, true},
        {"no FUNCTIONS", {"servers-and-modules.sql"}, {}, true},
        {"MAC.ADDRESS without QOR.NEXT", {"mac-without-qornext.sql", "servers-and-modules.sql"}, {}, true},
        {"columns without their markers", {"column-without-marker.sql", "servers-and-modules.sql"}, {}, true},
        {"every step applied", {"all-steps-applied.sql", "servers-and-modules.sql"}, {}, true},
        {"tables without keys", {"keyless-kind-tables.sql"}, keyless, false},
    };
    // What the programs look up for each row, and by what.
    const char* const lookups[] = {
        "SELECT UID FROM MODULE WHERE UID_SERVER = 'A000000001' AND IDENTIFIER IN ('123', '05A123')",
        "SELECT UID FROM MODULE WHERE MAC_IDENTIFIER = '00:11:22:33:44:55' AND UID_SERVER = 'A000000003'",
        "SELECT UID FROM MODULE WHERE UID = 'M000000001'",
        "SELECT UID FROM SERVER WHERE UID = 'A000000001'",
        "SELECT UID, NAME FROM SERVER WHERE UID_SERVER_CONFIG = 'C000000001'",
        "SELECT UID FROM SERVER WHERE NAME = 'Direct'",
        "SELECT ADDRESS, PORT FROM SERVER_CONFIG_CLOUD WHERE UID = 'C000000001'",
        "SELECT UID FROM SERVER_CONFIG_CLOUD WHERE ADDRESS = 'cloud.example.org' AND PORT = 2020",
        "SELECT PROTOCOL, PASSWORD FROM SERVER_CONFIG_VORNMON WHERE UID = 'C000000001'",
        "SELECT UID FROM SERVER_CONFIG_VORNMON WHERE ADDRESS = 'yux.example.org' AND PORT = 2101",
        "SELECT UID FROM SERVER_CONFIG_QORNEXT WHERE UID = 'D000000007'",
        "SELECT UID FROM SERVER_CONFIG_QORNEXT WHERE ADDRESS = 'qor.example.org' AND PORT = 443",
    };
    const char* const tables[] = {"MODULE", "SERVER", "SERVER_CONFIG_CLOUD", "SERVER_CONFIG_VORNMON",
                                  "SERVER_CONFIG_QORNEXT"};
    for (const TCase& c : cases)
        for (TRegistryRules rules : {TRegistryRules::MainProgram, TRegistryRules::MaintenanceTool})
        {
            SCOPED_TRACE(std::string(c.name) + ", " + RulesName(rules));
            QFile::remove(File());
            if (c.fixtures.isEmpty())
            {
                TRegistryDatabase seed(File());
                ASSERT_TRUE(seed.SeedWorkingCopy(ShippedRegistry()));
            }
            else
                ASSERT_TRUE(MakeFile(File(), c.fixtures));
            if (!c.statements.isEmpty())
            {
                const TToolResult made = Sqlite(File(), c.statements);
                ASSERT_TRUE(made.Ok()) << made.errors.toStdString();
            }
            ASSERT_TRUE(ConnectOnce(File(), rules));

            const QString schema = QString::fromUtf8(Sqlite(File(), ".schema").output);
            EXPECT_TRUE(schema.contains("CREATE INDEX IX_MODULE_SERVER_IDENTIFIER ON MODULE(UID_SERVER, IDENTIFIER);"))
                << schema.toStdString();
            for (const char* lookup : lookups)
            {
                const TToolResult plan = Sqlite(File(), QByteArray("EXPLAIN QUERY PLAN ") + lookup + ";\n");
                ASSERT_TRUE(plan.Ok()) << plan.errors.toStdString();
                const QString text = QString::fromUtf8(plan.output);
                EXPECT_TRUE(text.contains("SEARCH") && !text.contains("SCAN")) << lookup << "\n" << text.toStdString();
            }
            // A key on UID answers the look-ups by UID; a second index of its own is made only without one.
            EXPECT_EQ(schema.contains("IX_MODULE_UID"), !c.keyed);
            EXPECT_EQ(schema.contains("IX_SERVER_UID "), !c.keyed);
            for (const char* table : tables)
            {
                SCOPED_TRACE(table);
                EXPECT_EQ(Column(File(), QString("SELECT count(*) FROM pragma_index_list('%1') WHERE origin = 'c' AND "
                                                 "(\"unique\" OR partial)")
                                             .arg(table)),
                          QStringList{"0"});
                EXPECT_EQ(Column(File(), QString("SELECT count(*) FROM pragma_index_list('%1') L, "
                                                 "pragma_index_xinfo(L.name) X WHERE L.origin = 'c' AND X.key AND "
                                                 "X.cid < 0")
                                             .arg(table)),
                          QStringList{"0"});
            }
            EXPECT_EQ(Column(File(), "PRAGMA integrity_check"), QStringList{"ok"});

            const QByteArray upgraded = Dump(File());
            ASSERT_TRUE(ConnectOnce(File(), OtherRules(rules)));
            EXPECT_EQ(Dump(File()), upgraded) << "a second connect changed the file";
        }
}
