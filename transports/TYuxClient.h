#pragma once

#include "Common/TRelayConstants.h"
#include "transports/TTcpTransportClient.h"
#include "transports/TYuxPacket.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

// What a YUX link is opened with: the relay server, the program's own identifier and the module's
// identifier at the relay (24 bits each; the module's is the registry's group code followed by the
// module's three-digit relay identifier).
struct TYuxConfig
{
    QString ServerAddress;
    uint32_t ServerPort = 0;
    uint32_t OwnIdentifier = 0;
    uint32_t ModuleIdentifier = 0;
};

// Intervals of the YUX link. Failure: more whole seconds than the limit without an answer.
struct TYuxTiming
{
    TTcpClientTiming tcp;
    std::chrono::milliseconds reconnectDelay{1000};       // after the socket closed
    std::chrono::milliseconds authenticateInterval{3000}; // an unanswered authentication is repeated
    std::chrono::milliseconds testReportInterval{45000};  // a test report after this long without sending
    std::chrono::milliseconds moduleQueryInterval{3000};  // the module query until the module answers
    std::chrono::milliseconds moduleQueryAnswered{60000}; // ... and after it has answered
    std::chrono::seconds testFailureSeconds{13};
    std::chrono::seconds dataFailureSeconds{30};
};

// The client of the YUX relay: a thread that owns the TCP socket to the relay, authenticates with
// the relay's handshake and challenge, keeps the link alive with test reports, asks the module for
// its type until it answers and carries the module's link frames in encrypted data messages.
// Module bytes are handed to the connector only once the module has answered.
class TYuxClient : public TTcpTransportClient
{
public:
    static constexpr qsizetype DeliveryCap = 65536;
    static constexpr const char* ModuleQuery = "PROP => Version:HW_Description?\r\n";
    static constexpr const char* ModuleAnswer = "Version:HW_Description=";

    explicit TYuxClient(const TYuxConstants& constants = {}, const TYuxTiming& timing = {});
    ~TYuxClient() override;

    void Open(const TYuxConfig& config);
    // Ends the link; the loop closes the socket.
    void Close();
    // Connects again now rather than after the reconnect delay.
    void Resume();
    // Sends data for channel index as link frames; false (errorCode set) when not every byte went out.
    bool Write(uint16_t index, const QByteArray& data, int& errorCode);
    // Closes, stops the loop and waits a bounded time.
    void DoBeforeDestroy();

    bool Opened() const { return m_Opened.load(); }
    bool Authenticated() const { return m_Authenticated.load(); }
    // The module has answered the module query.
    bool IsConnected() const { return m_IsConnected.load(); }
    // Authenticated and answered in this opening: false from a Close until the loop has made a new
    // link.
    bool Linked() const
    {
        return m_Opened.load() && !m_CloseRequested.load() && m_Authenticated.load() && m_IsConnected.load();
    }
    bool Blocked() const { return m_Blocked.load(); }
    // True while a test report has waited more than 13 whole seconds or data more than 30.
    bool GetConnectionFailed();

protected:
    void Pass() override;
    void OnChunk(const QByteArray& chunk) override;

private:
    bool GetIsConnected();
    void Connect();
    void Disconnect();
    bool Authenticate();
    void SendAuthentication();
    void SendTestMessage(bool forced);
    void ConnectToModule();
    void HandleEvent(const YuxPacket::TEvent& event);
    void ReceiveMessage(const QByteArray& message);
    bool SendPackets(const QByteArray& packets, bool isData);
    uint8_t TakePacketCounter();
    QString Identifiers() const;

    const TYuxConstants m_Constants;
    const TYuxTiming m_Timing;

    std::atomic<bool> m_Opened{false};
    std::atomic<bool> m_CloseRequested{false};
    std::atomic<bool> m_Authenticated{false};
    std::atomic<bool> m_IsConnected{false};
    std::atomic<bool> m_Blocked{false};
    std::atomic<bool> m_FailureLogged{false};

    // Guards the configuration, the keys, the counters and the times.
    mutable std::mutex m_StateLock;
    TYuxConfig m_Config;
    YuxPacket::TKey m_UserKey{};
    uint8_t m_PackageCounter = 0;
    uint8_t m_WriteCounter = 1;
    TTime m_NextTryConnectServer{};
    TTime m_NextTryConnectServerModule{};
    TTime m_NextTryAuthenticate{};
    TTime m_NextTrySendTestMessage{};
    TTime m_LastTestReportSent{}; // oldest unanswered test report (epoch: none)
    TTime m_LastDataSent{};       // oldest unanswered data (epoch: none)

    // Touched only by the client thread.
    QAbstractSocket::SocketState m_SocketState = QAbstractSocket::UnconnectedState;
    YuxPacket::TScanner m_Scanner;
    QString m_ReceivedTail;            // end of the last message's text, for the secret check of the next
    bool m_TestReportAnswered = false; // since the socket connected
};
