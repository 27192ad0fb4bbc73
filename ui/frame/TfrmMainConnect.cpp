// The main window's side of the link: the disconnect it asks for or is told to make, the command
// line acted on once it is shown, and the busy waits of its handlers.

#include "Common/TLogger.h"
#include "ui/frame/TModuleConnector.h"
#include "ui/frame/TfrmMain.h"
#include "ui/widgets/TBusyWait.h"

#include <QCoreApplication>

void TfrmMain::actDisconnectExecute()
{
    emit DisconnectRequested();
    m_Connector->DisconnectModule();
}

void TfrmMain::ForceDisconnect()
{
    LogLine(ltDebug, "ForceDisconnect (frmMain)", "Execute..");
    // The pause lets the synchronised calls already queued run first.
    BusyWait(
        tmDisconnecting, [] { return false; }, 500);
    m_Connector->DisconnectModule();
}

void TfrmMain::RunBusy(TTransferMode mode, const std::function<void()>& work)
{
    {
        TBusyWait wait(mode);
        work();
    }
    // A close asked meanwhile: once the handler has ended (or at the end of an outer wait).
    if (m_CloseHeld && !TBusyWait::Running())
    {
        m_CloseHeld = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

bool TfrmMain::BusyWait(TTransferMode mode, const std::function<bool()>& done, int boundMs)
{
    bool ended = false;
    RunBusy(mode, [&] { ended = TBusyWait::Until(done, boundMs); });
    return ended;
}

void TfrmMain::DoAfterShow()
{
    QStringList parameters = QCoreApplication::arguments();
    if (!parameters.isEmpty())
        parameters.removeFirst();
    m_Connector->DoAfterShow(parameters);
}
