/*
 * Passes the progress window's requests on to the global connection manager, its data slot and the
 * main data module dmMain. Each call first checks that its target exists and otherwise does
 * nothing. The two status queries read dmMain's settings and the data slot's current mailbox job.
 */
#include "ui/widgets/TDeviceProgressControl.h"

#include "connection/TConnectionManager.h"
#include "connection/TDataSlot.h"
#include "data/TdmMain.h"

void TDeviceProgressControl::CancelJobs()
{
    if (!g_ConnectionManager)
        return;
    // With no data slot, only the manager's own flag is set.
    if (TDataSlot* dataSlot = g_ConnectionManager->DataSlot())
    {
        // While the window shows the manager connecting (a lost link coming back), the user gives up
        // the connection, not the job it interrupted: that job ends as one whose link was lost.
        if (g_ConnectionManager->ProgressbarTransferMode() == tmConnecting)
            dataSlot->SetCancel(true);
        else
            dataSlot->CancelByUser();
    }
    // The manager's flag is set in every case, after the slot's.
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

// The text is passed to dmMain's event table unchanged.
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

bool TDeviceProgressControl::WriteRuns()
{
    // A write runs only when the operation type setting is 1 and its status is non-zero. Any other
    // type, or a status of 0, counts as no write.
    return dmMain && dmMain->Setting("READ_WRITE_OPERATION_TYPE").AsInteger() == 1 &&
           dmMain->Setting("READ_WRITE_OPERATION_STATUS").AsInteger() != 0;
}

bool TDeviceProgressControl::UploadRuns()
{
    // A missing slot, or one already cancelled, counts as no upload.
    const TDataSlot* slot = g_DataSlot.load();
    if (!slot || slot->Cancel())
        return false;
    const TJobType type = slot->MailboxJobType();
    // Only firmware and voice jobs count; every other job type is no upload.
    return type == jtFirmwareUpload || type == jtVoiceUpload;
}

void TDeviceProgressControl::SetEnableWrite(bool value)
{
    if (dmMain)
        dmMain->SetSetting("ENABLE_WRITE", value);
}
