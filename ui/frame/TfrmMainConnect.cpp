// The main window's side of the link: the disconnect it asks for or is told to make, and the command
// line acted on once it is shown.

#include "Common/TLogger.h"
#include "ui/frame/TModuleConnector.h"
#include "ui/frame/TfrmMain.h"
#include "ui/frame/TMainClosing.h"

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
    m_Closing->BusyWait(
        tmDisconnecting, [] { return false; }, 500);
    m_Connector->DisconnectModule();
}

void TfrmMain::DoAfterShow()
{
    QStringList parameters = QCoreApplication::arguments();
    if (!parameters.isEmpty())
        parameters.removeFirst();
    m_Connector->DoAfterShow(parameters);
}
