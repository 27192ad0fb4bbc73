#include "ui/frame/TMainClosing.h"

#include "Common/TLogger.h"
#include "connection/TConnectionManager.h"
#include "data/TdmMain.h"
#include "ui/frame/TMainLayout.h"
#include "ui/frame/TMainSteps.h"
#include "ui/frame/TfrmMain.h"
#include "ui/widgets/TBusyWait.h"

#include <QFile>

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
    if (!m_Closed && !m_Window.HasValidationError())
    {
        m_Closed = true;
        CloseSteps();
    }
    return true;
}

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

void TMainClosing::WaitForDisconnect()
{
    // The manager's last requests may need the main thread (synchronised calls): they run here.
    if (!BusyWait(
            tmDisconnecting, [] { return !g_ConnectionManager->Connected(); }, CloseWaitMs()))
        LogLine(ltWarning, "FormClose (frmMain)",
                QString("The connection did not end within %1 ms; closing").arg(CloseWaitMs()));
}

void TMainClosing::CloseSteps()
{
    LogLine(ltDebug, "FormClose (frmMain)", "Close..");
    m_Window.Steps().StopOnClose();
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
    LogLine(ltDebug, "FormClose (frmMain)", "Closed.");
}
