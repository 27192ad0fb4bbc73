// The main window against the simulated module while something runs: closing it in the middle of a
// read, and the waits of its handlers.

#include "ConnectedWindowTestSupport.h"
#include "EventCounter.h"
#include "MainWindowLookup.h"

#include "platform/TLanguageManager.h"

#include <QAction>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using namespace std::chrono_literals;
} // namespace

// Closed while a read waits for the module: the step machine stops where it is (its timer off, no
// sequence running) and the progress window goes with the window.
TEST(TMainWindowClose, ClosingDuringAReadStopsTheStepsAndTheProgressWindow)
{
    TConnectedMainWindow w;
    ASSERT_NO_FATAL_FAILURE(w.Connect());
    w.SlowRequests("EVSCH::", 400ms);
    ActionNamed(w.Window(), "actRead")->trigger();
    ASSERT_TRUE(TConnectedMainWindow::WaitFor([] { return frmProgressbarDlg->isVisible(); }));
    ASSERT_NE(w.Status(), 0);

    w.Window().close();
    EXPECT_FALSE(w.Window().isVisible());
    EXPECT_FALSE(w.Window().Steps().ReadWriteTimer()->isActive());
    EXPECT_FALSE(frmProgressbarDlg->isVisible());
    EXPECT_EQ(w.Status(), 0);
    EXPECT_EQ(dmMain->Setting("READ_WRITE_OPERATION_TYPE").AsInteger(), -1);
    EXPECT_FALSE(dmMain->OnReadWriteData());
    EXPECT_TRUE(w.UnexpectedBoxes().isEmpty()) << w.UnexpectedBoxes().join(" | ").toStdString();
}

// Closed while the write of a loaded archive runs, after it has emptied one of the module's tables
// and before it has filled it again: the close asks first. No lets the write go on to its end (the
// module holds its rows again); Yes stops the steps as a close during a read does.
TEST(TMainWindowClose, ClosingDuringAWriteAsksFirst)
{
    TConnectedMainWindow w;
    ASSERT_NO_FATAL_FAILURE(w.ConnectAndRead());
    const QList<int> rows = w.Module().Config().Rows("UEVCFG").keys();
    ASSERT_FALSE(rows.isEmpty());
    for (const int answer : {mrNo, mrYes})
    {
        SCOPED_TRACE(answer == mrNo ? "No" : "Yes");
        // An archive was loaded: the write empties the tables before it writes their rows.
        dmMain->SetSetting("IMPORT", true);
        // The service events are written slowly, the SMS commands after them.
        w.SlowRequests("SRVEV::ADD", 400ms);
        w.Window().ShowPage(TPageId::Channels);
        ActionNamed(w.Window(), "actWrite")->trigger();
        ASSERT_TRUE(TConnectedMainWindow::WaitFor(
            [&] { return frmProgressbarDlg->isVisible() && w.Module().Config().Rows("UEVCFG").isEmpty(); }));

        std::vector<TShownMessage> shown;
        TMessageDialogFixture::QueueRecordAndAnswer(shown, answer);
        w.Window().close();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].type, mtQuestion);
        EXPECT_EQ(shown[0].text.simplified(), LangText("CloseDuringWriteQuestion").simplified());
        if (answer == mrNo)
        {
            EXPECT_TRUE(w.Window().isVisible());
            EXPECT_TRUE(TConnectedMainWindow::WaitFor([&] { return w.Idle(); }));
            EXPECT_EQ(w.Module().Config().Rows("UEVCFG").keys(), rows);
            EXPECT_TRUE(w.Manager().Connected());
            continue;
        }
        EXPECT_FALSE(w.Window().isVisible());
        EXPECT_FALSE(w.Window().Steps().ReadWriteTimer()->isActive());
        EXPECT_FALSE(frmProgressbarDlg->isVisible());
        EXPECT_EQ(w.Status(), 0);
        EXPECT_FALSE(w.Manager().Connected());
    }
    EXPECT_TRUE(w.UnexpectedBoxes().isEmpty()) << w.UnexpectedBoxes().join(" | ").toStdString();
}

// The progress window closed as a window while the work runs: by its frame's close button or Alt+F4
// (which the window manager turns into a close of the window) or by Escape. During a write it asks
// first, as the main window's close does: No lets the write go on to its end (the module holds its
// rows again and the configuration stays writable); Yes stops it as the window's Cancel does. A read
// stops at once, without a question.
TEST(TMainWindowProgressClose, AWriteAsksFirstAReadStopsAtOnce)
{
    struct TCase
    {
        const char* Name;
        const char* Action;
        std::function<void()> Close;
        int Answer; // 0: no question
    };
    const auto escape = [] { QTest::keyClick(frmProgressbarDlg, Qt::Key_Escape); };
    const auto frame = [] { frmProgressbarDlg->close(); };
    const TCase cases[] = {
        {"write, Escape, No", "actWrite", escape, mrNo},
        {"write, frame, Yes", "actWrite", frame, mrYes},
        {"read, Escape", "actRead", escape, 0},
        {"read, frame", "actRead", frame, 0},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TConnectedMainWindow w;
        ASSERT_NO_FATAL_FAILURE(w.ConnectAndRead());
        const QList<int> rows = w.Module().Config().Rows("UEVCFG").keys();
        ASSERT_FALSE(rows.isEmpty());
        // An archive was loaded: the write empties the tables before it writes their rows; the
        // service events are written (and the event schemes read) slowly.
        dmMain->SetSetting("IMPORT", true);
        w.SlowRequests(QString(c.Action) == "actWrite" ? "SRVEV::ADD" : "EVSCH::", 400ms);
        w.Window().ShowPage(TPageId::Channels);
        ActionNamed(w.Window(), c.Action)->trigger();
        // A write is closed while it writes rows (the reset of the tables before them cannot be
        // stopped: its window has no Mégse and ignores a close).
        ASSERT_TRUE(TConnectedMainWindow::WaitFor([&] {
            return frmProgressbarDlg->isVisible() && w.Status() != 0 &&
                   (QString(c.Action) != "actWrite" ||
                    (w.Module().Config().Rows("UEVCFG").isEmpty() && frmProgressbarDlg->TransferMode() == tmWrite));
        }));

        std::vector<TShownMessage> shown;
        if (c.Answer)
            TMessageDialogFixture::QueueRecordAndAnswer(shown, c.Answer);
        c.Close();
        TfrmBaseDlg::ClearModalScripts();
        EXPECT_EQ(QuestionsAsked(shown),
                  c.Answer ? QStringList{LangText("StopDuringWriteQuestion").simplified()} : QStringList());
        EXPECT_EQ(shown.size(), c.Answer ? 1u : 0u);
        ASSERT_TRUE(TConnectedMainWindow::WaitFor([&] { return w.Idle(); }));
        const bool wentOn = c.Answer == mrNo;
        EXPECT_EQ(dmMain->Setting("ENABLE_WRITE").AsBoolean(), wentOn);
        if (QString(c.Action) == "actWrite")
        {
            EXPECT_EQ(w.Module().Config().Rows("UEVCFG").keys().size(), wentOn ? rows.size() : 0);
        }
        EXPECT_TRUE(w.Manager().Connected());
        EXPECT_TRUE(w.UnexpectedBoxes().isEmpty()) << w.UnexpectedBoxes().join(" | ").toStdString();
    }
}

// The restart waits for its request to leave before the link is closed. Meanwhile the progress
// window shows a busy bar, a click on the window beneath does not reach it, and a close asked then
// waits until the restart has ended (the window closes after it, not inside it).
TEST(TMainWindowWaits, RestartWaitShowsABusyBarTakesNoClicksAndHoldsTheClose)
{
    TConnectedMainWindow w;
    ASSERT_NO_FATAL_FAILURE(w.Connect());
    w.SlowRequests("PROP => IPState:SRTime=", 800ms);
    TEventCounter counter(QEvent::MouseButtonPress);
    w.Window().installEventFilter(&counter);

    bool asked = false;
    bool probed = false;
    bool busyBar = false;
    bool openAfterClose = false;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!asked || probed || !frmProgressbarDlg->isVisible())
            return;
        probed = true;
        const QProgressBar* bar = frmProgressbarDlg->ProgressBar();
        busyBar = bar->minimum() == 0 && bar->maximum() == 0;
        QTest::mouseClick(&w.Window(), Qt::LeftButton);
        w.Window().close();
        openAfterClose = w.Window().isVisible();
    });
    probe.start();
    TfrmBaseDlg::QueueModalScript([&](TfrmBaseDlg& box) {
        asked = true;
        box.done(mrYes);
    });
    ActionNamed(w.Window(), "actRestartModule")->trigger();
    probe.stop();

    ASSERT_TRUE(probed);
    EXPECT_TRUE(busyBar);
    EXPECT_EQ(counter.Count, 0);
    EXPECT_TRUE(openAfterClose);
    // The restart has ended: the link is closed and the close asked meanwhile is done.
    EXPECT_TRUE(TConnectedMainWindow::WaitFor([&] { return !w.Manager().Connected(); }));
    EXPECT_TRUE(TConnectedMainWindow::WaitFor([&] { return !w.Window().isVisible(); }));
    EXPECT_FALSE(frmProgressbarDlg->isVisible());
}
