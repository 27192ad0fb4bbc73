// Configuration archives: the whole configuration saved to a protected archive and loaded back, the
// archive checked with unzip and Python, archives made by zip and 7zz, the version checks, hostile
// archives, and the round trip from one simulated module into another.

#include "datamodules/ArchiveTestSupport.h"

#include "Common/TBase64Encoder.h"
#include "connection/TConnectionManager.h"
#include "data/TTableWriter.h"
#include "sim/TSimCommandModule.h"
#include "sim/TSimInProcessConnector.h"
#include "sim/TSimModuleVariants.h"
#include "support/ExternalTool.h"
#include "support/FastTimings.h"
#include "support/TempFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

using namespace ArchiveTest;
using namespace StagesTest;

namespace
{
// Tests that the main data module saves the whole configuration into a password-protected zip
// archive and loads it back without harm. The fixture gives each test a temporary folder, a log
// capture and a recorded UI link, with helpers that read an archive's entries or build a new
// archive with the program's password. Tests save sample tables, then edit or rebuild entries,
// load the result and check the load result, the tables, the flags, the user message and the log.
// External tools (unzip, zip, 7zz, Python) check the format both ways. TVariantSession and the
// round-trip fixture connect the data module to simulated modules, so type answers and whole
// module images drive the checks.
QString Password()
{
    return QString::fromLatin1(TSecrets::ArchivePassword());
}

// Every file below the folder (names relative to it), for "nothing written to disk".
QStringList FilesBelow(const QString& folder)
{
    QStringList files;
    // Hidden is included so that dot files count too, NoDotAndDotDot keeps out the "." and ".."
    // entries, and Subdirectories makes the walk recursive, so a file written anywhere below the
    // folder shows up.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // The iteration order depends on the file system, so the list is sorted to let two snapshots
    // compare equal.
    files.sort();
    return files;
}

// The lines of each text that the other lacks.
QString Difference(const QString& a, const QString& b)
{
    // Lines are compared as a set, so a line that occurs twice in one text and once in the other
    // is not reported. All "-" lines come before all "+" lines, whatever their positions were.
    const QStringList linesA = a.split('\n');
    const QStringList linesB = b.split('\n');
    QString text;
    for (const QString& line : linesA)
        if (!linesB.contains(line))
            text += "\n- " + line;
    for (const QString& line : linesB)
        if (!linesA.contains(line))
            text += "\n+ " + line;
    return text;
}

class ConfigurationArchiveTest : public testing::Test
{
protected:
    // An ASSERT in SetUp ends the test before its body runs, so no test writes into a folder that
    // could not be created.
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }

    // Only builds the path inside the temporary folder; no file is created.
    QString Path(const QString& name) const { return temp.filePath(name); }

    // The entries of an archive made by the program, read back with its password.
    QList<TZipEntry> Entries(const QString& fileName)
    {
        // The pattern "*" reads every entry. EXPECT rather than ASSERT lets a failed read return
        // an empty list, which callers then catch with their own ASSERT on the list.
        TZipArchive zip(fileName, TSecrets::ArchivePassword());
        QList<TZipEntry> entries;
        EXPECT_TRUE(zip.Load({"*"}, entries)) << zip.ErrorText().toStdString();
        return entries;
    }
    // An archive of these entries (traditional encryption, the program's password).
    QString Archive(const QString& name, const QList<TZipEntry>& entries)
    {
        // The path is returned even when saving fails, so such a failure shows up both here and in
        // the load that follows.
        TZipArchive zip(Path(name), TSecrets::ArchivePassword());
        EXPECT_TRUE(zip.Save(entries)) << zip.ErrorText().toStdString();
        return Path(name);
    }

    // Supplies the application manager that g_ApplicationManager points to;
    // FailedSaveKeepsTheExistingFile sets that pointer back to it.
    TApplicationFixture app;
    // Holds every logged line; Count(source, text) is used with an empty source to search every
    // line, for example for the password.
    TLogCapture log;
    // Collects the messages shown to the user; most tests expect none.
    TRecordingUiLink ui;
    QTemporaryDir temp;
};

// ---------------------------------------------------------------------------------------------
// Saving

TEST_F(ConfigurationArchiveTest, SavedArchiveOpensWithUnzipAndPythonReadsItsTables)
{
    // The arguments are edition (PRO), Wi-Fi and input count, as VersionCases passes them, so this
    // is the base modem variant with four inputs.
    TArchiveModules m(false, false, 4);
    FillSample(m);
    const QString file = Path("site.cfgk4");
    ASSERT_TRUE(m.dm->SaveCfgToFile(file));
    // The mask 0x7777 keeps every owner, user, group and other bit of the Qt permission flags, so
    // the file must be readable and writable by its owner only, with no execute bit and nothing
    // for group or others.
    EXPECT_EQ(QFileInfo(file).permissions() & 0x7777,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // Ten entries in order, without folders, deflated and encrypted.
    const TToolResult listed = RunTool("unzip", {"-Z1", file});
    ASSERT_TRUE(listed.Ok()) << listed.errors.toStdString();
    EXPECT_EQ(QString::fromUtf8(listed.output).split('\n', Qt::SkipEmptyParts),
              QStringList{"Quarl4_" + QString::number(app.manager->Major()) + "_BASE_MODEM_K4.info"} + EntryNames());
    // The -t switch decompresses every entry with the password and checks its CRC without writing
    // anything.
    const TToolResult tested = RunTool("unzip", {"-t", "-P", Password(), file});
    EXPECT_TRUE(tested.Ok()) << tested.output.toStdString();
    const QString out = Path("out");
    ASSERT_TRUE(RunTool("unzip", {"-q", "-P", Password(), file, "-d", out}).Ok());

    // For each entry the script checks three things: the name holds no folder, the method is
    // deflate (8), and flag bit 0 (encryption) is set. Each extracted file must start with a UTF-8
    // BOM, end with CRLF and hold no bare LF. The script prints the row count as the line count
    // minus the header. For properties it also prints three values and any clear-text PW or PIN
    // display columns, for the permissions the flags that are True, and for the access points
    // whether the WPA clear-text column was saved.
    const TToolResult checked =
        RunPython("import sys, zipfile, os\n"
                  "z = zipfile.ZipFile(sys.argv[1])\n"
                  "for i in z.infolist():\n"
                  "    assert '/' not in i.filename and i.compress_type == 8 and i.flag_bits & 1, i.filename\n"
                  "for name in sorted(os.listdir(sys.argv[2])):\n"
                  "    data = open(os.path.join(sys.argv[2], name), 'rb').read()\n"
                  "    assert data.startswith(b'\\xef\\xbb\\xbf'), name\n"
                  "    text = data.decode('utf-8-sig')\n"
                  "    assert text.endswith('\\r\\n') and '\\n' not in text.replace('\\r\\n', ''), name\n"
                  "    lines = text.split('\\r\\n')[:-1]\n"
                  "    print(name, len(lines) - 1)\n"
                  "    if name == 'properties.mds':\n"
                  "        header = lines[0].split('\\t')\n"
                  "        row = dict(zip(header, lines[1].split('\\t')))\n"
                  "        print(row['IPC1:CFG.NAME'], row['IPC1:CFG.LFQ'], row['ERR:CFG.P1L'])\n"
                  "        print([h for h in header if h.endswith('PW.DISPLAY') or h.endswith('PIN.DISPLAY')])\n"
                  "    if name == 'admin_permissions.mds':\n"
                  "        flags = zip(lines[0].split('\\t'), lines[1].split('\\t'))\n"
                  "        print(sorted(f for f, v in flags if v == 'True'))\n"
                  "    if name == 'aps.mds':\n"
                  "        print('WPA.DISPLAY' in lines[0].split('\\t'))\n",
                  {file, out});
    ASSERT_TRUE(checked.Ok()) << checked.errors.toStdString();
    // The row counts follow the sample: "inputs.mds 4" matches the four inputs. The empty list and
    // the "False" show that no clear-text display column reaches the archive.
    EXPECT_EQ(QString::fromUtf8(checked.output), "Quarl4_" + QString::number(app.manager->Major()) +
                                                     "_BASE_MODEM_K4.info 4\n"
                                                     "admin_permissions.mds 1\n"
                                                     "['IPC', 'SIAID']\n"
                                                     "aps.mds 1\n"
                                                     "False\n"
                                                     "inevents.mds 2\n"
                                                     "inputs.mds 4\n"
                                                     "properties.mds 1\n"
                                                     "Központ – ő 中心 90500 11700\n"
                                                     "[]\n"
                                                     "serviceevents.mds 2\n"
                                                     "shemas.mds 3\n"
                                                     "uevcfg.mds 2\n"
                                                     "voicecaptions.mds 15\n");
    // The archive password must never appear in any logged line.
    EXPECT_EQ(log.Count("", Password()), 0);
}

TEST_F(ConfigurationArchiveTest, IdentificationNamesEditionVariantAndInputs)
{
    // PRO, Wi-Fi and six inputs: each part of the variant appears in the identification file's
    // name.
    TArchiveModules m(true, true, 6);
    ASSERT_TRUE(m.dm->SaveCfgToFile(Path("a.cfgk6")));
    const QList<TZipEntry> entries = Entries(Path("a.cfgk6"));
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries[0].Name, "Quarl4_" + QString::number(app.manager->Major()) + "_PRO_WIFI_K6.info");
    // The creator read back from the identification data must be the program's own file name in
    // upper case.
    EXPECT_EQ(TApplicationManager::IdentificationFileCreator(entries[0].Data), Folders::ProgramFileName().toUpper());
}

// A save that fails leaves the file that was there; the result is false.
TEST_F(ConfigurationArchiveTest, FailedSaveKeepsTheExistingFile)
{
    TArchiveModules m(false, false, 4);
    const QString file = Path("keep.cfgk4");
    {
        // The scope closes the file before the save tries to replace it.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous archive");
    }
    // Returns an empty array when the file cannot be opened, so a missing file never equals the
    // old content.
    auto content = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Without the program's identity the identification file cannot be made: nothing is written.
    g_ApplicationManager = nullptr;
    // The pointer is set back on the next line whether or not this expectation fails, because
    // EXPECT does not return, so later steps still have the manager.
    EXPECT_FALSE(m.dm->SaveCfgToFile(file));
    g_ApplicationManager = app.manager.get();
    EXPECT_EQ(content(), "previous archive");
    // Each failed save logs one line that names the target file.
    EXPECT_EQ(log.Count("SaveCfgToFile (dmMain)", "File name = " + file), 1);
    // The target's folder is missing, or a folder stands in the target's place.
    EXPECT_FALSE(m.dm->SaveCfgToFile(Path("missing/folder/x.cfgk4")));
    QDir().mkpath(Path("dir.cfgk4"));
    EXPECT_FALSE(m.dm->SaveCfgToFile(Path("dir.cfgk4")));
    // The folder in the target's place is neither removed nor replaced.
    EXPECT_TRUE(QFileInfo(Path("dir.cfgk4")).isDir());
    // The prefix "File name = " matches all three failed saves so far: no identity, missing folder
    // and folder in place.
    EXPECT_EQ(log.Count("SaveCfgToFile (dmMain)", "File name = "), 3);
    ASSERT_TRUE(m.dm->SaveCfgToFile(file));
    // "PK" starts every zip local file header, so the old text has been replaced by an archive.
    EXPECT_TRUE(content().startsWith("PK"));
    // Only these two names remain below the folder, so neither save left a temporary or partial
    // file behind.
    EXPECT_EQ(FilesBelow(temp.path()), (QStringList{"dir.cfgk4", "keep.cfgk4"}));
}

// A table whose data module is not part of the program is left out, and its entry is passed over.
TEST_F(ConfigurationArchiveTest, UnregisteredTableIsLeftOutAndPassedOver)
{
    TArchiveModules m(false, false, 4);
    FillSample(m);
    ASSERT_TRUE(m.dm->SaveCfgToFile(Path("full.cfgk4")));
    // Registering the table with an empty stage drops it from the program, so the next save must
    // leave its entry out.
    m.dm->RegisterTableStage(TConfigTable::UevCfg, {});
    ASSERT_TRUE(m.dm->SaveCfgToFile(Path("part.cfgk4")));
    QStringList names;
    for (const TZipEntry& entry : Entries(Path("part.cfgk4")))
        names << entry.Name;
    EXPECT_FALSE(names.contains("uevcfg.mds"));
    // Ten entries less the dropped table.
    EXPECT_EQ(names.size(), 9);

    TArchiveModules fresh(false, false, 4);
    // The full archive still holds uevcfg.mds; the load must succeed, leave the table empty and
    // log once that the entry was passed over.
    fresh.dm->RegisterTableStage(TConfigTable::UevCfg, {});
    EXPECT_EQ(fresh.dm->LoadCfgFromFile(Path("full.cfgk4")), lrSuccessful);
    EXPECT_EQ(fresh.UevCfg().RecordCount(), 0);
    EXPECT_EQ(log.Count("LoadCfgFromFile (dmMain)", "uevcfg.mds passed over"), 1);
}

// ---------------------------------------------------------------------------------------------
// Loading

TEST_F(ConfigurationArchiveTest, LoadGivesEveryTableItsSavedRowsAndDerivesTheClearTexts)
{
    TArchiveModules m(false, false, 4);
    FillSample(m);
    ASSERT_TRUE(m.dm->SaveCfgToFile(Path("a.cfgk4")));

    TArchiveModules fresh(false, false, 4);
    // Set before the load to show that the connected module's address is kept rather than taken
    // from the archive.
    fresh.Property("DEV:UCFG.MAC", "AA:BB:CC:DD:EE:FF");
    // The default is read before the load, because the load should leave this value at its new-row
    // default rather than take the archive's.
    const int defaultNws = fresh.dm->mdModuleProperties.FieldByName("MDM1:CFG.NWS").AsInteger();
    EXPECT_EQ(fresh.dm->LoadCfgFromFile(Path("a.cfgk4")), lrSuccessful);
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(" | ").toStdString();
    // After a load both settings are on and both phases are over, so the next write can send the
    // loaded configuration to the module.
    EXPECT_TRUE(fresh.dm->Setting("IMPORT").AsBoolean());
    EXPECT_TRUE(fresh.dm->Setting("ENABLE_WRITE").AsBoolean());
    EXPECT_FALSE(fresh.dm->Importing());
    EXPECT_FALSE(fresh.dm->InitPhase());

    // Each triple is a table's name, its source table and its counterpart in the fresh modules;
    // every table must match its source.
    for (const auto& [name, table, freshTable] : TableTriples(m, fresh))
        EXPECT_EQ(ComparableText(name, *freshTable), ComparableText(name, *table)) << name.toStdString();
    EXPECT_EQ(PropertyTexts(*fresh.dm), PropertyTexts(*m.dm));
    // Every value as saved: no pair rule ran a value back from its rounded companion.
    TMemData& p = fresh.dm->mdModuleProperties;
    EXPECT_EQ(p.FieldByName("IPC1:CFG.LFQ").AsInteger(), 90500);
    EXPECT_EQ(p.FieldByName("ERR:CFG.P1L").AsInteger(), 11700);
    EXPECT_EQ(p.FieldByName("IPC1:CFG.NAME").AsString(), "Központ – ő 中心");
    // The connected module's address stays, the network selection takes its new-row default.
    EXPECT_EQ(p.FieldByName("DEV:UCFG.MAC").AsString(), "AA:BB:CC:DD:EE:FF");
    EXPECT_EQ(p.FieldByName("MDM1:CFG.NWS").AsInteger(), defaultNws);
    // Voice files are not part of an archive.
    EXPECT_EQ(p.FieldByName("GVOICE:CFG.NVM").AsInteger(), 0);
    // The clear texts are derived again from the encrypted fields.
    EXPECT_EQ(p.FieldByName("APPID1:CFG.PW.DISPLAY").AsString(), "Titok-1");
    EXPECT_EQ(p.FieldByName("APPID1:CFG.PW").AsString(),
              m.dm->mdModuleProperties.FieldByName("APPID1:CFG.PW").AsString());
    // The PIN's clear text is derived again too, not only the password's.
    EXPECT_EQ(p.FieldByName("GPRS:APN1.PIN.DISPLAY").AsString(), "1234");
    // Neither the derived clear text nor the archive password may reach the log.
    EXPECT_EQ(log.Count("", "Titok-1"), 0);
    EXPECT_EQ(log.Count("", Password()), 0);
}

// The event tables read the import flag while their rows fill: the relay programs and the service
// events' codes are not worked out again from the loaded mode words and types.
TEST_F(ConfigurationArchiveTest, ImportingHoldsForTheWholeLoad)
{
    TArchiveModules m(false, false, 4);
    FillSample(m);
    ASSERT_TRUE(m.dm->SaveCfgToFile(Path("a.cfgk4")));
    TArchiveModules fresh(false, false, 4);
    QList<bool> seen;
    // Wraps the change handler of one field in each event table. The wrapper records whether both
    // Importing and InitPhase held when the field changed, then calls the handler it replaced.
    for (auto [table, field] : {std::pair{&fresh.InEvents(), "RP1"}, std::pair{&fresh.ServiceEvents(), "ETYPE"}})
    {
        TMemField& f = table->FieldByName(field);
        // The old handler is moved into the capture before the new lambda is assigned, so the
        // chain keeps the original rule.
        f.OnChange = [&seen, &fresh, rule = std::move(f.OnChange)](TMemField& changed) {
            seen << (fresh.dm->Importing() && fresh.dm->InitPhase());
            if (rule)
                rule(changed);
        };
    }
    EXPECT_EQ(fresh.dm->LoadCfgFromFile(Path("a.cfgk4")), lrSuccessful);
    // A non-empty list proves the fields changed during the load, so the next check is not passed
    // by default.
    EXPECT_FALSE(seen.isEmpty());
    EXPECT_FALSE(seen.contains(false));
    EXPECT_FALSE(fresh.dm->Importing());
    // Every loaded row of the three event tables has STATUS ssNone, so none of them is marked as
    // changed by the load itself.
    for (TMemData* table : {&fresh.InEvents(), &fresh.ServiceEvents(), &fresh.UevCfg()})
        for (table->First(); !table->Eof(); table->Next())
            EXPECT_EQ(table->FieldByName("STATUS").AsInteger(), ssNone) << table->Name().toStdString();
    // The supply failure's own codes, not those its type would give.
    TMemData& service = fresh.ServiceEvents();
    // The UID picks out the supply failure's row from the sample.
    ASSERT_TRUE(service.Locate("UID", "D4E5F6A7B8"));
    EXPECT_EQ(service.FieldByName("CCODE").AsString(), "399");
    EXPECT_EQ(service.FieldByName("CZONE").AsString(), "012");
}

// Loaded access points are new to the module and their key in clear comes from the stored one; the
// permission flags show the loaded permissions, not those the tables held before.
TEST_F(ConfigurationArchiveTest, AccessPointsAndPermissionFlagsFollowTheLoad)
{
    TArchiveModules m(false, true, 4);
    FillSample(m);
    ASSERT_TRUE(m.dm->SaveCfgToFile(Path("wifi.cfgk4")));

    TArchiveModules fresh(false, true, 4);
    // An access point already known to the module before the load; after the load it must be gone.
    fresh.wifi->RefreshFrom("<0><1><Régi><><0><0><><><><><>\r");
    // A permission row for the APN1 PIN; the check below shows that its flag PIN1 is on before the
    // load.
    fresh.permissions->RefreshFrom("<0><b1b8a87e><,GPRS:APN1.PIN,>\r");
    TMemData& flags = fresh.PermissionFlags();
    ASSERT_TRUE(flags.FieldByName("PIN1").AsBoolean());
    EXPECT_EQ(fresh.dm->LoadCfgFromFile(Path("wifi.cfgk4")), lrSuccessful);
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(" | ").toStdString();

    // After the load, only the flags saved in the sample (SIAID and IPC) are on. PIN1, on before
    // the load, is now off.
    for (const TdmAdminPermissions::TPermission& permission : TdmAdminPermissions::Permissions)
        EXPECT_EQ(flags.FieldByName(permission.Flag).AsBoolean(),
                  QString(permission.Flag) == "SIAID" || QString(permission.Flag) == "IPC")
            << permission.Flag;

    TMemData& aps = fresh.APs();
    ASSERT_EQ(aps.RecordCount(), 1);
    aps.First();
    EXPECT_EQ(aps.FieldByName("SSID").AsString(), "Otthon ✓");
    EXPECT_EQ(aps.FieldByName("SSID.BACKUP").AsString(), "Otthon ✓");
    EXPECT_EQ(aps.FieldByName("WPA.DISPLAY").AsString(), "kitchen door");
    // The loaded access point is new to the module, so the next write adds it rather than changing
    // a row.
    EXPECT_EQ(aps.FieldByName("STATUS").AsInteger(), ssNew);
    EXPECT_EQ(aps.FieldByName("DNS1").AsString(), "1.1.1.1");
    // The import write adds it; emptied before the write, it is not sent at all.
    const TTableChanges changes = TableWriter::Build(aps, "SSID.BACKUP", wmAll, true);
    ASSERT_EQ(changes.Lines.size(), 1);
    EXPECT_TRUE(changes.Lines[0].startsWith("ADD")) << changes.Lines[0].toStdString();
    EXPECT_TRUE(changes.Lines[0].contains("<ssid=Otthon ✓>")) << changes.Lines[0].toStdString();
    aps.Edit();
    // Emptying the SSID's display field turns the row to ssSkip, and then the write sends nothing.
    aps.FieldByName("SSID.DISPLAY").SetAsString("");
    aps.Post();
    EXPECT_EQ(aps.FieldByName("STATUS").AsInteger(), ssSkip);
    EXPECT_TRUE(TableWriter::Build(aps, "SSID.BACKUP", wmAll, true).Lines.isEmpty());

    // An archive without access points leaves the unnamed row to type one into.
    QList<TZipEntry> entries = Entries(Path("wifi.cfgk4"));
    // Keeps only the header line: indexOf finds the first CRLF, and +2 keeps the CRLF itself. For
    // a header of 30 bytes before the CRLF, left(32) keeps the header with its line end.
    for (TZipEntry& entry : entries)
        if (entry.Name == "aps.mds")
            entry.Data = entry.Data.left(entry.Data.indexOf("\r\n") + 2);
    TArchiveModules empty(false, true, 4);
    EXPECT_EQ(empty.dm->LoadCfgFromFile(Archive("noaps.cfgk4", entries)), lrSuccessful);
    // The table still shows one unnamed row, marked ssSkip so that it is not written.
    ASSERT_EQ(empty.APs().RecordCount(), 1);
    EXPECT_EQ(empty.APs().FieldByName("SSID").AsString(), "");
    EXPECT_EQ(empty.APs().FieldByName("STATUS").AsInteger(), ssSkip);
}

// The admin permissions travel as their flag row: saved as the flags, and loaded by ticking them, so
// every flag that is on adds its own row as new and the rows held before go. An archive that holds the
// permission rows themselves (STATUS, UID, LIST) loads them as they were saved.
TEST_F(ConfigurationArchiveTest, AdminPermissionsTravelAsTheirFlagRow)
{
    TArchiveModules source(false, false, 4);
    // Builds the flags text that the next expectation compares byte for byte: a BOM, the eight
    // flag names and one True/False row.
    FillSample(source); // the module's rows "7f816ba0" (SIAID) and "144cad34" (IPC)
    ASSERT_TRUE(source.dm->SaveCfgToFile(Path("source.cfgk4")));
    const QList<TZipEntry> saved = Entries(Path("source.cfgk4"));
    const QByteArray savedFlags = TZipArchive::Find(saved, "admin_permissions.mds")->Data;
    EXPECT_EQ(savedFlags, QByteArray("\xEF\xBB\xBFPIN1\tAPN1\tICCL\tUC\tSIAID\tSID\tDID\tIPC\r\n"
                                     "False\tFalse\tFalse\tFalse\tTrue\tFalse\tFalse\tTrue\r\n"));

    // The rows as the program wrote them into archives before: one as read, one of an identifier no
    // flag stands for, one ticked and not yet written.
    TArchiveModules earlier(false, false, 4);
    // Reply builds a module answer from these rows. One row is for an identifier that no flag
    // stands for.
    earlier.permissions->RefreshFrom(Reply({"<0><7f816ba0><,IPC:CFG.SIAID,>", "<1><00000000><,X:Y,>"}));
    // Ticking DID adds its row to the permissions table before any write.
    earlier.PermissionFlags().FieldByName("DID").SetAsBoolean(true);
    // The table text of the rows themselves, with STATUS, UID and LIST columns, stands in for an
    // archive from before flag rows were used.
    const QByteArray rowsText = TableText(earlier.Permissions());
    ASSERT_TRUE(rowsText.startsWith("\xEF\xBB\xBFSTATUS\tUID\tLIST\r\n")) << rowsText.constData();

    struct TCase
    {
        const char* what;
        QByteArray entry;
        QStringList rows; // "UID:STATUS:LIST"
        QStringList flags;
    };
    // Each case gives the admin_permissions.mds entry, the rows expected after loading it and the
    // flags expected on. Lowercase "true" counts as on, and an empty value counts as off.
    const TCase cases[] = {
        {"as saved",
         savedFlags,
         {"7f816ba0:1:,IPC:CFG.SIAID,", "144cad34:1:,IPC1:CFG,IPC2:CFG,IPC3:CFG,IPC4:CFG,"},
         {"SIAID", "IPC"}},
        {"written by hand: some flags, in another order and case",
         "\xEF\xBB\xBF"
         "DID\tPIN1\tIPC\r\nTrue\ttrue\tFalse\r\n",
         {"b1b8a87e:1:,GPRS:APN1.PIN,", "7e41cca9:1:,IPC:CFG.DID,"},
         {"PIN1", "DID"}},
        {"no flag on", "\xEF\xBB\xBFPIN1\tIPC\r\nFalse\t\r\n", {}, {}},
        {"rows of an earlier archive",
         rowsText,
         {"7f816ba0:0:,IPC:CFG.SIAID,", "00000000:0:,X:Y,", "7e41cca9:1:,IPC:CFG.DID,"},
         {"SIAID", "DID"}},
    };
    // Each case loads into a fresh target. The log is cleared so that the "not found" count covers
    // this case only.
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.Clear();
        QList<TZipEntry> entries = saved;
        for (TZipEntry& entry : entries)
            if (entry.Name == "admin_permissions.mds")
                entry.Data = c.entry;
        const QString file = Archive("permissions.cfgk4", entries);

        // The connected module's own permission goes with the rest of its tables.
        TArchiveModules target(false, false, 4);
        // The target's own permission row (e3c46262) appears in no case's expected rows, so every
        // load drops it.
        target.permissions->RefreshFrom(Reply({"<0><e3c46262><,GPRS:APN1.ICCL,>"}));
        ASSERT_EQ(target.dm->LoadCfgFromFile(file), lrSuccessful);
        EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(" | ").toStdString();
        EXPECT_EQ(log.Count("", "not found in mdAdminPermissions"), 0);
        auto rowsOf = [](TMemData& table) {
            QStringList found;
            for (table.First(); !table.Eof(); table.Next())
                found << table.FieldByName("UID").AsString() + ":" + table.FieldByName("STATUS").AsString() + ":" +
                             table.FieldByName("LIST").AsString();
            return found;
        };
        auto flagsOf = [](TMemData& flags) {
            QStringList on;
            for (const TdmAdminPermissions::TPermission& permission : TdmAdminPermissions::Permissions)
                if (flags.FieldByName(permission.Flag).AsBoolean())
                    on << permission.Flag;
            return on;
        };
        EXPECT_EQ(rowsOf(target.Permissions()), c.rows);
        EXPECT_EQ(flagsOf(target.PermissionFlags()), c.flags);
        // The import write adds every row.
        const TTableChanges changes = TableWriter::Build(target.Permissions(), "UID", wmAll, true);
        EXPECT_FALSE(changes.Refused);
        EXPECT_EQ(changes.Lines.size(), c.rows.size());
        for (const QString& line : changes.Lines)
            EXPECT_TRUE(line.startsWith("ADD")) << line.toStdString();

        // Saved again and loaded elsewhere: the same flags, each with its row.
        ASSERT_TRUE(target.dm->SaveCfgToFile(Path("again.cfgk4")));
        TArchiveModules again(false, false, 4);
        ASSERT_EQ(again.dm->LoadCfgFromFile(Path("again.cfgk4")), lrSuccessful);
        EXPECT_EQ(flagsOf(again.PermissionFlags()), c.flags);
        // Builds the rows expected after saving again: the flags carry only known identifiers, so
        // the 00000000 row is lost. Every row comes back with status 1 whatever status it had
        // before.
        QStringList known;
        for (const QString& row : c.rows)
            if (!row.startsWith("00000000"))
                known << row.section(':', 0, 0) + ":1:" + row.section(':', 2);
        // Both lists are sorted because the rows created from flags need not keep the order of the
        // loaded rows.
        QStringList againRows = rowsOf(again.Permissions());
        againRows.sort();
        known.sort();
        EXPECT_EQ(againRows, known);
    }
}

// Archives made by other tools, one with AES-256, load the same.
TEST_F(ConfigurationArchiveTest, ArchivesOfZipAnd7zzLoadTheSame)
{
    TArchiveModules m(false, false, 4);
    FillSample(m);
    ASSERT_TRUE(m.dm->SaveCfgToFile(Path("own.cfgk4")));
    const QString files = Path("files");
    QDir().mkpath(files);
    QStringList paths;
    for (const TZipEntry& entry : Entries(Path("own.cfgk4")))
    {
        // Each entry is written as its own file under its entry name, so the tools archive the
        // same names and bytes.
        QFile f(files + "/" + entry.Name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(entry.Data);
        paths << f.fileName();
    }
    // -j stores bare file names without folders, and -P sets the password for traditional zip
    // encryption.
    const TToolResult zipped = RunTool("zip", QStringList{"-q", "-j", "-P", Password(), Path("zip.cfgk4")} + paths);
    ASSERT_TRUE(zipped.Ok()) << zipped.errors.toStdString();
    const TToolResult aes =
        RunTool("7zz", QStringList{"a", "-bd", "-tzip", "-mem=AES256", "-p" + Password(), Path("aes.zip")} + paths);
    ASSERT_TRUE(aes.Ok()) << aes.output.toStdString();

    TArchiveModules own(false, false, 4);
    // Loading the program's own archive gives the tables that both foreign archives must match.
    ASSERT_EQ(own.dm->LoadCfgFromFile(Path("own.cfgk4")), lrSuccessful);
    for (const QString& archive : {Path("zip.cfgk4"), Path("aes.zip")})
    {
        SCOPED_TRACE(archive.toStdString());
        TArchiveModules other(false, false, 4);
        ASSERT_EQ(other.dm->LoadCfgFromFile(archive), lrSuccessful);
        for (const auto& [name, table, otherTable] : TableTriples(own, other))
            EXPECT_EQ(TableText(*otherTable), TableText(*table)) << name.toStdString();
    }
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(" | ").toStdString();
}

// The identification file decides whether the archive fits the connected module.
TEST_F(ConfigurationArchiveTest, VersionCases)
{
    TArchiveModules source(false, false, 4);
    FillSample(source);
    ASSERT_TRUE(source.dm->SaveCfgToFile(Path("base.cfgk4")));
    const QList<TZipEntry> base = Entries(Path("base.cfgk4"));
    // One identification file and nine tables; the case loop below depends on this order.
    ASSERT_EQ(base.size(), 10);
    const QString major = QString::number(app.manager->Major());
    const QString other = QString::number(app.manager->Major() + 1);
    const QByteArray ownCreator = "\xEF\xBB\xBF"
                                  "exe name: Quarl4Kandros\r\nexe version: 6.2.0.11\r\n";
    const QByteArray foreignCreator = "\xEF\xBB\xBF"
                                      "exe name: Something.exe\r\n";

    struct TCase
    {
        const char* what;
        // Target variant: edition, Wi-Fi and input count of the modules that load the archive.
        QString info; // empty: no identification file
        QByteArray infoData;
        bool pro;
        bool wifi;
        int inputs;
        // The inputs.mds row count comes from this field, independent of the identification file's
        // name, so the name and the rows can disagree.
        int inputRows; // rows of inputs.mds; -1 without the entry
        TLoadCfgFromFileResult expected;
    };
    // For example, "other major" names the next major version and gives lrDifferentVersion, yet
    // still loads. "creator line only" has a foreign name prefix but the program's creator line,
    // and loads as lrSuccessful.
    const TCase cases[] = {
        {"same", "Quarl4_" + major + "_BASE_MODEM_K4.info", ownCreator, false, false, 4, 4, lrSuccessful},
        {"base into PRO", "Quarl4_" + major + "_BASE_MODEM_K4.info", ownCreator, true, false, 4, 4, lrSuccessful},
        {"PRO into base", "Quarl4_" + major + "_PRO_MODEM_K4.info", ownCreator, false, false, 4, 4, lrIncorrectVersion},
        {"Wi-Fi into modem", "Quarl4_" + major + "_BASE_WIFI_K4.info", ownCreator, false, false, 4, 4,
         lrIncorrectVersion},
        {"modem into Wi-Fi", "Quarl4_" + major + "_BASE_MODEM_K4.info", ownCreator, false, true, 4, 4,
         lrIncorrectVersion},
        {"K6 into 4 inputs", "Quarl4_" + major + "_BASE_MODEM_K6.info", ownCreator, false, false, 4, 6,
         lrIncorrectVersion},
        {"K6 into 6 inputs", "Quarl4_" + major + "_BASE_MODEM_K6.info", ownCreator, false, false, 6, 6, lrSuccessful},
        {"other major", "Quarl4_" + other + "_BASE_MODEM_K4.info", ownCreator, false, false, 4, 4, lrDifferentVersion},
        {"four name parts", "Quarl4_" + major + "_BASE_MODEM.info", ownCreator, false, false, 4, 4, lrIncorrectVersion},
        {"creator line only", "Export_" + major + "_BASE_MODEM_K4.info", ownCreator, false, false, 4, 4, lrSuccessful},
        {"foreign name and creator", "Export_" + major + "_BASE_MODEM_K4.info", foreignCreator, false, false, 4, 4,
         lrIncorrectVersion},
        {"no identification, right inputs", "", {}, false, false, 4, 4, lrUnknownVersion},
        {"no identification, wrong inputs", "", {}, false, false, 4, 6, lrIncorrectVersion},
        {"no identification, 6 inputs", "", {}, false, false, 6, 6, lrUnknownVersion},
        {"no identification nor inputs, module's rows fit", "", {}, false, false, 4, -1, lrUnknownVersion},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        QList<TZipEntry> entries;
        if (!c.info.isEmpty())
            entries.append({c.info, c.infoData});
        // Starts at 1 to skip base[0], the identification file, which is replaced by the case's
        // own one or left out.
        for (qsizetype i = 1; i < base.size(); ++i)
            if (base[i].Name != "inputs.mds")
                entries.append(base[i]);
            else if (c.inputRows >= 0)
                entries.append({"inputs.mds", InputsText(c.inputRows)});
        const QString file = Archive("case.cfgk4", entries);

        TArchiveModules target(c.pro, c.wifi, c.inputs);
        // Every target's inputs table is set to four rows, whatever the variant's input count.
        target.inputs->ConfigureInputs(4);
        const QByteArray before = Fingerprint(target);
        EXPECT_EQ(target.dm->LoadCfgFromFile(file), c.expected);
        EXPECT_FALSE(target.dm->InitPhase());
        if (c.expected == lrIncorrectVersion)
        {
            // An incorrect version must leave every table as it was and the import flag off.
            EXPECT_TRUE(Fingerprint(target) == before);
            EXPECT_FALSE(target.dm->Setting("IMPORT").AsBoolean());
        }
        else
        {
            // Every other result, including lrDifferentVersion and lrUnknownVersion, loads the
            // data: the sample value and both input events arrive.
            EXPECT_TRUE(target.dm->Setting("IMPORT").AsBoolean());
            EXPECT_EQ(target.dm->mdModuleProperties.FieldByName("IPC1:CFG.LFQ").AsInteger(), 90500);
            EXPECT_EQ(target.InEvents().RecordCount(), 2);
        }
    }
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(" | ").toStdString();
}

// The main data module connected to a simulated module of one variant: edition, link and inputs
// come from the module's type answer through the connection manager.
class TVariantSession
{
public:
    // The variant and major version set the simulated module's type answer, and the two password
    // hashes set what it accepts.
    TVariantSession(const TSimModuleVariant& variant, unsigned major)
    {
        module->SetModuleType(SimModuleType(variant, major));
        module->SetPasswords(THasherMD5::HashMD5("super secret"), THasherMD5::HashMD5("admin secret"));
        // The connector factory captures this and the module, so each connection opens an
        // in-process link to the same simulated module. This is one reason copying is deleted
        // below.
        manager = std::make_unique<TConnectionManager>(
            [this](TConnectionMode) -> std::shared_ptr<TConnector> {
                return std::make_shared<TSimInProcessConnector>(module);
            },
            FastManagerTiming(), [major] { return major; });
        manager->SetMainDataModule(m.dm.get());
        // The connection manager is reached through this global while the session lives; the
        // destructor clears it after the manager is gone.
        g_ConnectionManager = manager.get();
        manager->Resume();
    }
    ~TVariantSession()
    {
        // DoBeforeDestroy runs while the manager still exists, before it is destroyed and before
        // the global is cleared.
        manager->DoBeforeDestroy();
        manager.reset();
        g_ConnectionManager = nullptr;
    }
    TVariantSession(const TVariantSession&) = delete;
    TVariantSession& operator=(const TVariantSession&) = delete;

    // Connects as the main window does and waits until the after-connect sequence is over.
    [[nodiscard]] bool Connect()
    {
        // A connection can start only when the manager has a connector and a data slot.
        if (!PumpUntil([&] { return manager->Connector() && manager->DataSlot(); }))
            return false;
        // The connection manager's program events are recorded from here on.
        m.dm->Localize();
        // The ReConnected count is taken before connecting, so the wait below needs a new event
        // rather than an older one.
        const int connected = Events().count(LangText("ReConnected"));
        m.dm->DoBeforeConnect();
        // The hash matches the password set on the simulated module in the constructor.
        manager->Connect(THasherMD5::HashMD5("super secret"), {}, m.dm->ConnectSettings());
        // First waits for the new connect event, then for the after-connect sequence to end with
        // no request still waiting.
        return PumpUntil([&] { return Events().count(LangText("ReConnected")) > connected; }) &&
               PumpUntil([&] { return !manager->Connecting() && !manager->DataSlot()->WaitingRequest(); });
    }
    QStringList Events()
    {
        QStringList events;
        TMemData& table = m.dm->mdKandrosEvents;
        table.CheckBrowseMode();
        for (table.First(); !table.Eof(); table.Next())
            events << table.FieldByName("EVENT").AsString();
        return events;
    }

    // Built with its defaults; the edition, link and inputs come from the module's type answer
    // after Connect.
    TArchiveModules m;
    std::shared_ptr<TSimCommandModule> module = std::make_shared<TSimCommandModule>();
    std::unique_ptr<TConnectionManager> manager;
};

// The variant a module's type answer names decides the archive's identification and which archives
// it takes: PRO only into PRO, Wi-Fi only into Wi-Fi, the same number of inputs.
TEST_F(ConfigurationArchiveTest, ModuleTypeAnswersDecideWhereAnArchiveFits)
{
    const unsigned major = app.manager->Major();
    struct TCase
    {
        const char* what;
        TSimModuleVariant source;
        TSimModuleVariant target;
        const char* info;
        TLoadCfgFromFileResult expected;
    };
    const TCase cases[] = {
        {"PRO Wi-Fi K6 into the same", {true, true, 6}, {true, true, 6}, "PRO_WIFI_K6", lrSuccessful},
        {"base into PRO", {false, false, 4}, {true, false, 4}, "BASE_MODEM_K4", lrSuccessful},
        {"PRO into base", {true, false, 4}, {false, false, 4}, "PRO_MODEM_K4", lrIncorrectVersion},
        {"Wi-Fi into modem", {false, true, 4}, {false, false, 4}, "BASE_WIFI_K4", lrIncorrectVersion},
        {"modem into Wi-Fi", {false, false, 4}, {false, true, 4}, "BASE_MODEM_K4", lrIncorrectVersion},
        {"K6 into four inputs", {false, false, 6}, {false, false, 4}, "BASE_MODEM_K6", lrIncorrectVersion},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every case writes the same file, so each load reads the archive of its own case.
        const QString file = Path("variant.cfg");
        QByteArray savedInputs;
        {
            TVariantSession source(c.source, major);
            ASSERT_TRUE(source.Connect()) << source.Events().join(" | ").toStdString();
            ASSERT_EQ(source.m.dm->ConnectedModuleInputs(), c.source.Inputs);
            FillSample(source.m);
            ASSERT_TRUE(source.m.dm->SaveCfgToFile(file));
            // The source's inputs as saved, which the target's inputs must equal after a
            // successful load.
            savedInputs = TableText(source.m.inputs->mdInputs);
            const QList<TZipEntry> entries = Entries(file);
            ASSERT_FALSE(entries.isEmpty());
            EXPECT_EQ(entries[0].Name, "Quarl4_" + QString::number(major) + "_" + c.info + ".info");
        }
        TVariantSession target(c.target, major);
        ASSERT_TRUE(target.Connect());
        target.m.inputs->ConfigureInputs(c.target.Inputs);
        const QByteArray before = Fingerprint(target.m);
        EXPECT_EQ(target.m.dm->LoadCfgFromFile(file), c.expected);
        if (c.expected == lrIncorrectVersion)
            EXPECT_TRUE(Fingerprint(target.m) == before);
        else
            EXPECT_EQ(TableText(target.m.inputs->mdInputs), savedInputs);
        // The import flag is on only after a successful load.
        EXPECT_EQ(target.m.dm->Setting("IMPORT").AsBoolean(), c.expected == lrSuccessful);
    }
}

// A bad archive gets a clear message; the tables, their unsaved edits and the flags stay as they
// were, and nothing is written to disk.
TEST_F(ConfigurationArchiveTest, HostileArchivesChangeNothing)
{
    TArchiveModules source(false, false, 4);
    FillSample(source);
    ASSERT_TRUE(source.dm->SaveCfgToFile(Path("good.cfgk4")));
    const QList<TZipEntry> good = Entries(Path("good.cfgk4"));
    QFile goodFile(Path("good.cfgk4"));
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray goodBytes = goodFile.readAll();

    // Returns the good archive's entries with one entry's data replaced, so each case breaks a
    // single entry.
    auto withEntry = [&](const QString& name, const QByteArray& data) {
        QList<TZipEntry> entries = good;
        for (TZipEntry& entry : entries)
            if (entry.Name == name)
                entry.Data = data;
        return entries;
    };
    // The expectation catches sample text that no longer holds the searched bytes, since a miss
    // would otherwise test an unchanged archive.
    auto replaced = [](QByteArray data, const QByteArray& from, const QByteArray& to) {
        EXPECT_TRUE(data.contains(from));
        return data.replace(from, to);
    };
    const QByteArray properties = TZipArchive::Find(good, "properties.mds")->Data;
    const QByteArray shemas = TZipArchive::Find(good, "shemas.mds")->Data;
    // The header line and the rest of a table text.
    auto header = [](const QByteArray& text) { return text.left(text.indexOf("\r\n") + 2); };
    auto rows = [&header](const QByteArray& text) { return text.mid(header(text).size()); };
    const QByteArray flagHeader = "\xEF\xBB\xBFPIN1\tAPN1\tICCL\tUC\tSIAID\tSID\tDID\tIPC\r\n";
    const QByteArray flagRow = "False\tFalse\tFalse\tFalse\tTrue\tFalse\tFalse\tTrue\r\n";

    QString wrongPassword = Path("wrong.cfgk4");
    {
        TZipArchive zip(wrongPassword, "Zz3Ti4Jw1Fi6Kp7Xp2So");
        ASSERT_TRUE(zip.Save(good));
    }
    const QString truncated = Path("cut.cfgk4");
    {
        QFile f(truncated);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Half of the file keeps some entries' headers but loses the central directory at the end.
        f.write(goodBytes.left(goodBytes.size() / 2));
    }
    // Entries with folders, absolute names and a link, made by Python (not encrypted).
    const QString unsafe = Path("unsafe.cfgk4");
    // The entries use a parent-folder name, an absolute name and a subfolder. The last entry is
    // marked as a symbolic link: mode 0o120777 in the upper 16 bits of the external attributes,
    // with the link target as its data.
    const TToolResult made = RunPython("import sys, zipfile\n"
                                       "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                                       "z.writestr('../properties.mds', sys.argv[2])\n"
                                       "z.writestr('/inputs.mds', sys.argv[2])\n"
                                       "z.writestr('sub/shemas.mds', sys.argv[2])\n"
                                       "i = zipfile.ZipInfo('admin_permissions.mds')\n"
                                       "i.external_attr = 0o120777 << 16\n"
                                       "z.writestr(i, '/etc/passwd')\n",
                                       {unsafe, QString::fromUtf8(properties)});
    ASSERT_TRUE(made.Ok()) << made.errors.toStdString();

    const QString notZip = Path("text.cfgk4");
    ASSERT_TRUE(WriteTextFile(notZip, "[Beállítások]\nEz nem archívum.\n"));

    struct TCase
    {
        const char* what;
        QString file;
        QString message; // in the warning after LoadCfgFileError, in Hungarian
        QString logged;  // in the log line, with the library's or the reader's own words
        // 16 MiB unless a case lowers it; the "entry over the limit" case sets 512 bytes.
        qint64 maxEntry = 16 * 1024 * 1024;
    };
    const TCase cases[] = {
        // One wrong password in 256 passes the check byte and fails as damaged data.
        {"wrong password", wrongPassword, "Az archívum jelszava hibás", "Wrong archive password"},
        {"truncated", truncated, "A fájl nem zip archívum, vagy sérült.", "Not a zip archive, or a damaged one: "},
        {"not a zip archive", notZip, "A fájl nem zip archívum, vagy sérült.",
         "Not a zip archive, or a damaged one: Unrecognized archive format"},
        {"unsafe entries only", unsafe, "Az archívum nem tartalmaz beállításokat.",
         "The archive holds no configuration: unsafe.cfgk4"},
        {"entry over the limit", Path("good.cfgk4"), "Az archívum egyik bejegyzése túl nagy.",
         "is larger than 512 bytes", 512},
        {"CR in a parameter",
         Archive("cr.cfgk4", withEntry("properties.mds", replaced(properties, "Központ", "Közp\x06ont"))),
         "mdModuleProperties tábla IPC1:CFG.NAME", "properties.mds (mdModuleProperties), field IPC1:CFG.NAME"},
        {"LF in a table value", Archive("lf.cfgk4", withEntry("shemas.mds", replaced(shemas, "m2,1", "m2\x07,1"))),
         "mdShemas tábla PR1", "shemas.mds (mdShemas), field PR1"},
        {"a value the field cannot take",
         Archive("type.cfgk4", withEntry("properties.mds", replaced(properties, "90500", "90x500"))),
         "A(z) properties.mds bejegyzés hibás, nem tölthető be.", "properties.mds: "},
        {"not UTF-8", Archive("utf.cfgk4", withEntry("inevents.mds", "\xEF\xBB\xBFUID\r\n\xFF\xFE\r\n")),
         "A(z) inevents.mds bejegyzés hibás, nem tölthető be.", "inevents.mds: The table text of"},
        // The parameters are one row: none would send every parameter's default, two cannot be one module.
        {"properties without a row", Archive("norow.cfgk4", withEntry("properties.mds", header(properties))),
         "properties.mds bejegyzés 0 sort", "properties.mds: 0 rows instead of one"},
        {"two property rows", Archive("tworows.cfgk4", withEntry("properties.mds", properties + rows(properties))),
         "properties.mds bejegyzés 2 sort", "properties.mds: 2 rows instead of one"},
        {"permission flags without a row", Archive("noflags.cfgk4", withEntry("admin_permissions.mds", flagHeader)),
         "admin_permissions.mds bejegyzés 0 sort", "admin_permissions.mds: 0 rows instead of one"},
        {"two permission flag rows",
         Archive("twoflags.cfgk4", withEntry("admin_permissions.mds", flagHeader + flagRow + flagRow)),
         "admin_permissions.mds bejegyzés 2 sort", "admin_permissions.mds: 2 rows instead of one"},
        // The next write could send neither: the module would take them for one scheme.
        {"two schemes of one name",
         Archive("twins.cfgk4", withEntry("shemas.mds", shemas + rows(shemas).left(rows(shemas).indexOf("\r\n") + 2))),
         "mdShemas tábla „DEFAULT” sorának NAME kulcsát", "(mdShemas), row"},
    };
    // Snapshots of the temporary folder and the working folder; a rejected archive must not
    // extract anything into either.
    const QStringList filesBefore = FilesBelow(temp.path());
    const QStringList cwdBefore = FilesBelow(QDir::currentPath());
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        ui.messages.clear();
        TArchiveModules target(false, false, 4);
        // The target holds edits that were never saved, so the fingerprint shows whether the load
        // touched them.
        FillSample(target, "Unsaved edit");
        // Turned on so the check below shows that a failed load leaves it as it was.
        target.dm->SetSetting("ENABLE_WRITE", true);
        TInputLimits limits;
        limits.MaxEntrySize = c.maxEntry;
        target.dm->SetInputLimits(limits);
        const QByteArray before = Fingerprint(target);
        // The log holds every case's lines, so only the increase from this count is checked.
        const int loggedBefore = log.Count("LoadCfgFromFile (dmMain)", c.logged);
        EXPECT_EQ(target.dm->LoadCfgFromFile(c.file), lrUnsuccessful);
        EXPECT_TRUE(Fingerprint(target) == before);
        EXPECT_FALSE(target.dm->Setting("IMPORT").AsBoolean());
        EXPECT_TRUE(target.dm->Setting("ENABLE_WRITE").AsBoolean());
        EXPECT_FALSE(target.dm->InitPhase());
        EXPECT_FALSE(target.dm->Importing());
        // Exactly one message: the warning prefix followed by the reason.
        ASSERT_EQ(ui.messages.size(), 1);
        const QString prefix = "Warning: Az adatok importálása sikertelen!\r\n";
        EXPECT_TRUE(ui.messages[0].startsWith(prefix)) << ui.messages[0].toStdString();
        // The reason is the user's language alone: the log's words stay in the log.
        const QString reason = ui.messages[0].mid(prefix.size());
        EXPECT_TRUE(reason.contains(c.message)) << reason.toStdString();
        // At least one Hungarian accented letter must appear, showing that the reason comes from
        // the localized texts.
        EXPECT_TRUE(reason.contains(QRegularExpression("[áéíóöőúüű]"))) << reason.toStdString();
        EXPECT_FALSE(reason.contains(c.logged)) << reason.toStdString();
        EXPECT_EQ(log.Count("LoadCfgFromFile (dmMain)", c.logged), loggedBefore + 1);
    }
    EXPECT_EQ(FilesBelow(temp.path()), filesBefore);
    EXPECT_EQ(FilesBelow(QDir::currentPath()), cwdBefore);
    EXPECT_EQ(log.Count("", Password()), 0);

    // A missing archive: unsuccessful, without a message.
    ui.messages.clear();
    TArchiveModules target(false, false, 4);
    // A file that does not exist fails without showing any message.
    EXPECT_EQ(target.dm->LoadCfgFromFile(Path("none.cfgk4")), lrUnsuccessful);
    EXPECT_TRUE(ui.messages.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// End to end

class ConfigurationArchiveRoundTripTest : public StagesLinkTest
{
protected:
    // Stops the link started by StartLink, after each test.
    void TearDown() override { StopLink(); }

    // The in-process link answered by module's image; the voice list too, which the whole module
    // otherwise hands to its flash.
    void Connect(TSimWholeModule& module)
    {
        // The module is captured by reference, so it must stay alive while the link can send
        // requests. RoundTrip keeps each module alive while it uses it and sets a new handler for
        // each module.
        commands->SetHandler([&module](const QString& request, int count) -> std::optional<TSimCommandModule::TReply> {
            if (request.startsWith("VFLIST::"))
                return module.Config().Handle(request, count);
            const QByteArray bytes = module.Handle(request);
            // An empty answer is sent as an empty reply, not as a missing one.
            if (bytes.isEmpty())
                return TSimCommandModule::TReply{};
            return TSimCommandModule::TReply{bytes};
        });
    }

    void RoundTrip(bool pro, bool wifi, int inputs);
    // Returns the file name so that the call can be passed straight to a Load.
    static QString WriteText(const QString& fileName, const QString& text)
    {
        QFile f(fileName);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return fileName;
    }

    TApplicationFixture app;
    QTemporaryDir temp;
};

// Read from one simulated module, saved, loaded into fresh tables and written into a second module:
// both images are then the same but for what the load keeps of the connected module.
void ConfigurationArchiveRoundTripTest::RoundTrip(bool pro, bool wifi, int inputs)
{
    QFile fixtureFile(ImageFile("whole-configuration.txt"));
    ASSERT_TRUE(fixtureFile.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(fixtureFile.readAll());
    // Six inputs need two more input lines, inserted after the fourth input's line.
    if (inputs == 6)
        text.replace("<3><IN4><><NO><5><5><0><0><0><0><0><0>\n",
                     "<3><IN4><><NO><5><5><0><0><0><0><0><0>\n<4><IN5><Garázs><NC><5><5><0><0><0><0><0><0>\n"
                     "<5><IN6><><NO><5><5><0><0><0><0><0><0>\n");
    TSimWholeModule first;
    ASSERT_TRUE(first.Load(WriteText(temp.filePath("module-a.txt"), text)));
    Connect(first);
    TArchiveModules a(pro, wifi, inputs);
    // Stage 0 reads the module into the tables; the checks below confirm that the sample values
    // and row counts arrived.
    ASSERT_TRUE(a.Run(0));
    ASSERT_TRUE(ui.messages.isEmpty()) << ui.messages.join(" | ").toStdString();
    ASSERT_EQ(a.dm->mdModuleProperties.FieldByName("ERR:CFG.P1L").AsInteger(), 11700);
    ASSERT_EQ(a.dm->mdModuleProperties.FieldByName("IPC1:CFG.LFQ").AsInteger(), 90500);
    ASSERT_EQ(a.ServiceEvents().RecordCount(), 2);
    ASSERT_EQ(a.inputs->mdInputs.RecordCount(), inputs);
    ASSERT_EQ(a.APs().FieldByName("SSID").AsString(), wifi ? "Otthon ✓" : "");
    // Written back whole first, so that the first module's image holds every parameter.
    a.dm->SetSetting("IMPORT", true);
    ASSERT_TRUE(a.Run(1));
    ASSERT_EQ(a.Status(), 0);
    // The image after the full write is the reference that the second module must reach.
    const QString imageA = first.Config().Dump();
    const QString file = temp.filePath(inputs == 6 ? "module.cfgk6" : "module.cfgk4");
    ASSERT_TRUE(a.dm->SaveCfgToFile(file));

    // The second module: other names, rows and address.
    text.replace("00:11:22:33:44:55", "66:77:88:99:AA:BB").replace("Központ", "Másik").replace("Éjszaka", "Nappal");
    text.replace("NWS^2", "NWS^1").replace("<0><7f816ba0><,IPC:CFG.SIAID,>", "<0><b1b8a87e><,GPRS:APN1.PIN,>");
    text.remove(QRegularExpression("<1><3><1><Window>[^\n]*\n"));
    if (wifi) // the access points are a table of the Wi-Fi variant only
        text.replace("Otthon ✓", "Máshol");
    TSimWholeModule second;
    ASSERT_TRUE(second.Load(WriteText(temp.filePath("module-b.txt"), text)));
    Connect(second);

    TArchiveModules b(pro, wifi, inputs);
    // The NWS default of fresh tables, read before anything is loaded or read from the module.
    const int defaultNws = b.dm->mdModuleProperties.FieldByName("MDM1:CFG.NWS").AsInteger();
    ASSERT_TRUE(b.Run(0));
    // Loads over the tables just read from the second module.
    ASSERT_EQ(b.dm->LoadCfgFromFile(file), lrSuccessful);
    for (const auto& [name, table, bTable] : TableTriples(a, b))
    {
        EXPECT_EQ(ComparableText(name, *bTable), ComparableText(name, *table)) << name.toStdString();
    }
    EXPECT_EQ(PropertyTexts(*b.dm), PropertyTexts(*a.dm));
    ASSERT_TRUE(b.Run(1));
    EXPECT_EQ(b.Status(), 0);
    // The successful write clears the import flag again.
    EXPECT_FALSE(b.dm->Setting("IMPORT").AsBoolean());
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(" | ").toStdString();

    // The first module's image with the second's address and the network selection's default.
    QString expected = imageA;
    // The load keeps the connected module's address and gives the network selection its default;
    // the rest of the image must equal the first module's.
    expected.replace("MAC^00:11:22:33:44:55", "MAC^66:77:88:99:AA:BB")
        .replace("NWS^2", "NWS^" + QString::number(defaultNws));
    // Fails if neither replacement changed anything.
    ASSERT_NE(expected, imageA);
    // On failure, the lines that differ are printed rather than both whole images.
    EXPECT_EQ(second.Config().Dump(), expected) << Difference(second.Config().Dump(), expected).toStdString();
}

TEST_P(ConfigurationArchiveRoundTripTest, ModuleToArchiveToAnotherModule)
{
    // StartLink sets up the link once; the three variants then run one after another on it.
    ASSERT_NO_FATAL_FAILURE(StartLink("whole-configuration.txt"));
    {
        SCOPED_TRACE("BASE, modem, four inputs");
        // An ASSERT inside the void helper only returns from the helper, so
        // ASSERT_NO_FATAL_FAILURE stops the test here when one failed.
        ASSERT_NO_FATAL_FAILURE(RoundTrip(false, false, 4));
    }
    {
        SCOPED_TRACE("PRO, modem, six inputs");
        ASSERT_NO_FATAL_FAILURE(RoundTrip(true, false, 6));
    }
    SCOPED_TRACE("BASE, Wi-Fi, four inputs");
    ASSERT_NO_FATAL_FAILURE(RoundTrip(false, true, 4));
}

// Only the in-process link is instantiated, and the name generator gives it a readable suffix.
INSTANTIATE_TEST_SUITE_P(Links, ConfigurationArchiveRoundTripTest, testing::Values(TLink::InProcess),
                         [](const testing::TestParamInfo<TLink>&) { return std::string("InProcess"); });
} // namespace
