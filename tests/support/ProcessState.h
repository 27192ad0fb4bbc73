#pragma once

#include <QLocale>

#include <csignal>
#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>

namespace testing
{
class TestEventListener;
}

// Guards for what a test changes that belongs to the whole process: each sets its state while it
// lives and puts back what was there before however the test ends (an assertion that returns early
// included). The test main checks after every case that the process's state is as before it
// (ProcessStateWatch), so a change without its guard fails the case that made it.

// The soft limit of one resource (RLIMIT_FSIZE, ...) while the object lives; the hard limit stays.
class TResourceLimit
{
public:
    TResourceLimit(int resource, rlim_t soft);
    ~TResourceLimit();
    TResourceLimit(const TResourceLimit&) = delete;
    TResourceLimit& operator=(const TResourceLimit&) = delete;

    // Whether the limit was set.
    bool Set() const { return m_Set; }

private:
    int m_Resource;
    rlimit m_Saved{};
    bool m_Set = false;
};

// What the process does on one signal (a handler, SIG_IGN or SIG_DFL) while the object lives.
class TSignalDisposition
{
public:
    TSignalDisposition(int signal, void (*handler)(int));
    ~TSignalDisposition();
    TSignalDisposition(const TSignalDisposition&) = delete;
    TSignalDisposition& operator=(const TSignalDisposition&) = delete;

private:
    int m_Signal;
    struct sigaction m_Saved
    {
    };
    bool m_Set = false;
};

// The process's file mode creation mask while the object lives.
class TUmask
{
public:
    explicit TUmask(mode_t mask) : m_Saved(::umask(mask)) {}
    ~TUmask() { ::umask(m_Saved); }
    TUmask(const TUmask&) = delete;
    TUmask& operator=(const TUmask&) = delete;

private:
    mode_t m_Saved;
};

// Qt's default locale (what QLocale() gives) while the object lives.
class TDefaultLocale
{
public:
    explicit TDefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~TDefaultLocale() { QLocale::setDefault(m_Saved); }
    TDefaultLocale(const TDefaultLocale&) = delete;
    TDefaultLocale& operator=(const TDefaultLocale&) = delete;

private:
    QLocale m_Saved;
};

namespace ProcessStateWatch
{
// A listener that takes the process's state before each case and compares it after the case: the
// resource limits, the capabilities of every thread, the environment, the working folder, the umask,
// the signal handlers and mask, the C and Qt default locales. A difference fails the case with what
// changed, and what can be put back is put back, so the cases after it are judged on their own.
std::unique_ptr<testing::TestEventListener> Listener();
} // namespace ProcessStateWatch
