// Speed of the device link against the simulated module, with the program's own timings. Prints one
// line per figure:
//   select+read over USB and over UDP: a table read of 250 rows plus a read of 300 properties through
//     the data slot; wall time beside the floor that the data slot's fixed pauses set for the same
//     work, and the CPU time of the program's threads (the simulated HID module's work included, as
//     it runs on the thread that writes to it; the simulated UDP module's own thread left out);
//   idle over USB and over UDP: the CPU time of the program's threads over 10 s while connected and
//     idle, beside the floor of the wake-ups that the link's intervals set;
//   firmware over USB: a 1 MiB image, from the job's hand-over to the module's acceptance of the
//     image (its answer to "FLASH:FWCRC=" taking the checksum); wall time beside the floor that
//     chunking and the pause after each chunk set. The module's restart after it is left out.
//   round trip over UDP: a request's round trip through the data slot (a read of the 300
//     properties, which the simulated module answers from the same list as the bare exchange), the
//     read timed from its hand-over to the idle data slot to its callback and divided by its
//     requests, against a bare encrypt-send-receive-decrypt of the same datagrams between two
//     sockets of the bench (goal <= 3x), with the CPU time and the wake-ups of the program's threads
//     per request;
//   whole-configuration read over USB and over UDP: the read sequence of the main data module with
//     every device-table data module, from a large image (500 and more parameters, 2,000 and more
//     table rows); wall time beside the floor of the data slot's pauses between the jobs, and beside
//     the fair floor: those pauses plus the bare exchange of the same requests and replies over UDP
//     on loopback (for either link: a bare HID exchange is not measured), measured in the same run
//     (goal <= 1.5x); the program's CPU time per row.
// Every timed run starts with the data slot idle and ends at the callback of its last job (the
// firmware upload at the module's acceptance of the image); the slot's pause after a job comes after
// the job's callback, so a floor counts the pauses between the jobs, never the one after the last,
// and nothing is taken off a measured time.
// Usage: link_bench [select-usb] [select-udp] [roundtrip-udp] [idle-usb] [idle-udp] [firmware-usb]
//        [config-usb] [config-udp]   (default: all)

#include "BenchGoal.h"
#include "Common/TLogger.h"
#include "connection/FlashTransfer.h"
#include "connection/ModuleCommand.h"
#include "connection/TConnectionManager.h"
#include "e2e/TWholeModules.h"
#include "platform/TThread.h"
#include "sim/TSimHidBus.h"
#include "sim/TSimHidModule.h"
#include "sim/TSimUdpModule.h"
#include "sim/TSimWholeModule.h"
#include "transports/THIDConnector.h"
#include "transports/TUDPConnector.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int TableRows = 250;
constexpr int Properties = 300;
constexpr int FirmwareBytes = 1024 * 1024;
const QString TableName = QStringLiteral("INEV");

// A wait of the bench itself for something it does not measure (a connect); never a link timing.
constexpr milliseconds SetUpLimit{30000};
constexpr milliseconds IdleSpan{10000};

// CPU time and wake-ups of the process's threads (from the scheduler's statistics), leaving out the
// threads in excluded: those of the simulated module.
struct TThreadTimes
{
    double cpu = 0;
    long long wakeups = 0;
};

std::set<QString> Tasks()
{
    const QStringList names = QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return {names.begin(), names.end()};
}

TThreadTimes ThreadTimes(const std::set<QString>& excluded)
{
    TThreadTimes times;
    for (const QString& task : Tasks())
    {
        if (excluded.count(task))
            continue;
        QFile file("/proc/self/task/" + task + "/schedstat");
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        if (fields.size() < 3)
            continue;
        times.cpu += fields[0].toDouble() / 1e9;
        times.wakeups += fields[2].toLongLong();
    }
    return times;
}

TThreadTimes operator-(const TThreadTimes& a, const TThreadTimes& b)
{
    return {a.cpu - b.cpu, a.wakeups - b.wakeups};
}

// What one wake-up of a waiting thread costs on this machine: a thread waits 200 times for 1 ms.
double WakeupCost()
{
    std::mutex lock;
    std::condition_variable never;
    double cost = 0;
    std::thread probe([&] {
        const auto cpu = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
        };
        const double before = cpu();
        for (int i = 0; i < 200; ++i)
        {
            std::unique_lock wait(lock);
            never.wait_for(wait, milliseconds(1));
        }
        cost = (cpu() - before) / 200;
    });
    probe.join();
    return cost;
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The configuration image: one table of 250 rows and 300 properties.
bool WriteImage(const QString& fileName)
{
    QByteArray text = "[PROPERTIES]\n";
    for (int i = 0; i < Properties; ++i)
        text += QStringLiteral("BENCH:P%1=value of property %1\n").arg(i, 3, 10, QChar('0')).toUtf8();
    text += "[TABLE " + TableName.toUtf8() + " 300]\ncolumns=name,input,scheme\n";
    for (int i = 0; i < TableRows; ++i)
        text += QStringLiteral("<%1><Event %1><%2><Scheme B>\n").arg(i).arg(i % 8).toUtf8();
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

class TMain : public TMainDataModuleLink
{
public:
    void InitUID() override {}
    void SetAdminPrivileges() override {}
    void SetProVersion() override {}
    void SetStandardVersion() override {}
    void SetWifiVersion() override {}
    void SetModemVersion() override {}
    void AppendKandrosEvent(const QString&) override {}
};

// One connected link to the simulated module, with the program's default timings.
class TBenchLink
{
public:
    explicit TBenchLink(bool usb, const QString& imageFile) : m_Usb(usb)
    {
        m_Ready = m_Module.Load(imageFile);
        TConnectorFactory factory;
        if (usb)
        {
            m_Bus = TSimHidBus::Create();
            m_Hid = std::make_unique<TSimHidModule>(m_Bus);
            m_Hid->SetRequestHandler([this](const QString& request) { return Answer(request); });
            factory = [bus = m_Bus](TConnectionMode mode) -> std::shared_ptr<TConnector> {
                return mode == cmUSB ? std::make_shared<THIDConnector>(bus) : nullptr;
            };
        }
        else
        {
            m_Udp = std::make_unique<TSimUdpModule>();
            m_Udp->SetRequestHandler([this](const QString& request) { return Answer(request); });
            TUDPSettings settings;
            settings.modulePort = m_Udp->Port();
            factory = [settings](TConnectionMode mode) -> std::shared_ptr<TConnector> {
                return mode == cmUDP ? std::make_shared<TUDPConnector>(settings) : nullptr;
            };
        }
        // Every thread so far but the main thread belongs to the simulated module or to Qt.
        m_Excluded = Tasks();
        m_Excluded.erase(QString::number(getpid()));
        m_Manager = std::make_unique<TConnectionManager>(factory, TConnectionManagerTiming{}, [] { return 2u; });
        m_Manager->SetMainDataModule(&m_Main);
        m_Manager->SetConnectionMode(usb ? cmUSB : cmUDP);
        m_Manager->Resume();
        TUDPConfig config;
        config.ModuleIpAddress = "127.0.0.1";
        m_Manager->Connect(QString(), config);
        m_Ready = m_Ready && PumpUntil(
                                 [&] {
                                     return m_Manager->Connected() && m_Manager->IsIdentifiedModuleType() == miYes &&
                                            m_Manager->DataSlot() && !m_Manager->DataSlot()->WaitingRequest() &&
                                            m_Manager->ProgressbarTransferMode() == tmNone;
                                 },
                                 SetUpLimit);
    }

    ~TBenchLink()
    {
        m_Manager->DoBeforeDestroy();
        m_Manager->SetMainDataModule(nullptr);
    }

    bool Ready() const { return m_Ready; }
    // The program's threads: the main thread and those of the link (with the simulated HID module's
    // work, which runs on the thread that writes to it).
    TThreadTimes ProgramTimes() const { return ThreadTimes(m_Excluded); }
    TSimWholeModule& Module() { return m_Module; }
    TDataSlot* Slot() const { return m_Manager->DataSlot(); }
    int Requests() const
    {
        return static_cast<int>(m_Usb ? m_Hid->ReceivedRequests().size() : m_Udp->ReceivedRequests().size());
    }

    // Runs job through the mailbox; the result text of its success callback, or nothing. ended: when
    // the callback ran on the main thread. watch: called on the main thread at every look while the
    // job runs.
    std::optional<QString> Run(TJob job, Clock::time_point* ended = nullptr, const std::function<void()>& watch = {})
    {
        TDataSlot* slot = m_Manager->DataSlot();
        std::optional<QString> result;
        bool done = false;
        job.SilentMode = true;
        job.CallbackProcedure = [&] {
            if (ended)
                *ended = Clock::now();
            result = slot->ResultText();
            done = true;
        };
        job.CallbackProcedureCaseOfFailure = [&] {
            if (ended)
                *ended = Clock::now();
            done = true;
        };
        if (!PumpUntil([&] { return slot->CreateJob(job); }, SetUpLimit))
            return std::nullopt;
        // The firmware's wait is that of its pauses, far longer than a set-up.
        PumpUntil(
            [&] {
                if (watch)
                    watch();
                return done;
            },
            milliseconds(600000));
        return result;
    }

    // Waits until the data slot has no job and has ended the pass it is in, so a job offered next
    // starts at once: a pass that ran a job ends with the slot's pause after it, and a pause still
    // running would otherwise be timed as part of the next job. A wait of the bench, never timed.
    bool WaitIdle()
    {
        TDataSlot* slot = m_Manager->DataSlot();
        const uint64_t pass = slot->Passes();
        return PumpUntil([&] { return !slot->HasJob() && slot->Passes() > pass; }, SetUpLimit);
    }

    // Answers these requests (without their CR LF) from the table instead of the module's command
    // language: a module that looks its answer up, as the bare exchange does.
    void SetTableAnswers(QHash<QString, QByteArray> answers)
    {
        std::lock_guard lock(m_AnswerLock);
        m_TableAnswers = std::move(answers);
    }
    // Keeps every request line (with its CR LF) and the module's whole reply from now on.
    void Record(bool on)
    {
        std::lock_guard lock(m_AnswerLock);
        m_Recording = on;
        if (on)
        {
            m_RecordedRequests.clear();
            m_RecordedAnswers.clear();
        }
    }
    QList<QByteArray> RecordedRequests() const
    {
        std::lock_guard lock(m_AnswerLock);
        return m_RecordedRequests;
    }
    QList<QByteArray> RecordedAnswers() const
    {
        std::lock_guard lock(m_AnswerLock);
        return m_RecordedAnswers;
    }
    // When the module took a firmware image: it answered "FLASH:FWCRC=" with the checksum matched.
    std::optional<Clock::time_point> FirmwareAccepted() const
    {
        std::lock_guard lock(m_AnswerLock);
        return m_FirmwareAccepted;
    }

private:
    // The module's reply, on the simulated module's thread.
    QByteArray Answer(const QString& request)
    {
        std::optional<QByteArray> answer;
        {
            std::lock_guard lock(m_AnswerLock);
            const auto it = m_TableAnswers.constFind(request);
            if (it != m_TableAnswers.cend())
                answer = *it;
        }
        if (!answer)
            answer = m_Module.Handle(request);
        const bool accepted =
            request.startsWith(QLatin1String("PROP => FLASH:FWCRC=")) && m_Module.Flash().FirmwareCrcMatched();
        std::lock_guard lock(m_AnswerLock);
        if (accepted)
            m_FirmwareAccepted = Clock::now();
        if (m_Recording)
        {
            m_RecordedRequests.append(request.toUtf8() + "\r\n");
            m_RecordedAnswers.append(*answer);
        }
        return *answer;
    }

    const bool m_Usb;
    bool m_Ready = false;
    TSimWholeModule m_Module;
    mutable std::mutex m_AnswerLock;
    QHash<QString, QByteArray> m_TableAnswers;
    bool m_Recording = false;
    QList<QByteArray> m_RecordedRequests;
    QList<QByteArray> m_RecordedAnswers;
    std::optional<Clock::time_point> m_FirmwareAccepted;
    std::shared_ptr<TSimHidBus> m_Bus;
    std::unique_ptr<TSimHidModule> m_Hid;
    std::unique_ptr<TSimUdpModule> m_Udp;
    TMain m_Main;
    std::set<QString> m_Excluded;
    std::unique_ptr<TConnectionManager> m_Manager;
};

QString LinkName(bool usb)
{
    return usb ? QStringLiteral("USB (simulated HID)") : QStringLiteral("UDP (loopback)");
}

int BenchSelect(bool usb, const QString& imageFile)
{
    TBenchLink link(usb, imageFile);
    if (!link.Ready())
    {
        std::printf("select+read over %s: the simulated module did not connect\n", qPrintable(LinkName(usb)));
        return 1;
    }
    TJob select;
    select.JobType = jtSelect;
    select.Table = TableName;
    QStringList keys;
    for (int i = 0; i < Properties; ++i)
        keys.append(QStringLiteral("BENCH:P%1?").arg(i, 3, 10, QChar('0')));
    TJob read;
    read.JobType = jtRead;
    read.Todo = keys.join('\r');

    if (!link.WaitIdle())
    {
        std::printf("select+read over %s: the data slot did not become idle\n", qPrintable(LinkName(usb)));
        return 1;
    }
    const int requestsBefore = link.Requests();
    const TThreadTimes before = link.ProgramTimes();
    const auto started = Clock::now();
    Clock::time_point ended;
    const std::optional<QString> rows = link.Run(select);
    const std::optional<QString> values = link.Run(read, &ended);
    const double wall = Seconds(ended - started);
    const double cpu = (link.ProgramTimes() - before).cpu;
    const int requests = link.Requests() - requestsBefore;

    const int rowCount = rows ? static_cast<int>(rows->count('\r')) : -1;
    const int valueCount = values ? static_cast<int>(values->split('\r').size()) : -1;
    if (rowCount != TableRows || valueCount != Properties)
    {
        std::printf("select+read over %s: wrong result (%d rows, %d properties)\n", qPrintable(LinkName(usb)), rowCount,
                    valueCount);
        return 1;
    }
    // The fixed pauses of the data slot: one after each job, after its callback, so the wall time
    // (from the first job offered to the idle slot to the second job's callback) holds the one
    // between the two jobs. Waiting for an answer is no pause: the poll interval only bounds how
    // late an answer that has arrived is seen.
    const TDataSlotTiming timing;
    const double floor = Seconds(timing.afterJobSleep);
    const int perRequest = ModuleCommand::RecordsPerRequest(usb ? cmUSB : cmUDP, TableName);
    std::printf("select+read over %-20s %d rows (%d per request) + %d properties, %d requests: wall %.3f s, "
                "floor %.3f s (the %lld ms after-job pause between the 2 jobs), %.2f ms per request, CPU %.3f s\n",
                qPrintable(LinkName(usb) + ":"), TableRows, perRequest, Properties, requests, wall, floor,
                static_cast<long long>(timing.afterJobSleep.count()), 1000.0 * wall / std::max(requests, 1), cpu);
    return 0;
}

// A bare round trip of a data datagram between two sockets of this process: the request block
// (two random bytes, the length low byte first, the text, zeros to a multiple of 16) encrypted with
// AES-128-CBC under a zero IV, sent, received, decrypted, answered the same way and decrypted again.
class TBareUdp
{
public:
    TBareUdp()
    {
        RAND_bytes(m_Key, sizeof m_Key);
        m_Client = Bind();
        m_Echo = Bind();
        m_Ok = m_Client >= 0 && m_Echo >= 0;
    }
    ~TBareUdp()
    {
        if (m_Client >= 0)
            ::close(m_Client);
        if (m_Echo >= 0)
            ::close(m_Echo);
    }
    bool Ok() const { return m_Ok; }

    // Seconds per round trip of the requests, each answered with its answer by a thread of its own.
    double RoundTrips(const QList<QByteArray>& requests, const QList<QByteArray>& answers)
    {
        // A whole datagram of any size fits.
        std::vector<char> buffer(65536);
        std::vector<char> echoBuffer(65536);
        std::thread echo([&] {
            for (const QByteArray& answer : answers)
            {
                sockaddr_in from{};
                socklen_t length = sizeof from;
                const ssize_t got = ::recvfrom(m_Echo, echoBuffer.data(), echoBuffer.size(), 0,
                                               reinterpret_cast<sockaddr*>(&from), &length);
                if (got <= 2 || Decrypt(QByteArray(echoBuffer.data() + 2, int(got - 2))).isEmpty())
                    return;
                const QByteArray datagram = Datagram(answer);
                ::sendto(m_Echo, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<sockaddr*>(&from),
                         length);
            }
        });
        const sockaddr_in to = Address(m_Echo);
        const auto started = Clock::now();
        int done = 0;
        for (const QByteArray& request : requests)
        {
            const QByteArray datagram = Datagram(request);
            ::sendto(m_Client, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<const sockaddr*>(&to),
                     sizeof to);
            const ssize_t got = ::recv(m_Client, buffer.data(), buffer.size(), 0);
            if (got <= 2 || Decrypt(QByteArray(buffer.data() + 2, int(got - 2))).isEmpty())
                break;
            ++done;
        }
        const double seconds = Seconds(Clock::now() - started);
        echo.join();
        return done == requests.size() ? seconds / done : -1;
    }

private:
    static int Bind()
    {
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return -1;
        timeval limit{5, 0};
        ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        return s;
    }
    static sockaddr_in Address(int s)
    {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
        return address;
    }
    QByteArray Crypt(const QByteArray& in, bool encrypt) const
    {
        static const unsigned char iv[16] = {};
        // The cipher fetched once and a context per thread, keyed for each datagram: the reference is
        // what the cipher costs, not what looking it up costs.
        static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
        thread_local const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> owned(EVP_CIPHER_CTX_new(),
                                                                                                 &EVP_CIPHER_CTX_free);
        EVP_CIPHER_CTX* context = owned.get();
        QByteArray out(in.size() + 16, '\0');
        int written = 0;
        int last = 0;
        // Set up with the cipher once (naming it again makes the context anew), keyed for each datagram.
        thread_local bool ready = false;
        const bool ok =
            cipher && context &&
            EVP_CipherInit_ex(context, ready ? nullptr : cipher, nullptr, m_Key, iv, encrypt ? 1 : 0) == 1 &&
            (ready || EVP_CIPHER_CTX_set_padding(context, 0) == 1) &&
            EVP_CipherUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &written,
                             reinterpret_cast<const unsigned char*>(in.constData()), int(in.size())) == 1 &&
            EVP_CipherFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + written, &last) == 1;
        ready = ok;
        return ok ? out.left(written + last) : QByteArray();
    }
    QByteArray Datagram(const QByteArray& text) const
    {
        QByteArray block(4, '\0');
        // Two random bytes from a per-thread batch of the random source, as the program draws them.
        thread_local unsigned char pool[256];
        thread_local size_t next = sizeof pool;
        if (next + 2 > sizeof pool)
        {
            RAND_bytes(pool, sizeof pool);
            next = 0;
        }
        block[0] = char(pool[next++]);
        block[1] = char(pool[next++]);
        block[2] = char(text.size() & 0xFF);
        block[3] = char(text.size() >> 8);
        block += text;
        block.append((16 - block.size() % 16) % 16, '\0');
        return QByteArray("\x02\x00", 2) + Crypt(block, true);
    }
    QByteArray Decrypt(const QByteArray& encrypted) const
    {
        const QByteArray block = Crypt(encrypted, false);
        if (block.size() < 4)
            return {};
        const int length = quint8(block[2]) | quint8(block[3]) << 8;
        return length <= block.size() - 4 ? block.mid(4, length) : QByteArray();
    }

    unsigned char m_Key[16] = {};
    int m_Client = -1;
    int m_Echo = -1;
    bool m_Ok = false;
};

// The device link's request round trip over UDP on loopback (a read of the 300 properties, one
// request each) against the bare round trip of the same datagrams.
int BenchRoundTrip(const QString& imageFile)
{
    TBenchLink link(false, imageFile);
    if (!link.Ready())
    {
        std::printf("round trip over UDP: the simulated module did not connect\n");
        return 1;
    }
    QStringList keys;
    QList<QByteArray> requests;
    QList<QByteArray> answers;
    for (int i = 0; i < Properties; ++i)
    {
        const QString key = QStringLiteral("BENCH:P%1").arg(i, 3, 10, QChar('0'));
        keys.append(key + "?");
        requests.append(("PROP => " + key + "?\r\n").toUtf8());
        answers.append((key + "=value of property " + key.mid(7) + "\r\nOK\r\n").toUtf8());
    }
    TJob read;
    read.JobType = jtRead;
    read.Todo = keys.join('\r');
    // The module answers the reads from the same list as the bare exchange's echo does.
    QHash<QString, QByteArray> table;
    for (int i = 0; i < Properties; ++i)
        table.insert(QString::fromUtf8(requests[i].chopped(2)), answers[i]);
    link.SetTableAnswers(table);
    // A read is timed from its hand-over to the idle data slot to its callback on the main thread:
    // the first request's send and the last answer's take lie within, with nothing taken off (the
    // slot's pause after a job comes after the job's callback, and the pause after the read before
    // is waited out first). Divided by the requests sent. Beside the wall time, what the program's
    // threads used for each request: CPU time, and how often they were woken (the hand-overs between
    // threads; the bare exchange wakes its two threads once each).
    struct TPerRequest
    {
        double wall = 1e9;
        double cpu = 0;
        double wakeups = 0;
    };
    int sent = 0;
    const auto measure = [&](bool debugLines) -> std::optional<TPerRequest> {
        // The log as the program keeps it by default: debug lines on, each one enciphered.
        g_Logger->SetParameters(false, debugLines);
        if (!link.WaitIdle())
            return std::nullopt;
        const int requestsBefore = link.Requests();
        const TThreadTimes before = link.ProgramTimes();
        const auto started = Clock::now();
        Clock::time_point ended;
        const std::optional<QString> values = link.Run(read, &ended);
        // The log enciphers its debug lines when it writes them: that work is counted too.
        g_Logger->FlushNow();
        const TThreadTimes used = link.ProgramTimes() - before;
        sent = link.Requests() - requestsBefore;
        if (!values || sent <= 0)
            return std::nullopt;
        return TPerRequest{Seconds(ended - started) / sent, used.cpu / sent, double(used.wakeups) / sent};
    };
    // Twenty reads with and twenty without the debug lines, and twenty bare exchanges of the same
    // datagrams, taken in turn (each kind of read first in every other round) so that all meet the
    // same load of the machine. The figure of each is its median (on a busy machine a read now and
    // then finds every hand-over's thread still running and the best of many is a matter of luck);
    // the best is shown beside it.
    constexpr int Rounds = 20;
    TBareUdp bare;
    std::vector<TPerRequest> runs[2]; // without, with debug lines
    std::vector<double> exchanges;
    bool failed = !bare.Ok();
    for (int i = 0; i < Rounds && !failed; ++i)
    {
        for (const bool first : {true, false})
        {
            const bool debugLines = first == (i % 2 == 0);
            const std::optional<TPerRequest> run = measure(debugLines);
            failed = failed || !run;
            if (run)
                runs[debugLines].push_back(*run);
        }
        const double exchange = bare.RoundTrips(requests, answers);
        failed = failed || exchange <= 0;
        exchanges.push_back(exchange);
    }
    g_Logger->SetParameters(false, true);
    if (failed)
    {
        std::printf("round trip over UDP: the read or the bare exchange failed\n");
        return 1;
    }
    const auto byWall = [](const TPerRequest& a, const TPerRequest& b) { return a.wall < b.wall; };
    for (std::vector<TPerRequest>& kind : runs)
        std::sort(kind.begin(), kind.end(), byWall);
    std::sort(exchanges.begin(), exchanges.end());
    const TPerRequest& program = runs[1][Rounds / 2];
    const TPerRequest& quiet = runs[0][Rounds / 2];
    const double reference = exchanges[Rounds / 2];
    const double ratio = program.wall / reference;
    std::printf("round trip over UDP (loopback):   %.3f ms per request (%d requests, from the read handed over to "
                "its callback; median of %d, best %.3f ms)   bare encrypt-send-receive-decrypt %.3f ms (best "
                "%.3f ms)   %.2fx %s; program's threads per request: CPU %.1f us, %.1f wake-ups; without debug log "
                "lines %.3f ms (best %.3f ms), %.2fx, CPU %.1f us, %.1f wake-ups\n",
                1000 * program.wall, sent, Rounds, 1000 * runs[1].front().wall, 1000 * reference,
                1000 * exchanges.front(), ratio, GoalStatus(ratio, 3).c_str(), 1e6 * program.cpu, program.wakeups,
                1000 * quiet.wall, 1000 * runs[0].front().wall, quiet.wall / reference, 1e6 * quiet.cpu, quiet.wakeups);
    return 0;
}

int BenchIdle(bool usb, const QString& imageFile)
{
    TBenchLink link(usb, imageFile);
    if (!link.Ready())
    {
        std::printf("idle over %s: the simulated module did not connect\n", qPrintable(LinkName(usb)));
        return 1;
    }
    const TThreadTimes before = link.ProgramTimes();
    const auto started = Clock::now();
    // The main thread idles in its event loop, where the workers' synchronised calls run.
    QEventLoop loop;
    QTimer::singleShot(IdleSpan, &loop, &QEventLoop::quit);
    loop.exec();
    const double wall = Seconds(Clock::now() - started);
    const TThreadTimes used = link.ProgramTimes() - before;
    // The intervals every idle thread of the link wakes at: manager loop, data slot and information
    // slot passes, the transport's longest read wait (one thread for USB, the connector and its
    // client for UDP) and the log's flush.
    const TConnectionManagerTiming timing;
    auto perSecond = [](milliseconds interval) { return 1000.0 / double(interval.count()); };
    double wakeups = perSecond(timing.loopInterval) + perSecond(timing.dataSlot.idleSleep) +
                     perSecond(timing.informationSlot.poll) + perSecond(TLoggerTiming{}.flushInterval);
    wakeups += usb ? perSecond(THIDTiming{}.readTimeout) : 2 * perSecond(TUDPTiming{}.readTimeout);
    const double cost = WakeupCost();
    const double floor = wakeups * wall * cost;
    std::printf("idle over %-20s CPU %.3f s of the program's threads in %.1f s connected and idle (%.2f %% of one "
                "core), %.0f wake-ups/s; floor %.3f s (%.0f wake-ups/s that the intervals set x %.0f us a wake-up "
                "costs here)\n",
                qPrintable(LinkName(usb) + ":"), used.cpu, wall, 100.0 * used.cpu / wall, double(used.wakeups) / wall,
                floor, wakeups, cost * 1e6);
    return 0;
}

int BenchFirmware(const QString& imageFile)
{
    TBenchLink link(true, imageFile);
    if (!link.Ready())
    {
        std::printf("firmware over USB: the simulated module did not connect\n");
        return 1;
    }
    QByteArray image(FirmwareBytes, '\0');
    QRandomGenerator generator(5);
    for (char& b : image)
        b = static_cast<char>(generator.bounded(256));
    TJob job;
    job.JobType = jtFirmwareUpload;
    job.Todo = QString::fromLatin1(image.toHex().toUpper());

    if (!link.WaitIdle())
    {
        std::printf("firmware over USB: the data slot did not become idle\n");
        return 1;
    }
    const TThreadTimes before = link.ProgramTimes();
    const auto started = Clock::now();
    Clock::time_point ended;
    // The CPU time of the program's threads when the main thread first sees the image accepted.
    std::optional<double> cpu;
    link.Run(job, &ended, [&] {
        if (!cpu && link.FirmwareAccepted())
            cpu = (link.ProgramTimes() - before).cpu;
    });
    const std::optional<Clock::time_point> accepted = link.FirmwareAccepted();
    const TSimFlash& flash = link.Module().Flash();
    if (!accepted || !cpu || !flash.FirmwareCrcMatched() || flash.Bytes(0, FirmwareBytes) != image)
    {
        std::printf("firmware over USB: the module did not receive the image whole\n");
        return 1;
    }
    const double wall = Seconds(*accepted - started);
    const int chunkSize = FlashTransfer::FirmwareChunkSize(cmUSB);
    const int chunks = (FirmwareBytes * 2 + chunkSize - 1) / chunkSize;
    const FlashTransfer::TFlashTransferSettings settings = FlashTransfer::Settings();
    // The pause after each chunk, the last one's too, comes before the size and the checksum are sent.
    const double floor = chunks * Seconds(settings.firmwareChunkPause);
    std::printf("firmware over USB (simulated HID): 1 MiB in %d chunks of %d characters, up to the module's acceptance "
                "of the image (its answer to FLASH:FWCRC; the restart after it not counted): wall %.3f s, floor %.3f s "
                "(%d x %lld ms pause after each chunk) = %.2fx, %.2f ms per chunk, CPU %.3f s; the job's callback "
                "%.3f s after its start\n",
                chunks, chunkSize, wall, floor, chunks, static_cast<long long>(settings.firmwareChunkPause.count()),
                wall / floor, 1000.0 * wall / chunks, *cpu, Seconds(ended - started));
    return 0;
}
} // namespace

// The whole-configuration image: the program's parameters and 100 more groups of five items, and
// the device tables with 2,000 and more rows.
constexpr int ExtraGroups = 100;
constexpr int InEventRows = 1200;
constexpr int ServiceEventRows = 450;
constexpr int SmsCommandRows = 300;
constexpr int PermissionRows = 100;

QString Repeat(const QString& text, int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << text;
    return parts.join(QString());
}

bool WriteConfigurationImage(const QString& fileName, int* items)
{
    QString text = "[PROPERTIES]\nVersion:SW=6.12.3\n\n[TABLE CFG 400]\ncolumns=group,values\n";
    int row = 0;
    *items = 0;
    for (const char* group :
         {"<IPC1:CFG><{IP^10.0.1.1~PORT^3331~NAME^Central~LFQ^90500}>", "<IPC2:CFG><{IP^10.0.1.2~PORT^3331~NAME^}>",
          "<NTP:CFG><{H1^pool.ntp.org~H2^}>", "<DEV:UCFG><{MAC^00:11:22:33:44:55}>", "<MDM1:CFG><{NWS^2}>"})
    {
        text += QStringLiteral("<%1>").arg(row++) + group + "\n";
        *items += int(QString(group).count('^'));
    }
    for (int g = 0; g < ExtraGroups; ++g, *items += 5)
        text += QStringLiteral("<%1><BENCH%2:CFG><{A^alpha %2~B^%2~C^beta~D^~E^gamma %2}>\n").arg(row++).arg(g);
    text += "\n[TABLE EVSCH 20]\ncolumns=name,pr1,pr2,pr3,pr4,pr5,pr6\n<0><DEFAULT><m1,1><m2,0><><><><>\n";
    for (int i = 1; i < 20; ++i)
        text += QStringLiteral("<%1><Scheme %1><m2,1><c1,0><><><><>\n").arg(i);
    text += "\n[TABLE INCF 6]\ncolumns=id,name,pol,isen,osen,ed,ld,h24,lim,forc,fol\n";
    for (int i = 0; i < 4; ++i)
        text += QStringLiteral("<%1><IN%2><Input %2><NO><5><5><0><0><0><0><0><0>\n").arg(i).arg(i + 1);
    text += "\n[TABLE VFLIST 15]\ncolumns=name,caption,st\n<0><1><Alarm><1>\n<1><2><Fire><0>\n";
    const QString flags = Repeat("<0>", 28);
    text += QStringLiteral("\n[TABLE INEV %1]\ncolumns=inid,ord,name,uid,ccode,ctype,cpart,czone,sname,s1,s2,s3,s4,"
                           "s5,s6,s7,s8,s9,s10,t1,t2,t3,t4,t5,t6,t7,t8,t9,t10,e1,e2,e3,e4,p1,p2,p3,p4,vi,msg,rp1,rp2,"
                           "cam\n")
                .arg(InEventRows);
    for (int i = 0; i < InEventRows; ++i)
        text += QStringLiteral("<%1><%2><%1><Event %1><A%3><130><1><01><001><DEFAULT>%4<1><Door><><><>\n")
                    .arg(i)
                    .arg(i % 4 + 1)
                    .arg(i, 9, 16, QChar('0'))
                    .arg(flags);
    text += QStringLiteral("\n[TABLE SRVEV %1]\ncolumns=etype,evq,ecm,name,uid,ccode,ctype,cpart,czone,sname,s1,s2,s3,"
                           "s4,s5,s6,s7,s8,s9,s10,t1,t2,t3,t4,t5,t6,t7,t8,t9,t10,e1,e2,e3,e4,p1,p2,p3,p4,vi,msg,rp1,"
                           "rp2,cam\n")
                .arg(ServiceEventRows);
    for (int i = 0; i < ServiceEventRows; ++i)
        text += QStringLiteral("<%1><PWR><><><Supply %1><B%2><399><3><05><012><DEFAULT>%3<0><Low power><><><>\n")
                    .arg(i)
                    .arg(i, 9, 16, QChar('0'))
                    .arg(flags);
    text += QStringLiteral("\n[TABLE UEVCFG %1]\ncolumns=name,cmd,ecm,uid,ccode,ctype,cpart,czone,sname,s1,s2,s3,s4,"
                           "s5,s6,s7,s8,s9,s10,t1,t2,t3,t4,t5,t6,t7,t8,t9,t10,e1,e2,e3,e4,p1,p2,p3,p4,vi,msg,rp1,rp2,"
                           "cam\n")
                .arg(SmsCommandRows);
    for (int i = 0; i < SmsCommandRows; ++i)
        text += QStringLiteral("<%1><Command %1><cmd %1><a><C%2><000><1><00><000><DEFAULT>%3<1><Armed><><><>\n")
                    .arg(i)
                    .arg(i, 9, 16, QChar('0'))
                    .arg(flags);
    text += QStringLiteral("\n[TABLE CFGACR %1]\ncolumns=uid,list\n").arg(PermissionRows);
    for (int i = 0; i < PermissionRows; ++i)
        text += QStringLiteral("<%1><%2><,IPC:CFG.SIAID,>\n").arg(i).arg(i + 0x10000000, 8, 16, QChar('0'));
    QFile file(fileName);
    const QByteArray bytes = text.toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int BenchConfiguration(bool usb, const QString& folder)
{
    const QString name = "whole-configuration read over " + LinkName(usb);
    const QString imageFile = folder + "/configuration-image.txt";
    int items = 0;
    if (!WriteConfigurationImage(imageFile, &items))
    {
        std::printf("%s: cannot write the image\n", qPrintable(name));
        return 1;
    }
    TBenchLink link(usb, imageFile);
    if (!link.Ready())
    {
        std::printf("%s: the simulated module did not connect\n", qPrintable(name));
        return 1;
    }
    // One read into fresh data modules (modem variant); false when it did not end with every row.
    struct TRead
    {
        double wall = 0;
        double cpu = 0;
        long long jobs = 0;
        int requests = 0;
        int rows = 0;
    };
    const int expected = 20 + 4 + InEventRows + ServiceEventRows + SmsCommandRows + PermissionRows;
    auto read = [&](TRead& r, bool debugLines) {
        TWholeModules modules(false);
        // The log as the program keeps it by default: debug lines on (unless measured without them),
        // each enciphered; the modules' set-up switched to the expert's clear text.
        g_Logger->SetParameters(false, debugLines);
        // The read starts with the data slot idle: no pause of a job before it is timed.
        if (!link.WaitIdle())
            return false;
        const uint64_t jobsBefore = link.Slot()->FinishedMailboxJobs();
        const int requestsBefore = link.Requests();
        const TThreadTimes before = link.ProgramTimes();
        const auto started = Clock::now();
        const bool ended = modules.Run(0, milliseconds(600000));
        r.wall = Seconds(Clock::now() - started);
        // The log enciphers its debug lines when it writes them: that work is counted too.
        g_Logger->FlushNow();
        r.cpu = (link.ProgramTimes() - before).cpu;
        // The last job is counted once its callback has returned to the data slot.
        const bool idle = link.WaitIdle();
        r.jobs = static_cast<long long>(link.Slot()->FinishedMailboxJobs() - jobsBefore);
        r.requests = link.Requests() - requestsBefore;
        r.rows = modules.Rows();
        return ended && idle && modules.Status() == 0 && r.rows >= expected;
    };
    TRead logged;
    TRead quiet;
    // The requests of the read and the module's replies, for the bare exchange of the same requests.
    link.Record(true);
    const bool readLogged = read(logged, true);
    link.Record(false);
    const QList<QByteArray> requests = link.RecordedRequests();
    const QList<QByteArray> replies = link.RecordedAnswers();
    // The same with the log's debug lines off (they are on by default, each one enciphered).
    const bool readQuiet = read(quiet, false);
    g_Logger->SetParameters(false, true);
    if (!readLogged || !readQuiet)
    {
        std::printf("%s: the read did not end well (%d and %d rows of %d)\n", qPrintable(name), logged.rows, quiet.rows,
                    expected);
        return 1;
    }
    // The data slot's fixed pause after each job, which comes after the job's callback: the read's
    // wall time holds the pauses between its jobs, not the one after its last. Waiting for an answer
    // is no pause. The fair floor adds what the same requests cost when exchanged bare (encrypt, send,
    // receive, decrypt, over UDP on loopback, answered from the module's recorded replies): the best
    // of three exchanges, a request's round trip times the request count. The USB read is held
    // against the same UDP exchange of its own requests: a bare HID exchange is not measured.
    const TDataSlotTiming timing;
    const auto pauses = [&](const TRead& r) {
        return double(std::max(r.jobs - 1, 0LL)) * Seconds(timing.afterJobSleep);
    };
    TBareUdp bare;
    double roundTrip = 1e9;
    for (int i = 0; i < 3 && bare.Ok() && roundTrip > 0 && !requests.isEmpty(); ++i)
        roundTrip = std::min(roundTrip, bare.RoundTrips(requests, replies));
    if (roundTrip <= 0 || roundTrip >= 1e9)
    {
        std::printf("%s: the bare exchange of the read's %lld requests failed\n", qPrintable(name),
                    static_cast<long long>(requests.size()));
        return 1;
    }
    const auto fairFloor = [&](const TRead& r) { return pauses(r) + roundTrip * r.requests; };
    const double fairRatio = logged.wall / fairFloor(logged);
    std::printf("%-52s %d items, %d rows, %lld jobs, %d requests: wall %.3f s; pause floor %.3f s (%lld pauses of "
                "%lld ms between the jobs) = %.2fx; fair floor %.3f s (the pauses + %d requests x %.3f ms bare UDP "
                "round trip on loopback) = %.2fx %s; CPU %.3f s, %.1f us per row; without debug log lines wall %.3f s "
                "= %.2fx the pause "
                "floor, %.2fx the fair floor, %.1f us per row\n",
                qPrintable(name + ":"), items, logged.rows, logged.jobs, logged.requests, logged.wall, pauses(logged),
                std::max(logged.jobs - 1, 0LL), static_cast<long long>(timing.afterJobSleep.count()),
                logged.wall / std::max(pauses(logged), 1e-9), fairFloor(logged), logged.requests, 1000 * roundTrip,
                fairRatio, GoalStatus(fairRatio, 1.5).c_str(), logged.cpu, 1e6 * logged.cpu / logged.rows, quiet.wall,
                quiet.wall / std::max(pauses(quiet), 1e-9), quiet.wall / fairFloor(quiet),
                1e6 * quiet.cpu / quiet.rows);
    return 0;
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const QString imageFile = folder.path() + "/bench-image.txt";
    if (!folder.isValid() || !WriteImage(imageFile))
    {
        std::fprintf(stderr, "link_bench: cannot write the module's image\n");
        return 2;
    }
    // The program's log, with its default parameters.
    TLogger logger(folder.path(), "bench.log", "", "");
    SetApplicationLogger(&logger);

    QStringList figures = application.arguments().mid(1);
    if (figures.isEmpty())
        figures = {"select-usb", "select-udp", "roundtrip-udp", "config-usb",
                   "config-udp", "idle-usb",   "idle-udp",      "firmware-usb"};
    int failures = 0;
    for (const QString& figure : figures)
    {
        if (figure == "select-usb")
            failures += BenchSelect(true, imageFile);
        else if (figure == "select-udp")
            failures += BenchSelect(false, imageFile);
        else if (figure == "idle-usb")
            failures += BenchIdle(true, imageFile);
        else if (figure == "idle-udp")
            failures += BenchIdle(false, imageFile);
        else if (figure == "roundtrip-udp")
            failures += BenchRoundTrip(imageFile);
        else if (figure == "firmware-usb")
            failures += BenchFirmware(imageFile);
        else if (figure == "config-usb")
            failures += BenchConfiguration(true, folder.path());
        else if (figure == "config-udp")
            failures += BenchConfiguration(false, folder.path());
        else
        {
            std::fprintf(stderr, "link_bench: unknown figure %s\n", qPrintable(figure));
            ++failures;
        }
        std::fflush(stdout);
    }
    SetApplicationLogger(nullptr);
    return failures == 0 ? 0 : 1;
}
