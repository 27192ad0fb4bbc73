#pragma once

#include <QObject>

class QAction;
class QMenu;
class QTimer;
class TfrmMain;
namespace MainCaptions
{
class TCaptionBindings;
}

// The main window's read/write step machine and its polling timers: the read, write, follow and
// status actions, the read/write timer's tick (each tick starts the stage that dmMain's settings row
// names), and the two refresh timers that bring the connection manager's and the data slot's state
// into the window. The window owns it; it is a child of the window, as are its timers and the
// follow menu.
class TMainSteps : public QObject
{
public:
    TMainSteps(TfrmMain& window, MainCaptions::TCaptionBindings& captions);

    // The read and write actions set the step machine's type and status in dmMain's settings row and
    // start jvtReadWriteTimer; each tick starts the stage the status names (dmMain.RunReadWriteStage).
    void actReadExecute();
    void actWriteExecute();
    void actFollowEventsExecute();
    void actStopFollowEventsExecute();
    void actEventStatusExecute();
    void actGetStatusExecute();
    void jvtReadWriteTimerTimer();
    // Connected state, the data slot's messages, the progress window, privileges, the end of an
    // operator search.
    void jvtRefreshUITimer();
    // Keeps the connected state current while a box shown by jvtRefreshUITimer holds that handler.
    void jvtRefreshUI2Timer();

    // The window is shown: the read's end may start following events, the refresh timers run.
    void Start();
    // The window closes: the refresh timers stop, and the step machine stops where it is (its timer
    // off, no sequence running, so the callbacks still on their way change nothing) and the
    // progress window goes.
    void StopOnClose();

    QTimer* ReadWriteTimer() const { return jvtReadWriteTimer; }
    QTimer* RefreshUITimer() const { return jvtRefreshUI; }
    QTimer* RefreshUI2Timer() const { return jvtRefreshUI2; }
    // The number of events the follow and event-status actions ask for.
    QMenu* FollowMenu() const { return bppmFollow; }

private:
    void FillFollowMenu(MainCaptions::TCaptionBindings& captions);
    // The follow menu's count: "10", "20", or "all" ("ALL" when capitalAll).
    QString FollowCount(bool capitalAll) const;
    // A failure outside a stage's own start: the operation ends as a failed stage ends it.
    void EndReadWriteOnError(const QString& what);

    TfrmMain& m_Window;
    QTimer* jvtReadWriteTimer = nullptr;
    QTimer* jvtRefreshUI = nullptr;
    QTimer* jvtRefreshUI2 = nullptr;
    QMenu* bppmFollow = nullptr;
    QAction* bbSetFollowCountTo10 = nullptr;
    QAction* bbSetFollowCountTo20 = nullptr;
    QAction* bbSetFollowCountToAll = nullptr;
    // A timer handler still inside a box it opened is not run again by its own timer meanwhile.
    bool m_InReadWriteTick = false;
    bool m_InRefreshUITick = false;
    bool m_InRefreshUI2Tick = false;
};
