/*
 * Tests how TChannel cuts connector deliveries into items for each split mode, how it writes,
 * waits and is cleared, and how it caps its buffer and item list. A channel is built with
 * TChannel::Create on an index and a mode. Deliveries go in through GetDataFromConnector, and
 * items come out through Read. A TRecordingConnector stands in for the connector wherever a test
 * inspects writes or registration. TLogCapture counts the log lines that the channel writes while
 * a test runs.
 */
#include "connection/TChannel.h"
#include "connection/TConnector.h"
#include "support/TLogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A connector that records what it is asked to send.
class TRecordingConnector : public TConnector
{
public:
    // Always reports a connection.
    bool IsConnected() const override { return true; }
    void Write(uint16_t index, const QByteArray& data) override
    {
        // The lock guards the vector if Write is called from more than one thread; tests read
        // writes only after their calls return.
        std::lock_guard lock(m_WritesLock);
        writes.emplace_back(index, data);
    }
    std::mutex m_WritesLock;
    // Each pair is the index and bytes of one Write, in call order.
    std::vector<std::pair<uint16_t, QByteArray>> writes;
};

using TReads = std::vector<std::optional<QString>>;

struct TSplitStep
{
    QByteArray delivery; // handed to the channel before the reads
    TReads reads;        // expected result of each Read in turn (nullopt: Read returns false)
};

struct TSplitCase
{
    const char* name;
    TSplitMode mode;
    std::vector<TSplitStep> steps;
};

// Lets information-mode data be written readably: every '|' becomes byte 0x03, so Etx("A|") yields
// 'A' followed by 0x03.
QByteArray Etx(const char* text)
{
    QByteArray bytes(text);
    bytes.replace('|', char(0x03));
    return bytes;
}

// In data mode an answer ends at "\r\nOK\r\n" (text kept, "" for a bare terminator) or
// "\r\nERROR\r\n" (text replaced by "#ERROR#0#"), whichever comes first, and a lone "\r\n" stays
// inside the text. Information items end at 0x03, and an empty item costs one Read that returns
// false. Log mode cuts at '\r' only, so "\n" starts the next line. Status mode takes the text
// between '{' and '}', where a later '{' restarts an open item and a '}' with nothing open is
// skipped.
const TSplitCase SplitCases[] = {
    {"AnswerInSixteenByteFrames",
     smData,
     {{"VALUE=0123456789", {std::nullopt}},
      {"abcdefghijklmnop", {std::nullopt}},
      {"\r\nOK\r\n", {"VALUE=0123456789abcdefghijklmnop", std::nullopt}}}},
    {"TerminatorSplitBetweenDeliveries", smData, {{"ABC\r\nO", {std::nullopt}}, {"K\r\n", {"ABC", std::nullopt}}}},
    {"ErrorTerminatorSplit", smData, {{"ABC\r\nERR", {std::nullopt}}, {"OR\r\n", {"#ERROR#0#", std::nullopt}}}},
    {"EmptyAnswer", smData, {{"\r\nOK\r\n", {"", std::nullopt}}}},
    {"ErrorDropsItsText", smData, {{"PROP => X?\r\nERROR\r\n", {"#ERROR#0#", std::nullopt}}}},
    {"TwoAnswersInOneBurst", smData, {{"A=1\r\nOK\r\nB=2\r\nOK\r\n", {"A=1", "B=2", std::nullopt}}}},
    {"EarliestTerminatorDecides", smData, {{"X\r\nERROR\r\nY\r\nOK\r\n", {"#ERROR#0#", "Y", std::nullopt}}}},
    {"LoneCrLfIsText", smData, {{"L1\r\nL2\r\nOK\r\n", {"L1\r\nL2", std::nullopt}}}},
    {"Utf8SplitInsideACharacter",
     smData,
     {{QByteArray("\xC3", 1), {std::nullopt}},
      {"\x81rv\xC3\xADz\r\nOK\r\n", {QString::fromUtf8("Árvíz"), std::nullopt}}}},
    {"InformationItems", smInformation, {{Etx("ONE|TWO|"), {"ONE", "TWO", std::nullopt}}}},
    {"InformationDoubleEtx", smInformation, {{Etx("A||B|"), {"A", std::nullopt, "B", std::nullopt}}}},
    {"InformationLeadingEtx", smInformation, {{Etx("|X|"), {std::nullopt, "X", std::nullopt}}}},
    {"InformationItemSplit", smInformation, {{"EVE", {std::nullopt}}, {Etx("NT 1|"), {"EVENT 1", std::nullopt}}}},
    {"LogLines", smLog, {{"L1\r\nL2\r", {"L1", "\nL2", std::nullopt}}}},
    {"StatusBraces", smStatus, {{"xx{a}yy{b{c}", {"a", "c", std::nullopt}}}},
    {"StatusCloseBeforeOpen", smStatus, {{"}{a}{b", {"a", std::nullopt}}, {"}", {"b", std::nullopt}}}},
};

class TChannelSplitTest : public testing::TestWithParam<TSplitCase>
{
};

TEST_P(TChannelSplitTest, CutsItems)
{
    const TSplitCase& c = GetParam();
    // The index given to Create must match the delivery index, or the delivery is ignored.
    const uint16_t index = c.mode == smInformation ? 10 : 6;
    // Splitting needs no connector, so none is given.
    auto channel = TChannel::Create(index, c.mode, nullptr);
    int step = 0;
    for (const TSplitStep& s : c.steps)
    {
        channel->GetDataFromConnector(index, s.delivery);
        int read = 0;
        for (const std::optional<QString>& expected : s.reads)
        {
            // Seeding a non-empty value checks that a Read returning false also empties the item,
            // since nullopt is compared with an empty QString.
            QString item = "stale";
            const bool got = channel->Read(item);
            SCOPED_TRACE(testing::Message() << "step " << step << " read " << read);
            // ASSERT stops the case at the first wrong result, so later reads do not report
            // follow-on failures.
            ASSERT_EQ(got, expected.has_value());
            EXPECT_EQ(item, expected.value_or(QString()));
            ++read;
        }
        ++step;
    }
}

// Each case name becomes the test name, so names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Modes, TChannelSplitTest, testing::ValuesIn(SplitCases),
                         [](const testing::TestParamInfo<TSplitCase>& info) { return std::string(info.param.name); });

// "A||B|": the first Read returns A; the second finds the empty item between the two 0x03 bytes,
// returns false and logs both the garbage and its cleanup once.
TEST(TChannelTest, DoubleEtxIsLoggedAsGarbage)
{
    TLogCapture log;
    auto channel = TChannel::Create(10, smInformation, nullptr);
    channel->GetDataFromConnector(10, Etx("A||B|"));
    QString item;
    EXPECT_TRUE(channel->Read(item));
    EXPECT_FALSE(channel->Read(item));
    EXPECT_EQ(log.Count("RefreshOutBufferSplitAsInformation (Channel)", "Index = 10, garbage #3 found"), 1);
    EXPECT_EQ(log.Count("RefreshOutBufferSplitAsInformation (Channel)", "Index = 10, clean garbage #3.."), 1);
}

// A delivery on another index is ignored, and an empty delivery adds nothing.
TEST(TChannelTest, IgnoresOtherIndexAndEmptyData)
{
    auto channel = TChannel::Create(6, smData, nullptr);
    channel->GetDataFromConnector(10, "X\r\nOK\r\n");
    channel->GetDataFromConnector(6, QByteArray());
    QString item;
    EXPECT_FALSE(channel->Read(item));
}

// Write drops both the complete unread answer and the partial one, then sends the text as UTF-8
// bytes under the channel's own index.
TEST(TChannelTest, WriteDiscardsUnreadAnswerAndSendsUtf8OnItsIndex)
{
    auto connector = std::make_shared<TRecordingConnector>();
    auto channel = TChannel::Create(6, smData, connector);
    channel->GetDataFromConnector(6, "late answer\r\nOK\r\n");
    channel->GetDataFromConnector(6, "half an ans");
    channel->Write(QString::fromUtf8("PROP => Név?\r\n"));
    QString item;
    EXPECT_FALSE(channel->Read(item));
    ASSERT_EQ(connector->writes.size(), 1u);
    EXPECT_EQ(connector->writes[0].first, 6);
    EXPECT_EQ(connector->writes[0].second, QString::fromUtf8("PROP => Név?\r\n").toUtf8());
}

// The wait tells whether bytes have arrived since the last Read, ClearOutBuffer or Write, both when
// the reader first watches for them without sleeping and when it sleeps at once.
TEST(TChannelTest, WaitForDataSeesOnlyBytesNotYetTaken)
{
    // before brings the channel into a state, and expected is what WaitForData must then return.
    struct TCase
    {
        const char* name;
        std::function<void(TChannel&)> before;
        bool expected;
    };
    const TCase cases[] = {
        {"nothing delivered", [](TChannel&) {}, false},
        {"delivered", [](TChannel& c) { c.GetDataFromConnector(6, "A=1\r\nOK"); }, true},
        {"delivered and read",
         [](TChannel& c) {
             c.GetDataFromConnector(6, "A=1\r\nOK");
             QString item;
             // "A=1\r\nOK" has no full terminator, so this Read returns false; the expected false
             // from the wait shows that Read takes the bytes even when no item comes out.
             c.Read(item);
         },
         false},
        {"delivered and cleared",
         [](TChannel& c) {
             c.GetDataFromConnector(6, "A=1\r\nOK\r\n");
             c.ClearOutBuffer();
         },
         false},
        {"delivered before a write",
         [](TChannel& c) {
             c.GetDataFromConnector(6, "late\r\nOK\r\n");
             c.Write("PROP => A?\r\n");
         },
         false},
        {"read, then delivered again",
         [](TChannel& c) {
             c.GetDataFromConnector(6, "A=1\r\n");
             QString item;
             c.Read(item);
             // Bytes arriving after the Read count as new, so the wait reports them.
             c.GetDataFromConnector(6, "OK\r\n");
         },
         true},
    };
    for (const TCase& c : cases)
    {
        // Zero spin sleeps at once, and 2000 us watches past the 1 ms timeout before sleeping, so
        // both wait paths see the same state.
        for (const std::chrono::microseconds spin : {std::chrono::microseconds(0), std::chrono::microseconds(2000)})
        {
            SCOPED_TRACE(std::string(c.name) + ", watched for " + std::to_string(spin.count()) + " us");
            auto connector = std::make_shared<TRecordingConnector>();
            auto channel = TChannel::Create(6, smData, connector);
            c.before(*channel);
            // The 1 ms timeout keeps the false cases short.
            EXPECT_EQ(channel->WaitForData(std::chrono::milliseconds(1), spin), c.expected);
        }
    }
}

// A delivery from the connector's thread ends the wait, whether it comes while the reader watches
// or after it has gone to sleep.
TEST(TChannelTest, WaitForDataEndsWithADeliveryFromAnotherThread)
{
    // A 60 s spin equals the 60 000 ms timeout, so the wait never sleeps; zero spin sleeps at
    // once. Either way, the delivery may land before or after the wait begins.
    for (const std::chrono::microseconds spin : {std::chrono::microseconds(0), std::chrono::microseconds(60000000)})
    {
        SCOPED_TRACE(spin.count());
        auto channel = TChannel::Create(6, smData, nullptr);
        // The thread captures channel by reference, so it is joined before channel leaves scope.
        std::thread connector([&] { channel->GetDataFromConnector(6, "A=1\r\nOK\r\n"); });
        EXPECT_TRUE(channel->WaitForData(std::chrono::milliseconds(60000), spin));
        connector.join();
        QString item;
        EXPECT_TRUE(channel->Read(item));
        EXPECT_EQ(item, "A=1");
    }
}

TEST(TChannelTest, WriteWithoutConnectorIsDroppedAndLogged)
{
    TLogCapture log;
    auto channel = TChannel::Create(6, smData, nullptr);
    channel->Write("PROP => X?\r\n");
    EXPECT_EQ(log.Count("Write (Channel)", "Index = 6, Connector is not assigned"), 1);
}

// The channel does not own its connector: once the only shared_ptr is reset, the connector is
// freed and Connector() returns nullptr.
TEST(TChannelTest, ConnectorFreedByItsOwnerIsNotKeptAlive)
{
    auto connector = std::make_shared<TRecordingConnector>();
    std::weak_ptr<TRecordingConnector> watch = connector;
    auto channel = TChannel::Create(6, smData, connector);
    connector.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(channel->Connector(), nullptr);
    channel->Write("PROP => X?\r\n"); // nothing to send to, no crash
}

// Create registers the channel with the connector under its index. SetConnector moves that
// registration to the new connector and discards buffered data.
TEST(TChannelTest, SetConnectorMovesRegistrationAndClears)
{
    auto first = std::make_shared<TRecordingConnector>();
    auto second = std::make_shared<TRecordingConnector>();
    auto channel = TChannel::Create(6, smData, first);
    EXPECT_EQ(first->RegisteredChannel(6), channel);
    channel->GetDataFromConnector(6, "A\r\nOK\r\n");
    channel->SetConnector(second);
    EXPECT_EQ(first->RegisteredChannel(6), nullptr);
    EXPECT_EQ(second->RegisteredChannel(6), channel);
    QString item;
    EXPECT_FALSE(channel->Read(item));
}

// More than a buffer holds arrives before the reader comes: the oldest bytes go, the newest stay,
// and the loss is logged.
TEST(TChannelTest, InputBeyondCapacityDropsOldestBytes)
{
    TLogCapture log;
    auto channel = TChannel::Create(6, smData, nullptr);
    channel->GetDataFromConnector(6, "HEAD");
    // The 70 000 filler bytes plus HEAD and TAIL exceed BufferCapacity, so the oldest bytes are
    // dropped while data arrives.
    for (int i = 0; i < 70; ++i)
        channel->GetDataFromConnector(6, QByteArray(1000, 'x'));
    channel->GetDataFromConnector(6, "TAIL\r\nOK\r\n");
    QString item;
    ASSERT_TRUE(channel->Read(item));
    // The buffer keeps its last BufferCapacity bytes; the item is those bytes minus the six of
    // "\r\nOK\r\n".
    EXPECT_EQ(item.size(), TChannel::BufferCapacity - 6);
    EXPECT_TRUE(item.endsWith("xTAIL"));
    EXPECT_FALSE(item.contains("HEAD"));
    EXPECT_GE(log.Count("GetDataFromConnector (Channel)", "oldest bytes dropped"), 1);
}

// The first delivery fits but has no terminator. The second pushes the held partial item past
// capacity, which Read reports as "buffer full".
TEST(TChannelTest, UnterminatedItemBeyondCapacityDropsOldestBytes)
{
    TLogCapture log;
    auto channel = TChannel::Create(6, smData, nullptr);
    QString item;
    channel->GetDataFromConnector(6, "HEAD" + QByteArray(60000, 'a'));
    EXPECT_FALSE(channel->Read(item));
    channel->GetDataFromConnector(6, QByteArray(10000, 'b') + "\r\nOK\r\n");
    ASSERT_TRUE(channel->Read(item));
    // As above, the kept item is BufferCapacity bytes less the six terminator bytes.
    EXPECT_EQ(item.size(), TChannel::BufferCapacity - 6);
    EXPECT_TRUE(item.endsWith(QString(10000, 'b')));
    EXPECT_FALSE(item.contains("HEAD"));
    EXPECT_EQ(log.Count("Read (Channel)", "buffer full"), 1);
}

TEST(TChannelTest, SingleDeliveryLargerThanCapacityKeepsItsTail)
{
    auto channel = TChannel::Create(10, smInformation, nullptr);
    // A single delivery larger than the buffer keeps its tail; only the one 0x03 byte is dropped
    // as terminator, giving BufferCapacity - 1.
    channel->GetDataFromConnector(10, QByteArray(TChannel::BufferCapacity + 500, 'z') + Etx("END|"));
    QString item;
    ASSERT_TRUE(channel->Read(item));
    EXPECT_EQ(item.size(), TChannel::BufferCapacity - 1);
    EXPECT_TRUE(item.endsWith("zEND"));
}

// A module that sends items faster than they are read: the item list stays within its caps (item
// count, characters), keeps the newest items in order, and logs what it drops.
TEST(TChannelTest, TheItemListKeepsTheNewestItemsWithinItsCaps)
{
    struct TCase
    {
        const char* name;
        // Each short item is 7 bytes with its 0x03, so BufferCapacity / 7 items fill one delivery
        // without exceeding capacity.
        int itemSize;    // characters of each item: a six-digit number, then filler
        int perDelivery; // items in one delivery; the reader takes one item per delivery
        int deliveries;
        // Short items are bounded by MaxItems, and 30 000-character items are bounded by how many
        // fit in MaxItemCharacters.
        int mostPending; // what the caps leave at most
    };
    const TCase cases[] = {
        {"short items", 6, TChannel::BufferCapacity / 7, 20, TChannel::MaxItems},
        {"long items", 30000, 2, 12, int(TChannel::MaxItemCharacters / 30000)},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto channel = TChannel::Create(10, smInformation, nullptr);
        int sent = 0;
        QStringList read;
        for (int d = 0; d < c.deliveries; ++d)
        {
            QByteArray delivery;
            for (int i = 0; i < c.perDelivery; ++i, ++sent)
                delivery += QByteArray::number(sent).rightJustified(6, '0') + QByteArray(c.itemSize - 6, 'x') + '\x03';
            ASSERT_LE(delivery.size(), TChannel::BufferCapacity);
            channel->GetDataFromConnector(10, delivery);
            QString item;
            ASSERT_TRUE(channel->Read(item));
            read.append(item);
        }
        EXPECT_LE(channel->PendingItems(), c.mostPending);
        QString item;
        while (channel->Read(item))
            read.append(item);
        ASSERT_FALSE(read.isEmpty());
        // The last item sent must survive every drop.
        EXPECT_EQ(read.last().left(6).toInt(), sent - 1) << "the newest item is kept";
        // The first c.deliveries entries were read one per delivery; each drained item must follow
        // the one before it, so drops remove only the oldest.
        for (qsizetype i = c.deliveries; i < read.size(); ++i)
            ASSERT_EQ(read[i].left(6).toInt(), read[i - 1].left(6).toInt() + 1) << "in order, at " << i;
    }
}

TEST(TChannelTest, DroppedItemsAreLoggedOncePerRead)
{
    TLogCapture log;
    auto channel = TChannel::Create(10, smInformation, nullptr);
    QByteArray delivery;
    // Ten items more than MaxItems arrive in one delivery.
    for (int i = 0; i < TChannel::MaxItems + 10; ++i)
        delivery += "I" + QByteArray::number(i) + '\x03';
    channel->GetDataFromConnector(10, delivery);
    QString item;
    ASSERT_TRUE(channel->Read(item));
    // The ten oldest are dropped, so the first Read yields I10; the drop is logged once, and the
    // next Read adds no second line.
    EXPECT_EQ(item, "I10");
    EXPECT_EQ(log.Count("Read (Channel)", "Index = 10, item list full, 10 oldest items dropped"), 1);
    ASSERT_TRUE(channel->Read(item));
    EXPECT_EQ(log.Count("Read (Channel)", "item list full"), 1);
}

TEST(TChannelTest, DataLogLinesMaskPasswords)
{
    TLogCapture log;
    auto connector = std::make_shared<TRecordingConnector>();
    auto channel = TChannel::Create(6, smData, connector);
    // The password appears in the written command and in the answer.
    channel->Write("PROP => PERM:AP1=Titok123\r\n");
    channel->GetDataFromConnector(6, "PERM:AP1=Titok123\r\nOK\r\n");
    QString item;
    ASSERT_TRUE(channel->Read(item));
    // The item keeps the password; only log lines are masked.
    EXPECT_EQ(item, "PERM:AP1=Titok123");
    // An empty function filter counts every log line, so the secret appears nowhere in the log.
    EXPECT_EQ(log.Count("", "Titok123"), 0);
    EXPECT_EQ(log.Count("Write (Channel)", "Data = PROP => PERM:AP1="), 1);
    EXPECT_EQ(log.Count("Read (Channel)", "Data = PERM:AP1="), 1);
}

TEST(TChannelTest, ClearOutBufferLogsWhatItDrops)
{
    TLogCapture log;
    auto channel = TChannel::Create(6, smData, nullptr);
    channel->GetDataFromConnector(6, "A\r\nOK\r\nB\r\nOK\r\n");
    QString item;
    ASSERT_TRUE(channel->Read(item));
    channel->GetDataFromConnector(6, "12345");
    channel->ClearOutBuffer();
    // The log gives 5 raw bytes pending ("12345") and 1 unread item (B).
    EXPECT_EQ(log.Count("ClearOutBuffer (Channel)", "Index = 6, Data count (in) = 5"), 1);
    EXPECT_EQ(log.Count("ClearOutBuffer (Channel)", "Index = 6, Data count (out) = 1"), 1);
    EXPECT_FALSE(channel->Read(item));
}
} // namespace
