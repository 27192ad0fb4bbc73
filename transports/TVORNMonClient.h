#pragma once

#include "Common/TRelayConstants.h"
#include "transports/TTcpTransportClient.h"
#include "transports/TVORNMonMessage.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

// What a VORNMon link is opened with: the relay server, the program's partner and group
// identifiers, the PC's MAC address (empty: the first network interface's) and the module's.
struct TVORNMonConfig
{
    QString ServerAddress;
    uint32_t ServerPort = 0;
    QString PartnerIdentifier;
    QString GroupIdentifier;
    QString OwnMacAddress;
    QString ModuleMacAddress;
};

struct TVORNMonTiming
{
    TTcpClientTiming tcp;
    std::chrono::milliseconds reconnectInterval{10000};  // socket connects at most this often
    std::chrono::milliseconds lifeSignalInterval{45000}; // a life signal after this long without sending
    std::chrono::milliseconds pingInterval{30000};       // a module ping after this long without a write
    std::chrono::milliseconds linkRetryDelay{10000};     // link request again after "offline" or "busy"
    int lifeSignalMisses = 2; // the link fails when a life signal is due and this many went unanswered
};

enum TConnectionStatus
{
    csDisconnceted,
    csConnectingToServer,
    csWaitingForHandshake,
    csConnectedToServer,
    csConnectingToModule,
    csWaitingForModule,
    csConnectedToModule,
    csDisconnecting
};

// The client of the VORNMon relay: a thread that owns the TCP socket to the relay, logs in with the
// handshake items, asks the relay to link to the module, keeps the link alive with life signals and
// module pings, and carries the module's text in Base64 REM items. Every message carries a tag
// over its checksum, counter and session; messages with a wrong tag or of another session are
// dropped.
class TVORNMonClient : public TTcpTransportClient
{
public:
    static constexpr qsizetype DeliveryCap = 65536;
    static constexpr qsizetype ReceiveCap = 65536; // received bytes without a message end
    static constexpr const char* PingRequest = "PROP => Version:HW_Description?\r\n";

    // kandrosVersion: the program's major version (empty: the application manager's).
    explicit TVORNMonClient(const TVORNMonConstants& constants = {}, const TVORNMonTiming& timing = {},
                            const QString& kandrosVersion = {});
    ~TVORNMonClient() override;

    void Open(const TVORNMonConfig& config);
    void Close();
    // Makes a new link now rather than after the reconnect interval.
    void Resume();
    // Sends module text as REM messages; false (errorCode set) when not every byte went out.
    bool Write(const QByteArray& data, int& errorCode);
    void DoBeforeDestroy();

    bool Opened() const { return m_Opened.load(); }
    // Linked to the module in this opening: false from a Close until the loop has made a new link.
    bool Linked() const
    {
        return m_Opened.load() && !m_CloseRequested.load() && m_ConnectionStatus.load() == csConnectedToModule;
    }
    TConnectionStatus ConnectionStatus() const { return m_ConnectionStatus.load(); }
    static QString ConnectionStatusName(TConnectionStatus status);
    bool Blocked() const { return m_Blocked.load(); }
    // The module is offline or busy (not cleared by reading; cleared when the link is asked again).
    bool ConnectionFailed() const { return m_ConnectionFailed.load(); }
    // Counts the offline and busy answers; the text constant names the last one.
    int ConnectionFailures() const { return m_ConnectionFailures.load(); }
    QString ConnectionFailureTextConst() const;
    QString SessionIdentifier() const;

protected:
    void Pass() override;
    void OnChunk(const QByteArray& chunk) override;

private:
    void WatchSocketState();
    void Connect();
    // requested: the link was closed, not lost.
    void Disconnect(bool requested = false);
    void Reconnect(const QString& reason);
    void SetStatus(TConnectionStatus status);
    void SendAuthentication();
    void SendLinkRequest();
    void SendTestMessage();
    void SendPing();
    bool SendPacket(const QList<QString>& items, bool secret);
    void ReceiveData(const QByteArray& message);
    void HandleStatus(const QString& status, const QString& tagSession);
    void HandleData(const VORNMonMessage::TMessage& message, const QString& logged);
    QString Logged(const QString& message, bool secret) const;

    const TVORNMonConstants m_Constants;
    const TVORNMonTiming m_Timing;
    const QString m_DefaultMacAddress;
    const QString m_KandrosVersion;

    std::atomic<bool> m_Opened{false};
    std::atomic<bool> m_CloseRequested{false};
    std::atomic<bool> m_Blocked{false};
    std::atomic<bool> m_ConnectionFailed{false};
    std::atomic<int> m_ConnectionFailures{0};
    std::atomic<TConnectionStatus> m_ConnectionStatus{csDisconnceted};

    // Guards the configuration, the session, the counter and the times.
    mutable std::mutex m_StateLock;
    TVORNMonConfig m_Config;
    QString m_SessionIdentifier = VORNMonMessage::NoSession;
    QString m_FailureTextConst;
    uint16_t m_PackageCounter = 0;
    TTime m_NextTrySendTestMessage{};
    TTime m_NextTryConnectSocket{};
    TTime m_NextTrySendPing{};
    TTime m_NextTryLink{};
    int m_UnansweredLifeSignals = 0;

    // Touched only by the client thread.
    QAbstractSocket::SocketState m_SocketState = QAbstractSocket::UnconnectedState;
    VORNMonMessage::TSplitter m_ProcessBuffer{ReceiveCap};
    QString m_ReceivedTail; // end of the last received module text, for the secret check of the next
};
