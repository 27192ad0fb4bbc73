// A refused entry (a value its field's check refused, left in its editor for the user to correct)
// and the disconnects, against the simulated module through the program's forms: it holds the
// user's own Disconnect, but not the disconnects the program makes itself.

#include "ConnectedWindowTestSupport.h"
#include "MainWindowLookup.h"
#include "support/TestPaths.h"
#include "ui/frame/TMainCommands.h"
#include "ui/widgets/TFileChooser.h"

#include "platform/TLanguageManager.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// The device identifier takes three hexadecimal digits: "12" is refused.
const char* const RefusedEditor = "dbmeIpcDid";
const QString RefusedText = QStringLiteral("12");

// Types a refused entry into the device identifier and leaves it: its box says why.
void LeaveARefusedEntry(TConnectedMainWindow& w, std::vector<TShownMessage>& shown)
{
    ActionNamed(w.Window(), "actGeneralSettings")->trigger();
    auto* editor = w.Window().findChild<QLineEdit*>(RefusedEditor);
    ASSERT_NE(editor, nullptr);
    QApplication::setActiveWindow(&w.Window());
    ASSERT_TRUE(TConnectedMainWindow::WaitFor([&] { return QApplication::activeWindow() == &w.Window(); }));
    editor->setFocus();
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, RefusedText);
    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
    w.Window().findChild<QWidget*>("dbmeAPN")->setFocus();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0].text, LangText("InvalidIdentifier"));
    ASSERT_TRUE(w.Window().EditRejected(editor));
    shown.clear();
}

// Starts a firmware upload as the connection page's button does once its checks have passed (the
// entry above was refused meanwhile).
void UploadFirmware(TConnectedMainWindow& w)
{
    TFileChooser::QueueAnswer(QString(TestPaths::DataDir) + "/firmware/pro.tf3");
    w.Window().Commands().actFirmwareUploadExecute();
}

bool Disconnected(TConnectedMainWindow& w)
{
    return !w.Manager().Connected() && !w.Manager().Connecting() && !w.Manager().Disconnecting() &&
           !w.Window().Modes().Connected();
}
} // namespace

TEST(TMainWindowRefusedEntry, HoldsTheUsersDisconnectButNotTheProgramsOwn)
{
    struct TCase
    {
        const char* Name;
        // Connects; the refused entry is left before this runs.
        std::function<void(TConnectedMainWindow&)> Disconnect;
        // The program's own disconnect: the link ends.
        bool Ends;
        // The boxes the disconnect shows.
        QStringList Told;
    };
    const TCase cases[] = {
        // The module has taken the whole image: the link closes and its notice shows.
        {"a firmware taken", [](TConnectedMainWindow& w) { UploadFirmware(w); }, true, {}},
        // The module refuses the image: the failure is told and the link ends.
        {"a firmware refused",
         [](TConnectedMainWindow& w) {
             w.Module().Flash().RefuseWriteAt(0);
             UploadFirmware(w);
         },
         true,
         {"WritingFailure"}},
        // The module refused the password of a connect over a network (over USB the window stays
        // connected, read only): the session reports it to the window.
        {"a refused password",
         [](TConnectedMainWindow&) { dmMain->SetSetting("AUTHENTICATION_FAILED", true); },
         true,
         {}},
        // The user's own Disconnect tells the refusal again and does nothing else.
        {"the user's Disconnect",
         [](TConnectedMainWindow& w) { ActionNamed(w.Window(), "actDisconnect")->trigger(); },
         false,
         {"InvalidIdentifier"}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TConnectedMainWindow w([](TConnectionManagerTiming& timing) { timing.firmwareRestartWait = 1s; });
        std::vector<TShownMessage> shown;
        ActionNamed(w.Window(), "actSetConnectionModeUDP")->trigger();
        ASSERT_NO_FATAL_FAILURE(w.Connect());
        ASSERT_NO_FATAL_FAILURE(LeaveARefusedEntry(w, shown));
        for (qsizetype i = 0; i < c.Told.size(); ++i)
            TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
        ASSERT_NO_FATAL_FAILURE(c.Disconnect(w));
        if (c.Ends)
        {
            EXPECT_TRUE(TConnectedMainWindow::WaitFor(
                [&] { return Disconnected(w) && shown.size() >= size_t(c.Told.size()); }));
        }
        else
        {
            EXPECT_EQ(shown.size(), size_t(c.Told.size()));
            EXPECT_TRUE(w.Manager().Connected());
            EXPECT_TRUE(w.Window().Modes().Connected());
        }
        // The entry is left as it was, for the user to correct.
        auto* editor = w.Window().findChild<QLineEdit*>(RefusedEditor);
        EXPECT_EQ(editor->text(), RefusedText);
        EXPECT_TRUE(w.Window().EditRejected(editor));
        QStringList told;
        for (const TShownMessage& m : shown)
            told << m.text.simplified();
        QStringList expected;
        for (const QString& constant : c.Told)
            expected << LangText(constant).simplified();
        EXPECT_EQ(told, expected);
        EXPECT_TRUE(w.UnexpectedBoxes().isEmpty()) << w.UnexpectedBoxes().join(" | ").toStdString();
        TfrmBaseDlg::ClearModalScripts();
    }
}
