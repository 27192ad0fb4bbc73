/*
 * Decides when the main window may close and runs its shutdown once. Close answers the window's
 * close event, Terminate ends the program on a signal, and RunBusy and BusyWait wrap handlers that
 * wait in a TBusyWait. m_CloseHeld links them: a close refused during a wait is remembered and
 * posted again by RunBusy once the outermost wait ends. m_Closed makes CloseSteps run only once.
 * CloseSteps stops the steps, saves or deletes the placement, hides and closes the form,
 * disconnects with a bounded wait, and then saves or deletes the layout files.
 */
#include "ui/frame/TMainClosing.h"

#include "Common/TLogger.h"
#include "connection/TConnectionManager.h"
#include "connection/TDataSlot.h"
#include "data/TdmMain.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/Messages.h"
#include "ui/frame/TMainLayout.h"
#include "ui/frame/TMainSteps.h"
#include "ui/frame/TfrmMain.h"
#include "ui/widgets/TBusyWait.h"
#include "ui/widgets/TDeviceProgressControl.h"

#include <QCoreApplication>
#include <QFile>

#include <utility>

namespace
{
const QString CloseSender = QStringLiteral("FormClose (frmMain)");
} // namespace

TMainClosing::TMainClosing(TfrmMain& window) : m_Window(window)
{
    TLanguageManager::Instance().RegisterConstants({
        {"CloseDuringWriteQuestion", "A modulba írás még folyamatban van. Ha most bezárja a programot, az írás leáll, "
                                     "és a modul részben beírt állapotban maradhat. Leállítja az írást, és bezárja a "
                                     "programot?"},
    });
}

// Shared by every instance. It holds DefaultCloseWaitMs until ReadCloseWaitSetting or
// SetCloseWaitMs changes it.
int TMainClosing::s_CloseWaitMs = TMainClosing::DefaultCloseWaitMs;

void TMainClosing::ReadCloseWaitSetting(const QString& file)
{
    TBusyWait::ReadBound(file, "CloseWaitMs", s_CloseWaitMs);
}

bool TMainClosing::Close()
{
    // A handler waits: the window closes once it has ended (see RunBusy).
    if (!m_Closed && TBusyWait::Running())
    {
        m_CloseHeld = true;
        return false;
    }
    // Once the steps have run, later close events are accepted without running them again. This
    // also covers a close event arriving during the busy wait inside CloseSteps, since m_Closed is
    // already set by then.
    if (m_Closed)
        return true;
    // A write or an upload stopped halfway leaves the module partly written: the user decides. A
    // read stops at once.
    if (TDeviceProgressControl::WriteRuns() || TDeviceProgressControl::UploadRuns())
    {
        if (!Messages::Confirmed(&m_Window, LangText("CloseDuringWriteQuestion")))
        {
            LogLine(ltDebug, CloseSender, "The write goes on; the window stays.");
            return false;
        }
        LogLine(ltInfo, CloseSender, "The user stops the write and closes.");
        // The upload ends as the user's own stop.
        if (TDataSlot* slot = g_DataSlot.load(); slot && TDeviceProgressControl::UploadRuns())
            slot->CancelByUser();
    }
    // The close steps run only when the window has no validation error. Otherwise m_Closed stays
    // false, so a later close runs this test again.
    if (!m_Window.HasValidationError())
    {
        m_Closed = true;
        CloseSteps();
    }
    return true;
}

void TMainClosing::Terminate()
{
    // std::exchange returns the old flag, so only a second call lands here. It quits the loops
    // without running the steps.
    if (std::exchange(m_Terminating, true))
    {
        LogLine(ltInfo, CloseSender, "Asked again to end: the loops end now.");
        QCoreApplication::exit(0);
        return;
    }
    LogLine(ltInfo, CloseSender, "Asked to end: the window closes without a question.");
    if (!m_Closed)
    {
        // Unlike Close, this cancels both a write and an upload through the data slot, without
        // asking.
        const bool upload = TDeviceProgressControl::UploadRuns();
        if (upload || TDeviceProgressControl::WriteRuns())
        {
            LogLine(ltInfo, CloseSender, upload ? "The upload is stopped." : "The write is stopped.");
            if (TDataSlot* slot = g_DataSlot.load())
                slot->CancelByUser();
        }
        // Set before the steps, so a close event raised while they run is accepted at once.
        m_Closed = true;
        CloseSteps();
    }
    QCoreApplication::exit(0);
}

// The inner scope destroys the TBusyWait before the check, so Running reflects only outer waits.
// In nested calls, the inner one leaves the held close to the outermost call. The close is queued,
// so it runs after the handler has returned to the event loop.
void TMainClosing::RunBusy(TTransferMode mode, const std::function<void()>& work)
{
    {
        TBusyWait wait(mode);
        work();
    }
    // A close asked meanwhile: once the handler has ended (or at the end of an outer wait).
    if (m_CloseHeld && !TBusyWait::Running())
    {
        m_CloseHeld = false;
        QMetaObject::invokeMethod(&m_Window, &QWidget::close, Qt::QueuedConnection);
    }
}

bool TMainClosing::BusyWait(TTransferMode mode, const std::function<bool()>& done, int boundMs)
{
    bool ended = false;
    RunBusy(mode, [&] { ended = TBusyWait::Until(done, boundMs); });
    return ended;
}

// The wait is bounded by CloseWaitMs. When it runs out, only a warning is logged and the close
// goes on.
void TMainClosing::WaitForDisconnect()
{
    // The manager's last requests may need the main thread (synchronised calls): they run here.
    if (!BusyWait(
            tmDisconnecting, [] { return !g_ConnectionManager->Connected(); }, CloseWaitMs()))
        LogLine(ltWarning, CloseSender, QString("The connection did not end within %1 ms; closing").arg(CloseWaitMs()));
}

void TMainClosing::CloseSteps()
{
    LogLine(ltDebug, CloseSender, "Close..");
    m_Window.Steps().StopOnClose();
    // Without the data module the layout is saved. With it, the SAVE_LAYOUT setting decides both
    // the placement here and the layout files after the disconnect.
    const bool saveLayout = !dmMain || dmMain->Setting("SAVE_LAYOUT").AsBoolean();
    if (saveLayout)
        m_Window.SaveFormPlacement("Main");
    else
        m_Window.DeleteFormPlacement("Main");
    m_Window.hide();
    m_Window.FormClose();
    if (g_ConnectionManager)
    {
        g_ConnectionManager->SetKandrosEventLogEnabeld(false);
        g_ConnectionManager->Disconnect();
        // Disconnect is followed by a busy wait so the connection manager's last requests can
        // still run on the main thread.
        WaitForDisconnect();
    }
    if (!saveLayout)
    {
        if (dmMain)
            dmMain->ClearIniFile();
        m_Window.DeleteGridSettings();
        if (QFile::exists(MainLayout::NavbarFile()))
        {
            LogLine(ltDebug, "DeleteFormLayout (frmMain)", "Delete..");
            MainLayout::DeleteFiles();
        }
    }
    else
    {
        LogLine(ltDebug, "SaveFormLayout (frmMain)", "Save..");
        MainLayout::Save(*m_Window.Navigation(), *m_Window.DockSite());
    }
    LogLine(ltDebug, CloseSender, "Closed.");
}
