/*
 * Runs each job type through the handler fixture over a USB connector on the simulated HID bus,
 * where the bus-level module answers from a table prepared for that case. SetUp builds the bus,
 * the module and the connector in that order, waits until the connector is connected and only then
 * starts the fixture on it. Each case lists the requests its job must send, in order. Prepare
 * turns those requests into answers taken from the loaded configuration image. The test then runs
 * the job and checks the requests received, the outcome counts, the first result, leftover
 * messages and host report errors.
 */
#include "connection/handlers/HandlerTestSupport.h"

#include "sim/SimWait.h"
#include "sim/TSimHidBus.h"
#include "sim/TSimHidModule.h"
#include "support/FastTimings.h"
#include "transports/THIDConnector.h"
#include "transports/hid/HidTestSupport.h"

using namespace HandlerTest;

namespace
{
const QString Etx = QString(QChar(0x03));
const QString RowsTail = QStringLiteral("]::{<__INDEXL()?><()?>}");
const QString AdminDigest = QStringLiteral("92EB5FFEE6AE2FEC3AD71C777531578F");

// One job over the USB link of the simulated HID bus. The bus-level module answers from a table; the
// table is filled beforehand by asking the configuration image the requests the job must send, in
// order, so the answers are the image's.
struct THIDCase
{
    const char* name;
    TJobType type;
    QString table;
    QString filter;
    QString todo;
    QStringList requests; // what the module must receive, in order
    // Expected success and failure counts of the job's outcome, compared exactly.
    int successes;
    int failures;
    QString firstResult; // checked when not empty
};

// Lets gtest print a case by its name rather than as a dump of the struct's bytes.
void PrintTo(const THIDCase& c, std::ostream* os)
{
    *os << c.name;
}

class HidHandlerTest : public testing::TestWithParam<THIDCase>
{
protected:
    void SetUp() override
    {
        bus = TSimHidBus::Create();
        module = std::make_unique<TSimHidModule>(bus);
        connector = std::make_shared<THIDConnector>(bus, FastHidTiming(), FastConnectorTiming());
        connector->Open({});
        // A failed assertion here ends SetUp early, so the fixture is never started on a connector
        // that did not connect.
        ASSERT_TRUE(SimWait::Until([&] { return connector->IsConnected(); }));
        fixture.Start(connector);
    }

    void TearDown() override
    {
        // The fixture is stopped before the connector goes, so no job is still using the connector
        // when it is released.
        fixture.Stop();
        connector.reset();
        module.reset();
    }

    // Answers of the image to requests, given to the bus-level module.
    void Prepare(const QStringList& requests)
    {
        TSimConfigModule config;
        ASSERT_TRUE(config.Load(FixturePath()));
        for (const QString& request : requests)
        {
            // PERM requests are not asked of the image. AP2 requests get no answer, which the
            // round-trip test shows comes back as #ERROR#0#. Every other PERM request gets an
            // empty answer.
            if (request.startsWith("PROP => PERM:"))
            {
                // The digest is the admin password, not the super-admin one; a change is accepted.
                if (!request.startsWith("PROP => PERM:AP2="))
                    module->SetAnswer(request, QString());
                continue;
            }
            // The image is not asked for AT+CSQ; it gets a fixed +CSQ reply instead.
            if (request == "AT+CSQ")
            {
                module->SetAnswer(request, "+CSQ: 17,0");
                continue;
            }
            const std::optional<TSimCommandModule::TReply> reply = config.Handle(request, 1);
            ASSERT_TRUE(reply.has_value()) << request.toStdString();
            const QByteArray ok = TSimCommandModule::Ok();
            // Only a reply ending with the Ok() bytes becomes an answer, stored with those bytes
            // cut off. Any other reply makes the module fail that request.
            if (reply->bytes.endsWith(ok))
                module->SetAnswer(request, QString::fromUtf8(reply->bytes.chopped(ok.size())));
            else
                module->SetFailure(request);
        }
    }

    TLogCapture log; // first: outlives every thread that logs
    std::shared_ptr<TSimHidBus> bus;
    std::unique_ptr<TSimHidModule> module;
    std::shared_ptr<THIDConnector> connector;
    TSlotFixture fixture;
};

TEST_P(HidHandlerTest, RunsOverTheUsbLink)
{
    const THIDCase& c = GetParam();
    Prepare(c.requests);
    TOutcome outcome;
    TJob job = MakeJob(c.type, outcome, c.table, c.filter, c.todo);
    fixture.RunJob(job);
    // The module must have received exactly the listed requests, in the listed order, with no
    // extra or repeated ones.
    EXPECT_EQ(module->ReceivedRequests(), c.requests);
    EXPECT_EQ(outcome.Successes(), c.successes);
    EXPECT_EQ(outcome.failures, c.failures);
    // Results must have been delivered on the main thread, not on the connector's thread.
    EXPECT_FALSE(outcome.offMainThread);
    // An empty firstResult means the result is not checked. A missing result is caught by the
    // count checks above rather than here.
    if (!c.firstResult.isEmpty() && !outcome.results.isEmpty())
    {
        EXPECT_EQ(outcome.results.first(), c.firstResult);
    }
    EXPECT_TRUE(fixture.TakeMessages().isEmpty());
    EXPECT_EQ(module->HostReportErrors(), 0);
}

// Expected Select result: 25 rows, fetched as the three pages +0, +10 and +20 of 10. For i = 4 the
// row is "<4><Input 5><1><Scheme A>\r", because i % 3 gives 1.
QString IncfRows()
{
    QString rows;
    for (int i = 0; i < 25; ++i)
        rows += "<" + QString::number(i) + "><Input " + QString::number(i + 1) + "><" + QString::number(i % 3) +
                "><Scheme A>\r";
    return rows;
}

const THIDCase HidCases[] = {
    {"Read",
     jtRead,
     "",
     "",
     "Version:SW?\rQuarl:ARM?",
     {"PROP => Version:SW?", "PROP => Quarl:ARM?"},
     1,
     0,
     "Version:SW=6.12.3\rQuarl:ARM=0"},
    {"Write", jtWrite, "", "", "SLOG:ENABLED=1", {"PROP => SLOG:ENABLED=1"}, 1, 0, ""},
    {"Select",
     jtSelect,
     "INCF",
     "",
     "",
     {"INCF::STATEX", "INCF::::[+0,10" + RowsTail, "INCF::::[+10,10" + RowsTail, "INCF::::[+20,10" + RowsTail},
     1,
     0,
     IncfRows()},
    {"Add", jtAdd, "EVSCH", "", "<name=Scheme D>", {"EVSCH::ADD::<name=Scheme D>"}, 1, 0, ""},
    {"Modify", jtModify, "EVSCH", "<name=Scheme A>", "<pr2=1>", {"EVSCH::<name=Scheme A>::[*]::{<pr2=1>}"}, 1, 0, ""},
    {"Delete", jtDelete, "EVSCH", "<name=Scheme B>", "", {"EVSCH::<name=Scheme B>::[*]::{<DEL>}"}, 1, 0, ""},
    {"Reset", jtReset, "", "", "INEV;GFOTA", {"INEV::RESET", "GFOTA::RESET"}, 1, 0, ""},
    {"Count",
     jtCount,
     "INEV",
     "<scheme=Scheme B>",
     "",
     {"INEV::<scheme=Scheme B>::[*]::__ROWCNT?,__ROWMAX?"},
     1,
     0,
     "7"},
    {"Follow",
     jtFollow,
     "",
     "3",
     "SLOG:ENABLED=DBEV",
     {"PROP => SLOG:ENABLED=DBEV", "TAB => EVENTS<00>EVREP_ADD=1", "TAB => EVENTS<00>EVREP_CHONE=1",
      "TAB => EVENTS<00>EVREP_DEL=1", "EVENTS::::[-3,2" + RowsTail, "EVENTS::::[-1,2" + RowsTail},
     2,
     1,
     "<4><2024-05-01 10:04:00><Input 5 alarm>\r<5><2024-05-01 10:05:00><Input 6 alarm>\r"},
    {"StopFollow",
     jtStopFollow,
     "",
     "",
     "",
     {"TAB => EVENTS<00>EVREP_ADD=0", "TAB => EVENTS<00>EVREP_CHONE=0", "TAB => EVENTS<00>EVREP_DEL=0"},
     0,
     0,
     ""},
    {"MultiTodo",
     jtMultiTodo,
     "EVSCH",
     "",
     "ADD" + Etx + "<name=Scheme D>\rDEL" + Etx + "<name=Scheme C>\rPROP" + Etx + "SLOG:ENABLED=0",
     {"EVSCH::ADD::<name=Scheme D>", "EVSCH::<name=Scheme C>::[*]::{<DEL>}", "PROP => SLOG:ENABLED=0"},
     1,
     0,
     ""},
    {"CheckPassword",
     jtCheckPassword,
     "",
     "",
     AdminDigest,
     {"PROP => PERM:AP2=" + AdminDigest, "PROP => PERM:AP1=" + AdminDigest},
     1,
     0,
     "ADMIN_PASSWORD_ACCEPTED"},
    {"ChangePasswords",
     jtChangePasswords,
     "",
     "",
     "PERM:APC1=" + AdminDigest,
     {"PROP => PERM:APC1=" + AdminDigest},
     1,
     0,
     "CHANGE_PASSWORD_SUCCESS"},
    {"GetStatus",
     jtGetStatus,
     "",
     "",
     "REM:STS1?",
     {"PROP => REM:STS1?", "PROP => REM:STS2?"},
     1,
     0,
     "REM:STS1=<GSM=4><PWR=12.1><TEMP=31><ARM=0>"},
    {"RunCustomCommand", jtRunCustomCommand, "", "", "AT+CSQ", {"AT+CSQ"}, 1, 0, ""},
    {"GetDebugLog",
     jtGetDebugLog,
     "",
     "ALL",
     "",
     {"DEBLOG::STATEX", "DEBLOG::::[-5,2" + RowsTail, "DEBLOG::::[-3,2" + RowsTail, "DEBLOG::::[-1,2" + RowsTail},
     3,
     1,
     "<0><2024-05-01 11:00:00><debug line 0>\r<1><2024-05-01 11:01:00><debug line 1>\r"},
    {"Arm", jtArm, "", "", "Quarl:ARM=1", {"PROP => Quarl:ARM=1"}, 1, 0, "ARM"},
    {"Disarm", jtDisarm, "", "", "Quarl:DISARM=1", {"PROP => Quarl:DISARM=1"}, 1, 0, "DISARM"},
};

// Each instance is named after its case, so a failure names the job type.
INSTANTIATE_TEST_SUITE_P(EveryJobType, HidHandlerTest, testing::ValuesIn(HidCases),
                         [](const testing::TestParamInfo<THIDCase>& info) { return std::string(info.param.name); });
} // namespace
