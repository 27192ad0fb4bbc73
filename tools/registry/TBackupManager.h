#pragma once

#include "platform/TInputLimits.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

// Backs the working registry file up into a protected archive (".mm3back") holding the one entry
// "ModuleManager.mm3", and puts such a backup back in place of the working file.
//
// The backup is a consistent copy taken through SQLite's online backup, so a program writing the
// file at the same time never leaves a torn page in it. The archive replaces an existing target only
// once it is complete and synced to disk.
//
// The restore replaces the working file only while no program has it open (the registry lock taken
// exclusively), only with a file that opens as SQLite and passes its integrity check, and keeps the
// old file beside it under a dated name that is never overwritten. Every rename is synced with its
// folder (TAtomicFile). A step that fails after the old file was moved aside moves it back.
class TBackupManager
{
public:
    static constexpr const char* EntryName = "ModuleManager.mm3";
    // The largest registry file a backup may hold.
    static constexpr qint64 DefaultMaxDatabaseSize = TInputLimits{}.MaxDatabaseSize;

    enum TRestoreResult
    {
        rrDone = 0,
        rrInUse = 1,        // the working file is in use, or its dated name is taken
        rrFileNotFound = 2, // the archive does not exist
        rrFailed = 255,     // the archive could not be read or its file is no sound registry
    };

    // workingCopy: the user's registry file; password: the archive password.
    TBackupManager(QString workingCopy, QByteArray password);

    void SetMaxDatabaseSize(qint64 size) { m_MaxDatabaseSize = size; }
    // The clock that gives the dated name of the moved-aside file (tests fix it).
    void SetClock(std::function<QDateTime()> clock) { m_Clock = std::move(clock); }

    // True once the target holds the new archive.
    [[nodiscard]] bool CreateBackup(const QString& target);
    [[nodiscard]] int RestoreBackup(const QString& archive);

    // Where a restore moves the working file: beside it, named after the stamp "yyyyMMdd_hhmmss".
    QString DatedName(const QDateTime& time) const;

private:
    bool CopyDatabase(const QString& target, QString& errorText) const;
    int Restore(const QString& archive);

    QString m_WorkingCopy;
    QByteArray m_Password;
    qint64 m_MaxDatabaseSize = DefaultMaxDatabaseSize;
    std::function<QDateTime()> m_Clock;
};
