/*
 * Carries the module link over TCP to a relay. Pass connects, logs in, pings when idle, and tears
 * the socket down when Open or Close asks. OnChunk splits received bytes into frames, and
 * HandleFrame routes each by its channel prefix. Login is a chain of one command per reply, each
 * due within replyTimeout: SRID gets a session, SRDEVID gets two seeds, SRCAUTH answers them, then
 * CM and ST are opened. Open, Close and Resume only set flags and wake the loop. m_StateLock
 * guards the config, session, ping and reconnect times they share.
 */
#include "transports/TTCPClient.h"

#include "Common/ProgramVersion.h"
#include "Common/TApplicationManager.h"
#include "Common/TBase64Encoder.h"
#include "Common/TLogMask.h"
#include "Common/TLogger.h"
#include "connection/Types.h"

#include <QTime>

namespace
{
const QString ClientSender = QStringLiteral("TCP.Client");
const QString ExecuteSender = QStringLiteral("Execute (TCP.Client)");
const QString ConnectSender = QStringLiteral("Connect (TCP.Client)");
const QString AuthenticateSender = QStringLiteral("Authenticate (TCP.Client)");
const QString ReceiveSender = QStringLiteral("Receive (TCP.Client)");
const QString SendSender = QStringLiteral("Send (TCP.Client)");

// Write maps this index to the ST channel; DataChannelIndex maps to CM.
constexpr uint16_t StatusChannelIndex = 4;

QString DefaultVersion()
{
    // Used only when the constructor is given an empty version.
    if (g_ApplicationManager)
        return g_ApplicationManager->Full();
    return ProgramVersionText();
}

// A frame's text as it may be logged: the login answer and module secrets masked.
QString Logged(const QString& text)
{
    // The whole login answer is hidden, because it is computed from m_Constants.loginLiteral. For
    // example, "SRCAUTH=abc" logs as "SRCAUTH=" followed by the mask.
    if (text.startsWith("SRCAUTH="))
        return QString("SRCAUTH=") + TLogMask::Mask;
    return TLogMask::MaskSecrets(text);
}
} // namespace

TTCPClient::TTCPClient(const TApiRelayConstants& constants, const TTCPClientTiming& timing, const QString& version)
    : TTcpTransportClient(ClientSender, DeliveryCap, timing.tcp), m_Constants(constants), m_Timing(timing),
      m_ApplicationVersion(version.isEmpty() ? DefaultVersion() : version)
{
    LogLine(ltDebug, "Create (TCP.Client)", "Create..");
    Start();
    LogLine(ltDebug, "Create (TCP.Client)", "Created.");
}

TTCPClient::~TTCPClient()
{
    SetReceiving(false);
    StopAndJoin();
}

QString TTCPClient::SID() const
{
    std::lock_guard lock(m_StateLock);
    return m_SID;
}

void TTCPClient::Open(const TTCPConfig& config)
{
    const QString sender = "Open (TCP.Client)";
    LogLine(ltDebug, sender,
            "Address=" + config.ServerAddress + " Port=" + QString::number(config.ServerPort) +
                " Device=" + config.SimIdentifier + " Aut=true");
    QString refused;
    // The checks run in order, and only the first failure is logged: empty address, port outside
    // 1..65535, an identifier IsValidIdentifier refuses, or an address holding a frame marker.
    if (config.ServerAddress.trimmed().isEmpty())
        refused = "No relay address";
    else if (config.ServerPort < 1 || config.ServerPort > 65535)
        refused = "Port out of range 1..65535: " + QString::number(config.ServerPort);
    else if (!ApiRelayFrame::IsValidIdentifier(config.SimIdentifier))
        refused = "The device identifier is empty or holds a frame marker or \",\"";
    else if (config.ServerAddress.contains(QChar(ApiRelayFrame::Start)) ||
             config.ServerAddress.contains(QChar(ApiRelayFrame::End)))
        refused = "The relay address holds a frame marker";
    if (!refused.isEmpty())
    {
        // A refused Open still ends any current link and marks the connection failed.
        LogLine(ltError, sender, refused + "; not opened");
        SetReceiving(false);
        m_Opened = false;
        m_CloseRequested = true;
        m_ConnectionFailed = true;
        Wake();
        return;
    }
    {
        std::lock_guard lock(m_StateLock);
        m_Config = config;
        m_SID = NoSession;
        // A default time means no wait, so the new opening may connect on the next Pass.
        m_TryToConnectAt = {};
    }
    ClearDelivery();
    m_ConnectionFailed = false;
    m_RelayAnswered = false;
    // A link of an earlier opening ends first: the new one logs in with a new session.
    m_CloseRequested = true;
    m_Opened = true;
    SetReceiving(true);
    Wake();
}

void TTCPClient::Close()
{
    m_Opened = false;
    m_CloseRequested = true;
    SetReceiving(false);
    Wake();
}

void TTCPClient::SetReceiving(bool receiving)
{
    // exchange lets only a real change be logged, so repeated Close calls log once.
    if (m_Receiving.exchange(receiving) != receiving)
        LogLine(ltDebug, "DoReceive (TCP.Client)",
                receiving ? "Start receive data on TCP.." : "Stop receive data on TCP.");
}

void TTCPClient::Resume()
{
    {
        std::lock_guard lock(m_StateLock);
        // Clearing the reconnect time and the failure flag lets the next Pass connect without
        // waiting out reconnectInterval.
        m_TryToConnectAt = {};
    }
    m_ConnectionFailed = false;
    Wake();
}

void TTCPClient::DoBeforeDestroy()
{
    // A client whose loop never started has nothing to stop.
    if (!Started())
        return;
    Close();
    StopAndJoin();
}

void TTCPClient::ResetPing()
{
    std::lock_guard lock(m_StateLock);
    m_PingAt = Now() + m_Timing.pingInterval;
}

void TTCPClient::Pass()
{
    if (m_CloseRequested.load() || !m_Opened.load())
    {
        // Cleared only once the link is down, so Linked never sees the old link as this opening's.
        Disconnect();
        m_CloseRequested = false;
    }
    if (!m_Opened.load())
        return;
    if (!HasSocket())
    {
        // The socket is created on first need, after Open, and is reused by later connects.
        CreateSocket();
        LogLine(ltDebug, ExecuteSender, "Socket created.");
    }
    // WatchSocketState runs before the state is read, so a time-out or state change is acted on in
    // this same pass.
    WatchSocketState();
    const QAbstractSocket::SocketState state = SocketState();
    // A connect given up on is ended by the next attempt.
    if (state == QAbstractSocket::UnconnectedState || (state == QAbstractSocket::ConnectingState && m_ConnectGivenUp))
        Connect();
    if (!SocketConnected())
        return;
    // Replies move the login forward in LoginReply. Here it is only started, or failed when the
    // expected reply is overdue.
    if (m_LoginStep == lsNone)
        Authenticate();
    else if (m_LoginStep != lsDone && Now() >= m_ReplyDeadline)
    {
        LogLine(ltError, AuthenticateSender, "No answer from the relay in time");
        LoginFinished(false);
    }
    else if (m_LoginStep == lsDone)
    {
        bool due = false;
        {
            std::lock_guard lock(m_StateLock);
            due = Now() >= m_PingAt;
        }
        // A ping goes out only after pingInterval passes with no frame sent or received, since
        // SendFrame and OnChunk both push m_PingAt forward.
        if (due)
        {
            LogLine(ltDebug, ExecuteSender, "Ping..");
            SendFrame("SRPING=90");
        }
    }
}

void TTCPClient::WatchSocketState()
{
    const QAbstractSocket::SocketState state = SocketState();
    // A connect that outlasts connectTimeout is given up once: the failure is reported now, while
    // the socket keeps trying.
    if (state == QAbstractSocket::ConnectingState && !m_ConnectGivenUp &&
        Now() - m_ConnectStartedAt >= m_Timing.tcp.connectTimeout)
        GiveUpConnect();
    const QAbstractSocket::SocketState last = m_LastSocketState;
    if (state == last)
        return;
    LogLine(ltDebug, ExecuteSender, "Socket state changed to " + SocketStateName(state));
    m_LastSocketState = state;
    // A connection that completes after it was given up is not used; it is closed instead.
    if (state == QAbstractSocket::ConnectedState && m_ConnectGivenUp)
        return CloseLateConnect();
    if (state == QAbstractSocket::ConnectedState)
    {
        LogLine(ltInfo, ConnectSender, "Connected.");
        // A fresh connection starts with an empty frame buffer and the login from its first step.
        m_ReadBuffer.Reset();
        m_LoginStep = lsNone;
        ResetPing();
        return;
    }
    if (state != QAbstractSocket::UnconnectedState)
        return;
    // The kind of loss depends on the earlier state. A drop after login is a lost link and raises
    // no failure flag. A drop before login fails. An attempt that ended is reported as a time-out
    // or a plain failure.
    if (m_ConnectGivenUp)
        Disconnect(); // its failure was reported at the deadline
    else if (last == QAbstractSocket::ConnectedState && m_LoginStep == lsDone)
        LoseLink("Connection lost.");
    else if (last == QAbstractSocket::ConnectedState)
        Fail("Connection closed before the login completed.");
    else if (Now() - m_ConnectStartedAt >= m_Timing.tcp.connectTimeout)
        Fail("Connection timed out.");
    else
        Fail("Connection failed.");
}

void TTCPClient::Connect()
{
    QString address;
    uint16_t port = 0;
    {
        const TTime now = Now();
        std::lock_guard lock(m_StateLock);
        // Rate limit: with reconnectInterval 5 s, an attempt at t=0 holds off further attempts
        // until t=5 s; an unset time lets the attempt through.
        if (m_TryToConnectAt != TTime{} && now < m_TryToConnectAt)
            return;
        m_TryToConnectAt = now + m_Timing.reconnectInterval;
        address = m_Config.ServerAddress;
        port = static_cast<uint16_t>(m_Config.ServerPort); // checked by Open
    }
    if (m_ConnectGivenUp)
        LogLine(ltDebug, ConnectSender, "The connect given up on is ended.");
    LogLine(ltInfo, ConnectSender, "Connecting.. " + address + ":" + QString::number(port));
    m_ConnectGivenUp = false;
    m_ConnectStartedAt = Now();
    ConnectSocket(address, port);
    // Recording the state now means WatchSocketState reports only later changes. A socket already
    // unconnected fails the attempt here.
    m_LastSocketState = SocketState();
    if (m_LastSocketState == QAbstractSocket::UnconnectedState)
        Fail("Connection failed.");
}

void TTCPClient::GiveUpConnect()
{
    // The socket is left connecting. The next Connect ends it, and a late success is closed by
    // CloseLateConnect.
    m_ConnectGivenUp = true;
    LogFailure("Connection timed out.");
    m_ConnectionFailed = true;
}

void TTCPClient::CloseLateConnect()
{
    LogLine(ltInfo, ExecuteSender, "Disconnecting..");
    // Nothing was asked of the relay on this connection; the channels are closed all the same, so
    // the relay keeps none open for it.
    SendFrame("SRCLOSE=CM");
    SendFrame("SRCLOSE=ST");
    Disconnect();
}

void TTCPClient::Disconnect()
{
    // Resets every per-connection field, so the next connection logs in afresh. m_ConnectGivenUp
    // is cleared so a new attempt is not taken for the abandoned one.
    DropQueued();
    if (CloseSocket())
        LogLine(ltDebug, "ResetSocket (TCP.Client)", "Reset..");
    m_LastSocketState = SocketState();
    m_ReadBuffer.Reset();
    m_LoginStep = lsNone;
    m_IsAuthenticated = false;
    m_ConnectGivenUp = false;
}

void TTCPClient::LoseLink(const QString& reason)
{
    LogLine(ltError, ConnectSender, reason);
    // Made again only after the reconnect interval (or when the connection is opened again), so
    // whoever watches the connection sees it go.
    {
        std::lock_guard lock(m_StateLock);
        m_TryToConnectAt = Now() + m_Timing.reconnectInterval;
    }
    Disconnect();
}

void TTCPClient::Fail(const QString& reason)
{
    // Unlike LoseLink, Fail keeps the reconnect time that Connect set and raises
    // m_ConnectionFailed.
    LogFailure(reason);
    Disconnect();
    m_ConnectionFailed = true;
}

void TTCPClient::LogFailure(const QString& reason)
{
    LogLine(ltError, ConnectSender,
            reason + " Next attempt in " + QString::number(m_Timing.reconnectInterval.count() / 1000.0) + " s.");
}

void TTCPClient::Authenticate()
{
    LogLine(ltDebug, AuthenticateSender, "Authenticate..");
    QString sid;
    {
        std::lock_guard lock(m_StateLock);
        sid = m_SID;
    }
    // After Open the session sent is NoSession; the reply is expected within replyTimeout.
    SendCommand(lsIdentity, "SRID=CLIENT," + sid + ",Quarl4,V" + m_ApplicationVersion);
}

void TTCPClient::SendCommand(TLoginStep step, const QString& command)
{
    // The step is set before sending so the reply is matched to it; a failed send fails the login
    // at once.
    m_LoginStep = step;
    m_ReplyDeadline = Now() + m_Timing.replyTimeout;
    if (!SendFrame(command))
        LoginFinished(false);
}

void TTCPClient::LoginReply(const QString& text)
{
    m_RelayAnswered = true;
    switch (m_LoginStep)
    {
    case lsIdentity: {
        const qsizetype at = text.indexOf("SRSID=");
        // The session is the 8 characters after "SRSID=". For example, "SRSID=AB12CD34" gives
        // AB12CD34. Fewer characters, or a value IsValidIdentifier refuses, fails the login.
        const QString sid = at < 0 ? QString() : text.mid(at + 6, 8);
        if (sid.size() != 8 || !ApiRelayFrame::IsValidIdentifier(sid))
        {
            LogLine(ltError, AuthenticateSender, "No session in the answer: " + text);
            return LoginFinished(false);
        }
        QString device;
        {
            std::lock_guard lock(m_StateLock);
            m_SID = sid;
            device = m_Config.SimIdentifier;
        }
        return SendCommand(lsDevice, "SRDEVID=" + device);
    }
    case lsDevice: {
        const qsizetype at = text.indexOf('=');
        // Seeds follow the first '=': 8 characters, one separator, 8 more. With '=' at 10, the
        // text needs 28 characters; seed 1 is at 11..18 and seed 2 at 20..27.
        if (!text.contains("DEVSEED") || at < 0 || text.size() < at + 18)
        {
            LogLine(ltError, AuthenticateSender, "No seeds in the answer: " + text);
            return LoginFinished(false);
        }
        m_Seed1 = text.mid(at + 1, 8);
        m_Seed2 = text.mid(at + 10, 8);
        // The answer is MD5 of (MD5 of literal ":" seed 1) ":" seed 2.
        const QString answer =
            THasherMD5::HashMD5(THasherMD5::HashMD5(m_Constants.loginLiteral + ":" + m_Seed1) + ":" + m_Seed2);
        return SendCommand(lsAnswer, "SRCAUTH=" + answer);
    }
    case lsAnswer:
        if (!text.contains("STATUS=0"))
        {
            LogLine(ltError, AuthenticateSender, "Answer refused: " + text);
            return LoginFinished(false);
        }
        return SendCommand(lsOpenCM, "SROPENECHO=CM");
    case lsOpenCM:
        if (!text.contains("STATUS=0"))
        {
            LogLine(ltError, AuthenticateSender, "Authetication failed. CM open failed. (SROPENECHO=CM)");
            return LoginFinished(false);
        }
        LogLine(ltDebug, AuthenticateSender, "CM opened.");
        return SendCommand(lsOpenST, "SROPEN=ST");
    case lsOpenST:
        if (!text.contains("STATUS=0"))
        {
            LogLine(ltError, AuthenticateSender, "ST open failed. (SROPEN=ST)");
            return LoginFinished(false);
        }
        LogLine(ltDebug, AuthenticateSender, "ST opened.");
        return LoginFinished(true);
    // A reply with no step pending is only logged.
    case lsNone:
    case lsDone:
        LogLine(ltDebug, ReceiveSender, "Relay answer without a request: " + Logged(text));
        return;
    }
}

void TTCPClient::LoginFinished(bool result)
{
    LogLine(result ? ltInfo : ltError, AuthenticateSender, QString("Result = ") + (result ? "true" : "false"));
    if (!result)
        return Fail("Login failed.");
    m_LoginStep = lsDone;
    ClearDelivery();
    // A successful login clears any earlier failure, and the client counts as authenticated.
    m_ConnectionFailed = false;
    m_IsAuthenticated = true;
}

bool TTCPClient::SendFrame(const QString& text)
{
    LogLine(ltDebug, SendSender, "Send = " + Logged(text));
    const bool sent = Send(ApiRelayFrame::Build(text));
    std::lock_guard lock(m_StateLock);
    // Every send, successful or not, pushes the next ping back.
    m_PingAt = Now() + m_Timing.pingInterval;
    return sent;
}

bool TTCPClient::Write(uint16_t index, const QByteArray& data)
{
    const QString sender = "Write (TCP.Client)";
    QString channel;
    if (index == DataChannelIndex)
        channel = "CM";
    else if (index == StatusChannelIndex)
        channel = "ST";
    else
    {
        LogLine(ltError, sender, "No relay channel for index " + QString::number(index));
        return false;
    }
    if (!ApiRelayFrame::IsFrameable(data))
    {
        LogLine(ltError, sender, "The data holds a frame marker; not sent");
        return false;
    }
    // Nothing is sent unless Linked() reports a usable link.
    if (!Linked())
        return false;
    if (channel == "CM")
    {
        // The next answer belongs to this request: what is still waiting is stale.
        QByteArray stale;
        if (Read(stale))
            LogLine(ltError, sender,
                    "Warning! Clear buffer before send. (Content = " + Logged(QString::fromUtf8(stale)) + ")");
    }
    // The frame text is the channel name followed by the data. For example, DataChannelIndex with
    // "X" sends "CMX".
    return SendFrame(channel + QString::fromUtf8(data));
}

void TTCPClient::OnChunk(const QByteArray& chunk)
{
    // Any received data counts as activity and pushes the next ping back.
    ResetPing();
    qsizetype dropped = 0;
    const QList<QByteArray> frames = m_ReadBuffer.Feed(chunk, dropped);
    if (dropped > 0)
        LogLine(ltError, ReceiveSender, QString::number(dropped) + " bytes outside frames dropped");
    for (const QByteArray& frame : frames)
    {
        HandleFrame(frame);
        // A frame may close the connection, and then the remaining frames are not handled.
        if (!SocketConnected())
            return; // the rest belonged to the connection that was just closed
    }
}

void TTCPClient::HandleFrame(const QByteArray& frame)
{
    const QString text = QString::fromUtf8(frame);
    const QString channel = text.left(ApiRelayFrame::ChannelLength);
    // A failed echo open or a nonzero SRSTATUS ends the link. After login it counts as a lost
    // link; before login, as a failed login.
    if (text.contains("SROPENECHO=FAILED") || (text.contains("SRSTATUS=") && !text.contains("SRSTATUS=0")))
    {
        LogLine(ltError, ReceiveSender, "Connection or authentication failed. Buffer = " + Logged(text));
        if (m_LoginStep == lsDone)
            return LoseLink("The relay closed the link.");
        return LoginFinished(false);
    }
    if (channel == "CM")
    {
        LogLine(ltDebug, ReceiveSender, "CM data = " + Logged(text));
        // CM data is delivered only once login is done.
        if (m_LoginStep != lsDone)
            return LogLine(ltError, ReceiveSender, "Module data before the login completed; dropped");
        // The relay's acknowledgement of a write carries nothing for the module's reader.
        if (!text.contains("CMOK"))
            Deliver(frame.mid(ApiRelayFrame::ChannelLength));
        return;
    }
    if (channel == "SR")
    {
        // Ping replies arrive on SR and need nothing. Every other SR frame is passed to
        // LoginReply.
        if (text.contains("SRPING="))
            return;
        LogLine(ltDebug, ReceiveSender, "SR data = " + Logged(text));
        return LoginReply(text);
    }
    if (channel == "ST")
        return LogLine(ltDebug, ReceiveSender, "ST data = " + Logged(text) + " (no reader; dropped)");
    // Frames whose prefix is none of CM, SR or ST are dropped.
    LogLine(ltError, ReceiveSender, "Frame of no channel dropped: " + Logged(text));
}
