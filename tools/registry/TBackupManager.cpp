#include "tools/registry/TBackupManager.h"

#include "Common/TLogger.h"
#include "platform/Folders.h"
#include "platform/TAtomicFile.h"
#include "platform/TZipArchive.h"
#include "registrydb/TRegistryFileLock.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace
{
const char* const BackupSender = "CreateBackup (TBackupManager)";
const char* const RestoreSender = "RestoreBackup (TBackupManager)";
// How long the copy waits for a writer of the other program to finish its commit.
constexpr int BusyTimeoutMs = 5000;
constexpr int BusyRetries = 20;

// The file opens as an SQLite database and its integrity check answers "ok" alone.
bool CheckDatabase(const QString& fileName, QString& errorText)
{
    if (QFileInfo(fileName).size() <= 0)
    {
        errorText = "The backup holds an empty file";
        return false;
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QStringList answers;
    if (rc == SQLITE_OK)
    {
        sqlite3_stmt* statement = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr);
        while (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW)
        {
            answers.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
            rc = SQLITE_OK;
        }
        sqlite3_finalize(statement);
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK)
        errorText =
            "The backup holds no registry file: " + QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    else if (answers != QStringList{"ok"})
        errorText = "The registry file of the backup is damaged: " + answers.join("; ").left(500);
    sqlite3_close(db);
    return errorText.isEmpty();
}
} // namespace

TBackupManager::TBackupManager(QString workingCopy, QByteArray password)
    : m_WorkingCopy(std::move(workingCopy)), m_Password(std::move(password)),
      m_Clock([] { return QDateTime::currentDateTime(); })
{
}

QString TBackupManager::DatedName(const QDateTime& time) const
{
    return QFileInfo(m_WorkingCopy).absolutePath() + "/" + time.toString("yyyyMMdd_hhmmss") + ".mm3";
}

// The online backup copies the pages under a read lock and starts again when another connection
// writes in between, so the copy is one state of the file.
bool TBackupManager::CopyDatabase(const QString& target, QString& errorText) const
{
    sqlite3* source = nullptr;
    sqlite3* copy = nullptr;
    auto fail = [&](const QString& text) {
        errorText = text;
        sqlite3_close(copy);
        sqlite3_close(source);
        return false;
    };
    if (!QFileInfo(m_WorkingCopy).isFile())
        return fail("No registry file: " + m_WorkingCopy);
    if (sqlite3_open_v2(QFile::encodeName(m_WorkingCopy).constData(), &source, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(source)) + ": " + m_WorkingCopy);
    sqlite3_busy_timeout(source, BusyTimeoutMs);
    if (sqlite3_open_v2(QFile::encodeName(target).constData(), &copy, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(copy)) + ": " + target);
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source, "main");
    if (!backup)
        return fail(QString::fromUtf8(sqlite3_errmsg(copy)));
    int rc = SQLITE_OK;
    for (int attempt = 0; attempt < BusyRetries; ++attempt)
    {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        sqlite3_sleep(100);
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        return fail(QString::fromUtf8(sqlite3_errstr(rc)) + ": " + m_WorkingCopy);
    if (sqlite3_close(copy) != SQLITE_OK)
        return fail("Cannot close the copy " + target);
    copy = nullptr;
    sqlite3_close(source);
    source = nullptr;
    return CheckDatabase(target, errorText);
}

bool TBackupManager::CreateBackup(const QString& target)
{
    // The copy is made in a temporary file beside the working file that is never put in place: it
    // goes with the object.
    TAtomicFile copy(m_WorkingCopy);
    QString errorText;
    bool done = false;
    if (!copy.Create())
        errorText = copy.ErrorText();
    else if (CopyDatabase(copy.TemporaryName(), errorText))
    {
        QByteArray data;
        QFile file(copy.TemporaryName());
        if (!file.open(QIODevice::ReadOnly) || (data = file.readAll()).isEmpty())
            errorText = "Cannot read the copy " + copy.TemporaryName() + ": " + file.errorString();
        else
        {
            TZipArchive zip(target, m_Password);
            done = zip.Save({TZipEntry{EntryName, data}});
            if (!done)
                errorText = zip.ErrorText();
        }
    }
    if (!done)
        LogLine(ltError, BackupSender, "File name = " + target + "\r\n" + errorText);
    else
        LogLine(ltInfo, BackupSender, "Backup written: " + target);
    return done;
}

int TBackupManager::RestoreBackup(const QString& archive)
{
    const int result = Restore(archive);
    LogLine(result == rrDone ? ltInfo : ltError, RestoreSender,
            QString("Result = %1, file name = %2").arg(result).arg(archive));
    return result;
}

int TBackupManager::Restore(const QString& archive)
{
    if (archive.isEmpty() || !QFileInfo(archive).isFile())
        return rrFileNotFound;

    // No program may have the file open while it is swapped: each holds the lock shared while
    // connected, so taking it exclusively fails while one does.
    const QString folder = QFileInfo(m_WorkingCopy).absolutePath();
    QString errorText;
    if (!Folders::EnsurePrivateFolder(folder))
    {
        LogLine(ltError, RestoreSender, "Cannot create the folder " + folder);
        return rrFailed;
    }
    TRegistryFileLock lock;
    if (!lock.Acquire(m_WorkingCopy, TRegistryFileLock::Exclusive, &errorText))
    {
        LogLine(ltError, RestoreSender, errorText);
        return rrInUse;
    }

    const QFileInfo working(m_WorkingCopy);
    const bool hasWorkingCopy = working.exists() || working.isSymLink();
    const QString journal = m_WorkingCopy + "-journal";
    const bool hasJournal = QFileInfo::exists(journal);
    const QString dated = DatedName(m_Clock());
    if (hasWorkingCopy && (QFileInfo::exists(dated) || QFileInfo::exists(dated + "-journal")))
    {
        LogLine(ltError, RestoreSender, "The name for the current registry file is taken: " + dated);
        return rrInUse;
    }

    // The backup's file is read into memory, checked and made ready beside the working file before
    // anything moves.
    TZipArchive zip(archive, m_Password);
    zip.SetLimits(m_MaxDatabaseSize, m_MaxDatabaseSize);
    QList<TZipEntry> entries;
    if (!zip.Load({EntryName}, entries))
    {
        LogLine(ltError, RestoreSender, zip.ErrorText());
        return rrFailed;
    }
    const TZipEntry* entry = TZipArchive::Find(entries, EntryName);
    if (!entry)
    {
        LogLine(ltError, RestoreSender, QString("The archive holds no ") + EntryName);
        return rrFailed;
    }
    // The new file waits beside the working file, synced, until it takes the working file's name;
    // should anything fail before, the object removes it.
    TAtomicFile restored(m_WorkingCopy);
    auto failWith = [&](int result, const QString& text) {
        LogLine(ltError, RestoreSender, text);
        return result;
    };
    if (!restored.Write(entry->Data))
        return failWith(rrFailed, restored.ErrorText());
    if (!CheckDatabase(restored.TemporaryName(), errorText))
        return failWith(rrFailed, errorText);
    entries.clear();

    // Each rename is synced with its folder: after a power loss the files have the names they were
    // given.
    constexpr auto noReplace = TAtomicFile::TMode::NoReplace;
    // A journal left by an interrupted write belongs to the old file, not to the new one.
    auto moveBack = [&] {
        QString ignored;
        if (hasWorkingCopy && !TAtomicFile::Move(dated, m_WorkingCopy, noReplace, &ignored))
            LogLine(ltError, RestoreSender, "Cannot move the registry file back: " + ignored);
        if (hasJournal && QFileInfo::exists(dated + "-journal") &&
            !TAtomicFile::Move(dated + "-journal", journal, noReplace, &ignored))
            LogLine(ltError, RestoreSender, "Cannot move the journal back: " + ignored);
    };
    bool movedAside = false;
    if (hasWorkingCopy && !TAtomicFile::Move(m_WorkingCopy, dated, noReplace, &errorText, &movedAside))
    {
        if (!movedAside)
            return failWith(rrInUse, errorText);
        moveBack();
        return failWith(rrFailed, errorText);
    }
    if (hasJournal && !TAtomicFile::Move(journal, dated + "-journal", noReplace, &errorText))
    {
        moveBack();
        return failWith(rrFailed, errorText);
    }
    if (!restored.Commit(noReplace))
    {
        // Once the new file has the name, the old one cannot go back to it.
        if (!restored.Renamed())
            moveBack();
        else if (hasWorkingCopy)
            return failWith(rrFailed, "The backup's registry file is in place and the previous one kept as " + dated +
                                          ", but: " + restored.ErrorText());
        return failWith(rrFailed, restored.ErrorText());
    }
    if (hasWorkingCopy)
        LogLine(ltInfo, RestoreSender, "The previous registry file is kept as " + dated);
    return rrDone;
}
