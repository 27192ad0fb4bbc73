/*
 * Simulates a relay server for tests. OnBytes cuts incoming bytes into frames between the start
 * and end markers, checks each frame's two hexadecimal check digits against Crc8, and passes the
 * frame text to HandleFrame. HandleFrame answers the "SR" login steps in order: session, device
 * seeds, seed answer, open "CM", open "ST". Each step depends on state the step before set, and
 * "CM" payloads are collected as module text. That text goes to m_Lines once the lock is released,
 * and each reply is framed and queued as a "CM" frame. OnConnected resets session state per
 * connection; logs and counters persist.
 */
#include "sim/TSimApiRelay.h"

#include "sim/SimRandom.h"

#include <openssl/evp.h>

namespace
{
constexpr char FrameStart = 0x1A;
constexpr char FrameEnd = 0x1B;

// Eight upper-case hexadecimal digits from four random bytes, used for session identifiers and
// seeds.
QString RandomHex8()
{
    return QString::fromLatin1(SimRandom::Bytes(4).toHex().toUpper());
}
} // namespace

TSimApiRelay::TSimApiRelay(const QString& loginLiteral, const QString& deviceIdentifier)
    : m_LoginLiteral(loginLiteral), m_DeviceIdentifier(deviceIdentifier)
{
    StartServer();
}

TSimApiRelay::~TSimApiRelay()
{
    StopServer();
}

uint8_t TSimApiRelay::Crc8(const QByteArray& bytes)
{
    // CRC-8/DVB-S2: polynomial 0xD5, initial 0, not reflected, no final XOR; bit by bit.
    uint8_t crc = 0;
    for (const char c : bytes)
    {
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? static_cast<uint8_t>((crc << 1) ^ 0xD5) : static_cast<uint8_t>(crc << 1);
    }
    return crc;
}

// Layout is start marker, UTF-8 text, the CRC as two upper-case hexadecimal digits (high nibble
// first, so 0x3C gives "3C"), then the end marker.
QByteArray TSimApiRelay::Frame(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    static const char digits[] = "0123456789ABCDEF";
    const uint8_t crc = Crc8(bytes);
    QByteArray frame(1, FrameStart);
    frame += bytes;
    frame += digits[crc >> 4];
    frame += digits[crc & 0x0F];
    frame += FrameEnd;
    return frame;
}

// EVP_Digest with MD5 fills 16 bytes, so the result is 32 upper-case hexadecimal digits, the form
// in which seed answers are compared.
QString TSimApiRelay::Md5Hex(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest, &size, EVP_md5(), nullptr);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(size)).toHex().toUpper());
}

void TSimApiRelay::SetRequestHandler(std::function<QByteArray(const QString&)> handler)
{
    m_Lines.SetHandler(std::move(handler));
}

void TSimApiRelay::SetRefuseAnswer(bool refuse)
{
    std::lock_guard lock(m_Lock);
    m_RefuseAnswer = refuse;
}

void TSimApiRelay::SetUnknownDevice(bool unknown)
{
    std::lock_guard lock(m_Lock);
    m_UnknownDevice = unknown;
}

void TSimApiRelay::SetOpenEchoFails(bool fails)
{
    std::lock_guard lock(m_Lock);
    m_OpenEchoFails = fails;
}

void TSimApiRelay::SetSilent(bool silent)
{
    std::lock_guard lock(m_Lock);
    m_Silent = silent;
}

void TSimApiRelay::SetAcknowledge(bool acknowledge)
{
    std::lock_guard lock(m_Lock);
    m_Acknowledge = acknowledge;
}

void TSimApiRelay::SetStatusItems(bool statusItems)
{
    std::lock_guard lock(m_Lock);
    m_StatusItems = statusItems;
}

// Drops authentication and the open "CM" channel before announcing the failure, so "CM" frames
// then get "SRSTATUS=4" until the login is repeated.
void TSimApiRelay::ReportFailure()
{
    std::lock_guard lock(m_Lock);
    m_Authenticated = false;
    m_CmOpen = false;
    Reply("SRSTATUS=3");
}

void TSimApiRelay::SendFrame(const QString& text)
{
    std::lock_guard lock(m_Lock);
    Reply(text);
}

void TSimApiRelay::Reply(const QString& text)
{
    QueuePacket(Frame(text));
}

// Discards any partial frame left from an earlier connection and requires a fresh login; Frames,
// Commands, the other logs and the counters are kept.
void TSimApiRelay::OnConnected()
{
    std::lock_guard lock(m_Lock);
    m_Pending.clear();
    m_Authenticated = false;
    m_CmOpen = false;
    m_Lines.Reset();
}

void TSimApiRelay::OnBytes(const QByteArray& bytes)
{
    QByteArray moduleText;
    {
        std::lock_guard lock(m_Lock);
        m_Pending += bytes;
        // Takes one complete frame per pass; bytes before a start marker are thrown away with the
        // frame, and a tail without an end marker waits in m_Pending for the next call.
        for (;;)
        {
            const qsizetype start = m_Pending.indexOf(FrameStart);
            const qsizetype end = start < 0 ? -1 : m_Pending.indexOf(FrameEnd, start);
            if (end < 0)
                break;
            const QByteArray inner = m_Pending.mid(start + 1, end - start - 1);
            m_Pending.remove(0, end + 1);
            // Fewer than four bytes between the markers cannot hold two text characters and two
            // check digits, so the frame is counted as a check error and dropped without handling.
            if (inner.size() < 4)
            {
                ++m_CheckErrors;
                continue;
            }
            const QByteArray text = inner.left(inner.size() - 2);
            // The expected digits are the two before the end marker of the relay's own framing of
            // the same text; a mismatch is counted, but the frame is still handled.
            if (inner.right(2) != Frame(QString::fromUtf8(text)).right(3).left(2))
                ++m_CheckErrors;
            HandleFrame(text, moduleText);
        }
    }
    // Feed runs after m_Lock is released, and each byte array it returns goes out as one "CM"
    // frame, preceded by a status item while status items are set.
    const QList<QByteArray> replies = m_Lines.Feed(moduleText);
    std::lock_guard lock(m_Lock);
    for (const QByteArray& reply : replies)
    {
        if (m_StatusItems)
            Reply("STSIGNAL=-71,BATTERY=OK");
        Reply("CM" + QString::fromUtf8(reply));
    }
}

void TSimApiRelay::HandleFrame(const QByteArray& bytes, QByteArray& moduleText)
{
    const QString text = QString::fromUtf8(bytes);
    m_Frames.append(text);
    // "CM" frames are refused with "SRSTATUS=4" until "SROPENECHO=CM" has succeeded; after that,
    // the payload following the two-letter prefix is appended to moduleText.
    if (text.startsWith("CM"))
    {
        if (!m_CmOpen)
        {
            Reply("SRSTATUS=4");
            return;
        }
        if (m_Acknowledge)
            Reply("CMOK");
        moduleText += bytes.mid(2);
        return;
    }
    if (text.startsWith("ST"))
    {
        m_StatusTexts.append(text);
        return;
    }
    if (!text.startsWith("SR"))
        return;
    m_Commands.append(text);
    // Pings are counted and echoed even before login; silence suppresses only the echo, not the
    // count.
    if (text.startsWith("SRPING="))
    {
        ++m_Pings;
        if (!m_Silent)
            Reply(text);
        return;
    }
    // While silent, every other "SR" command is still logged in m_Commands but changes no state.
    if (m_Silent)
        return;
    if (text.startsWith("SRID=CLIENT,"))
    {
        // The offered SID is the text after "SRID=CLIENT," up to the next comma; a fresh random
        // SID is issued every time, whatever was offered.
        m_SessionsOffered.append(text.section(',', 1, 1));
        const QString sid = RandomHex8();
        m_SessionsIssued.append(sid);
        Reply("SRSID=" + sid);
    }
    else if (text.startsWith("SRDEVID="))
    {
        // mid(8) skips "SRDEVID=", so the rest must equal the device identifier exactly.
        if (m_UnknownDevice || text.mid(8) != m_DeviceIdentifier)
        {
            Reply("SRSTATUS=2");
            return;
        }
        m_Seed1 = RandomHex8();
        m_Seed2 = RandomHex8();
        Reply("SRDEVSEED=" + m_Seed1 + "," + m_Seed2);
    }
    else if (text.startsWith("SRCAUTH="))
    {
        // With seeds S1 and S2, the client must send the upper-case MD5 hex of (the upper-case MD5
        // hex of literal + ":" + S1) + ":" + S2. Without a prior successful "SRDEVID=", m_Seed1 is
        // empty and the answer is refused.
        const QString expected = Md5Hex(Md5Hex(m_LoginLiteral + ":" + m_Seed1) + ":" + m_Seed2);
        m_Authenticated = !m_RefuseAnswer && !m_Seed1.isEmpty() && text.mid(8) == expected;
        Reply(m_Authenticated ? "SRSTATUS=0" : "SRSTATUS=1");
    }
    else if (text == "SROPENECHO=CM")
    {
        // Opening "CM" needs a successful seed answer on this connection; a failure leaves "CM"
        // closed.
        m_CmOpen = m_Authenticated && !m_OpenEchoFails;
        Reply(m_CmOpen ? "SROPENECHO=CM,STATUS=0" : "SROPENECHO=FAILED");
    }
    else if (text == "SROPEN=ST")
    {
        // "SROPEN=ST" counts a completed login only once "CM" is open.
        if (!m_CmOpen)
        {
            Reply("SRSTATUS=4");
            return;
        }
        ++m_Logins;
        Reply("SROPEN=ST,STATUS=0");
    }
}

QStringList TSimApiRelay::Frames() const
{
    std::lock_guard lock(m_Lock);
    return m_Frames;
}

QStringList TSimApiRelay::Commands() const
{
    std::lock_guard lock(m_Lock);
    return m_Commands;
}

QStringList TSimApiRelay::SessionsOffered() const
{
    std::lock_guard lock(m_Lock);
    return m_SessionsOffered;
}

QStringList TSimApiRelay::SessionsIssued() const
{
    std::lock_guard lock(m_Lock);
    return m_SessionsIssued;
}

QStringList TSimApiRelay::StatusTexts() const
{
    std::lock_guard lock(m_Lock);
    return m_StatusTexts;
}

int TSimApiRelay::CheckErrors() const
{
    std::lock_guard lock(m_Lock);
    return m_CheckErrors;
}

int TSimApiRelay::Logins() const
{
    std::lock_guard lock(m_Lock);
    return m_Logins;
}

int TSimApiRelay::Pings() const
{
    std::lock_guard lock(m_Lock);
    return m_Pings;
}
