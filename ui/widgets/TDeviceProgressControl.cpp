#include "ui/widgets/TDeviceProgressControl.h"

#include "connection/TConnectionManager.h"
#include "data/TdmMain.h"

void TDeviceProgressControl::CancelJobs()
{
    if (!g_ConnectionManager)
        return;
    if (TDataSlot* dataSlot = g_ConnectionManager->DataSlot())
        dataSlot->SetCancel(true);
    g_ConnectionManager->SetCancel(true);
}

void TDeviceProgressControl::Disconnect()
{
    if (g_ConnectionManager)
        g_ConnectionManager->Disconnect();
}

void TDeviceProgressControl::ResetReadWriteOperationStatus()
{
    if (dmMain)
        dmMain->ResetReadWriteOperationStatus();
}

void TDeviceProgressControl::AppendKandrosEvent(const QString& event)
{
    if (dmMain)
        dmMain->AddKandrosEvent(event);
}

void TDeviceProgressControl::SetAdminPasswordLevel(int level)
{
    if (dmMain)
        dmMain->SetSetting("ADMIN_PASSWORD_LEVEL", level);
}

void TDeviceProgressControl::SetEnableWrite(bool value)
{
    if (dmMain)
        dmMain->SetSetting("ENABLE_WRITE", value);
}
