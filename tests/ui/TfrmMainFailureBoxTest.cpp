// A read or write of the configuration that fails without the user's own stop, against the simulated
// module through the program's forms: why it failed is told, and the box stays on the screen until
// the user answers it, whatever the connection does meanwhile (a lost link, the reconnect that
// follows, a connect given up); the reconnect's progress window waits behind it.

#include "ConnectedWindowTestSupport.h"
#include "MainWindowLookup.h"

#include "platform/TLanguageManager.h"

#include <QAction>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

namespace
{
using namespace std::chrono_literals;

void ClickCancel()
{
    QTest::mouseClick(frmProgressbarDlg->CloseButton(), Qt::LeftButton);
}

// The connection has ended behind the box: the link is gone and the window shows it.
bool LinkGone(TConnectedMainWindow& w)
{
    return !w.Manager().Connected() && !w.Window().Modes().Connected();
}
} // namespace

TEST(TMainWindowFailureBox, AFailedReadOrWriteIsToldUntilTheUserAnswers)
{
    struct TCase
    {
        const char* Name;
        // Starts the operation once connected (and read, for a write).
        std::function<void(TConnectedMainWindow&)> Start;
        // Runs once the operation's progress shows; may be empty.
        std::function<void(TConnectedMainWindow&)> Meanwhile;
        // Runs while the box is on the screen: the connection changes under it.
        std::function<void(TConnectedMainWindow&)> UnderTheBox;
        const char* Told;
        // After the answer the reconnect's progress window comes (and is given up); otherwise the
        // window is left disconnected.
        bool ReconnectAfter;
    };
    const auto unplug = [](TConnectedMainWindow& w) { w.Link()->Unplug(); };
    const auto read = [](TConnectedMainWindow& w) {
        ASSERT_NO_FATAL_FAILURE(w.Connect());
        ActionNamed(w.Window(), "actRead")->trigger();
    };
    const TCase cases[] = {
        // The module goes silent in the middle of a read (its answer is later than the request's
        // time-out); its link is then found lost, and the program tries to reconnect.
        {"read, the module silent, then the link lost",
         [&read](TConnectedMainWindow& w) {
             w.SlowRequests("INCF::", 6s);
             ASSERT_NO_FATAL_FAILURE(read(w));
         },
         {},
         unplug,
         "SelectFailure",
         true},
        // The link is lost in the middle of a read and the reconnect given up with its Mégse.
        {"read, the link lost, the reconnect given up",
         [&read](TConnectedMainWindow& w) {
             w.SlowRequests("INCF::", 1500ms);
             ASSERT_NO_FATAL_FAILURE(read(w));
         },
         [](TConnectedMainWindow& w) {
             ASSERT_TRUE(TConnectedMainWindow::WaitFor([&] { return w.Status() == 6; }));
             w.Link()->Unplug();
             ASSERT_TRUE(
                 TConnectedMainWindow::WaitFor([] { return TConnectedMainWindow::ProgressShows(tmConnecting); }));
             ClickCancel();
         },
         {},
         "SelectFailure",
         false},
        // The module does not answer a parameter of a write; its link is then found lost.
        {"write, the module silent, then the link lost",
         [](TConnectedMainWindow& w) {
             ASSERT_NO_FATAL_FAILURE(w.ConnectAndRead());
             TMemData& properties = dmMain->mdModuleProperties;
             properties.Edit();
             properties.FieldByName("IPC2:CFG.NAME").SetValue("Raktar");
             properties.Post();
             w.SlowRequests("PROP => IPC2:CFG.NAME=", 6s);
             w.Window().ShowPage(TPageId::Channels);
             ActionNamed(w.Window(), "actWrite")->trigger();
         },
         {},
         unplug,
         "WritingFailure",
         true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TConnectedMainWindow w;
        std::vector<TShownMessage> shown;
        bool stayed = false;
        bool progressBehind = true;
        int ui2Ticks = 0;
        QObject::connect(w.Window().Steps().RefreshUI2Timer(), &QTimer::timeout, [&ui2Ticks] { ++ui2Ticks; });
        TMessageDialogFixture::QueueRecord(shown, [&](TfrmMessageDlg& box) {
            w.HoldBox(true);
            if (c.UnderTheBox)
                c.UnderTheBox(w);
            // The connection ends behind the box (and the program tries again), the window shows
            // it a few times; the box is still there, and no progress window over it.
            stayed = TConnectedMainWindow::WaitFor([&] { return LinkGone(w); });
            const int seen = ui2Ticks;
            stayed = stayed && TConnectedMainWindow::WaitFor([&] { return ui2Ticks >= seen + 3; }) && box.isVisible();
            progressBehind = !frmProgressbarDlg->isVisible();
            w.HoldBox(false);
            if (box.isVisible())
                QTest::mouseClick(box.CloseButton(), Qt::LeftButton);
        });
        ASSERT_NO_FATAL_FAILURE(c.Start(w));
        ASSERT_TRUE(TConnectedMainWindow::WaitFor([] { return frmProgressbarDlg->isVisible(); }));
        if (c.Meanwhile)
        {
            ASSERT_NO_FATAL_FAILURE(c.Meanwhile(w));
        }
        ASSERT_TRUE(TConnectedMainWindow::WaitFor([&] { return !shown.empty() && !frmMessageDlg->isVisible(); }));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].type, mtError);
        EXPECT_EQ(shown[0].text.simplified(), LangText(c.Told).simplified());
        EXPECT_TRUE(stayed);
        EXPECT_TRUE(progressBehind);
        if (c.ReconnectAfter)
        {
            // The reconnect's window comes once the box is answered; the user gives it up.
            ASSERT_TRUE(
                TConnectedMainWindow::WaitFor([] { return TConnectedMainWindow::ProgressShows(tmConnecting); }));
            ClickCancel();
        }
        EXPECT_TRUE(TConnectedMainWindow::WaitFor([&] { return w.Idle() && LinkGone(w); }));
        EXPECT_TRUE(w.UnexpectedBoxes().isEmpty()) << w.UnexpectedBoxes().join(" | ").toStdString();
        TfrmBaseDlg::ClearModalScripts();
    }
}
