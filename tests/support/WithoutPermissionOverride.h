#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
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
class TWithoutPermissionOverride
{
public:
    TWithoutPermissionOverride()
    {
        m_Ok = syscall(SYS_capget, &m_Header, m_Saved) == 0;
        __user_cap_data_struct reduced[2] = {m_Saved[0], m_Saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_Ok = m_Ok && syscall(SYS_capset, &m_Header, reduced) == 0;
    }
    ~TWithoutPermissionOverride()
    {
        if (m_Ok)
            syscall(SYS_capset, &m_Header, m_Saved);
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
    __user_cap_header_struct m_Header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_Saved[2]{};
    bool m_Ok = false;
};

// Runs work on a thread of its own that gives up CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH for good
// (also from what it may take up again), so every permission check made on it, access() among
// them, is that of an ordinary owner. Returns when work has ended.
inline void RunWithoutPermissionOverride(const std::function<void()>& work)
{
    std::thread worker([&work] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (syscall(SYS_capget, &header, data) == 0)
        {
            constexpr unsigned overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
            data[0].effective &= ~overrides;
            data[0].permitted &= ~overrides;
            data[0].inheritable &= ~overrides;
            syscall(SYS_capset, &header, data);
        }
        work();
    });
    worker.join();
}
