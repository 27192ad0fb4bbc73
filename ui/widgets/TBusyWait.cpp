/*
 * Lets a main-window handler wait while the event loop keeps running, and holds back user input
 * meanwhile. The constructor installs an application-wide event filter and increments a shared
 * counter; the destructor undoes both. Nested waits therefore each add and remove their own
 * filter, and Running stays true until the outermost wait ends. The progress window is set up only
 * when it exists and is hidden, and only the wait that set it up hides it again.
 */
#include "ui/widgets/TBusyWait.h"

#include "platform/TIniFile.h"
#include "ui/dialogs/TfrmProgressbarDlg.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFileInfo>
#include <QThread>
#include <QWidget>

namespace
{
// Count of live TBusyWait objects, shared by nested waits.
int g_Running = 0;

bool IsUserInput(QEvent::Type type)
{
    switch (type)
    {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}
} // namespace

TBusyWait::TBusyWait(TTransferMode mode)
{
    ++g_Running;
    qApp->installEventFilter(this);
    if (frmProgressbarDlg && !frmProgressbarDlg->isVisible())
    {
        frmProgressbarDlg->Init(mode, QString(), 0, 0, false);
        m_ShowsProgress = true;
    }
}

TBusyWait::~TBusyWait()
{
    qApp->removeEventFilter(this);
    --g_Running;
    if (m_ShowsProgress && frmProgressbarDlg && frmProgressbarDlg->isVisible())
        frmProgressbarDlg->hide();
}

bool TBusyWait::Until(const std::function<bool()>& done, int boundMs)
{
    // The deadline is checked only between polls, so a wait can run past boundMs by about one
    // round (up to 10 ms of events plus a 10 ms sleep) plus the time done() takes; with a bound of
    // 0, done() is still called once.
    QDeadlineTimer deadline(boundMs);
    while (!done())
    {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return true;
}

bool TBusyWait::Running()
{
    return g_Running > 0;
}

bool TBusyWait::eventFilter(QObject* watched, QEvent* event)
{
    if (!IsUserInput(event->type()))
        return false;
    // Input to a window of its own (the platform's window) goes on to its widget, filtered there.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return event->type() == QEvent::Shortcut; // an action's shortcut
    // Input is swallowed unless the widget's top-level window is the progress window or the active
    // modal box; e.g. a click on the main window returns true and is dropped.
    const QWidget* window = widget->window();
    const bool open = (frmProgressbarDlg && window == frmProgressbarDlg) ||
                      (QApplication::activeModalWidget() && window == QApplication::activeModalWidget());
    return !open;
}

void TBusyWait::ReadBound(const QString& settingsFile, const char* key, int& bound)
{
    if (settingsFile.isEmpty() || !QFileInfo::exists(settingsFile))
        return;
    bool ok = false;
    const int value = TIniFile(settingsFile, false).ReadString("UI", key).toInt(&ok);
    // A negative or non-numeric value keeps the caller's bound; e.g. "-5" or "abc" leave it, while
    // "0" is taken.
    if (ok && value >= 0)
        bound = value;
}
