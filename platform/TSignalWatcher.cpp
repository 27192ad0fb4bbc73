/*
 * Turns SIGTERM and SIGINT into a Qt signal on the thread that owns the watcher. The handler
 * writes the signal number into one end of a socket pair, and a socket notifier on the other end
 * reads it in the event loop, logs it, sets m_Requested and emits TerminationRequested. The
 * descriptors are process-wide.
 */
#include "platform/TSignalWatcher.h"

#include "platform/PlatformLog.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
int g_SignalPipe[2] = {-1, -1};
}

TSignalWatcher::TSignalWatcher(QObject* parent) : QObject(parent)
{
    // Without the pair, no handler is installed and the signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_SignalPipe) != 0)
        return;
    m_Notifier = new QSocketNotifier(g_SignalPipe[1], QSocketNotifier::Read, this);
    connect(m_Notifier, &QSocketNotifier::activated, this, [this] {
        int signalNumber = 0;
        // Reads one whole int, as the handler writes; a short read is ignored.
        if (::read(g_SignalPipe[1], &signalNumber, sizeof(signalNumber)) != sizeof(signalNumber))
            return;
        PlatformLog::Write(PlatformLog::Level::Info, "Application", QString("Signal %1: closing").arg(signalNumber));
        m_Requested = true;
        emit TerminationRequested(signalNumber);
    });
    struct sigaction action = {};
    action.sa_handler = &TSignalWatcher::Handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls that a signal interrupts go on instead of failing.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

TSignalWatcher::~TSignalWatcher()
{
    // The default actions come back before the descriptors close, so the handler cannot write to a
    // closed descriptor.
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    if (g_SignalPipe[0] >= 0)
    {
        ::close(g_SignalPipe[0]);
        ::close(g_SignalPipe[1]);
        g_SignalPipe[0] = g_SignalPipe[1] = -1;
    }
}

void TSignalWatcher::Handler(int signalNumber)
{
    // Only async-signal-safe work here: hand the number to the main thread.
    if (g_SignalPipe[0] >= 0)
    {
        const ssize_t written = ::write(g_SignalPipe[0], &signalNumber, sizeof(signalNumber));
        (void)written;
    }
}
