#pragma once

#include "connection/Types.h"
#include "platform/TThread.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QUdpSocket;

// Intervals of the direct UDP link. The clock is the time source of every interval and of the
// failure test; a test may hand in a clock it can move forward.
struct TUDPTiming
{
    using TClock = std::function<std::chrono::steady_clock::time_point()>;

    std::chrono::milliseconds testReportInterval{15000};   // a test report goes out after this long without sending
    std::chrono::milliseconds authenticateInterval{30000}; // an unanswered key offer is repeated after this long
    std::chrono::seconds failureSeconds{20};       // failure when more whole seconds than this pass without an answer
    std::chrono::milliseconds readTimeout{100};    // longest wait of one pass of the client loop
    std::chrono::milliseconds bindRetrySleep{500}; // pause after no port of the range could be bound
    std::chrono::milliseconds stopWait{3000};      // DoBeforeDestroy waits at most this long for the loop
    // After the loop has handed a received text on, it watches this long for the next text to send
    // before it sleeps: the reader of an answer writes its next request within it, and the request
    // then goes out without a wake-up.
    std::chrono::microseconds handOverSpin{200};
    TClock clock; // empty: the steady clock
};

// What the direct UDP link is opened with: the module's IP address.
struct TUDPConfig
{
    QString ModuleIpAddress;
};

// Where the module listens and which local ports the client binds.
struct TUDPSettings
{
    uint16_t modulePort = 6789;
    uint16_t localPortBase = 15000; // the local port is drawn once from base .. base + count - 1
    uint16_t localPortCount = 1000;
    // Datagrams are accepted only from the module's address; with this set also only from its port
    // (off by default: address translation on the way may change the port).
    bool checkSourcePort = false;
};

// The client of the direct UDP link: a thread that owns one UDP socket bound to a local port. It
// runs the key exchange (a random key in clear, the session key back encrypted under it), carries
// module texts in AES-128-CBC data datagrams, sends a test report after a quiet interval and says
// farewell when closed. Received texts queue in a locked list for the connector.
//
// Datagrams: key offer/answer 1, 0, 16 key bytes; farewell 2, 0, 16 random bytes; data: two lead
// bytes 5..254, then the encrypted block: two random bytes, the text length L (16-bit, low byte
// first), the UTF-8 text, zero bytes up to a multiple of 16.
class TUDPClient : public TThread
{
public:
    static constexpr int KeySize = 16;
    static constexpr int KeyDatagramSize = 2 + KeySize;
    static constexpr uint8_t KeyMarker = 1;
    static constexpr uint8_t FarewellMarker = 2;
    static constexpr uint8_t LeadByteMin = 5;
    static constexpr uint8_t LeadByteMax = 254;
    static constexpr const char* TestReportRequest = "PROP => REM:STATE?\r\n";
    static constexpr const char* TestReportAnswer = "REM:STATE=";

    explicit TUDPClient(const TUDPSettings& settings = {}, const TUDPTiming& timing = {});
    ~TUDPClient() override;

    void Open(const TUDPConfig& connectorConfig);
    // Ends the session: the loop says farewell and forgets the session key.
    void Close();
    // Sends one text as a data datagram; isValidData counts it as data that awaits an answer.
    // Always true; errors are logged.
    bool Write(const QByteArray& data, bool isValidData);
    // Takes the oldest received text; false when there is none.
    bool Read(QString& data);
    // Waits at most timeout for a received text.
    void WaitForPacket(std::chrono::milliseconds timeout);
    // Where received texts go, on the client's thread, in place of the buffer that Read takes them
    // from (empty: the buffer). The connector hands them to its channel at once, so an answer does
    // not wait for the connector's thread to wake. Once it returns, the receiver before is not
    // running and is not called again.
    void SetReceiver(std::function<void(const QString&)> receiver);
    // Closes, stops the loop (it says farewell first) and waits a bounded time.
    void DoBeforeDestroy();

    bool IsAuthenticated() const { return m_Authenticated.load(); }
    bool Blocked() const { return m_Blocked.load(); }
    bool Opened() const { return m_Opened.load(); }
    // True when a test report or data has waited more than the failure limit for an answer.
    bool GetConnectionFailed();
    // The local port the socket is (or will be) bound to.
    uint16_t LocalPort() const { return m_LocalPort.load(); }

    // Checks the size of a data datagram, decrypts its block under key (16 bytes) and takes the text
    // whose length the block gives; false with the reason when the datagram is malformed.
    static bool UnpackDataDatagram(const QByteArray& datagram, const QByteArray& key, QByteArray& text, QString& error);

protected:
    void Execute() override;
    void WakeForStop() override { Wake(); }

private:
    using TTime = std::chrono::steady_clock::time_point;

    TTime Now() const;
    void Wake();
    bool Activate();
    bool Authenticate();
    void SendTestMessage();
    void Disconnect();
    void SendQueued();
    void SendOnSocket(const QByteArray& datagram);
    void WaitForDatagrams(std::chrono::milliseconds timeout);
    void OnUdpRead(const QByteArray& datagram, const QHostAddress& sender, uint16_t senderPort);
    void HandleText(const QString& text);
    // While a test report awaits its answer: takes the pieces of that answer out of text (joined
    // across datagrams, as the channel joins an answer) and appends to deliver what is not part of
    // it. Under m_StateLock.
    void TakeTestReportAnswer(const QString& text, QStringList& deliver);
    void ForgetTestReportAnswer(); // under m_StateLock
    QByteArray BuildDataDatagram(const QByteArray& data);

    const TUDPSettings m_Settings;
    const TUDPTiming m_Timing;
    int m_WakeHandle = -1; // eventfd that wakes the loop for queued datagrams and stop requests
    // Wake: something for the loop (a datagram queued, an open, a close, a stop) since its last wait
    // ended. Sleeping: the loop waits on the wake handle, so Wake must signal it; otherwise the loop
    // sees m_Wake before it next sleeps (both sequentially consistent: one of the two sides always
    // sees the other's store).
    std::atomic<bool> m_Wake{false};
    std::atomic<bool> m_Sleeping{false};
    bool m_SpinForSend = false; // the loop has handed a text on; on the client thread only

    std::atomic<bool> m_Opened{false};
    std::atomic<bool> m_CloseRequested{false};
    std::atomic<bool> m_Authenticated{false};
    std::atomic<bool> m_Blocked{false}; // never set by this transport
    std::atomic<uint16_t> m_LocalPort{0};

    // Touched only by the client thread.
    std::unique_ptr<QUdpSocket> m_UdpServer;
    QHostAddress m_ModuleAddress;
    QByteArray m_ReceiveBuffer; // one datagram at a time is read into it

    // Guards the configuration, the key, the times and the send queue.
    mutable std::mutex m_StateLock;
    TUDPConfig m_ConnectorConfig;
    std::array<uint8_t, KeySize> m_AuthenticationKey{};
    TTime m_NextTryAuthenticate{};
    TTime m_NextTrySendTestMessage{};
    TTime m_LastTestReportSent{};       // oldest unanswered test report (epoch: none)
    TTime m_LastDataSent{};             // oldest unanswered data (epoch: none)
    bool m_TestReportAnswerDue = false; // a test report's answer has not come whole yet
    QString m_TestReportAnswer;         // the pieces of that answer so far
    std::deque<QByteArray> m_SendQueue;

    std::mutex m_PacketCriticalSection;
    std::condition_variable m_PacketArrived;
    QStringList m_PacketBuffer;
    // Held while the receiver runs, so that once SetReceiver returns the old one is not running.
    std::mutex m_ReceiverLock;
    std::function<void(const QString&)> m_Receiver;
};
