// The end of a firmware upload against the simulated module, through the program's forms: what the
// window tells after a success, after a failure the user did not ask for (the link lost, the module
// refusing the image) and after the user's own stop; and a close asked while the upload runs.

#include "ConnectedWindowTestSupport.h"
#include "MainWindowLookup.h"
#include "support/TLogCapture.h"
#include "support/TestPaths.h"
#include "ui/frame/Startup.h"
#include "ui/pages/TConnectionPage.h"
#include "ui/pages/TMainPageSet.h"
#include "ui/widgets/TFileChooser.h"

#include "platform/TLanguageManager.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

namespace
{
using namespace std::chrono_literals;

const QString Sender = QStringLiteral("FirmwareUpload (DataSlot)");

// The firmware of the module the window connects to (a 4-input Pro module): 8 bytes, one chunk.
QString ProFirmware()
{
    return QString(TestPaths::DataDir) + "/firmware/pro.tf3";
}

// Starts the upload from the connection page, as the user does.
void StartUpload(TConnectedMainWindow& w)
{
    w.Window().ShowPage(TPageId::ConnectionParameters);
    TFileChooser::QueueAnswer(ProFirmware());
    QAction* upload = ActionNamed(w.Window(), "actFirmwareUpload");
    ASSERT_TRUE(upload->isEnabled());
    upload->trigger();
    EXPECT_EQ(TFileChooser::QueuedAnswers(), 0);
}

bool EventNoted(const char* constant)
{
    return dmMain->mdKandrosEvents.Locate("EVENT", LangText(constant));
}

// The boxes' texts, as one line each (a box wraps long texts).
QStringList ShownTexts(const std::vector<TShownMessage>& shown)
{
    QStringList texts;
    for (const TShownMessage& m : shown)
        texts << m.text.simplified();
    return texts;
}

QString Text(const char* constant)
{
    return LangText(constant).simplified();
}

// The window's settings put the log's debug lines back in cipher: the test reads them in clear.
void LogInClear()
{
    if (g_Logger)
        g_Logger->SetParameters(true, true);
}

// Connects and starts an upload whose chunk the module answers late, so its progress is seen.
void StartSlowUpload(TConnectedMainWindow& w)
{
    ASSERT_NO_FATAL_FAILURE(w.Connect());
    LogInClear();
    w.SlowRequests("PROP => FLASH:WR=", 1500ms);
    ASSERT_NO_FATAL_FAILURE(StartUpload(w));
    ASSERT_TRUE(TConnectedMainWindow::WaitFor(
        [] { return frmProgressbarDlg->isVisible() && frmProgressbarDlg->TransferMode() == tmWrite; }));
}
} // namespace

// A success: the module has the whole image. The program says goodbye (the USB link's three
// requests) and closes the link first; then the module's notice (cancel off) stays for the restart
// wait, with nothing sent to the module and no link opened again; then the window is on the
// connection page as after a disconnect. The update is noted among the program's events.
TEST(TMainWindowFirmwareEnd, SuccessClosesTheLinkThenShowsTheNoticeForTheRestartWait)
{
    TLogCapture log;
    TConnectedMainWindow w([](TConnectionManagerTiming& timing) { timing.firmwareRestartWait = 3s; });
    ASSERT_NO_FATAL_FAILURE(w.Connect());
    LogInClear();
    const std::shared_ptr<TSimInProcessConnector> link = w.Link();
    int ticks = 0;
    QObject::connect(w.Window().Steps().RefreshUITimer(), &QTimer::timeout, [&ticks] { ++ticks; });
    ASSERT_NO_FATAL_FAILURE(StartUpload(w));

    ASSERT_TRUE(TConnectedMainWindow::WaitFor([&] { return TConnectedMainWindow::ProgressShows(tmInitialize2); }));
    const QString notice = LangText("ApplyFirmwareUpdate");
    EXPECT_EQ(frmProgressbarDlg->MessageLabel()->text(), notice);
    EXPECT_FALSE(frmProgressbarDlg->CloseButton()->isEnabled());
    EXPECT_TRUE(w.Module().Flash().FirmwareCrcMatched());
    EXPECT_FALSE(w.Manager().Connected());
    EXPECT_FALSE(link->IsConnected());
    EXPECT_TRUE(EventNoted("FirmwareUpdateSent"));
    // After the image's checksum the module heard the goodbye only.
    const QStringList requests = link->Module()->Requests();
    const qsizetype checksum = requests.lastIndexOf(QRegularExpression("PROP => FLASH:FWCRC=.*"));
    ASSERT_GE(checksum, 0);
    EXPECT_EQ(requests.mid(checksum + 1),
              (QStringList{"PROP => REM:STATE=0", "PROP => SLOG:ENABLED=DEBUG", "PROP => REM:STOP=1"}));

    // The notice stays in front while the module restarts; Escape does not take it away.
    const int seen = ticks;
    ASSERT_TRUE(TConnectedMainWindow::WaitFor([&] { return ticks >= seen + 3; }));
    QTest::keyClick(frmProgressbarDlg, Qt::Key_Escape);
    EXPECT_TRUE(TConnectedMainWindow::ProgressShows(tmInitialize2));
    EXPECT_EQ(frmProgressbarDlg->MessageLabel()->text(), notice);

    ASSERT_TRUE(TConnectedMainWindow::WaitFor([] { return !frmProgressbarDlg->isVisible(); }));
    EXPECT_EQ(w.Window().ActivePage(), TPageId::ConnectionParameters);
    EXPECT_FALSE(w.Window().Modes().Connected());
    EXPECT_TRUE(ActionNamed(w.Window(), "actConnect")->isEnabled());
    EXPECT_EQ(link->Module()->Requests(), requests);
    EXPECT_EQ(link->Opens(), 1);
    EXPECT_EQ(log.Count("RestartWait (ConnectionManager)", "Waiting for restrat.."), 1);
    EXPECT_EQ(log.Count("RestartWait (ConnectionManager)", "Finished."), 1);
    EXPECT_EQ(log.Count(Sender, "Failed, command ="), 0);
    // The upload's end disconnects under its own name; the forced disconnect (with its pause) did not run.
    EXPECT_EQ(log.Count("DisconnectAfterUpload (frmMain)", "Execute.."), 1);
    EXPECT_EQ(log.Count("ForceDisconnect (frmMain)", "Execute.."), 0);
    EXPECT_TRUE(w.UnexpectedBoxes().isEmpty()) << w.UnexpectedBoxes().join(" | ").toStdString();
}

// The restart wait ends only by its time: while the module's notice shows, a click on Kapcsolódás
// or Bontás and Enter in the password field do nothing (the window takes no input), nothing reaches
// the module and no link is opened. Once the notice has gone, Kapcsolódás with the password connects
// to the restarted module.
TEST(TMainWindowFirmwareEnd, TheRestartWaitTakesNoConnectOrDisconnectAndEndsByItself)
{
    TConnectedMainWindow w([](TConnectionManagerTiming& timing) { timing.firmwareRestartWait = 3s; });
    ASSERT_NO_FATAL_FAILURE(w.Connect());
    const std::shared_ptr<TSimInProcessConnector> link = w.Link();
    ASSERT_NO_FATAL_FAILURE(StartUpload(w));
    ASSERT_TRUE(TConnectedMainWindow::WaitFor([] { return TConnectedMainWindow::ProgressShows(tmInitialize2); }));
    const QStringList requests = link->Module()->Requests();

    auto* bar = w.Window().findChild<QToolBar*>("barMain");
    ASSERT_NE(bar, nullptr);
    QLineEdit* password = w.Window().MainPages().Connection()->meAdminPassword;
    for (const char* name : {"actConnect", "actDisconnect"})
    {
        QWidget* button = bar->widgetForAction(ActionNamed(w.Window(), name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The password field takes 4 to 8 characters.
    const QString typed = QStringLiteral("Ks7pw21x");
    w.Module().Commands().SetPasswords(THasherMD5::HashMD5(typed), QString());
    QTest::keyClicks(password, typed);
    QTest::keyClick(password, Qt::Key_Return);
    int ticks = 0;
    QObject::connect(w.Window().Steps().RefreshUITimer(), &QTimer::timeout, [&ticks] { ++ticks; });
    ASSERT_TRUE(TConnectedMainWindow::WaitFor([&] { return ticks >= 3; }));
    EXPECT_TRUE(w.Manager().RestartWaitRuns());
    EXPECT_TRUE(TConnectedMainWindow::ProgressShows(tmInitialize2));
    EXPECT_FALSE(w.Manager().Connecting());
    EXPECT_EQ(link->Opens(), 1);
    EXPECT_EQ(link->Module()->Requests(), requests);

    // The wait runs out; then the user connects as always.
    ASSERT_TRUE(TConnectedMainWindow::WaitFor([] { return !frmProgressbarDlg->isVisible(); }));
    EXPECT_EQ(link->Module()->Requests(), requests);
    EXPECT_EQ(w.Window().ActivePage(), TPageId::ConnectionParameters);
    QApplication::setActiveWindow(&w.Window());
    password->setFocus();
    password->selectAll();
    QTest::keyClicks(password, typed);
    QTest::mouseClick(bar->widgetForAction(ActionNamed(w.Window(), "actConnect")), Qt::LeftButton);
    EXPECT_TRUE(TConnectedMainWindow::WaitFor(
        [&] { return w.Manager().Connected() && w.Window().Modes().Connected() && !frmProgressbarDlg->isVisible(); }));
    EXPECT_EQ(link->Opens(), 2);
    EXPECT_TRUE(w.UnexpectedBoxes().isEmpty()) << w.UnexpectedBoxes().join(" | ").toStdString();
}

// An upload that ends without the user's stop tells why (WritingFailure, and the last request in
// the log): the link lost mid-upload and the connect then given up, or the module refusing the
// image. The box stays on the screen while the connection ends behind it, until the user answers
// it, and the program events note the failed upload. Only the user's own cancel ends it without a
// word or a note. None of them notes an update.
TEST(TMainWindowFirmwareEnd, OnlyTheUsersOwnCancelEndsWithoutAWord)
{
    struct TCase
    {
        const char* Name;
        // What the module does with the image (before the upload) and what happens once the upload's
        // progress shows.
        std::function<void(TConnectedMainWindow&)> Before;
        std::function<void(TConnectedMainWindow&)> Meanwhile;
        bool Told;
    };
    const auto cancel = [] { QTest::mouseClick(frmProgressbarDlg->CloseButton(), Qt::LeftButton); };
    const TCase cases[] = {
        {"link lost, connect given up",
         {},
         [&cancel](TConnectedMainWindow& w) {
             w.Link()->Unplug();
             ASSERT_TRUE(
                 TConnectedMainWindow::WaitFor([] { return TConnectedMainWindow::ProgressShows(tmConnecting); }));
             ASSERT_TRUE(frmProgressbarDlg->CloseButton()->isEnabled());
             cancel();
         },
         true},
        // The goodbye is answered late: the box is up before the window sees the connection end.
        {"image refused", [](TConnectedMainWindow& w) { w.Module().Flash().RefuseWriteAt(0); },
         [](TConnectedMainWindow& w) { w.SlowRequests("PROP => REM:STATE=0", 1500ms); }, true},
        {"the user's cancel",
         {},
         [&cancel](TConnectedMainWindow&) {
             ASSERT_TRUE(frmProgressbarDlg->CloseButton()->isEnabled());
             cancel();
         },
         false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TLogCapture log;
        TConnectedMainWindow w;
        ASSERT_NO_FATAL_FAILURE(w.Connect());
        LogInClear();
        // The chunk is answered late: the upload's progress is seen while it waits.
        w.SlowRequests("PROP => FLASH:WR=", 1500ms);
        if (c.Before)
            c.Before(w);
        std::vector<TShownMessage> shown;
        // The box waits, while the connection ends behind it and the window has shown that a few
        // times, for the user's answer.
        bool stayed = false;
        int ui2Ticks = 0;
        QObject::connect(w.Window().Steps().RefreshUI2Timer(), &QTimer::timeout, [&ui2Ticks] { ++ui2Ticks; });
        TMessageDialogFixture::QueueRecord(shown, [&](TfrmMessageDlg& box) {
            w.HoldBox(true);
            stayed = TConnectedMainWindow::WaitFor([&] {
                return !w.Manager().Connected() && !w.Manager().Connecting() && !w.Manager().Disconnecting() &&
                       !w.Window().Modes().Connected();
            });
            const int seen = ui2Ticks;
            stayed = stayed && TConnectedMainWindow::WaitFor([&] { return ui2Ticks >= seen + 3; }) && box.isVisible();
            w.HoldBox(false);
            QTest::mouseClick(box.CloseButton(), Qt::LeftButton);
        });
        ASSERT_NO_FATAL_FAILURE(StartUpload(w));
        ASSERT_TRUE(TConnectedMainWindow::WaitFor([] { return TConnectedMainWindow::ProgressShows(tmWrite); }));
        if (c.Meanwhile)
        {
            ASSERT_NO_FATAL_FAILURE(c.Meanwhile(w));
        }

        ASSERT_TRUE(TConnectedMainWindow::WaitFor([&] { return log.Count(Sender, "Synchronize..done.") == 1; }));
        // A box the ended upload left comes on the refresh timer's next tick.
        ASSERT_TRUE(TConnectedMainWindow::WaitFor([&] {
            return !w.Manager().Connected() && !frmProgressbarDlg->isVisible() && (!c.Told || !shown.empty());
        }));
        if (c.Told)
        {
            EXPECT_EQ(ShownTexts(shown), QStringList{Text("WritingFailure")});
            EXPECT_TRUE(stayed);
            EXPECT_TRUE(EventNoted("FirmwareUploadFailed"));
            EXPECT_EQ(log.Count(Sender, "Failed, command = PROP => FLASH:WR=00000000|0123456789ABCDEF|"), 1)
                << log.Lines(Sender, "Failed").join('\n').toStdString();
        }
        else
        {
            EXPECT_TRUE(shown.empty()) << ShownTexts(shown).join(" | ").toStdString();
            EXPECT_EQ(log.Count(Sender, "Failed, command ="), 0);
            EXPECT_FALSE(EventNoted("FirmwareUploadFailed"));
        }
        EXPECT_EQ(log.Count(Sender, "Failed."), 1);
        EXPECT_FALSE(EventNoted("FirmwareUpdateSent"));
        EXPECT_TRUE(w.UnexpectedBoxes().isEmpty()) << w.UnexpectedBoxes().join(" | ").toStdString();
        TfrmBaseDlg::ClearModalScripts();
    }
}

// A close asked while the upload runs asks first: No lets the upload go on to the module's notice;
// Yes stops it as the user's own stop (nothing failed is told) and closes the window.
TEST(TMainWindowFirmwareEnd, CloseDuringTheUploadAsksFirst)
{
    TLogCapture log;
    TConnectedMainWindow w([](TConnectionManagerTiming& timing) { timing.firmwareRestartWait = 10min; });
    ASSERT_NO_FATAL_FAILURE(StartSlowUpload(w));

    std::vector<TShownMessage> shown;
    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrNo);
    w.Window().close();
    EXPECT_EQ(ShownTexts(shown), QStringList{Text("CloseDuringWriteQuestion")});
    EXPECT_TRUE(w.Window().isVisible());
    ASSERT_TRUE(TConnectedMainWindow::WaitFor([] { return TConnectedMainWindow::ProgressShows(tmInitialize2); }));
    EXPECT_TRUE(w.Module().Flash().FirmwareCrcMatched());

    // The module has the whole image: a close no longer asks.
    shown.clear();
    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrNo);
    w.Window().close();
    EXPECT_TRUE(shown.empty()) << ShownTexts(shown).join(" | ").toStdString();
    EXPECT_FALSE(w.Window().isVisible());
    TfrmBaseDlg::ClearModalScripts();
}

TEST(TMainWindowFirmwareEnd, CloseDuringTheUploadStopsItOnYes)
{
    TLogCapture log;
    TConnectedMainWindow w;
    ASSERT_NO_FATAL_FAILURE(StartSlowUpload(w));

    std::vector<TShownMessage> shown;
    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrYes);
    w.Window().close();
    EXPECT_EQ(ShownTexts(shown), QStringList{Text("CloseDuringWriteQuestion")});
    EXPECT_FALSE(w.Window().isVisible());
    EXPECT_FALSE(w.Manager().Connected());
    EXPECT_TRUE(TConnectedMainWindow::WaitFor([&] { return log.Count(Sender, "Failed.") == 1; }));
    EXPECT_EQ(log.Count(Sender, "Failed, command ="), 0);
    EXPECT_FALSE(w.Module().Flash().FirmwareCrcMatched());
}

// The progress window of the upload closed as a window (Escape, or its frame's close button and
// Alt+F4, which the window manager turns into a close) asks first: No lets the upload go on to the
// module's notice; Yes stops it as the window's Cancel does, the user's own stop (nothing failed is
// told or noted).
TEST(TMainWindowFirmwareEnd, ClosingTheProgressWindowAsksFirst)
{
    struct TCase
    {
        const char* Name;
        std::function<void()> Close;
        int Answer;
    };
    const TCase cases[] = {
        {"Escape, Yes", [] { QTest::keyClick(frmProgressbarDlg, Qt::Key_Escape); }, mrYes},
        {"frame, No", [] { frmProgressbarDlg->close(); }, mrNo},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TLogCapture log;
        TConnectedMainWindow w([](TConnectionManagerTiming& timing) { timing.firmwareRestartWait = 10min; });
        ASSERT_NO_FATAL_FAILURE(StartSlowUpload(w));

        std::vector<TShownMessage> shown;
        TMessageDialogFixture::QueueRecordAndAnswer(shown, c.Answer);
        c.Close();
        TfrmBaseDlg::ClearModalScripts();
        EXPECT_EQ(ShownTexts(shown), QStringList{Text("StopDuringWriteQuestion")});
        if (c.Answer == mrNo)
        {
            ASSERT_TRUE(
                TConnectedMainWindow::WaitFor([] { return TConnectedMainWindow::ProgressShows(tmInitialize2); }));
            EXPECT_TRUE(w.Module().Flash().FirmwareCrcMatched());
            EXPECT_TRUE(EventNoted("FirmwareUpdateSent"));
        }
        else
        {
            ASSERT_TRUE(TConnectedMainWindow::WaitFor([&] { return log.Count(Sender, "Synchronize..done.") == 1; }));
            ASSERT_TRUE(TConnectedMainWindow::WaitFor(
                [&] { return !w.Manager().Connected() && !frmProgressbarDlg->isVisible(); }));
            EXPECT_FALSE(w.Module().Flash().FirmwareCrcMatched());
            EXPECT_EQ(log.Count(Sender, "Failed, command ="), 0);
            EXPECT_FALSE(EventNoted("FirmwareUploadFailed"));
        }
        EXPECT_TRUE(w.UnexpectedBoxes().isEmpty()) << w.UnexpectedBoxes().join(" | ").toStdString();
    }
}

// The restart wait is key FirmwareRestartWaitMs of section UI of the user's settings file; a missing
// file or key, or a value that is not a number of zero or more, keeps the built-in 30 s.
TEST(TMainWindowFirmwareEnd, RestartWaitIsASetting)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("Quarl4Kandros.local");
    EXPECT_EQ(ProgramManagerTiming(file).firmwareRestartWait, 30s);
    struct TCase
    {
        const char* Content;
        std::chrono::milliseconds Expected;
    };
    for (const TCase& c :
         {TCase{"[UI]\nFirmwareRestartWaitMs=4500\n", 4500ms}, TCase{"[UI]\nFirmwareRestartWaitMs=0\n", 0ms},
          TCase{"[UI]\nFirmwareRestartWaitMs=soon\n", 30s}, TCase{"[UI]\nFirmwareRestartWaitMs=-5\n", 30s},
          TCase{"[UI]\nRestartWaitMs=100\n", 30s}})
    {
        QFile ini(file);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(c.Content);
        ini.close();
        EXPECT_EQ(ProgramManagerTiming(file).firmwareRestartWait, c.Expected) << c.Content;
    }
}
