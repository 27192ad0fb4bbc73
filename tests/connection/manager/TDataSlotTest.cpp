#include "connection/manager/ManagerTestSupport.h"
#include "sim/DataSlotSetup.h"

#include "Common/TBase64Encoder.h"
#include "connection/TChannel.h"
#include "connection/TInformationSlot.h"
#include "platform/TLanguageManager.h"
#include "sim/TSimInProcessConnector.h"
#include "support/TLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace
{
using std::chrono::milliseconds;

// What a job's callbacks saw.
struct TOutcome
{
    int successes = 0;
    int failures = 0;
    QString result;
    bool offMainThread = false;
};

// A data slot bound to an in-process simulated module over USB.
class DataSlotTest : public testing::Test
{
protected:
    void SetUp() override
    {
        module = std::make_shared<TSimCommandModule>();
        connector = std::make_shared<TSimInProcessConnector>(module);
        connector->Open({});
        slot = MakeBoundDataSlot(
            connector, [] { return cmUSB; }, timing);
        ASSERT_TRUE(WaitForBinding(*slot, timing));
    }

    void TearDown() override
    {
        slot.reset();
        connector.reset();
    }

    // A job whose callbacks record into outcome.
    static TJob Job(TJobType type, const QString& todo, TOutcome& outcome, bool silent = false)
    {
        TJob job;
        job.JobType = type;
        job.Todo = todo;
        job.SilentMode = silent;
        job.CallbackProcedure = [&outcome] {
            outcome.offMainThread |= !TThread::IsMainThread();
            ++outcome.successes;
            outcome.result = g_DataSlot.load() ? g_DataSlot.load()->ResultText() : QString();
        };
        job.CallbackProcedureCaseOfFailure = [&outcome] {
            outcome.offMainThread |= !TThread::IsMainThread();
            ++outcome.failures;
        };
        return job;
    }

    // Offers job and waits until it is over, callback included.
    void RunJob(const TJob& job)
    {
        uint64_t serial = 0;
        ASSERT_TRUE(OfferJob(*slot, job, serial));
        ASSERT_TRUE(WaitForMailboxJob(*slot, serial));
    }

    bool Saw(const QString& request, int times = 1)
    {
        return PumpUntil([&] { return module->Count(request) >= times; });
    }

    TLogCapture log; // first: every thread that logs stops before it goes
    TDataSlotTiming timing = FastDataSlotTiming();
    std::shared_ptr<TSimCommandModule> module;
    std::shared_ptr<TSimInProcessConnector> connector;
    std::unique_ptr<TDataSlot> slot;
};

// Makes g_DataSlot (through which the callbacks read the result text, as the data modules do) point at the fixture's
// slot for the length of a test.
class GlobalDataSlot
{
public:
    explicit GlobalDataSlot(TDataSlot* slot) { g_DataSlot = slot; }
    ~GlobalDataSlot() { g_DataSlot = nullptr; }
};

TEST_F(DataSlotTest, ReadJoinsTheAnswersAndRunsTheCallbackOnTheMainThreadAfterTheMailboxIsFree)
{
    GlobalDataSlot global(slot.get());
    module->SetProperty("A", "1");
    module->SetProperty("B", "2");
    module->SetProperty("C", "3");
    TOutcome outcome;
    TJob job = Job(jtRead, "A?\rB?\rC?", outcome);
    bool mailboxFreeInCallback = false;
    const TCallbackProcedure record = job.CallbackProcedure;
    job.CallbackProcedure = [&, record] {
        mailboxFreeInCallback = !slot->HasJob();
        record();
    };
    RunJob(job);
    ASSERT_TRUE(PumpUntil([&] { return outcome.successes == 1; }));
    EXPECT_EQ(outcome.result, "A=1\rB=2\rC=3");
    EXPECT_EQ(outcome.failures, 0);
    EXPECT_FALSE(outcome.offMainThread);
    EXPECT_TRUE(mailboxFreeInCallback);
    EXPECT_EQ(slot->ProgressbarTransferMode(), tmNone);
    EXPECT_EQ(slot->ResultText(), "") << "reading the result text clears it";
}

// A job offered from the callback of the job before it (as each stage of a read offers the next) is
// taken while that job is still ending, so the count of finished jobs grows for the job before after
// the new one was offered. The number of the last finished job reaches the new job's only once the
// new job and its callback are over.
TEST_F(DataSlotTest, AJobOfferedFromTheCallbackOfTheOneBeforeIsOverWhenTheFinishedSerialReachesIt)
{
    GlobalDataSlot global(slot.get());
    module->SetProperty("A", "1");
    module->SetProperty("B", "2");
    module->SetDelay("PROP => B?", milliseconds(100));
    TOutcome first;
    TOutcome second;
    uint64_t secondSerial = 0;
    TJob job = Job(jtRead, "A?", first);
    const TCallbackProcedure record = job.CallbackProcedure;
    job.CallbackProcedure = [&, record] {
        record();
        ASSERT_TRUE(slot->CreateJob(Job(jtRead, "B?", second)));
        secondSerial = slot->MailboxSerial();
    };
    uint64_t firstSerial = 0;
    ASSERT_TRUE(OfferJob(*slot, job, firstSerial));
    ASSERT_TRUE(PumpUntil([&] { return secondSerial != 0; }));
    EXPECT_GT(secondSerial, firstSerial);
    ASSERT_TRUE(WaitForMailboxJob(*slot, secondSerial));
    EXPECT_EQ(first.successes, 1);
    EXPECT_EQ(second.successes, 1);
    EXPECT_EQ(second.result, "B=2");
    EXPECT_EQ(slot->FinishedMailboxSerial(), secondSerial);
    EXPECT_EQ(slot->FinishedMailboxJobs(), 2u);
}

TEST_F(DataSlotTest, AFailedJobLeavesItsMessageUnlessSilentAndRunsTheFailureCallback)
{
    struct TCase
    {
        TJobType type;
        QString todo;
        bool silent;
        QString messageConst; // empty: no message
    };
    const TCase cases[] = {
        {jtRead, "NOPE?", false, "ReadFailure"},
        {jtRead, "NOPE?", true, ""},
        {jtWrite, "NOPE", false, "WritingFailure"},
        {jtRunCustomCommand, "NOPE", false, "WritingFailure"},
        {jtWrite, "IPState:SRTime=86395X", true, "ModuleRestartFailed"}, // even a silent restart reports
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.todo.toStdString() + (c.silent ? " silent" : ""));
        module->SetHandler([](const QString& request, int) -> std::optional<TSimCommandModule::TReply> {
            if (request.contains("NOPE") || request.contains("SRTime"))
                return TSimCommandModule::TReply{TSimCommandModule::Error(), milliseconds(0)};
            return std::nullopt;
        });
        TOutcome outcome;
        RunJob(Job(c.type, c.todo, outcome, c.silent));
        ASSERT_TRUE(PumpUntil([&] { return outcome.failures == 1; }));
        EXPECT_EQ(outcome.successes, 0);
        TMessageType type = mtNone;
        QString text;
        if (c.messageConst.isEmpty())
            EXPECT_FALSE(slot->TakeMessage(type, text));
        else
        {
            ASSERT_TRUE(slot->TakeMessage(type, text));
            EXPECT_EQ(type, mtError);
            EXPECT_EQ(text, LangText(c.messageConst));
        }
    }
}

TEST_F(DataSlotTest, TheRestartCommandReportsItsSuccessAsInformation)
{
    TOutcome outcome;
    RunJob(Job(jtWrite, "IPState:SRTime=86395", outcome, true));
    ASSERT_TRUE(PumpUntil([&] { return outcome.successes == 1; }));
    TMessageType type = mtNone;
    QString text;
    ASSERT_TRUE(slot->TakeMessage(type, text));
    EXPECT_EQ(type, mtInformation);
    EXPECT_EQ(text, LangText("ModuleRestartSuccess"));
}

TEST_F(DataSlotTest, CreateJobIsRefusedWhileAJobRunsAndTheRunningJobIsUntouched)
{
    GlobalDataSlot global(slot.get());
    module->SetProperty("SLOW", "x");
    module->SetDelay("PROP => SLOW?", milliseconds(150));
    TOutcome first;
    TOutcome second;
    ASSERT_TRUE(Offer(*slot, Job(jtRead, "SLOW?", first)));
    ASSERT_TRUE(Saw("PROP => SLOW?"));
    EXPECT_TRUE(slot->HasJob());
    EXPECT_FALSE(slot->CreateJob(Job(jtRead, "OTHER?", second)));
    ASSERT_TRUE(PumpUntil([&] { return first.successes == 1; }));
    EXPECT_EQ(first.result, "SLOW=x");
    EXPECT_EQ(module->Count("PROP => OTHER?"), 0);
    EXPECT_EQ(second.successes + second.failures, 0);
}

// A command's answer comes after its time-out; the next command, which the module refuses, must see
// the refusal, not the stale OK that comes before the refusal would: the next command waits out the
// settle time first and discards what arrives meanwhile. The stale answer comes well after the
// time-out (a loaded machine wakes the data slot late) and well inside the settle time.
TEST_F(DataSlotTest, ALateAnswerIsDiscardedBeforeTheNextRequestIsWritten)
{
    timing = TimingOutDataSlotTiming();
    timing.lateAnswerSettle = milliseconds(1200);
    TearDown();
    SetUp();
    for (const milliseconds lateBy : {milliseconds(300), milliseconds(700)})
    {
        SCOPED_TRACE(lateBy.count());
        log.Clear();
        module->SetHandler([lateBy, timeOut = timing.timeOutTable](const QString& request,
                                                                   int) -> std::optional<TSimCommandModule::TReply> {
            if (request == "LATE")
                return TSimCommandModule::TReply{TSimCommandModule::Ok("late"), timeOut + lateBy};
            if (request == "REFUSED")
                return TSimCommandModule::TReply{TSimCommandModule::Error(), lateBy + milliseconds(400)};
            return std::nullopt;
        });
        TOutcome late;
        TOutcome next;
        TJob lateJob = Job(jtRunCustomCommand, "LATE", late, true);
        const TJob nextJob = Job(jtRunCustomCommand, "REFUSED", next, true);
        // The next job is offered by the failure callback, at once.
        lateJob.CallbackProcedureCaseOfFailure = [&] {
            ++late.failures;
            EXPECT_TRUE(slot->CreateJob(nextJob));
        };
        ASSERT_TRUE(Offer(*slot, lateJob));
        ASSERT_TRUE(PumpUntil([&] { return next.failures + next.successes == 1; }));
        EXPECT_EQ(late.failures, 1);
        EXPECT_EQ(next.failures, 1) << "the late answer was taken for the refused request";
        EXPECT_EQ(next.successes, 0);
        EXPECT_EQ(log.Count("Run (DataSlot)", "clear: late"), 1);
    }
}

TEST_F(DataSlotTest, AnItemForAnotherPropertyBeforeTheAnswerIsSkipped)
{
    GlobalDataSlot global(slot.get());
    module->SetHandler([](const QString& request, int) -> std::optional<TSimCommandModule::TReply> {
        if (request == "PROP => A?")
            return TSimCommandModule::TReply{TSimCommandModule::Ok("B=7") + TSimCommandModule::Ok("A=1"),
                                             milliseconds(0)};
        return std::nullopt;
    });
    TOutcome outcome;
    RunJob(Job(jtRead, "A?", outcome));
    ASSERT_TRUE(PumpUntil([&] { return outcome.successes == 1; }));
    EXPECT_EQ(outcome.result, "A=1");
}

TEST_F(DataSlotTest, TheRelaysModuleTypeItemNeverCountsAsTheAnswerOfAnotherRequest)
{
    // The write is refused; a module-type item arriving first must not be taken as its OK.
    module->SetHandler([](const QString& request, int) -> std::optional<TSimCommandModule::TReply> {
        if (request == "PROP => X=1")
            return TSimCommandModule::TReply{TSimCommandModule::Ok("Version:HW_Description=Quarl4_K6*#2") +
                                                 TSimCommandModule::Error(),
                                             milliseconds(0)};
        return std::nullopt;
    });
    TOutcome outcome;
    RunJob(Job(jtWrite, "X=1", outcome, true));
    ASSERT_TRUE(PumpUntil([&] { return outcome.failures + outcome.successes == 1; }));
    EXPECT_EQ(outcome.failures, 1);
}

TEST_F(DataSlotTest, APropertyWriteWithAQuestionMarkInItsValueIsNotAQuery)
{
    TOutcome outcome;
    RunJob(Job(jtWrite, "GSM:APN.NAME=who?", outcome));
    ASSERT_TRUE(PumpUntil([&] { return outcome.failures + outcome.successes == 1; }));
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(module->Property("GSM:APN.NAME"), "who?");
    TMessageType type = mtNone;
    QString text;
    EXPECT_FALSE(slot->TakeMessage(type, text));
}

// A cancel in mid request ends the job without its success callback. The user's own stop ends a
// read of the configuration without a word; any other cancel (the link lost, the connect given up)
// is its failure, told in a box that stays until the user answers it.
TEST_F(DataSlotTest, ACancelInMidRequestEndsTheJobWithoutSuccessCallback)
{
    struct TCase
    {
        const char* Name;
        bool ByUser;
    };
    for (const TCase c : {TCase{"the user's stop", true}, TCase{"the link's cancel", false}})
    {
        SCOPED_TRACE(c.Name);
        timing.timeOutOther = milliseconds(20000);
        TearDown();
        SetUp();
        module->SetSilent("PROP => HANG?");
        TOutcome outcome;
        ASSERT_TRUE(Offer(*slot, Job(jtRead, "HANG?", outcome)));
        ASSERT_TRUE(Saw("PROP => HANG?"));
        if (c.ByUser)
            slot->CancelByUser();
        else
            slot->SetCancel(true);
        EXPECT_TRUE(slot->Cancel());
        ASSERT_TRUE(PumpUntil([&] { return !slot->HasJob(); }, milliseconds(3000)));
        ASSERT_TRUE(PumpUntil([&] { return outcome.failures == 1; }));
        EXPECT_EQ(outcome.successes, 0);
        EXPECT_FALSE(slot->Cancel()) << "the cancel ends with its job";
        TMessageType type = mtNone;
        QString text;
        bool stays = false;
        EXPECT_EQ(slot->TakeMessage(type, text, &stays), !c.ByUser);
        if (!c.ByUser)
        {
            EXPECT_EQ(type, mtError);
            EXPECT_EQ(text, LangText("ReadFailure"));
            EXPECT_TRUE(stays);
        }
    }
}

TEST_F(DataSlotTest, ACancelWithoutARunningJobDoesNotEmptyTheNextJob)
{
    module->SetProperty("A", "1");
    slot->SetCancel(true); // e.g. a disconnect while the mailbox is empty
    EXPECT_FALSE(slot->Cancel());
    TOutcome outcome;
    RunJob(Job(jtWrite, "REM:STATE=0", outcome, true));
    ASSERT_TRUE(PumpUntil([&] { return outcome.successes == 1; }));
    EXPECT_EQ(module->Count("PROP => REM:STATE=0"), 1);
}

TEST_F(DataSlotTest, ACallbackMayQueueTheNextJobAtOnceAndACancelDoesNotReachIt)
{
    GlobalDataSlot global(slot.get());
    module->SetSilent("PROP => HANG?");
    module->SetProperty("NEXT", "ok");
    TOutcome first;
    TOutcome second;
    bool queuedAtOnce = false;
    TJob job = Job(jtRead, "HANG?", first);
    const TJob next = Job(jtRead, "NEXT?", second);
    job.CallbackProcedureCaseOfFailure = [&] {
        ++first.failures;
        queuedAtOnce = slot->CreateJob(next);
    };
    ASSERT_TRUE(Offer(*slot, job));
    ASSERT_TRUE(Saw("PROP => HANG?"));
    slot->SetCancel(true);
    ASSERT_TRUE(PumpUntil([&] { return second.successes + second.failures == 1; }));
    EXPECT_TRUE(queuedAtOnce);
    EXPECT_EQ(second.successes, 1);
    EXPECT_EQ(second.result, "NEXT=ok");
}

TEST_F(DataSlotTest, ThePasswordCheckTriesBothLevelsTwiceAndReportsTheLevel)
{
    GlobalDataSlot global(slot.get());
    const QString super = THasherMD5::HashMD5("super");
    const QString admin = THasherMD5::HashMD5("admin");
    module->SetPasswords(super, admin);
    struct TCase
    {
        QString digest;
        QString result;
        QStringList requests;
        bool message;
    };
    const TCase cases[] = {
        {super, "SUPER_ADMIN_PASSWORD_ACCEPTED", {"PROP => PERM:AP2=" + super}, false},
        {admin, "ADMIN_PASSWORD_ACCEPTED", {"PROP => PERM:AP2=" + admin, "PROP => PERM:AP1=" + admin}, false},
        {"WRONG",
         "ADMIN_PASSWORD_NOT_ACCEPTED",
         {"PROP => PERM:AP2=WRONG", "PROP => PERM:AP1=WRONG", "PROP => PERM:AP2=WRONG", "PROP => PERM:AP1=WRONG"},
         true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.result.toStdString());
        module->ClearRequests();
        TOutcome outcome;
        TJob job = Job(jtCheckPassword, c.digest, outcome);
        job.ForcedCallback = true;
        RunJob(job);
        ASSERT_TRUE(PumpUntil([&] { return outcome.successes == 1; }));
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(module->Requests(), c.requests);
        TMessageType type = mtNone;
        QString text;
        EXPECT_EQ(slot->TakeMessage(type, text), c.message);
        if (c.message)
        {
            EXPECT_EQ(text, LangText("CheckPasswordFailed"));
        }
    }
}

TEST_F(DataSlotTest, ACancelledPasswordCheckIsNeverAccepted)
{
    // The connection manager's check runs as a waiting request with a forced callback: when it is
    // cancelled, the callback still runs, and it must hear "not accepted".
    timing.timeOutWaitingUSB = milliseconds(20000);
    TearDown();
    SetUp();
    GlobalDataSlot global(slot.get());
    module->SetSilent("PROP => PERM:AP2=ABC");
    TOutcome outcome;
    TJob job = Job(jtCheckPassword, "ABC", outcome, true);
    job.ForcedCallback = true;
    std::thread manager([&] { slot->ExecuteJob(job, true); });
    ASSERT_TRUE(Saw("PROP => PERM:AP2=ABC"));
    slot->SetCancel(true);
    ASSERT_TRUE(PumpUntil([&] { return outcome.successes + outcome.failures == 1; }, milliseconds(3000)));
    manager.join();
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.result, "ADMIN_PASSWORD_NOT_ACCEPTED");
    EXPECT_EQ(module->Count("PROP => PERM:AP1=ABC"), 0) << "a cancelled check stops";
}

TEST_F(DataSlotTest, AMailboxRequestStepsAsideForAWaitingRequestAndIsRepeatedAfterIt)
{
    // The mailbox command's answer takes a while; a waiting request announced meanwhile gets the
    // channel to itself, and the mailbox command is sent again once the waiting request is over.
    module->SetHandler([](const QString& request, int) -> std::optional<TSimCommandModule::TReply> {
        if (request == "SLOWCMD")
            return TSimCommandModule::TReply{TSimCommandModule::Ok(), milliseconds(150)};
        return std::nullopt;
    });
    GlobalDataSlot global(slot.get());
    TOutcome mailbox;
    ASSERT_TRUE(Offer(*slot, Job(jtRunCustomCommand, "SLOWCMD", mailbox)));
    ASSERT_TRUE(Saw("SLOWCMD"));

    TOutcome waiting;
    TJob waitingJob = Job(jtWrite, "REM:STATE=1", waiting, true);
    std::thread manager([&] {
        slot->ExecuteJob(waitingJob, true);
        slot->SetWaitingRequest(false);
    });
    ASSERT_TRUE(PumpUntil([&] { return mailbox.successes + mailbox.failures == 1; }));
    manager.join();
    EXPECT_EQ(waiting.successes, 1);
    EXPECT_EQ(mailbox.successes, 1);
    EXPECT_EQ(module->Requests(), QStringList({"SLOWCMD", "PROP => REM:STATE=1", "SLOWCMD"}));
}

// A job offered while a waiting request is announced (a link outage, the identification) gives way
// before anything is written, waits, and is sent once the pause is over: exactly once, as if nothing
// had happened.
TEST_F(DataSlotTest, AJobOfferedDuringAPauseIsSentOnceWhenThePauseIsOver)
{
    struct TCase
    {
        TJobType type;
        QString table;
        QString filter;
        QString todo;
        QString request;
    };
    const TCase cases[] = {
        {jtAdd, "CFG", "", "<name=a>", "CFG::ADD::<name=a>"},
        {jtModify, "CFG", "<name=a>", "<pr1=1>", "CFG::<name=a>::[*]::{<pr1=1>}"},
        {jtDelete, "CFG", "<name=a>", "", "CFG::<name=a>::[*]::{<DEL>}"},
        {jtWrite, "", "", "REM:STATE=1", "PROP => REM:STATE=1"},
        {jtRunCustomCommand, "", "", "TAB => EVENTS<00>EVREP_ADD=1", "TAB => EVENTS<00>EVREP_ADD=1"},
    };
    module->SetHandler([](const QString& request, int) -> std::optional<TSimCommandModule::TReply> {
        if (request.startsWith("CFG::"))
            return TSimCommandModule::TReply{TSimCommandModule::Ok(), milliseconds(0)};
        return std::nullopt;
    });
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.request.toStdString());
        module->ClearRequests();
        log.Clear();
        slot->SetWaitingRequest(true);
        TOutcome outcome;
        TJob job = Job(c.type, c.todo, outcome);
        job.Table = c.table;
        job.Filter = c.filter;
        uint64_t serial = 0;
        ASSERT_TRUE(OfferJob(*slot, job, serial));
        // The job has given way and waits in its pause, with nothing written.
        ASSERT_TRUE(PumpUntil([&] { return slot->MailboxJobPaused(); }));
        EXPECT_GE(log.Count("Waiting (DataSlot)", "begin"), 1);
        EXPECT_TRUE(module->Requests().isEmpty());
        slot->SetWaitingRequest(false);
        ASSERT_TRUE(WaitForMailboxJob(*slot, serial));
        EXPECT_EQ(outcome.successes, 1);
        EXPECT_EQ(outcome.failures, 0);
        EXPECT_EQ(module->Requests(), QStringList{c.request});
        TMessageType type = mtNone;
        QString text;
        EXPECT_FALSE(slot->TakeMessage(type, text)) << text.toStdString();
    }
}

// A mailbox request is stuck in a slow transport's write while a waiting request is announced: the
// waiting request waits for the channel at most its own time-out, says so and fails, and nothing is
// held up for good.
TEST_F(DataSlotTest, AWaitingRequestWaitsForABusyChannelAtMostItsTimeOut)
{
    timing = TimingOutDataSlotTiming();
    TearDown();
    SetUp();
    module->SetProperty("A", "1");
    TOutcome mailbox;
    connector->HoldWrites(true);
    ASSERT_TRUE(Offer(*slot, Job(jtRead, "A?", mailbox)));
    ASSERT_TRUE(PumpUntil([&] { return connector->HeldWrites() == 1; }));

    TOutcome waiting;
    std::atomic<bool> waitingDone = false;
    std::thread manager([&] {
        slot->ExecuteJob(Job(jtWrite, "REM:STATE=1", waiting, true), true);
        waitingDone = true;
    });
    const bool gaveUp = PumpUntil([&] { return waitingDone.load(); });
    connector->HoldWrites(false);
    PumpUntil([&] { return waitingDone.load(); });
    manager.join();
    ASSERT_TRUE(gaveUp) << "the waiting request waited for the channel without a bound";
    EXPECT_EQ(waiting.failures, 1);
    EXPECT_EQ(log.Count("Run (DataSlot)", "not sent: the channel stayed busy for 200 ms"), 1);
    slot->SetWaitingRequest(false);
    ASSERT_TRUE(PumpUntil([&] { return mailbox.successes + mailbox.failures == 1; }));
    EXPECT_EQ(module->Count("PROP => REM:STATE=1"), 0);
}

TEST_F(DataSlotTest, MessagesAreTakenOneByOneAndNoneIsOverwritten)
{
    slot->SetMessage(mtError, "first");
    slot->SetMessage(mtInformation, "second");
    EXPECT_EQ(slot->MessageType(), mtError);
    TMessageType type = mtNone;
    QString text;
    ASSERT_TRUE(slot->TakeMessage(type, text));
    EXPECT_EQ(text, "first");
    ASSERT_TRUE(slot->TakeMessage(type, text));
    EXPECT_EQ(type, mtInformation);
    EXPECT_EQ(text, "second");
    EXPECT_FALSE(slot->TakeMessage(type, text));
    EXPECT_EQ(type, mtNone);
    EXPECT_THROW(slot->SetMessage(mtQuestion, "?"), std::invalid_argument);
}

TEST_F(DataSlotTest, AJobWithoutAHandlerEndsAsFailedAndFreesTheMailbox)
{
    TOutcome outcome;
    TJob job = Job(jtArm, "X", outcome);
    RunJob(job);
    ASSERT_TRUE(PumpUntil([&] { return outcome.failures == 1; }));
    EXPECT_EQ(outcome.successes, 0);
    EXPECT_FALSE(slot->HasJob());
}

TEST_F(DataSlotTest, StopFollowSendsTheThreeSwitchesOffAndRunsNoCallback)
{
    TOutcome outcome;
    RunJob(Job(jtStopFollow, QString(), outcome, true));
    EXPECT_EQ(module->Requests(), QStringList({"TAB => EVENTS<00>EVREP_ADD=0", "TAB => EVENTS<00>EVREP_CHONE=0",
                                               "TAB => EVENTS<00>EVREP_DEL=0"}));
    EXPECT_EQ(outcome.successes + outcome.failures, 0);
}
} // namespace

namespace
{
TEST(InformationSlotTest, NothingIsDispatchedWhileTheManagerReportsNoConnection)
{
    auto module = std::make_shared<TSimCommandModule>();
    auto connector = std::make_shared<TSimInProcessConnector>(module);
    connector->Open({});
    std::shared_ptr<TConnector> source = connector;
    std::atomic<bool> connected = false;
    TRecordingStatusAndDebug receiver;
    TInformationSlotTiming timing = FastManagerTiming().informationSlot;
    {
        TInformationSlot slot(
            InformationChannelIndex, smInformation, [source] { return source; }, [&] { return connected.load(); },
            timing);
        slot.SetStatusAndDebug(&receiver);
        connected = true;
        ASSERT_TRUE(PumpUntil([&] { return slot.Channel() && slot.Channel()->Connector() == source; }));
        connector->PushInformation("GSMA:+CREG: 1");
        EXPECT_TRUE(PumpUntil([&] { return !receiver.debug.isEmpty(); }));
        EXPECT_EQ(receiver.debug, QStringList({"GSMA|+CREG: 1"}));

        connected = false;
        // Two passes of the slot have seen the change; two more of both threads after the item came.
        uint64_t slotPasses = slot.Passes();
        ASSERT_TRUE(PumpUntil([&] { return slot.Passes() >= slotPasses + 2; }));
        connector->PushInformation("STATE:{x}");
        const uint64_t connectorPasses = connector->Passes();
        slotPasses = slot.Passes();
        ASSERT_TRUE(
            PumpUntil([&] { return connector->Passes() >= connectorPasses + 2 && slot.Passes() >= slotPasses + 2; }));
        EXPECT_TRUE(receiver.status.isEmpty()) << "read only while connected";
        EXPECT_EQ(slot.KnownDebugTags(), QStringList({"DEBUG", "MSG", "GSMA"}));
    }
}

// A receiver that fails on the first status item.
class TThrowingStatusAndDebug : public TRecordingStatusAndDebug
{
public:
    void ReceiveModuleStatusInformation(const QString& tag, const QString& information) override
    {
        TRecordingStatusAndDebug::ReceiveModuleStatusInformation(tag, information);
        if (status.size() == 1)
            throw std::runtime_error("status row refused the item");
    }
};

TEST(InformationSlotTest, AReceiverThatThrowsIsLoggedUnderTheSlotAndTheNextItemsArrive)
{
    TLogCapture log;
    auto module = std::make_shared<TSimCommandModule>();
    auto connector = std::make_shared<TSimInProcessConnector>(module);
    connector->Open({});
    std::shared_ptr<TConnector> source = connector;
    TThrowingStatusAndDebug receiver;
    {
        TInformationSlot slot(
            InformationChannelIndex, smInformation, [source] { return source; }, [] { return true; },
            FastManagerTiming().informationSlot);
        slot.SetStatusAndDebug(&receiver);
        ASSERT_TRUE(PumpUntil([&] { return slot.Channel() && slot.Channel()->Connector() == source; }));
        connector->PushInformation("STATE:{GST=3}");
        connector->PushInformation("STATE:{ARM=1}");
        connector->PushInformation("MSG:a:b");
        ASSERT_TRUE(PumpUntil([&] { return !receiver.debug.isEmpty(); }));
        EXPECT_EQ(receiver.status, QStringList({"STATE|{GST=3}", "STATE|{ARM=1}"}));
        EXPECT_EQ(receiver.debug, QStringList({"MSG|a:b"}));
    }
    EXPECT_EQ(log.Count("Execute (InformationSlot)", "status row refused the item"), 1);
}
} // namespace
