#pragma once

#include "sim/TSimRequestLines.h"
#include "sim/TSimTcpServer.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <mutex>

// The values a VORNMon relay service fixes, as the test sets them (the program gets the same values
// through its settings).
struct TSimVORNMonKeys
{
    uint16_t crcStart = 0;
    QByteArray tagConstant; // 7 bytes
    QByteArray keyConstant; // 14 bytes
};

// A VORNMon relay receiver with one module behind it, on loopback TCP, written from the message
// tables on its own (its own CRC-16/ARC, OpenSSL EVP directly): it checks every message's tag,
// counter and session, answers the handshake with a new session, links to the module, answers life
// signals, and carries the module's text in Base64 REM items both ways. Requests (CR LF ended) go to
// a request handler; its reply goes back in REM items of at most 240 bytes.
class TSimVORNMonRelay : public TSimTcpServer
{
public:
    explicit TSimVORNMonRelay(const TSimVORNMonKeys& keys);
    ~TSimVORNMonRelay() override;

    void SetRequestHandler(std::function<QByteArray(const QString& request)> handler);
    // The status the handshake gets ("OK" unless set: "UNAUTHORIZED", "BLOCKED", ...).
    void SetLoginStatus(const QString& status);
    // The status the next count link requests get instead of "OK" ("DEVICE OFFLINE", "BUSY", ...).
    void SetLinkStatus(const QString& status, int count = 1000000);
    // Life signals are left without an answer while set.
    void SetSilentLifeSignals(bool silent);
    // "REMLINKLOST=1" now.
    void LoseModule();
    // One message with these items under the session, as it stands.
    void SendItems(const QString& items);
    // One message under another session.
    void SendItemsOfOtherSession(const QString& items);

    QStringList Requests() const;
    int Handshakes() const;
    int LinkRequests() const;
    int LifeSignals() const;
    int TagErrors() const;     // messages whose tag does not check
    int CounterErrors() const; // messages whose counter is not the one after the last
    int SessionErrors() const; // messages of another session
    QMap<QString, QString> LastHandshake() const;
    QList<int> DataPieceSizes() const; // decoded bytes of each REM item from the program
    QString Session() const;

    // The relay's own encoder, for golden messages.
    static uint16_t Crc16Arc(const QByteArray& bytes, uint16_t crc);
    static uint16_t Checksum(const QString& itemsText, uint16_t start);
    static QByteArray Message(const TSimVORNMonKeys& keys, const QString& items, uint16_t counter,
                              const QByteArray& session, uint8_t random);
    // The tag block (checksum, counter, session, constant, random byte) of a received message's tag.
    static QByteArray OpenTag(const TSimVORNMonKeys& keys, uint16_t checksum, const QString& tag);

protected:
    void OnBytes(const QByteArray& bytes) override;
    void OnConnected() override;

private:
    // Module text for the requests goes to moduleText.
    void HandleMessage(const QString& message, QByteArray& moduleText);
    void Reply(const QString& items); // under m_Lock

    const TSimVORNMonKeys m_Keys;

    TSimRequestLines m_Lines;

    mutable std::mutex m_Lock;
    QString m_LoginStatus = "OK";
    QString m_LinkStatus;
    int m_LinkRefusals = 0;
    bool m_SilentLifeSignals = false;
    QByteArray m_Pending;
    QByteArray m_Session; // 4 bytes; empty before the handshake is accepted
    uint16_t m_ClientCounter = 0;
    uint16_t m_Counter = 0;
    bool m_Linked = false;

    int m_Handshakes = 0;
    int m_LinkRequests = 0;
    int m_LifeSignals = 0;
    int m_TagErrors = 0;
    int m_CounterErrors = 0;
    int m_SessionErrors = 0;
    QMap<QString, QString> m_LastHandshake;
    QList<int> m_DataPieceSizes;
};
