// The YUX packets against the simulated relay's own encoder, and the receiving scanner.

#include "transports/RelayTestSupport.h"

#include "sim/SimLinkFrame.h"
#include "transports/TYuxPacket.h"

#include <gtest/gtest.h>

using namespace RelayTest;

namespace
{
QByteArray Bytes(const YuxPacket::TBlock& block)
{
    // Shows a block's raw bytes as a QByteArray so the tests can slice and compare them.
    return QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size()));
}

YuxPacket::TKey Key(const QByteArray& bytes)
{
    return RelayTest::Bytes<16>(bytes);
}

YuxPacket::TPayload Payload(const QByteArray& bytes)
{
    return RelayTest::Bytes<6>(bytes);
}

// The relay's session key, derived from the handshake key and the program's own identifier; the
// scanner and the relay-side packets below share it.
const QByteArray Session = TSimYuxRelay::SessionKey(HandshakeKey, OwnIdentifier);

// A relay packet to the program, built by the simulated relay's encoder.
QByteArray FromRelay(uint8_t type, const QByteArray& payload, uint32_t sender = 0, uint32_t receiver = OwnIdentifier)
{
    // The block counter is fixed at 1, and the sender defaults to 0.
    return TSimYuxRelay::Packet(Session, TSimYuxRelay::Block(type, 1, sender, receiver, payload));
}

// A module message to the program as the relay sends it: "n" and continuation blocks.
QByteArray LongFromModule(const QByteArray& message, uint32_t sender = ModuleIdentifier)
{
    // The first block's payload is byte 1, then the message length in one byte, then the first
    // four message bytes.
    QByteArray first(2, '\0');
    first[0] = 1;
    first[1] = static_cast<char>(message.size());
    QByteArray packets = FromRelay(0x6E, first + message.left(4), sender);
    qsizetype at = 4;
    do
    {
        // Each continuation takes the next 13 bytes, zero-filled to 13 when fewer remain.
        const QByteArray piece = message.mid(at, 13).leftJustified(13, '\0');
        at += 13;
        // A block gets '>' once it reaches the end and '~' otherwise. A 30-byte message goes as an
        // "n" block carrying 4 bytes, a '~' block with bytes 4–16 and a '>' block with bytes
        // 17–29.
        packets += TSimYuxRelay::Packet(Session, "[" + QByteArray(1, at >= message.size() ? '>' : '~') + piece + "]");
    } while (at < message.size());
    return packets;
}

std::vector<YuxPacket::TEvent> Scan(const QList<QByteArray>& chunks, uint32_t own = OwnIdentifier)
{
    // The scanner is keyed and given the identifiers before any Feed; one scanner takes all
    // chunks, so partial packets carry over from one chunk to the next.
    YuxPacket::TScanner scanner;
    scanner.SetKey(Key(Session));
    scanner.SetIdentifiers(own, ModuleIdentifier);
    std::vector<YuxPacket::TEvent> events;
    for (const QByteArray& chunk : chunks)
        scanner.Feed(chunk, events);
    return events;
}

QStringList Describe(const std::vector<YuxPacket::TEvent>& events)
{
    QStringList lines;
    for (const YuxPacket::TEvent& e : events)
        switch (e.kind)
        {
        case YuxPacket::TEvent::Control:
            // A control event shows its type and all six payload bytes in hex.
            lines.append(QString("control %1 ").arg(e.type) +
                         QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(e.payload.data()), 6).toHex()));
            break;
        case YuxPacket::TEvent::DataBlock:
            lines.append("data");
            break;
        case YuxPacket::TEvent::Message:
            lines.append("message " + QString::fromLatin1(e.message.toHex()));
            break;
        case YuxPacket::TEvent::Rejected:
            lines.append("rejected");
            break;
        }
    return lines;
}
} // namespace

struct TGoldenCase
{
    const char* name;
    std::function<QByteArray()> produced; // by the program's packet code
    std::function<QByteArray()> expected; // by the relay's encoder from the table
};

class YuxGoldenPacketTest : public testing::TestWithParam<TGoldenCase>
{
};

TEST_P(YuxGoldenPacketTest, ProgramPacketEqualsTheTableEncoding)
{
    // Comparing space-separated hex makes a failure show which byte differs.
    EXPECT_EQ(GetParam().produced().toHex(' '), GetParam().expected().toHex(' '));
}

INSTANTIATE_TEST_SUITE_P(
    Packets, YuxGoldenPacketTest,
    testing::Values(
        TGoldenCase{"Authentication",
                    [] {
                        // Authentication is encrypted with the handshake key; the other packets
                        // here use the session key.
                        return YuxPacket::Encrypt(
                            YuxPacket::MakeBlock(YuxPacket::Authentication, 7, OwnIdentifier, ModuleIdentifier,
                                                 YuxPacket::AuthenticationPayload(YuxConstants())),
                            Key(HandshakeKey));
                    },
                    [] {
                        // Check byte by the sum rule: 0x11 + DE + AD + BE + EF = 0x349 -> 0x49.
                        return TSimYuxRelay::Packet(HandshakeKey,
                                                    TSimYuxRelay::Block(0, 7, OwnIdentifier, ModuleIdentifier,
                                                                        QByteArray::fromHex("3CDEADBEEF49")));
                    }},
        TGoldenCase{"TestReport",
                    [] {
                        return YuxPacket::Encrypt(
                            YuxPacket::MakeBlock(YuxPacket::TestReport, 8, OwnIdentifier, 0,
                                                 YuxPacket::TestReportPayload(YuxConstants(), {0x01, 0x02, 0x03})),
                            Key(Session));
                    },
                    [] {
                        // The first three payload bytes come from the constants and are followed
                        // by the three given bytes.
                        return TSimYuxRelay::Packet(
                            Session, TSimYuxRelay::Block(5, 8, OwnIdentifier, 0, QByteArray::fromHex("A1B2C3010203")));
                    }},
        TGoldenCase{"ChallengeAnswer",
                    [] {
                        const YuxPacket::TPayload challenge = Payload(QByteArray::fromHex("101112131415"));
                        return YuxPacket::Encrypt(
                            YuxPacket::MakeBlock(YuxPacket::ChallengeAnswer, 255, OwnIdentifier, 0,
                                                 YuxPacket::AnswerToChallenge(YuxConstants(), challenge)),
                            Key(Session));
                    },
                    [] {
                        // The answer is the challenge in reverse byte order, sent with counter
                        // 255.
                        return TSimYuxRelay::Packet(Session, TSimYuxRelay::Block(0x13, 255, OwnIdentifier, 0,
                                                                                 QByteArray::fromHex("151413121110")));
                    }},
        TGoldenCase{"LongMessageFirstBlock",
                    [] {
                        return YuxPacket::Encrypt(
                            YuxPacket::LongMessage(QByteArray("ABCDEFG"), 9, OwnIdentifier, ModuleIdentifier)[0],
                            Key(Session));
                    },
                    [] {
                        // The first block of a 7-byte message holds 1, the length 7 and "ABCD".
                        return TSimYuxRelay::Packet(Session,
                                                    TSimYuxRelay::Block(0x6E, 9, OwnIdentifier, ModuleIdentifier,
                                                                        "\x01\x07"
                                                                        "ABCD"));
                    }},
        TGoldenCase{"LongMessageLastBlock",
                    [] {
                        return YuxPacket::Encrypt(
                            YuxPacket::LongMessage(QByteArray("ABCDEFG"), 9, OwnIdentifier, ModuleIdentifier)[1],
                            Key(Session));
                    },
                    [] { return TSimYuxRelay::Packet(Session, "[>EFG" + QByteArray(10, '\0') + "]"); }},
        TGoldenCase{"SessionKey",
                    [] {
                        const YuxPacket::TKey key = YuxPacket::SessionKey(Key(HandshakeKey), OwnIdentifier);
                        return QByteArray(reinterpret_cast<const char*>(key.data()), 16);
                    },
                    [] { return QByteArray::fromHex("7F3E2133445566778899AABBCC7F3E21"); }}),
    [](const testing::TestParamInfo<TGoldenCase>& info) { return std::string(info.param.name); });

TEST(YuxPacketTest, CheckByteFollowsTheRuleAndStartOfTheSettings)
{
    struct TCase
    {
        TYuxCheckRule rule;
        uint8_t start;
        std::array<uint8_t, 4> bytes;
        uint8_t check;
    } const cases[] = {
        {TYuxCheckRule::Xor, 0x00, {0x01, 0x02, 0x04, 0x08}, 0x0F},
        {TYuxCheckRule::Xor, 0xA5, {0xFF, 0x00, 0xFF, 0x00}, 0xA5},
        {TYuxCheckRule::Sum, 0x00, {0x80, 0x80, 0x01, 0x02}, 0x03}, // carries out of the byte are lost
        {TYuxCheckRule::Sum, 0x11, {0xDE, 0xAD, 0xBE, 0xEF}, 0x49},
    };
    for (const TCase& c : cases)
    {
        TYuxConstants constants;
        constants.checkRule = c.rule;
        constants.checkStart = c.start;
        // The start value is printed to tell apart the cases that share a rule.
        EXPECT_EQ(constants.CheckByte(c.bytes), c.check) << int(c.start);
    }
}

TEST(YuxPacketTest, CountersSkipZeroAndWrap)
{
    // The packet counter uses 1–255 and wraps from 255 back to 1, never 0.
    const std::pair<uint8_t, uint8_t> packet[] = {{0, 1}, {1, 2}, {254, 255}, {255, 1}};
    for (const auto& [from, to] : packet)
        EXPECT_EQ(YuxPacket::NextPacketCounter(from), to) << int(from);
    // The frame counter wraps earlier, from 254 to 1, so frames never use 255 or 0.
    const std::pair<uint8_t, uint8_t> frame[] = {{1, 2}, {253, 254}, {254, 1}};
    for (const auto& [from, to] : frame)
        EXPECT_EQ(YuxPacket::NextFrameCounter(from), to) << int(from);
}

TEST(YuxPacketTest, SeventeenBytesGoAsTwoFramesInOneLongMessage)
{
    uint8_t counter = 254;
    // 17 bytes make a 16-byte frame and a 1-byte frame, 24 bytes each, so 48 in all; the counter
    // goes 254, then 1, and is left at 2.
    const QByteArray frames = YuxPacket::LinkFrames("0123456789ABCDEFG", 6, counter);
    ASSERT_EQ(frames.size(), 48);
    EXPECT_EQ(counter, 2) << "254, then 1, then 2 is next";
    EXPECT_EQ(frames.left(24), SimLink::EncodeFrame(254, 6, "0123456789ABCDEF"));
    EXPECT_EQ(frames.mid(24), SimLink::EncodeFrame(1, 6, "G"));

    const std::vector<YuxPacket::TBlock> blocks = YuxPacket::LongMessage(frames, 1, OwnIdentifier, ModuleIdentifier);
    QString types;
    QByteArray carried;
    for (const YuxPacket::TBlock& block : blocks)
    {
        types += QChar(block[1]);
        // An "n" block carries message bytes at offsets 11–14 and a continuation at offsets 2–14.
        // For 48 bytes that is 4 + 13 × 3 = 43 in the "~" blocks, leaving 5 for the '>' block.
        carried += block[1] == 'n' ? Bytes(block).mid(11, 4) : Bytes(block).mid(2, 13);
    }
    EXPECT_EQ(types, "n~~~>");
    // Byte 10 of the first block holds the declared length.
    EXPECT_EQ(blocks[0][10], 48);
    EXPECT_EQ(carried.left(48), frames);
    EXPECT_EQ(carried.mid(48), QByteArray(8, '\0')) << "the last block carries 5 bytes and zeros";
}

TEST(YuxPacketTest, WritesAreCutIntoMessagesOfAtMost242BytesAndATinyTailStaysALongMessage)
{
    struct TCase
    {
        int bytes;
        std::vector<int> messages;
    } const cases[] = {
        {24, {24}},
        {242, {242}},
        {504, {242, 242, 20}},
        {2664, {242, 242, 242, 242, 242, 242, 242, 242, 242, 242, 242, 2}}, // 111 frames: a 2-byte tail
    };
    for (const TCase& c : cases)
    {
        std::vector<int> sizes;
        for (const QByteArray& message : YuxPacket::SplitMessages(QByteArray(c.bytes, 'x')))
            sizes.push_back(static_cast<int>(message.size()));
        EXPECT_EQ(sizes, c.messages) << c.bytes;
    }
    // The tail's two bytes: a first block that declares 2 and a closing block, no short message.
    const std::vector<YuxPacket::TBlock> tail =
        YuxPacket::LongMessage(QByteArray("\x55\x00", 2), 1, OwnIdentifier, ModuleIdentifier);
    // Even a 2-byte tail keeps the long form: an "n" block declaring 2 and a '>' block.
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[0][1], 'n');
    EXPECT_EQ(tail[0][10], 2);
    EXPECT_EQ(tail[1][1], '>');
}

TEST(YuxScannerTest, ShortMessageDropsItsZeroBytes)
{
    // The short message yields only 41 and 42: the leading 01 and the zero bytes are not part of
    // it.
    const auto events = Scan({FromRelay('.', QByteArray::fromHex("014100420000"), ModuleIdentifier)});
    EXPECT_EQ(Describe(events), (QStringList{"data", "message 4142"}));
}

TEST(YuxScannerTest, LongMessageDeliversExactlyItsDeclaredBytes)
{
    // A long message keeps zeros inside its declared length; these 28 bytes include 20 zeros.
    const QByteArray message = QByteArray::fromHex("55AA0102") + QByteArray(20, '\0') + "tail";
    EXPECT_EQ(Describe(Scan({LongFromModule(message)})).last(), "message " + QString::fromLatin1(message.toHex()));
    // Two declared bytes: the zero filling of the first block is not part of the message.
    EXPECT_EQ(Describe(Scan({LongFromModule("AB")})), (QStringList{"data", "data", "message 4142"}));
}

TEST(YuxScannerTest, SameEventsWhateverTheChunksAndTheGarbageBetweenPackets)
{
    // The stream gives 8 events: one per control packet, plus 4 data events and 1 message for the
    // 40-byte long message, whose 4 + 13 × 3 = 43 ≥ 40 needs four blocks.
    const QList<QByteArray> packets = {FromRelay(3, QByteArray::fromHex("0102030405FE")), FromRelay(0x15, {}),
                                       LongFromModule(QByteArray(40, 'M')), FromRelay(0x16, QByteArray(1, '\xFE'))};
    const QByteArray stream = packets.join();
    const QStringList whole = Describe(Scan({stream}));
    ASSERT_EQ(whole.size(), 8) << whole.join(" | ").toStdString();
    EXPECT_EQ(whole[0], "control 3 0102030405fe");

    // Every two-piece cut must give the same events, so the scanner has to keep an unfinished
    // packet between Feed calls.
    for (qsizetype cut = 1; cut < stream.size(); ++cut)
        ASSERT_EQ(Describe(Scan({stream.left(cut), stream.mid(cut)})), whole) << "cut at " << cut;
    QList<QByteArray> bytes;
    for (const char c : stream)
        bytes.append(QByteArray(1, c));
    EXPECT_EQ(Describe(Scan(bytes)), whole) << "one byte at a time";

    // Stray bytes, a lone "{" and a frame-shaped run of noise between the packets.
    const QByteArray noise = QByteArray("\x7B\x00zz", 4) + QByteArray(16, '\x5A') + "\x7D{}";
    EXPECT_EQ(Describe(Scan({noise + packets.join(noise) + noise})), whole);
}

TEST(YuxScannerTest, BlocksForAnotherLinkAreRejected)
{
    struct TCase
    {
        const char* name;
        QByteArray packets;
    } const cases[] = {
        {"control to another receiver", FromRelay(3, QByteArray(6, '\x01'), 0, 0x123456)},
        {"data from another sender", FromRelay('.', QByteArray::fromHex("014142"), 0x999999)},
        {"long message from another sender", LongFromModule("ABCDEF", 0x999999)},
    };
    for (const TCase& c : cases)
    {
        const QStringList events = Describe(Scan({c.packets}));
        // A foreign block must show up as rejected and must not leak a message or a control event.
        EXPECT_TRUE(events.contains("rejected")) << c.name;
        EXPECT_FALSE(events.join(' ').contains("message")) << c.name;
        EXPECT_FALSE(events.join(' ').contains("control")) << c.name;
    }
}

TEST(YuxScannerTest, AnUnfinishedLongMessageIsDroppedWhenTheNextBegins)
{
    const QByteArray first = LongFromModule(QByteArray(30, 'A'));
    // Each packet is 18 bytes, so the cut keeps the "n" block and one continuation of the 30-byte
    // message.
    const QByteArray cut = first.left(2 * 18); // its first block and one continuation
    // The new "n" block drops the unfinished message, so only "BBBBBB" is delivered.
    const QStringList events = Describe(Scan({cut + LongFromModule("BBBBBB")}));
    EXPECT_EQ(events.filter("message").size(), 1);
    EXPECT_EQ(events.filter("message").first(), "message 424242424242");
    EXPECT_TRUE(events.contains("rejected"));
    // A continuation without a first block is not taken either.
    EXPECT_EQ(Describe(Scan({first.mid(18)})).filter("message").size(), 0);
}

TEST(YuxFramePayloadTest, SkipsBadHeadersAndStopsAtTheFirstBadCheckValue)
{
    const QByteArray a = SimLink::EncodeFrame(1, 6, "Version:HW_Descr");
    const QByteArray b = SimLink::EncodeFrame(2, 6, "iption=Q");
    // The last argument makes this frame's check value wrong.
    const QByteArray bad = SimLink::EncodeFrame(3, 6, "lost", true);
    // Leading bytes that do not form a frame are skipped, and the payloads of a and b are joined.
    EXPECT_EQ(YuxPacket::FramePayloads("\x55\x00junk" + a + b), "Version:HW_Description=Q");
    // Scanning stops at the bad frame, so the valid b after it is not used.
    EXPECT_EQ(YuxPacket::FramePayloads(a + bad + b), "Version:HW_Descr");
    // A frame cut one byte short of its 24 gives nothing.
    EXPECT_EQ(YuxPacket::FramePayloads(a.left(23)), QByteArray());
}
