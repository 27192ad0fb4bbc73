/*
 * Simulates a device module on a real loopback UDP socket, for tests. A background thread started
 * by the constructor binds the socket, reads every incoming datagram and sends what the caller's
 * thread and the request handling have queued. OnDatagram sorts each datagram into a key offer, a
 * farewell or a data datagram. Data datagrams are decrypted under the session key and their text
 * is gathered into lines ending in CR LF; each line goes to HandleRequest, which queues the answer
 * and any configured fault datagrams. All shared state sits behind m_Lock. Queue, DataDatagram and
 * QueueAnswer expect the caller to hold it already.
 */
#include "sim/TSimUdpModule.h"
#include "sim/SimWait.h"

#include <QUdpSocket>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <chrono>
#include <memory>
#include <stdexcept>

namespace
{
// Random bytes from a per-thread batch of the random source: the module draws a few for every
// datagram, and a draw from the source costs more than the datagram's cipher.
QByteArray Random(int count)
{
    // The pool is filled on demand and used up byte by byte. Because next starts at the pool size,
    // the first call on each thread refills it. A request that crosses the end takes the remaining
    // bytes and then refills: with 255 bytes used, Random(2) takes byte 255 and then byte 0 of a
    // fresh batch.
    thread_local std::array<unsigned char, 256> pool;
    thread_local size_t next = pool.size();
    QByteArray bytes(count, '\0');
    for (char& b : bytes)
    {
        if (next == pool.size())
        {
            // A failed draw throws instead of handing out old or zero pool bytes.
            if (RAND_bytes(pool.data(), static_cast<int>(pool.size())) != 1)
                throw std::runtime_error("RAND_bytes failed");
            next = 0;
        }
        b = static_cast<char>(pool[next++]);
    }
    return bytes;
}

// AES-128-CBC fetched from the provider once, and one context per thread keyed for each datagram:
// the module's answers should cost what a module's cipher costs, not a cipher look-up each time.
const EVP_CIPHER* Aes128Cbc()
{
    // The static local is initialised once, even with several threads. If the provider fetch
    // returns null, the built-in EVP_aes_128_cbc table is used instead.
    static const EVP_CIPHER* const cipher = [] {
        const EVP_CIPHER* fetched = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
        return fetched ? fetched : EVP_aes_128_cbc();
    }();
    return cipher;
}

// Lead bytes of a data datagram: 5..254.
QByteArray LeadBytes()
{
    // Maps each random byte into 5..254. Byte 250 gives 5 + 0 = 5, and byte 249 gives 5 + 249 =
    // 254. OnDatagram rejects lead bytes outside that range, so these always pass its check.
    QByteArray lead = Random(2);
    for (char& c : lead)
        c = static_cast<char>(5 + static_cast<uint8_t>(c) % 250);
    return lead;
}
} // namespace

TSimUdpModule::TSimUdpModule(const QString& address, uint16_t port)
{
    // The test report starts with an answer so the default client start-up sees a known state. A
    // later SetAnswer can replace it.
    m_Answers.SetAnswer(TestReportRequest, "REM:STATE=0");
    // Run stores m_Port before it sets m_Ready. Once the wait below sees ready, Port() already
    // holds the bound port, or 0 if binding failed.
    m_Thread = std::thread([this, address, port] { Run(address, port); });
    // The thread sets the port once it has tried to bind. A thread starved on a loaded machine can
    // take seconds to get there; only one that never does leaves the port 0 (a start that failed).
    (void)SimWait::Until([this] { return m_Ready.load(); }, std::chrono::seconds(60));
}

TSimUdpModule::~TSimUdpModule()
{
    // Run checks this flag once per pass. Each pass waits at most 5 ms for input, so the join
    // returns soon after.
    m_Stop = true;
    if (m_Thread.joinable())
        m_Thread.join();
}

QByteArray TSimUdpModule::Cipher(bool encrypt, const QByteArray& key, const QByteArray& data)
{
    // With no session, m_SessionKey is empty. Any DataDatagram call then throws here.
    if (key.size() != 16 || data.size() % 16 != 0)
        throw std::invalid_argument("AES-128 needs a 16-byte key and whole blocks");
    // Set up with the cipher once (naming it again makes the context anew), keyed for each datagram.
    thread_local std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                                     &EVP_CIPHER_CTX_free);
    // Only the first successful call names the cipher and turns padding off. Later calls pass a
    // null cipher, which keeps the context's cipher and padding setting and only loads the new key
    // and the zero IV. After a failure, ready goes false and the next call sets the context up
    // again in full.
    thread_local bool ready = false;
    const unsigned char iv[16] = {};
    // The extra 16 bytes give EVP_CipherFinal_ex room. Because padding is off it writes nothing,
    // so 32 bytes in give 32 bytes out once truncated.
    QByteArray out(data.size() + 16, '\0');
    int written = 0;
    int tail = 0;
    const bool ok =
        ctx &&
        EVP_CipherInit_ex(ctx.get(), ready ? nullptr : Aes128Cbc(), nullptr,
                          reinterpret_cast<const unsigned char*>(key.constData()), iv, encrypt ? 1 : 0) == 1 &&
        (ready || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1) &&
        EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                         reinterpret_cast<const unsigned char*>(data.constData()),
                         static_cast<int>(data.size())) == 1 &&
        EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &tail) == 1;
    ready = ok;
    if (!ok)
        throw std::runtime_error("AES failed");
    out.truncate(written + tail);
    return out;
}

QByteArray TSimUdpModule::MakeBlock(const QByteArray& text)
{
    // Layout: two random bytes, then the length low byte first, then the text, then zeros. Text
    // "AT\r\n" gives 2 + 2 + 4 = 8 bytes, padded to 16.
    QByteArray block = Random(2);
    block.append(static_cast<char>(text.size() & 0xFF));
    block.append(static_cast<char>((text.size() >> 8) & 0xFF));
    block.append(text);
    while (block.size() % 16)
        block.append('\0');
    return block;
}

void TSimUdpModule::SetAnswer(const QString& request, const QString& answer)
{
    std::lock_guard lock(m_Lock);
    m_Answers.SetAnswer(request, answer);
}

void TSimUdpModule::SetFailure(const QString& request)
{
    std::lock_guard lock(m_Lock);
    m_Answers.SetFailure(request);
}

void TSimUdpModule::SetFaults(const TSimUdpFaults& faults)
{
    std::lock_guard lock(m_Lock);
    m_Faults = faults;
}

void TSimUdpModule::SetRequestHandler(std::function<QByteArray(const QString&)> handler)
{
    std::lock_guard lock(m_Lock);
    m_RequestHandler = std::move(handler);
}

QByteArray TSimUdpModule::DataDatagram(const QByteArray& plainBlock) const
{
    return LeadBytes() + Cipher(true, m_SessionKey, plainBlock);
}

void TSimUdpModule::Queue(const QByteArray& datagram, bool fromOther)
{
    m_Outgoing.push_back({datagram, fromOther});
}

void TSimUdpModule::QueueAnswer(const QByteArray& answer)
{
    // Each piece gets its own block and datagram. The 17-byte "REM:STATE=0\r\nOK\r\n" goes out as
    // pieces of 7, 7 and 3 bytes. An empty answer queues nothing, because the loop never runs.
    const int piece = m_Faults.splitAnswers ? SplitPiece : static_cast<int>(answer.size());
    for (qsizetype offset = 0; offset < answer.size(); offset += piece)
        Queue(DataDatagram(MakeBlock(answer.mid(offset, piece))));
}

void TSimUdpModule::SendText(const QByteArray& text)
{
    std::lock_guard lock(m_Lock);
    // The send methods take m_Lock themselves, because Queue and DataDatagram expect it held. The
    // datagram leaves on the next pass of Run.
    Queue(DataDatagram(MakeBlock(text)));
}

void TSimUdpModule::SendBlock(const QByteArray& plainBlock)
{
    std::lock_guard lock(m_Lock);
    Queue(DataDatagram(plainBlock));
}

void TSimUdpModule::SendRaw(const QByteArray& datagram)
{
    std::lock_guard lock(m_Lock);
    Queue(datagram);
}

void TSimUdpModule::SendRawFromOther(const QByteArray& datagram)
{
    std::lock_guard lock(m_Lock);
    Queue(datagram, true);
}

void TSimUdpModule::SendTextFromOther(const QByteArray& text)
{
    std::lock_guard lock(m_Lock);
    Queue(DataDatagram(MakeBlock(text)), true);
}

void TSimUdpModule::RepeatKeyAnswer()
{
    std::lock_guard lock(m_Lock);
    // Before any key offer, m_LastKeyAnswer is empty, and an empty datagram is queued.
    Queue(m_LastKeyAnswer);
}

void TSimUdpModule::Run(const QString& address, uint16_t port)
{
    // Both sockets live and die on this thread.
    QUdpSocket socket;
    // The second socket lets tests send from another address. OnDatagram reads only the main
    // socket, so the second socket's input is never read.
    QUdpSocket other;
    const bool bound = socket.bind(QHostAddress(address), port, QAbstractSocket::DontShareAddress);
    other.bind(QHostAddress(OtherAddress), 0, QAbstractSocket::DontShareAddress);
    // The bind result is kept before m_Ready is set; see the constructor.
    m_Port = bound ? socket.localPort() : 0;
    m_Ready = true;
    // Datagrams are read whole, without asking first what is pending: a module answers with one read
    // per request.
    QByteArray buffer(65536, Qt::Uninitialized);
    while (!m_Stop.load())
    {
        // The wait caps each pass at about 5 ms. That is how often both the stop flag and the
        // outgoing queue are checked.
        socket.waitForReadyRead(5);
        for (;;)
        {
            QHostAddress sender;
            quint16 senderPort = 0;
            // Reading continues until readDatagram returns -1, so every datagram that arrived
            // during the wait is handled before anything is sent. The 65536-byte buffer holds any
            // UDP payload.
            const qint64 size = socket.readDatagram(buffer.data(), buffer.size(), &sender, &senderPort);
            if (size < 0)
                break;
            OnDatagram(QByteArray(buffer.constData(), size), sender, senderPort);
        }
        std::deque<TOutgoing> outgoing;
        QHostAddress client;
        uint16_t clientPort = 0;
        {
            std::lock_guard lock(m_Lock);
            // Swapping the queue out lets the writes happen without m_Lock.
            outgoing.swap(m_Outgoing);
            client = m_ClientAddress;
            clientPort = m_ClientPort;
        }
        // Until a key offer names a client, queued datagrams are taken off the queue and
        // discarded, not kept for later.
        if (clientPort == 0)
            continue;
        for (const TOutgoing& item : outgoing)
            (item.fromOther ? other : socket).writeDatagram(item.datagram, client, clientPort);
    }
}

void TSimUdpModule::OnDatagram(const QByteArray& datagram, const QHostAddress& sender, uint16_t senderPort)
{
    QStringList requests;
    {
        std::lock_guard lock(m_Lock);
        m_Datagrams.push_back(datagram);
        const auto size = datagram.size();
        // The defaults make an empty or one-byte datagram fail every match and fall through to the
        // format check: first 0 and second 0xFF.
        const uint8_t first = size > 0 ? static_cast<uint8_t>(datagram[0]) : 0;
        const uint8_t second = size > 1 ? static_cast<uint8_t>(datagram[1]) : 0xFF;
        // A key offer is 1, 0, then the 16-byte key the client offers. The answer is 0100 plus the
        // new session key encrypted under the offered key, 18 bytes in all. A new offer also
        // clears any half-received line. With silence set, the session still changes but no answer
        // is sent.
        if (size == 18 && first == 1 && second == 0)
        {
            ++m_KeyOffers;
            m_ClientAddress = sender;
            m_ClientPort = senderPort;
            m_SessionKey = Random(16);
            m_LastKeyAnswer = QByteArray::fromHex("0100") + Cipher(true, datagram.mid(2), m_SessionKey);
            m_DataLine.clear();
            if (!m_Faults.silence)
                Queue(m_LastKeyAnswer);
            return;
        }
        // A farewell ends the session, so data datagrams count as host errors until the next key
        // offer.
        if (size == 18 && first == 2 && second == 0)
        {
            ++m_Farewells;
            m_SessionKey.clear();
            return;
        }
        // A data datagram is two lead bytes in 5..254 plus at least one 16-byte cipher block.
        // Sizes 18, 34, 50 and so on pass; 19 or 2 do not.
        if (size < 18 || (size - 2) % 16 != 0 || m_SessionKey.isEmpty() || first < 5 || first > 254 || second < 5 ||
            second > 254)
        {
            ++m_HostErrors;
            return;
        }
        const QByteArray block = Cipher(false, m_SessionKey, datagram.mid(2));
        m_Blocks.push_back(block);
        // The length is stored low byte first, so bytes 0x05 0x01 give 261.
        const int length = static_cast<uint8_t>(block[2]) | (static_cast<uint8_t>(block[3]) << 8);
        // The block must be exactly the smallest multiple of 16 that holds 4 + L bytes, with zeros
        // after the text and neither random byte 255. L = 4 needs 16 bytes, so a 32-byte block
        // with L = 4 counts as a host error.
        const int padded = (4 + length + 15) / 16 * 16;
        if (4 + length > block.size() || padded != block.size() ||
            block.mid(4 + length).count('\0') != block.size() - 4 - length || static_cast<uint8_t>(block[0]) == 255 ||
            static_cast<uint8_t>(block[1]) == 255)
        {
            ++m_HostErrors;
            return;
        }
        // Text gathers across datagrams. A line split over two blocks becomes one request once its
        // CR LF arrives, and any text after the last CR LF waits for more.
        m_DataLine += block.mid(4, length);
        for (qsizetype end = m_DataLine.indexOf("\r\n"); end >= 0; end = m_DataLine.indexOf("\r\n"))
        {
            requests.append(QString::fromUtf8(m_DataLine.left(end)));
            m_DataLine.remove(0, end + 2);
        }
    }
    // Requests are handled after the lock block ends, because HandleRequest takes m_Lock itself
    // and std::mutex cannot be locked twice.
    for (const QString& request : requests)
        HandleRequest(request);
}

void TSimUdpModule::HandleRequest(const QString& request)
{
    std::unique_lock lock(m_Lock);
    m_Requests.append(request);
    const bool testReport = request == TestReportRequest;
    if (testReport)
        ++m_TestReports;
    // Silence still records and counts the request; it only stops the answer and the fault
    // datagrams.
    if (m_Faults.silence)
        return;
    // Fault datagrams go in a fixed order ahead of the answer. The 2 + 17 = 19-byte datagram fails
    // the multiple-of-16 check, and the 2-byte one is too short.
    if (m_Faults.wrongSizesBeforeAnswer)
    {
        Queue(LeadBytes() + Random(17));
        Queue(LeadBytes());
    }
    if (m_Faults.keyAnswerBeforeAnswer)
        Queue(m_LastKeyAnswer);
    if (m_Faults.otherAddressBeforeAnswer)
        Queue(DataDatagram(MakeBlock(BogusAnswer)), true);
    // BogusAnswer has 11 bytes, which gives a 16-byte block. The length is set to 13, so 4 + 13 =
    // 17, one byte past the end.
    if (m_Faults.overlongLengthBeforeAnswer)
    {
        QByteArray block = MakeBlock(BogusAnswer);
        const int length = static_cast<int>(block.size()) - 3; // one byte past the block
        block[2] = static_cast<char>(length & 0xFF);
        block[3] = static_cast<char>(length >> 8);
        Queue(DataDatagram(block));
    }
    if (testReport && m_Faults.unsolicitedAfterTestReport)
        Queue(DataDatagram(MakeBlock(UnsolicitedText)));
    // The test report never reaches the handler; it always comes from the table.
    if (m_RequestHandler && !testReport)
    {
        const std::function<QByteArray(const QString&)> handler = m_RequestHandler;
        // The handler runs without m_Lock, so it may call this module's setters and send methods
        // without deadlocking. After the lock is retaken, silence and the session are checked
        // again, because either may have changed while it ran.
        lock.unlock();
        const QByteArray answer = handler(request);
        lock.lock();
        if (!answer.isEmpty() && !m_Faults.silence && !m_SessionKey.isEmpty())
            QueueAnswer(answer);
        return;
    }
    QueueAnswer(m_Answers.Reply(request));
}

// Each getter returns a copy taken under m_Lock, so the module thread can keep appending while a
// test reads.
QStringList TSimUdpModule::ReceivedRequests() const
{
    std::lock_guard lock(m_Lock);
    return m_Requests;
}

std::vector<QByteArray> TSimUdpModule::ReceivedDatagrams() const
{
    std::lock_guard lock(m_Lock);
    return m_Datagrams;
}

std::vector<QByteArray> TSimUdpModule::ReceivedBlocks() const
{
    std::lock_guard lock(m_Lock);
    return m_Blocks;
}

int TSimUdpModule::KeyOffers() const
{
    std::lock_guard lock(m_Lock);
    return m_KeyOffers;
}

int TSimUdpModule::Farewells() const
{
    std::lock_guard lock(m_Lock);
    return m_Farewells;
}

int TSimUdpModule::TestReports() const
{
    std::lock_guard lock(m_Lock);
    return m_TestReports;
}

int TSimUdpModule::HostErrors() const
{
    std::lock_guard lock(m_Lock);
    return m_HostErrors;
}

bool TSimUdpModule::HasSession() const
{
    std::lock_guard lock(m_Lock);
    return !m_SessionKey.isEmpty();
}

QByteArray TSimUdpModule::SessionKey() const
{
    std::lock_guard lock(m_Lock);
    return m_SessionKey;
}

uint16_t TSimUdpModule::ClientPort() const
{
    std::lock_guard lock(m_Lock);
    return m_ClientPort;
}
