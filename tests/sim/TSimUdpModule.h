#pragma once

#include "sim/TSimAnswerTable.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// How the simulated module misbehaves on its UDP link.
struct TSimUdpFaults
{
    bool silence = false;                    // no datagram is sent at all, key answers included
    bool wrongSizesBeforeAnswer = false;     // a 19-byte and a 2-byte datagram before every answer
    bool unsolicitedAfterTestReport = false; // right after a test report, an unsolicited text before its answer
    bool keyAnswerBeforeAnswer = false;      // the last key answer again before every answer
    bool otherAddressBeforeAnswer = false;   // a bogus answer from OtherAddress before every answer
    bool overlongLengthBeforeAnswer = false; // a bogus answer whose length field runs past its block
    bool splitAnswers = false;               // every answer in datagrams of SplitPiece bytes of text
};

// The simulated module behind a real UDP socket on loopback. It keeps its own key exchange and
// cipher (OpenSSL EVP directly): a key offer (1, 0, 16 bytes) is answered with a fresh session key
// encrypted with AES-128-CBC, zero IV, under the offered key; data datagrams (two lead bytes, then
// the encrypted block: two random bytes, length L low byte first, L text bytes, zero bytes to a
// multiple of 16) carry request lines ending in CR LF. Each request is answered from a table, in
// one datagram: the answer text, then CR LF "OK" CR LF, or CR LF "ERROR" CR LF for a request marked
// as failing or not in the table. "PROP => REM:STATE?" is answered "REM:STATE=0" unless set.
class TSimUdpModule
{
public:
    static constexpr const char* OtherAddress = "127.0.0.2";
    static constexpr const char* TestReportRequest = "PROP => REM:STATE?";
    // The texts the fault modes slip in; they must never reach a reader as an answer.
    static constexpr const char* BogusAnswer = "BOGUS\r\nOK\r\n";
    static constexpr const char* UnsolicitedText = "REM:EVENT=UNSOLICITED\r\nOK\r\n";
    static constexpr int SplitPiece = 7; // "REM:STA", "TE=0" CR LF "O", "K" CR LF

    // Binds the module's socket on address (port 0: any free port) and the other sender's socket.
    explicit TSimUdpModule(const QString& address = "127.0.0.1", uint16_t port = 0);
    ~TSimUdpModule();

    TSimUdpModule(const TSimUdpModule&) = delete;
    TSimUdpModule& operator=(const TSimUdpModule&) = delete;

    uint16_t Port() const { return m_Port.load(); }

    void SetAnswer(const QString& request, const QString& answer);
    void SetFailure(const QString& request);
    void SetFaults(const TSimUdpFaults& faults);
    // Answers every request but the test report in place of the table: the whole reply (answer and
    // terminator); an empty reply sends nothing. Runs on the module's thread, without its lock.
    void SetRequestHandler(std::function<QByteArray(const QString& request)> handler);

    // Sends to the client of the last key offer.
    void SendText(const QByteArray& text);             // one data datagram under the session key
    void SendBlock(const QByteArray& plainBlock);      // an already built block, encrypted as it is
    void SendRaw(const QByteArray& datagram);          // bytes as they are
    void SendRawFromOther(const QByteArray& datagram); // bytes as they are, from OtherAddress
    void SendTextFromOther(const QByteArray& text);    // a data datagram under the session key, from OtherAddress
    void RepeatKeyAnswer();

    // What arrived from the program.
    QStringList ReceivedRequests() const;
    std::vector<QByteArray> ReceivedDatagrams() const; // from the client, as they came
    std::vector<QByteArray> ReceivedBlocks() const;    // decrypted blocks of the data datagrams
    int KeyOffers() const;
    int Farewells() const;
    int TestReports() const;
    int HostErrors() const; // datagrams that break the format
    bool HasSession() const;
    QByteArray SessionKey() const;
    uint16_t ClientPort() const;

    // AES-128-CBC with a zero IV over whole blocks, no padding.
    static QByteArray Cipher(bool encrypt, const QByteArray& key, const QByteArray& data);
    // A block as the format wants it: two random bytes, L, text, zero padding.
    static QByteArray MakeBlock(const QByteArray& text);

private:
    struct TOutgoing
    {
        QByteArray datagram;
        bool fromOther = false;
    };

    void Run(const QString& address, uint16_t port);
    void OnDatagram(const QByteArray& datagram, const QHostAddress& sender, uint16_t senderPort);
    void HandleRequest(const QString& request);
    QByteArray DataDatagram(const QByteArray& plainBlock) const;    // under m_Lock
    void Queue(const QByteArray& datagram, bool fromOther = false); // under m_Lock
    void QueueAnswer(const QByteArray& answer);                     // under m_Lock; split by the fault

    std::thread m_Thread;
    std::atomic<bool> m_Stop{false};
    std::atomic<uint16_t> m_Port{0};
    std::atomic<bool> m_Ready{false};

    mutable std::mutex m_Lock;
    TSimUdpFaults m_Faults;
    std::function<QByteArray(const QString&)> m_RequestHandler;
    TSimAnswerTable m_Answers;
    std::deque<TOutgoing> m_Outgoing;
    QHostAddress m_ClientAddress;
    uint16_t m_ClientPort = 0;
    QByteArray m_SessionKey;
    QByteArray m_LastKeyAnswer;
    QByteArray m_DataLine;
    QStringList m_Requests;
    std::vector<QByteArray> m_Datagrams;
    std::vector<QByteArray> m_Blocks;
    int m_KeyOffers = 0;
    int m_Farewells = 0;
    int m_TestReports = 0;
    int m_HostErrors = 0;
};
