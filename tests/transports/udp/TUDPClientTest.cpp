/*
 * Drives TUDPClient against a simulated module on the loopback interface, using a fake clock so
 * that every timeout is stepped by hand rather than waited out. Each test opens a client through
 * the fixture, which points it at the simulator's port on 127.0.0.1. The test then either inspects
 * what the simulator received (datagrams, decrypted blocks, requests, key offers, farewells) or
 * has the simulator send texts, raw datagrams or faults, and checks what the client's Read
 * delivers and what it logs. Client and simulator run on their own, so most checks wait with
 * SimWait::Until, and ReadUpToMarker uses a trailing marker text to know that earlier datagrams
 * have been handled.
 */
#include "transports/udp/UdpTestSupport.h"

#include "support/ExternalTool.h"
#include "support/TLogCapture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
class UdpClientTest : public ::testing::Test
{
protected:
    // Only the module port is set; every other client setting keeps its default, which the
    // key-exchange test expects to give a local port in 15000..15999.
    TUDPSettings Settings() const
    {
        TUDPSettings settings;
        settings.modulePort = m_Sim.Port();
        return settings;
    }

    TUDPConfig Config() const
    {
        TUDPConfig config;
        config.ModuleIpAddress = "127.0.0.1";
        return config;
    }

    void StartClient(const TUDPSettings& settings)
    {
        // The timing comes from ShortUdpTiming on the fixture's fake clock, so the client's
        // timeouts move only when a test calls m_Clock.Advance.
        m_Client = std::make_unique<TUDPClient>(settings, ShortUdpTiming(m_Clock));
        m_Client->Open(Config());
    }

    // Opens a client and waits for the key exchange.
    void Connect(const TUDPSettings& settings)
    {
        StartClient(settings);
        ASSERT_TRUE(SimWait::Until([&] { return m_Client->IsAuthenticated(); })) << "no key exchange";
    }
    void Connect() { Connect(Settings()); }

    // Moves the clock past the test-report interval and waits until the module has the given
    // number of reports and the client has taken its next report time (it does so right after the
    // datagram went out), so that a later Advance starts from that time.
    void AdvanceToReport(std::chrono::milliseconds step, int reports)
    {
        // Counted before the clock moves, so the wait below needs a send made after this step and
        // not one already logged.
        const int sent = m_Log.Count("SendOnSocket (UDP.Client)", "Data sent.");
        m_Clock.Advance(step);
        ASSERT_TRUE(SimWait::Until([&] { return m_Sim.TestReports() == reports; }));
        ASSERT_TRUE(SimWait::Until([&] { return m_Log.Count("SendOnSocket (UDP.Client)", "Data sent.") > sent; }));
    }

    // Waits for count received texts and returns them.
    QStringList ReadTexts(int count, std::chrono::milliseconds timeout = 10000ms)
    {
        QStringList texts;
        // The result of Until is not checked: on timeout the texts gathered so far are returned,
        // and the caller's size check reports the shortfall.
        SimWait::Until(
            [&] {
                QString text;
                while (m_Client->Read(text))
                    texts.append(text);
                return texts.size() >= count;
            },
            timeout);
        return texts;
    }

    // Sends a marker text after the datagrams under test and reads everything up to it: the
    // datagrams before it have been handled by then.
    QStringList ReadUpToMarker()
    {
        // The simulator sends in order over loopback, so once the marker is read, every datagram
        // sent before it has been received and either delivered or dropped.
        m_Sim.SendText("MARKER");
        QStringList texts;
        SimWait::Until([&] {
            QString text;
            while (m_Client->Read(text))
                texts.append(text);
            return texts.contains("MARKER");
        });
        EXPECT_TRUE(texts.contains("MARKER"));
        // Only the marker is removed; an empty result means every datagram under test was dropped.
        texts.removeAll("MARKER");
        return texts;
    }

    TLogCapture m_Log; // first: every thread that logs ends before it goes
    TFakeClock m_Clock;
    TSimUdpModule m_Sim;
    // Declared last, so it is destroyed before the simulator, clock and log it works with.
    std::unique_ptr<TUDPClient> m_Client;
};

TEST_F(UdpClientTest, KeyExchangeGivesTheSessionKeyAndDataTravelsUnderIt)
{
    Connect();
    // Connect waited for authentication, so exactly one datagram has reached the simulator: the
    // key offer, with 2 lead bytes and 16 key bytes, 18 in all.
    const std::vector<QByteArray> datagrams = m_Sim.ReceivedDatagrams();
    ASSERT_EQ(datagrams.size(), 1u);
    EXPECT_EQ(datagrams[0].size(), 18);
    EXPECT_EQ(datagrams[0].left(2), QByteArray::fromHex("0100"));
    for (char c : datagrams[0].mid(2))
        EXPECT_NE(static_cast<uint8_t>(c), 255) << "key bytes are 0..254";
    EXPECT_EQ(m_Client->LocalPort(), m_Sim.ClientPort());
    EXPECT_GE(m_Client->LocalPort(), 15000);
    EXPECT_LE(m_Client->LocalPort(), 15999);

    // The answer is registered before the write so the simulator can reply at once; the reader
    // gets it with an OK line appended.
    m_Sim.SetAnswer("PROP => Version:HW_Description?", "Version:HW_Description=Quarl4_K6*#2");
    m_Client->Write("PROP => Version:HW_Description?\r\n", true);
    EXPECT_EQ(ReadTexts(1), QStringList{"Version:HW_Description=Quarl4_K6*#2\r\nOK\r\n"});
    EXPECT_EQ(m_Sim.ReceivedRequests(), QStringList{"PROP => Version:HW_Description?"});
    EXPECT_EQ(m_Sim.HostErrors(), 0);
    EXPECT_EQ(m_Log.Count("OnUdpRead (UDP.Client)", "Authentication package received."), 1);
}

TEST_F(UdpClientTest, DatagramAndBlockSizesFollowTheTextLength)
{
    struct TCase
    {
        int textLength;
        int blockSize;
        int datagramSize;
    };
    // Block size is 4 header bytes plus the text, rounded up to 16, and the datagram adds 2 lead
    // bytes. A 12-byte text gives 4+12=16, one block and 18 bytes; 13 bytes give 17, so 32 and 34;
    // 29 bytes give 33, so 48 and 50.
    const TCase cases[] = {{0, 16, 18}, {12, 16, 18}, {13, 32, 34}, {28, 32, 34}, {29, 48, 50}};
    Connect();
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.textLength);
        const size_t before = m_Sim.ReceivedBlocks().size();
        const QByteArray text(c.textLength, 'x');
        m_Client->Write(text, true);
        ASSERT_TRUE(SimWait::Until([&] { return m_Sim.ReceivedBlocks().size() == before + 1; }));
        const QByteArray datagram = m_Sim.ReceivedDatagrams().back();
        const QByteArray block = m_Sim.ReceivedBlocks().back();
        EXPECT_EQ(datagram.size(), c.datagramSize);
        EXPECT_EQ(block.size(), c.blockSize);
        // Bytes 2 and 3 of the block hold the text length, low byte first, and the text starts at
        // byte 4.
        EXPECT_EQ(static_cast<uint8_t>(block[2]) | (static_cast<uint8_t>(block[3]) << 8), c.textLength);
        EXPECT_EQ(block.mid(4, c.textLength), text);
        EXPECT_GE(static_cast<uint8_t>(datagram[0]), 5);
        EXPECT_GE(static_cast<uint8_t>(datagram[1]), 5);
    }
    EXPECT_EQ(m_Sim.HostErrors(), 0) << "lead bytes, random bytes and zero padding as the format wants";

    // And the other way: texts of those lengths reach the reader whole.
    for (const TCase& c : cases)
        m_Sim.SendText(QByteArray(c.textLength, 'y'));
    // The simulator sends the five texts in case order, so the reader's list lines up with the
    // cases index by index.
    const QStringList texts = ReadTexts(std::size(cases));
    ASSERT_EQ(texts.size(), static_cast<qsizetype>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(texts[i], QString(cases[i].textLength, 'y'));
}

TEST_F(UdpClientTest, DataDatagramDecryptsWithTheOpensslCommandLine)
{
    Connect();
    m_Client->Write("PROP => ID:UID?\r\n", true);
    ASSERT_TRUE(SimWait::Until([&] { return m_Sim.ReceivedBlocks().size() == 1; }));
    const QByteArray datagram = m_Sim.ReceivedDatagrams().back();
    // Everything after the two lead bytes is decrypted as AES-128-CBC with the session key, a zero
    // IV and -nopad, so the zero padding stays visible in the output.
    const TToolResult result = RunTool("openssl",
                                       {"enc", "-d", "-aes-128-cbc", "-nopad", "-K",
                                        QString::fromLatin1(m_Sim.SessionKey().toHex()), "-iv", QString(32, '0')},
                                       datagram.mid(2));
    if (!result.started)
        GTEST_SKIP() << "openssl is not installed";
    ASSERT_TRUE(result.Ok()) << result.errors.constData();
    // The 17-byte request gives length bytes 11 00 (17, low byte first) and text at offsets 4..20;
    // 4+17=21 is padded to 32, leaving 11 zero bytes from offset 21.
    EXPECT_EQ(result.output.mid(2, 2), QByteArray::fromHex("1100"));
    EXPECT_EQ(result.output.mid(4, 17), QByteArray("PROP => ID:UID?\r\n"));
    EXPECT_EQ(result.output.mid(21), QByteArray(11, '\0'));
}

TEST_F(UdpClientTest, DatagramsOfWrongSizeAreDroppedWithTheirSize)
{
    struct TCase
    {
        int size;
        bool delivered;
    };
    // 2 bytes would leave no block to read a length from; 18 and 34 bytes are whole blocks.
    const TCase cases[] = {{0, false}, {2, false}, {17, false}, {19, false}, {33, false}, {35, false}};
    Connect();
    for (const TCase& c : cases)
        m_Sim.SendRaw(QByteArray(c.size, '\x07'));
    EXPECT_TRUE(ReadUpToMarker().isEmpty());
    for (const TCase& c : cases)
        EXPECT_EQ(m_Log.Count("OnUdpRead (UDP.Client)", "Wrong package received. Size = " + QString::number(c.size)), 1)
            << c.size;
    // Dropped datagrams leave the session authenticated.
    EXPECT_TRUE(m_Client->IsAuthenticated());
}

TEST_F(UdpClientTest, LengthFieldBeyondTheBlockIsDropped)
{
    struct TCase
    {
        int blockSize;
        int length;
        bool delivered;
    };
    // The length may be at most the block size minus the 4 header bytes. So 12 fits a 16-byte
    // block and 13 does not, 28 fits 32 and 29 does not, and 65535 fits none; three cases are
    // refused, matching the log count below.
    const TCase cases[] = {{16, 0, true},  {16, 12, true},  {16, 13, false},
                           {32, 28, true}, {32, 29, false}, {16, 65535, false}};
    Connect();
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.length);
        // Filling with 'z' makes a delivered text exactly length copies of 'z' taken from offset
        // 4.
        QByteArray block(c.blockSize, 'z');
        block[2] = static_cast<char>(c.length & 0xFF);
        block[3] = static_cast<char>(c.length >> 8);
        m_Sim.SendBlock(block);
        const QStringList texts = ReadUpToMarker();
        if (c.delivered)
            EXPECT_EQ(texts, QStringList{QString(c.length, 'z')});
        else
            EXPECT_TRUE(texts.isEmpty());
    }
    EXPECT_EQ(m_Log.Count("OnUdpRead (UDP.Client)", "Wrong package received. Length = "), 3);
}

TEST_F(UdpClientTest, OnlyTheStateAnswerAnswersATestReport)
{
    Connect();
    TSimUdpFaults faults;
    // With this fault the simulator sends an unsolicited text ahead of its state answer to the
    // test report.
    faults.unsolicitedAfterTestReport = true;
    m_Sim.SetFaults(faults);
    AdvanceToReport(16s, 1);
    ASSERT_TRUE(SimWait::Until([&] { return m_Log.Count("OnUdpRead", "Ping answer package received.") == 1; }));
    // The unsolicited text that came first is delivered, the state answer is not.
    EXPECT_EQ(ReadUpToMarker(), QStringList{TSimUdpModule::UnsolicitedText});

    // A real answer that arrives while a report is pending is delivered as well.
    m_Sim.SetFaults(TSimUdpFaults{.silence = true});
    // The silent module leaves the second report pending, so the texts sent next arrive while it
    // is outstanding. The ID answer is delivered, the first state answer is taken as the report's
    // answer, and the second goes to the reader.
    AdvanceToReport(16s, 2);
    m_Sim.SetFaults({});
    m_Sim.SendText("ID:UID=42\r\nOK\r\n");
    m_Sim.SendText("REM:STATE=1\r\nOK\r\n");
    m_Sim.SendText("REM:STATE=1\r\nOK\r\n"); // no report pending any more: for the reader
    EXPECT_EQ(ReadUpToMarker(), (QStringList{"ID:UID=42\r\nOK\r\n", "REM:STATE=1\r\nOK\r\n"}));
    EXPECT_FALSE(m_Client->GetConnectionFailed());
}

// A module that sends its answers in pieces: the pieces of the test report's answer are joined and
// not delivered, any datagram proves the link alive, and the pieces of every other answer go to the
// reader as they came.
TEST_F(UdpClientTest, ATestReportAnswerInPiecesKeepsTheLinkAndIsNotDelivered)
{
    Connect();
    m_Sim.SetFaults(TSimUdpFaults{.splitAnswers = true});
    m_Sim.SetAnswer("PROP => ID:UID?", "ID:UID=0123456789");
    AdvanceToReport(16s, 1);
    EXPECT_TRUE(ReadUpToMarker().isEmpty()) << "no piece of the state answer reaches the reader";
    EXPECT_EQ(m_Log.Count("OnUdpRead (UDP.Client)", "Ping answer package received."), 1);
    // 21 s is past the 20 whole seconds an unanswered report may last, so the check below stays
    // false only if the joined pieces counted as the answer.
    m_Clock.Advance(21s);
    // Two more passes of the client's loop have looked at the clock.
    const uint64_t passes = m_Client->Passes();
    // Two more passes make sure at least one whole pass of the loop ran after the clock moved.
    ASSERT_TRUE(SimWait::Until([&] { return m_Client->Passes() >= passes + 2; }));
    EXPECT_FALSE(m_Client->GetConnectionFailed());

    m_Client->Write("PROP => ID:UID?\r\n", true);
    // The module has the request, so its answer goes out before the marker.
    ASSERT_TRUE(SimWait::Until([&] { return m_Sim.ReceivedRequests().contains("PROP => ID:UID?"); }));
    // An ordinary answer may arrive as several texts, so they are joined before comparing.
    EXPECT_EQ(ReadUpToMarker().join(QString()), "ID:UID=0123456789\r\nOK\r\n");
}

TEST_F(UdpClientTest, KeyAnswerAfterAuthenticationChangesNothing)
{
    Connect();
    const QByteArray sessionKey = m_Sim.SessionKey();
    // The simulator repeats its key answer to a session that is already authenticated; the client
    // must log it and keep its key.
    m_Sim.RepeatKeyAnswer();
    EXPECT_TRUE(ReadUpToMarker().isEmpty());
    EXPECT_EQ(m_Log.Count("OnUdpRead (UDP.Client)", "Authentication package received after authentication"), 1);
    EXPECT_TRUE(m_Client->IsAuthenticated());

    // The session key is still the module's: a request reaches it intact.
    m_Client->Write("PROP => ID:UID?\r\n", true);
    ASSERT_TRUE(SimWait::Until([&] { return m_Sim.ReceivedRequests().size() == 1; }));
    EXPECT_EQ(m_Sim.ReceivedRequests(), QStringList{"PROP => ID:UID?"});
    EXPECT_EQ(m_Sim.SessionKey(), sessionKey);
    EXPECT_EQ(m_Sim.HostErrors(), 0);
}

TEST_F(UdpClientTest, KeyAnswerFromAnotherAddressDoesNotAuthenticate)
{
    // Silence keeps the simulator from answering the key offer, so the only key answer the client
    // sees is the one from another address.
    m_Sim.SetFaults(TSimUdpFaults{.silence = true});
    StartClient(Settings());
    ASSERT_TRUE(SimWait::Until([&] { return m_Sim.KeyOffers() == 1; }));
    m_Sim.SetFaults({});
    // The datagram has the key-answer lead bytes and a 16-byte key but comes from another address,
    // so the client logs an unknown sender and stays unauthenticated.
    m_Sim.SendRawFromOther(QByteArray::fromHex("0100") + QByteArray(16, '\x01'));
    ASSERT_TRUE(SimWait::Until([&] { return m_Log.Count("OnUdpRead", "unknown sender") == 1; }));
    EXPECT_FALSE(m_Client->IsAuthenticated());
}

TEST_F(UdpClientTest, OnlyTheModulesAddressAndOnRequestItsPortAreAccepted)
{
    struct TCase
    {
        bool checkSourcePort;
        bool fromOtherAddress;
        bool fromOtherPort;
        bool delivered;
    };
    // Another host is refused in every case; a different port on the module's own address is
    // accepted unless checkSourcePort is set.
    const TCase cases[] = {
        {false, true, false, false}, // another host
        {false, false, true, true},  // the module's host behind address translation
        {true, false, true, false},  // ... refused when the port is checked
        {true, true, false, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.checkSourcePort << c.fromOtherAddress << c.fromOtherPort);
        TUDPSettings settings = Settings();
        settings.checkSourcePort = c.checkSourcePort;
        // The previous client is destroyed before the new one is built, so two clients never run
        // at once.
        m_Client.reset();
        Connect(settings);
        const QByteArray text = "ID:UID=7\r\nOK\r\n";
        if (c.fromOtherAddress)
            m_Sim.SendTextFromOther(text);
        else
        {
            QUdpSocket stranger;
            ASSERT_TRUE(stranger.bind(QHostAddress("127.0.0.1"), 0));
            const QByteArray datagram = QByteArray::fromHex("0707") +
                                        TSimUdpModule::Cipher(true, m_Sim.SessionKey(), TSimUdpModule::MakeBlock(text));
            stranger.writeDatagram(datagram, QHostAddress("127.0.0.1"), m_Client->LocalPort());
        }
        const QStringList texts = ReadUpToMarker();
        EXPECT_EQ(texts, c.delivered ? QStringList{text} : QStringList{});
    }
}

TEST_F(UdpClientTest, UnansweredTestReportsFailAfterMoreThanTwentyWholeSeconds)
{
    Connect();
    m_Sim.SetFaults(TSimUdpFaults{.silence = true});
    // The first report goes out here, and its unanswered time starts at this send.
    AdvanceToReport(16s, 1);
    EXPECT_FALSE(m_Client->GetConnectionFailed());

    // A second report goes out meanwhile; the first one's time still counts.
    AdvanceToReport(20400ms, 2);
    EXPECT_FALSE(m_Client->GetConnectionFailed()) << "20 whole seconds are not more than 20";
    // Another 0.7 s makes 21.1 s since the first report, 21 whole seconds, so the test now fails;
    // the second report, sent 0.7 s ago, does not restart the count.
    m_Clock.Advance(700ms);
    EXPECT_TRUE(m_Client->GetConnectionFailed());
    EXPECT_TRUE(m_Client->GetConnectionFailed()) << "not latched: the test holds while nothing is answered";
    // Each call logs once, so the two calls above give two lines; data shows 0 s because no write
    // is outstanding.
    EXPECT_EQ(m_Log.Count("GetConnectionFailed (UDP.Client)",
                          "Connection failed, elasped time is 0s ec (data), 21 sec (test)."),
              2);
}

TEST_F(UdpClientTest, UnansweredDataFailsFromTheOldestWrite)
{
    Connect();
    m_Sim.SetFaults(TSimUdpFaults{.silence = true});
    // The data count starts at this first write.
    m_Client->Write("PROP => ID:UID?\r\n", true);
    ASSERT_TRUE(SimWait::Until([&] { return m_Sim.ReceivedRequests().size() == 1; }));
    m_Clock.Advance(10s);
    m_Client->Write("PROP => ID:UID?\r\n", true); // a repeat does not restart the count
    ASSERT_TRUE(SimWait::Until([&] { return m_Sim.ReceivedRequests().size() == 2; }));
    // 10 + 10.5 = 20.5 s since the first write is 20 whole seconds, so not yet failed; 0.7 s more
    // gives 21.2 s, 21 whole seconds.
    m_Clock.Advance(10500ms);
    EXPECT_FALSE(m_Client->GetConnectionFailed());
    m_Clock.Advance(700ms);
    EXPECT_TRUE(m_Client->GetConnectionFailed());
    EXPECT_EQ(m_Log.Count("GetConnectionFailed", "Connection failed, elasped time is 21s ec (data), 0 sec (test)."), 1);

    // An answer ends the count.
    m_Sim.SendText("ID:UID=1\r\nOK\r\n");
    ASSERT_EQ(ReadTexts(1).size(), 1);
    // Reading the answer clears the outstanding write, so the check that failed above now passes.
    EXPECT_FALSE(m_Client->GetConnectionFailed());
}

TEST_F(UdpClientTest, KeyOfferIsRepeatedUntilAnswered)
{
    m_Sim.SetFaults(TSimUdpFaults{.silence = true});
    StartClient(Settings());
    ASSERT_TRUE(SimWait::Until([&] { return m_Sim.KeyOffers() == 1; }));
    // 29 s is short of the repeat interval, so after two loop passes still only one offer has gone
    // out. Two seconds more, 31 s in all, bring the second offer, which the simulator now answers.
    m_Clock.Advance(29s);
    // Two more passes of the client's loop have looked at the clock.
    const uint64_t passes = m_Client->Passes();
    ASSERT_TRUE(SimWait::Until([&] { return m_Client->Passes() >= passes + 2; }));
    EXPECT_EQ(m_Log.Count("Authenticate (UDP.Client)", "Sending authentication package.."), 1);
    EXPECT_FALSE(m_Client->IsAuthenticated());
    m_Sim.SetFaults({});
    m_Clock.Advance(2s);
    ASSERT_TRUE(SimWait::Until([&] { return m_Client->IsAuthenticated(); }));
    EXPECT_EQ(m_Sim.KeyOffers(), 2);
    EXPECT_EQ(m_Sim.HostErrors(), 0);
}

// After it has handed an answer on, the loop watches for the next request without sleeping. With a
// watch far longer than the test, each next request must still go out and the close must still end
// the session: both end the watch.
TEST_F(UdpClientTest, TheWatchForTheNextRequestEndsAtAWriteAndAtAClose)
{
    // Like StartClient, but with the hand-over watch at 60 s, far beyond ReadTexts' 10 s wait, so
    // a watch that did not end at the next Write would make the next read time out.
    TUDPTiming timing = ShortUdpTiming(m_Clock);
    timing.handOverSpin = 60s;
    m_Client = std::make_unique<TUDPClient>(Settings(), timing);
    m_Client->Open(Config());
    ASSERT_TRUE(SimWait::Until([&] { return m_Client->IsAuthenticated(); })) << "no key exchange";
    QStringList requests;
    for (const QString key : {"GSM:CFG.A1", "GSM:CFG.A2", "GSM:CFG.A3"})
    {
        SCOPED_TRACE(key.toStdString());
        const QString request = "PROP => " + key + "?";
        m_Sim.SetAnswer(request, key + "=1");
        m_Client->Write((request + "\r\n").toUtf8(), true);
        requests.append(request);
        ASSERT_EQ(ReadTexts(1), QStringList{key + "=1\r\nOK\r\n"});
    }
    EXPECT_EQ(m_Sim.ReceivedRequests(), requests);
    // Close must also cut the watch short, or no farewell would arrive within the wait.
    m_Client->Close();
    EXPECT_TRUE(SimWait::Until([&] { return m_Sim.Farewells() == 1; }));
}

TEST_F(UdpClientTest, CloseSaysFarewellAndTheNextOpenExchangesKeysAgainOnTheSamePort)
{
    Connect();
    // Kept to check that the reopened client binds the same local port.
    const uint16_t port = m_Client->LocalPort();
    m_Client->Close();
    EXPECT_FALSE(m_Client->IsAuthenticated());
    ASSERT_TRUE(SimWait::Until([&] { return m_Sim.Farewells() == 1; }));
    const QByteArray farewell = m_Sim.ReceivedDatagrams().back();
    EXPECT_EQ(farewell.size(), 18);
    EXPECT_EQ(farewell.left(2), QByteArray::fromHex("0200"));

    m_Client->Open(Config());
    // Without this step, the reopened client would hold back its offer until the key-exchange
    // interval, counted from the first attempt, had passed.
    m_Clock.Advance(31s); // the key exchange time carries over from the first attempt
    ASSERT_TRUE(SimWait::Until([&] { return m_Client->IsAuthenticated(); }));
    EXPECT_EQ(m_Sim.KeyOffers(), 2);
    EXPECT_EQ(m_Sim.ClientPort(), port);

    m_Client.reset();
    EXPECT_TRUE(SimWait::Until([&] { return m_Sim.Farewells() == 2; }))
        << "destroying the client says farewell as well";
}

TEST_F(UdpClientTest, TakenLocalPortMovesOnWithinTheRange)
{
    // The base port is taken here, so the client, limited to base and base+1, has to move on to
    // base+1.
    const uint16_t base = FreePortPair();
    ASSERT_NE(base, 0);
    QUdpSocket blocker;
    ASSERT_TRUE(blocker.bind(QHostAddress::AnyIPv4, base, QAbstractSocket::DontShareAddress));
    TUDPSettings settings = Settings();
    settings.localPortBase = base;
    settings.localPortCount = 2;
    Connect(settings);
    EXPECT_EQ(m_Client->LocalPort(), base + 1);
    EXPECT_EQ(m_Sim.ClientPort(), base + 1);
}

TEST_F(UdpClientTest, BindFailureIsLoggedAndTheLoopKeepsTrying)
{
    const uint16_t base = FreePortPair();
    ASSERT_NE(base, 0);
    auto blocker = std::make_unique<QUdpSocket>();
    // With a one-port range and that port taken, every bind fails; the loop logs and retries
    // instead of ending, and binds base once the blocker is destroyed.
    ASSERT_TRUE(blocker->bind(QHostAddress::AnyIPv4, base, QAbstractSocket::DontShareAddress));
    TUDPSettings settings = Settings();
    settings.localPortBase = base;
    settings.localPortCount = 1;
    StartClient(settings);
    ASSERT_TRUE(SimWait::Until([&] { return m_Log.Count("Activate (UDP.Client)", "Binding local port") >= 2; }));
    EXPECT_FALSE(m_Client->IsAuthenticated());
    EXPECT_FALSE(m_Client->Terminated());
    blocker.reset();
    ASSERT_TRUE(SimWait::Until([&] { return m_Client->IsAuthenticated(); }));
    EXPECT_EQ(m_Sim.ClientPort(), base);
}

TEST_F(UdpClientTest, BadModuleAddressIsLoggedAndNothingIsSent)
{
    m_Client = std::make_unique<TUDPClient>(Settings(), ShortUdpTiming(m_Clock));
    TUDPConfig config;
    // A host name is not accepted as the module address; the client logs it and sends nothing, and
    // a later Close and Open with a numeric address still authenticates.
    config.ModuleIpAddress = "module.invalid";
    m_Client->Open(config);
    ASSERT_TRUE(SimWait::Until([&] { return m_Log.Count("Activate (UDP.Client)", "Not an IP address") >= 1; }));
    EXPECT_FALSE(m_Client->IsAuthenticated());
    m_Client->Close();
    m_Client->Open(Config());
    ASSERT_TRUE(SimWait::Until([&] { return m_Client->IsAuthenticated(); }));
}

TEST_F(UdpClientTest, PasswordsAreMaskedInTheWriteAndReceiveLines)
{
    Connect();
    // The write gets an answer too, so the reader receives two texts: that answer and the one the
    // simulator sends unasked.
    m_Sim.SetAnswer("PROP => PERM:AP1=Hunter22", "");
    m_Client->Write("PROP => PERM:AP1=Hunter22\r\n", true);
    m_Sim.SendText("WIFI:PASS=Swordfish9\r\nOK\r\n");
    const QStringList texts = ReadTexts(2);
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts.contains("WIFI:PASS=Swordfish9\r\nOK\r\n"));
    ASSERT_TRUE(SimWait::Until([&] { return m_Sim.ReceivedRequests().size() == 1; }));
    EXPECT_EQ(m_Log.Count("Write (UDP.Client)", "Write data. Data = PROP => PERM:AP1=*****"), 1);
    EXPECT_EQ(m_Log.Count("OnUdpRead (UDP.Client)", "Data package received. Content = WIFI:PASS=*****"), 1);
    const QString all = m_Log.Lines().join('\n');
    // Each secret is looked for both in plain form and as upper-case, space-separated hexadecimal,
    // the form a byte dump of the datagram would take.
    for (const char* secret : {"Hunter22", "Swordfish9"})
    {
        EXPECT_FALSE(all.contains(secret)) << secret;
        EXPECT_FALSE(all.contains(QByteArray(secret).toHex(' ').toUpper())) << secret << " in hexadecimal";
    }
}

TEST_F(UdpClientTest, WriteBeforeTheKeyExchangeIsRefused)
{
    m_Sim.SetFaults(TSimUdpFaults{.silence = true});
    StartClient(Settings());
    ASSERT_TRUE(SimWait::Until([&] { return m_Sim.KeyOffers() == 1; }));
    // Write returns true and the text is queued; the refusal shows only in the log, and the loop
    // sends nothing but the earlier key offer.
    EXPECT_TRUE(m_Client->Write("PROP => ID:UID?\r\n", true));
    // Two more passes of the client's loop, which sends whatever was queued.
    const uint64_t passes = m_Client->Passes();
    ASSERT_TRUE(SimWait::Until([&] { return m_Client->Passes() >= passes + 2; }));
    EXPECT_EQ(m_Log.Count("SendOnSocket (UDP.Client)", "Data sent."), 1) << "the key offer alone";
    EXPECT_EQ(m_Log.Count("Write (UDP.Client)", "Not authenticated"), 1);
    EXPECT_FALSE(m_Client->GetConnectionFailed());
}
} // namespace
