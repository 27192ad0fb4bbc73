#pragma once

#include "platform/TAtomicFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

// Watches the syncs of the atomic file writer while the object lives. For each sync it notes what
// was synced (a file or a folder, its path with the random part of a temporary name as "XXXXXX")
// and what the watched file held at that moment, so that a test sees a file synced before its
// rename and its folder after it. FailWhen makes chosen syncs fail with EIO.
class TSyncRecorder
{
public:
    TSyncRecorder(QString root, QString watched) : m_Root(std::move(root)), m_Watched(std::move(watched))
    {
        TAtomicFile::SetSyncHook([this](const QString& path, int descriptor) { return Sync(path, descriptor); });
    }
    ~TSyncRecorder() { TAtomicFile::SetSyncHook({}); }
    TSyncRecorder(const TSyncRecorder&) = delete;
    TSyncRecorder& operator=(const TSyncRecorder&) = delete;

    // "file <path>" or "folder <path>" (relative to the root, "." for the root) and " | " what the
    // watched file held then, as Held shows it ("-" when it did not exist).
    const QStringList& Syncs() const { return m_Syncs; }
    // Short text as it is; anything longer or not printable by its size and checksum.
    static QString Held(const QByteArray& bytes)
    {
        bool printable = bytes.size() <= 32;
        for (const char c : bytes)
            printable = printable && c >= 0x20 && c < 0x7F;
        if (printable)
            return QString::fromLatin1(bytes);
        return QString("%1 bytes, md5 %2")
            .arg(bytes.size())
            .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().left(12)));
    }
    void Clear() { m_Syncs.clear(); }

    // Given "file" or "folder" and the path as Syncs shows it; true makes that sync fail.
    std::function<bool(const QString& kind, const QString& path)> FailWhen;

private:
    int Sync(const QString& path, int descriptor)
    {
        struct stat status = {};
        const bool folder = ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
        QString shown = path == m_Root ? QString(".") : QString(path).remove(0, m_Root.size() + 1);
        shown.replace(QRegularExpression("\\.[A-Za-z0-9]{6}$"), ".XXXXXX");
        const QString kind = folder ? "folder" : "file";
        QFile watched(m_Watched);
        const QString held = watched.open(QIODevice::ReadOnly) ? Held(watched.readAll()) : "-";
        m_Syncs.append(kind + " " + shown + " | " + held);
        if (FailWhen && FailWhen(kind, shown))
            return EIO;
        return ::fsync(descriptor) == 0 ? 0 : errno;
    }

    QString m_Root;
    QString m_Watched;
    QStringList m_Syncs;
};
