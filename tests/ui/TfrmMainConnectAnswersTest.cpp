// The main window's connect when the module does not answer as it should: a link that gets no
// answer at all (each transport against a peer on loopback that stays silent, a relay that cannot
// reach the module, USB without a module), a password the module refuses and one it answers too late;
// and the order of the program events they leave.

#include "ConnectedWindowTestSupport.h"
#include "MainWindowLookup.h"
#include "ProgramFormsTestSupport.h"
#include "UiTestSupport.h"
#include "transports/RelayTestSupport.h"

#include "Common/TApplicationManager.h"
#include "connection/TConnectionManager.h"
#include "data/TdmMain.h"
#include "data/TdmModuleManager.h"
#include "platform/TLanguageManager.h"
#include "registrydb/TRegistryDatabase.h"
#include "sim/TSimHidBus.h"
#include "support/TLogCapture.h"
#include "support/TempFolders.h"
#include "transports/THIDConnector.h"
#include "transports/TTCPConnector.h"
#include "transports/TUDPConnector.h"
#include "transports/TVORNMonConnector.h"
#include "transports/TYuxConnector.h"
#include "ui/dialogs/TfrmProgressbarDlg.h"
#include "ui/frame/Startup.h"
#include "ui/frame/TModuleConnector.h"
#include "ui/frame/TfrmMain.h"

#include <QAction>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// The peers a connect reaches on loopback, each leaving it without the answer it waits for.
struct TSilentPeers
{
    TSilentPeers()
    {
        udp.bind(QHostAddress::LocalHost, 0);
        // A port nothing listens on: taken and given back.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        closedPort = closed.serverPort();
        closed.close();
        // The relay takes the login but cannot reach the module.
        vornMon.SetLinkStatus("DEVICE OFFLINE");
        // The relay takes the connection and answers nothing.
        api.SetSilent(true);
        // No module is plugged in.
        bus->Unplug();
    }

    QUdpSocket udp; // never read
    uint16_t closedPort = 0;
    TSimVORNMonRelay vornMon{RelayTest::SimVORNMonKeys()};
    TSimApiRelay api{RelayTest::LoginLiteral, RelayTest::DeviceIdentifier};
    std::shared_ptr<TSimHidBus> bus = TSimHidBus::Create();
};

// The program's window with the program's transports, its device link given up after deadline.
class TNoAnswerWindow
{
public:
    TNoAnswerWindow(TSilentPeers& peers, std::chrono::milliseconds deadline)
    {
        TfrmBaseDlg::ClearModalScripts();
        TConnectionManagerTiming timing;
        timing.connectDeadline = deadline;
        timing.lastPassWait = 3000ms;
        timing.firmwareRestartWait = 0ms;
        m_Forms = std::make_unique<TProgramFormsFixture>(std::make_unique<TConnectionManager>(
            [&peers](TConnectionMode mode) -> std::shared_ptr<TConnector> {
                switch (mode)
                {
                case cmUSB:
                    return std::make_shared<THIDConnector>(peers.bus);
                case cmUDP: {
                    TUDPSettings settings;
                    settings.modulePort = peers.udp.localPort();
                    return std::make_shared<TUDPConnector>(settings);
                }
                case cmYUX:
                    return std::make_shared<TYuxConnector>(RelayTest::YuxConstants());
                case cmVORNMon:
                    return std::make_shared<TVORNMonConnector>(RelayTest::VORNMonConstants());
                case cmVornApi:
                    return std::make_shared<TTCPConnector>(RelayTest::ApiRelayConstants());
                default:
                    return nullptr;
                }
            },
            timing, [] { return 2u; }));
        m_Forms->Manager().Resume();
        frmMain->DoAfterCreated();
        dmMain->DoAfterCreated();
        frmMain->show();
        frmMain->DoAfterShow();
    }
    ~TNoAnswerWindow()
    {
        TfrmBaseDlg::ClearModalScripts();
        frmMain->close();
        m_Forms.reset();
    }
    TNoAnswerWindow(const TNoAnswerWindow&) = delete;
    TNoAnswerWindow& operator=(const TNoAnswerWindow&) = delete;

    TConnectionManager& Manager() { return m_Forms->Manager(); }

    // Relay servers on loopback in the registry: the YUX one on a port nothing listens on.
    static void AddRelays(const TSilentPeers& peers)
    {
        TRegistryDatabase registry(g_ApplicationManager->UserCommonDataPath() + "/" + Registry::FileName);
        ASSERT_TRUE(registry.Connect(TRegistryRules::MainProgram));
        const QStringList rows = {
            "INSERT INTO SERVER VALUES ('S000000001','Relay VORNMon','45B0413608',0,'C000000001','')",
            QString("INSERT INTO SERVER_CONFIG_VORNMON VALUES ('C000000001',0,'127.0.0.1',%1,'')")
                .arg(peers.vornMon.Port()),
            "INSERT INTO SERVER VALUES ('S000000002','Relay YUX','45B0413608',0,'C000000002','')",
            QString("INSERT INTO SERVER_CONFIG_VORNMON VALUES ('C000000002',1,'127.0.0.1',%1,'')")
                .arg(peers.closedPort),
            "INSERT INTO SERVER VALUES ('S000000004','API relay','FCBEFB21ED',0,'C000000004','')",
            QString("INSERT INTO SERVER_CONFIG_CLOUD VALUES ('C000000004','127.0.0.1',%1)").arg(peers.api.Port()),
        };
        for (const QString& row : rows)
            ASSERT_TRUE(registry.Execute({row, {}})) << row.toStdString();
        registry.Disconnect();
        dmModuleManager->Refresh();
    }

private:
    std::unique_ptr<TProgramFormsFixture> m_Forms;
};

// A connect that gets no answer ends at the link's deadline, in the user's words: what it tried (the
// module's address, the relay server's, or USB) and what to check; the program event says what got
// no answer. Connect can be pressed again, and the next connect starts as the first did.
TEST(TMainConnectDeadline, AConnectWithoutAnAnswerEndsAtItsDeadlineAndSaysWhatItTried)
{
    struct TCase
    {
        const char* Name;
        const char* ModeAction;
        std::function<void(const TSilentPeers&)> Fields;
        const char* Password;
        const char* What; // the text of what got no answer; its hint is What + "Hint"
        std::function<QString(const TSilentPeers&)> Destination;
        std::chrono::milliseconds Deadline; // the relay that answers needs the time to do so
    };
    const auto local = [](uint16_t port) { return "127.0.0.1:" + QString::number(port); };
    const TCase cases[] = {
        {"Direkt IP, nothing answers", "actSetConnectionModeUDP",
         [](const TSilentPeers&) { dmMain->SetSetting("UDP_MODULE_IP", "127.0.0.1"); }, "dbmeUdpPassword",
         "ConnectNoAnswer", [&](const TSilentPeers& p) { return local(p.udp.localPort()); }, 500ms},
        {"YUX, no relay listens", "actSetConnectionModeYux",
         [](const TSilentPeers&) {
             dmMain->SetSetting("YUX_SERVER", "S000000002");
             dmMain->SetSetting("YUX_GROUP_IDENTIFIER", "103");
             dmMain->SetSetting("YUX_IDENTIFIER", "0A5");
         },
         "dbmeYuxPassword", "ServerNoAnswer", [&](const TSilentPeers& p) { return local(p.closedPort); }, 500ms},
        {"VORNMon, the relay cannot reach the module", "actSetConnectionModeVornmon",
         [](const TSilentPeers&) {
             dmMain->SetSetting("VORNMON_SERVER", "S000000001");
             dmMain->SetSetting("VORNMON_IDENTIFIER", "02:11:22:33:44:55");
         },
         "dbmeVornmonPassword", "RelayModuleNoAnswer", [&](const TSilentPeers& p) { return local(p.vornMon.Port()); },
         3000ms},
        {"API relay, the relay says nothing", "actSetConnectionModeVornApi",
         [](const TSilentPeers&) {
             dmMain->SetSetting("VORNAPI_SERVER", "S000000004");
             dmMain->SetSetting("VORNAPI_IDENTIFIER", "02:11:22:33:44:55");
         },
         "dbmeVornapiPassword", "ServerNoAnswer", [&](const TSilentPeers& p) { return local(p.api.Port()); }, 500ms},
        {"USB, no module", "actSetConnectionModeUSB", [](const TSilentPeers&) {}, "meAdminPassword", "UsbNoModule",
         [](const TSilentPeers&) { return QString(); }, 500ms},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TSilentPeers peers;
        TLogCapture log;
        TNoAnswerWindow w(peers, c.Deadline);
        ASSERT_NO_FATAL_FAILURE(TNoAnswerWindow::AddRelays(peers));
        ASSERT_TRUE(TConnectedMainWindow::WaitFor([&] { return w.Manager().Connector() && w.Manager().DataSlot(); }));
        ActionNamed(*frmMain, c.ModeAction)->trigger();
        c.Fields(peers);
        frmMain->findChild<QLineEdit*>(c.Password)->setText("1234");

        std::vector<TShownMessage> shown;
        TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
        ActionNamed(*frmMain, "actConnect")->trigger();
        ASSERT_TRUE(TConnectedMainWindow::WaitFor([&] { return w.Manager().Connecting() || !shown.empty(); }));
        ASSERT_TRUE(w.Manager().Connecting() || !shown.empty()) << shown[0].text.toStdString();
        ASSERT_TRUE(TConnectedMainWindow::WaitFor([&] { return !shown.empty(); }, 20000));

        const QString what = LangText(c.What).replace("%s", c.Destination(peers));
        EXPECT_EQ(shown[0].type, mtWarning);
        // The box wraps its lines.
        EXPECT_EQ(shown[0].text.simplified(), (what + "\n" + LangText(QString(c.What) + "Hint")).simplified());
        EXPECT_TRUE(shown[0].text.contains("127.0.0.1:") || QLatin1String(c.What) == QLatin1String("UsbNoModule"));
        ASSERT_TRUE(TConnectedMainWindow::WaitFor([&] {
            return !w.Manager().Connecting() && ActionNamed(*frmMain, "actConnect")->isEnabled() &&
                   !frmProgressbarDlg->isVisible();
        }));
        EXPECT_FALSE(w.Manager().Connected());
        EXPECT_TRUE(dmMain->mdKandrosEvents.Locate(QStringList{"EVENT"}, {what}));
        EXPECT_EQ(log.Count("Execute (ConnectionManager)", "the connect is given up"), 1);

        // The user tries again: the connect starts as the first did.
        TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
        frmMain->findChild<QLineEdit*>(c.Password)->setText("1234");
        ActionNamed(*frmMain, "actConnect")->trigger();
        EXPECT_EQ(frmMain->Connector().Connects(), 2);
        EXPECT_TRUE(TConnectedMainWindow::WaitFor([&] { return w.Manager().Connecting() || shown.size() == 2; }));
    }
}

// The connect's deadline is key ConnectDeadlineMs of section UI of the user's settings file (0: none);
// a missing file or key, or a value that is not a number of zero or more, keeps the built-in 15 s.
TEST(TMainConnectDeadline, TheDeadlineIsASetting)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("Quarl4Kandros.local");
    EXPECT_EQ(ProgramManagerTiming(file).connectDeadline, 15s);
    const std::pair<const char*, std::chrono::milliseconds> cases[] = {
        {"[UI]\nConnectDeadlineMs=9000\n", 9000ms},     {"[UI]\nConnectDeadlineMs=0\n", 0ms},
        {"[UI]\nConnectDeadlineMs=soon\n", 15s},        {"[UI]\nConnectDeadlineMs=-5\n", 15s},
        {"[Connection]\nConnectDeadlineMs=100\n", 15s},
    };
    for (const auto& [content, expected] : cases)
    {
        ASSERT_TRUE(WriteTextFile(file, content));
        EXPECT_EQ(ProgramManagerTiming(file).connectDeadline, expected) << content;
    }
}

// The password check of the connect: only the module's refusal is called a wrong password, and a
// module that does not answer it in time is said not to have answered, asked once only. Over USB the
// connection stays without rights; over a network link it ends, the box staying. The program events
// tell the connection before the access its password gave.
TEST(TMainConnectPassword, ARefusedPasswordIsWrongALateAnswerIsNoAnswer)
{
    struct TCase
    {
        const char* Name;
        TConnectionMode Mode;
        QString Password;
        bool Slow; // the module answers the password check long after its time-out
        const char* Box;
        const char* Event;
        int Checks; // password requests the module gets
    };
    const TCase cases[] = {
        {"USB, wrong password", cmUSB, "wrong1", false, "CheckPasswordFailed", "ReAdminDenied", 4},
        {"Direkt IP, wrong password", cmUDP, "wrong1", false, "CheckPasswordFailed", "ReAdminDenied", 4},
        {"USB, late answer", cmUSB, TConnectedMainWindow::SuperPassword, true, "CheckPasswordNoAnswer",
         "ReAdminNoAnswer", 1},
        {"Direkt IP, late answer", cmUDP, TConnectedMainWindow::SuperPassword, true, "CheckPasswordNoAnswer",
         "ReAdminNoAnswer", 1},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // The password check (a request of the connect sequence) waits 2 s for its answer, which comes
        // 2 s later still when it comes late.
        TConnectedMainWindow w([&c](TConnectionManagerTiming& timing) {
            if (c.Slow)
            {
                timing.dataSlot.timeOutWaitingUSB = 2000ms;
                timing.dataSlot.timeOutWaitingOther = 2000ms;
            }
        });
        if (c.Slow)
            w.SlowRequests("PROP => PERM:AP", 4000ms);
        w.Window().Connector().ApplyConnectionMode(c.Mode);
        ASSERT_TRUE(TConnectedMainWindow::WaitFor(
            [&] { return w.Link() && w.Manager().DataSlot() && w.Manager().ConnectionMode() == c.Mode; }));
        if (c.Mode == cmUDP)
        {
            dmMain->SetSetting("UDP_MODULE_IP", "127.0.0.1");
            w.Window().findChild<QLineEdit*>("dbmeUdpPassword")->setText(c.Password);
        }
        else
            w.Window().findChild<QLineEdit*>("meAdminPassword")->setText(c.Password);

        std::vector<TShownMessage> shown;
        TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
        ActionNamed(w.Window(), "actConnect")->trigger();
        ASSERT_TRUE(TConnectedMainWindow::WaitFor([&] { return !shown.empty(); }));
        EXPECT_EQ(shown[0].text.simplified(), LangText(c.Box).simplified());
        // Over USB the connection stays, without rights; a network link is ended.
        ASSERT_TRUE(TConnectedMainWindow::WaitFor([&] {
            return !w.Manager().Connecting() && w.Manager().Connected() == (c.Mode == cmUSB) &&
                   w.Window().Modes().Connected() == (c.Mode == cmUSB);
        }));
        EXPECT_EQ(dmMain->Setting("ADMIN_PASSWORD_LEVEL").AsInteger(), c.Mode == cmUSB ? 0 : 2);
        EXPECT_EQ(w.Link()->Module()->Requests().filter(QRegularExpression("^PROP => PERM:AP[12]=")).size(), c.Checks);

        QStringList events;
        for (int row = 1; row <= dmMain->mdKandrosEvents.RecordCount(); ++row)
        {
            dmMain->mdKandrosEvents.SetRecNo(row);
            events << dmMain->mdKandrosEvents.FieldByName("EVENT").AsString();
        }
        const qsizetype connected = events.indexOf(LangText("ReConnected"));
        const qsizetype access = events.indexOf(LangText(c.Event));
        EXPECT_NE(connected, -1) << events.join(" | ").toStdString();
        EXPECT_GT(access, connected) << events.join(" | ").toStdString();
        EXPECT_FALSE(events.contains(LangText(c.Slow ? "ReAdminDenied" : "ReAdminNoAnswer")));
        EXPECT_TRUE(w.UnexpectedBoxes().isEmpty()) << w.UnexpectedBoxes().join(" | ").toStdString();
    }
}
} // namespace
