// The device link under faults: the connection manager connects to the simulated module over the
// simulated HID bus or over UDP on loopback, then runs a chunked table read, a table write and a
// firmware upload while the module or its link misbehaves in one way per case. Each case checks how
// the job ends (message, callbacks, retry), that what the caller and the module hold is unchanged
// where the job failed, and that closing the program afterwards ends within its bound.

#include "connection/manager/ManagerTestSupport.h"
#include "transports/udp/UdpTestSupport.h"

#include "connection/FlashTransfer.h"
#include "connection/ModuleCommand.h"
#include "platform/TLanguageManager.h"
#include "sim/TSimHidBus.h"
#include "sim/TSimHidModule.h"
#include "sim/TSimUdpModule.h"
#include "sim/TSimWholeModule.h"
#include "support/TLogCapture.h"
#include "support/TestPaths.h"
#include "transports/THIDConnector.h"
#include "transports/TUDPConnector.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>

using namespace std::chrono_literals;

namespace
{
enum class TLink
{
    Hid,
    Udp
};

enum class TFault
{
    None,
    Silence,            // the module stops answering
    SplitOddly,         // frames and reports cut at odd places
    Garbage,            // stray bytes between frames (HID); malformed and foreign datagrams (UDP)
    BadCheckValue,      // a copy with a wrong check value before every frame
    ErrorAtChunk,       // the module answers ERROR to one request of the job
    ErrorAtChunkAlways, // ... every time that request comes
    LinkLost,           // the link goes in the middle of the job and stays away
    Replugged,          // the link goes in the middle of the job and comes back
};

// What the case runs under the fault (the connect always runs first).
enum class TStage
{
    Connect,
    Select,
    Write,
    Firmware,
    All // connect, select, write and firmware, each of which must succeed
};

// How the job under the fault ends.
enum class TEnd
{
    Succeeds,        // as without the fault
    Fails,           // failure path: message unless silent, failure callback
    PausedUntilStop, // the job waits for the link; the user's disconnect cancels it
    NotIdentified,   // the connect sequence cannot identify the module and disconnects
    Reconnects,      // the connect sequence is cut off, the manager reconnects when the link returns
};

struct TFaultCase
{
    const char* name;
    TLink link;
    TFault fault;
    TStage stage;
    TEnd end;
};

void PrintTo(const TFaultCase& c, std::ostream* os)
{
    *os << c.name;
}

QString ImagePath()
{
    return QString::fromUtf8(TestPaths::DataDir) + "/handlers/config-image.txt";
}

// The 25 rows of table INCF in the image, as a select returns them.
QString IncfRows()
{
    QString rows;
    for (int i = 0; i < 25; ++i)
        rows += "<" + QString::number(i) + "><Input " + QString::number(i + 1) + "><" + QString::number(i % 3) +
                "><Scheme A>\r";
    return rows;
}

const QStringList SchemeARow = {"Scheme A", "1", "0", "0", "0", "0", "0"};
const QStringList SchemeAModified = {"Scheme A", "1", "1", "0", "0", "0", "0"};
const QString Holding = QStringLiteral("what the caller held before");

// What a job's callbacks did to the caller: its held text is replaced only on success.
struct TCaller
{
    QString held = Holding;
    int successes = 0;
    int failures = 0;
    int Callbacks() const { return successes + failures; }
};

class FaultInjectionTest : public testing::TestWithParam<TFaultCase>
{
protected:
    void SetUp() override
    {
        const TFaultCase& c = GetParam();
        ASSERT_TRUE(m_Module.Load(ImagePath()));
        m_Image = RandomImage(6000);

        FlashTransfer::TFlashTransferSettings flash;
        flash.firmwareChunkPause = 1ms;
        FlashTransfer::SetSettings(flash);

        TConnectionManagerTiming timing = FastManagerTiming();
        // Where the job's outcome is a request's time-out (a silent module, a lost UDP link), short
        // time-outs; a write waits a hundred table time-outs for its answer, so keep that shorter still
        // where the module stays silent. A link that goes during the connect sequence leaves that
        // request unanswered until its time-out. Elsewhere every request is answered, or the link is
        // seen to go, within the fast timings' 5 s.
        const bool timesOut = c.fault == TFault::Silence || (c.fault == TFault::LinkLost && c.end == TEnd::Fails);
        if (timesOut)
        {
            timing.dataSlot.timeOutTable = 400ms;
            timing.dataSlot.timeOutOther = 400ms;
        }
        if ((c.fault == TFault::Silence || c.fault == TFault::LinkLost) && c.stage == TStage::Write)
            timing.dataSlot.timeOutTable = 20ms;
        if (c.stage == TStage::Connect)
        {
            timing.dataSlot.createTimeOutWaiting = 1000ms;
            timing.dataSlot.timeOutWaitingUSB = 1000ms;
            timing.dataSlot.timeOutWaitingOther = 1000ms;
        }
        timing.lastPassWait = 3000ms;

        TConnectorFactory factory;
        if (c.link == TLink::Hid)
        {
            m_Bus = TSimHidBus::Create();
            m_Hid = std::make_unique<TSimHidModule>(m_Bus);
            m_Hid->SetRequestHandler(m_Module.Handler());
            THIDTiming hidTiming;
            hidTiming.readTimeout = 10ms;
            hidTiming.scanInterval = 20ms;
            hidTiming.readErrorSleep = 20ms;
            hidTiming.retrySleep = 10ms;
            const TConnectorTiming connectorTiming = FastConnectorTiming();
            factory = [bus = m_Bus, hidTiming, connectorTiming](TConnectionMode mode) -> std::shared_ptr<TConnector> {
                return mode == cmUSB ? std::make_shared<THIDConnector>(bus, hidTiming, connectorTiming) : nullptr;
            };
        }
        else
        {
            m_Udp = std::make_unique<TSimUdpModule>();
            ASSERT_NE(m_Udp->Port(), 0);
            m_Udp->SetRequestHandler(m_Module.Handler());
            TUDPSettings settings;
            settings.modulePort = m_Udp->Port();
            const TUDPTiming udpTiming = ShortUdpTiming(m_Clock);
            const TConnectorTiming connectorTiming = FastConnectorTiming();
            factory = [settings, udpTiming, connectorTiming](TConnectionMode mode) -> std::shared_ptr<TConnector> {
                return mode == cmUDP ? std::make_shared<TUDPConnector>(settings, udpTiming, connectorTiming) : nullptr;
            };
        }

        m_Manager = std::make_unique<TConnectionManager>(factory, timing, [] { return 2u; });
        m_Manager->SetMainDataModule(&m_Main);
        m_Manager->SetConnectionMode(c.link == TLink::Hid ? cmUSB : cmUDP);
        m_Manager->Resume();
    }

    void TearDown() override
    {
        if (m_Manager)
            Close();
        FlashTransfer::SetSettings({});
    }

    // Closing the program: the manager's DoBeforeDestroy ends within its bound (no wait for a thread
    // gave up) and every thread of the link has ended.
    void Close()
    {
        m_Manager->DoBeforeDestroy();
        EXPECT_TRUE(m_Manager->IsTerminated());
        EXPECT_TRUE(m_Manager->DataSlot()->IsTerminated());
        EXPECT_TRUE(m_Manager->InformationSlot()->IsTerminated());
        EXPECT_EQ(m_Manager->Connector(), nullptr);
        EXPECT_EQ(m_Log.Count("", "did not end within"), 0) << m_Log.Lines("", "did not end").join('\n').toStdString();
        if (m_Bus)
        {
            EXPECT_EQ(m_Bus->LiveHandles(), 0);
        }
        m_Manager->SetMainDataModule(nullptr);
        m_Manager.reset();
    }

    static QByteArray RandomImage(int size)
    {
        QRandomGenerator generator(11);
        QByteArray bytes(size, '\0');
        for (char& b : bytes)
            b = static_cast<char>(generator.bounded(256));
        return bytes;
    }

    void Connect()
    {
        TUDPConfig config;
        config.ModuleIpAddress = "127.0.0.1";
        m_Manager->Connect(QString(), config);
    }

    // The connect sequence has run to its end and mailbox jobs may go.
    bool Identified() const
    {
        return m_Manager->Connected() && m_Manager->IsIdentifiedModuleType() == miYes &&
               m_Main.events.contains(LangText("ReConnected")) && m_Manager->DataSlot() &&
               !m_Manager->DataSlot()->WaitingRequest();
    }

    void ConnectAndIdentify()
    {
        Connect();
        ASSERT_TRUE(PumpUntil([&] { return Identified(); })) << m_Main.events.join(" | ").toStdString();
    }

    TJob Job(TJobType type, TCaller& caller)
    {
        TJob job;
        job.JobType = type;
        job.CallbackProcedure = [&caller] {
            ++caller.successes;
            caller.held = g_DataSlot.load()->ResultText();
        };
        job.CallbackProcedureCaseOfFailure = [&caller] { ++caller.failures; };
        return job;
    }

    TJob SelectJob(TCaller& caller)
    {
        TJob job = Job(jtSelect, caller);
        job.Table = "INCF";
        return job;
    }

    TJob WriteJob(TCaller& caller)
    {
        TJob job = Job(jtModify, caller);
        job.Table = "EVSCH";
        job.Filter = "<name=Scheme A>";
        job.Todo = "<pr2=1>";
        return job;
    }

    // Three modify lines in one job; the module refuses the second.
    TJob MultiWriteJob(TCaller& caller)
    {
        TJob job = Job(jtMultiTodo, caller);
        job.Table = "EVSCH";
        const QString etx = QString(ModuleCommand::Etx);
        job.Todo = "MOD" + etx + "<name=Scheme A>" + etx + "<pr2=1>\r" + "MOD" + etx + "<name=Scheme B>" + etx +
                   "<pr3=1>\r" + "MOD" + etx + "<name=Scheme C>" + etx + "<pr4=1>";
        return job;
    }

    TJob FirmwareJob(TCaller& caller)
    {
        TJob job = Job(jtFirmwareUpload, caller);
        job.Todo = QString::fromLatin1(m_Image.toHex().toUpper());
        return job;
    }

    // Request prefix of the job's requests in the middle of its run.
    QString MiddlePrefix(TStage stage) const
    {
        switch (stage)
        {
        case TStage::Select:
            return "INCF::::[+";
        case TStage::Write:
            return "EVSCH::<name=Scheme A>";
        case TStage::Firmware:
            return "PROP => FLASH:WR=";
        default:
            return "PROP => ID:UID?";
        }
    }
    int MiddleRequest(TStage stage) const { return stage == TStage::Select || stage == TStage::Firmware ? 3 : 1; }

    // The link goes away now (on the thread that handles the dropped request).
    void LoseLink(bool failureTestFires)
    {
        if (m_Bus)
            m_Bus->Unplug();
        else
        {
            m_Udp->SetFaults(TSimUdpFaults{.silence = true});
            // The client's failure test (20 s without an answer) fires before the request's own
            // time-out; otherwise the request simply times out.
            if (failureTestFires)
                m_Clock.Advance(25s);
        }
    }

    void RestoreLink()
    {
        if (m_Bus)
            m_Bus->Replug();
        else
        {
            m_Udp->SetFaults({});
            // The unanswered key offer is repeated after its interval.
            m_Clock.Advance(31s);
        }
    }

    void ApplyFault(const TFaultCase& c)
    {
        switch (c.fault)
        {
        case TFault::None:
            break;
        case TFault::Silence:
            m_Module.SetSilent(true);
            break;
        case TFault::SplitOddly:
            m_Hid->SetFaults(TSimFaults{.splitOddly = true});
            break;
        case TFault::Garbage:
            if (m_Hid)
                m_Hid->SetFaults(
                    TSimFaults{.garbageBetweenFrames = true, .overlongCountReport = true, .wrongMarkerReport = true});
            else
                m_Udp->SetFaults(TSimUdpFaults{.wrongSizesBeforeAnswer = true,
                                               .keyAnswerBeforeAnswer = true,
                                               .otherAddressBeforeAnswer = true,
                                               .overlongLengthBeforeAnswer = true});
            break;
        case TFault::BadCheckValue:
            m_Hid->SetFaults(TSimFaults{.badCrcFrames = true});
            break;
        case TFault::ErrorAtChunk:
        case TFault::ErrorAtChunkAlways: {
            const bool always = c.fault == TFault::ErrorAtChunkAlways;
            if (c.stage == TStage::Select)
                m_Module.Config().SetFailure("ROWS", always ? TSimFailure{TSimFailure::Error}
                                                            : TSimFailure{TSimFailure::ErrorAtChunk, 2});
            else if (c.stage == TStage::Write)
                m_Module.Config().SetFailure("MOD", always ? TSimFailure{TSimFailure::Error}
                                                           : TSimFailure{TSimFailure::ErrorAtChunk, 2});
            else
                m_Module.Flash().RefuseWriteAt(RefusedAddress(), always ? -1 : 1);
            break;
        }
        case TFault::LinkLost:
        case TFault::Replugged:
            m_Module.DropAt(MiddlePrefix(c.stage), MiddleRequest(c.stage),
                            [this, udpFailureTest = c.fault == TFault::Replugged || c.end == TEnd::PausedUntilStop] {
                                LoseLink(udpFailureTest);
                            });
            break;
        }
    }

    // The byte address of the tenth firmware chunk of the link.
    int RefusedAddress() const
    {
        return 9 * FlashTransfer::FirmwareChunkSize(GetParam().link == TLink::Hid ? cmUSB : cmUDP) / 2;
    }

    // Offers job and waits until its callback ran or, for a paused job, until the link is lost.
    void RunJob(const TJob& job, TCaller& caller, const TFaultCase& c)
    {
        TDataSlot* slot = m_Manager->DataSlot();
        ASSERT_TRUE(Offer(*slot, job));
        if (c.fault == TFault::Replugged)
        {
            ASSERT_TRUE(PumpUntil([&] { return m_Module.Dropped() == 1 && !m_Manager->Connected(); }));
            EXPECT_EQ(caller.Callbacks(), 0) << "the job waits while the link is away";
            RestoreLink();
        }
        if (c.end == TEnd::PausedUntilStop)
        {
            ASSERT_TRUE(PumpUntil([&] { return m_Module.Dropped() == 1 && !m_Manager->Connected(); }));
            // Two more passes of the manager, which keeps mailbox jobs paused while the link is away.
            const uint64_t passes = m_Manager->Passes();
            ASSERT_TRUE(PumpUntil([&] { return m_Manager->Passes() >= passes + 2; }));
            EXPECT_TRUE(slot->WaitingRequest());
            EXPECT_EQ(caller.Callbacks(), 0) << "the job waits while the link is away";
            EXPECT_TRUE(slot->HasJob());
            // The user gives up: the disconnect cancels the job.
            m_Manager->Disconnect();
        }
        ASSERT_TRUE(PumpUntil([&] { return caller.Callbacks() > 0 && !slot->HasJob(); }, 20000ms))
            << JobTypeName(job.JobType).toStdString();
        // What the job's pass does after its callback is done once the data slot has ended that pass
        // and one more.
        const uint64_t passes = slot->Passes();
        ASSERT_TRUE(PumpUntil([&] { return slot->Passes() >= passes + 2; }));
    }

    QStringList TakeMessages()
    {
        QStringList messages;
        TMessageType type = mtNone;
        QString text;
        while (m_Manager->DataSlot()->TakeMessage(type, text))
            messages.append(QString::number(type) + ":" + text);
        return messages;
    }

    static QString Message(const char* constant) { return QString::number(mtError) + ":" + LangText(constant); }

    void CheckSelect(const TFaultCase& c, const TCaller& caller, const QStringList& messages)
    {
        if (c.end == TEnd::Succeeds)
        {
            EXPECT_EQ(caller.successes, 1);
            EXPECT_EQ(caller.failures, 0);
            EXPECT_EQ(caller.held, IncfRows());
            EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
            return;
        }
        EXPECT_EQ(caller.successes, 0);
        EXPECT_EQ(caller.failures, 1);
        EXPECT_EQ(caller.held, Holding);
        // A paused read ended by the disconnect lost its link: that is told as a failure as well
        // (only the user's own stop of a read is silent).
        EXPECT_EQ(messages, QStringList{Message("SelectFailure")});
    }

    void CheckWrite(const TFaultCase& c, const TCaller& caller, const QStringList& messages)
    {
        const QMap<int, QStringList> rows = m_Module.Config().Rows("EVSCH");
        if (c.end == TEnd::Succeeds)
        {
            EXPECT_EQ(caller.successes, 1);
            EXPECT_EQ(caller.failures, 0);
            EXPECT_EQ(rows.value(0), SchemeAModified);
            EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
            return;
        }
        EXPECT_EQ(caller.successes, 0);
        EXPECT_EQ(caller.failures, 1);
        EXPECT_EQ(caller.held, Holding);
        if (c.fault == TFault::ErrorAtChunk)
        {
            // The first line was carried out; the refused line and the one after it were not.
            EXPECT_EQ(rows.value(0), SchemeAModified);
            EXPECT_EQ(rows.value(1), (QStringList{"Scheme B", "0", "1", "0", "0", "0", "0"}));
            EXPECT_EQ(rows.value(2), (QStringList{"Scheme C", "0", "0", "1", "0", "0", "0"}));
            EXPECT_EQ(m_Module.Config().CommandCount("MOD"), 2) << "nothing is sent after the refused line";
        }
        else
        {
            EXPECT_EQ(rows.value(0), SchemeARow) << "the module's table is unchanged";
        }
        // A paused write ended by the disconnect lost its link: that is told as a failure as well
        // (only the user's own stop of a write is silent).
        EXPECT_EQ(messages, QStringList{Message("ModifyFailure")});
    }

    void CheckFirmware(const TFaultCase& c, const TCaller& caller, const QStringList& messages)
    {
        const TSimFlash& flash = m_Module.Flash();
        // The main window's disconnect is this job's callback: it runs whatever the outcome.
        EXPECT_EQ(caller.successes, 1);
        EXPECT_EQ(caller.failures, 0);
        if (c.end == TEnd::Succeeds)
        {
            EXPECT_EQ(flash.Bytes(0, m_Image.size()), m_Image);
            EXPECT_TRUE(flash.FirmwareCrcMatched());
            EXPECT_EQ(flash.FirmwareSize(), m_Image.size());
            EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
            if (c.fault == TFault::ErrorAtChunk || c.fault == TFault::Replugged)
            {
                EXPECT_GE(m_Log.Count("FirmwareUpload (DataSlot)", "Resend "), 1) << "the block is sent again";
            }
            return;
        }
        // Neither size nor checksum went out: the module does not take the image as complete.
        EXPECT_EQ(flash.FirmwareSize(), -1);
        EXPECT_FALSE(flash.FirmwareCrcMatched());
        if (c.fault == TFault::Silence)
        {
            EXPECT_EQ(flash.Bytes(0, 64), QByteArray(64, char(0xFF))) << "nothing was written";
        }
        if (c.fault == TFault::ErrorAtChunkAlways)
        {
            EXPECT_EQ(flash.Bytes(RefusedAddress(), 16), QByteArray(16, char(0xFF)));
        }
        // A paused upload ended by the disconnect lost its link: that is told as a failure, as the
        // module is left mid-update (only the user's own cancel of the upload is silent).
        EXPECT_EQ(messages, QStringList{Message("WritingFailure")});
        EXPECT_EQ(m_Log.Count("FirmwareUpload (DataSlot)", "Failed, command = PROP => FLASH:WR="), 1);
    }

    TLogCapture m_Log; // first: outlives every thread that logs
    TFakeClock m_Clock;
    TSimWholeModule m_Module;
    std::shared_ptr<TSimHidBus> m_Bus;
    std::unique_ptr<TSimHidModule> m_Hid;
    std::unique_ptr<TSimUdpModule> m_Udp;
    TRecordingMainDataModule m_Main;
    std::unique_ptr<TConnectionManager> m_Manager;
    QByteArray m_Image;
};

TEST_P(FaultInjectionTest, JobEndsAsItShouldAndClosingEndsInTime)
{
    const TFaultCase& c = GetParam();

    if (c.stage == TStage::Connect)
    {
        ApplyFault(c);
        Connect();
        if (c.end == TEnd::NotIdentified)
        {
            ASSERT_TRUE(PumpUntil([&] { return m_Manager->IsIdentifiedModuleType() == miNo; }));
            ASSERT_TRUE(PumpUntil([&] { return !m_Manager->Connected() && !m_Manager->Connecting(); }));
            EXPECT_TRUE(m_Main.events.contains(LangText("UnknownModuleType").replace("%s", QString())));
            EXPECT_FALSE(m_Main.events.contains(LangText("ReConnected")));
            return;
        }
        // Reconnects: the link went during the sequence; once it is back the sequence runs again.
        ASSERT_TRUE(PumpUntil([&] { return m_Module.Dropped() == 1; }));
        ASSERT_TRUE(PumpUntil([&] { return m_Main.events.contains(LangText("Disconnected")); }))
            << m_Main.events.join(" | ").toStdString();
        const int askedBefore = m_Module.Commands().Count("PROP => Version:HW_Description?");
        RestoreLink();
        ASSERT_TRUE(PumpUntil([&] { return Identified() && m_Main.events.endsWith(LangText("ReConnected")); }))
            << m_Main.events.join(" | ").toStdString();
        EXPECT_GT(m_Module.Commands().Count("PROP => Version:HW_Description?"), askedBefore);
        EXPECT_TRUE(m_Main.calls.contains("InitUID:ID:UID=0123456789"));
        TCaller caller;
        RunJob(SelectJob(caller), caller, {c.name, c.link, TFault::None, TStage::Select, TEnd::Succeeds});
        EXPECT_EQ(caller.held, IncfRows());
        return;
    }

    ConnectAndIdentify();
    if (c.stage == TStage::All)
        ApplyFault(c);

    if (c.stage == TStage::Select || c.stage == TStage::All)
    {
        if (c.stage == TStage::Select)
            ApplyFault(c);
        TCaller caller;
        RunJob(SelectJob(caller), caller, c);
        CheckSelect(c, caller, TakeMessages());
    }
    if (c.stage == TStage::Write || c.stage == TStage::All)
    {
        if (c.stage == TStage::Write)
            ApplyFault(c);
        TCaller caller;
        const bool multi = c.fault == TFault::ErrorAtChunk;
        RunJob(multi ? MultiWriteJob(caller) : WriteJob(caller), caller, c);
        CheckWrite(c, caller, TakeMessages());
    }
    if (c.stage == TStage::Firmware || c.stage == TStage::All)
    {
        if (c.stage == TStage::Firmware)
            ApplyFault(c);
        TCaller caller;
        RunJob(FirmwareJob(caller), caller, c);
        CheckFirmware(c, caller, TakeMessages());
    }
    if (m_Hid)
    {
        EXPECT_EQ(m_Hid->HostReportErrors(), 0);
    }
    if (m_Udp)
    {
        EXPECT_EQ(m_Udp->HostErrors(), 0);
    }
}

// Split frames, stray bytes and check values belong to the HID link's frame layer: a UDP datagram
// arrives whole or not at all and carries no link frames, so those cases run over HID only. The UDP
// counterpart of garbage is malformed, foreign and repeated key datagrams before every answer.
const TFaultCase Cases[] = {
    {"HidClean", TLink::Hid, TFault::None, TStage::All, TEnd::Succeeds},
    {"UdpClean", TLink::Udp, TFault::None, TStage::All, TEnd::Succeeds},

    {"HidSilenceAtConnect", TLink::Hid, TFault::Silence, TStage::Connect, TEnd::NotIdentified},
    {"UdpSilenceAtConnect", TLink::Udp, TFault::Silence, TStage::Connect, TEnd::NotIdentified},
    {"HidSilenceAtSelect", TLink::Hid, TFault::Silence, TStage::Select, TEnd::Fails},
    {"UdpSilenceAtSelect", TLink::Udp, TFault::Silence, TStage::Select, TEnd::Fails},
    {"HidSilenceAtWrite", TLink::Hid, TFault::Silence, TStage::Write, TEnd::Fails},
    {"UdpSilenceAtWrite", TLink::Udp, TFault::Silence, TStage::Write, TEnd::Fails},
    {"HidSilenceAtFirmware", TLink::Hid, TFault::Silence, TStage::Firmware, TEnd::Fails},
    {"UdpSilenceAtFirmware", TLink::Udp, TFault::Silence, TStage::Firmware, TEnd::Fails},

    {"HidSplitOddly", TLink::Hid, TFault::SplitOddly, TStage::All, TEnd::Succeeds},
    {"HidGarbage", TLink::Hid, TFault::Garbage, TStage::All, TEnd::Succeeds},
    {"UdpGarbage", TLink::Udp, TFault::Garbage, TStage::All, TEnd::Succeeds},
    {"HidBadCheckValue", TLink::Hid, TFault::BadCheckValue, TStage::All, TEnd::Succeeds},

    {"HidErrorAtChunkOfSelect", TLink::Hid, TFault::ErrorAtChunk, TStage::Select, TEnd::Fails},
    {"UdpErrorAtChunkOfSelect", TLink::Udp, TFault::ErrorAtChunk, TStage::Select, TEnd::Fails},
    {"HidErrorAtLineOfWrite", TLink::Hid, TFault::ErrorAtChunk, TStage::Write, TEnd::Fails},
    {"UdpErrorAtLineOfWrite", TLink::Udp, TFault::ErrorAtChunk, TStage::Write, TEnd::Fails},
    {"HidErrorAtChunkOfFirmwareIsResent", TLink::Hid, TFault::ErrorAtChunk, TStage::Firmware, TEnd::Succeeds},
    {"UdpErrorAtChunkOfFirmwareIsResent", TLink::Udp, TFault::ErrorAtChunk, TStage::Firmware, TEnd::Succeeds},
    {"HidErrorAtChunkOfFirmwareEveryTime", TLink::Hid, TFault::ErrorAtChunkAlways, TStage::Firmware, TEnd::Fails},
    {"UdpErrorAtChunkOfFirmwareEveryTime", TLink::Udp, TFault::ErrorAtChunkAlways, TStage::Firmware, TEnd::Fails},

    {"HidLinkLostInConnect", TLink::Hid, TFault::Replugged, TStage::Connect, TEnd::Reconnects},
    {"UdpLinkLostInConnect", TLink::Udp, TFault::Replugged, TStage::Connect, TEnd::Reconnects},
    {"HidLinkLostInSelect", TLink::Hid, TFault::LinkLost, TStage::Select, TEnd::PausedUntilStop},
    {"HidLinkLostInWrite", TLink::Hid, TFault::LinkLost, TStage::Write, TEnd::PausedUntilStop},
    {"HidLinkLostInFirmware", TLink::Hid, TFault::LinkLost, TStage::Firmware, TEnd::PausedUntilStop},
    // Over UDP a lost link is noticed by the request's time-out unless the failure test fires first.
    {"UdpLinkLostInSelectTimesOut", TLink::Udp, TFault::LinkLost, TStage::Select, TEnd::Fails},
    {"UdpLinkLostInWriteTimesOut", TLink::Udp, TFault::LinkLost, TStage::Write, TEnd::Fails},
    {"UdpLinkLostInFirmwareTimesOut", TLink::Udp, TFault::LinkLost, TStage::Firmware, TEnd::Fails},
    {"UdpLinkLostInSelect", TLink::Udp, TFault::LinkLost, TStage::Select, TEnd::PausedUntilStop},
    {"UdpLinkLostInFirmware", TLink::Udp, TFault::LinkLost, TStage::Firmware, TEnd::PausedUntilStop},

    {"HidReplugInSelect", TLink::Hid, TFault::Replugged, TStage::Select, TEnd::Succeeds},
    {"HidReplugInWrite", TLink::Hid, TFault::Replugged, TStage::Write, TEnd::Succeeds},
    {"HidReplugInFirmware", TLink::Hid, TFault::Replugged, TStage::Firmware, TEnd::Succeeds},
    {"UdpReconnectInSelect", TLink::Udp, TFault::Replugged, TStage::Select, TEnd::Succeeds},
    {"UdpReconnectInWrite", TLink::Udp, TFault::Replugged, TStage::Write, TEnd::Succeeds},
    {"UdpReconnectInFirmware", TLink::Udp, TFault::Replugged, TStage::Firmware, TEnd::Succeeds},
};

INSTANTIATE_TEST_SUITE_P(EveryFault, FaultInjectionTest, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TFaultCase>& info) { return std::string(info.param.name); });
} // namespace
