/*
 * Implements the process-wide guards and the test listener that checks them. TResourceLimit and
 * TSignalDisposition save the current setting when built, and restore it on destruction only if
 * their own change succeeded. TProcessState::Take snapshots resource limits, thread capabilities
 * read from /proc, the environment, the working folder, umask, signal dispositions and mask, and
 * both locales. TStateWatch takes one snapshot as each case starts and another as it ends.
 * CompareAndRestore turns their differences into failure messages and puts back what it can before
 * the next case runs.
 */
#include "support/ProcessState.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

TResourceLimit::TResourceLimit(int resource, rlim_t soft) : m_Resource(resource)
{
    // If the current limits cannot be read, nothing is changed and m_Set stays false, so the
    // destructor leaves the limit alone.
    if (::getrlimit(resource, &m_Saved) != 0)
        return;
    // Only the soft limit moves. Keeping rlim_max as it was means the destructor can raise the
    // soft limit back even without privilege.
    const rlimit limit{soft, m_Saved.rlim_max};
    // m_Set records success, so the destructor never writes back a limit this object did not
    // change.
    m_Set = ::setrlimit(resource, &limit) == 0;
}

TResourceLimit::~TResourceLimit()
{
    if (m_Set)
        ::setrlimit(m_Resource, &m_Saved);
}

TSignalDisposition::TSignalDisposition(int signal, void (*handler)(int)) : m_Signal(signal)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // The flags stay zero and the mask empty. The same call stores the previous disposition in
    // m_Saved for the destructor.
    m_Set = ::sigaction(signal, &action, &m_Saved) == 0;
}

TSignalDisposition::~TSignalDisposition()
{
    if (m_Set)
        ::sigaction(m_Signal, &m_Saved, nullptr);
}

namespace
{
// Qt sets these once for the process and keeps them: SIGCHLD's handler when it first starts a child
// process, SIGPIPE ignored when it first makes a socket.
bool QtOwnsSignal(int signal)
{
    return signal == SIGCHLD || signal == SIGPIPE;
}

// Besides naming resources in messages, this map is the list Take reads, so a resource left out
// here is never checked or restored.
const std::map<int, const char*> ResourceNames = {
    {RLIMIT_CPU, "RLIMIT_CPU"},           {RLIMIT_FSIZE, "RLIMIT_FSIZE"},
    {RLIMIT_DATA, "RLIMIT_DATA"},         {RLIMIT_STACK, "RLIMIT_STACK"},
    {RLIMIT_CORE, "RLIMIT_CORE"},         {RLIMIT_RSS, "RLIMIT_RSS"},
    {RLIMIT_NPROC, "RLIMIT_NPROC"},       {RLIMIT_NOFILE, "RLIMIT_NOFILE"},
    {RLIMIT_MEMLOCK, "RLIMIT_MEMLOCK"},   {RLIMIT_AS, "RLIMIT_AS"},
    {RLIMIT_LOCKS, "RLIMIT_LOCKS"},       {RLIMIT_SIGPENDING, "RLIMIT_SIGPENDING"},
    {RLIMIT_MSGQUEUE, "RLIMIT_MSGQUEUE"}, {RLIMIT_NICE, "RLIMIT_NICE"},
    {RLIMIT_RTPRIO, "RLIMIT_RTPRIO"},     {RLIMIT_RTTIME, "RLIMIT_RTTIME"},
};

// Formats soft/hard: a soft limit of 1024 with an infinite hard limit gives "1024/unlimited".
std::string LimitText(const rlimit& limit)
{
    const auto one = [](rlim_t value) {
        return value == RLIM_INFINITY ? std::string("unlimited") : std::to_string(value);
    };
    return one(limit.rlim_cur) + "/" + one(limit.rlim_max);
}

// The lines "Cap...:" of a thread's status (inheritable, permitted, effective, bounding, ambient).
std::string Capabilities(const QString& statusFile)
{
    QFile file(statusFile);
    if (!file.open(QIODevice::ReadOnly))
        return {}; // the thread has ended
    std::string caps;
    // simplified collapses the tabs and runs of blanks, so two threads with the same capability
    // sets produce identical strings.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("Cap"))
            caps += line.simplified().toStdString() + "; ";
    return caps;
}

// Every thread of the process whose capabilities differ from the main thread's, with what it holds.
std::map<std::string, std::string> ThreadsWithOtherCapabilities(const std::string& mainThreads)
{
    // Threads whose status matches the main thread's, or that end before their file is read, get
    // no entry.
    std::map<std::string, std::string> odd;
    const QString tasks = "/proc/self/task";
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    {
        const std::string caps = Capabilities(tasks + "/" + tid + "/status");
        if (!caps.empty() && caps != mainThreads)
            odd[tid.toStdString()] = caps;
    }
    return odd;
}

mode_t Umask()
{
    // The kernel's Umask line is parsed as octal, so "Umask:\t0022" gives 18. The fallback reads
    // the mask by setting 0 and immediately puts the old mask back.
    QFile file("/proc/self/status");
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                return static_cast<mode_t>(line.mid(6).trimmed().toUInt(nullptr, 8));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::map<std::string, std::string> Environment()
{
    std::map<std::string, std::string> variables;
    // Entries without '=' are skipped. The value is everything after the first '=', so "A=b=c"
    // maps A to "b=c".
    for (char** entry = environ; entry && *entry; ++entry)
    {
        const char* equals = std::strchr(*entry, '=');
        if (equals)
            variables[std::string(*entry, equals - *entry)] = equals + 1;
    }
    return variables;
}

// A signal's disposition: its handler, and the flags it was installed with where it is a function of
// the process's (SIG_DFL and SIG_IGN act alike whatever their flags). The C library adds its own
// return trampoline's flag (SA_RESTORER, which its headers do not show) to every handler it installs.
struct TSignalState
{
    // Masked out of both sides before flags are compared, so only the flags a caller chose decide
    // equality.
    static constexpr int Restorer = 0x04000000;
    struct sigaction action;
    bool operator==(const TSignalState& other) const
    {
        if (action.sa_handler != other.action.sa_handler)
            return false;
        // Two SIG_DFL or two SIG_IGN dispositions compare equal whatever flags they carry.
        const bool function = action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
        return !function || (action.sa_flags & ~Restorer) == (other.action.sa_flags & ~Restorer);
    }
};

// Only the handler kind is named, so a difference in flags alone reads as "has a handler, had a
// handler".
std::string HandlerText(const struct sigaction& action)
{
    if (action.sa_handler == SIG_DFL)
        return "SIG_DFL";
    if (action.sa_handler == SIG_IGN)
        return "SIG_IGN";
    return "a handler";
}

// Ordered maps keep the comparison, and so the order of failure messages, the same from run to
// run.
struct TProcessState
{
    std::map<int, rlimit> limits;
    std::string mainCapabilities;
    std::map<std::string, std::string> oddThreads;
    std::map<std::string, std::string> environment;
    std::string workingFolder;
    mode_t umask = 0;
    std::map<int, TSignalState> dispositions;
    sigset_t signalMask{};
    std::string cLocale;
    QLocale qtLocale;

    static TProcessState Take()
    {
        TProcessState state;
        for (const auto& [resource, name] : ResourceNames)
        {
            rlimit limit{};
            if (::getrlimit(resource, &limit) == 0)
                state.limits[resource] = limit;
        }
        state.mainCapabilities = Capabilities(QString("/proc/self/task/%1/status").arg(::gettid()));
        state.oddThreads = ThreadsWithOtherCapabilities(state.mainCapabilities);
        state.environment = Environment();
        // A path longer than the buffer makes getcwd fail, and the folder is then recorded as
        // empty.
        char folder[4096];
        state.workingFolder = ::getcwd(folder, sizeof folder) ? folder : "";
        state.umask = Umask();
        // Signals Qt owns, and any number sigaction refuses, get no entry, so CompareAndRestore
        // never compares or resets them.
        for (int signal = 1; signal < NSIG; ++signal)
        {
            TSignalState s{};
            if (!QtOwnsSignal(signal) && ::sigaction(signal, nullptr, &s.action) == 0)
                state.dispositions[signal] = s;
        }
        ::pthread_sigmask(SIG_SETMASK, nullptr, &state.signalMask);
        const char* c = std::setlocale(LC_ALL, nullptr);
        state.cLocale = c ? c : "";
        state.qtLocale = QLocale();
        return state;
    }
};

// Names what differs from before, and puts it back where it can.
std::vector<std::string> CompareAndRestore(const TProcessState& before, const TProcessState& after)
{
    std::vector<std::string> changes;
    for (const auto& [resource, limit] : before.limits)
    {
        // A limit that could be read before but not after compares against a zeroed rlimit, so it
        // is reported and set back.
        const rlimit now = after.limits.count(resource) ? after.limits.at(resource) : rlimit{};
        if (now.rlim_cur != limit.rlim_cur || now.rlim_max != limit.rlim_max)
        {
            changes.push_back(std::string(ResourceNames.at(resource)) + " is " + LimitText(now) + ", was " +
                              LimitText(limit));
            ::setrlimit(resource, &limit);
        }
    }
    // Capabilities are only reported; nothing here restores them.
    if (after.mainCapabilities != before.mainCapabilities)
    {
        changes.push_back("the main thread's capabilities are " + after.mainCapabilities + " were " +
                          before.mainCapabilities);
    }
    // Only threads that appeared during the case count, and only if they differ from the main
    // thread's capabilities before the case. Threads that were already odd beforehand are not
    // reported again.
    for (const auto& [tid, caps] : after.oddThreads)
        if (!before.oddThreads.count(tid) && caps != before.mainCapabilities)
            changes.push_back("thread " + tid +
                              " started during the case holds other capabilities than the "
                              "process: " +
                              caps);
    // Removed or altered variables are reported and rewritten with overwrite; continue keeps
    // unchanged ones from reaching setenv.
    for (const auto& [name, value] : before.environment)
    {
        const auto now = after.environment.find(name);
        if (now == after.environment.end())
            changes.push_back("environment variable " + name + " is unset, was \"" + value + "\"");
        else if (now->second != value)
            changes.push_back("environment variable " + name + " is \"" + now->second + "\", was \"" + value + "\"");
        else
            continue;
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    for (const auto& [name, value] : after.environment)
        if (!before.environment.count(name))
        {
            changes.push_back("environment variable " + name + " is set (\"" + value + "\"), was unset");
            ::unsetenv(name.c_str());
        }
    if (after.workingFolder != before.workingFolder)
    {
        changes.push_back("the working folder is " + after.workingFolder + ", was " + before.workingFolder);
        // When chdir fails, a second message is added, so the failure explains why later cases may
        // still see the wrong folder.
        if (::chdir(before.workingFolder.c_str()) != 0)
            changes.push_back("and could not be changed back");
    }
    if (after.umask != before.umask)
    {
        // Masks print in octal, so a mask of 18 reads as "22".
        changes.push_back("the umask is " + QString::number(after.umask, 8).toStdString() + ", was " +
                          QString::number(before.umask, 8).toStdString());
        ::umask(before.umask);
    }
    // Only signals recorded before are walked, and a signal missing from the after snapshot is
    // skipped, so both snapshots must hold an entry for it to be compared.
    for (const auto& [signal, state] : before.dispositions)
    {
        const auto now = after.dispositions.find(signal);
        if (now != after.dispositions.end() && !(now->second == state))
        {
            changes.push_back(std::string("signal ") + ::sigabbrev_np(signal) + " has " +
                              HandlerText(now->second.action) + ", had " + HandlerText(state.action));
            ::sigaction(signal, &state.action, nullptr);
        }
    }
    // The whole mask yields one message: the first differing signal restores the saved mask and
    // ends the loop.
    for (int signal = 1; signal < NSIG; ++signal)
        if (sigismember(&before.signalMask, signal) != sigismember(&after.signalMask, signal))
        {
            changes.push_back("the main thread's signal mask differs from before the case");
            ::pthread_sigmask(SIG_SETMASK, &before.signalMask, nullptr);
            break;
        }
    if (after.cLocale != before.cLocale)
    {
        changes.push_back("the C locale is " + after.cLocale + ", was " + before.cLocale);
        // The string setlocale returned at snapshot time is handed back to it for every category.
        std::setlocale(LC_ALL, before.cLocale.c_str());
    }
    if (after.qtLocale != before.qtLocale)
    {
        changes.push_back("Qt's default locale is " + after.qtLocale.name().toStdString() + ", was " +
                          before.qtLocale.name().toStdString());
        QLocale::setDefault(before.qtLocale);
    }
    return changes;
}

class TStateWatch : public testing::EmptyTestEventListener
{
public:
    // m_Before is replaced at each case's start, so each comparison covers exactly one case.
    void OnTestStart(const testing::TestInfo&) override { m_Before = TProcessState::Take(); }
    void OnTestEnd(const testing::TestInfo&) override
    {
        // Each difference becomes its own non-fatal failure of the case that is ending. The
        // restoring inside CompareAndRestore happens before the next case's snapshot.
        for (const std::string& change : CompareAndRestore(m_Before, TProcessState::Take()))
            ADD_FAILURE() << "the case left the process changed: " << change;
    }

private:
    TProcessState m_Before;
};
} // namespace

std::unique_ptr<testing::TestEventListener> ProcessStateWatch::Listener()
{
    return std::make_unique<TStateWatch>();
}
