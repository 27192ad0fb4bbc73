/*
 * Checks the progress dialog through its public accessors and the calls it makes on its two
 * collaborators, whose recording types keep a `calls` list that the assertions compare. A
 * parameterised table covers what `Init` shows for each transfer mode. Further tests cover
 * repeated `Init` while shown, Cancel on the real main window, the question asked when a write is
 * closed, and the disconnecting mode that cannot be stopped. Questions are answered by scripts
 * queued on `TMessageDialogFixture`.
 */
#include "ui/dialogs/TfrmProgressbarDlg.h"
#include "platform/TLanguageManager.h"
#include "support/QtPrinters.h"
#include "support/TestPaths.h"
#include "ui/UiTestSupport.h"
#include "ui/frame/TfrmMain.h"

#include <QAction>
#include <QEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// What Init shows for one mode.
struct TInitCase
{
    const char* name;
    TTransferMode mode;
    // `position` and `maximum` give the percentage in the bar text: 3 of 12 shows "25%", 5 of 5
    // shows "100%", and a maximum of 0 in Read still shows "0%".
    double position;
    double maximum;
    bool cancelEnabled;
    const char* caption; // the window title
    const char* image;   // the visible picture, "" for none
    // `nullptr` selects the busy-bar branch of the test, where the range and the text visibility
    // are checked instead of the text.
    const char* barText; // nullptr: a busy bar without text
    // Separate from `cancelEnabled` because a mode can refuse Cancel on its own: Disconnecting
    // passes true yet expects a disabled button.
    bool cancelClickable;
};

class TProgressInit : public testing::TestWithParam<TInitCase>
{
};

TEST_P(TProgressInit, EachModeShowsItsCaptionPictureBarAndCancel)
{
    const TInitCase& c = GetParam();
    TRecordingModes modes;
    TRecordingProgressControl control;
    TfrmProgressbarDlg dialog(&modes, &control);

    // The message is the same for every case, so the label check further down does not depend on
    // the mode.
    dialog.Init(c.mode, "Folyamatban", c.position, c.maximum, c.cancelEnabled);

    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.caption));
    EXPECT_EQ(dialog.VisibleImage(), QString::fromUtf8(c.image));
    QProgressBar* bar = dialog.ProgressBar();
    if (c.barText)
    {
        EXPECT_TRUE(bar->isTextVisible());
        EXPECT_EQ(bar->text(), c.barText);
    }
    else
    {
        EXPECT_EQ(bar->minimum(), 0);
        // A range of 0 to 0 is how `QProgressBar` shows an indeterminate busy indicator.
        EXPECT_EQ(bar->maximum(), 0) << "a busy bar";
        EXPECT_FALSE(bar->isTextVisible());
    }
    EXPECT_EQ(dialog.MessageLabel()->text(), "Folyamatban");
    EXPECT_EQ(dialog.CloseButton()->isEnabled(), c.cancelClickable);
    EXPECT_EQ(dialog.CloseButton()->text(), "Mégse");
    // Every mode switches the main window off the same way, `SetDisabled` first and
    // `DisableActions` second, whatever the cancel flag.
    EXPECT_EQ(modes.calls, (QStringList{"SetDisabled true", "DisableActions"}));
}

// The generator turns each case's `name` into the test name, so names must be unique and contain
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Modes, TProgressInit,
    testing::Values(TInitCase{"Read", tmRead, 0, 10, true, "Olvasás", "imgRead", "0%", true},
                    TInitCase{"WriteThreeOfTwelve", tmWrite, 3, 12, true, "Írás", "imgWrite", "25%", true},
                    TInitCase{"Export", tmExport, 5, 5, true, "Exportálás", "imgRead", "100%", true},
                    TInitCase{"ImportWithoutCancel", tmImport, 1, 4, false, "Importálás", "imgWrite", "25%", false},
                    TInitCase{"ReadWithoutMaximum", tmRead, 0, 0, true, "Olvasás", "imgRead", "0%", true},
                    TInitCase{"Connecting", tmConnecting, 3, 12, true, "Kapcsolódás", "imgConnecting", nullptr, true},
                    TInitCase{"Disconnecting", tmDisconnecting, 0, 0, true, "Kapcsolat bontása", "imgDisconnecting",
                              nullptr, false},
                    TInitCase{"Reset", tmReset, 0, 0, true, "Törlés", "imgInit", nullptr, true},
                    TInitCase{"Delete", tmDelete, 0, 0, true, "Törlés", "", nullptr, true},
                    TInitCase{"Initialize1", tmInitialize1, 0, 0, true, "Inicializálás", "imgInit", nullptr, true},
                    TInitCase{"Initialize2", tmInitialize2, 0, 0, true, "Inicializálás", "imgWrite", nullptr, true}),
    [](const testing::TestParamInfo<TInitCase>& info) { return std::string(info.param.name); });

// Counts the times the window is shown and hidden.
class TShowCounter : public QObject
{
public:
    int shows = 0;
    int hides = 0;

protected:
    // Only counts; it never consumes an event.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        else if (event->type() == QEvent::Hide)
            ++hides;
        // The base `eventFilter` returns false here, so Show and Hide still reach the dialog.
        return QObject::eventFilter(watched, event);
    }
};

TEST(TProgressbarDlg, AChangedModeWhileShownIsUpdatedInPlace)
{
    TRecordingModes modes;
    TRecordingProgressControl control;
    TfrmProgressbarDlg dialog(&modes, &control);
    TShowCounter counter;
    dialog.installEventFilter(&counter);

    dialog.Init(tmConnecting, "Kapcsolódás..", 0, 0, true);
    // The same mode again while visible must neither show the window a second time nor disable the
    // main window twice.
    dialog.Init(tmConnecting, "Kapcsolódás..", 0, 0, true);
    // 6 of 12 gives the "50%" checked below, and the picture follows the new mode without a hide
    // and show.
    dialog.Init(tmRead, "Olvasás..", 6, 12, true);

    EXPECT_EQ(counter.shows, 1);
    EXPECT_EQ(counter.hides, 0);
    EXPECT_EQ(dialog.ProgressBar()->text(), "50%");
    EXPECT_EQ(dialog.VisibleImage(), "imgRead");
    // The repaint lock of the change is released.
    EXPECT_EQ(dialog.Locker(), 0);
    EXPECT_TRUE(dialog.updatesEnabled());
    // The main window was switched off once.
    EXPECT_EQ(modes.calls, (QStringList{"SetDisabled true", "DisableActions"}));
}

// Cancel on the real main window: it is off while the window runs, yet Cancel can be clicked. The
// program event of a cancelled connect is in the window's language.
struct TCancelCase
{
    const char* name;
    TTransferMode mode;
    QStringList calls;
    // Any value other than the built-in id makes the test load `English.lng` and activate that
    // language before building the window.
    int language = TLanguageManager::BuiltInLanguageId;
};

class TProgressCancel : public testing::TestWithParam<TCancelCase>
{
protected:
    // Restores the built-in language so tests run after the English case see the built-in texts
    // again.
    void TearDown() override { TLanguageManager::Instance().SetActiveLanguage(TLanguageManager::BuiltInLanguageId); }
};

TEST_P(TProgressCancel, CancelReachesTheLinkAndSwitchesTheMainWindowOn)
{
    if (GetParam().language != TLanguageManager::BuiltInLanguageId)
    {
        QString error;
        ASSERT_TRUE(TLanguageManager::Instance().LoadLanguageFile(
            QString(TestPaths::ResourcesDir) + "/Localization/English.lng", &error))
            << error.toStdString();
        ASSERT_TRUE(TLanguageManager::Instance().SetActiveLanguage(GetParam().language));
    }
    auto* main = new TfrmMain;
    std::unique_ptr<TfrmMain> owner(main);
    main->DoAfterCreated();
    QAction* managed = main->ActionTable().actConfigurator;
    // The tag is read again after Cancel to show that switching the window off and on leaves it as
    // it was.
    ASSERT_EQ(ActionTag(managed), 1);
    ASSERT_TRUE(managed->isEnabled());
    main->show();
    TRecordingProgressControl control;
    auto* dialog = new TfrmProgressbarDlg(main, &control, main);

    dialog->Init(GetParam().mode, "..", 1, 10, true);

    // `Disabled()` is the window's own flag; the widget itself stays enabled and only the central
    // widget and the actions are switched off, which is what lets the child dialog's Cancel stay
    // clickable.
    EXPECT_TRUE(main->Disabled());
    EXPECT_TRUE(main->isEnabled());
    EXPECT_FALSE(main->centralWidget()->isEnabled());
    EXPECT_FALSE(managed->isEnabled());
    ASSERT_TRUE(dialog->CloseButton()->isEnabled()) << "Cancel must stay usable while the main window is off";

    QTest::mouseClick(dialog->CloseButton(), Qt::LeftButton);

    EXPECT_FALSE(dialog->isVisible());
    // A cancelled connect also disconnects, logs the program event in the active language and sets
    // the admin password level; a cancelled read instead switches writing off.
    EXPECT_EQ(control.calls, GetParam().calls);
    EXPECT_FALSE(main->Disabled());
    EXPECT_TRUE(main->centralWidget()->isEnabled());
    EXPECT_TRUE(managed->isEnabled());
    EXPECT_EQ(ActionTag(managed), 1);
    // Whatever was running, after Cancel the main window is in disconnected mode.
    EXPECT_EQ(main->FormMode(), fmDisconnected);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, TProgressCancel,
    testing::Values(TCancelCase{"Connecting",
                                tmConnecting,
                                {"CancelJobs", "ResetReadWriteOperationStatus", "Disconnect",
                                 "AppendKandrosEvent Megszakítva", "SetAdminPasswordLevel 2"}},
                    TCancelCase{"ConnectingInEnglish",
                                tmConnecting,
                                {"CancelJobs", "ResetReadWriteOperationStatus", "Disconnect",
                                 "AppendKandrosEvent Canceled", "SetAdminPasswordLevel 2"},
                                1033},
                    TCancelCase{
                        "Reading", tmRead, {"CancelJobs", "ResetReadWriteOperationStatus", "SetEnableWrite false"}}),
    [](const testing::TestParamInfo<TCancelCase>& info) { return std::string(info.param.name); });

TEST(TProgressbarDlg, CancelWhileConnectingRecomputesTheActions)
{
    TRecordingModes modes;
    TRecordingProgressControl control;
    TfrmProgressbarDlg dialog(&modes, &control);
    dialog.Init(tmConnecting, "..", 0, 0, true);
    // Clearing after `Init` leaves only what Cancel does, which undoes `Init` in reverse: actions
    // first, then the disabled flag, then the actions are recomputed.
    modes.calls.clear();

    QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton);

    EXPECT_EQ(modes.calls, (QStringList{"EnableActions", "SetDisabled false", "SetActionsEnableds"}));
}

// While a write or an upload runs, the window's own Cancel stops it at once; closing the window
// (Escape, or its frame's close button and Alt+F4, which close the window) asks first: No keeps the
// window and the work, Yes stops it as Cancel does. While anything else runs, every way stops at once.
TEST(TProgressbarDlg, ClosingTheWindowDuringAWriteAsksItsCancelButtonDoesNot)
{
    TMessageDialogFixture messages;
    using TClose = std::function<void(TfrmProgressbarDlg&)>;
    const TClose button = [](TfrmProgressbarDlg& d) { QTest::mouseClick(d.CloseButton(), Qt::LeftButton); };
    const TClose escape = [](TfrmProgressbarDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); };
    const TClose frame = [](TfrmProgressbarDlg& d) { d.close(); };
    struct TCase
    {
        const char* Name;
        bool WriteOrUpload;
        TClose Close;
        // With 0, `mrNo` is still queued, so an unexpected question would be recorded in `shown`
        // and fail the size check instead of blocking.
        int Answer; // 0: no question expected
        bool Stops;
    };
    const TCase cases[] = {
        {"write, Cancel", true, button, 0, true},
        {"write, Escape, No", true, escape, mrNo, false},
        {"write, Escape, Yes", true, escape, mrYes, true},
        {"write, frame, No", true, frame, mrNo, false},
        {"write, frame, Yes", true, frame, mrYes, true},
        {"read, Escape", false, escape, 0, true},
        {"read, frame", false, frame, 0, true},
    };
    const QStringList cancelled = {"CancelJobs", "ResetReadWriteOperationStatus", "SetEnableWrite false"};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TRecordingModes modes;
        TRecordingProgressControl control;
        // Set together with the mode passed to `Init`, so the write cases make the control report
        // a write or upload in progress.
        control.writeOrUpload = c.WriteOrUpload;
        TfrmProgressbarDlg dialog(&modes, &control);
        dialog.Init(c.WriteOrUpload ? tmWrite : tmRead, "..", 1, 10, true);
        std::vector<TShownMessage> shown;
        TMessageDialogFixture::QueueRecordAndAnswer(shown, c.Answer ? c.Answer : mrNo);

        c.Close(dialog);

        // In cases that ask no question the queued answer is never consumed; clearing it keeps it
        // from answering a later case.
        TfrmBaseDlg::ClearModalScripts();
        // `simplified()` collapses the line breaks and spacing of the language text to match the
        // recorded question.
        EXPECT_EQ(QuestionsAsked(shown),
                  c.Answer ? QStringList{LangText("StopDuringWriteQuestion").simplified()} : QStringList());
        EXPECT_EQ(shown.size(), c.Answer ? 1u : 0u);
        EXPECT_EQ(dialog.isVisible(), !c.Stops);
        EXPECT_EQ(control.calls, c.Stops ? cancelled : QStringList());
    }
}

TEST(TProgressbarDlg, WhileDisconnectingNeitherTheButtonNorEscapeCancels)
{
    TRecordingModes modes;
    TRecordingProgressControl control;
    TfrmProgressbarDlg dialog(&modes, &control);
    dialog.Init(tmDisconnecting, "..", 0, 0, true);

    QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // All three ways of closing are tried in turn; none of them hides the window or reaches the
    // control.
    dialog.close();

    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(control.calls.isEmpty());
}
} // namespace
