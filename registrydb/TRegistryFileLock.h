#pragma once

#include <QString>

// A lock on the companion file "<registry file>.lock" beside the registry file. Every program that
// has the registry open holds it shared; replacing the file (a restore) needs it exclusively, so a
// file in use is never swapped away. The database file itself is never opened a second time here:
// closing a second descriptor of it would drop the locks SQLite holds on it.
class TRegistryFileLock
{
public:
    enum TMode
    {
        Shared,
        Exclusive,
    };

    TRegistryFileLock() = default;
    ~TRegistryFileLock();
    TRegistryFileLock(const TRegistryFileLock&) = delete;
    TRegistryFileLock& operator=(const TRegistryFileLock&) = delete;

    static QString LockFileName(const QString& databaseFileName);

    // Takes the lock without waiting; the lock file is created (0600) when it is missing. False with
    // errorText "database is locked (...)" when another holder prevents it, or the system's reason.
    [[nodiscard]] bool Acquire(const QString& databaseFileName, TMode mode, QString* errorText = nullptr);
    void Release();
    bool IsHeld() const { return m_Descriptor >= 0; }

private:
    int m_Descriptor = -1;
};
