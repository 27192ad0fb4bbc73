/*
 * Writes a file so that it appears either whole or not at all. A hidden temporary file next to the
 * target is created with the chosen rights, then written, synced and closed. It is then renamed
 * over the target, or beside it when an existing name must be refused, and the folder is synced so
 * the rename lasts. Fail records the error and removes the temporary file unless the rename has
 * happened, and the destructor does the same cleanup. Save first follows links to the real file,
 * Put writes to the name as given, and Move renames an existing file with the same folder syncs.
 */
#include "platform/TAtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
QMutex g_HookLock;
TAtomicFile::TSyncHook g_SyncHook;

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// 0 or the errno value of the failed sync.
int Sync(const QString& path, int descriptor)
{
    TAtomicFile::TSyncHook hook;
    {
        const QMutexLocker lock(&g_HookLock);
        // The hook is copied under the lock and called outside it, so a hook that runs long or
        // calls SetSyncHook does not hold or re-take the lock.
        hook = g_SyncHook;
    }
    if (hook)
        return hook(path, descriptor);
    return ::fsync(descriptor) == 0 ? 0 : errno;
}

// A rename is part of its folder: only the folder's sync makes the new name survive a power loss.
int SyncFolder(const QString& folder)
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    const int error = Sync(folder, descriptor);
    ::close(descriptor);
    return error;
}

// Opens a new file under name, its last six characters replaced by random letters and digits, with
// the rights mode less the process's file mode mask; -1 with errno set when none can be made.
int CreateUnique(QByteArray& name, mode_t mode)
{
    // Sixty-two letters and digits; taking sizeof less one leaves out the closing zero.
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const qsizetype tail = name.size() - 6;
    // O_EXCL makes a taken name fail with EEXIST, and only that error gets another try; after 1000
    // taken names, errno is EEXIST.
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        for (qsizetype i = tail; i < name.size(); ++i)
            name[i] = Letters[QRandomGenerator::global()->bounded(static_cast<int>(sizeof(Letters) - 1))];
        const int descriptor = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    errno = EEXIST;
    return -1;
}

// 0 or the errno value of the failed rename.
int Rename(const QByteArray& from, const QByteArray& to, TAtomicFile::TMode mode)
{
    if (mode == TAtomicFile::TMode::Replace)
        return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    // In keep mode, the no-replace rename fails with EEXIST when the target already exists.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS)
        return error;
    // A file system without the no-replace rename: a hard link refuses an existing name as well.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}
} // namespace

void TAtomicFile::SetSyncHook(TSyncHook hook)
{
    const QMutexLocker lock(&g_HookLock);
    g_SyncHook = std::move(hook);
}

// Messages name the file by what, or by the given name when what is empty.
TAtomicFile::TAtomicFile(QString fileName, QString what, TAccess access)
    : m_FileName(QFileInfo(fileName).absoluteFilePath()), m_What(what.isEmpty() ? fileName : std::move(what)),
      m_Access(access)
{
}

TAtomicFile::~TAtomicFile()
{
    CloseDescriptor();
    // An object dropped before its rename leaves no temporary file behind.
    if (!m_Renamed && !m_Temporary.isEmpty())
        ::unlink(QFile::encodeName(m_Temporary).constData());
}

void TAtomicFile::CloseDescriptor()
{
    if (m_Descriptor >= 0)
        ::close(m_Descriptor);
    m_Descriptor = -1;
}

bool TAtomicFile::Fail(int error, const QString& text)
{
    m_Error = error;
    m_ErrorText = text;
    // Nothing half-made stays behind: before the rename the temporary file goes.
    if (!m_Renamed && !m_Temporary.isEmpty())
    {
        CloseDescriptor();
        ::unlink(QFile::encodeName(m_Temporary).constData());
        // Clearing the name lets a later Create start over with a new temporary file.
        m_Temporary.clear();
    }
    return false;
}

bool TAtomicFile::Create()
{
    // Create runs once per temporary file; Write calls it, so a caller need not call it first.
    if (!m_Temporary.isEmpty())
        return true;
    m_Error = 0;
    m_ErrorText.clear();
    m_Renamed = false;
    const QFileInfo target(m_FileName);
    // The temporary file sits in the target's folder, so the rename stays on one file system; for
    // config.ini its name looks like .config.ini.Ab3xY9.
    QByteArray name = QFile::encodeName(target.absolutePath() + "/." + target.fileName() + ".XXXXXX");
    // Shared starts at 0666 and the other kinds at 0600, both reduced by the umask.
    const int descriptor = CreateUnique(name, m_Access == TAccess::Shared ? 0666 : 0600);
    if (descriptor < 0)
    {
        const int error = errno;
        return Fail(error, "Cannot create a file in " + target.absolutePath() + ": " + SystemError(error));
    }
    m_Descriptor = descriptor;
    m_Temporary = QFile::decodeName(name);
    // A shared file keeps the rights of the one it replaces; a launcher is the owner's program.
    struct stat replaced = {};
    int rights = -1;
    // fchmod is not reduced by the umask: OwnerProgram gets exactly 0700, and Shared copies all
    // mode bits of a regular file it replaces, so 0640 stays 0640; OwnerOnly keeps the
    // umask-reduced 0600.
    if (m_Access == TAccess::OwnerProgram)
        rights = 0700;
    else if (m_Access == TAccess::Shared && ::stat(QFile::encodeName(m_FileName).constData(), &replaced) == 0 &&
             S_ISREG(replaced.st_mode))
        rights = static_cast<int>(replaced.st_mode & 07777);
    if (rights >= 0 && ::fchmod(m_Descriptor, static_cast<mode_t>(rights)) != 0)
    {
        const int error = errno;
        return Fail(error, "Cannot set the rights of " + m_What + ": " + SystemError(error));
    }
    return true;
}

bool TAtomicFile::Write(const QByteArray& data)
{
    if (!Create())
        return false;
    // The descriptor is closed after a successful Write, so a second Write fails here, which also
    // removes the temporary file.
    if (m_Descriptor < 0)
        return Fail(EBADF, "Cannot write " + m_What + ": the file was written before");
    qsizetype written = 0;
    while (written < data.size())
    {
        const ssize_t n = ::write(m_Descriptor, data.constData() + written, static_cast<size_t>(data.size() - written));
        // Interrupted writes are retried, and short writes continue from where they stopped; a
        // write of zero bytes is reported as EIO.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            const int error = n < 0 ? errno : EIO;
            return Fail(error, "Cannot write " + m_What + ": " + SystemError(error));
        }
        written += n;
    }
    // The data is synced before the close, so the later rename never puts in place a file whose
    // content has not reached the disk.
    if (const int error = Sync(m_Temporary, m_Descriptor); error != 0)
        return Fail(error, "Cannot write " + m_What + ": " + SystemError(error));
    const int closed = ::close(m_Descriptor);
    m_Descriptor = -1;
    if (closed != 0)
    {
        const int error = errno;
        return Fail(error, "Cannot write " + m_What + ": " + SystemError(error));
    }
    return true;
}

bool TAtomicFile::Commit(TMode mode)
{
    // Commit needs a temporary file that has not yet been renamed, so it cannot succeed twice.
    if (m_Temporary.isEmpty() || m_Renamed)
        return Fail(EINVAL, "Cannot put " + m_What + " in place: nothing was written");
    // A file filled by name (not through Write) is synced here.
    if (m_Descriptor >= 0)
    {
        const int error = Sync(m_Temporary, m_Descriptor);
        if (error != 0)
            return Fail(error, "Cannot write " + m_What + ": " + SystemError(error));
        CloseDescriptor();
    }
    if (const int error = Rename(QFile::encodeName(m_Temporary), QFile::encodeName(m_FileName), mode); error != 0)
        return Fail(error, (mode == TMode::Replace ? "Cannot replace " + m_FileName
                                                   : "Cannot move " + m_Temporary + " to " + m_FileName) +
                               ": " + SystemError(error));
    // The file is marked renamed before the folder sync, so a failed sync no longer deletes the
    // file that is now in place.
    m_Renamed = true;
    const QString folder = QFileInfo(m_FileName).absolutePath();
    if (const int error = SyncFolder(folder); error != 0)
        return Fail(error, "Cannot sync the folder " + folder + ": " + SystemError(error));
    return true;
}

bool TAtomicFile::Put(const QString& fileName, const QByteArray& data, TMode mode, QString* errorText, TAccess access)
{
    // Put takes the name as given, with no link following and no read-only check.
    TAtomicFile file(fileName, {}, access);
    if (file.Write(data) && file.Commit(mode))
        return true;
    if (errorText)
        *errorText = file.ErrorText();
    return false;
}

bool TAtomicFile::Save(const QString& fileName, const QByteArray& data, TAccess access, QString* errorText)
{
    auto fail = [&](const QString& text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    QFileInfo target(fileName);
    // Links are followed up to 128 levels so that the real file is replaced and the link stays; a
    // chain that is still a link after that falls back to the given name, and the link itself is
    // replaced.
    for (int depth = 0; depth < 128 && target.isSymLink(); ++depth)
        target.setFile(target.symLinkTarget());
    if (target.isSymLink())
        target.setFile(fileName);
    if (target.isDir())
        return fail("Cannot write " + fileName + ": it is a folder");
    // An existing read-only file is refused, since the rename would otherwise replace it
    // regardless of its rights.
    if (target.exists() && !target.isWritable())
        return fail("Cannot write " + fileName + ": the file is read-only");
    TAtomicFile file(target.filePath(), fileName, access);
    if (!file.Write(data) || !file.Commit(TMode::Replace))
        return fail(file.ErrorText());
    return true;
}

bool TAtomicFile::Move(const QString& from, const QString& to, TMode mode, QString* errorText, bool* renamed)
{
    auto fail = [&](const QString& text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    // renamed tells the caller whether the move happened, even when a later folder sync fails.
    if (renamed)
        *renamed = false;
    if (const int code = Rename(QFile::encodeName(from), QFile::encodeName(to), mode); code != 0)
        return fail("Cannot move " + from + " to " + to + ": " + SystemError(code));
    if (renamed)
        *renamed = true;
    const QString toFolder = QFileInfo(to).absolutePath();
    const QString fromFolder = QFileInfo(from).absolutePath();
    QStringList folders{toFolder};
    // The source folder has lost a name, so it is synced as well when it differs from the target
    // folder.
    if (fromFolder != toFolder)
        folders.append(fromFolder);
    for (const QString& folder : folders)
    {
        if (const int code = SyncFolder(folder); code != 0)
            return fail("Cannot sync the folder " + folder + ": " + SystemError(code));
    }
    return true;
}
