/*
 * Both functions read the current data slot through g_DataSlot. QueueJob reads it again on every
 * try, so a slot that is replaced or stopped between tries is noticed.
 */
#include "data/QueueJob.h"

#include "Common/TLogger.h"
#include "connection/TDataSlot.h"
#include "platform/TThread.h"

bool QueueJob(const TJob& job, const QString& sender)
{
    for (;;)
    {
        TDataSlot* slot = g_DataSlot.load();
        // A stopped or terminated slot counts as none, so the loop cannot wait forever on a slot
        // that will never take the job.
        if (!slot || slot->StopRequested() || slot->Terminated())
        {
            LogLine(ltError, sender, "No data slot to take the " + JobTypeName(job.JobType) + " job");
            return false;
        }
        if (slot->CreateJob(job))
            return true;
        TThread::ProcessingSleep(std::chrono::milliseconds(10));
    }
}

QString JobResultText()
{
    TDataSlot* slot = g_DataSlot.load();
    return slot ? slot->ResultText() : QString();
}
