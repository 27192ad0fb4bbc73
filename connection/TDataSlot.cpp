/*
 * Runs the data slot's thread and holds the state it shares with other threads. Callers offer a
 * mailbox job through CreateJob; Execute copies that job and its serial into a TJobRun and hands
 * it to RunJob. The connection manager runs waiting requests on its own thread through ExecuteJob.
 * Every run takes a serial from m_NextSerial under m_JobLock, and Cancel matches the serials of
 * the running mailbox job and waiting request against the targets SetCancel recorded. RunJob picks
 * a handler by job type and abandons any run the handler leaves without completing it. Messages,
 * progress and the result text sit in atomics or behind their own locks, for the main thread to
 * read.
 */
#include "connection/TDataSlot.h"

#include "Common/CommonHelpers.h"
#include "Common/TLogMask.h"
#include "Common/TLogger.h"
#include "connection/ModuleCommand.h"
#include "connection/TChannel.h"
#include "connection/TConnector.h"
#include "connection/TJobRunner.h"
#include "connection/jobs/Jobs.h"
#include "platform/TLanguageManager.h"

#include <QStringBuilder>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <typeinfo>

// Holds null until a slot is stored in it, so every reader has to check it first.
std::atomic<TDataSlot*> g_DataSlot{nullptr};

namespace
{
const QString ExecuteSender = QStringLiteral("Execute (DataSlot)");

// The time-out fields are atomic ints, so durations are kept as plain millisecond counts; for
// example, 20000 ms becomes 20000.
int Ms(std::chrono::milliseconds value)
{
    return static_cast<int>(value.count());
}
} // namespace

void TDataSlot::RegisterTexts()
{
    // Registers the built-in failure texts under their keys. Jobs later fetch them by key through
    // LangText.
    TLanguageManager::Instance().RegisterConstants({
        {"ReadFailure", "Az adatok olvasása a modulból sikertelen!"},
        {"WritingFailure", "Az adatok írása a modulba sikertelen!"},
        {"SelectFailure", "Az adatok olvasása a modulból sikertelen!"},
        {"AddFailure", "Az adatok olvasása a modulból sikertelen!"},
        {"ModifyFailure", "Az adatok módosítása sikertelen!"},
        {"DeleteFailure", "A törlés sikertelen!"},
        {"ResetFailure", "Az adatok törlése sikertelen!"},
        {"InitFollowFailure", "A követés inicializálása sikertelen!"},
        {"CheckPasswordFailed", "A megadott jelszó nem megfelelő!"},
        {"CheckPasswordNoAnswer", "A modul nem válaszolt időben a jelszó ellenőrzésére. Ellenőrizze a kapcsolatot, "
                                  "majd próbálja újra!"},
        {"ModuleRestartFailed", "A modul újraindítása sikertelen!"},
        {"ModuleRestartSuccess", "A Modul újraindul 5 másodperc múlva."},
        {"FactoryResestModuleDisabled", "A gyári beállítások visszaállítása nem lehetséges, a modul zárolt."},
        {"Initialize", "Az adatok előkészítése folyamatban van, kérem várjon!"},
    });
    ModuleCommand::RegisterTexts();
}

TDataSlot::TDataSlot(int16_t index, TSplitMode splitMode, TConnectorSource connectorSource, TDataSlotLinks links,
                     const TDataSlotTiming& timing)
    : TSlot(index, splitMode, std::move(connectorSource), timing.slot, "DataSlot"), m_Timing(timing),
      m_Links(std::move(links)), m_TimeOutInMsTable(Ms(timing.createTimeOutTable)),
      m_TimeOutInMsOther(Ms(timing.createTimeOutOther)), m_TimeOutWaitingRequest(Ms(timing.createTimeOutWaiting))
{
    // Runs before Start, so the texts are in place before any job of this slot can look them up.
    RegisterTexts();
    Start();
}

TDataSlot::~TDataSlot()
{
    // WakeForStop lets an idle pass stop waiting at once, instead of sleeping through the rest of
    // idleSleep.
    StopAndJoin(m_Timing.slot.stopWait);
}

bool TDataSlot::CreateJob(const TJob& job)
{
    std::lock_guard lock(m_JobLock);
    // Only one job at a time: while one is pending, the offer is refused and neither m_Job nor any
    // serial changes.
    if (m_HasJob.load())
        return false;
    m_Job = job;
    // Waiting requests draw from the same counter. If serials 1 to 3 are already taken, this job
    // gets 4, and Cancel and FinishedMailboxSerial compare against that number.
    m_MailboxSerial = ++m_NextSerial;
    {
        // The flag is set under the wait mutex. Without it, the idle wait in Execute could test
        // its predicate between the set and the notify, then sleep and miss the wake-up.
        std::lock_guard wait(m_MailboxWaitLock);
        m_HasJob = true;
    }
    m_MailboxArrived.notify_all();
    return true;
}

void TDataSlot::WakeForStop()
{
    {
        // Taking and releasing the mutex makes sure a waiter that has already tested its predicate
        // is asleep before the notify arrives, so the notify is not lost.
        std::lock_guard wait(m_MailboxWaitLock);
    }
    m_MailboxArrived.notify_all();
}

QString TDataSlot::ResultText()
{
    std::lock_guard lock(m_ResultLock);
    QString result;
    // Swapping hands over the text and empties the member in one locked step. A second read before
    // the next SetResultText returns an empty string.
    result.swap(m_ResultText);
    return result;
}

void TDataSlot::SetResultText(const QString& text)
{
    std::lock_guard lock(m_ResultLock);
    m_ResultText = text;
}

bool TDataSlot::Cancel() const
{
    const uint64_t mailbox = m_MailboxSerial.load();
    const uint64_t waiting = m_WaitingSerial.load();
    // Serial 0 means nothing is running, so it never matches. A cancel recorded for mailbox job 4
    // stops counting once job 5 is taken, because 5 != 4.
    return (m_HasJob.load() && mailbox != 0 && m_CancelMailboxSerial.load() == mailbox) ||
           (waiting != 0 && m_CancelWaitingSerial.load() == waiting);
}

void TDataSlot::SetCancel(bool value)
{
    std::lock_guard lock(m_JobLock);
    // Withdrawing clears all three targets, the user's mark included, so the running job's next
    // check no longer sees a stop.
    if (!value)
    {
        m_CancelMailboxSerial = 0;
        m_CancelWaitingSerial = 0;
        m_UserCancelMailboxSerial = 0;
        return;
    }
    bool any = false;
    // Only jobs running now become targets: the pending mailbox job by its serial, and the waiting
    // request in progress by its serial.
    if (m_HasJob.load())
    {
        m_CancelMailboxSerial = m_MailboxSerial.load();
        any = true;
    }
    if (m_WaitingSerial.load() != 0)
    {
        m_CancelWaitingSerial = m_WaitingSerial.load();
        any = true;
    }
    // With nothing running, the cancel is dropped rather than kept for a later job.
    if (!any)
        LogLine(ltDebug, "SetCancel (DataSlot)", "No job runs; nothing to cancel.");
}

void TDataSlot::CancelByUser()
{
    {
        // The user's mark is set and the lock released before SetCancel, because SetCancel takes
        // the same non-recursive mutex itself.
        std::lock_guard lock(m_JobLock);
        if (m_HasJob.load())
            m_UserCancelMailboxSerial = m_MailboxSerial.load();
    }
    SetCancel(true);
}

TJobType TDataSlot::MailboxJobType() const
{
    std::lock_guard lock(m_JobLock);
    // CreateJob stores m_Job and sets the flag under this same lock, so a half-stored job is never
    // reported.
    return m_HasJob.load() ? m_Job.JobType : jtNone;
}

void TDataSlot::SetWaitingRequest(bool value)
{
    // Ending a waiting request first empties the channel's outgoing buffer, if there is a channel,
    // and only then drops the flag.
    if (!value)
    {
        if (std::shared_ptr<TChannel> channel = Channel())
            channel->ClearOutBuffer();
    }
    m_WaitingRequest = value;
    LogLine(ltDebug, "SetWaitingRequest (DataSlot)", BoolText(value));
}

TMessageType TDataSlot::MessageType() const
{
    std::lock_guard lock(m_MessageLock);
    // SetMessage appends at the back, so the front is always the oldest message.
    return m_Messages.empty() ? mtNone : m_Messages.front().Type;
}

QString TDataSlot::MessageText() const
{
    std::lock_guard lock(m_MessageLock);
    return m_Messages.empty() ? QString() : m_Messages.front().Text;
}

bool TDataSlot::TakeMessage(TMessageType& type, QString& text, bool* stays)
{
    // The message is read and popped under one lock, so two readers never take the same one.
    std::lock_guard lock(m_MessageLock);
    if (m_Messages.empty())
    {
        type = mtNone;
        text.clear();
        if (stays)
            *stays = false;
        return false;
    }
    type = m_Messages.front().Type;
    text = m_Messages.front().Text;
    if (stays)
        *stays = m_Messages.front().Stays;
    m_Messages.pop_front();
    return true;
}

void TDataSlot::SetMessage(TMessageType type, const QString& text, bool stays)
{
    // Questions throw before anything is queued, and mtNone is dropped. The queue therefore never
    // holds an mtNone entry, which is what MessageType uses to mean empty.
    if (type == mtQuestion)
        throw std::invalid_argument("The question is prohibited!");
    if (type == mtNone)
        return;
    std::lock_guard lock(m_MessageLock);
    m_Messages.push_back({type, text, stays});
}

QString TDataSlot::ProgressbarText() const
{
    std::lock_guard lock(m_ProgressLock);
    return m_ProgressbarText;
}

void TDataSlot::SetProgress(TTransferMode mode, const QString& text, int max, int position, bool cancelEnabled,
                            bool silentMode)
{
    if (silentMode)
        return;
    {
        // The text needs a lock because QString is not atomic. The numbers are separate atomics,
        // so a reader may briefly see the new text alongside older numbers.
        std::lock_guard lock(m_ProgressLock);
        m_ProgressbarText = text;
    }
    m_ProgressbarMax = max;
    m_ProgressbarPosition = position;
    m_ProgressbarCancelButtonIsEnabled = cancelEnabled;
    m_ProgressbarTransferMode = mode;
}

void TDataSlot::SetProgressPosition(int position, bool silentMode)
{
    if (!silentMode)
        m_ProgressbarPosition = position;
}

void TDataSlot::ResetProgress(bool silentMode)
{
    // Only the mode goes back to tmNone; max, position and text keep their last values.
    if (!silentMode)
        m_ProgressbarTransferMode = tmNone;
}

void TDataSlot::UpdateTimeOuts()
{
    // USB applies only when a connectionMode link is given and it reports cmUSB. With the
    // defaults, the waiting time-out is then 2000 ms, and 5000 ms on any other transport.
    const bool usb = m_Links.connectionMode && m_Links.connectionMode() == cmUSB;
    m_TimeOutInMsTable = Ms(m_Timing.timeOutTable);
    m_TimeOutInMsOther = Ms(m_Timing.timeOutOther);
    m_TimeOutWaitingRequest = Ms(usb ? m_Timing.timeOutWaitingUSB : m_Timing.timeOutWaitingOther);
}

std::shared_ptr<TChannel> TDataSlot::CurrentChannel()
{
    // This runs on every pass. The create-time time-outs are replaced only when the channel
    // differs from the last one seen and has a connector. UpdateTimeOuts runs after the binding
    // lock is released.
    std::shared_ptr<TChannel> channel = BindChannel();
    bool bound = false;
    {
        std::lock_guard lock(m_BindingLock);
        if (channel != m_BoundChannel)
        {
            m_BoundChannel = channel;
            bound = channel && channel->Connector();
        }
    }
    if (bound)
        UpdateTimeOuts();
    return channel;
}

void TDataSlot::Execute()
{
    while (!m_DoTerminate.load())
    {
        try
        {
            std::shared_ptr<TChannel> channel = CurrentChannel();
            // The mailbox job stays where it is; the pass sleeps connectorPoll and tries again.
            if (!channel || !channel->Connector())
            {
                // Jobs wait until the connection manager has a connector.
                Sleep(m_Timing.connectorPoll);
            }
            else if (m_HasJob.load())
            {
                TJobRun run;
                {
                    // The job and its serial are copied together under the lock. m_HasJob stays
                    // set until the job's runner clears the mailbox.
                    std::lock_guard lock(m_JobLock);
                    run.Job = m_Job;
                    run.Serial = m_MailboxSerial.load();
                }
                run.Synchronizer = [this](const std::function<void()>& fn) { return Synchronize(fn); };
                RunJob(run);
                // RunJob returns only after the job's callback has run. A caller comparing
                // MailboxSerial with FinishedMailboxSerial therefore sees its job as over only
                // once the callback is done.
                m_FinishedMailboxSerial = run.Serial;
                ++m_FinishedMailboxJobs;
                Sleep(m_Timing.afterJobSleep);
            }
            else
            {
                // The idle interval bounds the pass; a job offered meanwhile starts at once.
                std::unique_lock wait(m_MailboxWaitLock);
                // The predicate guards against spurious wake-ups, and the wait ends early when a
                // job is offered or termination is asked for.
                m_MailboxArrived.wait_for(wait, m_Timing.idleSleep,
                                          [this] { return m_HasJob.load() || m_DoTerminate.load(); });
            }
        }
        catch (const std::exception& e)
        {
            // The error is logged and the loop goes on, so one failed pass does not end the
            // thread.
            LogLine(ltError, ExecuteSender, QString::fromUtf8(e.what()));
        }
        catch (...)
        {
            LogLine(ltError, ExecuteSender, "Unknown exception");
        }
        CountPass();
    }
    LogLine(ltDebug, ExecuteSender, "Terminated.");
}

void TDataSlot::ExecuteJob(const TJob& job, bool waitingRequest, const TSynchronizer& synchronizer,
                           std::chrono::milliseconds timeOut)
{
    TJobRun run;
    run.Job = job;
    run.WaitingRequest = waitingRequest;
    // A time-out is only given for waiting requests. A run without one gets 0, which means the
    // slot's own time-out is used.
    run.TimeOut = waitingRequest ? timeOut : std::chrono::milliseconds(0);
    run.Synchronizer = synchronizer
                           ? synchronizer
                           : TSynchronizer([this](const std::function<void()>& fn) { return Synchronize(fn); });
    if (waitingRequest)
    {
        // The flag is raised before the serial is taken, so a running mailbox request steps aside.
        // The settle pause then lets its late answers arrive.
        SetWaitingRequest(true);
        // Answers already under way for a mailbox request arrive before this request is written.
        Sleep(m_Timing.waitingRequestSettle);
        {
            std::lock_guard lock(m_JobLock);
            // The serial is taken and published under the lock. SetCancel therefore sees either no
            // waiting request or this one, never a half-registered one.
            run.Serial = ++m_NextSerial;
            m_WaitingSerial = run.Serial;
        }
        m_WaitingOperationProgress = true;
    }
    else
    {
        // Runs that are not waiting requests only consume a serial. Neither m_MailboxSerial nor
        // m_WaitingSerial holds it, so Cancel never targets them.
        std::lock_guard lock(m_JobLock);
        run.Serial = ++m_NextSerial;
    }
    RunJob(run);
    if (waitingRequest)
    {
        {
            std::lock_guard lock(m_JobLock);
            // The serial and its cancel target are cleared together, so a cancel meant for this
            // request does not outlive it.
            m_WaitingSerial = 0;
            m_CancelWaitingSerial = 0;
        }
        m_WaitingOperationProgress = false;
    }
}

void TDataSlot::RunJob(TJobRun& run)
{
    // Marks whether this run is a waiting request; mailbox runs carry false.
    run.Job.NoWaitJob = run.WaitingRequest;
    TJobRunner runner(*this, run);
    try
    {
        // A jtNone job has no handler and only clears the mailbox.
        if (run.Job.JobType == jtNone)
        {
            runner.ClearJob();
            return;
        }
        const Jobs::THandler handler = Jobs::HandlerFor(run.Job.JobType);
        if (!handler)
        {
            // Abandoning takes an unknown job type out of the mailbox; otherwise the thread would
            // take it again on every pass.
            runner.Abandon("No handler for " + JobTypeName(run.Job.JobType));
            return;
        }
        TJobContext context(*this, runner);
        handler(context);
        // Every handler has to set Completed itself. Returning without it counts as a failed run.
        if (!run.Completed)
            runner.Abandon("The handler of " + JobTypeName(run.Job.JobType) + " ended without completion");
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, "ExecuteJob (DataSlot)", QString::fromUtf8(e.what()));
        // An exception thrown after completion is only logged, because the job has already ended.
        if (!run.Completed)
            runner.Abandon("The job failed");
    }
    catch (...)
    {
        // Whatever escaped, the job ends here: left in the mailbox it would run again.
        LogLine(ltError, "ExecuteJob (DataSlot)", "Unknown exception");
        if (!run.Completed)
            runner.Abandon("The job failed");
    }
}
