#include "support/QtPrinters.h"
#include "ui/UiTestSupport.h"
#include "ui/frame/TMessageUiLink.h"
#include "ui/frame/TfrmMain.h"

#include <QKeyEvent>
#include <QList>
#include <QPushButton>
#include <QSize>
#include <QTest>

#include <gtest/gtest.h>

namespace
{
// How a question box is left, and what the caller gets.
struct TAnswerCase
{
    const char* name;
    std::function<void(TfrmMessageDlg&)> leave;
    int expected;
};

class TMessageDlgAnswers : public testing::TestWithParam<TAnswerCase>
{
};

TEST_P(TMessageDlgAnswers, AQuestionAnswersAsItWasLeft)
{
    TMessageDialogFixture fixture;
    std::vector<TShownMessage> shown;
    TMessageDialogFixture::QueueRecord(shown, GetParam().leave);

    EXPECT_EQ(fixture.Dialog().ShowQuestion(nullptr, "Biztosan?"), GetParam().expected);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, mtQuestion);
    EXPECT_FALSE(fixture.Dialog().isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Leaving, TMessageDlgAnswers,
    testing::Values(
        TAnswerCase{"YesClicked", [](TfrmMessageDlg& box) { QTest::mouseClick(box.YesButton(), Qt::LeftButton); }, 6},
        TAnswerCase{"NoClicked", [](TfrmMessageDlg& box) { QTest::mouseClick(box.NoButton(), Qt::LeftButton); }, 7},
        TAnswerCase{"EnterOnTheFocusedYes", [](TfrmMessageDlg& box) { QTest::keyClick(&box, Qt::Key_Return); }, 6},
        TAnswerCase{"Escape", [](TfrmMessageDlg& box) { QTest::keyClick(&box, Qt::Key_Escape); }, 2},
        TAnswerCase{"WindowClosed", [](TfrmMessageDlg& box) { box.close(); }, 2}),
    [](const testing::TestParamInfo<TAnswerCase>& info) { return std::string(info.param.name); });

// What each kind of box shows.
struct TKindCase
{
    TMessageType type;
    const char* title;
    const char* image;
};

class TMessageDlgKinds : public testing::TestWithParam<TKindCase>
{
};

TEST_P(TMessageDlgKinds, EachKindShowsItsImageButtonsAndCaption)
{
    TMessageDialogFixture fixture;
    TfrmMessageDlg& box = fixture.Dialog();
    const TKindCase& kind = GetParam();
    QStringList visibleImages;
    bool yesShown = false, noShown = false, okShown = false;
    QWidget* focused = nullptr;
    QString title;
    TfrmBaseDlg::QueueModalScript([&](TfrmBaseDlg&) {
        for (const char* name : {"imgQuestion", "imgError", "imgWarning", "imgInformation"})
            if (const QLabel* image = box.findChild<QLabel*>(name); image->isVisible())
            {
                visibleImages.append(name);
                EXPECT_FALSE(image->pixmap().isNull()) << name << " shows no picture";
                EXPECT_GE(image->width(), image->pixmap().width()) << name << " is given no room for its picture";
            }
        yesShown = box.YesButton()->isVisible();
        noShown = box.NoButton()->isVisible();
        okShown = box.CloseButton()->isVisible();
        focused = box.focusWidget();
        title = box.windowTitle();
        // OK is the close action: the box was only shown for its effect.
        QTest::mouseClick(kind.type == mtQuestion ? box.NoButton() : box.CloseButton(), Qt::LeftButton);
    });

    int result = 0;
    switch (kind.type)
    {
    case mtQuestion:
        result = box.ShowQuestion(nullptr, "q");
        break;
    case mtError:
        result = box.ShowError(nullptr, "e");
        break;
    case mtWarning:
        result = box.ShowWarning(nullptr, "w");
        break;
    default:
        result = box.ShowInformation(nullptr, "i");
        break;
    }

    const bool question = kind.type == mtQuestion;
    EXPECT_EQ(result, question ? 7 : 2);
    EXPECT_EQ(visibleImages, QStringList{kind.image});
    EXPECT_EQ(yesShown, question);
    EXPECT_EQ(noShown, question);
    EXPECT_EQ(okShown, !question);
    EXPECT_EQ(focused, question ? box.YesButton() : box.CloseButton());
    EXPECT_EQ(title, QString::fromUtf8(kind.title));
    if (!question)
    {
        EXPECT_EQ(box.CloseButton()->text(), "Rendben");
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TMessageDlgKinds,
                         testing::Values(TKindCase{mtQuestion, "Kérdés", "imgQuestion"},
                                         TKindCase{mtError, "Hiba", "imgError"},
                                         TKindCase{mtWarning, "Figyelmeztetés", "imgWarning"},
                                         TKindCase{mtInformation, "Információ", "imgInformation"}),
                         [](const testing::TestParamInfo<TKindCase>& info) {
                             return std::string(info.param.image).substr(3); // "imgQuestion" -> "Question"
                         });

TEST(TMessageDlg, TheDataModulesMessagesReachTheBoxThroughTheirLink)
{
    TMessageDialogFixture fixture;
    TMessageUiLink link;
    SetUiLink(&link);
    std::vector<TShownMessage> shown;
    TMessageDialogFixture::QueueRecordAndAnswer(shown, 6);
    TMessageDialogFixture::QueueRecordAndAnswer(shown, 2);

    EXPECT_EQ(UiLink().ShowQuestion("Felülírja?"), 6);
    EXPECT_EQ(UiLink().ShowWarning("Figyelem"), 2);
    SetUiLink(nullptr);

    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].type, mtQuestion);
    EXPECT_EQ(shown[0].text, "Felülírja?");
    EXPECT_EQ(shown[1].type, mtWarning);
}

// Runs call once the event loop of the box on the screen (or of a caller waiting in it) takes it.
// A call that waits in a loop of its own posts what is to happen meanwhile just before it waits:
// a loop started from a posted call runs only the calls posted after it began.
void Later(TfrmMessageDlg& box, std::function<void()> call)
{
    QMetaObject::invokeMethod(&box, std::move(call), Qt::QueuedConnection);
}

// A question raised while a box is open (a data module's offer at the end of a read) waits its turn
// like any message: it is shown once the boxes before it have closed, and its caller gets the answer.
TEST(TMessageDlg, AMessageRaisedWhileABoxIsOpenWaitsItsTurn)
{
    TMessageDialogFixture fixture;
    TfrmMessageDlg& box = fixture.Dialog();
    TMessageUiLink link;
    SetUiLink(&link);
    std::vector<TShownMessage> shown;
    int offer = -1, error = -1, warning = -1;
    TMessageDialogFixture::QueueRecord(shown, [&](TfrmMessageDlg& open) {
        error = box.ShowError(nullptr, "Hiba történt");
        // The user answers the open box while its caller is still inside it.
        Later(box, [&open] { QTest::mouseClick(open.YesButton(), Qt::LeftButton); });
        offer = UiLink().ShowQuestion("Frissíti a modem firmware-ét?");
        warning = box.ShowWarning(nullptr, "Figyelem");
    });
    TMessageDialogFixture::QueueRecordAndAnswer(shown, 2);
    TMessageDialogFixture::QueueRecordAndAnswer(shown, 6);
    TMessageDialogFixture::QueueRecordAndAnswer(shown, 2);

    // The open box keeps its own answer; the others follow in the order they were raised.
    EXPECT_EQ(box.ShowQuestion(nullptr, "Első kérdés?"), 6);
    SetUiLink(nullptr);
    EXPECT_EQ(offer, 6);
    EXPECT_EQ(error, 2);
    EXPECT_EQ(warning, 2);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].text, "Első kérdés?");
    EXPECT_EQ(shown[1].type, mtError);
    EXPECT_EQ(shown[1].text, "Hiba történt");
    EXPECT_EQ(shown[1].title, "Hiba");
    EXPECT_EQ(shown[2].type, mtQuestion);
    EXPECT_EQ(shown[2].text, "Frissíti a modem firmware-ét?");
    EXPECT_EQ(shown[2].title, "Kérdés");
    EXPECT_EQ(shown[3].type, mtWarning);
    EXPECT_EQ(shown[3].text, "Figyelem");
    EXPECT_EQ(box.PendingMessages(), 0);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 0);
}

// The same question on the screen or waiting is not asked twice: the second one answers No unseen.
// Another question still waits its turn.
TEST(TMessageDlg, TheSameQuestionIsNotAskedTwice)
{
    TMessageDialogFixture fixture;
    TfrmMessageDlg& box = fixture.Dialog();
    std::vector<TShownMessage> shown;
    int sameAsShown = -1, other = -1, sameAsWaiting = -1;
    TMessageDialogFixture::QueueRecord(shown, [&](TfrmMessageDlg& open) {
        sameAsShown = box.ShowQuestion(nullptr, "Felülírja?");
        Later(box, [&] {
            Later(box, [&] {
                sameAsWaiting = box.ShowQuestion(nullptr, "Törli?");
                QTest::mouseClick(open.YesButton(), Qt::LeftButton);
            });
            other = box.ShowQuestion(nullptr, "Törli?");
        });
    });
    TMessageDialogFixture::QueueRecordAndAnswer(shown, 6);

    EXPECT_EQ(box.ShowQuestion(nullptr, "Felülírja?"), 6);
    EXPECT_EQ(sameAsShown, 7);
    EXPECT_EQ(sameAsWaiting, 7);
    EXPECT_EQ(other, 6);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Felülírja?");
    EXPECT_EQ(shown[1].text, "Törli?");
    EXPECT_EQ(box.PendingMessages(), 0);
}

// A question asked while a waiting one is on the screen waits behind it; a box closed for the
// connection's change (Cancel) lets the next one come.
TEST(TMessageDlg, QuestionsWaitingBehindEachOtherAreAnsweredInTurn)
{
    TMessageDialogFixture fixture;
    TfrmMessageDlg& box = fixture.Dialog();
    std::vector<TShownMessage> shown;
    int second = -1, third = -1;
    TMessageDialogFixture::QueueRecord(shown, [&](TfrmMessageDlg& open) {
        Later(box, [&] {
            Later(box, [&open] { open.done(mrCancel); });
            second = box.ShowQuestion(nullptr, "Második?");
        });
    });
    TMessageDialogFixture::QueueRecord(shown, [&](TfrmMessageDlg& open) {
        Later(box, [&] {
            Later(box, [&open] { QTest::mouseClick(open.NoButton(), Qt::LeftButton); });
            third = box.ShowQuestion(nullptr, "Harmadik?");
        });
    });
    TMessageDialogFixture::QueueRecordAndAnswer(shown, 6);

    EXPECT_EQ(box.ShowInformation(nullptr, "Első"), 2);
    EXPECT_EQ(second, 7);
    EXPECT_EQ(third, 6);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].text, "Második?");
    EXPECT_EQ(shown[2].text, "Harmadik?");
    EXPECT_EQ(box.PendingMessages(), 0);
    EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 0);
}

TEST(TMessageDlg, AMessageRaisedWhileAWaitingMessageIsShownFollowsIt)
{
    TMessageDialogFixture fixture;
    TfrmMessageDlg& box = fixture.Dialog();
    std::vector<TShownMessage> shown;
    TMessageDialogFixture::QueueRecord(shown, [&](TfrmMessageDlg& open) {
        box.ShowError(nullptr, "second");
        open.done(2);
    });
    TMessageDialogFixture::QueueRecord(shown, [&](TfrmMessageDlg& open) {
        box.ShowInformation(nullptr, "third");
        open.done(2);
    });
    TMessageDialogFixture::QueueRecordAndAnswer(shown, 2);

    EXPECT_EQ(box.ShowInformation(nullptr, "first"), 2);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].text, "second");
    EXPECT_EQ(shown[2].text, "third");
    EXPECT_EQ(shown[2].type, mtInformation);
}

// How a text is laid out on the box.
struct TWrapCase
{
    const char* name;
    QString text;
    QStringList lines;
};

class TMessageDlgWrapping : public testing::TestWithParam<TWrapCase>
{
};

TEST_P(TMessageDlgWrapping, TheTextIsShownOnItsLines)
{
    TMessageDialogFixture fixture;
    std::vector<TShownMessage> shown;
    TMessageDialogFixture::QueueRecordAndAnswer(shown, 2);
    fixture.Dialog().ShowInformation(nullptr, GetParam().text);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text.split('\n'), GetParam().lines);
}

QString Words(int count, const QString& word)
{
    QStringList words;
    for (int i = 0; i < count; ++i)
        words.append(word);
    return words.join(' ');
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TMessageDlgWrapping,
    testing::Values(
        // 25 words of 9 letters between blanks and a full stop: 250 characters on three lines of at most 100.
        TWrapCase{"TwoHundredFiftyCharacters",
                  Words(25, "abcdefghi") + ".",
                  {Words(10, "abcdefghi"), Words(10, "abcdefghi"), Words(5, "abcdefghi") + "."}},
        TWrapCase{"BreakAfterHyphen", QString(95, 'a') + " bb-cccccccccc", {QString(95, 'a') + " bb-", "cccccccccc"}},
        TWrapCase{"BlankLineBetweenTwoLinesIsDropped", "Első sor\r\n\r\nMásodik sor", {"Első sor", "Második sor"}},
        TWrapCase{"SingleBreaksStay", "a\r\nb\nc", {"a", "b", "c"}},
        TWrapCase{"AWordLongerThanALineStaysWhole", QString(120, 'x') + " y", {QString(120, 'x'), "y"}}),
    [](const testing::TestParamInfo<TWrapCase>& info) { return std::string(info.param.name); });

TEST(TMessageDlg, MarkupInATextIsShownAsItIs)
{
    TMessageDialogFixture fixture;
    std::vector<TShownMessage> shown;
    TMessageDialogFixture::QueueRecordAndAnswer(shown, 2);
    fixture.Dialog().ShowError(nullptr, "<b>vastag</b> &amp; <img src=x>");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "<b>vastag</b> &amp; <img src=x>");
    EXPECT_EQ(fixture.Dialog().MessageLabel()->textFormat(), Qt::PlainText);
}

// A box opens at the size of what it shows, also when its layout was worked out before it first
// showed (as for the boxes made at start) and a box of a longer text came first: a short error is as
// large the first time as the second, and smaller than the long warning before it.
TEST(TMessageDlg, ABoxTakesTheSizeOfItsOwnText)
{
    TMessageDialogFixture fixture;
    TfrmMessageDlg& box = fixture.Dialog();
    box.adjustSize();
    QList<QSize> sizes;
    const auto show = [&](TMessageType type, const QString& text) {
        TfrmBaseDlg::QueueModalScript([&sizes](TfrmBaseDlg& shown) {
            sizes.append(shown.size());
            shown.done(mrOk);
        });
        if (type == mtWarning)
            box.ShowWarning(nullptr, text);
        else
            box.ShowError(nullptr, text);
    };
    show(mtWarning, Words(30, "figyelmeztetés"));
    show(mtError, "A megadott e-mail cím helytelen!");
    show(mtError, "A megadott e-mail cím helytelen!");
    ASSERT_EQ(sizes.size(), 3);
    EXPECT_EQ(sizes[1], sizes[2]);
    EXPECT_LT(sizes[1].width(), sizes[0].width());
    EXPECT_LT(sizes[1].height(), sizes[0].height());
}

// A dialog that opens the message box while it is open itself.
class TNestingDialog : public TfrmBaseDlg
{
public:
    explicit TNestingDialog(TMainWindowModes* mainWindow) : TfrmBaseDlg(mainWindow)
    {
        setObjectName("frmNesting");
        FormCreate();
    }
};

TEST(TBaseDlgModal, NestedDialogsSwitchTheMainWindowOffAndOnOnce)
{
    TRecordingModes modes;
    modes.connected = true;
    modes.mode = fmConnected;
    TMessageDialogFixture fixture(&modes);
    TNestingDialog outer(&modes);
    std::vector<TShownMessage> shown;
    QStringList callsWhileNested;
    int depthWhileNested = 0;
    TfrmBaseDlg::QueueModalScript([&](TfrmBaseDlg& dialog) {
        fixture.Dialog().ShowInformation(&dialog, "belső");
        callsWhileNested = modes.calls;
        // The link was lost while the dialogs were open.
        modes.connected = false;
        dialog.done(1);
    });
    TMessageDialogFixture::QueueRecord(shown, [&](TfrmMessageDlg& box) {
        depthWhileNested = TfrmBaseDlg::ModalDepth();
        box.done(2);
    });

    EXPECT_EQ(outer.ShowModal(), 1);
    EXPECT_EQ(depthWhileNested, 2);
    EXPECT_EQ(callsWhileNested, (QStringList{"SetFormMode fmDisabled", "DisableActions"}));
    EXPECT_EQ(modes.calls,
              (QStringList{"SetFormMode fmDisabled", "DisableActions", "EnableActions", "SetFormMode fmDisconnected"}));
    EXPECT_EQ(TfrmBaseDlg::ModalDepth(), 0);
    // The message box was shown over the dialog and handed back to its owner afterwards.
    EXPECT_EQ(fixture.Dialog().parentWidget(), nullptr);
}

// The real main window: a link lost while a dialog is open leaves it not connected afterwards, and a
// changed connection closes an open message box.
TEST(TBaseDlgModal, TheMainWindowComesBackInTheModeOfItsConnection)
{
    TfrmMain main;
    main.DoAfterCreated();
    main.Modes().SetConnected(true);
    ASSERT_EQ(main.FormMode(), fmConnected);
    TMessageDialogFixture fixture(&main);
    TNestingDialog dialog(&main);
    TFormMode modeInside = fmConnected;
    bool areaEnabledInside = true;
    int boxResult = -1;
    TfrmBaseDlg::QueueModalScript([&](TfrmBaseDlg& open) {
        modeInside = main.FormMode();
        areaEnabledInside = main.centralWidget()->isEnabled();
        boxResult = fixture.Dialog().ShowQuestion(&open, "Folytatja?");
        open.done(1);
    });
    // The box stays open until the connection changes.
    TfrmBaseDlg::QueueModalScript([&](TfrmBaseDlg&) { main.Modes().SetConnected(false); });

    EXPECT_EQ(dialog.ShowModal(), 1);
    EXPECT_EQ(modeInside, fmDisabled);
    EXPECT_FALSE(areaEnabledInside);
    EXPECT_EQ(boxResult, 2);
    EXPECT_EQ(main.FormMode(), fmDisconnected);
    EXPECT_TRUE(main.centralWidget()->isEnabled());
    EXPECT_TRUE(main.isEnabled());
    EXPECT_EQ(main.Locker(), 0);
}
} // namespace
