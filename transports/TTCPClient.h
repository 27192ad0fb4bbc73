#pragma once

#include "Common/TRelayConstants.h"
#include "transports/TApiRelayFrame.h"
#include "transports/TTcpTransportClient.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

// What an API relay link is opened with: the relay server and the module's identifier at the relay.
struct TTCPConfig
{
    QString ServerAddress;
    uint32_t ServerPort = 0; // 1..65535; anything else is refused
    QString SimIdentifier;
};

struct TTCPClientTiming
{
    TTcpClientTiming tcp{{}, std::chrono::milliseconds(3000)}; // a connect is given up after 3 s
    std::chrono::milliseconds reconnectInterval{5000};         // connects start at most this often
    std::chrono::milliseconds replyTimeout{30000};             // for each answer of the login
    std::chrono::milliseconds pingInterval{60000};             // a ping after this long without traffic
};

// The client of the API relay: a thread that owns the TCP socket to the relay and is its only
// reader. It connects while open (again every 5 s until it gets through), logs in on the relay's
// "SR" channel (identity, device, seed answer, then opening "CM" and "ST"), pings the relay after a
// minute without traffic, and carries the module's text on "CM". Received frames are cut from one
// buffer that keeps a frame's start for the next read. "ST" items have no reader and are dropped.
// A connect still in progress after its deadline is reported as failed but left running until the
// next attempt; should it complete meanwhile, the relay is asked to close "CM" and "ST" on it and
// the socket is closed.
class TTCPClient : public TTcpTransportClient
{
public:
    static constexpr qsizetype DeliveryCap = 65536;
    static constexpr qsizetype FrameCap = 65536;
    static constexpr const char* NoSession = "00000000";

    // version: the program's full version text (empty: the application manager's).
    explicit TTCPClient(const TApiRelayConstants& constants = {}, const TTCPClientTiming& timing = {},
                        const QString& version = {});
    ~TTCPClient() override;

    // Opens with a new session; a configuration that cannot be used is refused with a log line and
    // reported as a failed connection.
    void Open(const TTCPConfig& config);
    void Close();
    // Connects now rather than at the next 5 s step.
    void Resume();
    // Sends data on "CM" (index 6) or "ST" (index 4); false when not logged in, when the data holds a
    // frame marker or when not every byte went out.
    bool Write(uint16_t index, const QByteArray& data);
    void DoBeforeDestroy();

    bool Opened() const { return m_Opened.load(); }
    // Logged in in this opening: false from a Close until the loop has logged in again.
    bool Linked() const { return m_Opened.load() && !m_CloseRequested.load() && m_IsAuthenticated.load(); }
    // The last connect or login failed, or the configuration was refused; cleared by an Open, a
    // Resume and a completed login, not by reading.
    bool ConnectionFailed() const { return m_ConnectionFailed.load(); }
    QString SID() const;
    // The relay has answered the login in this opening (whatever the answer).
    bool RelayAnswered() const { return m_RelayAnswered.load(); }

protected:
    void Pass() override;
    void OnChunk(const QByteArray& chunk) override;
    bool EndsConnectAtTimeout() const override { return false; }

private:
    enum TLoginStep
    {
        lsNone,
        lsIdentity,
        lsDevice,
        lsAnswer,
        lsOpenCM,
        lsOpenST,
        lsDone
    };

    void WatchSocketState();
    void Connect();
    // The connect has passed its deadline: reported as failed, left to complete or fail.
    void GiveUpConnect();
    // A connect given up on has completed: the relay is asked to close the channels, then the socket.
    void CloseLateConnect();
    void Disconnect();
    // A logged-in connection that went away.
    void LoseLink(const QString& reason);
    // A connection that ended before the login completed: the next attempt follows at its time.
    void Fail(const QString& reason);
    void LogFailure(const QString& reason);
    // Logs when the receiving of an opening starts or stops.
    void SetReceiving(bool receiving);
    void Authenticate();
    void SendCommand(TLoginStep step, const QString& command);
    void LoginReply(const QString& text);
    void LoginFinished(bool result);
    bool SendFrame(const QString& text);
    void HandleFrame(const QByteArray& frame);
    void ResetPing();

    const TApiRelayConstants m_Constants;
    const TTCPClientTiming m_Timing;
    const QString m_ApplicationVersion;

    std::atomic<bool> m_Opened{false};
    std::atomic<bool> m_CloseRequested{false};
    std::atomic<bool> m_IsAuthenticated{false};
    std::atomic<bool> m_ConnectionFailed{false};
    std::atomic<bool> m_Receiving{false};
    std::atomic<bool> m_RelayAnswered{false};

    // Guards the configuration, the session and the times.
    mutable std::mutex m_StateLock;
    TTCPConfig m_Config;
    QString m_SID = NoSession;
    TTime m_TryToConnectAt{};
    TTime m_PingAt{};

    // Touched only by the client thread.
    QAbstractSocket::SocketState m_LastSocketState = QAbstractSocket::UnconnectedState;
    TTime m_ConnectStartedAt{};
    bool m_ConnectGivenUp = false; // the connect in progress is past its deadline
    TLoginStep m_LoginStep = lsNone;
    TTime m_ReplyDeadline{};
    QString m_Seed1;
    QString m_Seed2;
    ApiRelayFrame::TSplitter m_ReadBuffer{FrameCap};
};
