/*
 * Runs the relay client as a state machine on its own thread. Each Pass handles a pending close,
 * connects the TCP socket, authenticates, asks for the module link, and then sends life signals
 * and module pings on their timers. OnChunk splits received bytes into messages. ReceiveData
 * checks each message's tag and session, then passes STATUS answers to HandleStatus, which reads
 * them by the current status, and other messages to HandleData. Open, Close and Resume may be
 * called from other threads; they only set state and wake the loop. The configuration, session,
 * counter and times are shared under m_StateLock, while the status and flags are atomics.
 */
#include "transports/TVORNMonClient.h"

#include "Common/CommonHelpers.h"
#include "Common/ProgramVersion.h"
#include "Common/TApplicationManager.h"
#include "Common/TBase64Encoder.h"
#include "Common/TLogMask.h"
#include "Common/TLogger.h"

#include <QRandomGenerator>

namespace
{
const QString ClientSender = QStringLiteral("VORNMon.Client");
const QString ReceiveSender = QStringLiteral("ReceiveData (VORNMon.Client)");

// The text counts as secret exactly when masking changes it.
bool HoldsSecret(const QString& text)
{
    return TLogMask::MaskSecrets(text) != text;
}

// Uses the application manager's major version when a manager exists; otherwise uses the program
// version text up to its first dot, so "3.2.1" gives "3".
QString DefaultKandrosVersion()
{
    if (g_ApplicationManager)
        return QString::number(g_ApplicationManager->Major());
    return ProgramVersionText().section('.', 0, 0);
}
} // namespace

TVORNMonClient::TVORNMonClient(const TVORNMonConstants& constants, const TVORNMonTiming& timing,
                               const QString& kandrosVersion)
    : TTcpTransportClient(ClientSender, DeliveryCap, timing.tcp), m_Constants(constants), m_Timing(timing),
      m_DefaultMacAddress(GetMacAddress()),
      m_KandrosVersion(kandrosVersion.isEmpty() ? DefaultKandrosVersion() : kandrosVersion)
{
    LogLine(ltDebug, "Create (VORNMon.Client)", "Create..");
    // The thread starts only after every member is initialised, because Pass reads the
    // configuration and timing.
    Start();
    LogLine(ltDebug, "Create (VORNMon.Client)", "Created.");
}

TVORNMonClient::~TVORNMonClient()
{
    // The thread is joined here, before the members it uses are destroyed.
    StopAndJoin();
}

QString TVORNMonClient::ConnectionStatusName(TConnectionStatus status)
{
    switch (status)
    {
    case csDisconnceted:
        return "csDisconnceted";
    case csConnectingToServer:
        return "csConnectingToServer";
    case csWaitingForHandshake:
        return "csWaitingForHandshake";
    case csConnectedToServer:
        return "csConnectedToServer";
    case csConnectingToModule:
        return "csConnectingToModule";
    case csWaitingForModule:
        return "csWaitingForModule";
    case csConnectedToModule:
        return "csConnectedToModule";
    case csDisconnecting:
        return "csDisconnecting";
    }
    // Reached only for a value outside the enumerators, such as a cast integer.
    return "csUnknown";
}

QString TVORNMonClient::ConnectionFailureTextConst() const
{
    std::lock_guard lock(m_StateLock);
    return m_FailureTextConst;
}

QString TVORNMonClient::SessionIdentifier() const
{
    std::lock_guard lock(m_StateLock);
    return m_SessionIdentifier;
}

void TVORNMonClient::Open(const TVORNMonConfig& config)
{
    // A value with "#" would end its item early and make up items of its own.
    for (const QString& value : {config.ServerAddress, config.PartnerIdentifier, config.GroupIdentifier,
                                 config.OwnMacAddress, config.ModuleMacAddress})
        if (value.contains('#'))
        {
            LogLine(ltError, "Open (VORNMon.Client)", "A connection value holds \"#\"; not opened");
            return;
        }
    {
        std::lock_guard lock(m_StateLock);
        // An empty own MAC address falls back to the one taken at construction.
        m_Config = config;
        if (m_Config.OwnMacAddress.isEmpty())
            m_Config.OwnMacAddress = m_DefaultMacAddress;
        // Zero times make the loop connect, send a life signal, ping and ask for the link at once,
        // instead of waiting out intervals left from the previous opening. The counter starts
        // over.
        m_NextTrySendTestMessage = {};
        m_NextTryConnectSocket = {};
        m_NextTrySendPing = {};
        m_NextTryLink = {};
        m_PackageCounter = 0;
    }
    ClearDelivery();
    // Pass sends life signals and pings only while not blocked, so a refusal from the previous
    // opening must not carry over.
    m_Blocked = false;
    // A Close that the loop has not handled yet stays requested, so the next Pass still drops the
    // old connection before using this configuration.
    m_Opened = true;
    Wake();
}

void TVORNMonClient::Resume()
{
    {
        std::lock_guard lock(m_StateLock);
        // Only the connect throttle is cleared. Connect runs only while the socket is unconnected.
        m_NextTryConnectSocket = {};
    }
    Wake();
}

// The socket belongs to the loop thread, so the disconnect itself happens in Pass.
void TVORNMonClient::Close()
{
    m_Blocked = false;
    m_Opened = false;
    // Stays set until Pass has disconnected, so Linked turns false at once.
    m_CloseRequested = true;
    Wake();
}

void TVORNMonClient::DoBeforeDestroy()
{
    if (!Started())
        return;
    Close();
    StopAndJoin();
}

void TVORNMonClient::SetStatus(TConnectionStatus status)
{
    m_ConnectionStatus = status;
}

void TVORNMonClient::Pass()
{
    // While closed, every Pass runs Disconnect(true). Because it is requested, it never pushes the
    // reconnect time.
    if (m_CloseRequested.load() || !m_Opened.load())
    {
        Disconnect(true);
        m_CloseRequested = false;
    }
    if (!m_Opened.load())
        return;
    CreateSocket();
    WatchSocketState();
    // Connect throttles itself, so calling it on each unconnected Pass is allowed.
    if (SocketState() == QAbstractSocket::UnconnectedState)
        Connect();
    const TConnectionStatus status = m_ConnectionStatus.load();
    // The status moves to csWaitingForHandshake inside SendAuthentication, so the handshake goes
    // out once per connection.
    if (status == csConnectingToServer && SocketConnected())
        SendAuthentication();
    else if (status == csConnectedToServer)
        SendLinkRequest();
    else if (status == csConnectingToModule)
    {
        // After "offline" or "busy" the link is asked for again once the delay has passed.
        std::lock_guard lock(m_StateLock);
        // m_NextTryLink is zero except after an "offline" or "busy" answer. Going back to
        // csConnectedToServer makes the next Pass send the link request again. With a 10000 ms
        // delay, a busy answer at time t gives a new REMLINK on the first Pass after t + 10 s.
        if (m_NextTryLink != TTime{} && Now() >= m_NextTryLink)
        {
            m_NextTryLink = {};
            SetStatus(csConnectedToServer);
        }
    }
    // Uses the status read above. SendTestMessage may disconnect, so the status is read again
    // before the ping.
    if (!m_Blocked.load() && (status == csWaitingForModule || status == csConnectedToModule))
    {
        SendTestMessage();
        if (m_ConnectionStatus.load() == csConnectedToModule)
            SendPing();
    }
}

void TVORNMonClient::WatchSocketState()
{
    const QAbstractSocket::SocketState state = SocketState();
    if (state == m_SocketState)
        return;
    LogLine(ltDebug, "SocketStateChange (VORNMon.Client)",
            "New socket state change: " + SocketStateName(m_SocketState) + " => " + SocketStateName(state));
    // Remembering the state means each change is logged and acted on once.
    m_SocketState = state;
    // The relay closed the connection: nothing is linked any more.
    if (state == QAbstractSocket::UnconnectedState && m_ConnectionStatus.load() != csDisconnceted)
        Disconnect();
}

void TVORNMonClient::Connect()
{
    QString address;
    uint32_t port = 0;
    {
        const TTime now = Now();
        std::lock_guard lock(m_StateLock);
        // With a 10000 ms interval, a connect at time t makes every call before t + 10 s return. A
        // zero time means connect now. The time is set before the port check, so a bad port is
        // tried again only after the interval.
        if (m_NextTryConnectSocket != TTime{} && now < m_NextTryConnectSocket)
            return;
        m_NextTryConnectSocket = now + m_Timing.reconnectInterval;
        address = m_Config.ServerAddress;
        port = m_Config.ServerPort;
    }
    LogLine(ltInfo, "Connect (VORNMon.Client)", "Connect to " + address + ":" + QString::number(port) + "..");
    // Clears the old socket, receive buffer and counters before the new attempt.
    Disconnect();
    m_ConnectionFailed = false;
    // ServerPort is 32 bits wide, so 0 and values above 65535 are refused before narrowing. The
    // status then stays csDisconnceted.
    if (port == 0 || port > 65535)
    {
        LogLine(ltError, "Connect (VORNMon.Client)", "Not a port: " + QString::number(port));
        return;
    }
    ConnectSocket(address, static_cast<uint16_t>(port));
    SetStatus(csConnectingToServer);
}

void TVORNMonClient::Disconnect(bool requested)
{
    // Only a link lost from csConnectedToModule pushes the next connect. A requested close, or a
    // loss at an earlier step, leaves the throttle as it is.
    if (!requested && m_ConnectionStatus.load() == csConnectedToModule)
    {
        // A lost link is made again only after the reconnect interval (or when the connection is
        // opened again), so whoever watches the connection sees it go.
        std::lock_guard lock(m_StateLock);
        m_NextTryConnectSocket = Now() + m_Timing.reconnectInterval;
    }
    DropQueued();
    if (CloseSocket())
    {
        // csDisconnecting lasts only until the end of this method; the status always ends at
        // csDisconnceted.
        SetStatus(csDisconnecting);
        LogLine(ltInfo, "Disconnect (VORNMon.Client)", "Disconnected.");
    }
    // Stores the state after closing, so WatchSocketState does not see this close as a change and
    // disconnect again.
    m_SocketState = SocketState();
    // A partial message from the old connection must not be joined to bytes of the next one.
    m_ProcessBuffer.Reset();
    {
        std::lock_guard lock(m_StateLock);
        m_UnansweredLifeSignals = 0;
        m_NextTryLink = {};
    }
    SetStatus(csDisconnceted);
}

void TVORNMonClient::Reconnect(const QString& reason)
{
    LogLine(ltError, ReceiveSender, reason);
    {
        std::lock_guard lock(m_StateLock);
        // Forgets the session, so no later message is compared against it before a new handshake.
        m_SessionIdentifier = VORNMonMessage::NoSession;
    }
    Disconnect();
}

bool TVORNMonClient::SendPacket(const QList<QString>& items, bool secret)
{
    QByteArray bytes;
    QStringList logged;
    {
        std::lock_guard lock(m_StateLock);
        for (const QString& item : items)
        {
            // Each item gets its own counter value and random byte, built under the lock so the
            // counter and session match.
            m_PackageCounter = VORNMonMessage::NextCounter(m_PackageCounter);
            const QByteArray message =
                VORNMonMessage::Build(item, m_PackageCounter, m_SessionIdentifier, m_Constants,
                                      static_cast<uint8_t>(QRandomGenerator::system()->bounded(256)));
            bytes += message;
            logged.append(Logged(QString::fromUtf8(message), secret));
        }
        // Any send postpones the life signal, so life signals go out only after lifeSignalInterval
        // without sending.
        m_NextTrySendTestMessage = Now() + m_Timing.lifeSignalInterval;
    }
    for (const QString& line : logged)
        LogLine(ltDebug, "SendPacket (VORNMon.Client)", "Data = " + line);
    // The messages of one write go to the socket in one piece.
    return Send(bytes);
}

QString TVORNMonClient::Logged(const QString& message, bool secret) const
{
    // A message that is not secret gets only TLogMask's own masking.
    if (!secret)
        return TLogMask::MaskSecrets(message);
    // A secret message has every REM value replaced by the mask, since the Base64 content cannot
    // be masked by pattern. The items are rebuilt as key, optional "=", value and "#", with one
    // more "#" at the end.
    QList<VORNMonMessage::TItem> items = VORNMonMessage::Items(message);
    QString text;
    for (const VORNMonMessage::TItem& item : items)
        text +=
            item.key + (item.hasEquals ? "=" : "") + (item.key == "REM" ? QString(TLogMask::Mask) : item.value) + "#";
    return text + "#";
}

void TVORNMonClient::SendAuthentication()
{
    QString items;
    {
        std::lock_guard lock(m_StateLock);
        // The session is cleared because the OK answer to this handshake carries the new one.
        m_SessionIdentifier = VORNMonMessage::NoSession;
        items = QString("HID=%1#REMCON=1#UID=%2#TMPV=1.00#GID=%3#FW=%4#HW=%5#LFQ=60#")
                    .arg(m_Config.OwnMacAddress, m_Config.PartnerIdentifier, m_Config.GroupIdentifier, m_KandrosVersion,
                         "Kandros");
    }
    LogLine(ltDebug, "SendAuthentication (VORNMon.Client)", "Handshaking with Server.. (" + items + ")");
    // The status is set before sending, so the next Pass does not authenticate again even if the
    // send fails.
    SetStatus(csWaitingForHandshake);
    SendPacket({items}, false);
}

void TVORNMonClient::SendLinkRequest()
{
    QString item;
    {
        std::lock_guard lock(m_StateLock);
        item = QString("REMLINK=%1#").arg(m_Config.ModuleMacAddress);
    }
    LogLine(ltDebug, "SendLinkRequest (VORNMon.Client)", "Get link.. (" + item + ")");
    // Each link request clears the offline or busy failure.
    m_ConnectionFailed = false;
    SetStatus(csConnectingToModule);
    SendPacket({item}, false);
}

void TVORNMonClient::SendTestMessage()
{
    bool unanswered = false;
    {
        const TTime now = Now();
        std::lock_guard lock(m_StateLock);
        if (now < m_NextTrySendTestMessage)
            return;
        m_NextTrySendTestMessage = now + m_Timing.lifeSignalInterval;
        // With lifeSignalMisses at 2, the first due signal raises the count to 1 and the second to
        // 2. At the third, still unanswered, the client disconnects instead of sending. Only an OK
        // status in csWaitingForModule or csConnectedToModule resets the count.
        unanswered = m_UnansweredLifeSignals >= m_Timing.lifeSignalMisses;
        if (unanswered)
            m_SessionIdentifier = VORNMonMessage::NoSession;
        else
            ++m_UnansweredLifeSignals;
    }
    if (unanswered)
    {
        // The relay no longer answers: the link is only half open.
        LogLine(ltError, "SendTestMessage (VORNMon.Client)", "Life signal not answered, reconnect..");
        Disconnect();
        return;
    }
    LogLine(ltDebug, "SendTestMessage (VORNMon.Client)", "Sending test report message..");
    SendPacket({"LFQ=60#"}, false);
}

void TVORNMonClient::SendPing()
{
    {
        const TTime now = Now();
        std::lock_guard lock(m_StateLock);
        if (now < m_NextTrySendPing)
            return;
        m_NextTrySendPing = now + m_Timing.pingInterval;
    }
    LogLine(ltDebug, "SendPing (VORNMon.Client)", "Ping module..");
    int errorCode = 0;
    // Write postpones the next ping, so pings go out only after pingInterval without a write. The
    // error code is not used.
    Write(PingRequest, errorCode);
}

bool TVORNMonClient::Write(const QByteArray& data, int& errorCode)
{
    const QString text = QString::fromUtf8(data);
    // The secret test runs on the whole plain text, before it is split into items.
    const bool secret = HoldsSecret(text);
    LogLine(ltDebug, "Write (VORNMon.Client)", "Write " + TLogMask::MaskSecrets(text));
    errorCode = 0;
    {
        std::lock_guard lock(m_StateLock);
        // A write counts as module traffic, so it postpones the next ping.
        m_NextTrySendPing = Now() + m_Timing.pingInterval;
    }
    if (!SendPacket(VORNMonMessage::DataItems(data), secret))
    {
        errorCode = 1;
        return false;
    }
    return true;
}

void TVORNMonClient::OnChunk(const QByteArray& chunk)
{
    qsizetype dropped = 0;
    const QList<QByteArray> messages = m_ProcessBuffer.Feed(chunk, dropped);
    // The splitter discards bytes that reach ReceiveCap without a message end.
    if (dropped > 0)
        LogLine(ltError, ReceiveSender, "No message end in " + QString::number(dropped) + " bytes; dropped");
    for (const QByteArray& message : messages)
    {
        ReceiveData(message);
        if (m_ConnectionStatus.load() == csDisconnceted)
            return; // the rest belonged to the connection that was just closed
    }
}

void TVORNMonClient::ReceiveData(const QByteArray& message)
{
    const QString text = QString::fromUtf8(message);
    // The REM text is decoded before validation only for the secret test, which also covers the
    // end of the previous text, so a secret split across two messages is still masked.
    const QString data = QString::fromUtf8(
        TBase64Encoder::DecodeBytes(VORNMonMessage::Value(VORNMonMessage::Items(text), "REM").toLatin1()));
    const bool secret = HoldsSecret(m_ReceivedTail + data);
    const QString logged = Logged(text, secret);
    LogLine(ltDebug, ReceiveSender, "Received = " + logged);

    VORNMonMessage::TMessage parsed;
    QString error;
    bool tagMismatch = false;
    if (!VORNMonMessage::Parse(message, m_Constants, parsed, error, &tagMismatch))
    {
        if (tagMismatch)
            LogLine(ltError, ReceiveSender, "CRC error (" + logged + ")");
        else
            LogLine(ltError, ReceiveSender, "Invalid message dropped: " + error);
        return;
    }

    bool hasStatus = false;
    const QString status = VORNMonMessage::Value(parsed.items, "STATUS", &hasStatus);
    // These answers end the connection whatever the current status.
    if (status == "INVALID SESSION")
        return Reconnect("Not authenticated, invalid session, reconnect..");
    if (status == "CRC ERROR")
        return Reconnect("Not authenticated, CRC error, reconnect..");
    if (status == "INVALID MESSAGE")
        return Reconnect("Invalid message, reconnect..");
    {
        // Once a session exists, every message must belong to it.
        std::unique_lock lock(m_StateLock);
        const bool otherSession =
            m_SessionIdentifier != VORNMonMessage::NoSession && parsed.session != m_SessionIdentifier;
        // Released before Reconnect, which locks m_StateLock itself; std::mutex is not recursive.
        lock.unlock();
        if (otherSession)
            return Reconnect("Invalid session, reconnect..");
    }
    if (hasStatus)
        HandleStatus(status, parsed.session);
    else
    {
        // Only data messages update the tail; the last 64 characters are kept.
        m_ReceivedTail = data.right(64);
        HandleData(parsed, logged);
    }
}

void TVORNMonClient::HandleStatus(const QString& status, const QString& tagSession)
{
    switch (m_ConnectionStatus.load())
    {
    case csWaitingForHandshake:
        if (status == "OK")
        {
            {
                std::lock_guard lock(m_StateLock);
                // The session in this answer's tag is the one every later message must carry.
                m_SessionIdentifier = tagSession;
            }
            SetStatus(csConnectedToServer);
            LogLine(ltInfo, ReceiveSender, "Authenticated, the new session ID is " + tagSession + ".");
        }
        else if (status == "UNAUTHORIZED" || status == "BLOCKED")
        {
            {
                std::lock_guard lock(m_StateLock);
                m_SessionIdentifier = VORNMonMessage::NoSession;
            }
            // The status is left as it is, so this connection sends no further handshake, life
            // signals or pings. Open clears the block.
            m_Blocked = true;
            LogLine(ltError, ReceiveSender, status == "BLOCKED" ? "Blocked." : "Not authenticated, unauthorized.");
        }
        return;
    case csConnectingToModule:
        if (status == "OK")
        {
            SetStatus(csWaitingForModule);
            LogLine(ltInfo, ReceiveSender, "Waiting for module..");
        }
        else if (status == "ACCESS DENIED")
        {
            // No retry time is set, so the link is not asked for again on this connection.
            m_Blocked = true;
            LogLine(ltError, ReceiveSender, "Module access denied.");
        }
        else if (status == "ALREADY CONNECTED")
            LogLine(ltInfo, ReceiveSender, "Kandros already connected.");
        else if (status == "DEVICE OFFLINE" || status == "BUSY")
        {
            const bool offline = status == "DEVICE OFFLINE";
            LogLine(ltError, ReceiveSender, offline ? "Module is offline." : "Module is busy.");
            {
                std::lock_guard lock(m_StateLock);
                // The text is stored before the counter rises, so a reader that sees the new count
                // also finds its text.
                m_FailureTextConst = offline ? "ModuleOffline" : "ModuleBusy";
                m_NextTryLink = Now() + m_Timing.linkRetryDelay;
            }
            m_ConnectionFailed = true;
            // The connector watches this count to report each answer once.
            ++m_ConnectionFailures;
        }
        return;
    case csWaitingForModule:
    case csConnectedToModule:
        if (status == "OK")
        {
            std::lock_guard lock(m_StateLock);
            // An OK in these states answers a life signal.
            m_UnansweredLifeSignals = 0;
            LogLine(ltDebug, ReceiveSender, "LifeSing answer received.");
        }
        return;
    default:
        LogLine(ltDebug, ReceiveSender, "Unhandled data = STATUS=" + status + "#");
        return;
    }
}

void TVORNMonClient::HandleData(const VORNMonMessage::TMessage& message, const QString& logged)
{
    const TConnectionStatus status = m_ConnectionStatus.load();
    const bool linkLost = VORNMonMessage::Value(message.items, "REMLINKLOST") == "1";
    if (status == csWaitingForModule && VORNMonMessage::Value(message.items, "REMDEVICEPRESENT") == "1")
    {
        {
            std::lock_guard lock(m_StateLock);
            // The first ping follows only after a full pingInterval in the linked state.
            m_NextTrySendPing = Now() + m_Timing.pingInterval;
        }
        SetStatus(csConnectedToModule);
        LogLine(ltInfo, ReceiveSender, "Module present.");
        return;
    }
    if ((status == csWaitingForModule || status == csConnectedToModule) && linkLost)
    {
        LogLine(ltError, ReceiveSender, "Module lost.");
        // An unrequested disconnect from csConnectedToModule delays the reconnect by
        // reconnectInterval.
        Disconnect();
        return;
    }
    bool hasData = false;
    const QString data = VORNMonMessage::Value(message.items, "REM", &hasData);
    // REM text is delivered only while linked. In every other state it is only logged.
    if (status == csConnectedToModule && hasData)
    {
        Deliver(TBase64Encoder::DecodeBytes(data.toLatin1()));
        return;
    }
    LogLine(ltDebug, ReceiveSender, "Unhandled data = " + logged);
}
