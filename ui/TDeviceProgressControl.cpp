/*
 * Raises the Cancel flags of the connection manager's data slot and of the manager, or
 * disconnects; without a manager nothing happens.
 */
#include "ui/TDeviceProgressControl.h"

#include "connection/TConnectionManager.h"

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
