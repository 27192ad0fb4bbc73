/*
 * Makes and reads password-protected zip archives through libarchive. Save checks the password and
 * every name, Build writes all entries into an in-memory byte array through a write callback, and
 * TAtomicFile then puts that array in place of the target. Load and EntryNames share ReadArchive,
 * which walks the entry headers, skips entries with unsafe names or types, and unpacks only
 * entries matching a pattern, within the per-entry and total limits. Save and ReadArchive first
 * clear m_Error and m_ErrorText, and each failure goes through Fail, so Error and ErrorText
 * describe only the last call.
 */
#include "platform/TZipArchive.h"

#include "platform/PlatformLog.h"
#include "platform/TAtomicFile.h"
#include "platform/TLanguageManager.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{
// These deleters let unique_ptr free the library's handles on every return, including each early
// return through Fail.
struct TWriteDeleter
{
    void operator()(archive* a) const { archive_write_free(a); }
};
struct TReadDeleter
{
    void operator()(archive* a) const { archive_read_free(a); }
};
struct TEntryDeleter
{
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// Size of each read from the file, and of the one buffer that every entry's data is unpacked into.
constexpr int ReadBlockSize = 64 * 1024;

// Write callback for archive_write_open. Its client data is the QByteArray that Build passes in.
// Returning the full size reports every byte as taken, so building in memory never fails here.
la_ssize_t AppendToBuffer(archive*, void* buffer, const void* data, size_t size)
{
    static_cast<QByteArray*>(buffer)->append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    return static_cast<la_ssize_t>(size);
}

// Falls back to a fixed text when the library has recorded no message.
QString LibraryError(archive* a)
{
    const char* text = archive_error_string(a);
    return text ? QString::fromUtf8(text) : QString("unknown error");
}

// Entry names come from outside: control characters and very long names stay out of log lines.
QString Printable(const QString& name)
{
    // Example: a 250-character name keeps its first 200 characters and ends in ..." before the
    // closing quote; a name of 200 characters or fewer ends in a plain quote.
    QString text = name.left(200);
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = '?';
    return "\"" + text + (name.size() > 200 ? "...\"" : "\"");
}

// Prefers the UTF-8 form. Otherwise it reads the raw bytes as Latin-1, so the name still has some
// text. When both are null the name is empty, and NameFault refuses it.
QString EntryName(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    const char* raw = archive_entry_pathname(entry);
    return raw ? QString::fromLatin1(raw) : QString();
}

// Why a name is not a plain file name, or an empty text when it is one.
QString NameFault(const QString& name)
{
    // An empty name is also what a name that cannot be converted to the current locale gives.
    if (name.isEmpty())
        return "empty or unreadable name";
    // Only the first character is checked here. A drive prefix such as "C:" is not refused by this
    // line.
    if (name.startsWith('/') || name.startsWith('\\'))
        return "absolute name";
    // Backslashes become slashes before splitting, so "a\..\b" gives "a", "..", "b" and is
    // refused. A trailing slash such as "a/" gives two parts and counts as a folder.
    const QStringList parts = QString(name).replace('\\', '/').split('/');
    // This comes before the folder test, so "../x" is reported for its ".." rather than as a name
    // with a folder.
    if (parts.contains(".."))
        return "\"..\" in the name";
    if (parts.size() > 1)
        return "name with a folder";
    if (name == ".")
        return "not a file name";
    return {};
}

// Why an entry is not read, or an empty text for a regular file with a plain name.
QString IgnoreReason(archive_entry* entry, const QString& name)
{
    QString reason = NameFault(name);
    if (!reason.isEmpty())
        return reason;
    // A link target is checked before the file type, so an entry is refused as a link even when
    // its type says regular file.
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry))
        return "link";
    switch (archive_entry_filetype(entry))
    {
    case AE_IFREG:
        return {};
    case AE_IFLNK:
        return "link";
    case AE_IFDIR:
        return "folder";
    default:
        return "not a regular file";
    }
}

// The reasons an entry's data cannot be read. A wrong password is caught by a check value before
// any data; for traditional encryption that value is one byte, so one wrong password in 256 gets
// through it and then fails as damaged data.
std::pair<TZipError, QString> ReadError(archive* a, archive_entry* entry, const QString& name)
{
    const QString error = LibraryError(a);
    // Only a library message that mentions the passphrase counts as a plain wrong password. Any
    // other failure of an encrypted entry stays ambiguous.
    if (error.contains("passphrase", Qt::CaseInsensitive))
        return {TZipError::WrongPassword, "Wrong archive password (entry " + Printable(name) + ")"};
    if (archive_entry_is_encrypted(entry))
        return {TZipError::WrongPasswordOrDamaged,
                "Wrong archive password or damaged archive (entry " + Printable(name) + "): " + error};
    return {TZipError::Damaged, "Damaged archive (entry " + Printable(name) + "): " + error};
}

bool MatchesAny(const QString& name, const QStringList& patterns)
{
    for (const QString& pattern : patterns)
        if (TZipArchive::Matches(name, pattern))
            return true;
    return false;
}
} // namespace

TZipArchive::TZipArchive(QString fileName, QByteArray password)
    : m_FileName(std::move(fileName)), m_Password(std::move(password))
{
}

// The values are not checked. A limit of 0 refuses every matched entry that has any data.
void TZipArchive::SetLimits(qint64 maxEntrySize, qint64 maxTotalSize)
{
    m_MaxEntrySize = maxEntrySize;
    m_MaxTotalSize = maxTotalSize;
}

// Example: "*.ini" matches "Setup.INI", and "*" alone (empty suffix) matches every name. A "*"
// anywhere but first is compared as a literal character.
bool TZipArchive::Matches(const QString& name, const QString& pattern)
{
    if (pattern.startsWith('*'))
        return name.endsWith(QStringView(pattern).mid(1), Qt::CaseInsensitive);
    return name.compare(pattern, Qt::CaseInsensitive) == 0;
}

// The pointer points into entries and is valid only while that list is unchanged.
const TZipEntry* TZipArchive::Find(const QList<TZipEntry>& entries, const QString& pattern)
{
    for (const TZipEntry& entry : entries)
        if (Matches(entry.Name, pattern))
            return &entry;
    return nullptr;
}

void TZipArchive::RegisterTexts()
{
    // The keys are the constants that ErrorConstant returns.
    TLanguageManager::Instance().RegisterConstants({
        {"ArchiveNoFile", "A fájl nem található."},
        {"ArchiveNotAFile", "A megadott név nem fájlt jelöl."},
        {"ArchiveNotZip", "A fájl nem zip archívum, vagy sérült."},
        {"ArchiveDamaged", "Az archívum sérült."},
        {"ArchiveWrongPassword", "Az archívum jelszava hibás."},
        {"ArchiveWrongPasswordOrDamaged", "Az archívum jelszava hibás, vagy az archívum sérült."},
        {"ArchiveEntryTooLarge", "Az archívum egyik bejegyzése túl nagy."},
        {"ArchiveTooLarge", "Az archívum tartalma túl nagy."},
        {"ArchiveNotWritten", "Az archívum nem írható ki."},
    });
}

QString TZipArchive::ErrorConstant(TZipError error)
{
    switch (error)
    {
    // None breaks out to the empty return below; every other kind has its own constant.
    case TZipError::None:
        break;
    case TZipError::NoFile:
        return QStringLiteral("ArchiveNoFile");
    case TZipError::NotAFile:
        return QStringLiteral("ArchiveNotAFile");
    case TZipError::NotZip:
        return QStringLiteral("ArchiveNotZip");
    case TZipError::Damaged:
        return QStringLiteral("ArchiveDamaged");
    case TZipError::WrongPassword:
        return QStringLiteral("ArchiveWrongPassword");
    case TZipError::WrongPasswordOrDamaged:
        return QStringLiteral("ArchiveWrongPasswordOrDamaged");
    case TZipError::EntryTooLarge:
        return QStringLiteral("ArchiveEntryTooLarge");
    case TZipError::TooLarge:
        return QStringLiteral("ArchiveTooLarge");
    case TZipError::NotWritten:
        return QStringLiteral("ArchiveNotWritten");
    }
    return {};
}

QString TZipArchive::ErrorMessage() const
{
    if (m_Error == TZipError::None)
        return {};
    // Registered here as well: a program that shows the text has registered it, a test may not have.
    const QString constant = ErrorConstant(m_Error);
    if (!TLanguageManager::Instance().HasConstant(constant))
        RegisterTexts();
    return LangText(constant);
}

bool TZipArchive::Fail(TZipError error, const QString& text)
{
    // Returns false so that callers can write return Fail(...).
    m_Error = error;
    m_ErrorText = text;
    return false;
}

bool TZipArchive::Save(const QList<TZipEntry>& entries)
{
    m_ErrorText.clear();
    m_Error = TZipError::None;
    // The password is checked first, so Save never writes an unencrypted archive.
    if (m_Password.isEmpty())
        return Fail(TZipError::NotWritten, "No archive password");
    // Every name is checked before anything is built, so a bad name late in the list leaves no
    // partial archive.
    for (const TZipEntry& entry : entries)
        if (const QString fault = NameFault(entry.Name); !fault.isEmpty())
            return Fail(TZipError::NotWritten, "Entry name " + Printable(entry.Name) + " refused: " + fault);
    const QFileInfo target(m_FileName);
    // A folder at the target is refused before any work is done.
    if (target.isDir())
        return Fail(TZipError::NotAFile, "The target is a folder: " + m_FileName);

    QByteArray bytes;
    if (!Build(entries, bytes))
        return false;

    // TAtomicFile gets the absolute path. A failed Write or Commit keeps its own ErrorText as the
    // detail.
    TAtomicFile file(target.absoluteFilePath(), "the archive");
    if (!file.Write(bytes) || !file.Commit(TAtomicFile::TMode::Replace))
        return Fail(TZipError::NotWritten, file.ErrorText());
    return true;
}

// The archive is made in memory and written to disk by Save: a write error then never reaches the
// library in the middle of an entry, where it would not release its compressor.
bool TZipArchive::Build(const QList<TZipEntry>& entries, QByteArray& bytes)
{
    const std::unique_ptr<archive, TWriteDeleter> zip(archive_write_new());
    archive* a = zip.get();
    // Format, options and passphrase must all be set before archive_write_open. A last-block size
    // of 1 leaves the output unpadded. The options ask for deflate, traditional zip encryption and
    // UTF-8 names.
    if (archive_write_set_format_zip(a) != ARCHIVE_OK || archive_write_set_bytes_in_last_block(a, 1) != ARCHIVE_OK ||
        archive_write_set_options(a, "zip:compression=deflate,zip:encryption=zipcrypt,zip:hdrcharset=UTF-8") !=
            ARCHIVE_OK ||
        archive_write_set_passphrase(a, m_Password.constData()) != ARCHIVE_OK ||
        archive_write_open(a, &bytes, nullptr, &AppendToBuffer, nullptr) != ARCHIVE_OK)
        return Fail(TZipError::NotWritten, "Cannot start the archive: " + LibraryError(a));

    // One timestamp, taken once, is given to every entry of the archive.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const TZipEntry& item : entries)
    {
        const std::unique_ptr<archive_entry, TEntryDeleter> entry(archive_entry_new());
        archive_entry_set_pathname_utf8(entry.get(), item.Name.toUtf8().constData());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0600);
        // The size is set before the header is written, so the header records it.
        archive_entry_set_size(entry.get(), item.Data.size());
        archive_entry_set_mtime(entry.get(), now, 0);
        if (archive_write_header(a, entry.get()) != ARCHIVE_OK)
            return Fail(TZipError::NotWritten, "Cannot add " + Printable(item.Name) + ": " + LibraryError(a));
        qint64 written = 0;
        // archive_write_data may take fewer bytes than it is offered, so the loop repeats until
        // all are written. A result of 0 counts as a failure, which keeps the loop from spinning.
        while (written < item.Data.size())
        {
            const la_ssize_t n = archive_write_data(a, item.Data.constData() + written, item.Data.size() - written);
            if (n <= 0)
                return Fail(TZipError::NotWritten, "Cannot add " + Printable(item.Name) + ": " + LibraryError(a));
            written += n;
        }
        // Finishing the entry ends its compression and encryption before the next header.
        if (archive_write_finish_entry(a) != ARCHIVE_OK)
            return Fail(TZipError::NotWritten, "Cannot add " + Printable(item.Name) + ": " + LibraryError(a));
    }
    // Close writes the archive's closing records. Only after it succeeds does bytes hold a
    // complete archive.
    if (archive_write_close(a) != ARCHIVE_OK)
        return Fail(TZipError::NotWritten, "Cannot complete the archive: " + LibraryError(a));
    return true;
}

bool TZipArchive::Load(const QStringList& patterns, QList<TZipEntry>& entries)
{
    // entries is cleared at once and gets the read list only on success, so a failed load leaves
    // it empty.
    entries.clear();
    QList<TZipEntry> found;
    if (!ReadArchive("Load (TZipArchive)", patterns, &found, nullptr))
        return false;
    entries = std::move(found);
    return true;
}

bool TZipArchive::EntryNames(QStringList& names)
{
    names.clear();
    QStringList found;
    // With no entry list, ReadArchive only collects names and never unpacks data.
    if (!ReadArchive("EntryNames (TZipArchive)", {}, nullptr, &found))
        return false;
    names = std::move(found);
    return true;
}

bool TZipArchive::ReadArchive(const QString& method, const QStringList& patterns, QList<TZipEntry>* entries,
                              QStringList* names)
{
    m_ErrorText.clear();
    m_Error = TZipError::None;
    const QFileInfo info(m_FileName);
    // A missing file and a path that exists but is not a file get different kinds.
    if (!info.exists())
        return Fail(TZipError::NoFile, "The file does not exist: " + m_FileName);
    if (!info.isFile())
        return Fail(TZipError::NotAFile, "Not a file: " + m_FileName);

    const std::unique_ptr<archive, TReadDeleter> zip(archive_read_new());
    archive* a = zip.get();
    // The seekable reader works from the central directory: a cut-off archive fails at once, and
    // entries that are not asked for are stepped over without being unpacked.
    archive_read_support_format_zip_seekable(a);
    // An empty password is not added. Encrypted entries then fail when their data is read.
    if (!m_Password.isEmpty())
        archive_read_add_passphrase(a, m_Password.constData());
    // QFile::encodeName turns the path into the local file-system encoding that the library
    // expects.
    if (archive_read_open_filename(a, QFile::encodeName(info.absoluteFilePath()).constData(), ReadBlockSize) !=
        ARCHIVE_OK)
        return Fail(TZipError::NotZip, "Not a zip archive, or a damaged one: " + LibraryError(a));

    std::vector<char> buffer(ReadBlockSize);
    // Counts the unpacked bytes of all entries read, for the total limit. Entries that are skipped
    // add nothing.
    qint64 total = 0;
    for (;;)
    {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(a, &entry);
        if (status == ARCHIVE_EOF)
            break;
        // A header that only warns is still read. Only worse statuses fail the load.
        if (status < ARCHIVE_WARN)
            return Fail(TZipError::Damaged, "Damaged archive: " + LibraryError(a));
        const QString name = EntryName(entry);
        if (const QString reason = IgnoreReason(entry, name); !reason.isEmpty())
        {
            // An ignored entry is logged under the caller's method name and is left out of names.
            PlatformLog::Write(PlatformLog::Level::Warning, method, "Entry " + Printable(name) + " ignored: " + reason);
            continue;
        }
        if (names)
            names->append(name);
        // names gets every acceptable entry before the pattern test, and entries gets only the
        // matching ones. For EntryNames (entries null), every entry is stepped over unread.
        if (!entries || !MatchesAny(name, patterns))
            continue;

        // The declared size, when present, is checked before unpacking. It can be absent or wrong,
        // so the check repeats on the actual bytes below.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > m_MaxEntrySize)
            return Fail(TZipError::EntryTooLarge,
                        "Entry " + Printable(name) + " is larger than " + QString::number(m_MaxEntrySize) + " bytes");
        QByteArray data;
        for (;;)
        {
            const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
            if (n == 0)
                break;
            if (n < 0)
            {
                const auto [error, text] = ReadError(a, entry, name);
                return Fail(error, text);
            }
            // Example: with a limit of 1000, 960 bytes held and a chunk of 64, the sum 1024
            // exceeds the limit and the load fails before the chunk is appended.
            if (data.size() + n > m_MaxEntrySize)
                return Fail(TZipError::EntryTooLarge, "Entry " + Printable(name) + " is larger than " +
                                                          QString::number(m_MaxEntrySize) + " bytes");
            if (total + n > m_MaxTotalSize)
                return Fail(TZipError::TooLarge,
                            "The entries read are larger than " + QString::number(m_MaxTotalSize) + " bytes");
            data.append(buffer.data(), n);
            total += n;
        }
        entries->append(TZipEntry{name, std::move(data)});
    }
    return true;
}
