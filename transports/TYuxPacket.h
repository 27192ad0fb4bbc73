#pragma once

#include "Common/TRelayConstants.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// The packets of the YUX relay. A packet is 18 bytes: "{", one AES-128-ECB block, "}". The block
// is "[", type, relay packet counter, sender identifier (3 bytes, high first), receiver identifier
// (3 bytes), six payload bytes, "]"; the continuation blocks of a long message carry 13 data bytes
// in bytes 2-14 instead. Module traffic travels as link frames inside the data messages.
namespace YuxPacket
{
inline constexpr int PacketSize = 18;
inline constexpr int BlockSize = 16;
inline constexpr uint8_t PacketStart = 0x7B; // "{"
inline constexpr uint8_t PacketEnd = 0x7D;   // "}"
inline constexpr uint8_t BlockStart = 0x5B;  // "["
inline constexpr uint8_t BlockEnd = 0x5D;    // "]"
inline constexpr int MaxMessageLength = 242; // bytes of one data message
inline constexpr int ShortDataSize = 5;      // data bytes of a short message
inline constexpr int FirstDataSize = 4;      // data bytes of the first block of a long message
inline constexpr int ContinuationDataSize = 13;
inline constexpr uint8_t BlockedReasonByte = 0xFE; // byte 9 of a blocked packet that is logged

enum TType : uint8_t
{
    Authentication = 0,
    Challenge = 3,
    TestReport = 5,
    ChallengeAnswer = 0x13,
    TestReportAnswer = 0x15,
    Blocked = 0x16,
    ShortMessage = 0x2E, // "."
    LongFirst = 0x6E,    // "n"
    LongNext = 0x7E,     // "~"
    LongLast = 0x3E,     // ">"
};

using TBlock = std::array<uint8_t, BlockSize>;
using TKey = std::array<uint8_t, 16>;
using TPayload = std::array<uint8_t, 6>;

// A block with counter, identifiers (their low 24 bits) and payload.
TBlock MakeBlock(uint8_t type, uint8_t counter, uint32_t sender, uint32_t receiver, const TPayload& payload);
// A continuation block with up to 13 data bytes, zero-filled.
TBlock MakeContinuation(uint8_t type, const QByteArray& data);
// The 18-byte packet of a block encrypted under key.
QByteArray Encrypt(const TBlock& block, const TKey& key);
// The session key: the handshake key with bytes 0-2 and 13-15 replaced by the own identifier's
// high, middle and low byte.
TKey SessionKey(const TKey& handshakeKey, uint32_t ownIdentifier);

TPayload AuthenticationPayload(const TYuxConstants& constants);
TPayload TestReportPayload(const TYuxConstants& constants, const std::array<uint8_t, 3>& randomBytes);
TPayload AnswerToChallenge(const TYuxConstants& constants, const TPayload& challenge);

// The blocks of one long message (at most 242 bytes): "n" with the length and the first four bytes,
// then "~" blocks of 13 bytes and a closing ">" block, which comes also when nothing is left for it.
std::vector<TBlock> LongMessage(const QByteArray& message, uint8_t counter, uint32_t sender, uint32_t receiver);
// Cuts the bytes of a write into the messages they go as: pieces of at most 242 bytes.
std::vector<QByteArray> SplitMessages(const QByteArray& bytes);

// The relay packet counter takes its value and moves on: 255 is followed by 1.
uint8_t NextPacketCounter(uint8_t counter);
// The link-frame counter cycles 1..254.
uint8_t NextFrameCounter(uint8_t counter);

// The link frames of a write: pieces of at most 16 bytes, each a 24-byte frame on channel index
// with the counter taken from (and moved on in) frameCounter.
QByteArray LinkFrames(const QByteArray& data, uint16_t index, uint8_t& frameCounter);
// The joined payloads of the link frames in a received message: a bad header moves on one byte, a
// frame whose check value does not match ends the scan.
QByteArray FramePayloads(const QByteArray& message);

// What the scanner found in the received bytes.
struct TEvent
{
    enum TKind
    {
        Control,   // a relay packet: challenge, test report answer, blocked (type and payload)
        DataBlock, // a data block was taken (the module is talking)
        Message,   // a whole module message (message)
        Rejected   // a block that is not taken (reason)
    };
    TKind kind = Control;
    uint8_t type = 0;
    TPayload payload{};
    QByteArray message;
    QString reason;
};

// Finds packets in the received byte stream by an 18-byte window, decrypts them under the session
// key, checks the identifiers (every block that names them must be addressed to the own identifier;
// data must come from the module) and joins long messages. A long message that is cut off by the
// start of another message is dropped.
class TScanner
{
public:
    void SetKey(const TKey& key) { m_Key = key; }
    void SetIdentifiers(uint32_t own, uint32_t remote);
    // Forgets the window and any unfinished message.
    void Reset();
    void Feed(const QByteArray& bytes, std::vector<TEvent>& events);

private:
    void HandleBlock(const TBlock& block, std::vector<TEvent>& events);
    void Append(const uint8_t* bytes, int count);
    void DropUnfinished(std::vector<TEvent>& events, const char* why);

    TKey m_Key{};
    uint32_t m_Own = 0;
    uint32_t m_Remote = 0;
    std::array<uint8_t, PacketSize> m_Window{};
    int m_Filled = 0;
    bool m_InLongMessage = false;
    int m_Declared = 0;
    QByteArray m_Message;
};
} // namespace YuxPacket
