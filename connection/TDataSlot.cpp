#include "connection/TDataSlot.h"

#include "Common/CommonHelpers.h"
#include "Common/TLogMask.h"
#include "Common/TLogger.h"
#include "connection/ModuleCommand.h"
#include "connection/TChannel.h"
#include "connection/TConnector.h"
#include "connection/jobs/Jobs.h"
#include "platform/TLanguageManager.h"

#include <QStringBuilder>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <typeinfo>

std::atomic<TDataSlot*> g_DataSlot{nullptr};

namespace
{
const QString ExecuteSender = QStringLiteral("Execute (DataSlot)");
const QString RunSender = QStringLiteral("Run (DataSlot)");
const QString WaitingSender = QStringLiteral("Waiting (DataSlot)");

int Ms(std::chrono::milliseconds value)
{
    return static_cast<int>(value.count());
}

QString ConnectorClassName(const std::shared_ptr<TConnector>& connector)
{
    if (!connector)
        return QStringLiteral("nil");
    const TConnector& object = *connector;
    return TypeName(typeid(object));
}
} // namespace

void TDataSlot::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"ReadFailure", "Az adatok olvasása a modulból sikertelen!"},
        {"WritingFailure", "Az adatok írása a modulba sikertelen!"},
        {"SelectFailure", "Az adatok olvasása a modulból sikertelen!"},
        {"AddFailure", "Az adatok olvasása a modulból sikertelen!"},
        {"ModifyFailure", "Azt adatok módosítása sikertelen!"},
        {"DeleteFailure", "A törlés sikertelen!"},
        {"ResetFailure", "Az adatok törlése sikertelen!"},
        {"InitFollowFailure", "A követés inicializálása sikertelen!"},
        {"CheckPasswordFailed", "A megadott jelszó nem megfelelő!"},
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
    RegisterTexts();
    Start();
}

TDataSlot::~TDataSlot()
{
    StopAndJoin(m_Timing.slot.stopWait);
}

bool TDataSlot::CreateJob(const TJob& job)
{
    std::lock_guard lock(m_JobLock);
    if (m_HasJob.load())
        return false;
    m_Job = job;
    m_MailboxSerial = ++m_NextSerial;
    {
        std::lock_guard wait(m_MailboxWaitLock);
        m_HasJob = true;
    }
    m_MailboxArrived.notify_all();
    return true;
}

void TDataSlot::WakeForStop()
{
    {
        std::lock_guard wait(m_MailboxWaitLock);
    }
    m_MailboxArrived.notify_all();
}

QString TDataSlot::ResultText()
{
    std::lock_guard lock(m_ResultLock);
    QString result;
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
    return (m_HasJob.load() && mailbox != 0 && m_CancelMailboxSerial.load() == mailbox) ||
           (waiting != 0 && m_CancelWaitingSerial.load() == waiting);
}

void TDataSlot::SetCancel(bool value)
{
    std::lock_guard lock(m_JobLock);
    if (!value)
    {
        m_CancelMailboxSerial = 0;
        m_CancelWaitingSerial = 0;
        return;
    }
    bool any = false;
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
    if (!any)
        LogLine(ltDebug, "SetCancel (DataSlot)", "No job runs; nothing to cancel.");
}

bool TDataSlot::IsCancelled(const TJobRun& run) const
{
    if (m_DoTerminate.load())
        return true;
    return run.WaitingRequest ? m_CancelWaitingSerial.load() == run.Serial : m_CancelMailboxSerial.load() == run.Serial;
}

void TDataSlot::SetWaitingRequest(bool value)
{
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
    return m_Messages.empty() ? mtNone : m_Messages.front().first;
}

QString TDataSlot::MessageText() const
{
    std::lock_guard lock(m_MessageLock);
    return m_Messages.empty() ? QString() : m_Messages.front().second;
}

bool TDataSlot::TakeMessage(TMessageType& type, QString& text)
{
    std::lock_guard lock(m_MessageLock);
    if (m_Messages.empty())
    {
        type = mtNone;
        text.clear();
        return false;
    }
    type = m_Messages.front().first;
    text = m_Messages.front().second;
    m_Messages.pop_front();
    return true;
}

void TDataSlot::SetMessage(TMessageType type, const QString& text)
{
    if (type == mtQuestion)
        throw std::invalid_argument("The question is prohibited!");
    if (type == mtNone)
        return;
    std::lock_guard lock(m_MessageLock);
    m_Messages.emplace_back(type, text);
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
    if (!silentMode)
        m_ProgressbarTransferMode = tmNone;
}

void TDataSlot::UpdateTimeOuts()
{
    const bool usb = m_Links.connectionMode && m_Links.connectionMode() == cmUSB;
    m_TimeOutInMsTable = Ms(m_Timing.timeOutTable);
    m_TimeOutInMsOther = Ms(m_Timing.timeOutOther);
    m_TimeOutWaitingRequest = Ms(usb ? m_Timing.timeOutWaitingUSB : m_Timing.timeOutWaitingOther);
}

std::shared_ptr<TChannel> TDataSlot::CurrentChannel()
{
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
            if (!channel || !channel->Connector())
            {
                // Jobs wait until the connection manager has a connector.
                Sleep(m_Timing.connectorPoll);
            }
            else if (m_HasJob.load())
            {
                TJobRun run;
                {
                    std::lock_guard lock(m_JobLock);
                    run.Job = m_Job;
                    run.Serial = m_MailboxSerial.load();
                }
                run.Synchronizer = [this](const std::function<void()>& fn) { return Synchronize(fn); };
                RunJob(run);
                m_FinishedMailboxSerial = run.Serial;
                ++m_FinishedMailboxJobs;
                Sleep(m_Timing.afterJobSleep);
            }
            else
            {
                // The idle interval bounds the pass; a job offered meanwhile starts at once.
                std::unique_lock wait(m_MailboxWaitLock);
                m_MailboxArrived.wait_for(wait, m_Timing.idleSleep,
                                          [this] { return m_HasJob.load() || m_DoTerminate.load(); });
            }
        }
        catch (const std::exception& e)
        {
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
    run.TimeOut = waitingRequest ? timeOut : std::chrono::milliseconds(0);
    run.Synchronizer = synchronizer
                           ? synchronizer
                           : TSynchronizer([this](const std::function<void()>& fn) { return Synchronize(fn); });
    if (waitingRequest)
    {
        SetWaitingRequest(true);
        // Answers already under way for a mailbox request arrive before this request is written.
        Sleep(m_Timing.waitingRequestSettle);
        {
            std::lock_guard lock(m_JobLock);
            run.Serial = ++m_NextSerial;
            m_WaitingSerial = run.Serial;
        }
        m_WaitingOperationProgress = true;
    }
    else
    {
        std::lock_guard lock(m_JobLock);
        run.Serial = ++m_NextSerial;
    }
    RunJob(run);
    if (waitingRequest)
    {
        {
            std::lock_guard lock(m_JobLock);
            m_WaitingSerial = 0;
            m_CancelWaitingSerial = 0;
        }
        m_WaitingOperationProgress = false;
    }
}

void TDataSlot::RunJob(TJobRun& run)
{
    run.Job.NoWaitJob = run.WaitingRequest;
    try
    {
        if (run.Job.JobType == jtNone)
        {
            ClearJob(run);
            return;
        }
        const Jobs::THandler handler = Jobs::HandlerFor(run.Job.JobType);
        if (!handler)
        {
            Abandon(run, "No handler for " + JobTypeName(run.Job.JobType));
            return;
        }
        TJobContext context(*this, run);
        handler(context);
        if (!run.Completed)
            Abandon(run, "The handler of " + JobTypeName(run.Job.JobType) + " ended without completion");
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, "ExecuteJob (DataSlot)", QString::fromUtf8(e.what()));
        if (!run.Completed)
            Abandon(run, "The job failed");
    }
    catch (...)
    {
        // Whatever escaped, the job ends here: left in the mailbox it would run again.
        LogLine(ltError, "ExecuteJob (DataSlot)", "Unknown exception");
        if (!run.Completed)
            Abandon(run, "The job failed");
    }
}

TRunResult TDataSlot::Run(const TJobRun& run, const QString& request, int timeOutFactor, QString& answer)
{
    answer.clear();
    const QString expectedName = ModuleCommand::ExpectedName(request);
    const bool property = request.contains(QLatin1String("PROP =>"));
    const QString requestText = ModuleCommand::WithoutLineEnd(request);
    std::shared_ptr<TConnector> connector;
    try
    {
        int timeOut = property ? m_TimeOutInMsOther.load() : m_TimeOutInMsTable.load();
        if (m_WaitingRequest.load())
            timeOut = run.TimeOut.count() > 0 ? static_cast<int>(run.TimeOut.count()) : m_TimeOutWaitingRequest.load();
        const auto timeLimit = std::chrono::milliseconds(static_cast<int64_t>(timeOut) * std::max(timeOutFactor, 1));

        // One transaction per channel: a mailbox request waits for a waiting request to finish, and
        // gives way as soon as one is announced. A waiting request waits for a mailbox request to
        // give way, at most for its own time-out.
        std::unique_lock transaction(m_TransactionLock, std::defer_lock);
        if (run.WaitingRequest)
        {
            const auto giveUp = std::chrono::steady_clock::now() + timeLimit;
            while (!transaction.try_lock())
            {
                if (IsCancelled(run))
                    return TRunResult::Cancelled;
                if (std::chrono::steady_clock::now() >= giveUp)
                {
                    LogLine(ltError, RunSender,
                            "Run -> " + TLogMask::MaskSecrets(requestText) + " not sent: the channel stayed busy for " +
                                QString::number(timeLimit.count()) + " ms");
                    return TRunResult::TimedOut;
                }
                Sleep(m_Timing.readPoll);
            }
        }
        else
        {
            while (!transaction.try_lock())
            {
                if (IsCancelled(run))
                    return TRunResult::Cancelled;
                if (MustStepAside(run))
                    return NotSent(requestText);
                Sleep(m_Timing.readPoll);
            }
            if (MustStepAside(run))
                return NotSent(requestText);
        }

        std::shared_ptr<TChannel> channel = CurrentChannel();
        connector = channel ? channel->Connector() : nullptr;
        // The module may still answer the last request: what comes now is not for this one. A
        // cancelled job's last words (a follow switching its reports off) go at once: their answers
        // do not matter, and the next job still settles.
        if (m_AnswerOutstanding && !IsCancelled(run))
        {
            const TRunResult settled = Settle(run, channel.get());
            if (settled != TRunResult::Answered)
                return settled == TRunResult::NotSent ? NotSent(requestText) : settled;
            m_AnswerOutstanding = false;
        }
        // Every request makes these lines: joined in one step, and not at all while debug lines are off.
        const bool debugLines = LogsDebug();
        if (debugLines)
            LogLine(
                ltDebug, RunSender,
                TLogMask::MaskSecrets(u"Run -> " % request % u" <- (timeOut = " % QString::number(timeOut) % u" ms)"));
        if (channel)
            channel->Write(request);
        const auto deadline = std::chrono::steady_clock::now() + timeLimit;

        TRunResult result = TRunResult::TimedOut;
        QString item;
        for (;;)
        {
            QString read;
            if (channel && channel->Read(read))
            {
                const ModuleCommand::TAnswerMatch match = ModuleCommand::MatchAnswer(request, read);
                if (match == ModuleCommand::TAnswerMatch::Answer)
                {
                    item = read;
                    result = read.contains(QLatin1String("#ERROR#")) ? TRunResult::Failed : TRunResult::Answered;
                    break;
                }
                if (match == ModuleCommand::TAnswerMatch::ModuleType)
                    LogLine(ltDebug, RunSender,
                            "Run -> " + TLogMask::MaskSecrets(requestText) + " drop Version:HW_Description");
                else
                    LogLine(ltDebug, RunSender,
                            "Run -> " + TLogMask::MaskSecrets(requestText) +
                                " skip the answer of another request: " + TLogMask::MaskSecrets(read));
                continue; // an item for somebody else: look at the next one at once
            }
            if (IsCancelled(run))
            {
                result = TRunResult::Cancelled;
                break;
            }
            if (MustStepAside(run))
            {
                result = TRunResult::SteppedAside;
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
            {
                result = TRunResult::TimedOut;
                break;
            }
            // The poll interval bounds how late a cancel, a waiting request or the deadline is seen;
            // an answer wakes the wait as soon as its bytes arrive.
            const auto wait = std::min<std::chrono::steady_clock::duration>(m_Timing.readPoll, deadline - now);
            if (channel)
                channel->WaitForData(std::chrono::ceil<std::chrono::milliseconds>(wait));
            else
                Sleep(m_Timing.readPoll);
        }
        // A request that was written and got no answer may still get one, late.
        if (result == TRunResult::TimedOut || result == TRunResult::Cancelled || result == TRunResult::SteppedAside)
            m_AnswerOutstanding = true;

        const bool succeeded = result == TRunResult::Answered;
        if (!expectedName.isEmpty() && debugLines)
            LogLine(ltDebug, RunSender,
                    TLogMask::MaskSecrets(u"*prop= " % expectedName % u" res= " % item % u" pos= " %
                                          QString::number(item.indexOf(expectedName) + 1) % u" (" %
                                          BoolText(succeeded) % u")"));
        if (succeeded)
            answer = QString(item).remove('\n');
        QString outcome;
        switch (result)
        {
        case TRunResult::Answered:
        case TRunResult::Failed:
        case TRunResult::NotSent:
            break;
        case TRunResult::TimedOut:
            outcome = " (timed out)";
            break;
        case TRunResult::Cancelled:
            outcome = " (cancelled)";
            break;
        case TRunResult::SteppedAside:
            outcome = " (stepped aside for a waiting request)";
            break;
        }
        if (debugLines)
            LogLine(ltDebug, RunSender,
                    TLogMask::MaskSecrets(u"Run -> " % requestText % u" result= " % BoolText(succeeded) % u", value=" %
                                          answer % outcome));
        return result;
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, RunSender, "(" + ConnectorClassName(connector) + ") " + QString::fromUtf8(e.what()));
        return TRunResult::Failed;
    }
}

TRunResult TDataSlot::Settle(const TJobRun& run, TChannel* channel)
{
    LogLine(ltDebug, RunSender, "The last request is unanswered: settle..");
    const auto end = std::chrono::steady_clock::now() + m_Timing.lateAnswerSettle;
    for (;;)
    {
        QString item;
        while (channel && channel->Read(item))
            LogLine(ltDebug, RunSender, "clear: " + TLogMask::MaskSecrets(item));
        if (IsCancelled(run))
            return TRunResult::Cancelled;
        if (MustStepAside(run))
            return TRunResult::NotSent;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return TRunResult::Answered;
        const auto wait = std::min<std::chrono::steady_clock::duration>(m_Timing.readPoll, end - now);
        if (channel)
            channel->WaitForData(std::chrono::ceil<std::chrono::milliseconds>(wait));
        else
            Sleep(std::chrono::ceil<std::chrono::milliseconds>(wait));
    }
}

TRunResult TDataSlot::NotSent(const QString& requestText) const
{
    LogLine(ltDebug, RunSender,
            "Run -> " + TLogMask::MaskSecrets(requestText) + " not sent: the channel goes to a waiting request");
    return TRunResult::NotSent;
}

void TDataSlot::Waiting(const TJobRun& run)
{
    LogLine(ltDebug, WaitingSender, "begin");
    bool slept = false;
    if (!run.WaitingRequest)
    {
        while (m_WaitingRequest.load() && !IsCancelled(run))
        {
            slept = true;
            Sleep(m_Timing.waitingPoll);
        }
    }
    const bool disconnecting = m_Links.disconnecting && m_Links.disconnecting();
    if (slept && !IsCancelled(run) && !disconnecting)
    {
        LogLine(ltDebug, WaitingSender, "sleep");
        Sleep(m_Timing.waitingClearDelay);
        // The leftovers are cleared once the channel is free; a channel that stays busy (a waiting
        // request announced anew) is left as it is: the next request's write clears it anyway.
        std::unique_lock transaction(m_TransactionLock, std::defer_lock);
        const auto giveUp =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(m_TimeOutWaitingRequest.load());
        while (!transaction.try_lock() && !IsCancelled(run) && !MustStepAside(run))
        {
            if (std::chrono::steady_clock::now() >= giveUp)
            {
                LogLine(ltDebug, WaitingSender, "The channel stays busy; leftovers not cleared");
                break;
            }
            Sleep(m_Timing.waitingPoll);
        }
        if (transaction.owns_lock() && !MustStepAside(run))
        {
            if (std::shared_ptr<TChannel> channel = CurrentChannel())
            {
                QString item;
                while (!IsCancelled(run) && !MustStepAside(run) && channel->Read(item))
                {
                    LogLine(ltDebug, WaitingSender, "clear: " + TLogMask::MaskSecrets(item));
                    Sleep(m_Timing.clearPoll);
                }
            }
        }
    }
    LogLine(ltDebug, WaitingSender, "end");
}

TRunResult TDataSlot::Transact(const TJobRun& run, const TRequest& request, QString& answer)
{
    for (;;)
    {
        const TRunResult result = Run(run, request.Text, request.TimeOutFactor, answer);
        // A mailbox job keeps no answer of a query that arrived while a waiting request was pending,
        // and a failure then is the waiting request's doing, not the module's verdict.
        const bool paused = result != TRunResult::Cancelled && MustStepAside(run);
        bool again = false;
        switch (request.Repeat)
        {
        case TRepeat::Query:
            again = GaveWay(result) || paused;
            break;
        case TRepeat::Command:
            again = GaveWay(result) || (paused && result != TRunResult::Answered);
            break;
        case TRepeat::NotAfterWrite:
            again = result == TRunResult::NotSent ||
                    (result != TRunResult::SteppedAside && paused && result != TRunResult::Answered);
            break;
        case TRepeat::Resume:
            again = result == TRunResult::NotSent;
            break;
        }
        Waiting(run);
        if (!again)
            return result;
        answer.clear();
        if (IsCancelled(run))
            return TRunResult::Cancelled;
    }
}

void TDataSlot::Complete(TJobRun& run, const TCompletion& completion)
{
    run.Completed = true;
    const TJob& job = run.Job;
    if (!completion.KeepProgress)
        ResetProgress(job.SilentMode);
    const bool cancelled = IsCancelled(run);
    const bool failed = !completion.Succeeded && !cancelled;
    if (failed)
    {
        if (!completion.FailureLogText.isEmpty())
            LogLine(ltError, completion.Sender, TLogMask::MaskSecrets(completion.FailureLogText));
        if (!job.SilentMode && !completion.FailureConst.isEmpty())
            SetMessage(mtError, LangText(completion.FailureConst));
    }
    const bool mayCall = !cancelled || run.WaitingRequest;
    const bool hasSuccess = static_cast<bool>(job.CallbackProcedure);
    bool success = false;
    bool failure = false;
    switch (completion.Callback)
    {
    case TCallbackPolicy::Standard:
        success = mayCall && (completion.Succeeded || job.ForcedCallback) && hasSuccess;
        failure = !success;
        break;
    case TCallbackPolicy::NoSuccessIfCancelled:
        success = !cancelled && (completion.Succeeded || job.ForcedCallback) && hasSuccess;
        failure = !success;
        break;
    case TCallbackPolicy::NoneIfCancelled:
        success = mayCall && (completion.Succeeded || job.ForcedCallback) && hasSuccess;
        failure = !success && mayCall;
        break;
    case TCallbackPolicy::FailureOnly:
        failure = true;
        break;
    case TCallbackPolicy::FailureOnlyOnFailure:
        success = mayCall && (!failed || job.ForcedCallback) && hasSuccess;
        failure = !success && mayCall && failed;
        break;
    case TCallbackPolicy::IgnoreForced:
        failure = (cancelled && !run.WaitingRequest) || failed || !hasSuccess;
        success = !failure;
        break;
    case TCallbackPolicy::Always:
        success = true;
        break;
    case TCallbackPolicy::None:
        break;
    }
    TCallbackProcedure callback;
    bool setResult = false;
    if (success)
    {
        callback = job.CallbackProcedure;
        setResult = completion.HasResult;
    }
    else if (failure)
    {
        callback = job.CallbackProcedureCaseOfFailure;
        setResult = completion.HasResult && completion.ResultAlways;
    }
    const QString result = completion.Result;
    ClearJob(run);
    RunCallback(run, callback, setResult, result);
}

void TDataSlot::Abandon(TJobRun& run, const QString& reason)
{
    run.Completed = true;
    LogLine(ltError, "ExecuteJob (DataSlot)", reason);
    ResetProgress(run.Job.SilentMode);
    const TCallbackProcedure callback = run.Job.CallbackProcedureCaseOfFailure;
    ClearJob(run);
    RunCallback(run, callback, false, QString());
}

void TDataSlot::ClearJob(const TJobRun& run)
{
    std::lock_guard lock(m_JobLock);
    if (run.WaitingRequest)
    {
        if (m_CancelWaitingSerial.load() == run.Serial)
            m_CancelWaitingSerial = 0;
        return;
    }
    if (m_CancelMailboxSerial.load() == run.Serial)
        m_CancelMailboxSerial = 0;
    if (m_HasJob.load() && m_MailboxSerial.load() == run.Serial)
    {
        m_Job = TJob{};
        m_ProgressbarTransferMode = tmNone;
        m_HasJob = false;
    }
}

void TDataSlot::RunCallback(const TJobRun& run, const TCallbackProcedure& callback, bool setResult,
                            const QString& result)
{
    if (!callback)
        return;
    // The result is stored on the main thread right before the callback, so no other job's result
    // can come in between.
    const bool ran = run.Synchronizer([&] {
        if (setResult)
            SetResultText(result);
        if (run.Job.Result)
            *run.Job.Result = {setResult, setResult ? result : QString()};
        callback();
    });
    if (!ran)
        LogLine(ltDebug, "ExecuteJob (DataSlot)", "Callback dropped: the thread is stopping.");
}
