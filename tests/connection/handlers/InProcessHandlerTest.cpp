/*
 * Drives a data slot through an in-process simulated connector whose answers come from a
 * configuration image placed in front of a simulated command module. Each test checks, for one job
 * type, which requests reach the module, what the success and failure callbacks see and which user
 * messages are left behind. SetUp chains every request through an optional per-test hook and then
 * the image. Tests inject refusals, silences, delays and deleted rows through config->SetFailure
 * or the hook, and read the module's request log back through Sent. TearDown joins the threads
 * that withdraw waiting requests before the slot is destroyed.
 */
#include "connection/handlers/HandlerTestSupport.h"

#include "connection/ModuleCommand.h"
#include "connection/TChannel.h"
#include "sim/SimWait.h"
#include "sim/TSimInProcessConnector.h"

#include <mutex>
#include <thread>
#include <vector>

using namespace HandlerTest;

namespace
{
const QString Etx = QString(QChar(0x03));
// Given to the module as its first password in SetUp; the password check expects this digest to be
// accepted at the first level it tries.
const QString Digest = QStringLiteral("0CC175B9C0F1B6A831C399E269772661");

// A data slot over the in-process connector, answered by the configuration image in front of the
// command module.
class InProcessHandlerTest : public testing::Test
{
protected:
    // The order matters: the image must be loaded before the handler can answer, and the connector
    // must exist before the information sink forwards to it. fixture.Start comes last because it
    // waits for the slot to bind, which needs a module that answers.
    void SetUp() override
    {
        QString error;
        // A failed ASSERT here ends only SetUp; gtest then skips the test body, and the load error
        // is streamed into the failure report.
        ASSERT_TRUE(config->Load(FixturePath(), &error)) << error.toStdString();
        // The second digest is the admin password; the second password-check case expects it to be
        // accepted only at the second level.
        module->SetPasswords(Digest, QStringLiteral("926156FE84F1768520A3AE3B31064160"));
        // A hook result that holds a value wins; std::nullopt falls through to the image. The
        // hooks treat count as how often this exact request text has reached the module, including
        // this time, so count == 1 means the first send.
        module->SetHandler([this](const QString& request, int count) -> std::optional<TSimCommandModule::TReply> {
            if (hook)
                if (std::optional<TSimCommandModule::TReply> own = hook(request, count))
                    return own;
            return config->Handle(request, count);
        });
        connector = std::make_shared<TSimInProcessConnector>(module);
        connector->Open({});
        // Captures this, not the connector, so items always go to whatever connector the test
        // currently holds; it must be set after the connector is created.
        config->SetInformationSink([this](const QString& item) { connector->PushInformation(item); });
        fixture.Start(connector);
    }

    // The announcer threads hold a raw pointer to the slot, so they are joined before fixture.Stop
    // destroys it.
    void TearDown() override
    {
        {
            // Announcers are appended from inside the module handler, which the slot may call
            // while this runs, so the vector is only touched under the lock.
            std::lock_guard lock(announcersLock);
            for (std::thread& announcer : announcers)
                announcer.join();
        }
        fixture.Stop();
        connector.reset();
    }

    // Requests the module received that start with prefix.
    QStringList Sent(const QString& prefix = QString()) const
    {
        // An empty prefix matches every request, so Sent() returns the module's whole request log
        // in send order.
        QStringList result;
        for (const QString& request : module->Requests())
            if (request.startsWith(prefix))
                result.append(request);
        return result;
    }

    // Announces a waiting request, as the connection manager does, and withdraws it from another
    // thread once the job has given way and waits in its pause (or, should it never, at length).
    void AnnounceWaitingRequest()
    {
        // Set before the withdrawing thread starts, so the slot already sees the waiting request
        // when the current command goes unanswered or is refused.
        fixture.slot->SetWaitingRequest(true);
        std::lock_guard lock(announcersLock);
        // The result of SimWait::Until is ignored, so the flag is cleared even if the job never
        // pauses; the slot then does not stay blocked for the rest of the test.
        announcers.emplace_back([slot = fixture.slot.get()] {
            (void)SimWait::Until([slot] { return slot->MailboxJobPaused(); });
            slot->SetWaitingRequest(false);
        });
    }

    // Members are destroyed in reverse order of declaration, so declaring the capture first makes
    // it the last to go.
    TLogCapture log; // first: outlives every thread that logs
    std::shared_ptr<TSimCommandModule> module = std::make_shared<TSimCommandModule>();
    std::shared_ptr<TSimConfigModule> config = std::make_shared<TSimConfigModule>();
    std::shared_ptr<TSimInProcessConnector> connector;
    // Empty by default, which makes the handler go straight to the image; tests that assign it
    // affect every later request.
    TSimCommandModule::THandler hook;
    TSlotFixture fixture;
    // The threads that withdraw the waiting requests; joined before the slot goes.
    std::mutex announcersLock;
    std::vector<std::thread> announcers;
};

// The row lines of a table as the module sends them, for comparison with a select result.
QString RowLines(const QMap<int, QStringList>& rows)
{
    // Builds one line per row in ascending key order, with the key and each value in angle
    // brackets; for example, key 3 with {"a","b"} gives "<3><a><b>\r".
    QString text;
    for (auto it = rows.begin(); it != rows.end(); ++it)
        text += "<" + QString::number(it.key()) + "><" + it.value().join("><") + ">\r";
    return text;
}

TEST_F(InProcessHandlerTest, SelectAsksForRowsInChunksByModeAndFollowsIndexGaps)
{
    struct TCase
    {
        TConnectionMode mode;
        QString table;
        QString filter;
        QString countRequest;
        QStringList rowRequests;
    };
    // The tail that every row request ends with; only the start and size of the bracketed range
    // differ between requests.
    const QString tail = "]::{<__INDEXL()?><()?>}";
    QStringList oneByOne;
    // In this mode the slot asks for one row per request, so the 25 rows of INCF take 25 requests,
    // from +0 through +24.
    for (int i = 0; i < 25; ++i)
        oneByOne.append("INCF::::[+" + QString::number(i) + ",1" + tail);
    // With USB the 25 rows come in chunks of 10 (+0, +10, +20). In the UDP case the chunk size is
    // 2, and each request starts after the last index the module returned, so gaps in INEV's
    // indices move the start to 10 and then 18. A filtered count carries the filter and asks for
    // __ROWCNT and __ROWMAX.
    const TCase cases[] = {
        {cmUSB,
         "INCF",
         "",
         "INCF::STATEX",
         {"INCF::::[+0,10" + tail, "INCF::::[+10,10" + tail, "INCF::::[+20,10" + tail}},
        {cmVORNMon, "INCF", "", "INCF::STATEX", oneByOne},
        // Gaps: the next request starts after the last index received.
        {cmUDP,
         "INEV",
         "",
         "INEV::STATEX",
         {"INEV::::[+0,2" + tail, "INEV::::[+2,2" + tail, "INEV::::[+10,2" + tail, "INEV::::[+18,2" + tail}},
        {cmUSB,
         "INEV",
         "<scheme=Scheme B>",
         "INEV::<scheme=Scheme B>::[*]::__ROWCNT?,__ROWMAX?",
         {"INEV::<scheme=Scheme B>::[+0,10" + tail}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(ConnectionModeName(c.mode).toStdString() + " " + c.table.toStdString());
        module->ClearRequests();
        // The slot reads this atomic through the lambda given in TSlotFixture::Start, so the mode
        // can change between jobs without rebuilding the slot.
        fixture.mode = c.mode;
        TOutcome outcome;
        fixture.RunJob(MakeJob(jtSelect, outcome, c.table, c.filter));
        ASSERT_EQ(outcome.Successes(), 1);
        EXPECT_EQ(outcome.failures, 0);
        // Only the count request followed by exactly the listed chunks is accepted; an extra or
        // repeated request fails the case.
        EXPECT_EQ(Sent(c.table), QStringList{c.countRequest} + c.rowRequests);
        // The single success callback sees all the chunks joined into the same text the module
        // holds for the table.
        EXPECT_EQ(outcome.results.first(), RowLines(config->Rows(c.table)));
        EXPECT_TRUE(fixture.TakeMessages().isEmpty());
    }
}

TEST_F(InProcessHandlerTest, SelectFailuresEndTheJobOnceWithoutRepeatingForever)
{
    struct TCase
    {
        const char* what;
        QString command;
        TSimFailure failure;
        bool succeeds;
        int countRequests;
        int rowRequests;
        int rowsRead;
    };
    // The fields give the expected counts of STATEX and row requests, and how many rows the result
    // text holds when the job succeeds. "Second chunk refused" sends two row requests after
    // reading 10 rows. A 2500 ms delay is well past the 1000 ms table time-out. Deleting 10 of 25
    // rows after the count leaves 15, read as 10, then 5, then an empty chunk that ends the read:
    // three row requests.
    const TCase cases[] = {
        // A table the module refuses to count is asked once, not until the end of time.
        {"count refused", "STATEX", {TSimFailure::Error}, false, 1, 0, 0},
        {"count silent", "STATEX", {TSimFailure::Silence}, false, 1, 0, 0},
        {"second chunk refused", "ROWS", {TSimFailure::ErrorAtChunk, 2}, false, 1, 2, 10},
        {"chunk too late", "ROWS", {TSimFailure::Delay, 1, milliseconds(2500)}, false, 1, 1, 0},
        // Rows deleted after the count: the read ends on the first empty chunk.
        {"rows deleted after the count", "STATEX", {TSimFailure::DeleteRowsAfterCount, 1, {}, 10}, true, 1, 3, 15},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Reloaded for every case because DeleteRowsAfterCount removes rows from the image.
        ASSERT_TRUE(config->Load(FixturePath()));
        config->ClearFailures();
        config->SetFailure(c.command, c.failure);
        module->ClearRequests();
        TOutcome outcome;
        fixture.RunJob(MakeJob(jtSelect, outcome, "INCF"));
        EXPECT_EQ(outcome.Successes(), c.succeeds ? 1 : 0);
        EXPECT_EQ(outcome.failures, c.succeeds ? 0 : 1);
        EXPECT_EQ(Sent("INCF::STATEX").size(), c.countRequests);
        EXPECT_EQ(Sent("INCF::::[+").size(), c.rowRequests);
        EXPECT_EQ(fixture.TakeMessages(),
                  c.succeeds ? QStringList{} : QStringList{TSlotFixture::Message(mtError, "SelectFailure")});
        if (c.succeeds)
        {
            // Every row line ends in '\r', so counting them counts the rows delivered.
            EXPECT_EQ(outcome.results.first().count('\r'), c.rowsRead);
        }
    }
    // Failures stay set on the image until cleared; clearing them here leaves the image answering
    // normally for the end of the test.
    config->ClearFailures();
}

TEST_F(InProcessHandlerTest, ACountInterruptedByAWaitingRequestIsAskedAgain)
{
    // The first count request gets an empty reply and a waiting request is announced. The slot
    // gives way, the announcer clears the flag once the job is paused, and the count must be sent
    // a second time, this time answered with 25.
    hook = [this](const QString& request, int count) -> std::optional<TSimCommandModule::TReply> {
        if (request == "INCF::STATEX" && count == 1)
        {
            AnnounceWaitingRequest();
            return TSimCommandModule::TReply{}; // the answer never comes
        }
        return std::nullopt;
    };
    TOutcome outcome;
    fixture.RunJob(MakeJob(jtCount, outcome, "INCF"));
    EXPECT_EQ(outcome.results, QStringList{"25"});
    EXPECT_EQ(Sent("INCF::STATEX").size(), 2);
}

TEST_F(InProcessHandlerTest, CountAnswersTheNumberAlsoAfterAFailure)
{
    struct TCase
    {
        QString table;
        QString filter;
        bool fail;
        QString result;
    };
    // NOSUCH is not a table of the image. Its count fails, and the failure callback still finds
    // "0" as the result text.
    const TCase cases[] = {
        {"INCF", "", false, "25"},
        {"INEV", "<scheme=Scheme B>", false, "7"},
        {"INEV", "<input=1>", false, "3"},
        {"NOSUCH", "", true, "0"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.table.toStdString() + c.filter.toStdString());
        module->ClearRequests();
        TOutcome outcome;
        fixture.RunJob(MakeJob(jtCount, outcome, c.table, c.filter));
        if (c.fail)
        {
            EXPECT_EQ(outcome.failures, 1);
            EXPECT_EQ(outcome.failureResult, c.result);
            // Holds only because ClearRequests ran at the start of this case: a failed count is
            // not retried.
            EXPECT_EQ(module->Requests().size(), 1) << "asked once";
        }
        else
            EXPECT_EQ(outcome.results, QStringList{c.result});
    }
}

TEST_F(InProcessHandlerTest, ReadJoinsAnswersAndOneTimeOutFailsTheJob)
{
    TOutcome outcome;
    fixture.RunJob(MakeJob(jtRead, outcome, "", "", "Version:SW?\rGSMState:OPL?\rQuarl:ARM?"));
    EXPECT_EQ(outcome.results, QStringList{"Version:SW=6.12.3\rGSMState:OPL=21670,21630\rQuarl:ARM=0"});

    // A silent GSMState runs into the request time-out, and that one time-out fails the whole
    // read.
    config->SetFailure("GSMState:OPL", {TSimFailure::Silence});
    TOutcome timedOut;
    fixture.RunJob(MakeJob(jtRead, timedOut, "", "", "Version:SW?\rGSMState:OPL?\rQuarl:ARM?"));
    EXPECT_EQ(timedOut.Successes(), 0);
    EXPECT_EQ(timedOut.failures, 1);
    EXPECT_EQ(fixture.TakeMessages(), QStringList{TSlotFixture::Message(mtError, "ReadFailure")});
    // The one Quarl request counted here is from the first read, since the log was not cleared;
    // the failed read sent nothing after GSMState.
    EXPECT_EQ(Sent("PROP => Quarl:ARM?").size(), 1) << "nothing after the failed command";
}

TEST_F(InProcessHandlerTest, SilentWritesStillLeaveTheRestartAndFactoryResetMessages)
{
    // Set before the loop, so only the factory-reset case is refused; the restart and log cases
    // get normal answers.
    config->SetFailure("REM:FRESET", {TSimFailure::Error});
    struct TCase
    {
        QString todo;
        int successes;
        QString message;
    };
    // Silent mode suppresses ordinary messages, but a restart still leaves its information message
    // and a refused factory reset leaves its error. A plain write leaves none.
    const TCase cases[] = {
        {"IPState:SRTime=86395", 1, TSlotFixture::Message(mtInformation, "ModuleRestartSuccess")},
        {"REM:FRESET=1", 0, TSlotFixture::Message(mtError, "FactoryResestModuleDisabled")},
        {"SLOG:ENABLED=1", 1, ""},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.todo.toStdString());
        TOutcome outcome;
        fixture.RunJob(MakeJob(jtWrite, outcome, "", "", c.todo, true));
        EXPECT_EQ(outcome.Successes(), c.successes);
        EXPECT_EQ(fixture.TakeMessages(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
    }
    EXPECT_EQ(config->Property("SLOG:ENABLED"), "1");
}

TEST_F(InProcessHandlerTest, PasswordCheckTriesSuperAdminThenAdminTwice)
{
    struct TCase
    {
        QString digest;
        QString result;
        QStringList levels;
    };
    // Each case lists the password levels asked, in order. The accepted first digest stops after
    // AP2. The admin digest needs AP2 then AP1. An unknown digest goes through the pair twice
    // before the check gives up.
    const TCase cases[] = {
        {Digest, "SUPER_ADMIN_PASSWORD_ACCEPTED", {"AP2"}},
        {"926156FE84F1768520A3AE3B31064160", "ADMIN_PASSWORD_ACCEPTED", {"AP2", "AP1"}},
        {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "ADMIN_PASSWORD_NOT_ACCEPTED", {"AP2", "AP1", "AP2", "AP1"}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.result.toStdString());
        module->ClearRequests();
        log.Clear();
        TOutcome outcome;
        TJob job = MakeJob(jtCheckPassword, outcome, "", "", c.digest);
        // With ForcedCallback the success callback runs even when the password is rejected, which
        // is how the rejected case still records its result text.
        job.ForcedCallback = true;
        fixture.RunJob(job);
        EXPECT_EQ(outcome.results, QStringList{c.result});
        QStringList levels;
        // "PROP => PERM:" is 13 characters long, so mid(13, 3) takes the three characters after
        // it, such as "AP2".
        for (const QString& request : Sent("PROP => PERM:"))
            levels.append(request.mid(13, 3));
        EXPECT_EQ(levels, c.levels);
        EXPECT_TRUE(log.Lines("", c.digest).isEmpty()) << "the digest never reaches the log";
    }
    // Messages are not taken inside the loop, so this single entry shows that only the rejected
    // digest leaves a CheckPasswordFailed message.
    EXPECT_EQ(fixture.TakeMessages(), QStringList{TSlotFixture::Message(mtError, "CheckPasswordFailed")});
}

TEST_F(InProcessHandlerTest, PasswordChangeReportsItsResultAndMasksTheDigest)
{
    const QString newDigest = "C4CA4238A0B923820DCC509A6F75849B";
    TOutcome outcome;
    TJob job = MakeJob(jtChangePasswords, outcome, "", "", "PERM:APC1=" + newDigest, true);
    job.ForcedCallback = true;
    fixture.RunJob(job);
    EXPECT_EQ(outcome.results, QStringList{"CHANGE_PASSWORD_SUCCESS"});
    EXPECT_EQ(module->Property("PERM:APC1"), newDigest);

    // Replaces the handler itself, bypassing both the hook and the image, so every request from
    // here on is refused.
    module->SetHandler([](const QString&, int) {
        return std::optional<TSimCommandModule::TReply>(TSimCommandModule::TReply{TSimCommandModule::Error(), {}});
    });
    TOutcome failed;
    job = MakeJob(jtChangePasswords, failed, "", "", "PERM:APC2=" + newDigest, true);
    job.ForcedCallback = true;
    fixture.RunJob(job);
    // The refusal arrives through the success callback as a result text, because of
    // ForcedCallback, and it leaves no user message.
    EXPECT_EQ(failed.results, QStringList{"CHANGE_PASSWORD_FAILED"});
    EXPECT_TRUE(fixture.TakeMessages().isEmpty());
    EXPECT_TRUE(log.Lines("", newDigest).isEmpty());
    // The request log shows the command with its value replaced by asterisks, not the digest.
    EXPECT_FALSE(log.Lines("", "PERM:APC1=*****").isEmpty());
}

TEST_F(InProcessHandlerTest, StatusIsJoinedAroundTheContinuationMarker)
{
    TOutcome split;
    // REM:STS1 is answered with a continuation marker, so the slot also asks for REM:STS2 and
    // joins the two parts into one value: two requests, one result.
    fixture.RunJob(MakeJob(jtGetStatus, split, "", "", "REM:STS1?"));
    EXPECT_EQ(split.results, QStringList{"REM:STS1=<GSM=4><PWR=12.1><TEMP=31><ARM=0>"});
    EXPECT_EQ(Sent("PROP => REM:STS").size(), 2);

    TOutcome plain;
    fixture.RunJob(MakeJob(jtGetStatus, plain, "", "", "GSMState:OPL?"));
    EXPECT_EQ(plain.results, QStringList{"GSMState:OPL=21670,21630"});

    // Refusing the second part fails the whole status read, even though the first part was
    // answered.
    config->SetFailure("REM:STS2", {TSimFailure::Error});
    TOutcome failed;
    TJob job = MakeJob(jtGetStatus, failed, "", "", "REM:STS1?");
    fixture.RunJob(job);
    EXPECT_EQ(failed.failures, 1);
    EXPECT_EQ(fixture.TakeMessages(), QStringList{TSlotFixture::Message(mtError, "ReadFailure")});
    EXPECT_EQ(log.Count("GetStatus (DataSlot)", "Error, query = PROP => REM:STS2?"), 1);
}

TEST_F(InProcessHandlerTest, AStatusInterruptedByAWaitingRequestIsAskedAgainNotDeliveredEmpty)
{
    // As in the count case, the first send gets no answer while a waiting request is announced.
    // The job must send again and deliver the real value, not an empty status.
    hook = [this](const QString& request, int count) -> std::optional<TSimCommandModule::TReply> {
        if (request == "PROP => GSMState:OPL?" && count == 1)
        {
            AnnounceWaitingRequest();
            return TSimCommandModule::TReply{};
        }
        return std::nullopt;
    };
    TOutcome outcome;
    TJob job = MakeJob(jtGetStatus, outcome, "", "", "GSMState:OPL?");
    job.ForcedCallback = true;
    fixture.RunJob(job);
    EXPECT_EQ(outcome.results, QStringList{"GSMState:OPL=21670,21630"});
    EXPECT_EQ(Sent("PROP => GSMState:OPL?").size(), 2);
}

// A command the module refuses while a waiting request is announced was refused for the waiting
// request's sake: it is sent again after the pause, whichever job sent it.
TEST_F(InProcessHandlerTest, ACommandRefusedDuringAWaitingRequestIsSentAgainAfterThePause)
{
    struct TCase
    {
        TJobType type;
        QString todo;
        QString request;
    };
    const TCase cases[] = {
        {jtWrite, "SLOG:ENABLED=1", "PROP => SLOG:ENABLED=1"},
        {jtRunCustomCommand, "PROP => SLOG:ENABLED=0", "PROP => SLOG:ENABLED=0"},
        {jtChangePasswords, "SLOG:ENABLED=1", "PROP => SLOG:ENABLED=1"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.request.toStdString());
        // Requests are not cleared between cases, so the hook refuses only the first send within
        // this case and expects exactly one more after the pause.
        const int before = static_cast<int>(Sent(c.request).size());
        // c is a reference into cases, which outlives this loop iteration, so the hook can capture
        // it by reference.
        hook = [this, &c, before](const QString& request, int count) -> std::optional<TSimCommandModule::TReply> {
            if (request == c.request && count == before + 1)
            {
                AnnounceWaitingRequest();
                return TSimCommandModule::TReply{TSimCommandModule::Error(), {}};
            }
            return std::nullopt;
        };
        TOutcome outcome;
        fixture.RunJob(MakeJob(c.type, outcome, "", "", c.todo));
        EXPECT_EQ(outcome.Successes(), 1);
        EXPECT_EQ(outcome.failures, 0);
        EXPECT_EQ(Sent(c.request).size(), before + 2);
        EXPECT_EQ(fixture.TakeMessages(), QStringList{});
    }
}

TEST_F(InProcessHandlerTest, TableCommandsChangeTheImageOrLeaveTheirMessage)
{
    struct TCase
    {
        TJobType type;
        QString table;
        QString filter;
        QString todo;
        QString failing; // command the module refuses; empty: none
        QString failureConst;
        QString request;
    };
    // The cases run one after another on the same image. The first four add Scheme D, set pr2 on
    // Scheme A, delete Scheme B and empty INEV. The last four are refused by the module, still
    // send their single request, leave the image unchanged and leave one error message each.
    const TCase cases[] = {
        {jtAdd, "EVSCH", "", "<name=Scheme D><pr1=1>", "", "", "EVSCH::ADD::<name=Scheme D><pr1=1>"},
        {jtModify, "EVSCH", "<name=Scheme A>", "<pr2=1>", "", "", "EVSCH::<name=Scheme A>::[*]::{<pr2=1>}"},
        {jtDelete, "EVSCH", "<name=Scheme B>", "", "", "", "EVSCH::<name=Scheme B>::[*]::{<DEL>}"},
        {jtReset, "INEV", "", "", "", "", "INEV::RESET"},
        {jtAdd, "EVSCH", "", "<name=X>", "ADD", "AddFailure", "EVSCH::ADD::<name=X>"},
        {jtModify, "EVSCH", "<name=Scheme A>", "<pr2=0>", "MOD", "ModifyFailure",
         "EVSCH::<name=Scheme A>::[*]::{<pr2=0>}"},
        {jtDelete, "EVSCH", "<name=Scheme C>", "", "DEL", "DeleteFailure", "EVSCH::<name=Scheme C>::[*]::{<DEL>}"},
        {jtReset, "CFG", "", "", "RESET", "ResetFailure", "CFG::RESET"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.request.toStdString());
        config->ClearFailures();
        if (!c.failing.isEmpty())
            config->SetFailure(c.failing, {TSimFailure::Error});
        module->ClearRequests();
        TOutcome outcome;
        fixture.RunJob(MakeJob(c.type, outcome, c.table, c.filter, c.todo));
        EXPECT_EQ(module->Requests(), QStringList{c.request});
        EXPECT_EQ(outcome.Successes(), c.failing.isEmpty() ? 1 : 0);
        EXPECT_EQ(outcome.failures, c.failing.isEmpty() ? 0 : 1);
        EXPECT_EQ(fixture.TakeMessages(), c.failureConst.isEmpty()
                                              ? QStringList{}
                                              : QStringList{TSlotFixture::Message(mtError, c.failureConst)});
    }
    config->ClearFailures();
    const QMap<int, QStringList> schemes = config->Rows("EVSCH");
    // Keys are row indices, and deleting Scheme B does not renumber the others: key 1 is gone, and
    // the added Scheme D sits at 3.
    ASSERT_EQ(schemes.keys(), (QList<int>{0, 2, 3}));
    EXPECT_EQ(schemes[0], (QStringList{"Scheme A", "1", "1", "0", "0", "0", "0"}));
    EXPECT_EQ(schemes[3], (QStringList{"Scheme D", "1", "", "", "", "", ""}));
    EXPECT_TRUE(config->Rows("INEV").isEmpty());
    EXPECT_FALSE(config->Rows("CFG").isEmpty());
}

TEST_F(InProcessHandlerTest, ResetOfSeveralTablesStopsAtTheFirstFailure)
{
    config->SetFailure("RESET", {TSimFailure::ErrorAtChunk, 2});
    TOutcome outcome;
    fixture.RunJob(MakeJob(jtReset, outcome, "", "", "INEV;EVSCH;INCF;"));
    EXPECT_EQ(module->Requests(), (QStringList{"INEV::RESET", "EVSCH::RESET"}));
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_TRUE(config->Rows("INEV").isEmpty());
    EXPECT_FALSE(config->Rows("INCF").isEmpty());
    EXPECT_EQ(log.Count("ResetTable (DataSlot)", "Reset failed."), 1);
}

TEST_F(InProcessHandlerTest, MultiTodoRunsAddModDelAndPropLinesAndSkipsUnknownKinds)
{
    // Each line is a kind followed by Etx-separated parts. NOTE is a kind the slot does not send.
    const QStringList lines = {
        "ADD" + Etx + "<name=Scheme D><pr1=1>",
        "MOD" + Etx + "<name=Scheme A>" + Etx + "<pr1=0><pr6=1>",
        "DEL" + Etx + "<name=Scheme B>",
        "PROP" + Etx + "SLOG:ENABLED=1",
        "NOTE" + Etx + "whatever",
    };
    TOutcome outcome;
    fixture.RunJob(MakeJob(jtMultiTodo, outcome, "EVSCH", "", lines.join('\r')));
    // The result counts all five lines, although only four requests are sent; the NOTE line is
    // skipped without failing the job.
    EXPECT_EQ(outcome.results, QStringList{"5"}); // the lines carried out
    EXPECT_EQ(module->Requests(),
              (QStringList{"EVSCH::ADD::<name=Scheme D><pr1=1>", "EVSCH::<name=Scheme A>::[*]::{<pr1=0><pr6=1>}",
                           "EVSCH::<name=Scheme B>::[*]::{<DEL>}", "PROP => SLOG:ENABLED=1"}));
    const QMap<int, QStringList> schemes = config->Rows("EVSCH");
    EXPECT_EQ(schemes.keys(), (QList<int>{0, 2, 3}));
    EXPECT_EQ(schemes[0], (QStringList{"Scheme A", "0", "0", "0", "0", "0", "1"}));
    EXPECT_EQ(config->Property("SLOG:ENABLED"), "1");

    // The first failure ends the job; later lines are not sent.
    module->ClearRequests();
    config->SetFailure("MOD", {TSimFailure::Error});
    TOutcome failed;
    // Without the ADD line the list starts with the refused MOD, so only that one request goes
    // out, and the failure result "0" says no line was taken.
    fixture.RunJob(MakeJob(jtMultiTodo, failed, "EVSCH", "", lines.mid(1).join('\r')));
    EXPECT_EQ(module->Requests().size(), 1);
    EXPECT_EQ(failed.failures, 1);
    EXPECT_EQ(fixture.TakeMessages(), QStringList{TSlotFixture::Message(mtError, "ModifyFailure")});
    EXPECT_EQ(log.Count("DoMultiTodos (DataSlot)", "Error code = 0"), 1);
    EXPECT_EQ(failed.failureResult, "0");

    // The failure callback learns how many lines the module took before the refusal.
    config->ClearFailures();
    config->SetFailure("DEL", {TSimFailure::Error});
    TOutcome partly;
    // ADD followed by the refused DEL: the ADD is taken, so the failure callback sees "1".
    fixture.RunJob(MakeJob(jtMultiTodo, partly, "EVSCH", "", lines.mid(0, 1).join('\r') + "\r" + lines[2]));
    EXPECT_EQ(partly.failures, 1);
    EXPECT_EQ(partly.failureResult, "1");
}

TEST_F(InProcessHandlerTest, FollowRunsTheSuccessCallbackPerChunkAndTheFailureCallbackOnceAtTheEnd)
{
    struct TCase
    {
        TConnectionMode mode;
        QString filter;
        QStringList setUp; // requests before the chunks
        QStringList chunks;
        int failAtChunk; // 0: none
        int successes;
        QString firstChunk;
    };
    const QString firstTwo = "<0><2024-05-01 10:00:00><Input 1 alarm>\r<1><2024-05-01 10:01:00><Input 2 alarm>\r";
    const QString tail = "]::{<__INDEXL()?><()?>}";
    // The request that sets the log switches, followed by the three report switches, sent before
    // the first chunk when follow starts.
    const QStringList on = {"PROP => SLOG:ENABLED=STATE,DBEV", "TAB => EVENTS<00>EVREP_ADD=1",
                            "TAB => EVENTS<00>EVREP_CHONE=1", "TAB => EVENTS<00>EVREP_DEL=1"};
    // The first case counts the 7 events and reads them from the end in chunks of 2 (-7, -5, -3,
    // -1): four success callbacks, the first carrying events 0 and 1. A numeric filter skips the
    // count and reads only that many of the last events; over UDP the chunk size is 1. The third
    // case refuses its second chunk, so only one chunk is delivered.
    const TCase cases[] = {
        {cmUSB,
         "",
         on + QStringList{"EVENTS::STATEX"},
         {"EVENTS::::[-7,2" + tail, "EVENTS::::[-5,2" + tail, "EVENTS::::[-3,2" + tail, "EVENTS::::[-1,2" + tail},
         0,
         4,
         firstTwo},
        {cmUDP,
         "3",
         {},
         {"EVENTS::::[-3,1" + tail, "EVENTS::::[-2,1" + tail, "EVENTS::::[-1,1" + tail},
         0,
         3,
         "<4><2024-05-01 10:04:00><Input 5 alarm>\r"},
        {cmUSB, "7", on, {"EVENTS::::[-7,2" + tail, "EVENTS::::[-5,2" + tail}, 2, 1, firstTwo},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(ConnectionModeName(c.mode).toStdString() + " " + c.filter.toStdString());
        fixture.mode = c.mode;
        config->ClearFailures();
        if (c.failAtChunk)
            config->SetFailure("EVENTS", {TSimFailure::ErrorAtChunk, c.failAtChunk + config->CommandCount("EVENTS")});
        module->ClearRequests();
        TOutcome outcome;
        fixture.RunJob(MakeJob(jtFollow, outcome, "", c.filter, "SLOG:ENABLED=STATE,DBEV"));
        EXPECT_EQ(module->Requests(), c.setUp + c.chunks);
        EXPECT_EQ(outcome.Successes(), c.successes);
        // The failure callback runs exactly once in every case, including success, as the end of
        // the read.
        EXPECT_EQ(outcome.failures, 1) << "the end of the read";
        if (c.successes > 0)
        {
            EXPECT_EQ(outcome.results.first(), c.firstChunk);
        }
        EXPECT_EQ(fixture.TakeMessages(),
                  c.failAtChunk ? QStringList{TSlotFixture::Message(mtError, "InitFollowFailure")} : QStringList{});
    }
    config->ClearFailures();
    // After the failures are cleared, the image still shows the reports switched on by the follows
    // above.
    EXPECT_EQ(config->Switch("EVREP_ADD"), "1");
}

TEST_F(InProcessHandlerTest, ACancelledFollowSwitchesTheReportsOff)
{
    // Delays each chunk answer by 250 ms, so the cancel below arrives while a chunk is in flight.
    config->SetFailure("EVENTS", {TSimFailure::Delay, 1, milliseconds(250)});
    TOutcome outcome;
    uint64_t serial = 0;
    ASSERT_TRUE(OfferJob(*fixture.slot, MakeJob(jtFollow, outcome, "", "", "SLOG:ENABLED=DBEV"), serial));
    ASSERT_TRUE(PumpUntil([&] { return !Sent("EVENTS::::").isEmpty(); }));
    fixture.slot->SetCancel(true);
    ASSERT_TRUE(WaitForMailboxJob(*fixture.slot, serial));
    // The first three TAB requests switched the reports on; the cancel must send the same three
    // switches back to 0, in order.
    EXPECT_EQ(Sent("TAB => EVENTS<00>").mid(3),
              (QStringList{"TAB => EVENTS<00>EVREP_ADD=0", "TAB => EVENTS<00>EVREP_CHONE=0",
                           "TAB => EVENTS<00>EVREP_DEL=0"}));
    EXPECT_EQ(outcome.Successes(), 0);
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_TRUE(fixture.TakeMessages().isEmpty());
}

TEST_F(InProcessHandlerTest, DebugLogReadsInChunksAndEndsWithTheFailureCallback)
{
    struct TCase
    {
        TConnectionMode mode;
        QString filter;
        int successes;
        int requests; // DEBLOG requests
        bool failed;
    };
    // ALL counts 5 lines, then reads chunks of 2 under USB and 1 under cmYUX. The filter "2" reads
    // the last two lines in one request with no count. A filter that is not a number fails before
    // anything is sent. Every case ends with exactly one failure callback.
    const TCase cases[] = {
        {cmUSB, "ALL", 3, 4, false}, // STATEX, then [-5,2] [-3,2] [-1,2]
        {cmYUX, "all", 5, 6, false},
        {cmUSB, "2", 1, 1, false},
        {cmUSB, "many", 0, 0, true}, // not a number: failed, nothing sent
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.filter.toStdString());
        fixture.mode = c.mode;
        module->ClearRequests();
        TOutcome outcome;
        fixture.RunJob(MakeJob(jtGetDebugLog, outcome, "", c.filter));
        EXPECT_EQ(outcome.Successes(), c.successes);
        EXPECT_EQ(outcome.failures, 1);
        EXPECT_EQ(Sent("DEBLOG::").size(), c.requests);
        EXPECT_EQ(fixture.TakeMessages(),
                  c.failed ? QStringList{TSlotFixture::Message(mtError, "ReadFailure")} : QStringList{});
        // The job is gone from the slot after its closing failure callback, so nothing is left to
        // run again.
        EXPECT_FALSE(fixture.slot->HasJob());
    }
    fixture.mode = cmUSB;
    module->ClearRequests();
    TOutcome outcome;
    fixture.RunJob(MakeJob(jtGetDebugLog, outcome, "", "ALL"));
    ASSERT_EQ(outcome.results.size(), 3);
    EXPECT_EQ(outcome.results[0], "<0><2024-05-01 11:00:00><debug line 0>\r<1><2024-05-01 11:01:00><debug line 1>\r");
    EXPECT_EQ(outcome.results[2], "<4><2024-05-01 11:04:00><debug line 4>\r");
}

TEST_F(InProcessHandlerTest, ACancelStopsTheDebugLogRead)
{
    config->SetFailure("DEBLOG", {TSimFailure::Delay, 1, milliseconds(100)});
    TOutcome outcome;
    TJob job = MakeJob(jtGetDebugLog, outcome, "", "40");
    const TCallbackProcedure record = job.CallbackProcedure;
    // The wrapper records the chunk first, then cancels from inside the callback. The read must
    // stop after this first chunk instead of going on through all 20 chunks that 40 lines at 2 per
    // chunk would take.
    job.CallbackProcedure = [&, record] {
        record();
        fixture.slot->SetCancel(true);
    };
    fixture.RunJob(job);
    EXPECT_EQ(outcome.Successes(), 1);
    EXPECT_EQ(outcome.failures, 1);
    // Up to two requests are allowed, since the next chunk can already be on its way when the
    // cancel is set.
    EXPECT_LE(Sent("DEBLOG::").size(), 2) << "not 20 chunks";
}

TEST_F(InProcessHandlerTest, ArmAndDisarmAnswerWithTheirResultText)
{
    struct TCase
    {
        TJobType type;
        QString todo;
        bool fail;
        QString result;
    };
    // The refused arm still hands the failure callback "ARM" as its result text; the results list
    // itself stays empty.
    const TCase cases[] = {
        {jtArm, "Quarl:ARM=1", false, "ARM"},
        {jtDisarm, "Quarl:DISARM=1", false, "DISARM"},
        {jtArm, "Quarl:ARM=1", true, "ARM"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.todo.toStdString() + (c.fail ? " failing" : ""));
        config->ClearFailures();
        if (c.fail)
            config->SetFailure("Quarl:ARM", {TSimFailure::Error});
        TOutcome outcome;
        fixture.RunJob(MakeJob(c.type, outcome, "", "", c.todo));
        EXPECT_EQ(outcome.results, c.fail ? QStringList{} : QStringList{c.result});
        EXPECT_EQ(outcome.failures, c.fail ? 1 : 0);
        if (c.fail)
        {
            EXPECT_EQ(outcome.failureResult, c.result);
        }
    }
    // The disarm case reached the image, where it set the property.
    EXPECT_EQ(config->Property("Quarl:DISARM"), "1");
    EXPECT_TRUE(fixture.TakeMessages().isEmpty());
}

// A "DEL" line without a filter empties the table only in an order marked as an intended clear.
TEST_F(InProcessHandlerTest, MultiTodoEmptyDeleteOnlyForAnIntendedClear)
{
    // A DEL line with an empty filter, followed by an ADD line.
    const QString todo = "DEL" + Etx + "\rADD" + Etx + "<name=Only>";
    TOutcome refused;
    TJob job = MakeJob(jtMultiTodo, refused, "EVSCH", "", todo, true);
    // Without IntendedClear the whole order is refused before anything is sent, so even the ADD
    // line never reaches the module and the three schemes stay.
    fixture.RunJob(job);
    EXPECT_TRUE(module->Requests().isEmpty());
    EXPECT_EQ(refused.failures, 1);
    EXPECT_EQ(config->Rows("EVSCH").size(), 3);
    // Drops the refusal message so that it does not mix with the next job's messages.
    fixture.TakeMessages();

    // The flag means nothing to a single-row deletion.
    TOutcome single;
    job = MakeJob(jtDelete, single, "EVSCH", "", "", true);
    job.IntendedClear = true;
    fixture.RunJob(job);
    EXPECT_TRUE(module->Requests().isEmpty());
    EXPECT_EQ(single.failures, 1);
    fixture.TakeMessages();

    TOutcome cleared;
    job = MakeJob(jtMultiTodo, cleared, "EVSCH", "", todo, true);
    job.IntendedClear = true;
    fixture.RunJob(job);
    EXPECT_EQ(cleared.failures, 0);
    // With the flag set, the empty DEL goes out as a delete of every row, with an empty filter,
    // followed by the ADD, leaving only the new row.
    EXPECT_EQ(module->Requests(), (QStringList{"EVSCH::::[*]::{<DEL>}", "EVSCH::ADD::<name=Only>"}));
    const QMap<int, QStringList> rows = config->Rows("EVSCH");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().first(), "Only");
}

TEST_F(InProcessHandlerTest, RefusedValuesFailTheJobAndNothingIsSent)
{
    struct TCase
    {
        TJobType type;
        QString table;
        QString filter;
        QString todo;
    };
    // Each value carries a character or a form the slot refuses: a line break, NUL, an Etx,
    // unbalanced angle brackets, a MOD line without its values part, or a single-row delete
    // without a filter. Each job is refused before sending.
    const TCase cases[] = {
        {jtWrite, "", "", "SMS:TEXT=a\nPROP => REM:FRESET=1"},
        {jtRead, "", "", QString("A?") + QChar(0) + "B?"},
        {jtRunCustomCommand, "", "", "AT+X\nAT+Y"},
        {jtAdd, "EVSCH", "", "<name=a>b>"},
        {jtModify, "EVSCH", "<name=Scheme A>", "<pr1=1<pr2=1>"},
        {jtDelete, "EVSCH", "", ""}, // no filter: would delete every row
        {jtSelect, "INCF", "<name=x\ny>", ""},
        {jtMultiTodo, "EVSCH", "", "DEL" + Etx + "<name=Scheme A>\rADD" + Etx + "<name=a>>"},
        {jtMultiTodo, "EVSCH", "", "MOD" + Etx + "<name=Scheme A>"}, // part 2 missing
        {jtGetStatus, "", "", "REM:STS1?" + Etx},
        {jtCheckPassword, "", "", Digest + "\n"},
        {jtChangePasswords, "", "", "PERM:APC1=1\nX"},
        {jtArm, "", "", "Quarl:ARM=1\n"},
        {jtFollow, "", "", "SLOG:ENABLED=1\nX"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(JobTypeName(c.type).toStdString() + " " + c.todo.toStdString());
        module->ClearRequests();
        log.Clear();
        TOutcome outcome;
        TJob job = MakeJob(c.type, outcome, c.table, c.filter, c.todo, true);
        fixture.RunJob(job);
        EXPECT_TRUE(module->Requests().isEmpty());
        EXPECT_EQ(outcome.Successes(), 0);
        EXPECT_EQ(outcome.failures, 1);
        // The user reads the refusal in their language alone; why it was refused is in the log.
        EXPECT_EQ(
            fixture.TakeMessages(),
            QStringList{QString::number(mtError) + ":" +
                        "A modulnak szánt érték nem küldhető el, mert tiltott karaktert tartalmaz, vagy a formája "
                        "hibás. Semmi sem került elküldésre."});
        EXPECT_EQ(log.Count("", "Refused, nothing sent: "), 1);
    }
    // None of the refused EVSCH jobs changed the table.
    EXPECT_EQ(config->Rows("EVSCH").size(), 3);
}

TEST_F(InProcessHandlerTest, AnExceptionInAHandlerEndsTheJobInsteadOfRunningItAgain)
{
    // Throws a value that is not a std::exception on the first count request; the slot must end
    // the job once rather than pick it up again.
    hook = [](const QString& request, int) -> std::optional<TSimCommandModule::TReply> {
        if (request.startsWith("INCF::STATEX"))
            throw 42; // not even a std::exception
        return std::nullopt;
    };
    TOutcome outcome;
    fixture.RunJob(MakeJob(jtSelect, outcome, "INCF"));
    fixture.slot->SetCancel(false);
    // Two more passes of the data slot: a job it ran again would have been sent by then.
    const uint64_t passes = fixture.slot->Passes();
    // Waits for two more passes of the slot's loop; a job that was run again would have sent a
    // second count by then.
    ASSERT_TRUE(PumpUntil([&] { return fixture.slot->Passes() >= passes + 2; }));
    EXPECT_EQ(Sent("INCF::STATEX").size(), 1);
    EXPECT_EQ(outcome.Successes(), 0);
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_FALSE(fixture.slot->HasJob());
}

TEST_F(InProcessHandlerTest, TheModuleSendsItsOwnItemsOnTheInformationChannel)
{
    // The image's channel-10 items and a reported event reach the information channel of the link.
    std::shared_ptr<TChannel> information = TChannel::Create(InformationChannelIndex, smInformation, connector);
    // Sends the image's own information items before the follow starts, so they arrive ahead of
    // the event reports.
    config->PushInformation();
    TOutcome outcome;
    // Filter "0" reads no past events, but starting the follow switches the event reports on, so
    // the appended event is then reported.
    fixture.RunJob(MakeJob(jtFollow, outcome, "", "0", "SLOG:ENABLED=DBEV"));
    config->AppendEvent({"2024-05-01 10:08:00", "Input 9 alarm"});
    QStringList items;
    ASSERT_TRUE(PumpUntil([&] {
        QString item;
        while (information->Read(item))
            items.append(item);
        // Seven items are expected: the image's pushed items followed by the event report of the
        // appended event.
        return items.size() >= 7;
    }));
    QStringList tags;
    for (const QString& item : items)
        tags.append(item.section(':', 0, 0));
    EXPECT_EQ(tags, (QStringList{"STATE", "DEBUG", "MSG", "GSMA", "DBEV", "USER", "DBEV"}));
    // The 7 events already in the image hold indices 0 to 6, so the appended event gets index 7.
    EXPECT_EQ(items.last(), "DBEV:<7><2024-05-01 10:08:00><Input 9 alarm>");
}
} // namespace
