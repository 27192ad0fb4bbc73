#pragma once

#include "platform/TInputLimits.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Why a Save or a Load failed. Each kind has its text for the user (TZipArchive::ErrorConstant);
// ErrorText holds the detail for the log.
enum class TZipError
{
    None,
    NoFile,                 // the archive does not exist
    NotAFile,               // the name is a folder or another non-file
    NotZip,                 // not a zip archive, or one too damaged to open
    Damaged,                // a damaged entry header or entry data
    WrongPassword,          // the password's check refused it
    WrongPasswordOrDamaged, // an encrypted entry's data does not unpack
    EntryTooLarge,          // one entry passes its size limit
    TooLarge,               // the entries read pass the total limit
    NotWritten,             // the archive could not be made or written
};

// One file of an archive: its name without folders and its bytes.
struct TZipEntry
{
    QString Name;
    QByteArray Data;
};

// The programs' password-protected zip archives (configuration archives, registry exports and
// backups).
//
// Save writes the given entries in their order, deflated and with traditional zip encryption, and
// puts the archive in place of the target only when it is complete and synced to disk (TAtomicFile,
// 0600): on failure an existing target stays as it was.
//
// Load reads traditional and AES-encrypted entries, but only those whose names the caller asks for,
// into memory and within size limits (by default those of TInputLimits); nothing is ever written to
// disk. Entries with folders, "..", absolute names, links and other non-regular entries are ignored
// and logged.
//
// Failures are not logged here: the caller logs ErrorText (English, with the library's own words)
// under its own sender and shows the user ErrorMessage, the kind's text in the user's language. The
// password never appears in an error text.
class TZipArchive
{
public:
    static constexpr qint64 DefaultMaxEntrySize = TInputLimits{}.MaxEntrySize;
    static constexpr qint64 DefaultMaxTotalSize = TInputLimits{}.MaxTotalSize;

    TZipArchive(QString fileName, QByteArray password);

    const QString& FileName() const { return m_FileName; }

    // Limits of one Load: the size of one entry and of all entries read.
    void SetLimits(qint64 maxEntrySize, qint64 maxTotalSize);

    // Entry names must be plain file names (no folder, not "." or "..") and the password not empty.
    [[nodiscard]] bool Save(const QList<TZipEntry>& entries);

    // Reads, in archive order, every entry whose name matches one of the patterns (see Matches).
    // A wrong password, a damaged archive or a passed limit fails the whole load, and entries is
    // left empty.
    [[nodiscard]] bool Load(const QStringList& patterns, QList<TZipEntry>& entries);

    // The names of the entries Load would consider (regular files without folders), in archive
    // order. Names are not encrypted: no password is checked.
    [[nodiscard]] bool EntryNames(QStringList& names);

    // The detail of the last failure, for the log.
    const QString& ErrorText() const { return m_ErrorText; }
    TZipError Error() const { return m_Error; }
    // The text of the last failure for the user, in the active language.
    QString ErrorMessage() const;

    // The built-in texts of the failures.
    static void RegisterTexts();
    // The language constant of a failure's text; empty for TZipError::None.
    static QString ErrorConstant(TZipError error);

    // A pattern "*" + suffix matches every name ending in that suffix, any other pattern the name
    // itself; both without regard to case.
    static bool Matches(const QString& name, const QString& pattern);
    // The first entry matching the pattern, or nullptr.
    static const TZipEntry* Find(const QList<TZipEntry>& entries, const QString& pattern);

private:
    bool Build(const QList<TZipEntry>& entries, QByteArray& bytes);
    bool ReadArchive(const QString& method, const QStringList& patterns, QList<TZipEntry>* entries, QStringList* names);
    bool Fail(TZipError error, const QString& text);

    QString m_FileName;
    QByteArray m_Password;
    qint64 m_MaxEntrySize = DefaultMaxEntrySize;
    qint64 m_MaxTotalSize = DefaultMaxTotalSize;
    QString m_ErrorText;
    TZipError m_Error = TZipError::None;
};
