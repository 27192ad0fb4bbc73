/*
 * Runs the client side of the YUX relay link. Pass walks a fixed chain of steps: socket state,
 * connect, authenticate, test report, module query. Each step is gated by a "next try" time, so it
 * runs again only once its interval has passed. Received bytes go through OnChunk to the packet
 * scanner; its events set the authenticated, blocked and module-answered flags and hand module
 * messages to Deliver. Open, Close, Resume and Write share state with the loop through atomics and
 * through the configuration, keys, counters and times guarded by m_StateLock.
 */
#include "transports/TYuxClient.h"

#include "Common/TLogMask.h"
#include "Common/TLogger.h"
#include "connection/Types.h"

#include <QRandomGenerator>

#include <utility>

namespace
{
const QString ClientSender = QStringLiteral("YUX.Client");

// Keeps the low 24 bits as six upper-case hex digits: 0x1A2B3C gives "1A2B3C", and 0xFF000001
// gives "000001".
QString Id(uint32_t identifier)
{
    return QString("%1").arg(identifier & 0xFFFFFF, 6, 16, QChar('0')).toUpper();
}

QString Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// Truncates toward zero, so 13.9 s counts as 13. A limit of 13 is therefore crossed only from 14
// whole seconds on.
long long WholeSeconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

// Detects a secret indirectly: the masked text differs only when something in it was masked.
bool HoldsSecret(const QString& text)
{
    return TLogMask::MaskSecrets(text) != text;
}
} // namespace

TYuxClient::TYuxClient(const TYuxConstants& constants, const TYuxTiming& timing)
    : TTcpTransportClient(ClientSender, DeliveryCap, timing.tcp), m_Constants(constants), m_Timing(timing)
{
    LogLine(ltDebug, "Create (YUX.Client)", "Create..");
    Start();
    LogLine(ltDebug, "Create (YUX.Client)", "Created.");
}

TYuxClient::~TYuxClient()
{
    StopAndJoin();
}

QString TYuxClient::Identifiers() const
{
    std::lock_guard lock(m_StateLock);
    return Id(m_Config.OwnIdentifier);
}

void TYuxClient::Open(const TYuxConfig& config)
{
    LogLine(ltInfo, "Open (YUX.Client)", "Open " + Id(config.ModuleIdentifier) + " as " + Id(config.OwnIdentifier));
    {
        std::lock_guard lock(m_StateLock);
        // Setting both "last sent" times back to epoch means nothing is pending, so
        // GetConnectionFailed reports no failure for a fresh opening.
        m_Config = config;
        m_LastTestReportSent = {};
        m_LastDataSent = {};
        // An opening connects at once; the reconnect delay is for a socket lost while open.
        m_NextTryConnectServer = Now();
    }
    m_Blocked = false;
    ClearDelivery();
    // m_Opened is set last, after the new configuration and the cleared block flag, so a pass that
    // sees the link opened also sees these.
    m_Opened = true;
    Wake();
}

void TYuxClient::Resume()
{
    {
        std::lock_guard lock(m_StateLock);
        // Only a pending reconnect is brought forward. With none scheduled (epoch), nothing
        // changes, so a link that is up is left alone.
        if (m_NextTryConnectServer != TTime{})
            m_NextTryConnectServer = Now();
    }
    Wake();
}

void TYuxClient::Close()
{
    // The flags are cleared at once, so Linked reads false immediately, before the loop has closed
    // the socket.
    m_Opened = false;
    m_Authenticated = false;
    m_IsConnected = false;
    // The loop closes the socket, also when an Open follows before it has seen this Close.
    m_CloseRequested = true;
    m_Blocked = false;
    Wake();
}

void TYuxClient::DoBeforeDestroy()
{
    if (!Started())
        return;
    Close();
    StopAndJoin();
}

bool TYuxClient::GetConnectionFailed()
{
    // An age stays 0 when nothing is pending. The result is true when either age exceeds its
    // limit: a test report unanswered for 14 s against a limit of 13 gives true.
    const TTime now = Now();
    long long testSeconds = 0;
    long long dataSeconds = 0;
    {
        std::lock_guard lock(m_StateLock);
        if (m_LastTestReportSent != TTime{})
            testSeconds = WholeSeconds(now - m_LastTestReportSent);
        if (m_LastDataSent != TTime{})
            dataSeconds = WholeSeconds(now - m_LastDataSent);
    }
    if (testSeconds <= m_Timing.testFailureSeconds.count() && dataSeconds <= m_Timing.dataFailureSeconds.count())
    {
        // Reset on recovery, so a later failure is logged again.
        m_FailureLogged = false;
        return false;
    }
    // Asked on every pass of the connection manager: said once while it lasts.
    if (!m_FailureLogged.exchange(true))
        LogLine(ltError, "GetConnectionFailed (YUX.Client)",
                "Connection failed, elasped time is " + QString::number(dataSeconds) + "sec (data), " +
                    QString::number(testSeconds) + "sec (test).");
    return true;
}

uint8_t TYuxClient::TakePacketCounter()
{
    // Returns the current value, then advances it. Every caller holds m_StateLock, so packets
    // built on different threads never share a counter. The sequence runs 0 first, then 1 to 255,
    // then wraps to 1.
    const uint8_t counter = m_PackageCounter;
    m_PackageCounter = YuxPacket::NextPacketCounter(m_PackageCounter);
    return counter;
}

void TYuxClient::Pass()
{
    // If Open has already set m_Opened again after a Close, m_CloseRequested still makes this pass
    // drop the old socket before a new one is made.
    if (m_CloseRequested.load() || !m_Opened.load())
    {
        Disconnect();
        // What this pass took in before the close belongs to the link that was closed.
        m_Authenticated = false;
        m_IsConnected = false;
        m_CloseRequested = false;
    }
    if (!m_Opened.load())
        return;
    CreateSocket();
    const bool connected = GetIsConnected();
    // Order matters. A blocked link stops here. Authenticate may send the handshake and still
    // return false until the challenge or test report answer arrives. Only an authenticated link
    // sends test reports and queries the module.
    if (!m_Blocked.load() && connected && Authenticate())
    {
        SendTestMessage(false);
        // The module is queried only until it has answered.
        if (!m_IsConnected.load())
            ConnectToModule();
    }
}

bool TYuxClient::GetIsConnected()
{
    const QAbstractSocket::SocketState state = SocketState();
    const TTime now = Now();
    if (state != m_SocketState)
    {
        LogLine(ltDebug, "GetIsConnected (YUX.Client)",
                Identifiers() + " new socket state = " + SocketStateName(state));
        m_SocketState = state;
        // On a new connection every retry time is cleared, so authentication and the first test
        // report go out at once. Scanner state and flags left from an earlier socket are
        // discarded.
        if (state == QAbstractSocket::ConnectedState)
        {
            {
                std::lock_guard lock(m_StateLock);
                m_NextTryConnectServer = {};
                m_NextTryAuthenticate = {};
                m_NextTrySendTestMessage = {};
                // The module is asked as soon as the relay has taken the authentication, then
                // again every query interval until it answers.
                m_NextTryConnectServerModule = {};
                m_Scanner.SetIdentifiers(m_Config.OwnIdentifier, m_Config.ModuleIdentifier);
            }
            m_Scanner.Reset();
            m_ReceivedTail.clear();
            m_TestReportAnswered = false;
            m_Authenticated = false;
            m_IsConnected = false;
        }
        else if (state == QAbstractSocket::UnconnectedState)
        {
            std::lock_guard lock(m_StateLock);
            // If the retry time has already passed when the socket is seen closed, it is cleared,
            // and the block below replaces it with a full reconnect delay from now. A retry time
            // still in the future is kept and only logged.
            if (m_NextTryConnectServer != TTime{} && now >= m_NextTryConnectServer)
                m_NextTryConnectServer = {};
            else if (m_NextTryConnectServer != TTime{})
                LogLine(ltDebug, "GetIsConnected (YUX.Client)",
                        "Socket state is Closed. Waiting " +
                            QString::number(WholeSeconds(m_NextTryConnectServer - now)) + " seconds.");
        }
    }
    bool connectNow = false;
    {
        std::lock_guard lock(m_StateLock);
        // Epoch means no retry is scheduled. An unconnected socket always gets one, so with
        // reconnectDelay at 1000 ms a lost socket is tried again about a second later.
        if (state == QAbstractSocket::UnconnectedState && m_NextTryConnectServer == TTime{})
            m_NextTryConnectServer = now + m_Timing.reconnectDelay;
        if (m_NextTryConnectServer != TTime{} && now >= m_NextTryConnectServer)
        {
            m_NextTryConnectServer = {};
            connectNow = true;
        }
    }
    if (connectNow)
        Connect();
    const bool connected = SocketConnected();
    // Losing the socket drops both flags. Linked turns false, and the next connection must
    // authenticate and query the module again.
    if (!connected)
    {
        m_Authenticated = false;
        m_IsConnected = false;
    }
    return connected;
}

void TYuxClient::Connect()
{
    QString address;
    uint32_t port = 0;
    {
        std::lock_guard lock(m_StateLock);
        address = m_Config.ServerAddress;
        port = m_Config.ServerPort;
    }
    LogLine(ltInfo, "Connect (YUX.Client)", "Connect to " + address + ":" + QString::number(port) + "..");
    // The configured port is 32-bit, so 0 and values above 65535 are refused before the narrowing
    // cast. The next pass schedules another attempt after the reconnect delay, which logs this
    // again.
    if (port == 0 || port > 65535)
    {
        LogLine(ltError, "Connect (YUX.Client)", "Not a port: " + QString::number(port));
        return;
    }
    ConnectSocket(address, static_cast<uint16_t>(port));
}

void TYuxClient::Disconnect()
{
    {
        std::lock_guard lock(m_StateLock);
        // Cleared so that the module is queried at once after the next authentication.
        m_NextTryConnectServerModule = {};
    }
    DropQueued();
    if (CloseSocket())
        LogLine(ltDebug, "Disconnect (YUX.Client)", "Disconnected.");
    // Recording Unconnected means a closed socket is no state change for the next GetIsConnected,
    // which then only schedules the reconnect.
    m_SocketState = QAbstractSocket::UnconnectedState;
}

bool TYuxClient::Authenticate()
{
    if (m_Authenticated.load())
        return true;
    const TTime now = Now();
    {
        std::lock_guard lock(m_StateLock);
        if (now < m_NextTryAuthenticate)
            return false;
        // At most one handshake goes out per authenticateInterval. The next time is set before
        // sending, so a handshake that gets no answer also waits.
        m_NextTryAuthenticate = now + m_Timing.authenticateInterval;
    }
    SendAuthentication();
    // Usually still false here: the flag is set only when the relay's challenge or test report
    // answer is handled.
    return m_Authenticated.load();
}

void TYuxClient::SendAuthentication()
{
    LogLine(ltDebug, "SendAuthentication (YUX.Client)", "Handshaking with Server..");
    YuxPacket::TKey handshakeKey{};
    std::copy(m_Constants.handshakeKey.begin(), m_Constants.handshakeKey.end(), handshakeKey.begin());
    QByteArray packet;
    {
        std::lock_guard lock(m_StateLock);
        const YuxPacket::TBlock block =
            YuxPacket::MakeBlock(YuxPacket::Authentication, TakePacketCounter(), m_Config.OwnIdentifier,
                                 m_Config.ModuleIdentifier, YuxPacket::AuthenticationPayload(m_Constants));
        packet = YuxPacket::Encrypt(block, handshakeKey);
        // From here on the scanner decrypts incoming packets with the session key. It is built
        // from the handshake key and the program's own identifier.
        m_UserKey = YuxPacket::SessionKey(handshakeKey, m_Config.OwnIdentifier);
        m_Scanner.SetKey(m_UserKey);
    }
    SendPackets(packet, false);
    // The first test report is forced right behind the handshake, skipping its interval.
    SendTestMessage(true);
}

void TYuxClient::SendTestMessage(bool forced)
{
    const TTime now = Now();
    QByteArray packet;
    {
        std::lock_guard lock(m_StateLock);
        // An unforced report waits for m_NextTrySendTestMessage. Data sends also push that time
        // forward, so reports go out only on a link that is otherwise quiet.
        if (!forced && now < m_NextTrySendTestMessage)
            return;
        m_NextTrySendTestMessage = now + m_Timing.testReportInterval;
        // Only the low three bytes of the random value are used.
        const quint32 random = QRandomGenerator::system()->generate();
        const std::array<uint8_t, 3> randomBytes{static_cast<uint8_t>(random), static_cast<uint8_t>(random >> 8),
                                                 static_cast<uint8_t>(random >> 16)};
        const YuxPacket::TBlock block =
            YuxPacket::MakeBlock(YuxPacket::TestReport, TakePacketCounter(), m_Config.OwnIdentifier, 0,
                                 YuxPacket::TestReportPayload(m_Constants, randomBytes));
        packet = YuxPacket::Encrypt(block, m_UserKey);
        // A report repeated while the first is unanswered keeps the first one's time.
        if (m_LastTestReportSent == TTime{})
            m_LastTestReportSent = now;
    }
    LogLine(ltDebug, "SendTestMessage (YUX.Client)", "Sending test report message type $05..");
    SendPackets(packet, false);
}

void TYuxClient::ConnectToModule()
{
    const TTime now = Now();
    {
        std::lock_guard lock(m_StateLock);
        // The next time is set after writing: moduleQueryInterval until the module answers,
        // moduleQueryAnswered after that.
        if (now < m_NextTryConnectServerModule)
            return;
    }
    LogLine(ltDebug, "ConnectToModule (YUX.Client)", "Sending get UID request.. ");
    int errorCode = 0;
    // The query goes through Write like any data. It is framed and counted by the data failure
    // test.
    Write(DataChannelIndex, ModuleQuery, errorCode);
    std::lock_guard lock(m_StateLock);
    m_NextTryConnectServerModule =
        Now() + (m_IsConnected.load() ? m_Timing.moduleQueryAnswered : m_Timing.moduleQueryInterval);
}

bool TYuxClient::Write(uint16_t index, const QByteArray& data, int& errorCode)
{
    LogLine(ltDebug, "Write (YUX.Client)", "Write " + TLogMask::MaskSecrets(QString::fromUtf8(data)));
    errorCode = 0;
    // Empty data sends nothing and counts as success.
    if (data.isEmpty())
        return true;
    // One write's packets go to the socket in one piece, so writers on other threads cannot come
    // between them.
    QByteArray packets;
    std::vector<QByteArray> messages;
    {
        std::lock_guard lock(m_StateLock);
        // LinkFrames advances m_WriteCounter across writes. SplitMessages cuts the frame bytes
        // into pieces, and each piece becomes its own long message with its own packet counter.
        messages = YuxPacket::SplitMessages(YuxPacket::LinkFrames(data, index, m_WriteCounter));
        for (const QByteArray& message : messages)
            for (const YuxPacket::TBlock& block : YuxPacket::LongMessage(
                     message, TakePacketCounter(), m_Config.OwnIdentifier, m_Config.ModuleIdentifier))
                packets += YuxPacket::Encrypt(block, m_UserKey);
    }
    // A tail of frame bytes goes as a long message as well: a short message loses its zero bytes.
    LogLine(ltDebug, "Write (YUX.Client)",
            messages.size() > 1 ? "Sending very long message.." : "Sending long message..");
    if (!SendPackets(packets, true))
    {
        errorCode = 1;
        LogLine(ltError, "Write (YUX.Client)", "Not every byte was sent");
        return false;
    }
    LogLine(ltDebug, "Write (YUX.Client)", "Long message sent.");
    return true;
}

bool TYuxClient::SendPackets(const QByteArray& packets, bool isData)
{
    {
        const TTime now = Now();
        std::lock_guard lock(m_StateLock);
        if (isData)
        {
            m_NextTrySendTestMessage = now + m_Timing.testReportInterval;
            // The oldest unanswered data counts: a module that answers nothing fails the test even
            // while requests keep being written.
            if (m_LastDataSent == TTime{})
                m_LastDataSent = now;
        }
    }
    // Sent outside m_StateLock.
    const bool sent = Send(packets);
    // Once the module has answered, every send postpones the next module query by
    // moduleQueryAnswered.
    if (m_IsConnected.load())
    {
        std::lock_guard lock(m_StateLock);
        m_NextTryConnectServerModule = Now() + m_Timing.moduleQueryAnswered;
    }
    return sent;
}

void TYuxClient::OnChunk(const QByteArray& chunk)
{
    std::vector<YuxPacket::TEvent> events;
    // A chunk can yield several events, or none while a packet is incomplete; they are handled in
    // order.
    m_Scanner.Feed(chunk, events);
    for (const YuxPacket::TEvent& event : events)
        HandleEvent(event);
}

void TYuxClient::HandleEvent(const YuxPacket::TEvent& event)
{
    const QString sender = QStringLiteral("ReceiveAES (YUX.Client)");
    switch (event.kind)
    {
    case YuxPacket::TEvent::Rejected:
        LogLine(ltError, sender, event.reason);
        return;
    case YuxPacket::TEvent::DataBlock: {
        std::lock_guard lock(m_StateLock);
        // Any received data block counts as the answer to pending data, so the data age restarts
        // at the next write.
        m_LastDataSent = {};
        return;
    }
    case YuxPacket::TEvent::Message:
        ReceiveMessage(event.message);
        return;
    case YuxPacket::TEvent::Control:
        break;
    }
    switch (event.type)
    {
    case YuxPacket::Challenge: {
        QByteArray packet;
        {
            std::lock_guard lock(m_StateLock);
            // The relay has answered, so the test report age is cleared. Sending the answer to its
            // challenge marks the link authenticated.
            m_LastTestReportSent = {};
            const YuxPacket::TBlock block =
                YuxPacket::MakeBlock(YuxPacket::ChallengeAnswer, TakePacketCounter(), m_Config.OwnIdentifier, 0,
                                     YuxPacket::AnswerToChallenge(m_Constants, event.payload));
            packet = YuxPacket::Encrypt(block, m_UserKey);
        }
        m_Authenticated = true;
        LogLine(ltDebug, sender, "Challenge received.");
        SendPackets(packet, false);
        return;
    }
    case YuxPacket::TestReportAnswer: {
        {
            std::lock_guard lock(m_StateLock);
            m_LastTestReportSent = {};
        }
        m_Authenticated = true;
        LogLine(ltDebug, sender,
                std::exchange(m_TestReportAnswered, true) ? "Test report answer received."
                                                          : "Successfully authenticated.");
        return;
    }
    case YuxPacket::Blocked: {
        {
            std::lock_guard lock(m_StateLock);
            m_LastTestReportSent = {};
        }
        // A blocked link stops Pass from authenticating or sending until Open or Close clears the
        // flag. The error is logged only for one reason byte.
        m_Blocked = true;
        if (event.payload[0] == YuxPacket::BlockedReasonByte)
            LogLine(ltError, sender, "Blocked.");
        return;
    }
    default:
        // Prints the type as two upper-case hex digits: 0x0a becomes "$0A".
        LogLine(ltDebug, sender, QString("Packet type $%1 ignored.").arg(event.type, 2, 16, QChar('0')).toUpper());
        return;
    }
}

void TYuxClient::ReceiveMessage(const QByteArray& message)
{
    const QString text = QString::fromLatin1(YuxPacket::FramePayloads(message));
    // Every message before the module's answer text is dropped. The message that carries the
    // answer is itself delivered.
    if (!m_IsConnected.load() && text.contains(ModuleAnswer))
    {
        m_IsConnected = true;
        LogLine(ltDebug, "ReceiveMessage (YUX.Client)", "Module answered.");
    }
    if (!m_IsConnected.load())
        return;
    // A secret may straddle two messages: the end of the one before counts for the check.
    const bool secret = HoldsSecret(m_ReceivedTail + text);
    // Keeps the last 64 characters for the next message's check.
    m_ReceivedTail = text.right(64);
    LogLine(ltDebug, "ReceiveMessage (YUX.Client)",
            ">> m_ProcessDataBuffer = " + (secret ? QString(TLogMask::Mask) : Hex(message)));
    // Deliver receives the raw message bytes, that is the frames, not the extracted text.
    Deliver(message);
}
