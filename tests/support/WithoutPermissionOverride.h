#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Root passes every permission check through CAP_DAC_OVERRIDE. While the object lives, the calling
// thread works without it (and without CAP_DAC_READ_SEARCH), so opening a read-only file for writing
// or making a file in a read-only folder is refused for root as for any user. Another user never
// has them: nothing changes then. access() (QFileInfo::isWritable) looks at what root may take up
// again, not at what it holds: for a check made that way, see RunWithoutPermissionOverride.
//
// Capabilities belong to a thread, and a thread starts with those of the thread that starts it: no
// thread may start while the object lives (a thread pool's or a library's included), as it would
// keep working without the override after the object is gone. The object fails the test when a
// thread started in its life is still there at its end, and when a capability call fails.
class TWithoutPermissionOverride
{
public:
    TWithoutPermissionOverride() : m_Threads(Threads())
    {
        if (syscall(SYS_capget, &m_Header, m_Saved) != 0)
        {
            ADD_FAILURE() << "capget: " << std::strerror(errno);
            return;
        }
        __user_cap_data_struct reduced[2] = {m_Saved[0], m_Saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        if (syscall(SYS_capset, &m_Header, reduced) != 0)
        {
            ADD_FAILURE() << "capset, to work without the permission override: " << std::strerror(errno);
            return;
        }
        m_Ok = true;
    }
    ~TWithoutPermissionOverride()
    {
        if (m_Ok && syscall(SYS_capset, &m_Header, m_Saved) != 0)
            ADD_FAILURE() << "capset, to take the permission override up again: " << std::strerror(errno);
        for (const std::string& thread : Threads())
            if (!m_Threads.count(thread))
                ADD_FAILURE() << "thread " << thread
                              << " started without the permission override and keeps working without it";
    }
    TWithoutPermissionOverride(const TWithoutPermissionOverride&) = delete;
    TWithoutPermissionOverride& operator=(const TWithoutPermissionOverride&) = delete;

    // Whether the calling thread may open the file for writing (opened and closed, nothing written).
    static bool CanWrite(const QString& fileName)
    {
        const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0;
    }
    // Whether the calling thread may make a file in the folder (made and removed again).
    static bool CanCreateIn(const QString& folder)
    {
        const QByteArray probe = QFile::encodeName(folder + "/.write-probe");
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        ::close(fd);
        ::unlink(probe.constData());
        return true;
    }

private:
    // The thread identifiers of the process.
    static std::set<std::string> Threads()
    {
        std::set<std::string> threads;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
            threads.insert(entry.path().filename().string());
        return threads;
    }

    const std::set<std::string> m_Threads; // before the object
    __user_cap_header_struct m_Header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_Saved[2]{};
    bool m_Ok = false;
};

// Runs work on a thread of its own that gives up CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH for good
// (also from what it may take up again), so every permission check made on it, access() among
// them, is that of an ordinary owner. Returns when work has ended; when the thread could not give
// them up, work does not run and the test fails.
inline void RunWithoutPermissionOverride(const std::function<void()>& work)
{
    int error = 0;
    std::thread worker([&work, &error] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (syscall(SYS_capget, &header, data) != 0)
        {
            error = errno;
            return;
        }
        constexpr unsigned overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        data[0].effective &= ~overrides;
        data[0].permitted &= ~overrides;
        data[0].inheritable &= ~overrides;
        if (syscall(SYS_capset, &header, data) != 0)
        {
            error = errno;
            return;
        }
        work();
    });
    worker.join();
    if (error != 0)
        ADD_FAILURE() << "the worker could not give up the permission override: " << std::strerror(error);
}
