// The direct UDP link to a module, in one piece: its one thread owns the socket and runs the whole
// conversation (key offer and authentication, test reports, the enciphered data datagrams both ways,
// the failure clock), so the steps that read and change that conversation's state stay side by side
// here; the cipher and the log's masking are TEncryptionAES's and TLogMask's.
#include "transports/TUDPClient.h"

#include "Common/TEncryptionAES.h"
#include "Common/TLogMask.h"
#include "Common/TLogger.h"

#include <QStringBuilder>
#include <QUdpSocket>

#include <openssl/rand.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace
{
// The largest datagram payload UDP over IPv4 carries.
constexpr int MaxDatagramSize = 65507;

// The next byte of the cryptographic random source. The bytes are drawn in batches per thread:
// one draw from the source costs more than a datagram's cipher, and every datagram needs a few.
uint8_t NextRandomByte()
{
    thread_local std::array<unsigned char, 256> pool;
    thread_local size_t next = pool.size();
    if (next == pool.size())
    {
        if (RAND_bytes(pool.data(), static_cast<int>(pool.size())) != 1)
            throw std::runtime_error("The random source failed");
        next = 0;
    }
    return pool[next++];
}

// count random bytes, each in lo..hi.
QByteArray RandomBytes(int count, uint8_t lo, uint8_t hi)
{
    const int span = hi - lo + 1;
    const int limit = 256 - 256 % span; // bytes at or above this would favour the low values
    QByteArray out(count, Qt::Uninitialized);
    for (int i = 0; i < count;)
    {
        const uint8_t b = NextRandomByte();
        if (b < limit)
            out[i++] = static_cast<char>(lo + b % span);
    }
    return out;
}

QString Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QByteArray KeyBytes(const std::array<uint8_t, TUDPClient::KeySize>& key)
{
    return QByteArray(reinterpret_cast<const char*>(key.data()), TUDPClient::KeySize);
}
} // namespace

TUDPClient::TUDPClient(const TUDPSettings& settings, const TUDPTiming& timing)
    : TThread("UDP.Client"), m_Settings(settings), m_Timing(timing)
{
    LogLine(ltDebug, "Create (UDP.Client)", "Create..");
    m_WakeHandle = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_WakeHandle < 0)
        LogLine(ltError, "Create (UDP.Client)", "No wake handle; the loop polls instead");
    const uint16_t count = std::max<uint16_t>(m_Settings.localPortCount, 1);
    const QByteArray draw = RandomBytes(2, 0, 255);
    const int offset = ((static_cast<uint8_t>(draw[0]) << 8) | static_cast<uint8_t>(draw[1])) % count;
    m_LocalPort = static_cast<uint16_t>(m_Settings.localPortBase + offset);
    m_ReceiveBuffer.resize(MaxDatagramSize);
    LogLine(ltDebug, "Create (UDP.Client)", "Created. Local port = " + QString::number(m_LocalPort.load()));
    Start();
}

TUDPClient::~TUDPClient()
{
    // The loop owns the socket and polls the wake handle: it ends before either goes.
    Close();
    StopAndJoin(m_Timing.stopWait);
    if (m_WakeHandle >= 0)
        ::close(m_WakeHandle);
}

TUDPClient::TTime TUDPClient::Now() const
{
    return m_Timing.clock ? m_Timing.clock() : std::chrono::steady_clock::now();
}

void TUDPClient::Wake()
{
    m_Wake = true;
    if (m_WakeHandle >= 0 && m_Sleeping.load())
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_WakeHandle, &one, sizeof one);
    }
}

void TUDPClient::Open(const TUDPConfig& connectorConfig)
{
    LogLine(ltInfo, "Open (UDP.Client)", "Open " + connectorConfig.ModuleIpAddress);
    {
        std::lock_guard lock(m_StateLock);
        m_ConnectorConfig = connectorConfig;
        m_LastTestReportSent = {};
        m_LastDataSent = {};
        ForgetTestReportAnswer();
        m_NextTrySendTestMessage = Now() + m_Timing.testReportInterval;
        // A new session offers its key at once: the beat of an offer of an earlier opening does not
        // hold it back.
        m_NextTryAuthenticate = {};
    }
    m_Opened = true;
    Wake();
}

void TUDPClient::Close()
{
    QString address;
    {
        std::lock_guard lock(m_StateLock);
        address = m_ConnectorConfig.ModuleIpAddress;
    }
    LogLine(ltInfo, "Close (UDP.Client)", "Close " + address);
    m_Opened = false;
    // The session ends now: nothing more is written under its key, and the loop says farewell even
    // when an Open follows before it has seen this Close.
    m_Authenticated = false;
    m_CloseRequested = true;
    Wake();
}

void TUDPClient::DoBeforeDestroy()
{
    if (!Started())
        return;
    Close();
    Stop(m_Timing.stopWait);
}

bool TUDPClient::Write(const QByteArray& data, bool isValidData)
{
    try
    {
        const QByteArray datagram = BuildDataDatagram(data);
        if (datagram.isEmpty())
            return true;
        {
            std::lock_guard lock(m_StateLock);
            // The oldest unanswered data counts: a module that answers nothing must fail the test
            // even while requests keep being written.
            if (isValidData && m_LastDataSent == TTime{})
                m_LastDataSent = Now();
            m_SendQueue.push_back(datagram);
        }
        Wake();
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, "Write (UDP.Client)", QString::fromUtf8(e.what()));
    }
    return true;
}

QByteArray TUDPClient::BuildDataDatagram(const QByteArray& data)
{
    if (!m_Authenticated.load())
    {
        LogLine(ltError, "Write (UDP.Client)", "Not authenticated; data not sent");
        return {};
    }
    const qsizetype length = data.size();
    const qsizetype blockSize = (4 + length + 15) / 16 * 16;
    if (2 + blockSize > MaxDatagramSize)
    {
        LogLine(ltError, "Write (UDP.Client)", "Data too long for one datagram: " + QString::number(length));
        return {};
    }
    QByteArray block(blockSize, '\0');
    const QByteArray head = RandomBytes(2, 0, 254);
    block[0] = head[0];
    block[1] = head[1];
    block[2] = static_cast<char>(length & 0xFF);
    block[3] = static_cast<char>((length >> 8) & 0xFF);
    std::copy(data.begin(), data.end(), block.begin() + 4);

    if (LogsDebug())
    {
        const QString text = QString::fromUtf8(data);
        const QString masked = TLogMask::MaskSecrets(text);
        // The block holds the text in clear: a text with a secret shows only its head.
        const QString content = masked == text ? Hex(block) : Hex(block.left(4)) + " " + TLogMask::Mask;
        LogLine(ltDebug, "Write (UDP.Client)", u"Write data. Data = " % masked % u", Package content = " % content);
    }

    QByteArray key;
    {
        std::lock_guard lock(m_StateLock);
        key = KeyBytes(m_AuthenticationKey);
    }
    return RandomBytes(2, LeadByteMin, LeadByteMax) + TEncryptionAES::EncryptStringCBCAES(block, key);
}

bool TUDPClient::Read(QString& data)
{
    std::lock_guard lock(m_PacketCriticalSection);
    if (m_PacketBuffer.isEmpty())
        return false;
    data = m_PacketBuffer.takeFirst();
    return true;
}

void TUDPClient::WaitForPacket(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_PacketCriticalSection);
    m_PacketArrived.wait_for(lock, timeout, [this] { return !m_PacketBuffer.isEmpty(); });
}

bool TUDPClient::GetConnectionFailed()
{
    const TTime now = Now();
    long long testSeconds = 0;
    long long dataSeconds = 0;
    {
        std::lock_guard lock(m_StateLock);
        if (m_LastTestReportSent != TTime{})
            testSeconds = std::chrono::duration_cast<std::chrono::seconds>(now - m_LastTestReportSent).count();
        if (m_LastDataSent != TTime{})
            dataSeconds = std::chrono::duration_cast<std::chrono::seconds>(now - m_LastDataSent).count();
    }
    const long long limit = m_Timing.failureSeconds.count();
    if (testSeconds <= limit && dataSeconds <= limit)
        return false;
    LogLine(ltError, "GetConnectionFailed (UDP.Client)",
            "Connection failed, elasped time is " + QString::number(dataSeconds) + "s ec (data), " +
                QString::number(testSeconds) + " sec (test).");
    return true;
}

void TUDPClient::Execute()
{
    LogLine(ltDebug, "Execute (UDP.Client)", "Execute..");
    while (!m_DoTerminate.load())
    {
        try
        {
            if (m_CloseRequested.exchange(false) || !m_Opened.load())
                Disconnect();
            if (!m_Opened.load())
                WaitForDatagrams(m_Timing.readTimeout);
            else if (!Activate())
                Sleep(m_Timing.bindRetrySleep);
            else
            {
                if (!m_Blocked.load() && Authenticate())
                    SendTestMessage();
                SendQueued();
                WaitForDatagrams(m_Timing.readTimeout);
            }
        }
        catch (const std::exception& e)
        {
            // The link must stay usable: log, and try again on the next pass.
            LogLine(ltError, "Execute (UDP.Client)", QString::fromUtf8(e.what()));
            Sleep(m_Timing.readTimeout);
        }
        CountPass();
    }
    try
    {
        Disconnect();
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, "Execute (UDP.Client)", QString::fromUtf8(e.what()));
    }
    m_UdpServer.reset();
    LogLine(ltDebug, "Execute (UDP.Client)", "Terminated.");
}

bool TUDPClient::Activate()
{
    if (m_UdpServer && m_UdpServer->state() == QAbstractSocket::BoundState)
        return true;
    QString addressText;
    {
        std::lock_guard lock(m_StateLock);
        addressText = m_ConnectorConfig.ModuleIpAddress.trimmed();
    }
    const QHostAddress address(addressText);
    if (address.isNull())
    {
        LogLine(ltError, "Activate (UDP.Client)", "Not an IP address: \"" + addressText + "\"");
        return false;
    }
    m_ModuleAddress = address;
    const QHostAddress local = address.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress(QHostAddress::AnyIPv6)
                                                                                   : QHostAddress::AnyIPv4;

    // Keep the port of the earlier binding; when it is taken, move on through the range.
    const int count = std::max<int>(m_Settings.localPortCount, 1);
    const int attempts = std::min(count, 16);
    for (int i = 0; i < attempts; ++i)
    {
        const uint16_t port = m_LocalPort.load();
        m_UdpServer = std::make_unique<QUdpSocket>();
        if (m_UdpServer->bind(local, port, QAbstractSocket::DontShareAddress))
        {
            LogLine(ltDebug, "Activate (UDP.Client)", "UDP server active on local port " + QString::number(port));
            return true;
        }
        const int next = (port - m_Settings.localPortBase + 1) % count;
        LogLine(ltError, "Activate (UDP.Client)",
                "Binding local port " + QString::number(port) + " failed: " + m_UdpServer->errorString() +
                    "; trying local port " + QString::number(m_Settings.localPortBase + next));
        m_LocalPort = static_cast<uint16_t>(m_Settings.localPortBase + next);
    }
    m_UdpServer.reset();
    return false;
}

bool TUDPClient::Authenticate()
{
    if (m_Authenticated.load())
        return true;
    const TTime now = Now();
    QByteArray offer;
    {
        std::lock_guard lock(m_StateLock);
        if (now <= m_NextTryAuthenticate)
            return false;
        m_NextTryAuthenticate = now + m_Timing.authenticateInterval;
        const QByteArray key = RandomBytes(KeySize, 0, 254);
        std::copy(key.begin(), key.end(), reinterpret_cast<char*>(m_AuthenticationKey.data()));
        offer.append(static_cast<char>(KeyMarker));
        offer.append('\0');
        offer.append(key);
    }
    LogLine(ltDebug, "Authenticate (UDP.Client)", "Sending authentication package..");
    SendOnSocket(offer);
    return false;
}

void TUDPClient::SendTestMessage()
{
    const TTime now = Now();
    {
        std::lock_guard lock(m_StateLock);
        if (now <= m_NextTrySendTestMessage)
            return;
        m_NextTrySendTestMessage = now + m_Timing.testReportInterval;
        // A report repeated while the first is unanswered keeps the first one's time, so a silent
        // module fails the test.
        if (m_LastTestReportSent == TTime{})
            m_LastTestReportSent = now;
        m_TestReportAnswerDue = true;
    }
    LogLine(ltDebug, "SendTestMessage (UDP.Client)", "Sending test report message..");
    Write(TestReportRequest, false);
}

void TUDPClient::Disconnect()
{
    {
        std::lock_guard lock(m_StateLock);
        m_SendQueue.clear();
        ForgetTestReportAnswer();
    }
    if (!m_UdpServer || m_UdpServer->state() != QAbstractSocket::BoundState)
    {
        m_Authenticated = false;
        return;
    }
    LogLine(ltInfo, "Disconnect (UDP.Client)", "Disconnect UDP server..");
    QByteArray farewell;
    farewell.append(static_cast<char>(FarewellMarker));
    farewell.append('\0');
    farewell.append(RandomBytes(KeySize, 0, 254));
    SendOnSocket(farewell);
    m_UdpServer->close();
    m_Authenticated = false;
}

void TUDPClient::SendQueued()
{
    for (;;)
    {
        QByteArray datagram;
        {
            std::lock_guard lock(m_StateLock);
            if (m_SendQueue.empty())
                return;
            datagram = std::move(m_SendQueue.front());
            m_SendQueue.pop_front();
        }
        SendOnSocket(datagram);
    }
}

void TUDPClient::SendOnSocket(const QByteArray& datagram)
{
    if (!m_UdpServer || m_UdpServer->state() != QAbstractSocket::BoundState)
    {
        LogLine(ltError, "SendOnSocket (UDP.Client)", "UDP server is not active");
        return;
    }
    const qint64 sent = m_UdpServer->writeDatagram(datagram, m_ModuleAddress, m_Settings.modulePort);
    {
        std::lock_guard lock(m_StateLock);
        m_NextTrySendTestMessage = Now() + m_Timing.testReportInterval;
    }
    if (sent != datagram.size())
        LogLine(ltError, "SendOnSocket (UDP.Client)", m_UdpServer->errorString());
    else
        LogLine(ltDebug, "SendOnSocket (UDP.Client)", "Data sent.");
}

void TUDPClient::WaitForDatagrams(std::chrono::milliseconds timeout)
{
    const bool bound = m_UdpServer && m_UdpServer->state() == QAbstractSocket::BoundState;
    pollfd handles[2]{};
    nfds_t count = 0;
    pollfd* wake = nullptr;
    pollfd* socket = nullptr;
    if (m_WakeHandle >= 0)
    {
        wake = &handles[count++];
        *wake = {m_WakeHandle, POLLIN, 0};
    }
    if (bound)
    {
        socket = &handles[count++];
        *socket = {static_cast<int>(m_UdpServer->socketDescriptor()), POLLIN, 0};
    }
    // Right after a text was handed on, the next request usually follows within microseconds: it
    // is watched for first, so that it goes out without the writer signalling the wake handle and
    // this thread waking from it. The socket was read empty before the text was handed on.
    if (std::exchange(m_SpinForSend, false))
        TThread::SpinFor(m_Timing.handOverSpin, [this] { return m_Wake.load(); });
    m_Sleeping = true;
    if (!m_Wake.load())
    {
        if (count > 0)
            ::poll(handles, count, static_cast<int>(timeout.count()));
        else
            Sleep(timeout);
    }
    m_Sleeping = false;
    // Whatever was queued before this is sent in the next pass.
    m_Wake = false;
    // Only what woke the loop is read, and datagrams are read whole without asking first what is
    // pending.
    if (wake && (wake->revents & POLLIN))
    {
        uint64_t value = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_WakeHandle, &value, sizeof value);
    }
    if (!socket || !(socket->revents & (POLLIN | POLLERR)))
        return;
    for (;;)
    {
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 size = m_UdpServer->readDatagram(m_ReceiveBuffer.data(), MaxDatagramSize, &sender, &senderPort);
        if (size < 0)
            break;
        OnUdpRead(QByteArray(m_ReceiveBuffer.constData(), size), sender, senderPort);
    }
}

void TUDPClient::OnUdpRead(const QByteArray& datagram, const QHostAddress& sender, uint16_t senderPort)
{
    LogLine(ltDebug, "OnUdpRead (UDP.Client)", "-->");
    if (!sender.isEqual(m_ModuleAddress, QHostAddress::ConvertV4MappedToIPv4) ||
        (m_Settings.checkSourcePort && senderPort != m_Settings.modulePort))
    {
        LogLine(ltError, "OnUdpRead (UDP.Client)",
                "Package from an unknown sender ignored: " + sender.toString() + ":" + QString::number(senderPort));
        return;
    }
    const qsizetype size = datagram.size();
    if (size < KeyDatagramSize || (size - 2) % 16 != 0)
    {
        LogLine(ltError, "OnUdpRead (UDP.Client)", "Wrong package received. Size = " + QString::number(size));
        return;
    }
    const bool keyAnswer = size == KeyDatagramSize && static_cast<uint8_t>(datagram[0]) == KeyMarker &&
                           static_cast<uint8_t>(datagram[1]) == 0;
    if (!m_Authenticated.load())
    {
        if (!keyAnswer)
        {
            LogLine(ltDebug, "OnUdpRead (UDP.Client)", "Package ignored before authentication.");
            return;
        }
        std::lock_guard lock(m_StateLock);
        const QByteArray sessionKey =
            TEncryptionAES::DecryptStringCBCAES(datagram.mid(2), KeyBytes(m_AuthenticationKey));
        std::copy(sessionKey.begin(), sessionKey.end(), reinterpret_cast<char*>(m_AuthenticationKey.data()));
        m_LastDataSent = {};
        m_Authenticated = true;
        LogLine(ltDebug, "OnUdpRead (UDP.Client)", "Authentication package received.");
        return;
    }
    if (keyAnswer)
    {
        // A late or repeated key answer: data datagrams never start 1, 0, and the session key stays.
        LogLine(ltError, "OnUdpRead (UDP.Client)", "Authentication package received after authentication, ignored.");
        return;
    }
    QByteArray key;
    {
        std::lock_guard lock(m_StateLock);
        key = KeyBytes(m_AuthenticationKey);
    }
    QByteArray text;
    QString error;
    if (!UnpackDataDatagram(datagram, key, text, error))
    {
        LogLine(ltError, "OnUdpRead (UDP.Client)", "Wrong package received. " + error);
        return;
    }
    HandleText(QString::fromUtf8(text));
}

bool TUDPClient::UnpackDataDatagram(const QByteArray& datagram, const QByteArray& key, QByteArray& text, QString& error)
{
    text.clear();
    const qsizetype size = datagram.size();
    if (size < KeyDatagramSize || (size - 2) % 16 != 0)
    {
        error = "Size = " + QString::number(size);
        return false;
    }
    const QByteArray block = TEncryptionAES::DecryptStringCBCAES(datagram.mid(2), key);
    const int length = static_cast<uint8_t>(block[2]) | (static_cast<uint8_t>(block[3]) << 8);
    if (4 + length > block.size())
    {
        error = "Length = " + QString::number(length) + ", block size = " + QString::number(block.size());
        return false;
    }
    text = block.mid(4, length);
    return true;
}

void TUDPClient::HandleText(const QString& text)
{
    QStringList deliver;
    {
        std::lock_guard lock(m_StateLock);
        // Any valid datagram from the module proves the link alive.
        m_LastTestReportSent = {};
        if (m_TestReportAnswerDue)
            TakeTestReportAnswer(text, deliver);
        else
            deliver.append(text);
        if (!deliver.isEmpty())
            m_LastDataSent = {};
    }
    if (deliver.isEmpty())
        return;
    // Logged before the reader can take it: the columns a table read hides are hidden only while
    // its job runs, and the job may end as soon as the text is delivered.
    if (LogsDebug())
        for (const QString& piece : deliver)
            LogLine(ltDebug, "OnUdpRead (UDP.Client)",
                    u"Data package received. Content = " % TLogMask::MaskSecrets(piece));
    m_SpinForSend = true;
    {
        std::lock_guard receiving(m_ReceiverLock);
        if (m_Receiver)
        {
            for (const QString& piece : deliver)
                m_Receiver(piece);
            return;
        }
    }
    {
        std::lock_guard lock(m_PacketCriticalSection);
        m_PacketBuffer.append(deliver);
    }
    m_PacketArrived.notify_all();
}

void TUDPClient::SetReceiver(std::function<void(const QString&)> receiver)
{
    std::lock_guard receiving(m_ReceiverLock);
    m_Receiver = std::move(receiver);
}

void TUDPClient::TakeTestReportAnswer(const QString& text, QStringList& deliver)
{
    static const QString prefix = QString::fromLatin1(TestReportAnswer);
    static const QString terminators[] = {QStringLiteral("\r\nOK\r\n"), QStringLiteral("\r\nERROR\r\n")};
    // The pieces held so far and this text, then this text alone when the two do not make the
    // answer: held pieces that are not the answer go to the reader as they came.
    for (const QString& joined : {m_TestReportAnswer + text, text})
    {
        if (!joined.startsWith(prefix) && !prefix.startsWith(joined))
        {
            if (!m_TestReportAnswer.isEmpty())
                deliver.append(std::exchange(m_TestReportAnswer, QString()));
            continue;
        }
        qsizetype end = -1;
        for (const QString& terminator : terminators)
        {
            const qsizetype at = joined.indexOf(terminator, prefix.size());
            if (at >= 0 && (end < 0 || at + terminator.size() < end))
                end = at + terminator.size();
        }
        if (end < 0)
        {
            m_TestReportAnswer = joined; // more pieces to come
            return;
        }
        LogLine(ltDebug, "OnUdpRead (UDP.Client)", "Ping answer package received.");
        ForgetTestReportAnswer();
        if (end < joined.size())
            deliver.append(joined.mid(end));
        return;
    }
    deliver.append(text);
}

void TUDPClient::ForgetTestReportAnswer()
{
    m_TestReportAnswerDue = false;
    m_TestReportAnswer.clear();
}
