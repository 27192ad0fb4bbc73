#include "tools/registry/TdmMigration.h"

#include "platform/TLanguageManager.h"
#include "registrydb/RegistryTestSupport.h"
#include "support/QtPrinters.h"
#include "tools/registry/MaintenanceTexts.h"
#include "tools/registry/TdmRegistryAccess.h"
#include "tools/registry/TdmWizardImportLog.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace RegistryTest;

namespace
{
const QByteArray Password = "Mg7Rt2Xc9Lp4Wq6Zn1Bv";

const QByteArray Header = "NAME\tCOMMENT\tICCID\tPHONE_NUMBER\tSERVER_PASSWORD\tADDRESS\tPORT\tIDENTIFIER\tPROTOCOL\t"
                          "VORNMON_SERVER\tVORNMON_PORT\tVORNMON_IDENTIFIER\tVORNAPI_SERVER\tVORNAPI_PORT\t"
                          "VORNAPI_IDENTIFIER\tYUX_SERVER\tYUX_PORT\tYUX_SERVER_PASSWORD\tYUX_IDENTIFIER\t"
                          "DIRECT_IP_ADDRESS\r\n";
// One row per group; servers shared between rows and groups.
const QByteArray Rows =
    // A, protocol 2: YUX relay with a password (group code 05A)
    "Bolt's\tit's here\t8936\t+3612\tAB-12\tyux.example.org\t2101\t123\t2\t\t\t\t\t\t\t\t\t\t\t\r\n"
    // A, protocol 3: VORNMon relay, the identifier is the MAC; C on the same server
    "Shop\t\t\t\t\tvorn.example.org\t2102\t00:11:22:33:44:55\t3\tvorn.example.org\t2102\t66:77:88:99:AA:BB"
    "\t\t\t\t\t\t\t\t\r\n"
    // D: API relay, which the registry already has as a cloud server
    "Api\t\t\t\t\t\t\t\t\t\t\t\tapi.example.org\t443\tAA:BB:CC:DD:EE:FF\t\t\t\t\t\r\n"
    // E: the YUX relay of the first row
    "Yux two\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tyux.example.org\t2101\tAB-12\t456\t\r\n"
    // F: direct connection
    "Direct\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t192.168.1.20\r\n"
    // A, protocol 1: cloud server
    "Cloud\t\t\t\t\tapi.example.org\t443\t777\t1\t\t\t\t\t\t\t\t\t\t\t\r\n"
    // A, protocol 2 on another port: a second YUX relay
    "Other port\t\t\t\tAB-12\tyux.example.org\t2999\t999\t2\t\t\t\t\t\t\t\t\t\t\t\r\n";

class TMigration : public TRegistryFileTest
{
protected:
    void SetUp() override
    {
        TRegistryFileTest::SetUp();
        MaintenanceTexts::Register();
        TLanguageManager::Instance().SetActiveLanguage(MaintenanceTexts::BuiltInLanguageId);
        ASSERT_TRUE(MakeFile(File(), {}));
        {
            TdmRegistryAccess access(File(), QString());
            ASSERT_TRUE(access.Connect());
        }
        ASSERT_TRUE(Sqlite(File(), "INSERT INTO SERVER_CONFIG_CLOUD(UID, ADDRESS, PORT) VALUES "
                                   "('CE00000001', 'api.example.org', 443);"
                                   "INSERT INTO SERVER(UID, NAME, UID_SERVER_TYPE, BUILT_IN, UID_SERVER_CONFIG, "
                                   "COMMENT) VALUES ('E000000001', 'Existing API', 'FCBEFB21ED', 0, 'CE00000001', '');")
                        .Ok());
        m_Access = std::make_unique<TdmRegistryAccess>(File(), QString());
        m_Migration = std::make_unique<TdmMigration>(*m_Access, m_Log, Password, m_Dir.path() + "/brand");
    }
    void TearDown() override
    {
        m_Migration.reset();
        m_Access.reset();
    }

    QString Path(const QString& name) const { return m_Dir.path() + "/" + name; }
    // Files of a folder "in/<name>" packed by the zip program (or 7zz with AES) without folders.
    QString Pack(const QString& name, const QList<std::pair<QString, QByteArray>>& files, bool aes = false,
                 const QByteArray& password = Password)
    {
        const QString folder = Path("in/" + name);
        QDir().mkpath(folder);
        QStringList paths;
        for (const auto& [file, data] : files)
        {
            QFile out(folder + "/" + file);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(data) == data.size());
            paths.append(folder + "/" + file);
        }
        const QString archive = Path(name);
        const TToolResult result =
            aes ? RunTool("7zz",
                          QStringList{"a", "-tzip", "-p" + QString::fromLatin1(password), "-mem=AES256", archive} +
                              paths)
                : RunTool("zip", QStringList{"-j", "-q", "-P", QString::fromLatin1(password), archive} + paths);
        EXPECT_TRUE(result.Ok()) << result.errors.toStdString();
        return archive;
    }
    QString Fixture(bool aes = false)
    {
        return Pack(aes ? "aes.modules2" : "old.modules2",
                    {{"Quarl4.info", "[Info]\n"}, {"modules2.mds", "\xEF\xBB\xBF" + Header + Rows}}, aes);
    }

    // The candidate modules in file order: name|comment|server|identifier|MAC|new.
    QStringList Modules()
    {
        QStringList rows;
        TMemData& modules = m_Migration->mdModules;
        for (modules.First(); !modules.Eof(); modules.Next())
        {
            QString server = modules.FieldByName("UID_SERVER").AsString();
            if (m_Migration->mdServers.Locate("UID", server) && !m_Migration->mdServers.FieldByName("PORT").IsNull())
                server = m_Migration->mdServers.FieldByName("ADDRESS").AsString() + ":" +
                         m_Migration->mdServers.FieldByName("PORT").AsString();
            rows.append(QStringList{modules.FieldByName("NAME").AsString(), modules.FieldByName("COMMENT").AsString(),
                                    server, modules.FieldByName("IDENTIFIER").AsString(),
                                    modules.FieldByName("MAC_IDENTIFIER").AsString(),
                                    modules.FieldByName("IS_NEW").AsBoolean() ? "new" : "known"}
                            .join("|"));
        }
        return rows;
    }
    // The candidate servers by address: address:port|protocol|existing|name of existing ones.
    QStringList Servers()
    {
        QStringList rows;
        TMemData& servers = m_Migration->mdServers;
        for (servers.First(); !servers.Eof(); servers.Next())
        {
            const bool existing = servers.FieldByName("EXISTING").AsBoolean();
            rows.append(servers.FieldByName("ADDRESS").AsString() + ":" + servers.FieldByName("PORT").AsString() + "|" +
                        servers.FieldByName("PROTOCOL").AsString() + "|" +
                        (existing ? "existing|" + servers.FieldByName("NAME").AsString() : "new"));
        }
        return rows;
    }
    QStringList LogLines()
    {
        QStringList lines;
        for (int row = 0; row < m_Log.mdImportLog.RecordCount(); ++row)
            lines.append(m_Log.mdImportLog.ViewText(row, 2) + "|" + m_Log.mdImportLog.ViewText(row, 1));
        return lines;
    }

    TdmWizardImportLog m_Log;
    std::unique_ptr<TdmRegistryAccess> m_Access;
    std::unique_ptr<TdmMigration> m_Migration;
};
} // namespace

// The file packed by zip (traditional encryption) and by 7zz (AES) gives the same candidates: one
// server per address and port, the registry's cloud server and direct server marked existing,
// identifiers with the group code, MACs, apostrophes replaced. The import stores them (checked by
// sqlite3), with the relay password and the module password in stored form; a second run of the
// same file finds every server and module and adds nothing.
TEST_F(TMigration, CandidatesImportAndSecondRunAddsNothing)
{
    const QStringList servers{
        ":|-1|existing|Alapértelmezett", "api.example.org:443|-1|existing|Existing API",
        "vorn.example.org:2102|0|new",   "yux.example.org:2101|1|new",
        "yux.example.org:2999|1|new",
    };
    const QStringList modules{
        "Bolt_s|it_s here|yux.example.org:2101|05A/123||new",
        "Shop||vorn.example.org:2102||00:11:22:33:44:55|new",
        "Shop||vorn.example.org:2102||66:77:88:99:AA:BB|new",
        "Api||api.example.org:443||AA:BB:CC:DD:EE:FF|new",
        "Yux two||yux.example.org:2101|05A/456||new",
        "Direct||C72EBF0F7C|192.168.1.20||new",
        "Cloud||api.example.org:443|777||new",
        "Other port||yux.example.org:2999|05A/999||new",
    };
    for (const bool aes : {false, true})
    {
        SCOPED_TRACE(aes ? "7zz AES" : "zip");
        QString error;
        ASSERT_TRUE(m_Migration->LoadFile(Fixture(aes), &error)) << error.toStdString();
        EXPECT_EQ(m_Migration->ModuleType(), "C65D5A2948");
        EXPECT_EQ(Servers(), servers);
        EXPECT_EQ(Modules(), modules);
    }

    m_Migration->SetModuleType("7E0137426E");
    ASSERT_TRUE(m_Migration->mdModules.Locate("NAME", "Bolt_s"));
    m_Migration->mdModules.Edit();
    m_Migration->mdModules.FieldByName("PASSWORD").SetAsString("secret");
    m_Migration->mdModules.FieldByName("USER_NAME").SetAsString("admin");
    m_Migration->mdModules.Post();
    ASSERT_TRUE(m_Migration->Import());
    EXPECT_EQ(LogLines().last(), "3|" + (TImportCounters{3, 2, 8, 0}.SummaryText()));

    EXPECT_EQ(Column(File(), "SELECT V.ADDRESS || ':' || V.PORT || '|' || V.PROTOCOL || '|' || V.PASSWORD || '|' || "
                             "S.UID_SERVER_TYPE FROM SERVER S JOIN SERVER_CONFIG_VORNMON V ON V.UID = "
                             "S.UID_SERVER_CONFIG ORDER BY V.ADDRESS, V.PORT"),
              (QStringList{"vorn.example.org:2102|0||45B0413608", "yux.example.org:2101|1|AB-12|45B0413608",
                           "yux.example.org:2999|1|AB-12|45B0413608"}));
    EXPECT_EQ(Column(File(), "SELECT M.NAME || '|' || M.IDENTIFIER || '|' || M.MAC_IDENTIFIER || '|' || "
                             "M.UID_MODULE_TYPE || '|' || S.NAME FROM MODULE M JOIN SERVER S ON S.UID = "
                             "M.UID_SERVER WHERE S.UID IN ('C72EBF0F7C', 'E000000001') ORDER BY M.NAME"),
              (QStringList{"Api||AA:BB:CC:DD:EE:FF|7E0137426E|Existing API", "Cloud|777||7E0137426E|Existing API",
                           "Direct|192.168.1.20||7E0137426E|Alapértelmezett"}));
    EXPECT_EQ(Column(File(), "SELECT IDENTIFIER || '|' || USER_NAME || '|' || (PASSWORD <> 'secret' AND "
                             "length(PASSWORD) > 0) || '|' || ICCID || '|' || PHONE_NUMER FROM MODULE WHERE "
                             "NAME = 'Bolt_s'"),
              QStringList{"05A123|admin|1|8936|+3612"});
    EXPECT_EQ(Column(File(), "SELECT count(*) FROM MODULE WHERE NAME <> 'Bolt_s' AND PASSWORD <> ''"),
              QStringList{"0"});

    const QByteArray before = Dump(File());
    ASSERT_TRUE(m_Migration->LoadFile(Fixture()));
    QStringList known = modules;
    for (QString& row : known)
        row.replace("|new", "|known");
    EXPECT_EQ(Modules(), known);
    EXPECT_EQ(Servers().filter("|new"), QStringList{});
    EXPECT_TRUE(m_Migration->Import());
    EXPECT_EQ(Dump(File()), before);
    EXPECT_EQ(LogLines().last(), "3|" + (TImportCounters{0, 5, 0, 8}.SummaryText()));
}

// Files that cannot be used: an error, empty lists, nothing written.
TEST_F(TMigration, HostileFilesAreRefused)
{
    const QByteArray info = "[Info]\n";
    const QByteArray table = Header + Rows;
    // "../" and link entries, made by the zip program from inside a folder.
    QDir().mkpath(Path("in/sub"));
    ASSERT_TRUE(QFile(Path("in/modules2.mds")).open(QIODevice::WriteOnly));
    const TToolResult upward = RunTool(
        "sh", {"-c", "cd '" + Path("in/sub") + "' && zip -q -P '" + Password + "' ../../up.modules2 ../modules2.mds"});
    ASSERT_TRUE(upward.Ok()) << upward.errors.toStdString();
    ASSERT_TRUE(QFile::link("/etc/passwd", Path("in/sub/modules2.mds")));
    const TToolResult link = RunTool("sh", {"-c", "cd '" + Path("in/sub") + "' && zip -q -y -P '" + Password +
                                                      "' ../../link.modules2 modules2.mds"});
    ASSERT_TRUE(link.Ok()) << link.errors.toStdString();
    // A binary table file cut short.
    TMemData content;
    content.AddField("NAME", TFieldType::String, 50);
    content.AddField("DIRECT_IP_ADDRESS", TFieldType::String, 50);
    content.Open();
    content.Append();
    content.FieldByName("NAME").SetAsString("direct");
    content.FieldByName("DIRECT_IP_ADDRESS").SetAsString("10.0.0.1");
    content.Post();
    QByteArray binary = content.SaveToBinary();
    binary.chop(3);
    QFile cut(Path("cut.mmd"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly) && cut.write(binary) == binary.size());
    cut.close();

    QByteArray badPort = table;
    badPort.replace("\t2101\t123\t", "\t21o1\t123\t");
    QByteArray missingColumn = table;
    missingColumn.replace("YUX_PORT\t", "YUX_PORTS\t");

    TInputLimits smallEntries;
    smallEntries.MaxEntrySize = 200;
    const QString archiveNotFound = "A fájl nem található.";
    const QString noTable = "A fájlban nincs modules2.mds bejegyzés.";
    const QString unreadable = "A fájl tartalma nem a várt formájú.";
    struct TCase
    {
        const char* name;
        QString file;
        TInputLimits limits;
        QString message; // the start of the reason the user reads
    };
    const TCase cases[] = {
        // One wrong password in 256 passes the check byte and fails as damaged data.
        {"wrong password",
         Pack("wrong.modules2", {{"Quarl4.info", info}, {"modules2.mds", table}}, false, "Aa1Bb2Cc3Dd4Ee5Ff6Gg"),
         {},
         "Az archívum jelszava hibás"},
        {"entry outside", Path("up.modules2"), {}, noTable},
        {"link entry", Path("link.modules2"), {}, noTable},
        {"oversized entry", Pack("big.modules3", {{"Quarl4.info", info}, {"modules2.mds", table}}), smallEntries,
         "Az archívum egyik bejegyzése túl nagy."},
        {"no modules2.mds", Pack("none.modules", {{"Quarl4.info", info}}), {}, noTable},
        {"bad PORT", Pack("port.modules2", {{"Quarl4.info", info}, {"modules2.mds", badPort}}), {}, unreadable},
        {"missing group column",
         Pack("column.modules2", {{"x.info", info}, {"modules2.mds", missingColumn}}),
         {},
         unreadable},
        {"cut .mmd", Path("cut.mmd"), {}, unreadable},
        {"not a file", Path("nothing.modules2"), {}, archiveNotFound},
    };
    const QByteArray before = Dump(File());
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A good load first, so that lists left from it would show.
        m_Migration->SetInputLimits({});
        ASSERT_TRUE(m_Migration->LoadFile(Fixture()));
        m_Migration->SetInputLimits(c.limits);
        QString error;
        QString message;
        EXPECT_FALSE(m_Migration->LoadFile(c.file, &error, &message));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        EXPECT_FALSE(message.contains(error)) << message.toStdString();
        EXPECT_EQ(m_Migration->mdServers.RecordCount(), 0);
        EXPECT_EQ(m_Migration->mdModules.RecordCount(), 0);
        EXPECT_TRUE(m_Migration->Import());
        EXPECT_EQ(Dump(File()), before);
    }

    // The whole binary table file is read, and its path sets the module type.
    ASSERT_TRUE(content.SaveToBinaryFile(Path("Portix list.mmd")));
    ASSERT_TRUE(m_Migration->LoadFile(Path("Portix list.mmd")));
    EXPECT_EQ(m_Migration->ModuleType(), "7E0137426E");
    EXPECT_EQ(Modules(), QStringList{"direct||C72EBF0F7C|10.0.0.1||new"});
}

// Under the default limits, an older file whose table is past them is refused before its rows are
// built, with the table and the limit named: a binary table file of one-byte rows, a table text of
// many short rows, and a first line of too many column names.
TEST_F(TMigration, FilesPastTheInputLimitsAreRefused)
{
    const TInputLimits defaults;
    const qint64 rows = defaults.MaxRows + 1;

    TMemData content;
    content.AddField("NAME", TFieldType::String, 50);
    content.Open();
    QByteArray binary = content.SaveToBinary();
    binary.chop(4);
    for (int shift = 0; shift < 32; shift += 8)
        binary.append(static_cast<char>((rows >> shift) & 0xFF));
    binary.append(QByteArray(rows, '\0'));
    QFile mmd(Path("many.mmd"));
    ASSERT_TRUE(mmd.open(QIODevice::WriteOnly) && mmd.write(binary) == binary.size());
    mmd.close();

    QByteArray wide = "NAME";
    for (int i = 1; i <= defaults.MaxColumns; ++i)
        wide += "\tC" + QByteArray::number(i);
    wide += "\r\nx\r\n";

    const QString rowLimit = QString("%1 rows, more than the limit of %2").arg(rows).arg(defaults.MaxRows);
    struct TCase
    {
        const char* name;
        QString file;
        QString error;
    };
    const TCase cases[] = {
        {"binary rows", Path("many.mmd"), "The table mdFileContent has " + rowLimit},
        {"text rows",
         Pack("many.modules2",
              {{"Quarl4.info", "[Info]\n"}, {"modules2.mds", Header + QByteArray("x\r\n").repeated(rows)}}),
         "modules2.mds: The table mdFileContent has " + rowLimit},
        {"text columns", Pack("wide.modules2", {{"Quarl4.info", "[Info]\n"}, {"modules2.mds", wide}}),
         QString("modules2.mds: The table mdFileContent has %1 columns, more than the limit of %2")
             .arg(defaults.MaxColumns + 1)
             .arg(defaults.MaxColumns)},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_Migration->LoadFile(Fixture()));
        QString error;
        EXPECT_FALSE(m_Migration->LoadFile(c.file, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(m_Migration->mdFileContent.FieldCount(), 0);
        EXPECT_EQ(m_Migration->mdServers.RecordCount(), 0);
        EXPECT_EQ(m_Migration->mdModules.RecordCount(), 0);
    }
}

// A refused commit (another connection reads the file) rolls back and logs it, with no summary of
// added rows; the file tips list the older files under the brand folder.
TEST_F(TMigration, FailedCommitIsLoggedAndFileTipsAreFound)
{
    ASSERT_TRUE(m_Migration->LoadFile(Fixture()));
    const QByteArray before = Dump(File());
    TLockHolder reader;
    ASSERT_TRUE(reader.Hold(File(), "BEGIN; SELECT count(*) FROM MODULE;"));
    EXPECT_FALSE(m_Migration->Import());
    ASSERT_TRUE(reader.Release());
    EXPECT_EQ(Dump(File()), before);
    EXPECT_TRUE(LogLines().last().startsWith("1|")) << LogLines().join("\n").toStdString();
    EXPECT_EQ(LogLines().filter(LangText("SuccessfulServerAdd")), QStringList{});

    for (const char* name : {"brand/a.modules", "brand/x/.hidden/b.modules3", "brand/c.Modules2", "brand/d.mmd"})
    {
        QDir().mkpath(QFileInfo(Path(name)).absolutePath());
        ASSERT_TRUE(QFile(Path(name)).open(QIODevice::WriteOnly));
    }
    m_Migration->Init();
    QStringList tips;
    for (int row = 0; row < m_Migration->mdFileNameTips.RecordCount(); ++row)
        tips.append(m_Migration->mdFileNameTips.ViewText(row, 0).mid(m_Dir.path().size() + 1));
    tips.sort();
    EXPECT_EQ(tips, (QStringList{"brand/a.modules", "brand/x/.hidden/b.modules3"}));
}

// Every module once: a module that the file lists twice (the same row again, or one YUX module in
// group A and in group E) is added by its first chosen row; the other rows are skipped at import,
// also when the user chose them all, and the file gets no second copy.
TEST_F(TMigration, ModuleListedTwiceIsAddedOnce)
{
    const QByteArray twice =
        // A cloud module on the registry's cloud server
        "Cloud\t\t\t\t\tapi.example.org\t443\t777\t1\t\t\t\t\t\t\t\t\t\t\t\r\n"
        "Cloud again\t\t\t\t\tapi.example.org\t443\t777\t1\t\t\t\t\t\t\t\t\t\t\t\r\n"
        // A YUX module, in group A and in group E
        "Bolt\t\t\t\tAB-12\tyux.example.org\t2101\t123\t2\t\t\t\t\t\t\t\t\t\t\t\r\n"
        "Bolt as E\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tyux.example.org\t2101\tAB-12\t123\t\r\n"
        // A VORNMon module known by its MAC
        "Shop\t\t\t\t\tvorn.example.org\t2102\t00:11:22:33:44:55\t3\t\t\t\t\t\t\t\t\t\t\t\r\n"
        "Shop again\t\t\t\t\tvorn.example.org\t2102\t00:11:22:33:44:55\t3\t\t\t\t\t\t\t\t\t\t\t\r\n"
        // A direct connection
        "Direct\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t192.168.1.20\r\n"
        "Direct again\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t192.168.1.20\r\n";
    const QString file = Pack("twice.modules2", {{"Quarl4.info", "[Info]\n"}, {"modules2.mds", Header + twice}});
    ASSERT_TRUE(m_Migration->LoadFile(file));
    ASSERT_EQ(Modules().filter("|new").size(), 8);

    ASSERT_TRUE(m_Migration->Import());
    EXPECT_EQ(Column(File(), "SELECT M.NAME || '|' || M.IDENTIFIER || '|' || M.MAC_IDENTIFIER FROM MODULE M "
                             "ORDER BY M.NAME"),
              (QStringList{"Bolt|05A123|", "Cloud|777|", "Direct|192.168.1.20|", "Shop||00:11:22:33:44:55"}));
    EXPECT_EQ(LogLines().filter(LangText("SkipModule")),
              (QStringList{
                  "2|" + LangText("SkipModule") + ": Cloud again", "2|" + LangText("SkipModule") + ": Bolt as E",
                  "2|" + LangText("SkipModule") + ": Shop again", "2|" + LangText("SkipModule") + ": Direct again"}));
    EXPECT_EQ(LogLines().last(), "3|" + (TImportCounters{2, 2, 4, 4}.SummaryText()));
}

// What the main program adds to the registry while the wizard shows the candidates is seen by the
// import: a server it added is not added again, and the file's modules of that server are written
// with its UID; a module it added (by identifier, by MAC, or on the direct server) is not added
// again.
TEST_F(TMigration, ServersAndModulesAddedAfterTheLoadAreNotAddedAgain)
{
    ASSERT_TRUE(m_Migration->LoadFile(Fixture()));
    ASSERT_EQ(Servers().filter("|new").size(), 3);
    ASSERT_EQ(Modules().filter("|new").size(), 8);
    // As the main program writes them, through a connection of its own.
    ASSERT_TRUE(Sqlite(File(), "INSERT INTO SERVER_CONFIG_VORNMON(UID, PROTOCOL, ADDRESS, PORT, PASSWORD) VALUES "
                               "('CV00000009', 1, 'yux.example.org', 2101, 'AB-12');"
                               "INSERT INTO SERVER(UID, NAME, UID_SERVER_TYPE, BUILT_IN, UID_SERVER_CONFIG, COMMENT) "
                               "VALUES ('E000000009', 'Yux relay', '45B0413608', 0, 'CV00000009', '');"
                               "INSERT INTO MODULE(UID, NAME, UID_SERVER, IDENTIFIER, MAC_IDENTIFIER) VALUES "
                               "('M000000001', 'Bolt meanwhile', 'E000000009', '05A123', ''),"
                               "('M000000002', 'Cloud meanwhile', 'E000000001', '777', ''),"
                               "('M000000003', 'Api meanwhile', 'E000000001', '', 'AA:BB:CC:DD:EE:FF'),"
                               "('M000000004', 'Direct meanwhile', 'C72EBF0F7C', '192.168.1.20', '');")
                    .Ok());

    ASSERT_TRUE(m_Migration->Import());
    EXPECT_EQ(Column(File(), "SELECT V.ADDRESS || ':' || V.PORT || '|' || count(*) FROM SERVER S JOIN "
                             "SERVER_CONFIG_VORNMON V ON V.UID = S.UID_SERVER_CONFIG GROUP BY V.ADDRESS, V.PORT "
                             "ORDER BY V.ADDRESS, V.PORT"),
              (QStringList{"vorn.example.org:2102|1", "yux.example.org:2101|1", "yux.example.org:2999|1"}));
    EXPECT_EQ(Column(File(), "SELECT NAME || '|' || IDENTIFIER FROM MODULE WHERE UID_SERVER = 'E000000009' "
                             "ORDER BY IDENTIFIER"),
              (QStringList{"Bolt meanwhile|05A123", "Yux two|05A456"}));
    EXPECT_EQ(Column(File(), "SELECT NAME FROM MODULE WHERE UID NOT LIKE 'M00000000_' ORDER BY NAME"),
              (QStringList{"Other port", "Shop", "Shop", "Yux two"}));
    EXPECT_EQ(Column(File(), "SELECT count(*) FROM MODULE WHERE UID_SERVER NOT IN (SELECT UID FROM SERVER)"),
              QStringList{"0"});
    EXPECT_EQ(LogLines().last(), "3|" + (TImportCounters{2, 3, 4, 4}.SummaryText()));
}

// Rows that name one address and port share the candidate server that the first of them made, with
// that row's protocol and relay password, whatever protocol or password the later rows give; each
// module keeps the group code of its own row's password. Direct connections share one row of the
// built-in direct server.
TEST_F(TMigration, FirstRowOfAnAddressAndPortDecidesItsServer)
{
    const QByteArray shared =
        "First\t\t\t\tAB-12\tshared.example.org\t3000\t111\t2\t\t\t\t\t\t\t\t\t\t\t\r\n"
        "Direct\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t10.0.0.1\r\n"
        "Cloud\t\t\t\t\tshared.example.org\t3000\t222\t1\t\t\t\t\t\t\t\t\t\t\t\r\n"
        "Vorn\t\t\t\t\t\t\t\t\tshared.example.org\t3000\t00:11:22:33:44:55\t\t\t\t\t\t\t\t\r\n"
        "Other password\t\t\t\tCD-34\tshared.example.org\t3000\t333\t2\t\t\t\t\t\t\t\t\t\t\t\r\n"
        "Other port\t\t\t\tAB-12\tshared.example.org\t3001\t444\t1\t\t\t\t\t\t\t\t\t\t\t10.0.0.2\r\n";
    const QString file = Pack("shared.modules2", {{"Quarl4.info", "[Info]\n"}, {"modules2.mds", Header + shared}});
    ASSERT_TRUE(m_Migration->LoadFile(file));
    EXPECT_EQ(Servers(), (QStringList{":|-1|existing|Alapértelmezett", "shared.example.org:3000|1|new",
                                      "shared.example.org:3001|-1|new"}));
    ASSERT_TRUE(m_Migration->mdServers.Locate("PORT", 3000));
    EXPECT_EQ(m_Migration->mdServers.FieldByName("PASSWORD").AsString(), "AB-12");
    EXPECT_EQ(
        Modules(),
        (QStringList{"First||shared.example.org:3000|05A/111||new", "Direct||C72EBF0F7C|10.0.0.1||new",
                     "Cloud||shared.example.org:3000|222||new", "Vorn||shared.example.org:3000||00:11:22:33:44:55|new",
                     "Other password||shared.example.org:3000|03C/333||new",
                     "Other port||shared.example.org:3001|444||new", "Other port||C72EBF0F7C|10.0.0.2||new"}));
}

// The modules grid shows each module's server through ServerName: the candidate's name as the user
// last set it, nothing for a UID that is no candidate, and nothing left from an earlier load.
TEST_F(TMigration, ServerNameFollowsTheCandidateServers)
{
    const auto serverNames = [&] {
        QStringList names;
        TMemData& modules = m_Migration->mdModules;
        for (modules.First(); !modules.Eof(); modules.Next())
            names.append(m_Migration->ServerName(modules.FieldByName("UID_SERVER").AsString()).value_or("none"));
        return names;
    };
    ASSERT_TRUE(m_Migration->LoadFile(Fixture()));
    EXPECT_EQ(serverNames().filter("none"), QStringList{});

    // The user names the new servers after their address and port.
    TMemData& servers = m_Migration->mdServers;
    for (servers.First(); !servers.Eof(); servers.Next())
        if (!servers.FieldByName("EXISTING").AsBoolean())
        {
            servers.Edit();
            servers.FieldByName("NAME").SetAsString(servers.FieldByName("ADDRESS").AsString() + ":" +
                                                    servers.FieldByName("PORT").AsString());
            servers.Post();
        }
    EXPECT_EQ(serverNames(),
              (QStringList{"yux.example.org:2101", "vorn.example.org:2102", "vorn.example.org:2102", "Existing API",
                           "yux.example.org:2101", "Alapértelmezett", "Existing API", "yux.example.org:2999"}));
    EXPECT_EQ(m_Migration->ServerName("A000000000"), std::nullopt);

    EXPECT_FALSE(m_Migration->LoadFile(Path("nothing.modules2")));
    EXPECT_EQ(m_Migration->ServerName("E000000001"), std::nullopt);
    ASSERT_TRUE(m_Migration->LoadFile(Fixture()));
    EXPECT_EQ(serverNames().filter(".example.org:"), QStringList{});
    ASSERT_TRUE(servers.Locate("NAME", "Existing API"));
    EXPECT_EQ(m_Migration->ServerName("E000000001"), "Existing API");
}
