/*
 * Runs a loopback TCP relay that decrypts 18-byte packets with AES-128-ECB, checks the
 * authentication request and the challenge answer, and carries the module's link frames in both
 * directions. OnBytes scans the received bytes under m_Lock and passes each decrypted block to
 * HandleBlock. HandleBlock updates the session state and the counters and gathers the request
 * text. That text goes to m_Lines outside the lock, and each reply is sent back through
 * SendModuleReply. OnConnected resets only the per-connection state; the statistics, m_Client and
 * both counters carry over to the next connection.
 */
#include "sim/TSimYuxRelay.h"

#include "sim/SimRandom.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace
{
// One "{" byte, one 16-byte cipher block and one "}" byte.
constexpr int PacketLength = 18;

// Reads a 24-bit big-endian identifier from three bytes; for example, bytes 0x12 0x34 0x56 give
// 0x123456.
uint32_t Id(const QByteArray& block, int at)
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(block[at])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(block[at + 1])) << 8) | static_cast<uint8_t>(block[at + 2]);
}

uint8_t Byte(const QByteArray& bytes, int at)
{
    return static_cast<uint8_t>(bytes[at]);
}
} // namespace

// Blocks carry identifiers in three bytes, so only the low 24 bits are kept; for example,
// 0x01ABCDEF becomes 0xABCDEF.
TSimYuxRelay::TSimYuxRelay(const TSimYuxKeys& keys, uint32_t moduleIdentifier)
    : m_Keys(keys), m_Module(moduleIdentifier & 0xFFFFFF)
{
    StartServer();
}

TSimYuxRelay::~TSimYuxRelay()
{
    StopServer();
}

// Throws unless it gets exactly one key and one block of 16 bytes. Padding is off, so one
// EVP_CipherUpdate call yields the whole 16-byte result. The 32-byte buffer covers the
// up-to-one-extra-block that EVP_CipherUpdate may write.
QByteArray TSimYuxRelay::Ecb(bool encrypt, const QByteArray& key, const QByteArray& block)
{
    if (key.size() != 16 || block.size() != 16)
        throw std::invalid_argument("AES-128 needs a 16-byte key and one block");
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray out(32, '\0');
    int written = 0;
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr,
                          reinterpret_cast<const unsigned char*>(key.constData()), nullptr, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                         reinterpret_cast<const unsigned char*>(block.constData()), 16) != 1)
        throw std::runtime_error("AES failed");
    out.truncate(16);
    return out;
}

QByteArray TSimYuxRelay::Packet(const QByteArray& key, const QByteArray& block)
{
    return "{" + Ecb(true, key, block) + "}";
}

// Always builds 16 bytes. The payload is cut or zero-padded to 6 bytes; for example, a 1-byte
// payload is followed by five zero bytes.
QByteArray TSimYuxRelay::Block(uint8_t type, uint8_t counter, uint32_t sender, uint32_t receiver,
                               const QByteArray& payload)
{
    QByteArray block;
    block.append('[');
    block.append(static_cast<char>(type));
    block.append(static_cast<char>(counter));
    for (uint32_t id : {sender, receiver})
        for (int shift : {16, 8, 0})
            block.append(static_cast<char>((id >> shift) & 0xFF));
    block.append(payload.leftJustified(6, '\0', true));
    block.append(']');
    return block;
}

// Writes own's three bytes, big-endian, over key bytes 0-2 and again over 13-15. For example, own
// 0x123456 puts 0x12 0x34 0x56 at both places.
QByteArray TSimYuxRelay::SessionKey(const QByteArray& handshakeKey, uint32_t own)
{
    QByteArray key = handshakeKey;
    for (int i = 0; i < 3; ++i)
    {
        const char b = static_cast<char>((own >> (16 - 8 * i)) & 0xFF);
        key[i] = b;
        key[13 + i] = b;
    }
    return key;
}

void TSimYuxRelay::SetRequestHandler(std::function<QByteArray(const QString&)> handler)
{
    m_Lines.SetHandler(std::move(handler));
}

void TSimYuxRelay::SetRefuseLogin(bool refuse)
{
    std::lock_guard lock(m_Lock);
    m_RefuseLogin = refuse;
}

void TSimYuxRelay::SetSilentTestReports(bool silent)
{
    std::lock_guard lock(m_Lock);
    m_SilentTestReports = silent;
}

// The lock is needed because SendToClient advances m_Counter and reads the session state.
void TSimYuxRelay::SendBlocked()
{
    std::lock_guard lock(m_Lock);
    SendToClient(0x16, QByteArray(1, static_cast<char>(BlockedReason)));
}

// Counts 1 to 255 and then wraps to 1, so 0 is never sent. The first packet after construction
// gets 1.
uint8_t TSimYuxRelay::NextCounter()
{
    m_Counter = m_Counter == 255 ? 1 : static_cast<uint8_t>(m_Counter + 1);
    return m_Counter;
}

// Must be called with m_Lock held. The relay sends as identifier 0 to the authenticated client.
void TSimYuxRelay::SendToClient(uint8_t type, const QByteArray& payload)
{
    QueuePacket(Packet(m_SessionKey, Block(type, NextCounter(), 0, m_Client, payload)));
}

// Clearing the session key means that, after a reconnect, only blocks under the handshake key are
// accepted until the next authentication.
void TSimYuxRelay::OnConnected()
{
    std::lock_guard lock(m_Lock);
    m_Pending.clear();
    m_SessionKey.clear();
    m_Authenticated = false;
    m_TestReportWaiting = false;
    m_Declared = -1;
    m_Message.clear();
    m_Frames = SimLink::TFrameDecoder();
    m_Lines.Reset();
}

void TSimYuxRelay::OnBytes(const QByteArray& bytes)
{
    QByteArray moduleText;
    {
        std::lock_guard lock(m_Lock);
        m_Pending += bytes;
        qsizetype at = 0;
        // Any position that does not open a well-formed packet advances by one byte, so stray
        // bytes are skipped. A partial packet at the end waits for more bytes.
        while (at + PacketLength <= m_Pending.size())
        {
            if (m_Pending[at] != '{' || m_Pending[at + PacketLength - 1] != '}')
            {
                ++at;
                continue;
            }
            const QByteArray cipher = m_Pending.mid(at + 1, 16);
            // An authentication request comes under the handshake key, everything else under the
            // session key.
            QByteArray block = Ecb(false, m_Keys.handshakeKey, cipher);
            // The session key is tried only when the handshake key does not yield a bracketed
            // block of type 0 and a session key exists.
            if (!(block[0] == '[' && block[15] == ']' && block[1] == 0) && !m_SessionKey.isEmpty())
                block = Ecb(false, m_SessionKey, cipher);
            // A packet that decrypts to no bracketed block under either key is treated as noise.
            if (block[0] != '[' || block[15] != ']')
            {
                ++at;
                continue;
            }
            at += PacketLength;
            m_Blocks.push_back(block);
            HandleBlock(block, moduleText);
        }
        // Removes both the consumed packets and the skipped bytes. Only an unfinished tail stays.
        m_Pending.remove(0, at);
    }
    // The lines are fed after m_Lock is released, and the lock is taken again only to send the
    // replies.
    const QList<QByteArray> replies = m_Lines.Feed(moduleText);
    std::lock_guard lock(m_Lock);
    for (const QByteArray& reply : replies)
        SendModuleReply(reply);
}

void TSimYuxRelay::HandleBlock(const QByteArray& block, QByteArray& moduleText)
{
    // Block layout: byte 1 is the type, bytes 3-5 the sender, bytes 6-8 the receiver and bytes
    // 9-14 the payload.
    const uint8_t type = Byte(block, 1);
    const uint32_t sender = Id(block, 3);
    const uint32_t receiver = Id(block, 6);
    switch (type)
    {
    // The client and the session key are taken even when the request is refused. The check byte
    // starts at checkStart and folds in bytes 10-13. For example, start 0x10 with bytes 01 02 03
    // 04 gives 0x1A by sum and 0x14 by XOR.
    case 0x00: {
        ++m_Authentications;
        m_Client = sender;
        m_SessionKey = SessionKey(m_Keys.handshakeKey, m_Client);
        uint8_t check = m_Keys.checkStart;
        for (int i = 10; i < 14; ++i)
            check = m_Keys.checkBySum ? static_cast<uint8_t>(check + Byte(block, i)) : (check ^ Byte(block, i));
        const bool good = Byte(block, 9) == m_Keys.handshakeByte && block.mid(10, 4) == m_Keys.handshakeBytes &&
                          Byte(block, 14) == check && receiver == m_Module;
        if (!good)
            ++m_BadHandshakes;
        if (!good || m_RefuseLogin)
        {
            SendToClient(0x16, QByteArray(1, static_cast<char>(BlockedReason)));
            return;
        }
        // A new authentication withdraws the earlier success until the new challenge is answered.
        m_Authenticated = false;
        m_Challenge = SimRandom::Bytes(6);
        SendToClient(0x03, m_Challenge);
        return;
    }
    // The expected answer is the challenge reordered by challengeOrder; for example, order 1 0 2 3
    // 4 5 swaps the first two bytes. A good answer releases a test report answer that was held
    // back.
    case 0x13: {
        QByteArray expected;
        for (int i = 0; i < 6; ++i)
            expected.append(m_Challenge[Byte(m_Keys.challengeOrder, i)]);
        if (sender != m_Client || block.mid(9, 6) != expected)
        {
            ++m_BadAnswers;
            SendToClient(0x16, QByteArray(1, static_cast<char>(BlockedReason)));
            return;
        }
        ++m_GoodAnswers;
        m_Authenticated = true;
        if (m_TestReportWaiting && !m_SilentTestReports)
            SendToClient(0x15, {});
        m_TestReportWaiting = false;
        return;
    }
    // Every test report is counted, malformed or not. A well-formed report gets its answer now if
    // the client is authenticated, or after the next good challenge answer.
    case 0x05:
        ++m_TestReports;
        if (sender != m_Client || receiver != 0 || block.mid(9, 3) != m_Keys.testReportBytes)
        {
            ++m_BadHandshakes;
            return;
        }
        if (m_SilentTestReports)
            return;
        if (m_Authenticated)
            SendToClient(0x15, {});
        else
            m_TestReportWaiting = true;
        return;
    // Takes payload bytes 10-14 and drops zero bytes, so a zero byte cannot travel in a short
    // message.
    case 0x2E: // "."
        ++m_ShortMessages;
        if (sender != m_Client || receiver != m_Module)
        {
            ++m_WrongIdentifiers;
            return;
        }
        {
            QByteArray bytes;
            for (int i = 10; i < 15; ++i)
                if (block[i] != '\0')
                    bytes.append(block[i]);
            TakeModuleBytes(bytes, moduleText);
        }
        return;
    // Byte 10 declares the length and bytes 11-14 start the message. A wrong identifier abandons
    // any message being joined.
    case 0x6E: // "n"
        if (sender != m_Client || receiver != m_Module)
        {
            ++m_WrongIdentifiers;
            m_Declared = -1;
            return;
        }
        m_Declared = Byte(block, 10);
        m_MessageLengths.push_back(m_Declared);
        m_Message = block.mid(11, 4);
        return;
    // Each continuation adds bytes 2-14, and ">" ends the message. For example, with a declared
    // length of 20: 4 bytes plus 13 gives 17, the next continuation gives 30, and the message is
    // cut to 20. Continuations with no header before them are ignored.
    case 0x7E: // "~"
    case 0x3E: // ">"
        if (m_Declared < 0)
            return;
        m_Message += block.mid(2, 13);
        if (type == 0x3E)
        {
            TakeModuleBytes(m_Message.left(m_Declared), moduleText);
            m_Declared = -1;
            m_Message.clear();
        }
        return;
    default:
        return;
    }
}

// The decoder keeps a partial frame across messages until OnConnected. Only frames on channel 6
// add request text; the rest are decoded and discarded.
void TSimYuxRelay::TakeModuleBytes(const QByteArray& bytes, QByteArray& moduleText)
{
    m_Frames.Feed(bytes);
    for (const SimLink::TFrame& frame : m_Frames.TakeFrames())
        if (frame.Index == 6)
            moduleText += frame.Payload;
}

// Splits the reply into link frames of at most MaxPayload bytes, numbered 1 to 254 and then
// wrapping to 1. The frame stream is then cut into messages of at most 242 bytes.
void TSimYuxRelay::SendModuleReply(const QByteArray& reply)
{
    if (reply.isEmpty())
        return;
    QByteArray frames;
    for (qsizetype at = 0; at < reply.size(); at += SimLink::MaxPayload)
    {
        frames += SimLink::EncodeFrame(m_FrameCounter, 6, reply.mid(at, SimLink::MaxPayload));
        m_FrameCounter = m_FrameCounter >= 254 ? 1 : static_cast<uint8_t>(m_FrameCounter + 1);
    }
    for (qsizetype at = 0; at < frames.size(); at += 242)
    {
        const QByteArray message = frames.mid(at, 242);
        // The header payload is byte 1, the message length and the message's first four bytes.
        QByteArray first(2, '\0');
        first[0] = 1;
        first[1] = static_cast<char>(message.size());
        first += message.left(4);
        QueuePacket(Packet(m_SessionKey, Block(0x6E, NextCounter(), m_Module, m_Client, first)));
        qsizetype pos = 4;
        // Continuations carry 13 bytes each, and the last one is marked ">". For a 30-byte
        // message, bytes 4-16 go as "~" and bytes 17-29 go as ">". The loop runs at least once, so
        // even a message of four bytes or fewer ends with a zero-filled ">" continuation.
        do
        {
            const QByteArray piece = message.mid(pos, 13);
            pos += 13;
            QByteArray continuation;
            continuation.append('[');
            continuation.append(static_cast<char>(pos >= message.size() ? 0x3E : 0x7E));
            continuation.append(piece.leftJustified(13, '\0'));
            continuation.append(']');
            QueuePacket(Packet(m_SessionKey, continuation));
        } while (pos < message.size());
    }
}

// Needs no m_Lock because it reads only m_Lines.
QStringList TSimYuxRelay::Requests() const
{
    return m_Lines.Requests();
}

int TSimYuxRelay::Authentications() const
{
    std::lock_guard lock(m_Lock);
    return m_Authentications;
}

int TSimYuxRelay::GoodChallengeAnswers() const
{
    std::lock_guard lock(m_Lock);
    return m_GoodAnswers;
}

int TSimYuxRelay::BadChallengeAnswers() const
{
    std::lock_guard lock(m_Lock);
    return m_BadAnswers;
}

int TSimYuxRelay::TestReports() const
{
    std::lock_guard lock(m_Lock);
    return m_TestReports;
}

int TSimYuxRelay::BadHandshakes() const
{
    std::lock_guard lock(m_Lock);
    return m_BadHandshakes;
}

int TSimYuxRelay::WrongIdentifiers() const
{
    std::lock_guard lock(m_Lock);
    return m_WrongIdentifiers;
}

uint32_t TSimYuxRelay::ClientIdentifier() const
{
    std::lock_guard lock(m_Lock);
    return m_Client;
}

std::vector<int> TSimYuxRelay::MessageLengths() const
{
    std::lock_guard lock(m_Lock);
    return m_MessageLengths;
}

int TSimYuxRelay::ShortMessages() const
{
    std::lock_guard lock(m_Lock);
    return m_ShortMessages;
}

// Holds every accepted block in arrival order, across connections.
std::vector<QByteArray> TSimYuxRelay::DecryptedBlocks() const
{
    std::lock_guard lock(m_Lock);
    return m_Blocks;
}
