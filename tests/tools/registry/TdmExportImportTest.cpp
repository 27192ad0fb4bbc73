#include "tools/registry/TdmExportImport.h"

#include "platform/TLanguageManager.h"
#include "registrydb/RegistryTestSupport.h"
#include "support/QtPrinters.h"
#include "tools/registry/MaintenanceTexts.h"
#include "tools/registry/TdmRegistryAccess.h"
#include "tools/registry/TdmWizardImportLog.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace RegistryTest;

namespace
{
const QByteArray Password = "Ex4mPl3Arch1vePassw0";

// Servers and modules beyond the older fixture: a cloud server with a long comment holding a TAB
// and a line break, a QOR.Next server with its stored user password, modules with stored
// passwords, a MAC, and protocols.
const QByteArray Extras =
    "INSERT INTO SERVER_CONFIG_CLOUD(UID, ADDRESS, PORT) VALUES ('C000000007', 'api.example.org', 443);\n"
    "INSERT INTO SERVER(UID, NAME, UID_SERVER_TYPE, BUILT_IN, UID_SERVER_CONFIG, COMMENT) VALUES "
    "('A000000007', 'API relay', 'FCBEFB21ED', 0, 'C000000007', 'cloud' || char(9) || 'comment' || char(10) || "
    "'second line ' || printf('%.300c', 'x'));\n"
    "INSERT INTO SERVER_CONFIG_QORNEXT(UID, ADDRESS, PORT, COMPANY, USER_NAME, USER_PASSWORD, PROTOCOL, PASSWORD) "
    "VALUES ('C000000008', 'qor.example.org', 8443, 'Firm', 'user', 'U3RvcmVkVXNlclB3', 1, 'relay-pw');\n"
    "INSERT INTO SERVER(UID, NAME, UID_SERVER_TYPE, BUILT_IN, UID_SERVER_CONFIG, COMMENT) VALUES "
    "('A000000008', 'QOR', '5CEBAF651F', 0, 'C000000008', '');\n"
    "INSERT INTO MODULE(UID, NAME, COMMENT, UID_MODULE_TYPE, UID_SERVER, IDENTIFIER, USER_NAME, PASSWORD, ICCID, "
    "PHONE_NUMER, MAC_IDENTIFIER, PROTOCOL) VALUES "
    "('M000000009', 'api module', printf('%.400c', 'y'), 'C65D5A2948', 'A000000007', '', '', 'U3RvcmVkTW9kUHc=', "
    "'8936', '+3612', 'AA:BB:CC:DD:EE:FF', NULL),\n"
    "('M000000010', 'qor yux module', '', '7E0137426E', 'A000000008', '05A321', 'admin', 'UHcy', '', '', '', 1);\n";

const QStringList ServerQuery{
    "SELECT S.NAME, S.UID_SERVER_TYPE, S.COMMENT, C.ADDRESS, C.PORT, V.PROTOCOL, V.ADDRESS, V.PORT, V.PASSWORD, "
    "Q.ADDRESS, Q.PORT, Q.COMPANY, Q.USER_NAME, Q.USER_PASSWORD, Q.PROTOCOL, Q.PASSWORD FROM SERVER S "
    "LEFT JOIN SERVER_CONFIG_CLOUD C ON C.UID = S.UID_SERVER_CONFIG "
    "LEFT JOIN SERVER_CONFIG_VORNMON V ON V.UID = S.UID_SERVER_CONFIG "
    "LEFT JOIN SERVER_CONFIG_QORNEXT Q ON Q.UID = S.UID_SERVER_CONFIG ORDER BY S.NAME"};
const QString ModuleQuery = "SELECT M.UID, M.NAME, M.COMMENT, M.UID_MODULE_TYPE, S.NAME, M.IDENTIFIER, M.USER_NAME, "
                            "M.PASSWORD, M.ICCID, M.PHONE_NUMER, M.ICCID2, M.PHONE_NUMER2, M.MAC_IDENTIFIER, "
                            "M.PROTOCOL FROM MODULE M JOIN SERVER S ON S.UID = M.UID_SERVER ORDER BY M.UID";

// The table text form has no null: an empty text comes back as an empty text.
QJsonArray WithoutNulls(const QJsonArray& rows)
{
    QJsonArray result;
    for (const QJsonValue& value : rows)
    {
        QJsonArray row = value.toArray();
        for (qsizetype i = 0; i < row.size(); ++i)
            if (row[i].isNull())
                row[i] = "";
        result.append(row);
    }
    return result;
}

std::string Text(const QJsonArray& rows)
{
    return QJsonDocument(WithoutNulls(rows)).toJson().toStdString();
}

class TExportImport : public TRegistryFileTest
{
protected:
    void SetUp() override
    {
        TRegistryFileTest::SetUp();
        MaintenanceTexts::Register();
        TLanguageManager::Instance().SetActiveLanguage(MaintenanceTexts::BuiltInLanguageId);
        // A: the older fixture brought up to date by the tool, then the extras.
        ASSERT_TRUE(MakeFile(File(), {"servers-and-modules.sql"}));
        ASSERT_TRUE(Upgrade(File()));
        const TToolResult extras = Sqlite(File(), Extras);
        ASSERT_TRUE(extras.Ok()) << extras.errors.toStdString();
        // B: an empty registry with only its built-in direct server.
        ASSERT_TRUE(MakeFile(B(), {}));
        ASSERT_TRUE(Upgrade(B()));
    }
    static bool Upgrade(const QString& fileName)
    {
        TdmRegistryAccess access(fileName, QString());
        return access.Connect();
    }
    QString B() const { return m_Dir.path() + "/b.mm3"; }
    QString Archive() const { return m_Dir.path() + "/a.mm3ex"; }

    bool Export() { return ExportFrom(File(), Archive()); }
    static bool ExportFrom(const QString& fileName, const QString& archive)
    {
        TdmRegistryAccess access(fileName, QString());
        TdmWizardImportLog log;
        TdmExportImport exporter(access, log, Password);
        return exporter.ExportToFile(archive);
    }
    // Imports into B; the log's lines as "type|text".
    bool Import(const QString& archive, QStringList* lines = nullptr) { return ImportInto(B(), archive, lines); }
    static bool ImportInto(const QString& fileName, const QString& archive, QStringList* lines = nullptr)
    {
        TdmRegistryAccess access(fileName, QString());
        TdmWizardImportLog log;
        TdmExportImport importer(access, log, Password);
        const bool result = importer.ImportFromFile(archive);
        if (lines)
            for (int row = 0; row < log.mdImportLog.RecordCount(); ++row)
                lines->append(log.mdImportLog.ViewText(row, 2) + "|" + log.mdImportLog.ViewText(row, 1));
        return result;
    }
};
} // namespace

// The archive holds the eight table texts in their order, readable by unzip with the password and by
// Python; the module table has its fourteen columns and every module. A target that exists is
// replaced.
TEST_F(TExportImport, ExportWritesTheEightEntries)
{
    ASSERT_TRUE(QFile(Archive()).open(QIODevice::WriteOnly));
    ASSERT_TRUE(Export());
    const TToolResult listing = RunTool("unzip", {"-Z1", Archive()});
    ASSERT_TRUE(listing.Ok()) << listing.errors.toStdString();
    EXPECT_EQ(QString::fromUtf8(listing.output).split('\n', Qt::SkipEmptyParts),
              (QStringList{"Informations.mds", "ServerType.mds", "Server.mds", "ServerConfigCloud.mds",
                           "ServerConfigVornmon.mds", "ServerConfigQorNext.mds", "ModuleType.mds", "Module.mds"}));
    const TToolResult test = RunTool("unzip", {"-t", "-P", QString::fromLatin1(Password), Archive()});
    EXPECT_TRUE(test.Ok()) << test.output.toStdString();

    static const char* script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "lines = z.read('Module.mds', pwd=sys.argv[2].encode()).decode('utf-8-sig').split('\\r\\n')\n"
        "print(lines[0].replace('\\t', ','))\n"
        "print(len([l for l in lines[1:] if l]))\n"
        "server = z.read('Server.mds', pwd=sys.argv[2].encode()).decode('utf-8-sig')\n"
        "print('\\x05' in server and '\\x07' in server)\n";
    const TToolResult python = RunPython(script, {Archive(), QString::fromLatin1(Password)});
    ASSERT_TRUE(python.Ok()) << python.errors.toStdString();
    EXPECT_EQ(python.output, QByteArray("UID,NAME,COMMENT,UID_MODULE_TYPE,UID_SERVER,IDENTIFIER,USER_NAME,PASSWORD,"
                                        "ICCID,PHONE_NUMER,ICCID2,PHONE_NUMER2,MAC_IDENTIFIER,PROTOCOL\n10\nTrue\n"));
}

// Registry A imported into the empty B gives the same servers (configuration, stored passwords, long
// comments) and modules (stored passwords, protocols, YUX identifiers with their group codes). A's
// built-in direct server maps onto B's own. A second import adds nothing.
TEST_F(TExportImport, ImportIntoEmptyRegistryGivesTheSameRegistryOnce)
{
    ASSERT_TRUE(Export());
    QStringList lines;
    ASSERT_TRUE(Import(Archive(), &lines));
    EXPECT_TRUE(lines.contains("3|" + (TImportCounters{8, 1, 10, 0}.SummaryText()))) << lines.join("\n").toStdString();

    const QList<QJsonArray> a = PythonQueries(File(), {ServerQuery.first(), ModuleQuery});
    const QList<QJsonArray> b = PythonQueries(B(), {ServerQuery.first(), ModuleQuery});
    ASSERT_EQ(a.size(), 2);
    ASSERT_EQ(b.size(), 2);
    EXPECT_EQ(Text(b[0]), Text(a[0]));
    EXPECT_EQ(Text(b[1]), Text(a[1]));
    EXPECT_EQ(Column(B(), "SELECT IDENTIFIER FROM MODULE WHERE UID = 'M000000003'"), QStringList{"000777"});
    EXPECT_EQ(Column(B(), "SELECT UID || ':' || IFNULL(PROTOCOL, 'NULL') FROM MODULE WHERE UID IN "
                          "('M000000009', 'M000000010') ORDER BY UID"),
              (QStringList{"M000000009:NULL", "M000000010:1"}));

    const QByteArray before = Dump(B());
    lines.clear();
    ASSERT_TRUE(Import(Archive(), &lines));
    EXPECT_EQ(Dump(B()), before);
    EXPECT_TRUE(lines.contains("3|" + (TImportCounters{0, 9, 0, 10}.SummaryText()))) << lines.join("\n").toStdString();
}

// A server UID that B already uses for another server: the archived server gets a fresh UID and its
// modules follow it.
TEST_F(TExportImport, TakenServerUidGetsAFreshOne)
{
    ASSERT_TRUE(Sqlite(B(), "INSERT INTO SERVER_CONFIG_CLOUD(UID, ADDRESS, PORT) VALUES ('CB00000001', 'b.example', 1);"
                            "INSERT INTO SERVER(UID, NAME, UID_SERVER_TYPE, BUILT_IN, UID_SERVER_CONFIG, COMMENT) "
                            "VALUES ('A000000001', 'B own', 'FCBEFB21ED', 0, 'CB00000001', '');")
                    .Ok());
    ASSERT_TRUE(Export());
    ASSERT_TRUE(Import(Archive()));
    EXPECT_EQ(Column(B(), "SELECT NAME FROM SERVER WHERE UID = 'A000000001'"), QStringList{"B own"});
    const QStringList moved = Column(B(), "SELECT S.UID || '|' || S.NAME FROM MODULE M JOIN SERVER S ON "
                                          "S.UID = M.UID_SERVER WHERE M.UID IN ('M000000001', 'M000000002')");
    ASSERT_EQ(moved.size(), 2);
    EXPECT_EQ(moved[0], moved[1]);
    EXPECT_TRUE(moved[0].endsWith("|YUX one"));
    EXPECT_FALSE(moved[0].startsWith("A000000001"));
}

// Imports that write nothing: a missing archive, a wrong password, and a commit refused because
// another connection reads the file; B stays as it was, and a later import still works (no
// transaction was left open).
TEST_F(TExportImport, FailedImportLeavesRegistryUnchanged)
{
    ASSERT_TRUE(Export());
    const QByteArray before = Dump(B());
    QStringList lines;
    EXPECT_FALSE(Import(m_Dir.path() + "/missing.mm3ex", &lines));
    EXPECT_EQ(lines.size(), 1);
    {
        TdmRegistryAccess access(B(), QString());
        TdmWizardImportLog log;
        TdmExportImport importer(access, log, "Wr0ngWr0ngWr0ngWr0ng");
        EXPECT_FALSE(importer.ImportFromFile(Archive()));
        EXPECT_EQ(importer.mdModules.RecordCount(), 0);
    }
    EXPECT_EQ(Dump(B()), before);

    TLockHolder reader;
    ASSERT_TRUE(reader.Hold(B(), "BEGIN; SELECT count(*) FROM MODULE;"));
    lines.clear();
    EXPECT_FALSE(Import(Archive(), &lines));
    ASSERT_TRUE(reader.Release());
    EXPECT_EQ(Dump(B()), before);
    EXPECT_TRUE(lines.last().startsWith("1|")) << lines.join("\n").toStdString();

    EXPECT_TRUE(Import(Archive()));
    EXPECT_EQ(Column(B(), "SELECT count(*) FROM MODULE"), QStringList{"10"});
}

// A value a list cannot hold (text in an INTEGER column, a port beyond 32 bits) does not cut the
// export short: every entry holds every row of its table, as Python reads the archive.
TEST_F(TExportImport, ExportKeepsEveryRowOfEveryTable)
{
    ASSERT_TRUE(Sqlite(File(), "UPDATE MODULE SET PROTOCOL = 'yux-2' WHERE UID = 'M000000002';"
                               "UPDATE SERVER_CONFIG_VORNMON SET PORT = 5000000000 WHERE UID = 'C000000003';")
                    .Ok());
    ASSERT_TRUE(Export());
    static const char* script = "import sys, zipfile\n"
                                "z = zipfile.ZipFile(sys.argv[1])\n"
                                "for name in sys.argv[3:]:\n"
                                "    text = z.read(name + '.mds', pwd=sys.argv[2].encode()).decode('utf-8-sig')\n"
                                "    print(len([l for l in text.split('\\r\\n')[1:] if l]))\n";
    const QStringList entries{"ServerType",          "Server",     "ServerConfigCloud",
                              "ServerConfigVornmon", "ModuleType", "Module"};
    const TToolResult python = RunPython(script, QStringList{Archive(), QString::fromLatin1(Password)} + entries);
    ASSERT_TRUE(python.Ok()) << python.errors.toStdString();
    QStringList expected;
    for (const char* table :
         {"SERVER_TYPE", "SERVER", "SERVER_CONFIG_CLOUD", "SERVER_CONFIG_VORNMON", "MODULE_TYPE", "MODULE"})
        expected.append(Column(File(), QString("SELECT count(*) FROM %1").arg(table)));
    EXPECT_EQ(QString::fromUtf8(python.output).split('\n', Qt::SkipEmptyParts), expected);
    EXPECT_EQ(expected.last(), "10");
}

// Both programs bring an older registry to one identifier form, whichever connects first: the sqlite3
// program sees each YUX module once, with its group code. A registry upgraded by the main program
// alone and one upgraded by the tool alone take each other's export without adding a module.
TEST_F(TExportImport, BothProgramsKeepOneIdentifierFormAndImportsAddNothing)
{
    const auto connectMain = [](const QString& fileName) {
        TRegistryDatabase registry(fileName);
        return registry.Connect(TRegistryRules::MainProgram);
    };
    const QString yuxModules = "SELECT UID || '=' || IDENTIFIER FROM MODULE WHERE UID_SERVER IN ('A000000001', "
                               "'A000000002') ORDER BY UID";
    for (const bool toolFirst : {false, true})
    {
        SCOPED_TRACE(toolFirst ? "tool first" : "main program first");
        QFile::remove(File());
        ASSERT_TRUE(MakeFile(File(), {"servers-and-modules.sql"}));
        ASSERT_TRUE(toolFirst ? Upgrade(File()) : connectMain(File()));
        ASSERT_TRUE(toolFirst ? connectMain(File()) : Upgrade(File()));
        EXPECT_EQ(Column(File(), yuxModules),
                  (QStringList{"M000000001=05A123", "M000000002=05A456", "M000000003=000777"}));
        EXPECT_EQ(Column(File(), "SELECT count(*) FROM MODULE WHERE IDENTIFIER LIKE '%777'"), QStringList{"1"});
    }

    const QString main = m_Dir.path() + "/main.mm3";
    const QString tool = m_Dir.path() + "/tool.mm3";
    for (const QString& fileName : {main, tool})
        ASSERT_TRUE(MakeFile(fileName, {"servers-and-modules.sql"}));
    ASSERT_TRUE(connectMain(main));
    ASSERT_TRUE(Upgrade(tool));
    const QString modules = "SELECT UID || '|' || UID_SERVER || '|' || IDENTIFIER FROM MODULE ORDER BY UID";
    struct TCase
    {
        QString from;
        QString into;
    };
    for (const TCase& c : {TCase{tool, main}, TCase{main, tool}})
    {
        SCOPED_TRACE(QFileInfo(c.from).fileName().toStdString() + " into " +
                     QFileInfo(c.into).fileName().toStdString());
        const QString archive = c.from + ".mm3ex";
        ASSERT_TRUE(ExportFrom(c.from, archive));
        const QStringList before = Column(c.into, modules);
        ASSERT_TRUE(ImportInto(c.into, archive));
        EXPECT_EQ(Column(c.into, modules), before);
        EXPECT_EQ(Column(c.into, "SELECT IDENTIFIER FROM MODULE WHERE UID_SERVER = 'A000000002'"),
                  QStringList{"000777"});
    }
}
