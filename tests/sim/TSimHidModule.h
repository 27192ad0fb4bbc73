#pragma once

#include "sim/SimLinkFrame.h"
#include "sim/TSimAnswerTable.h"
#include "sim/TSimHidBus.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// How the simulated module misbehaves when it sends.
struct TSimFaults
{
    bool silence = false;              // requests get no answer
    bool splitOddly = false;           // frames of odd payload sizes, reports of odd frame-byte counts
    bool garbageBetweenFrames = false; // stray bytes (some looking like a frame start) between frames
    bool badCrcFrames = false;         // before every frame a copy with a wrong check value
    bool overlongCountReport = false;  // before an answer, reports whose count is over 60
    bool wrongMarkerReport = false;    // before an answer, a report whose marker byte is not 0x01
};

// First layer of the simulated module: the link over the simulated HID device. Request lines on
// the data channel (6), each ending in CR LF, are answered from a table: the answer text, then
// CR LF "OK" CR LF, or CR LF "ERROR" CR LF for a request marked as failing or not in the table.
// Items pushed on the information channel (10) end with ETX.
class TSimHidModule
{
public:
    static constexpr uint16_t DataChannel = 6;
    static constexpr uint16_t InformationChannel = 10;
    // The payload of the frames that the fault modes slip in; it must never reach a reader.
    static constexpr const char* BogusAnswer = "BOGUS\r\nOK\r\n";

    explicit TSimHidModule(std::shared_ptr<TSimHidBus> bus);
    ~TSimHidModule();

    void SetAnswer(const QString& request, const QString& answer);
    void SetFailure(const QString& request);
    void SetFaults(const TSimFaults& faults);
    // Answers every request in place of the table: the whole reply (answer and terminator); an
    // empty reply sends nothing. Runs on the thread that wrote the request, without the module's lock.
    void SetRequestHandler(std::function<QByteArray(const QString& request)> handler);

    // The sends below may come from any thread at once; the reports of one send go out together,
    // never mixed with another send's, and in the order their frames were numbered.
    void PushInformation(const QString& text);
    // Sends bytes on a channel through the same path (and faults) as answers.
    void Send(uint16_t channel, const QByteArray& bytes);
    // Sends ready-made report bodies as they are.
    void SendReports(const std::vector<QByteArray>& reports);

    // What arrived from the program.
    QStringList ReceivedRequests() const;
    std::vector<SimLink::TFrame> ReceivedFrames() const;
    int HostCrcErrors() const;
    int HostReportErrors() const; // reports with a wrong marker, count or padding

private:
    void OnHostReport(const QByteArray& report);
    void HandleRequest(const QString& request);
    std::vector<QByteArray> Pack(uint16_t channel, const QByteArray& bytes);
    void PutOnBus(const std::vector<QByteArray>& reports);

    std::shared_ptr<TSimHidBus> m_Bus;
    // Held by a send from packing its reports until the last of them is on the bus (the device's
    // one output queue). Taken before m_Lock, never while holding it; nothing under it calls back.
    std::mutex m_SendLock;
    mutable std::mutex m_Lock;
    TSimFaults m_Faults;
    std::function<QByteArray(const QString&)> m_RequestHandler;
    TSimAnswerTable m_Answers;
    SimLink::TFrameDecoder m_Decoder;
    QByteArray m_DataLine;
    QStringList m_Requests;
    std::vector<SimLink::TFrame> m_Frames;
    int m_ReportErrors = 0;
    uint8_t m_Counter = 1;
};
