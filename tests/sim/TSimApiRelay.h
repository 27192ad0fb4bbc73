#pragma once

#include "sim/TSimRequestLines.h"
#include "sim/TSimTcpServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

// An API relay server with one module behind it, on loopback TCP, written from the frame and
// command tables on its own (its own CRC-8/DVB-S2, OpenSSL's MD5 directly). It checks the check
// digits of every frame it gets, answers the login commands on "SR" (a new session, two seeds, the
// seed answer made from the login literal, opening "CM" and "ST") and pings, and carries the
// module's text on "CM": requests (CR LF ended) go to a request handler, whose reply comes back in
// one "CM" frame.
class TSimApiRelay : public TSimTcpServer
{
public:
    TSimApiRelay(const QString& loginLiteral, const QString& deviceIdentifier);
    ~TSimApiRelay() override;

    void SetRequestHandler(std::function<QByteArray(const QString& request)> handler);
    // The seed answer is refused ("SRSTATUS=1") while set.
    void SetRefuseAnswer(bool refuse);
    // The device is unknown ("SRSTATUS=2" to "SRDEVID=") while set.
    void SetUnknownDevice(bool unknown);
    // Opening "CM" fails ("SROPENECHO=FAILED") while set.
    void SetOpenEchoFails(bool fails);
    // Relay commands get no answer while set.
    void SetSilent(bool silent);
    // Each "CM" frame is acknowledged with "CMOK" before the module's reply while set.
    void SetAcknowledge(bool acknowledge);
    // Each "CM" reply is preceded by a status item on "ST" while set.
    void SetStatusItems(bool statusItems);
    // Reports a failure of the link ("SRSTATUS=3") now.
    void ReportFailure();
    // One frame with this text, check digits made by the relay.
    void SendFrame(const QString& text);

    // The relay's own frame encoder and check.
    static uint8_t Crc8(const QByteArray& bytes);
    static QByteArray Frame(const QString& text);
    static QString Md5Hex(const QString& text);

    QStringList Frames() const;          // every frame's text received, in order
    QStringList Commands() const;        // "SR" texts received, in order
    QStringList SessionsOffered() const; // the SID of each "SRID=CLIENT," command
    QStringList SessionsIssued() const;  // each SID the relay gave
    QStringList StatusTexts() const;     // "ST" texts received
    QStringList Requests() const { return m_Lines.Requests(); }
    int CheckErrors() const; // frames whose check digits are wrong
    int Logins() const;      // logins completed ("ST" opened)
    int Pings() const;

protected:
    void OnBytes(const QByteArray& bytes) override;
    void OnConnected() override;

private:
    // Module text for the requests goes to moduleText.
    void HandleFrame(const QByteArray& text, QByteArray& moduleText);
    void Reply(const QString& text); // under m_Lock

    const QString m_LoginLiteral;
    const QString m_DeviceIdentifier;

    TSimRequestLines m_Lines;

    mutable std::mutex m_Lock;
    QByteArray m_Pending;
    bool m_RefuseAnswer = false;
    bool m_UnknownDevice = false;
    bool m_OpenEchoFails = false;
    bool m_Silent = false;
    bool m_Acknowledge = false;
    bool m_StatusItems = false;
    QString m_Seed1;
    QString m_Seed2;
    bool m_Authenticated = false;
    bool m_CmOpen = false;

    QStringList m_Frames;
    QStringList m_Commands;
    QStringList m_SessionsOffered;
    QStringList m_SessionsIssued;
    QStringList m_StatusTexts;
    int m_CheckErrors = 0;
    int m_Logins = 0;
    int m_Pings = 0;
};
