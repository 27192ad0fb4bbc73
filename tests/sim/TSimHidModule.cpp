/*
 * Plays the device end of the link. The constructor registers OnHostReport as the bus's host-write
 * handler. OnHostReport checks each 64-byte report, feeds its frame bytes to a frame decoder and
 * collects CR LF-terminated lines from data-channel frames as requests. HandleRequest records each
 * request and takes the reply from a custom handler or from the answer table. Send then has Pack
 * turn the reply into frames and reports, with the active fault modes mixed in, and PutOnBus
 * pushes them to the bus. m_Lock guards the module's state, and m_SendLock keeps the reports of
 * one send together.
 */
#include "sim/TSimHidModule.h"

namespace
{
// In splitOddly mode, payload sizes cycle through this list, one entry per frame.
const int OddPayloadSizes[] = {3, 16, 1, 9, 16, 5, 12};
// In splitOddly mode, the number of frame bytes per report cycles through this list, one entry per
// report.
const int OddReportCounts[] = {7, 60, 1, 23, 45, 2};
// Stray bytes: a lone start byte, a start pair with an impossible length, a start pair with a
// possible length (the receiver must reject it by its check value).
const QByteArray Garbage[] = {
    QByteArray::fromHex("00"),         QByteArray::fromHex("55"),
    QByteArray::fromHex("55aa0120ff"), QByteArray::fromHex("55aa0705060041"),
    QByteArray::fromHex("ffaa5513"),
};
} // namespace

TSimHidModule::TSimHidModule(std::shared_ptr<TSimHidBus> bus) : m_Bus(std::move(bus))
{
    // The handler captures this, which is why the destructor clears it on the bus before the
    // module goes away.
    m_Bus->SetHostWriteHandler([this](const QByteArray& report) { OnHostReport(report); });
}

TSimHidModule::~TSimHidModule()
{
    m_Bus->SetHostWriteHandler(nullptr);
}

void TSimHidModule::SetAnswer(const QString& request, const QString& answer)
{
    std::lock_guard lock(m_Lock);
    m_Answers.SetAnswer(request, answer);
}

void TSimHidModule::SetFailure(const QString& request)
{
    std::lock_guard lock(m_Lock);
    m_Answers.SetFailure(request);
}

void TSimHidModule::SetFaults(const TSimFaults& faults)
{
    std::lock_guard lock(m_Lock);
    m_Faults = faults;
}

void TSimHidModule::SetRequestHandler(std::function<QByteArray(const QString&)> handler)
{
    std::lock_guard lock(m_Lock);
    m_RequestHandler = std::move(handler);
}

void TSimHidModule::PushInformation(const QString& text)
{
    Send(InformationChannel, text.toUtf8() + char(0x03));
}

void TSimHidModule::Send(uint16_t channel, const QByteArray& bytes)
{
    // m_SendLock is held until the last report is on the bus. Concurrent sends therefore never
    // interleave, and frame counters reach the bus in the order Pack assigned them.
    std::lock_guard sending(m_SendLock);
    std::vector<QByteArray> reports;
    {
        std::lock_guard lock(m_Lock);
        reports = Pack(channel, bytes);
    }
    PutOnBus(reports);
}

void TSimHidModule::SendReports(const std::vector<QByteArray>& reports)
{
    std::lock_guard sending(m_SendLock);
    PutOnBus(reports);
}

void TSimHidModule::PutOnBus(const std::vector<QByteArray>& reports)
{
    for (const QByteArray& report : reports)
        m_Bus->SendReport(report);
}

std::vector<QByteArray> TSimHidModule::Pack(uint16_t channel, const QByteArray& bytes)
{
    std::vector<QByteArray> reports;
    // The bogus frame carries counter 0x77. It is wrapped in a report with marker 0x02, or in
    // reports with counts 61 and 255, all of which the receiver must drop.
    const QByteArray bogus = SimLink::EncodeFrame(0x77, channel, BogusAnswer);
    if (m_Faults.wrongMarkerReport)
        reports.push_back(SimLink::MakeReport(bogus, 0x02));
    if (m_Faults.overlongCountReport)
    {
        reports.push_back(SimLink::MakeReport(bogus, 0x01, 61));
        reports.push_back(SimLink::MakeReport(bogus, 0x01, 255));
    }

    QByteArray stream;
    stream.reserve((bytes.size() / 16 + 1) * (2 * SimLink::FrameLength + 8));
    int piece = 0;
    for (qsizetype offset = 0; offset < bytes.size();)
    {
        // With splitOddly, 40 bytes give payloads 3, 16, 1, 9 and then 11 (mid stops at the end).
        // Without it they give 16, 16 and 8. The offset advances by the size actually taken, which
        // ends the loop.
        const int size = m_Faults.splitOddly ? OddPayloadSizes[piece % std::size(OddPayloadSizes)] : 16;
        const QByteArray payload = bytes.mid(offset, size);
        offset += payload.size();
        if (m_Faults.garbageBetweenFrames)
            stream += Garbage[piece % std::size(Garbage)];
        // The corrupted copy uses the same counter as the real frame that follows, so the receiver
        // meets that counter twice and must keep only the valid frame.
        if (m_Faults.badCrcFrames)
            stream += SimLink::EncodeFrame(m_Counter, channel, payload, true);
        stream += SimLink::EncodeFrame(m_Counter, channel, payload);
        // The counter runs from 1 to 254 and then back to 1, so it never takes 0 or 255. It
        // carries across sends.
        m_Counter = m_Counter >= 254 ? 1 : m_Counter + 1;
        ++piece;
    }

    int report = 0;
    for (qsizetype offset = 0; offset < stream.size();)
    {
        const int count =
            m_Faults.splitOddly ? OddReportCounts[report % std::size(OddReportCounts)] : SimLink::MaxReportFrameBytes;
        const QByteArray part = stream.mid(offset, count);
        offset += part.size();
        reports.push_back(SimLink::MakeReport(part));
        ++report;
    }
    return reports;
}

void TSimHidModule::OnHostReport(const QByteArray& report)
{
    std::vector<QString> requests;
    {
        std::lock_guard lock(m_Lock);
        const int count = static_cast<uint8_t>(report[1]);
        // A valid report is exactly ReportBodyLength bytes long, has marker 0x01, a count within
        // MaxReportFrameBytes, zero bytes 2 and 3, and all zeros after the counted bytes. For a
        // count of 20, bytes 24 onward must all be zero.
        if (report.size() != SimLink::ReportBodyLength || static_cast<uint8_t>(report[0]) != 0x01 ||
            count > SimLink::MaxReportFrameBytes || report[2] != 0 || report[3] != 0 ||
            report.mid(4 + count).count('\0') != report.size() - 4 - count)
        {
            ++m_ReportErrors;
            return;
        }
        // A frame may span several reports; the decoder keeps partial bytes between calls.
        m_Decoder.Feed(report.mid(4, count));
        for (const SimLink::TFrame& frame : m_Decoder.TakeFrames())
        {
            m_Frames.push_back(frame);
            if (frame.Index != DataChannel)
                continue;
            m_DataLine += frame.Payload;
            // A request line may span several frames, so any text after the last CR LF stays in
            // m_DataLine for the next frame.
            for (qsizetype end = m_DataLine.indexOf("\r\n"); end >= 0; end = m_DataLine.indexOf("\r\n"))
            {
                requests.push_back(QString::fromUtf8(m_DataLine.left(end)));
                m_DataLine.remove(0, end + 2);
            }
        }
    }
    // Requests are answered after m_Lock is released, because HandleRequest takes m_Lock again and
    // Send takes m_SendLock, which must never be taken while m_Lock is held.
    for (const QString& request : requests)
        HandleRequest(request);
}

void TSimHidModule::HandleRequest(const QString& request)
{
    QByteArray answer;
    std::function<QByteArray(const QString&)> handler;
    {
        std::lock_guard lock(m_Lock);
        m_Requests.append(request);
        // Under silence the request is still recorded; it just gets no answer.
        if (m_Faults.silence)
            return;
        handler = m_RequestHandler;
        if (!handler)
            answer = m_Answers.Reply(request);
    }
    // The custom handler runs without the module's lock, so it may call back into the module.
    if (handler)
        answer = handler(request);
    if (!answer.isEmpty())
        Send(DataChannel, answer);
}

QStringList TSimHidModule::ReceivedRequests() const
{
    std::lock_guard lock(m_Lock);
    return m_Requests;
}

std::vector<SimLink::TFrame> TSimHidModule::ReceivedFrames() const
{
    std::lock_guard lock(m_Lock);
    return m_Frames;
}

int TSimHidModule::HostCrcErrors() const
{
    std::lock_guard lock(m_Lock);
    return m_Decoder.CrcErrors();
}

int TSimHidModule::HostReportErrors() const
{
    std::lock_guard lock(m_Lock);
    return m_ReportErrors;
}
