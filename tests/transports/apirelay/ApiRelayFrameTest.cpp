// API relay frames: what goes out, checked with a CRC-8 made here, and how a received stream is cut
// into frames, whatever the reads it arrives in.

#include "transports/TApiRelayFrame.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
// CRC-8/DVB-S2 (polynomial 0xD5, initial 0, not reflected) through a table built here.
uint8_t TableCrc8(const QByteArray& bytes)
{
    // The table is built once, on first call: entry i is i shifted left eight times, with 0xD5
    // xored in whenever the top bit is set before a shift. After that, each byte costs one lookup.
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (int i = 0; i < 256; ++i)
        {
            unsigned value = static_cast<unsigned>(i);
            for (int bit = 0; bit < 8; ++bit)
                value = ((value << 1) ^ ((value & 0x80) ? 0xD5u : 0u)) & 0xFFu;
            t[static_cast<size_t>(i)] = static_cast<uint8_t>(value);
        }
        return t;
    }();
    uint8_t crc = 0;
    for (const char c : bytes)
        crc = table[static_cast<uint8_t>(crc ^ static_cast<uint8_t>(c))];
    return crc;
}

QByteArray Expected(const QByteArray& text)
{
    // The frame is 0x1A, the text, the CRC as two upper-case hex digits, then 0x1B. rightJustified
    // pads a one-digit value, so 0x7 becomes "07" and the frame is always four bytes longer than
    // the text.
    return "\x1A" + text + QByteArray::number(TableCrc8(text), 16).rightJustified(2, '0').toUpper() + "\x1B";
}

using Frames = QList<QByteArray>;

// Feeds the pieces one after another; the frames and the dropped count of them all.
Frames FeedAll(const QList<QByteArray>& pieces, qsizetype* droppedTotal = nullptr, qsizetype cap = 4096)
{
    // Each call makes a fresh splitter, so no pending bytes carry over between calls. The dropped
    // counts of every Feed are summed.
    ApiRelayFrame::TSplitter splitter(cap);
    Frames frames;
    qsizetype total = 0;
    for (const QByteArray& piece : pieces)
    {
        qsizetype dropped = 0;
        frames += splitter.Feed(piece, dropped);
        total += dropped;
    }
    if (droppedTotal)
        *droppedTotal = total;
    return frames;
}

TEST(ApiRelayFrameTest, TheTestsCrcGivesThePublishedCheckValue)
{
    // This proves the table against the standard nine-digit check string before it is used to
    // judge Build.
    EXPECT_EQ(TableCrc8("123456789"), 0xBC);
}

TEST(ApiRelayFrameTest, FramesAreStartTextCheckDigitsEnd)
{
    const char* texts[] = {
        "SRPING=90",
        "SRID=CLIENT,00000000,Quarl4,V2.1.0.153",
        "SRDEVID=K6-0042",
        "SROPENECHO=CM",
        "SROPEN=ST",
        "CMPROP => Version:HW_Description?\r\n",
        "CMPROP => IN1:NAME=Bejárati ajtó\r\n", // the check is over the UTF-8 bytes
    };
    // On a mismatch in the digits or the delimiters, the failing text is printed.
    for (const char* text : texts)
        EXPECT_EQ(ApiRelayFrame::Build(QString::fromUtf8(text)), Expected(text)) << text;
    // One whose check value is below 0x10: the digits keep their leading zero.
    QByteArray small;
    // The loop tries CM0, CM1 and so on, and its condition stops it at the first text whose check
    // value is below 0x10.
    for (int i = 0; i < 256 && small.isEmpty(); ++i)
        if (const QByteArray text = "CM" + QByteArray::number(i); TableCrc8(text) < 0x10)
            small = text;
    ASSERT_FALSE(small.isEmpty());
    EXPECT_EQ(ApiRelayFrame::Build(QString::fromLatin1(small)), Expected(small));
    // Four extra bytes means the start byte, both digits and the end byte, so the leading zero was
    // kept.
    EXPECT_EQ(Expected(small).size(), small.size() + 4);
}

TEST(ApiRelayFrameTest, ReceivedFramesGiveTheirTextWithoutCheckDigitsWhichAreNotChecked)
{
    // The second frame is built by hand with "ZZ" where the check digits go, and it still comes
    // out with its text intact. This shows that received digits are stripped but not verified, and
    // that CR LF inside a frame is kept.
    const QByteArray stream = Expected("SRSID=0A1B2C3D") +
                              "\x1A"
                              "CMIN1:NAME=Door\r\nOK\r\n"
                              "ZZ"
                              "\x1B" +
                              Expected("STSIGNAL=-71") + Expected("CMOK");
    // Starting at -1 shows that FeedAll really wrote the count.
    qsizetype dropped = -1;
    EXPECT_EQ(FeedAll({stream}, &dropped),
              (Frames{"SRSID=0A1B2C3D", "CMIN1:NAME=Door\r\nOK\r\n", "STSIGNAL=-71", "CMOK"}));
    EXPECT_EQ(dropped, 0);
}

TEST(ApiRelayFrameTest, AFrameSplitAcrossTwoReadsAtEveryOffsetIsKept)
{
    const QByteArray stream =
        Expected("SRSID=12345678") + Expected("CMPROP => NAME=Árvíztűrő\r\nOK\r\n") + Expected("SRPING=90");
    const Frames whole = FeedAll({stream});
    ASSERT_EQ(whole.size(), 3);
    // cut runs from 0 to the full size inclusive, so an empty first piece and an empty second
    // piece are covered too.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut)
    {
        qsizetype dropped = -1;
        EXPECT_EQ(FeedAll({stream.left(cut), stream.mid(cut)}, &dropped), whole) << "cut at " << cut;
        EXPECT_EQ(dropped, 0) << "cut at " << cut;
    }
    for (qsizetype size = 1; size <= 7; ++size)
    {
        QList<QByteArray> pieces;
        // The last read may be shorter than size, because mid stops at the end of the stream.
        for (qsizetype at = 0; at < stream.size(); at += size)
            pieces.append(stream.mid(at, size));
        EXPECT_EQ(FeedAll(pieces), whole) << "reads of " << size << " bytes";
    }
}

TEST(ApiRelayFrameTest, BytesThatMakeNoFrameAreDroppedAndTheFramesAroundThemKept)
{
    struct TCase
    {
        const char* name;
        QByteArray stream;
        Frames frames;
        // The expected count covers every byte of a rejected frame, delimiters included: "noise"
        // (5) plus "\r\n" (2) gives 7, and 1A 7F 1B gives 4.
        qsizetype dropped;
    } const cases[] = {
        {"noise before and between", "noise" + Expected("SRA=1") + "\r\n" + Expected("SRB=2"), {"SRA=1", "SRB=2"}, 7},
        {"end before start",
         "\x1B"
         "ab"
         "\x1B" +
             Expected("CMx"),
         {"CMx"},
         4},
        {"empty frame", "\x1A\x1B" + Expected("CMx"), {"CMx"}, 2},
        {"check digits only",
         "\x1A"
         "7F"
         "\x1B" +
             Expected("CMx"),
         {"CMx"},
         4},
        {"text of one character",
         "\x1A"
         "C7F"
         "\x1B" +
             Expected("CMx"),
         {"CMx"},
         5},
        {"start without end, then a frame",
         "\x1A"
         "CMcut" +
             Expected("CMx"),
         {"CMx"},
         6},
        {"end without start only", "\x1B\x1B\x1B", {}, 3},
    };
    for (const TCase& c : cases)
    {
        qsizetype dropped = -1;
        EXPECT_EQ(FeedAll({c.stream}, &dropped), c.frames) << c.name;
        EXPECT_EQ(dropped, c.dropped) << c.name;
    }
}

TEST(ApiRelayFrameTest, AFrameLongerThanTheCapIsDroppedAndTheNextOneRead)
{
    // The long frame is 1 + 102 + 2 + 1 = 106 bytes, over the cap of 64. All 106 bytes must be
    // counted as dropped.
    const QByteArray longFrame = Expected("CM" + QByteArray(100, 'x'));
    qsizetype dropped = -1;
    EXPECT_EQ(FeedAll({longFrame + Expected("CMy")}, &dropped, 64), Frames{"CMy"});
    EXPECT_EQ(dropped, longFrame.size());
    // Also when it never ends: the buffer does not grow past the cap.
    ApiRelayFrame::TSplitter splitter(64);
    qsizetype droppedNow = 0;
    // Ten feeds carry 43 bytes and then 40 bytes each, 403 in all, with no end byte. Pending may
    // go past the cap only by one read.
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_TRUE(splitter
                        .Feed(i == 0 ? "\x1A"
                                       "CM" +
                                           QByteArray(40, 'z')
                                     : QByteArray(40, 'z'),
                              droppedNow)
                        .isEmpty());
        EXPECT_LE(splitter.Pending(), 64 + 40);
    }
    // The new start byte of this frame still begins a fresh frame after the endless one.
    EXPECT_EQ(splitter.Feed(Expected("CMy"), droppedNow), Frames{"CMy"});
}

TEST(ApiRelayFrameTest, IdentifiersThatWouldBreakAFrameOrACommandAreRefused)
{
    // Non-ASCII letters and spaces are accepted. An empty string, a comma, or either delimiter
    // byte is refused.
    EXPECT_TRUE(ApiRelayFrame::IsValidIdentifier("K6-0042"));
    EXPECT_TRUE(ApiRelayFrame::IsValidIdentifier("ÁRVÍZ 1"));
    for (const char* bad : {"", "K6,0042", "K6\x1A", "\x1BK6"})
        EXPECT_FALSE(ApiRelayFrame::IsValidIdentifier(QString::fromLatin1(bad))) << bad;
    // Text holding 0x1B or 0x1A is refused, while CR LF passes.
    EXPECT_TRUE(ApiRelayFrame::IsFrameable("PROP => NAME?\r\n"));
    EXPECT_FALSE(ApiRelayFrame::IsFrameable("PROP => \x1B"
                                            "SRCLOSE=CM"));
    EXPECT_FALSE(ApiRelayFrame::IsFrameable("\x1A"));
}
} // namespace
