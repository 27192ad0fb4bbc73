#pragma once

#include "connection/JobTypes.h"

#include <QString>

#include <functional>

class TfrmMain;

// The main window's close and the busy waits of its handlers. A handler that waits (a wait of its
// own, or a call that waits inside) runs as a TBusyWait: the progress window shows it, the user's
// input does not reach the window, and a close asked meanwhile is held and done once the handler
// has ended. A close asked while a write or an upload runs asks first (the module may be left
// partly written): No keeps the window and the work goes on. The close itself stops the step
// machine, keeps or deletes the window's placement and layout as the settings say, and ends the
// connection, waiting a bounded time for the connection manager. The window owns it. Main thread
// only.
class TMainClosing
{
public:
    explicit TMainClosing(TfrmMain& window);
    TMainClosing(const TMainClosing&) = delete;
    TMainClosing& operator=(const TMainClosing&) = delete;

    // The window's close event: false while a handler waits (the close is held) or when the user
    // lets a running write or upload go on; otherwise the close steps run once, unless an entry is
    // refused, and the event is accepted.
    bool Close();

    // SIGTERM or SIGINT: the program ends now, whatever the window shows. Nothing is asked: a write or
    // an upload stops as the user's stop stops it, a refused entry does not hold the close, and the
    // close steps run at once (also inside a handler's wait or a box). Then every loop still running
    // (a box, a dialog, the main loop) ends and none starts any more. A second signal ends the loops
    // at once.
    void Terminate();

    // Work of a handler that waits, run as a TBusyWait (mode: the progress window's picture).
    void RunBusy(TTransferMode mode, const std::function<void()>& work);
    // Such a wait until done is true or boundMs have passed; false when the bound ended it. A bound
    // of -1 waits for done alone (a box's answer: a wait for the user).
    bool BusyWait(TTransferMode mode, const std::function<bool()>& done, int boundMs);

    // The bound of the close's wait for the connection manager (milliseconds): the key
    // CloseWaitMs of section UI of the user's settings file, read at start-up.
    static int CloseWaitMs() { return s_CloseWaitMs; }
    static void SetCloseWaitMs(int value) { s_CloseWaitMs = value; }
    static constexpr int DefaultCloseWaitMs = 10000;
    // Reads the bound from a settings file (kept when the file or the key is missing or wrong).
    static void ReadCloseWaitSetting(const QString& settingsFile);

private:
    void CloseSteps();
    void WaitForDisconnect();

    static int s_CloseWaitMs;

    TfrmMain& m_Window;
    bool m_Closed = false;
    bool m_CloseHeld = false; // a close asked during a busy wait
    bool m_Terminating = false;
};
