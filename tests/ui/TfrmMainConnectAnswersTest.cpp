// The main window's connect when the module does not answer as it should: a password the module
// refuses and one it answers too late; and the order of the program events they leave.

#include "ConnectedWindowTestSupport.h"
#include "MainWindowLookup.h"
#include "UiTestSupport.h"

#include "connection/TConnectionManager.h"
#include "data/TdmMain.h"
#include "platform/TLanguageManager.h"
#include "ui/frame/TModuleConnector.h"
#include "ui/frame/TfrmMain.h"

#include <QAction>
#include <QLineEdit>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace
{
using namespace std::chrono_literals;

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
        TConnectedMainWindow w;
        if (c.Slow)
            w.SlowRequests("PROP => PERM:AP", 3000ms);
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
