/*
 * Tests TZipArchive: saving entries to a password-protected zip, loading chosen entries by
 * pattern, and failing cleanly. Each test gets its own root folder from TTempFolders, with TMPDIR
 * pointed at a "tmp" folder inside it and the platform log routed into g_LogLines. Archives come
 * from TZipArchive::Save or from outside tools (unzip, zip, 7zz, Python's zipfile), and each side
 * checks what the other wrote. Failure tests take a FilesBelow snapshot before and after a load or
 * save to show that nothing was written, then check ErrorText, Error and ErrorMessage. A child
 * process with a file-size limit makes a write fail half-way.
 */
#include "platform/TZipArchive.h"

#include "platform/PlatformLog.h"
#include "support/EnvGuard.h"
#include "support/ExternalTool.h"
#include "support/QtPrinters.h"
#include "support/TempFolders.h"
#include "support/TestChild.h"
#include "support/TestPaths.h"
#include "support/WithoutPermissionOverride.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// OtherPassword differs from Password only in its last character, and it is the wrong password in
// every refusal check below.
const QByteArray Password = "Tz9gQq5Eh9Dr1Tt9Fi3W";
const QByteArray OtherPassword = "Tz6jSr7Fc7Qq6Mk8Vv6T";

// Lines the archive writes through the platform log hook.
QStringList g_LogLines;

// Sink that SetUp installs. It joins sender and text with " | " so that whole expected lines can
// be compared, e.g. "Load (TZipArchive) | Entry \"x.mds\" ignored: link".
void CaptureLine(PlatformLog::Level, const QString& sender, const QString& text)
{
    g_LogLines.append(sender + " | " + text);
}

// The same seed gives the same bytes on every run. Random bytes barely shrink under deflate, so
// entry sizes stay close to their stored sizes when limits are tested.
QByteArray Incompressible(int size, quint32 seed)
{
    // Left uninitialised because the loop below overwrites every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    // bounded(256) yields 0 to 255, so any byte value can occur.
    for (char& c : bytes)
        c = static_cast<char>(generator.bounded(256));
    return bytes;
}

// A configuration-like set: an identification file, text tables with a byte-order mark, CR LF
// and non-ASCII text, an empty table and binary bytes.
QList<TZipEntry> SampleEntries()
{
    // Holds each byte value once; repeated(40) in the list below gives a 10240-byte entry that
    // compresses well.
    QByteArray binary;
    for (int i = 0; i < 256; ++i)
        binary.append(static_cast<char>(i));
    // These five entries, in this order, are the archive order that the later tests expect back
    // from Load and EntryNames.
    return {
        {"Quarl4_2_PRO_WIFI_K6.info", "[KANDROS]\r\nCreator=QUARL4KANDROS\r\n"},
        {"properties.mds", "\xEF\xBB\xBFNAME\tVALUE\r\nDEV:UCFG.NAME\t\xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91\r\n"},
        {"shemas.mds", ""},
        {"inputs.mds", binary.repeated(40)},
        {"voicecaptions.mds", Incompressible(3000, 7)},
    };
}

// Every file below a folder, with its size, to show that a read wrote nothing.
QStringList FilesBelow(const QString& folder)
{
    QStringList files;
    // Dirs are listed as well, so a folder created by a read would show; Hidden makes dot-files
    // count too.
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        it.next();
        // The size is part of each line, so a file rewritten with a different length also changes
        // the snapshot.
        files.append(it.filePath() + " " + QString::number(it.fileInfo().size()));
    }
    // Sorted because iteration order is not fixed; two snapshots are then equal only when their
    // contents are.
    files.sort();
    return files;
}

int FileMode(const QString& fileName)
{
    // Value-initialised, so the fields are zero even when stat fails.
    struct stat status
    {
    };
    // Masking with 07777 keeps the permission bits and drops the file-type bits, so a regular file
    // readable and writable only by its owner gives 0600. A failed stat gives -1, which never
    // equals an expected mode.
    return ::stat(QFile::encodeName(fileName).constData(), &status) == 0 ? static_cast<int>(status.st_mode & 07777)
                                                                         : -1;
}

class TZipArchiveTest : public testing::Test
{
protected:
    // Every test starts with an empty capture and the sink installed. The tmp folder must exist
    // before anything creates a temporary file under TMPDIR.
    void SetUp() override
    {
        g_LogLines.clear();
        PlatformLog::SetSink(&CaptureLine);
        QDir().mkpath(TempDir());
    }
    // Removes the sink so that later tests do not write into g_LogLines.
    void TearDown() override { PlatformLog::SetSink(nullptr); }

    // Every test file lives under the per-test root, so FilesBelow(m_Folders.Root()) sees every
    // write.
    QString Path(const QString& name) const { return m_Folders.Root() + "/" + name; }
    // Points TMPDIR here, so a read that unpacked anything to a temporary file would show.
    QString TempDir() const { return m_Folders.Root() + "/tmp"; }

    // An ASSERT inside a helper returns only from the helper, so a caller keeps running after a
    // failed save; the archive's error text is printed with the failure.
    static void ExpectSaved(const QString& fileName, const QList<TZipEntry>& entries)
    {
        TZipArchive zip(fileName, Password);
        ASSERT_TRUE(zip.Save(entries)) << zip.ErrorText().toStdString();
    }

    // Declared before m_TempDir because members are initialised in declaration order, and
    // m_TempDir's initialiser reads m_Folders.Root().
    TTempFolders m_Folders;
    // Sets TMPDIR to the same path that TempDir() returns.
    TEnvGuard m_TempDir{"TMPDIR", (m_Folders.Root() + "/tmp").toUtf8()};
};

// Unpacks the archive with unzip, one entry at a time; the bytes of each entry.
QList<QByteArray> UnzipEntries(const QString& fileName, const QStringList& names, const QByteArray& password)
{
    // One result per name, in the order of names. The output is appended even when unzip fails, so
    // indexes stay aligned with names.
    QList<QByteArray> contents;
    for (const QString& name : names)
    {
        // -p writes the entry to standard output and creates no file; -P passes the password on
        // the command line.
        const TToolResult unzip = RunTool("unzip", {"-P", QString::fromLatin1(password), "-p", fileName, name});
        EXPECT_TRUE(unzip.Ok()) << name.toStdString() << ": " << unzip.errors.toStdString();
        contents.append(unzip.output);
    }
    return contents;
}
} // namespace

// What another zip reader sees in a saved archive: the entries in the given order, without
// folders, deflated and encrypted with the traditional scheme, with the time of the save; the
// archive is the owner's only.
TEST_F(TZipArchiveTest, SavedArchiveOpensWithUnzip)
{
    const QList<TZipEntry> entries = SampleEntries();
    const QString fileName = Path("config.cfgk6");
    ExpectSaved(fileName, entries);

    // For each entry the script prints its name, its compression method (8 is deflate), bit 0 of
    // its flags (encrypted), whether its stored time lies within 600 seconds of now, and the Unix
    // mode from the high 16 bits of external_attr. Appending (0, 0, -1) completes the 9-tuple that
    // mktime needs and leaves daylight saving to the library.
    const TToolResult listing =
        RunPython("import sys, time, zipfile\n"
                  "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                  "    age = abs(time.mktime(i.date_time + (0, 0, -1)) - time.time())\n"
                  "    print(i.filename, i.compress_type, i.flag_bits & 1, age < 600, oct(i.external_attr >> 16))\n",
                  {fileName});
    ASSERT_TRUE(listing.Ok()) << listing.errors.toStdString();
    QStringList expected;
    QStringList names;
    for (const TZipEntry& entry : entries)
    {
        // An empty entry has nothing to encrypt and is stored without.
        expected.append(entry.Name + (entry.Data.isEmpty() ? " 8 0" : " 8 1") + " True 0o100600");
        names.append(entry.Name);
    }
    // SkipEmptyParts drops the empty piece after the last newline.
    EXPECT_EQ(QString::fromUtf8(listing.output).split('\n', Qt::SkipEmptyParts), expected);

    const QList<QByteArray> unpacked = UnzipEntries(fileName, names, Password);
    for (qsizetype i = 0; i < entries.size(); ++i)
        EXPECT_TRUE(unpacked.value(i) == entries[i].Data) << entries[i].Name.toStdString();
    // -t checks every entry's CRC with the right password; with OtherPassword the test must fail.
    EXPECT_TRUE(RunTool("unzip", {"-P", QString::fromLatin1(Password), "-tq", fileName}).Ok());
    EXPECT_FALSE(RunTool("unzip", {"-P", QString::fromLatin1(OtherPassword), "-tq", fileName}).Ok());

    EXPECT_EQ(FileMode(fileName), 0600);
    // entryList with QDir::Files leaves out the "tmp" folder. Only the archive remains, so the
    // save left no temporary or extra file in the root.
    EXPECT_EQ(QDir(m_Folders.Root()).entryList(QDir::Files | QDir::Hidden), QStringList{"config.cfgk6"});
}

// The entries asked for by exact name or by "*" + suffix come back in archive order, whatever the
// order of the patterns; names match without regard to case; nothing else is returned.
TEST_F(TZipArchiveTest, LoadReturnsTheEntriesAskedFor)
{
    const QList<TZipEntry> saved = SampleEntries();
    const QString fileName = Path("config.cfgk6");
    ExpectSaved(fileName, saved);

    struct TCase
    {
        QStringList patterns;
        QStringList names;
    };
    // "*inputs.mds" is "*" plus the suffix "inputs.mds". The third case lists .info second, yet it
    // comes first because results follow archive order. "perties.mds" and "properties" show that a
    // pattern without "*" must match the whole name. An empty pattern list still loads
    // successfully, with nothing in it.
    const TCase cases[] = {
        {{"*.info"}, {"Quarl4_2_PRO_WIFI_K6.info"}},
        {{"PROPERTIES.MDS"}, {"properties.mds"}},
        {{"*inputs.mds", "*.INFO"}, {"Quarl4_2_PRO_WIFI_K6.info", "inputs.mds"}},
        {{"*.mds"}, {"properties.mds", "shemas.mds", "inputs.mds", "voicecaptions.mds"}},
        {{"*"}, {"Quarl4_2_PRO_WIFI_K6.info", "properties.mds", "shemas.mds", "inputs.mds", "voicecaptions.mds"}},
        {{"perties.mds", "missing.mds", "properties"}, {}},
        {{}, {}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.patterns.join(',').toStdString());
        // A new archive object for each case, so nothing from an earlier Load carries over.
        TZipArchive zip(fileName, Password);
        QList<TZipEntry> loaded;
        ASSERT_TRUE(zip.Load(c.patterns, loaded)) << zip.ErrorText().toStdString();
        QStringList names;
        for (const TZipEntry& entry : loaded)
        {
            names.append(entry.Name);
            // Each loaded entry is matched to its saved original by name, and the bytes must be
            // identical.
            const TZipEntry* original = TZipArchive::Find(saved, entry.Name);
            ASSERT_NE(original, nullptr);
            EXPECT_TRUE(entry.Data == original->Data) << entry.Name.toStdString();
        }
        EXPECT_EQ(names, c.names);
    }

    // Listing names succeeds here with an empty password, so EntryNames needs no decryption.
    TZipArchive zip(fileName, QByteArray());
    QStringList names;
    ASSERT_TRUE(zip.EntryNames(names)) << zip.ErrorText().toStdString();
    EXPECT_EQ(names, QStringList({"Quarl4_2_PRO_WIFI_K6.info", "properties.mds", "shemas.mds", "inputs.mds",
                                  "voicecaptions.mds"}));
    // None of the loads above wrote anything to the log.
    EXPECT_TRUE(g_LogLines.isEmpty()) << g_LogLines.join('\n').toStdString();
}

// Archives made by zip and 7-Zip, with traditional encryption and with AES, read back the same.
TEST_F(TZipArchiveTest, ArchivesOfOtherToolsReadTheSame)
{
    QList<TZipEntry> entries = SampleEntries();
    // Sorted by name because the tools receive the files in this order; the loaded entries are
    // sorted the same way so they can be compared index by index.
    std::sort(entries.begin(), entries.end(), [](const TZipEntry& a, const TZipEntry& b) { return a.Name < b.Name; });
    const QString source = Path("source");
    QStringList files;
    for (const TZipEntry& entry : entries)
    {
        ASSERT_TRUE(WriteTextFile(source + "/" + entry.Name, entry.Data));
        files.append(source + "/" + entry.Name);
    }
    const QString password = QString::fromLatin1(Password);

    struct TCase
    {
        const char* archive;
        const char* program;
        QStringList arguments;
        bool aes;
    };
    // zip -j stores names without their folders; 7zz's -mem chooses the encryption: AES256,
    // AES128, or ZipCrypto, the traditional scheme.
    const TCase cases[] = {
        {"zip.zip", "zip", {"-q", "-j", "-P", password}, false},
        {"aes256.zip", "7zz", {"a", "-bd", "-tzip", "-mem=AES256", "-p" + password}, true},
        {"aes128.zip", "7zz", {"a", "-bd", "-tzip", "-mem=AES128", "-p" + password}, true},
        {"zipcrypto.zip", "7zz", {"a", "-bd", "-tzip", "-mem=ZipCrypto", "-p" + password}, false},
    };
    QStringList archives;
    QByteArray expectedKinds;
    for (const TCase& c : cases)
    {
        const QString fileName = Path(c.archive);
        const TToolResult made = RunTool(c.program, c.arguments + QStringList{fileName} + files);
        ASSERT_TRUE(made.Ok()) << c.archive << ": " << made.output.toStdString() << made.errors.toStdString();
        archives.append(fileName);
        // The script skips empty entries, so each archive adds entries.size() - 1 lines; for the 5
        // sample entries that is 4 lines of "aes" or "traditional".
        expectedKinds += QByteArray(c.aes ? "aes\n" : "traditional\n").repeated(entries.size() - 1);
    }
    // Method 99 is AES; bit 0 of the flags marks an encrypted entry. The empty entry is left out.
    const TToolResult kinds = RunPython("import sys, zipfile\n"
                                        "for name in sys.argv[1:]:\n"
                                        "    for i in zipfile.ZipFile(name).infolist():\n"
                                        "        if i.file_size and i.flag_bits & 1:\n"
                                        "            print('aes' if i.compress_type == 99 else 'traditional')\n",
                                        archives);
    EXPECT_EQ(kinds.output, expectedKinds) << kinds.errors.toStdString();

    for (const QString& fileName : archives)
    {
        SCOPED_TRACE(fileName.toStdString());
        TZipArchive zip(fileName, Password);
        QList<TZipEntry> loaded;
        ASSERT_TRUE(zip.Load({"*"}, loaded)) << zip.ErrorText().toStdString();
        std::sort(loaded.begin(), loaded.end(), [](const TZipEntry& a, const TZipEntry& b) { return a.Name < b.Name; });
        ASSERT_EQ(loaded.size(), entries.size());
        for (qsizetype i = 0; i < entries.size(); ++i)
        {
            EXPECT_EQ(loaded[i].Name, entries[i].Name);
            EXPECT_TRUE(loaded[i].Data == entries[i].Data) << entries[i].Name.toStdString();
        }

        // A wrong password must fail with "password" in the text and clear loaded, which still
        // holds the previous archive's five entries at this point.
        TZipArchive wrong(fileName, OtherPassword);
        EXPECT_FALSE(wrong.Load({"*.info"}, loaded));
        EXPECT_TRUE(wrong.ErrorText().contains("password")) << wrong.ErrorText().toStdString();
        EXPECT_TRUE(loaded.isEmpty());
    }
}

namespace
{
bool SaveSample(const QString& fileName)
{
    // The unnamed TZipArchive lives only until the end of this statement.
    return TZipArchive(fileName, Password).Save(SampleEntries());
}

// A keep of 0 or more keeps that many leading bytes; a negative keep drops that many from the end,
// so -10 cuts into the end record that closes the file.
bool SaveTruncated(const QString& fileName, int keep)
{
    if (!SaveSample(fileName))
        return false;
    QFile file(fileName);
    return file.resize(keep < 0 ? file.size() + keep : keep);
}

// The fixed imports go before the script, and the file name becomes sys.argv[1]. A failing script
// fails the test and returns false, so the ASSERT on make stops that case.
bool RunMaker(const char* script, const QString& fileName)
{
    const TToolResult python = RunPython(QString("import struct, sys, zipfile\n") + script, {fileName});
    EXPECT_TRUE(python.Ok()) << python.errors.toStdString();
    return python.Ok();
}

// Copies the committed archive made by "zip -P" with Password: one stored entry whose one-byte
// password check OtherPassword fails, as unzip says.
bool CopyRefusingArchive(const QString& fileName)
{
    // Checks that unzip really refuses this fixture with OtherPassword before copying it, so the
    // case reaches the refusal by the check byte.
    const QString fixture = QString(TestPaths::DataDir) + "/zip/wrong-password-refused.zip";
    const TToolResult unzip = RunTool("unzip", {"-P", QString::fromLatin1(OtherPassword), "-t", fixture});
    EXPECT_TRUE(unzip.output.contains("incorrect password")) << unzip.output.toStdString();
    return unzip.output.contains("incorrect password") && QFile::copy(fixture, fileName);
}

// One failing load: make builds the file at the given name; password, patterns and the two limits
// set up the load; error, kind and message describe the expected failure.
struct TBadArchive
{
    const char* title;
    // A plain function pointer, so only lambdas without captures fit, as in the cases below.
    bool (*make)(const QString& fileName);
    QByteArray password;
    QStringList patterns;
    qint64 maxEntry;
    qint64 maxTotal;
    const char* error;   // part of the expected error text, for the log
    TZipError kind;      // the kind of failure
    const char* message; // what the user is told
    // A wrong password on an archive just saved: its one-byte check lets one wrong password in 256
    // through, and the entry then fails as damaged data; either refusal is right.
    bool checkMayPass = false;
};

// User messages that ErrorMessage() must return exactly.
const char* const WrongPasswordText = "Az archívum jelszava hibás.";
const char* const WrongPasswordOrDamagedText = "Az archívum jelszava hibás, vagy az archívum sérült.";
const char* const NotZipText = "A fájl nem zip archívum, vagy sérült.";
const char* const EntryTooLargeText = "Az archívum egyik bejegyzése túl nagy.";
} // namespace

// A wrong or missing password, a damaged or foreign file and a passed limit each fail the whole
// load with a clear reason, return nothing, and write nothing anywhere; the password is in no text.
TEST_F(TZipArchiveTest, BadArchivesFailClearlyAndWriteNothing)
{
    const qint64 big = TZipArchive::DefaultMaxEntrySize;
    const qint64 total = TZipArchive::DefaultMaxTotalSize;
    // "entry over the limit" reads inputs.mds, which is 10240 bytes, one over 10239. In "entries
    // over the total limit" every .mds entry is within the default entry limit, but together
    // inputs.mds (10240), voicecaptions.mds (3000) and properties.mds come to more than 13000
    // bytes, which passes 12000.
    const TBadArchive cases[] = {
        {"wrong password",
         &SaveSample,
         OtherPassword,
         {"*"},
         big,
         total,
         "Wrong archive password",
         TZipError::WrongPassword,
         WrongPasswordText,
         true},
        {"wrong password refused by its check",
         &CopyRefusingArchive,
         OtherPassword,
         {"*"},
         big,
         total,
         "Wrong archive password (entry \"properties.mds\")",
         TZipError::WrongPassword,
         WrongPasswordText},
        {"no password",
         &SaveSample,
         {},
         {"*.info"},
         big,
         total,
         "Wrong archive password",
         TZipError::WrongPassword,
         WrongPasswordText},
        {"missing file",
         [](const QString&) { return true; },
         Password,
         {"*"},
         big,
         total,
         "does not exist",
         TZipError::NoFile,
         "A fájl nem található."},
        {"cut in half",
         [](const QString& f) { return SaveTruncated(f, 1000); },
         Password,
         {"*"},
         big,
         total,
         "Not a zip archive",
         TZipError::NotZip,
         NotZipText},
        {"end record cut",
         [](const QString& f) { return SaveTruncated(f, -10); },
         Password,
         {"*"},
         big,
         total,
         "Not a zip archive",
         TZipError::NotZip,
         NotZipText},
        {"empty file",
         [](const QString& f) { return WriteTextFile(f, ""); },
         Password,
         {"*"},
         big,
         total,
         "Not a zip archive",
         TZipError::NotZip,
         NotZipText},
        {"text file",
         [](const QString& f) { return WriteTextFile(f, "[Keys]\nx=1\n"); },
         Password,
         {"*"},
         big,
         total,
         "Not a zip archive",
         TZipError::NotZip,
         NotZipText},
        {"folder",
         [](const QString& f) { return QDir().mkpath(f); },
         Password,
         {"*"},
         big,
         total,
         "Not a file",
         TZipError::NotAFile,
         "A megadott név nem fájlt jelöl."},
        {"damaged data",
         [](const QString& f) {
             // The archive is written without encryption. Its local header takes 30 fixed bytes
             // plus the 5-byte name "a.mds", so data starts at offset 35, and inverting byte 60
             // changes the deflated data itself.
             return RunMaker("with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                             "    z.writestr('a.mds', bytes(range(256)) * 40)\n"
                             "d = bytearray(open(sys.argv[1], 'rb').read())\n"
                             "d[60] ^= 0xFF\n"
                             "open(sys.argv[1], 'wb').write(d)\n",
                             f);
         },
         Password,
         {"a.mds"},
         big,
         total,
         "Damaged archive",
         TZipError::Damaged,
         "Az archívum sérült."},
        {"entry over the limit",
         &SaveSample,
         Password,
         {"inputs.mds"},
         10239,
         total,
         "larger than 10239 bytes",
         TZipError::EntryTooLarge,
         EntryTooLargeText},
        // The sizes in both headers say 100 bytes; the data inflates to 1 MiB.
        {"entry lying about its size",
         [](const QString& f) {
             // Offset 22 of the local header and offset 24 after the central header's "PK\x01\x02"
             // signature hold the uncompressed size. Both are set to 100 while the data inflates
             // to 1 << 20 bytes, so the expected "larger than 100000 bytes" can only come from
             // counting the bytes as they inflate.
             return RunMaker("with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                             "    z.writestr('bomb.mds', bytes(1 << 20))\n"
                             "d = bytearray(open(sys.argv[1], 'rb').read())\n"
                             "struct.pack_into('<I', d, 22, 100)\n"
                             "struct.pack_into('<I', d, d.find(b'PK\\x01\\x02') + 24, 100)\n"
                             "open(sys.argv[1], 'wb').write(d)\n",
                             f);
         },
         Password,
         {"*.mds"},
         100000,
         total,
         "larger than 100000 bytes",
         TZipError::EntryTooLarge,
         EntryTooLargeText},
        {"entries over the total limit",
         &SaveSample,
         Password,
         {"*.mds"},
         big,
         12000,
         "larger than 12000 bytes",
         TZipError::TooLarge,
         "Az archívum tartalma túl nagy."},
    };
    for (const TBadArchive& c : cases)
    {
        SCOPED_TRACE(c.title);
        // Spaces become underscores, e.g. "cut in half" becomes bad/cut_in_half.zip. The "missing
        // file" maker creates nothing, so that file is absent.
        const QString fileName = Path(QString("bad/%1.zip").arg(QString(c.title).replace(' ', '_')));
        QDir().mkpath(Path("bad"));
        ASSERT_TRUE(c.make(fileName));
        // The snapshot is taken after the file is made, so only what Load writes could change it.
        const QStringList before = FilesBelow(m_Folders.Root());
        g_LogLines.clear();

        TZipArchive zip(fileName, c.password);
        zip.SetLimits(c.maxEntry, c.maxTotal);
        // loaded starts with an entry, so the check below shows that a failed Load empties it
        // rather than leaving it as it was.
        QList<TZipEntry> loaded{{"stale", "left from before"}};
        EXPECT_FALSE(zip.Load(c.patterns, loaded));
        EXPECT_TRUE(zip.ErrorText().contains(c.error)) << zip.ErrorText().toStdString();
        const QString message = zip.ErrorMessage(); // registers the texts where nothing did
        // A wrong password on a fresh archive passes the one-byte check once in 256 tries and then
        // ends as WrongPasswordOrDamaged; that result is accepted only in cases marked
        // checkMayPass.
        if (c.checkMayPass && zip.Error() == TZipError::WrongPasswordOrDamaged)
        {
            EXPECT_EQ(message, WrongPasswordOrDamagedText);
        }
        else
        {
            EXPECT_EQ(zip.Error(), c.kind);
            EXPECT_EQ(message, c.message);
        }
        EXPECT_TRUE(loaded.isEmpty());
        // The password must appear neither in the error text nor in any log line.
        EXPECT_FALSE(zip.ErrorText().contains(QString::fromLatin1(Password)));
        EXPECT_FALSE(g_LogLines.join('\n').contains(QString::fromLatin1(Password)));
        EXPECT_EQ(FilesBelow(m_Folders.Root()), before);
    }
}

// Entries that name folders, climb out with "..", are absolute, are links or folders are never
// returned, whatever the patterns ask; each is logged with its reason, on one line even when its
// name holds line breaks. A plain entry beside them is read.
TEST_F(TZipArchiveTest, UnsafeEntriesAreIgnoredAndLogged)
{
    const QString fileName = Path("hostile.zip");
    ASSERT_TRUE(RunMaker("def add(z, name, data, mode=0o100644, system=3):\n"
                         "    i = zipfile.ZipInfo(name, (2024, 5, 6, 7, 8, 10))\n"
                         "    i.create_system, i.external_attr = system, mode << 16\n"
                         "    z.writestr(i, data, zipfile.ZIP_DEFLATED)\n"
                         "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                         "    add(z, '../x.mds', b'climbs')\n"
                         "    add(z, '/x.mds', b'absolute')\n"
                         "    add(z, 'sub/x.mds', b'folder')\n"
                         "    add(z, 'sub/', b'', 0o040755)\n"
                         "    add(z, 'x.mds', b'/etc/passwd', 0o120777)\n"
                         "    add(z, '..\\\\win.mds', b'dos', 0, 0)\n"
                         "    add(z, 'sub/a\\r\\nFAKE | line.mds', b'x')\n"
                         "    add(z, 'ok.mds', b'plain')\n",
                         fileName));
    const QStringList before = FilesBelow(m_Folders.Root());

    TZipArchive zip(fileName, Password);
    QList<TZipEntry> loaded;
    // The patterns overlap and "*" matches everything, so every unsafe entry is asked for; ok.mds
    // matches several patterns yet comes back once.
    ASSERT_TRUE(zip.Load({"*x.mds", "*.mds", "*"}, loaded)) << zip.ErrorText().toStdString();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].Name, "ok.mds");
    EXPECT_EQ(loaded[0].Data, "plain");
    EXPECT_EQ(FilesBelow(m_Folders.Root()), before);

    // One line per ignored entry, in archive order; the plain entry adds none.
    const QStringList expectedLog = {
        "Load (TZipArchive) | Entry \"../x.mds\" ignored: \"..\" in the name",
        "Load (TZipArchive) | Entry \"/x.mds\" ignored: absolute name",
        "Load (TZipArchive) | Entry \"sub/x.mds\" ignored: name with a folder",
        "Load (TZipArchive) | Entry \"sub/\" ignored: name with a folder",
        "Load (TZipArchive) | Entry \"x.mds\" ignored: link",
        "Load (TZipArchive) | Entry \"../win.mds\" ignored: \"..\" in the name",
        "Load (TZipArchive) | Entry \"sub/a??FAKE | line.mds\" ignored: name with a folder",
    };
    EXPECT_EQ(g_LogLines, expectedLog);

    QStringList names;
    // EntryNames leaves out the same entries that Load ignores.
    ASSERT_TRUE(zip.EntryNames(names));
    EXPECT_EQ(names, QStringList{"ok.mds"});
}

// The total limit counts only the entries read: entries not asked for are stepped over.
TEST_F(TZipArchiveTest, LimitsCountOnlyTheEntriesRead)
{
    const QString fileName = Path("three.zip");
    // Three incompressible entries of 600 bytes each.
    ExpectSaved(
        fileName,
        {{"a.mds", Incompressible(600, 1)}, {"b.mds", Incompressible(600, 2)}, {"c.mds", Incompressible(600, 3)}});
    struct TCase
    {
        QStringList patterns;
        qint64 maxEntry;
        qint64 maxTotal;
        bool loads;
    };
    // With limits included: a plus c is 1200, within 1200, so it loads; all three make 1800, over
    // 1200, so it fails; 1800 within 1800 loads; b alone is 600, over an entry limit of 599, so it
    // fails.
    const TCase cases[] = {
        {{"a.mds", "c.mds"}, 600, 1200, true},
        {{"*.mds"}, 600, 1200, false},
        {{"*.mds"}, 600, 1800, true},
        {{"b.mds"}, 599, 1800, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.patterns.join(',').toStdString() + " " + std::to_string(c.maxEntry) + " " +
                     std::to_string(c.maxTotal));
        TZipArchive zip(fileName, Password);
        zip.SetLimits(c.maxEntry, c.maxTotal);
        QList<TZipEntry> loaded;
        EXPECT_EQ(zip.Load(c.patterns, loaded), c.loads) << zip.ErrorText().toStdString();
    }
}

// A save that fails leaves an existing target as it was and no file behind; names with folders
// and an empty password are refused before anything is written.
TEST_F(TZipArchiveTest, FailedSaveLeavesTheTargetAsItWas)
{
    const QString folder = Path("target");
    const QString fileName = folder + "/config.cfgk4";
    const QByteArray old = "previous archive";
    ASSERT_TRUE(WriteTextFile(fileName, old));

    struct TCase
    {
        QString name;
        QByteArray password;
        const char* error;
    };
    // Each save puts a good entry before the bad one, so the refusal has to come before anything
    // is written, not at the bad entry.
    const TCase cases[] = {
        {"sub/a.mds", Password, "name with a folder"}, {"../a.mds", Password, "\"..\" in the name"},
        {"/a.mds", Password, "absolute name"},         {"..", Password, "\"..\" in the name"},
        {"a\\b.mds", Password, "name with a folder"},  {".", Password, "not a file name"},
        {"", Password, "empty or unreadable name"},    {"a.mds", {}, "No archive password"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name.toStdString());
        TZipArchive zip(fileName, c.password);
        EXPECT_FALSE(zip.Save({{"good.mds", "x"}, {c.name, "y"}}));
        EXPECT_TRUE(zip.ErrorText().contains(c.error)) << zip.ErrorText().toStdString();
        // Every refused name and the empty password report NotWritten.
        EXPECT_EQ(zip.Error(), TZipError::NotWritten);
        EXPECT_EQ(ReadWholeFile(fileName), old);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"config.cfgk4"});
    }

    // The target path names a folder, which is refused as NotAFile.
    TZipArchive toFolder(folder, Password);
    EXPECT_FALSE(toFolder.Save(SampleEntries()));
    EXPECT_TRUE(toFolder.ErrorText().contains("folder")) << toFolder.ErrorText().toStdString();
    EXPECT_EQ(toFolder.Error(), TZipError::NotAFile);

    // A folder the program may not write into.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    {
        // The probe below must fail to open while readOnly is in scope, which shows that the
        // folder's permissions really apply here.
        const TWithoutPermissionOverride readOnly;
        QFile probe(folder + "/probe");
        ASSERT_FALSE(probe.open(QIODevice::WriteOnly)) << "the folder must not be writable for this test";
        TZipArchive zip(fileName, Password);
        EXPECT_FALSE(zip.Save(SampleEntries()));
        EXPECT_TRUE(zip.ErrorText().contains("Cannot create a file in " + folder)) << zip.ErrorText().toStdString();
        EXPECT_EQ(zip.Error(), TZipError::NotWritten);
    }
    // Write permission is restored so the checks below can run and the folder can be removed.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_EQ(ReadWholeFile(fileName), old);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"config.cfgk4"});
}

// Saves an archive larger than the file-size limit of this process, so a write fails half-way.
KANDROS_TEST_CHILD(SaveBeyondFileSizeLimit)
{
    // With SIGXFSZ ignored, a write past the limit returns an error instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // A 32768-byte limit: a.mds is 20000 bytes and b.mds 200000, both incompressible, so the file
    // passes the limit while b.mds is being written, after earlier bytes are already on disk.
    const rlimit limit{32768, 32768};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 3;
    TZipArchive zip(arguments.value(0), Password);
    const bool saved = zip.Save({{"a.mds", Incompressible(20000, 4)}, {"b.mds", Incompressible(200000, 5)}});
    // The error text goes to standard output, where the parent expects it to start with "Cannot".
    std::fputs(qUtf8Printable(zip.ErrorText()), stdout);
    return saved ? 1 : 0;
}

TEST_F(TZipArchiveTest, WriteFailingHalfWayLeavesTheTargetAsItWas)
{
    const QString folder = Path("target");
    const QString fileName = folder + "/config.cfgk4";
    const QByteArray old = "previous archive";
    ASSERT_TRUE(WriteTextFile(fileName, old));

    // Run in a child process because the file-size limit and the ignored signal apply to the whole
    // process.
    QProcess child;
    TestChild::Start(child, "SaveBeyondFileSizeLimit", {fileName});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_TRUE(child.readAllStandardOutput().startsWith("Cannot"));
    EXPECT_EQ(ReadWholeFile(fileName), old);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"config.cfgk4"});
}

// A new archive replaces an existing target whole and is the owner's only, whatever the old
// file's mode was.
TEST_F(TZipArchiveTest, SaveReplacesAnExistingTarget)
{
    const QString fileName = Path("config.cfgk4");
    // The old file is larger than the new archive, so any leftover tail of it would break the
    // checks below.
    ASSERT_TRUE(WriteTextFile(fileName, Incompressible(100000, 9)));
    // The old file is readable by group and others, yet the new archive must still be 0600.
    ASSERT_TRUE(
        QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    ExpectSaved(fileName, {{"only.mds", "new"}});

    EXPECT_EQ(FileMode(fileName), 0600);
    EXPECT_EQ(UnzipEntries(fileName, {"only.mds"}, Password), QList<QByteArray>{"new"});
    QStringList names;
    TZipArchive zip(fileName, Password);
    ASSERT_TRUE(zip.EntryNames(names));
    EXPECT_EQ(names, QStringList{"only.mds"});
    // Only the new archive remains, and no temporary file is left beside it.
    EXPECT_EQ(QDir(m_Folders.Root()).entryList(QDir::Files | QDir::Hidden), QStringList{"config.cfgk4"});
}
