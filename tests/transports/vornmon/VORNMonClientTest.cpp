// The VORNMon client and connector against the simulated relay on loopback.

#include "transports/RelayTestSupport.h"
#include "transports/udp/UdpTestSupport.h"

#include "sim/SimWait.h"
#include "sim/TSimCommandModule.h"
#include "support/TLogCapture.h"
#include "transports/TVORNMonConnector.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace RelayTest;

namespace
{
class VORNMonClientTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Each request text the relay takes from the client goes to the simulated module, and the
        // module's reply bytes go back as the relay's answer.
        m_Relay.SetRequestHandler([this](const QString& request) { return m_Module.Handle(request).bytes; });
    }

    // Builds a new client for each call, so a test can change the timing first; tests that reopen
    // after Close keep this same client.
    void Start(TVORNMonTiming timing = FastVORNMonTiming())
    {
        // The client's TCP timing reads the fake clock, so a test can jump over long intervals
        // such as the life signal or link retry delay without waiting for them.
        timing.tcp.client.clock = m_Clock.Clock();
        // The third argument comes back in the login handshake as its FW item; the first test
        // expects "7" there.
        m_Client = std::make_unique<TVORNMonClient>(VORNMonConstants(), timing, "7");
        m_Client->Open(VORNMonConfig(m_Relay.Port()));
    }

    // Being connected over TCP is not enough here; the client must have reached
    // csConnectedToModule, which happens only after login and link succeed.
    bool Linked() const { return m_Client->ConnectionStatus() == csConnectedToModule; }

    // Keeps everything read so far in m_Delivered, so calling it again inside a wait loop and then
    // once more in a check loses no bytes.
    QByteArray Delivered()
    {
        QByteArray bytes;
        // Read hands out what has arrived one chunk per call, so the loop runs until it returns
        // false to drain all of it.
        while (m_Client->Read(bytes))
            m_Delivered += bytes;
        return m_Delivered;
    }

    // A message from the relay in the current session, as the relay's own encoder builds it.
    QByteArray FromRelay(const QString& items, uint16_t counter = 900)
    {
        // Encodes with the relay's keys, the relay's current session turned from hex text into
        // bytes, counter 900 and random byte 0, so only a change a test makes on purpose keeps the
        // client from accepting the message.
        return TSimVORNMonRelay::Message(SimVORNMonKeys(), items, counter,
                                         QByteArray::fromHex(m_Relay.Session().toLatin1()), 0);
    }

    TLogCapture m_Log;
    TFakeClock m_Clock;
    TSimCommandModule m_Module;
    TSimVORNMonRelay m_Relay{SimVORNMonKeys()};
    std::unique_ptr<TVORNMonClient> m_Client;
    QByteArray m_Delivered;
};

TEST_F(VORNMonClientTest, LogsInLinksAndCarriesModuleTextBothWays)
{
    m_Module.SetProperty("IN1:NAME", "Front door");
    Start();
    // Login and link go through several round trips, so this wait is longer than the default one.
    ASSERT_TRUE(SimWait::Until([&] { return Linked(); }, 5000ms));
    const QMap<QString, QString> handshake = m_Relay.LastHandshake();
    EXPECT_EQ(handshake.value("HID"), "02:11:22:33:44:55");
    EXPECT_EQ(handshake.value("REMCON"), "1");
    EXPECT_EQ(handshake.value("UID"), "0000");
    EXPECT_EQ(handshake.value("TMPV"), "1.00");
    EXPECT_EQ(handshake.value("GID"), "G17");
    EXPECT_EQ(handshake.value("FW"), "7");
    EXPECT_EQ(handshake.value("HW"), "Kandros");
    EXPECT_EQ(handshake.value("LFQ"), "60");
    // The client takes its session from the relay's reply, so both sides must show the same text.
    EXPECT_EQ(m_Client->SessionIdentifier(), m_Relay.Session());

    // Starts at -1 so the check that follows proves Write really set it to 0.
    int errorCode = -1;
    ASSERT_TRUE(m_Client->Write("PROP => IN1:NAME?\r\n", errorCode));
    EXPECT_EQ(errorCode, 0);
    ASSERT_TRUE(SimWait::Until([&] { return Delivered().endsWith("OK\r\n"); }));
    EXPECT_EQ(Delivered(), "IN1:NAME=Front door\r\nOK\r\n");
    EXPECT_EQ(m_Relay.CounterErrors(), 0) << "the first message after Open carries 1, each next one more";
    EXPECT_EQ(m_Relay.SessionErrors(), 0);
    EXPECT_EQ(m_Relay.TagErrors(), 0);
}

TEST_F(VORNMonClientTest, ALongTextGoesInPiecesOf240Bytes)
{
    Start();
    ASSERT_TRUE(SimWait::Until([&] { return Linked(); }, 5000ms));
    // "PROP => NOTE=" has 13 characters; with 485 'n' and the "\r\n" added at the write, the
    // request is 500 bytes, which splits as 240 + 240 + 20.
    const QString request = "PROP => NOTE=" + QString(500 - 15, 'n');
    int errorCode = 0;
    ASSERT_TRUE(m_Client->Write((request + "\r\n").toUtf8(), errorCode));
    ASSERT_TRUE(SimWait::Until([&] { return m_Relay.Requests().contains(request); }));
    // Only the last three pieces are checked, because the relay has also logged the pieces of
    // earlier messages.
    EXPECT_EQ(m_Relay.DataPieceSizes().mid(m_Relay.DataPieceSizes().size() - 3), (QList<int>{240, 240, 20}));
}

TEST_F(VORNMonClientTest, OnlyTheFirstRemItemOfAMessageIsDelivered)
{
    Start();
    ASSERT_TRUE(SimWait::Until([&] { return Linked(); }, 5000ms));
    // The first message carries two REM items and only its first counts; the second message then
    // adds its own, so together the first and the third item make up "ABCDEF".
    m_Relay.SendItems("REM=QUJD#REM=WFla#");
    m_Relay.SendItems("REM=REVG#");
    ASSERT_TRUE(SimWait::Until([&] { return Delivered().endsWith("DEF"); }));
    EXPECT_EQ(Delivered(), "ABCDEF");
}

TEST_F(VORNMonClientTest, MessagesWithAWrongOrMissingTagAreDroppedWhateverTheySay)
{
    Start();
    ASSERT_TRUE(SimWait::Until([&] { return Linked(); }, 5000ms));
    // The message itself says the session is invalid; the changed tag must make the client ignore
    // that instead of ending the session.
    QByteArray wrongTag = FromRelay("STATUS=INVALID SESSION#");
    // The message ends in "##", so the byte five from the end is a hex digit inside the tag; it is
    // turned to '1' if it was '0' and to '0' otherwise, so it always changes.
    wrongTag[wrongTag.size() - 5] = wrongTag[wrongTag.size() - 5] == '0' ? '1' : '0';
    m_Relay.SendRaw(wrongTag);
    // A tag of 32 characters that are not hex counts as an invalid message, not as a CRC error,
    // even though its item would end the link.
    m_Relay.SendRaw("REMLINKLOST=1#CRC=" + QByteArray(32, 'Q') + "##");
    // The items end, then "##" follows with no tag item at all; this is the second invalid
    // message.
    m_Relay.SendRaw("REMLINKLOST=1###");
    m_Relay.SendItems("REM=T0s=#"); // "OK": comes after the rest
    // All four messages come in order on one stream, so once "OK" is here the three before it have
    // been handled.
    ASSERT_TRUE(SimWait::Until([&] { return Delivered() == "OK"; }));
    EXPECT_TRUE(Linked());
    EXPECT_EQ(m_Relay.Handshakes(), 1);
    // Only the message with a well-formed but wrong tag is logged as a CRC error; the other two
    // are logged as invalid messages dropped.
    EXPECT_EQ(m_Log.Count("ReceiveData (VORNMon.Client)", "CRC error ("), 1);
    EXPECT_EQ(m_Log.Count("ReceiveData (VORNMon.Client)", "Invalid message dropped"), 2);
}

TEST_F(VORNMonClientTest, AMessageOfAnotherSessionEndsTheSession)
{
    Start();
    ASSERT_TRUE(SimWait::Until([&] { return Linked(); }, 5000ms));
    const QString first = m_Relay.Session();
    // A correctly tagged message from another session makes the client drop the session and log in
    // again; that is why a second handshake is awaited.
    m_Relay.SendItemsOfOtherSession("REM=QUJD#");
    ASSERT_TRUE(SimWait::Until([&] { return m_Relay.Handshakes() == 2 && Linked(); }, 5000ms));
    EXPECT_EQ(m_Log.Count("ReceiveData (VORNMon.Client)", "Invalid session, reconnect.."), 1);
    EXPECT_TRUE(Delivered().isEmpty()) << "its data is not delivered";
    EXPECT_NE(m_Client->SessionIdentifier(), first);
}

TEST_F(VORNMonClientTest, AlreadyConnectedChangesNothingAndOfflineIsAskedAgain)
{
    // The relay answers the client's next link request with this status; the status set later for
    // the reopen shows the relay goes back to linking once it has given its answer.
    m_Relay.SetLinkStatus("ALREADY CONNECTED", 1);
    TVORNMonTiming timing = FastVORNMonTiming();
    // With a 60 s retry delay the client does not ask for the link again by itself; only the jump
    // of 61 s further down makes the retry fall due.
    timing.linkRetryDelay = 60s;
    Start(timing);
    ASSERT_TRUE(SimWait::Until([&] { return m_Log.Count("", "Kandros already connected.") == 1; }));
    // "Already connected" is only logged: the client stays in the connecting state, not blocked
    // and not failed.
    EXPECT_EQ(m_Client->ConnectionStatus(), csConnectingToModule);
    EXPECT_FALSE(m_Client->Blocked());
    EXPECT_FALSE(m_Client->ConnectionFailed());

    // Close and reopen on the same client, so the failure counters below still count from the
    // first Open.
    m_Client->Close();
    m_Relay.SetLinkStatus("DEVICE OFFLINE", 1);
    m_Client->Open(VORNMonConfig(m_Relay.Port()));
    ASSERT_TRUE(SimWait::Until([&] { return m_Client->ConnectionFailed(); }));
    EXPECT_EQ(m_Client->ConnectionFailureTextConst(), "ModuleOffline");
    EXPECT_TRUE(m_Client->ConnectionFailed()) << "not cleared by reading";
    // Jumps past the 60 s retry delay; the relay now grants the link, since the offline status was
    // given only once.
    m_Clock.Advance(61s);
    ASSERT_TRUE(SimWait::Until([&] { return Linked(); }, 5000ms)) << "the link is asked for again after a delay";
    EXPECT_FALSE(m_Client->ConnectionFailed());
    // Exactly one failure was counted, the offline reply; the "already connected" reply before the
    // reopen added none.
    EXPECT_EQ(m_Client->ConnectionFailures(), 1);
}

TEST_F(VORNMonClientTest, UnansweredLifeSignalsEndTheHalfOpenLink)
{
    TVORNMonTiming timing = FastVORNMonTiming();
    timing.pingInterval = 3600s; // only life signals go
    Start(timing);
    ASSERT_TRUE(SimWait::Until([&] { return Linked(); }, 5000ms));
    // From here on the relay takes life signals but does not answer them.
    m_Relay.SetSilentLifeSignals(true);
    for (int sent = 1; sent <= 2; ++sent)
    {
        // A jump of 46 s makes the next life signal due; the wait checks that the relay has seen
        // exactly that many so far.
        m_Clock.Advance(46s);
        ASSERT_TRUE(SimWait::Until([&] { return m_Relay.LifeSignals() == sent; }));
    }
    EXPECT_TRUE(Linked()) << "two unanswered signals are allowed";
    // When the third signal falls due, the client drops the link instead of sending it, so the
    // relay still counts only two signals and then sees a new handshake.
    m_Clock.Advance(46s);
    ASSERT_TRUE(SimWait::Until([&] { return m_Relay.Handshakes() == 2; }, 5000ms));
    EXPECT_EQ(m_Log.Count("SendTestMessage (VORNMon.Client)", "Life signal not answered, reconnect.."), 1);
    EXPECT_EQ(m_Relay.LifeSignals(), 2);
}

TEST_F(VORNMonClientTest, AnsweredLifeSignalsKeepTheLink)
{
    TVORNMonTiming timing = FastVORNMonTiming();
    timing.pingInterval = 3600s;
    Start(timing);
    ASSERT_TRUE(SimWait::Until([&] { return Linked(); }, 5000ms));
    for (int sent = 1; sent <= 4; ++sent)
    {
        // Each jump of 46 s makes one life signal due; the relay answers it and the client logs
        // each answer, so the log count has to go up by one each time.
        m_Clock.Advance(46s);
        ASSERT_TRUE(SimWait::Until([&] { return m_Log.Count("", "LifeSing answer received.") == sent; }));
    }
    EXPECT_TRUE(Linked());
    EXPECT_EQ(m_Relay.Handshakes(), 1);
}

TEST_F(VORNMonClientTest, ReceivedBytesWithoutAnEndAreCapped)
{
    Start();
    ASSERT_TRUE(SimWait::Until([&] { return Linked(); }, 5000ms));
    // Twice the client's receive cap with no "##" in it, so the client has to throw bytes away
    // before any message end arrives.
    m_Relay.SendRaw(QByteArray(2 * TVORNMonClient::ReceiveCap, 'x'));
    // The "##" ends what is left of that run as a broken message, so the next message starts
    // clean.
    m_Relay.SendRaw("##");
    // An answer that arrives after the junk proves that receiving has recovered.
    m_Relay.SendItems("REM=T0s=#");
    ASSERT_TRUE(SimWait::Until([&] { return Delivered() == "OK"; }));
    EXPECT_GE(m_Log.Count("ReceiveData (VORNMon.Client)", "No message end in"), 1);
}

TEST_F(VORNMonClientTest, SecretsStayOutOfTheLog)
{
    // The value only has to look like a secret; the test checks that it never shows up in the log,
    // in plain text or in Base64.
    const QString digest = "0D107D09F5BBE40CADE3DE5C71E9E9B7";
    Start();
    ASSERT_TRUE(SimWait::Until([&] { return Linked(); }, 5000ms));
    int errorCode = 0;
    const QByteArray request = ("PROP => PERM:AP1=" + digest + "\r\n").toUtf8();
    ASSERT_TRUE(m_Client->Write(request, errorCode));
    // The relay sends the same property back as a REM item, so the secret also crosses the receive
    // path, where it is Base64 encoded.
    m_Relay.SendItems("REM=" + QString::fromLatin1(QByteArray("PERM:AP1=" + digest.toLatin1()).toBase64()) + "#");
    ASSERT_TRUE(SimWait::Until([&] { return Delivered().contains(digest.toLatin1()); }));
    const QString log = m_Log.Lines().join('\n');
    EXPECT_FALSE(log.contains(digest));
    // Checks the first 24 Base64 characters of the whole request, so a log that printed the
    // encoded payload in place of the text would also fail.
    EXPECT_FALSE(log.contains(QString::fromLatin1(request.toBase64()).left(24))) << "not even in Base64";
    // Both directions log the REM item with its value masked as "*****".
    EXPECT_GE(m_Log.Count("SendPacket (VORNMon.Client)", "Data = REM=*****#"), 1);
    EXPECT_GE(m_Log.Count("ReceiveData (VORNMon.Client)", "Received = REM=*****#"), 1);
}

TEST(VORNMonConnectorTest, ReportsOfflineAsAFailureWithItsProgressText)
{
    TLogCapture log;
    TSimVORNMonRelay relay(SimVORNMonKeys());
    // Busy until the failure has been seen: the client asks for the link again a moment after each
    // refusal, which clears the failure, and a test process left without a core for that moment on a
    // busy machine would miss a single one.
    relay.SetLinkStatus("BUSY");
    TConnectorTiming connectorTiming;
    // A short idle sleep lets the connector's loop see state changes quickly.
    connectorTiming.inactiveSleep = 5ms;
    auto connector = std::make_shared<TVORNMonConnector>(VORNMonConstants(), FastVORNMonTiming(), connectorTiming, "2");
    // A YUX configuration given to a VORNMon connector is refused and leaves it inactive.
    connector->Open(TYuxConfig{});
    EXPECT_FALSE(connector->Active()) << "another transport's configuration is refused";

    connector->Open(VORNMonConfig(relay.Port()));
    ASSERT_TRUE(SimWait::Until([&] { return connector->ConnectionFailed(); }));
    QStringList texts;
    // The progress text can change between polls, so every non-empty text seen is collected; the
    // failure message lists them all if "ModuleBusy" never shows up.
    ASSERT_TRUE(SimWait::Until([&] {
        const QString text = connector->CustomProgressbarTextConst();
        if (!text.isEmpty())
            texts.append(text);
        return texts.contains("ModuleBusy");
    })) << texts.join(",").toStdString();
    // An empty status with count 0 lets the relay grant the link again, so the connector's next
    // link request succeeds.
    relay.SetLinkStatus(QString(), 0);
    ASSERT_TRUE(SimWait::Until([&] { return connector->IsConnected(); }, 5000ms));
    EXPECT_EQ(connector->ConnectionStatus(), "ConnectedToModule");
    connector->Close();
    // Waits until the relay has seen the client leave, so the Write after it hits a closed
    // connector.
    ASSERT_TRUE(SimWait::Until([&] { return !relay.HasClient(); }));
    connector->Write(DataChannelIndex, "PROP => IN1:NAME?\r\n");
    // The connector logs the failed write with ErrorCode=-1, once.
    EXPECT_EQ(log.Count("Write (VORNMon.Connector)", "ErrorCode=-1"), 1);
}
} // namespace
