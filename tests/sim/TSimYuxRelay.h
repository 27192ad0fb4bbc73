#pragma once

#include "sim/SimLinkFrame.h"
#include "sim/TSimRequestLines.h"
#include "sim/TSimTcpServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// The values a YUX relay service fixes, as the test sets them (the program gets the same values
// through its settings).
struct TSimYuxKeys
{
    QByteArray handshakeKey;   // 16 bytes
    uint8_t handshakeByte = 0; // byte 9 of the authentication request
    QByteArray handshakeBytes; // 4 bytes: bytes 10-13
    bool checkBySum = false;   // check byte: start + bytes (else start XOR bytes)
    uint8_t checkStart = 0;
    QByteArray testReportBytes; // 3 bytes: bytes 9-11 of a test report
    QByteArray challengeOrder;  // 6 indexes: answer byte i is challenge byte order[i]
};

// A YUX relay with one module behind it, on loopback TCP, written from the packet tables on its own
// (OpenSSL EVP directly, its own window and reassembly): it checks the authentication request,
// sends a challenge and checks the answer, answers test reports, and carries the module's link
// frames in data messages both ways. Requests (CR LF ended, on channel 6) go to a request handler;
// its reply goes back as link frames on channel 6 in long messages.
class TSimYuxRelay : public TSimTcpServer
{
public:
    static constexpr uint8_t BlockedReason = 0xFE;

    TSimYuxRelay(const TSimYuxKeys& keys, uint32_t moduleIdentifier);
    ~TSimYuxRelay() override;

    void SetRequestHandler(std::function<QByteArray(const QString& request)> handler);
    // The relay answers the next authentication requests with "blocked" while set.
    void SetRefuseLogin(bool refuse);
    // Sends "blocked" now.
    void SendBlocked();
    // Test reports are left without an answer while set.
    void SetSilentTestReports(bool silent);

    // What arrived from the program.
    QStringList Requests() const;
    int Authentications() const;
    int GoodChallengeAnswers() const;
    int BadChallengeAnswers() const;
    int TestReports() const;
    int BadHandshakes() const;
    int WrongIdentifiers() const;
    uint32_t ClientIdentifier() const;
    std::vector<int> MessageLengths() const; // declared lengths of the data messages, in order
    int ShortMessages() const;               // "." messages from the program
    std::vector<QByteArray> DecryptedBlocks() const;

    // The encoder of the relay's own side, for golden packets: AES-128-ECB of one block.
    static QByteArray Ecb(bool encrypt, const QByteArray& key, const QByteArray& block);
    // "{" + encrypted block + "}".
    static QByteArray Packet(const QByteArray& key, const QByteArray& block);
    // [ type counter sender(3) receiver(3) payload(6) ].
    static QByteArray Block(uint8_t type, uint8_t counter, uint32_t sender, uint32_t receiver,
                            const QByteArray& payload);
    static QByteArray SessionKey(const QByteArray& handshakeKey, uint32_t own);

protected:
    void OnBytes(const QByteArray& bytes) override;
    void OnConnected() override;

private:
    // Under m_Lock; module text for the requests goes to moduleText.
    void HandleBlock(const QByteArray& block, QByteArray& moduleText);
    void TakeModuleBytes(const QByteArray& bytes, QByteArray& moduleText);
    void SendToClient(uint8_t type, const QByteArray& payload);
    void SendModuleReply(const QByteArray& reply);
    uint8_t NextCounter();

    const TSimYuxKeys m_Keys;
    const uint32_t m_Module;

    TSimRequestLines m_Lines;

    mutable std::mutex m_Lock;
    bool m_RefuseLogin = false;
    bool m_SilentTestReports = false;
    QByteArray m_Pending; // bytes from the client not scanned yet
    QByteArray m_SessionKey;
    uint32_t m_Client = 0;
    QByteArray m_Challenge;
    bool m_Authenticated = false;
    bool m_TestReportWaiting = false;
    uint8_t m_Counter = 0;
    uint8_t m_FrameCounter = 1;
    int m_Declared = -1; // declared length of the message being joined (-1: none)
    QByteArray m_Message;
    SimLink::TFrameDecoder m_Frames;

    int m_Authentications = 0;
    int m_GoodAnswers = 0;
    int m_BadAnswers = 0;
    int m_TestReports = 0;
    int m_BadHandshakes = 0;
    int m_WrongIdentifiers = 0;
    std::vector<int> m_MessageLengths;
    int m_ShortMessages = 0;
    std::vector<QByteArray> m_Blocks;
};
