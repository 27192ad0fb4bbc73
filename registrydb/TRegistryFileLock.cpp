/*
 * Holds an advisory flock lock on the companion file named by LockFileName. Acquire opens or
 * creates that file and tries a shared or exclusive lock without waiting, keeping the descriptor
 * only when the lock is taken. Release, also run by the destructor, closes that descriptor and so
 * ends the lock. Calling Acquire again drops the lock held before, so one object holds at most one
 * descriptor.
 */
#include "registrydb/TRegistryFileLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TRegistryFileLock::~TRegistryFileLock()
{
    Release();
}

QString TRegistryFileLock::LockFileName(const QString& databaseFileName)
{
    return databaseFileName + ".lock";
}

bool TRegistryFileLock::Acquire(const QString& databaseFileName, TMode mode, QString* errorText)
{
    // The previous descriptor is closed first, so a second Acquire never leaks it, even when the
    // new attempt fails.
    Release();
    const QByteArray name = QFile::encodeName(LockFileName(databaseFileName));
    // O_CLOEXEC keeps programs started from this process from inheriting the descriptor and so
    // keeping the lock alive.
    const int descriptor = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
    {
        if (errorText)
            *errorText = "cannot open the lock file " + QFile::decodeName(name) + ": " +
                         QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    int result;
    // LOCK_NB makes a conflicting holder fail at once with EWOULDBLOCK. Only an interrupted call
    // is retried.
    do
        result = ::flock(descriptor, (mode == Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0)
    {
        // errno is saved before close, because close may overwrite it.
        const int error = errno;
        ::close(descriptor);
        if (errorText)
            *errorText =
                error == EWOULDBLOCK
                    ? QString(mode == Exclusive ? "database is locked (the registry file is in use)"
                                                : "database is locked (the registry file is being replaced)")
                    : "cannot lock " + QFile::decodeName(name) + ": " + QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    m_Descriptor = descriptor;
    return true;
}

void TRegistryFileLock::Release()
{
    if (m_Descriptor < 0)
        return;
    ::close(m_Descriptor); // closing the only descriptor of the lock file ends the lock
    m_Descriptor = -1;
}
