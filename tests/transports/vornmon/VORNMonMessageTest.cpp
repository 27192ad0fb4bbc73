// The VORNMon messages against the simulated relay's own encoder, the item parser and the splitter.

#include "transports/RelayTestSupport.h"

#include "transports/TVORNMonMessage.h"

#include <gtest/gtest.h>

using namespace RelayTest;

namespace
{
// A fixed four-byte session that the helpers below use by default.
const QByteArray Session = QByteArray::fromHex("1A2B3C4D");

// Reference messages come from the simulated relay's own encoder, so every test here checks the
// client code against an encoder written separately.
QByteArray Relay(const QString& items, uint16_t counter = 1, const QByteArray& session = Session, uint8_t random = 7)
{
    return TSimVORNMonRelay::Message(SimVORNMonKeys(), items, counter, session, random);
}

// The relay's messages end in "##", but Parse takes only the body, as the splitter gives it with
// those two bytes cut off; hence the chop.
bool Parse(const QByteArray& message, VORNMonMessage::TMessage& parsed, bool* tagMismatch = nullptr)
{
    QString error;
    QByteArray body = message;
    if (body.endsWith("##"))
        body.chop(2);
    return VORNMonMessage::Parse(body, VORNMonConstants(), parsed, error, tagMismatch);
}
} // namespace

// Build must match the relay encoder byte for byte across counters from 1 to 65535, different
// sessions and random bytes, and items from a handshake to a Base64 REM payload.
TEST(VORNMonMessageTest, MessagesEqualTheTableEncoding)
{
    struct TCase
    {
        const char* items;
        uint16_t counter;
        const char* session;
        uint8_t random;
    } const cases[] = {
        {"HID=02:11:22:33:44:55#REMCON=1#UID=0000#TMPV=1.00#GID=G17#FW=2#HW=Kandros#LFQ=60#", 1, "00000000", 0x42},
        {"REMLINK=00:1a:2b:3c:4d:5e#", 2, "1A2B3C4D", 0x00},
        {"LFQ=60#", 65535, "FFFFFFFF", 0xFF},
        {"REM=UFJPUCA9PiBJTjE6TkFNRT8NCg==#", 300, "00C0FFEE", 0x10},
    };
    // The items are printed on failure so the case that broke can be seen.
    for (const TCase& c : cases)
        EXPECT_EQ(VORNMonMessage::Build(c.items, c.counter, c.session, VORNMonConstants(), c.random),
                  Relay(c.items, c.counter, QByteArray::fromHex(c.session), c.random))
            << c.items;
}

TEST(VORNMonMessageTest, ChecksumChainsKeysAndValuesFromTheStartValue)
{
    using VORNMonMessage::Checksum;
    using VORNMonMessage::Items;
    // Key then value over "123456789": the CRC-16/ARC check value.
    EXPECT_EQ(Checksum(Items("1234=56789#"), 0), 0xBB3D);
    EXPECT_EQ(Checksum(Items("12=345#6789=#"), 0), 0xBB3D) << "chained across items";
    EXPECT_EQ(Checksum(Items("NOEQUALS#1234=56789#CRC=00#"), 0), 0xBB3D)
        << "items without \"=\" and tag items count for nothing";
    EXPECT_EQ(Checksum(Items("CRC=0123#"), 0x1234), 0x1234) << "fewer than two items: the start value";
    // CrcStart is the start value a real message uses; the relay's checksum works on the raw item
    // text, so both roads must give the same value.
    EXPECT_EQ(Checksum(Items("LFQ=60#"), CrcStart), TSimVORNMonRelay::Checksum("LFQ=60#", CrcStart));
}

TEST(VORNMonMessageTest, ParseChecksTheTagAndTakesSessionAndCounter)
{
    VORNMonMessage::TMessage parsed;
    // Counter 513 and the default session must come back from the message exactly as they went in.
    ASSERT_TRUE(Parse(Relay("STATUS=OK#", 513), parsed));
    // The session comes back as uppercase hex text, not as bytes.
    EXPECT_EQ(parsed.session, "1A2B3C4D");
    EXPECT_EQ(parsed.counter, 513);
    EXPECT_EQ(VORNMonMessage::Value(parsed.items, "STATUS"), "OK");

    QByteArray wrongTag = Relay("STATUS=OK#");
    // The third byte from the end lies inside the tag, before the "##"; it becomes 'B' if it was
    // 'A' and 'A' otherwise.
    wrongTag[wrongTag.size() - 3] = wrongTag[wrongTag.size() - 3] == 'A' ? 'B' : 'A';
    // The item changes but the old tag stays, so the tag no longer matches the items.
    const QByteArray otherStatus = Relay("STATUS=OK#").replace("STATUS=OK", "STATUS=BLOCKED");
    struct TCase
    {
        const char* name;
        QByteArray message;
        bool tagMismatch;
    } const cases[] = {
        {"a digit of the tag changed", wrongTag, true},
        {"an item changed under its tag", otherStatus, true},
        {"no tag", "STATUS=OK#", false},
        {"a tag that is not hexadecimal", "STATUS=OK#CRC=" + QByteArray(32, 'G'), false},
        {"a short tag", "STATUS=OK#CRC=0123456789ABCDEF", false},
        {"the tag not last", Relay("STATUS=OK#").chopped(2) + "#X=1", false},
        {"nothing", "", false},
    };
    for (const TCase& c : cases)
    {
        // mismatch starts as the opposite of the expected value, so the check proves Parse writes
        // it in each case; only a well-formed tag that does not fit the items sets it.
        bool mismatch = !c.tagMismatch;
        EXPECT_FALSE(Parse(c.message, parsed, &mismatch)) << c.name;
        EXPECT_EQ(mismatch, c.tagMismatch) << c.name;
    }
}

TEST(VORNMonMessageTest, ItemsAreFoundByKeyNotBySubstring)
{
    // "XREM" and "STATUSX" contain the keys being looked for, and the DATA value has "REM=" inside
    // it; none of these may match.
    const auto items = VORNMonMessage::Items("XREM=1#DATA=QUJDREM=#STATUSX=OK#REM=QUJD#REM=WFla#");
    bool found = false;
    EXPECT_EQ(VORNMonMessage::Value(items, "REM", &found), "QUJD") << "the first REM item";
    EXPECT_TRUE(found);
    VORNMonMessage::Value(items, "STATUS", &found);
    EXPECT_FALSE(found);
    VORNMonMessage::Value(VORNMonMessage::Items("DATA=QUJDREM=#"), "REM", &found);
    EXPECT_FALSE(found) << "\"REM=\" inside a Base64 value is no REM item";
}

TEST(VORNMonMessageTest, ModuleBytesGoInPiecesOfAtMost240)
{
    // 500 bytes make pieces of 240, 240 and 20; 240 bytes are 320 Base64 characters, and 20 bytes
    // are 7 groups of 4, so 28 characters with padding.
    const QByteArray data(500, 'x');
    const QList<QString> items = VORNMonMessage::DataItems(data);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].size(), QString("REM=#").size() + 320);
    EXPECT_EQ(items[1].size(), QString("REM=#").size() + 320);
    EXPECT_EQ(items[2].size(), QString("REM=#").size() + 28);
    // mid(4) drops "REM=" and chopped(1) drops the closing "#", leaving only the Base64 text of
    // the last piece.
    EXPECT_EQ(QByteArray::fromBase64(items[2].mid(4).chopped(1).toLatin1()), QByteArray(20, 'x'));
}

TEST(VORNMonMessageTest, CounterStartsAtOneAndSkipsZero)
{
    EXPECT_EQ(VORNMonMessage::NextCounter(0), 1);
    EXPECT_EQ(VORNMonMessage::NextCounter(1), 2);
    // After 65535 the counter wraps to 1; 0 is never used once counting has begun.
    EXPECT_EQ(VORNMonMessage::NextCounter(65535), 1);
}

TEST(VORNMonSplitterTest, MessagesComeWholeWhereverTheStreamIsCut)
{
    // Three messages with counters 1, 2 and 3 back to back in one stream.
    const QByteArray stream = Relay("STATUS=OK#") + Relay("REM=QUJD#REM=WFla#", 2) + Relay("REMLINKLOST=1#", 3);
    QList<QByteArray> whole;
    for (const QByteArray& m : {Relay("STATUS=OK#"), Relay("REM=QUJD#REM=WFla#", 2), Relay("REMLINKLOST=1#", 3)})
        whole.append(m.chopped(2));
    // Every cut from 0 to the whole length is tried, including cuts inside "##" and inside the
    // tag; two feeds must always give the three bodies without their "##".
    for (qsizetype cut = 0; cut <= stream.size(); ++cut)
    {
        VORNMonMessage::TSplitter splitter;
        qsizetype dropped = 0;
        QList<QByteArray> messages = splitter.Feed(stream.left(cut), dropped);
        messages += splitter.Feed(stream.mid(cut), dropped);
        ASSERT_EQ(messages, whole) << "cut at " << cut;
    }
}

TEST(VORNMonSplitterTest, AnEndlessRunIsDroppedAndTheNextMessageStillComes)
{
    // A limit of 1000 buffered bytes for a run that has no message end.
    VORNMonMessage::TSplitter splitter(1000);
    qsizetype dropped = 0;
    // 999 bytes are under the limit, so nothing is dropped yet.
    EXPECT_TRUE(splitter.Feed(QByteArray(999, 'x'), dropped).isEmpty());
    EXPECT_EQ(dropped, 0);
    // Now 1010 bytes are buffered with no "##"; 1009 are dropped and the last "#" is kept.
    EXPECT_TRUE(splitter.Feed(QByteArray(10, 'y') + "#", dropped).isEmpty());
    EXPECT_EQ(dropped, 1009) << "all but a last \"#\", which may begin the end of a message";
    // The leading "#" joins the kept one to make "##", which closes an empty message; the relay's
    // message then follows whole.
    const QList<QByteArray> messages = splitter.Feed("#" + Relay("LFQ=60#"), dropped);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], QByteArray());
    EXPECT_EQ(messages[1], Relay("LFQ=60#").chopped(2));
}
