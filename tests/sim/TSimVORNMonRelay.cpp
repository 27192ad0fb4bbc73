/*
 * Simulates a relay service on loopback TCP, on top of TSimTcpServer, which calls OnConnected and
 * OnBytes. Incoming bytes are cut into messages at "##". Each message's tag is opened and checked
 * against a CRC-16/ARC checksum of its items, the client's counter and the session. Then the
 * message is handled as a handshake, a link request, a life signal or a REM data item. REM text
 * goes to m_Lines, and its replies return as Base64 REM items through Reply, which numbers every
 * outgoing message. The static encoder lets tests build messages the same way.
 */
#include "sim/TSimVORNMonRelay.h"

#include "sim/SimRandom.h"
#include "sim/TSimYuxRelay.h"

namespace
{
// The 16-byte tag key is the checksum, low byte first, followed by the 14-byte keyConstant.
QByteArray TagKey(const TSimVORNMonKeys& keys, uint16_t checksum)
{
    QByteArray key;
    key.append(static_cast<char>(checksum & 0xFF));
    key.append(static_cast<char>(checksum >> 8));
    return key + keys.keyConstant;
}

// The items of a message text as key and value, in order (pieces without "=" left out).
QList<QPair<QString, QString>> Pairs(const QString& text)
{
    // Pieces are split at '#', with empty ones skipped, and the value is everything after the
    // first '='. "A=1#B=x=y#C#" gives (A, 1) and (B, x=y); C is dropped.
    QList<QPair<QString, QString>> pairs;
    for (const QString& piece : text.split('#', Qt::SkipEmptyParts))
    {
        const qsizetype equals = piece.indexOf('=');
        if (equals >= 0)
            pairs.append({piece.left(equals), piece.mid(equals + 1)});
    }
    return pairs;
}
} // namespace

TSimVORNMonRelay::TSimVORNMonRelay(const TSimVORNMonKeys& keys) : m_Keys(keys)
{
    StartServer();
}

TSimVORNMonRelay::~TSimVORNMonRelay()
{
    StopServer();
}

uint16_t TSimVORNMonRelay::Crc16Arc(const QByteArray& bytes, uint16_t crc)
{
    for (const char c : bytes)
    {
        // Reflected CRC-16 with polynomial 0xA001, bit by bit. The crc argument lets calls chain,
        // so key and value extend one running checksum.
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

uint16_t TSimVORNMonRelay::Checksum(const QString& itemsText, uint16_t start)
{
    uint16_t crc = start;
    // Keys and values are fed with no separators and the CRC item is left out. A=1 and AB=... feed
    // "A1" and "AB..." in turn.
    for (const auto& [key, value] : Pairs(itemsText))
        if (key != "CRC")
            crc = Crc16Arc(value.toLatin1(), Crc16Arc(key.toLatin1(), crc));
    return crc;
}

QByteArray TSimVORNMonRelay::Message(const TSimVORNMonKeys& keys, const QString& items, uint16_t counter,
                                     const QByteArray& session, uint8_t random)
{
    const uint16_t checksum = Checksum(items, keys.crcStart);
    QByteArray block;
    block.append(static_cast<char>(checksum & 0xFF));
    block.append(static_cast<char>(checksum >> 8));
    // The checksum goes low byte first, but the counter goes high byte first: counter 258 gives
    // 0x01 0x02.
    block.append(static_cast<char>(counter >> 8));
    block.append(static_cast<char>(counter & 0xFF));
    // The session is padded with zeros or cut to exactly 4 bytes. The block is then 2 + 2 + 4 + 7
    // + 1 = 16 bytes, one cipher block.
    block.append(session.leftJustified(4, '\0', true));
    block.append(keys.tagConstant);
    block.append(static_cast<char>(random));
    // The encrypted block goes out as 32 upper-case hex characters. The items text is expected to
    // end in '#' already, so the result reads "...#CRC=<hex>##".
    const QByteArray tag = TSimYuxRelay::Ecb(true, TagKey(keys, checksum), block).toHex().toUpper();
    return items.toUtf8() + "CRC=" + tag + "##";
}

QByteArray TSimVORNMonRelay::OpenTag(const TSimVORNMonKeys& keys, uint16_t checksum, const QString& tag)
{
    // Anything that does not decode to exactly 16 bytes gives an empty block, which HandleMessage
    // counts as a tag error.
    const QByteArray cipher = QByteArray::fromHex(tag.toLatin1());
    if (cipher.size() != 16)
        return {};
    return TSimYuxRelay::Ecb(false, TagKey(keys, checksum), cipher);
}

void TSimVORNMonRelay::SetRequestHandler(std::function<QByteArray(const QString&)> handler)
{
    m_Lines.SetHandler(std::move(handler));
}

void TSimVORNMonRelay::SetLoginStatus(const QString& status)
{
    std::lock_guard lock(m_Lock);
    m_LoginStatus = status;
}

void TSimVORNMonRelay::SetLinkStatus(const QString& status, int count)
{
    std::lock_guard lock(m_Lock);
    m_LinkStatus = status;
    m_LinkRefusals = count;
}

void TSimVORNMonRelay::SetSilentLifeSignals(bool silent)
{
    std::lock_guard lock(m_Lock);
    m_SilentLifeSignals = silent;
}

void TSimVORNMonRelay::LoseModule()
{
    std::lock_guard lock(m_Lock);
    m_Linked = false;
    Reply("REMLINKLOST=1#");
}

void TSimVORNMonRelay::SendItems(const QString& items)
{
    std::lock_guard lock(m_Lock);
    Reply(items);
}

void TSimVORNMonRelay::SendItemsOfOtherSession(const QString& items)
{
    std::lock_guard lock(m_Lock);
    QByteArray other = m_Session;
    // Changing the first byte guarantees the session differs from the current one.
    other[0] = static_cast<char>(other[0] ^ 0x5A);
    QueuePacket(Message(m_Keys, items, ++m_Counter, other, 0));
}

void TSimVORNMonRelay::Reply(const QString& items)
{
    // The counter wraps from 65535 to 1 and never sends 0. HandleMessage expects the same from the
    // client.
    m_Counter = m_Counter == 65535 ? 1 : static_cast<uint16_t>(m_Counter + 1);
    QueuePacket(Message(m_Keys, items, m_Counter, m_Session, static_cast<uint8_t>(SimRandom::Bytes(1)[0])));
}

void TSimVORNMonRelay::OnConnected()
{
    std::lock_guard lock(m_Lock);
    // Each new connection starts with no session, not linked, and a counter expecting 1.
    m_Pending.clear();
    m_Session.clear();
    m_ClientCounter = 0;
    m_Linked = false;
    m_Lines.Reset();
}

void TSimVORNMonRelay::OnBytes(const QByteArray& bytes)
{
    QByteArray moduleText;
    {
        std::lock_guard lock(m_Lock);
        m_Pending += bytes;
        // Every complete "##"-ended message is handled in turn. A partial message stays in
        // m_Pending until the next bytes arrive.
        for (qsizetype end = m_Pending.indexOf("##"); end >= 0; end = m_Pending.indexOf("##"))
        {
            HandleMessage(QString::fromUtf8(m_Pending.left(end)), moduleText);
            m_Pending.remove(0, end + 2);
        }
    }
    // m_Lines is fed outside m_Lock, so the request handler runs without it.
    const QList<QByteArray> replies = m_Lines.Feed(moduleText);
    std::lock_guard lock(m_Lock);
    // Replies are cut before encoding. A 500-byte reply goes out as REM items of 240, 240 and 20
    // bytes, each in its own message.
    for (const QByteArray& reply : replies)
        for (qsizetype at = 0; at < reply.size(); at += 240)
            Reply("REM=" + QString::fromLatin1(reply.mid(at, 240).toBase64()) + "#");
}

void TSimVORNMonRelay::HandleMessage(const QString& message, QByteArray& moduleText)
{
    // The last "CRC=" is taken as the tag, so everything before it, including any earlier CRC
    // item, counts as the items text.
    const qsizetype tagAt = message.lastIndexOf("CRC=");
    const QString items = tagAt >= 0 ? message.left(tagAt) : message;
    const QByteArray block =
        tagAt >= 0 ? OpenTag(m_Keys, Checksum(items, m_Keys.crcStart), message.mid(tagAt + 4)) : QByteArray();
    const uint16_t checksum = Checksum(items, m_Keys.crcStart);
    // The opened block must repeat the checksum and carry the tag constant in bytes 8 to 14. The
    // random byte 15 is not checked.
    if (block.size() != 16 || static_cast<uint8_t>(block[0]) != (checksum & 0xFF) ||
        static_cast<uint8_t>(block[1]) != (checksum >> 8) || block.mid(8, 7) != m_Keys.tagConstant)
    {
        ++m_TagErrors;
        Reply("STATUS=CRC ERROR#");
        return;
    }
    const uint16_t counter =
        static_cast<uint16_t>((static_cast<uint8_t>(block[2]) << 8) | static_cast<uint8_t>(block[3]));
    // A wrong counter is only counted. The message is still handled, and its counter becomes the
    // new base, so a single gap counts once.
    const uint16_t expected = m_ClientCounter == 65535 ? 1 : static_cast<uint16_t>(m_ClientCounter + 1);
    if (counter != expected)
        ++m_CounterErrors;
    m_ClientCounter = counter;
    const QByteArray session = block.mid(4, 4);

    QMap<QString, QString> values;
    // When a key repeats, its first value wins.
    for (const auto& [key, value] : Pairs(items))
        if (!values.contains(key))
            values[key] = value;

    if (values.contains("HID"))
    {
        ++m_Handshakes;
        m_LastHandshake = values;
        // A handshake must carry an all-zero session. A non-zero one is counted but does not stop
        // the login.
        if (session != QByteArray(4, '\0'))
            ++m_SessionErrors;
        if (m_LoginStatus != "OK")
        {
            Reply("STATUS=" + m_LoginStatus + "#");
            return;
        }
        // A fresh session is set only when the login is accepted. After a refused handshake, the
        // old session, if any, stays in force.
        m_Session = SimRandom::Bytes(4);
        Reply("STATUS=OK#");
        return;
    }
    if (m_Session.isEmpty() || session != m_Session)
    {
        ++m_SessionErrors;
        Reply("STATUS=INVALID SESSION#");
        return;
    }
    if (values.contains("REMLINK"))
    {
        ++m_LinkRequests;
        // Each refusal uses up one of the count set by SetLinkStatus. After that, link requests
        // succeed again.
        if (!m_LinkStatus.isEmpty() && m_LinkRefusals > 0)
        {
            --m_LinkRefusals;
            Reply("STATUS=" + m_LinkStatus + "#");
            return;
        }
        Reply("STATUS=OK#");
        m_Linked = true;
        Reply("REMDEVICEPRESENT=1#");
        return;
    }
    if (values.contains("LFQ"))
    {
        ++m_LifeSignals;
        if (!m_SilentLifeSignals)
            Reply("STATUS=OK#");
        return;
    }
    // REM items that arrive before a link is made are dropped without an answer.
    if (values.contains("REM") && m_Linked)
    {
        const QByteArray piece = QByteArray::fromBase64(values.value("REM").toLatin1());
        m_DataPieceSizes.append(static_cast<int>(piece.size()));
        moduleText += piece;
    }
}

QStringList TSimVORNMonRelay::Requests() const
{
    return m_Lines.Requests();
}

int TSimVORNMonRelay::Handshakes() const
{
    std::lock_guard lock(m_Lock);
    return m_Handshakes;
}

int TSimVORNMonRelay::LinkRequests() const
{
    std::lock_guard lock(m_Lock);
    return m_LinkRequests;
}

int TSimVORNMonRelay::LifeSignals() const
{
    std::lock_guard lock(m_Lock);
    return m_LifeSignals;
}

int TSimVORNMonRelay::TagErrors() const
{
    std::lock_guard lock(m_Lock);
    return m_TagErrors;
}

int TSimVORNMonRelay::CounterErrors() const
{
    std::lock_guard lock(m_Lock);
    return m_CounterErrors;
}

int TSimVORNMonRelay::SessionErrors() const
{
    std::lock_guard lock(m_Lock);
    return m_SessionErrors;
}

QMap<QString, QString> TSimVORNMonRelay::LastHandshake() const
{
    std::lock_guard lock(m_Lock);
    return m_LastHandshake;
}

QList<int> TSimVORNMonRelay::DataPieceSizes() const
{
    std::lock_guard lock(m_Lock);
    return m_DataPieceSizes;
}

QString TSimVORNMonRelay::Session() const
{
    std::lock_guard lock(m_Lock);
    return QString::fromLatin1(m_Session.toHex().toUpper());
}
