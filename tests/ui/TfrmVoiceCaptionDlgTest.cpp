// The voice caption dialog: OK posts a unique, non-empty caption; every other way out drops the
// edit, so an abandoned caption never reaches a later OK.

#include "ui/dialogs/TfrmVoiceCaptionDlg.h"

#include "data/TdmMain.h"
#include "data/TdmVoiceCaptions.h"
#include "ui/UiTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

// Each test builds its own module, captions and dialog. Members are built in declaration order, so
// the message fixture clears leftover modal scripts before the dialog is made, and the module and
// captions exist before the dialog gets them.
class TVoiceCaptionDialog : public testing::Test
{
protected:
    TVoiceCaptionDialog()
    {
        dm.DoAfterCreated();
        voices.Init();
    }

    // Opens the dialog on slot as the voices page does; edit runs inside it.
    int Edit(const QString& slot, std::function<void(TfrmVoiceCaptionDlg&)> edit)
    {
        // Locate makes the slot's row the table's current record, which ModifyVoiceCaption then
        // opens for editing. A failed locate is reported, but the edit still goes on with whatever
        // record is current.
        EXPECT_TRUE(dm.mdVoiceCaptions.Locate("NAME", slot));
        voices.ModifyVoiceCaption();
        // The script is queued before ShowModal so that it runs inside the modal loop. The value
        // returned is the dialog's result code, mrOk or mrCancel.
        TfrmBaseDlg::QueueModalScript([edit](TfrmBaseDlg& shown) { edit(static_cast<TfrmVoiceCaptionDlg&>(shown)); });
        return dialog.ShowModal();
    }

    QString Caption(const QString& slot)
    {
        TMemData& table = dm.mdVoiceCaptions;
        // Locate moves the current record too, so Edit locates its slot again rather than relying
        // on where Caption left the table.
        EXPECT_TRUE(table.Locate("NAME", slot));
        return table.FieldByName("CAPTION").AsString();
    }

    TRecordingModes modes;
    TMessageDialogFixture messages{&modes};
    TdmMain dm;
    TdmVoiceCaptions voices{dm};
    TfrmVoiceCaptionDlg dialog{&modes, dm, voices};
};

TEST_F(TVoiceCaptionDialog, EveryExitButOkDropsTheEdit)
{
    const std::pair<const char*, std::function<void(TfrmVoiceCaptionDlg&)>> exits[] = {
        {"window frame", [](TfrmVoiceCaptionDlg& d) { d.close(); }},
        {"Escape", [](TfrmVoiceCaptionDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"Mégse", [](TfrmVoiceCaptionDlg& d) { QTest::mouseClick(d.CloseButton(), Qt::LeftButton); }},
    };
    for (const auto& [name, leave] : exits)
    {
        SCOPED_TRACE(name);
        // The init-capture copies the structured binding leave into the lambda as a reference,
        // because the lambda cannot capture the binding by name here.
        const int result = Edit("3", [&leave = leave](TfrmVoiceCaptionDlg& d) {
            EXPECT_EQ(d.IdEdit()->text(), "3");
            EXPECT_EQ(d.NameEdit()->text(), "Audio 3");
            // Selecting all makes the typed text replace "Audio 3" instead of being added to it.
            d.NameEdit()->selectAll();
            QTest::keyClicks(d.NameEdit(), "Abandoned");
            EXPECT_EQ(d.NameEdit()->text(), "Abandoned");
            leave(d);
        });
        EXPECT_EQ(result, mrCancel);
        // The table must be out of edit state after a cancel. Otherwise the abandoned text would
        // still be pending when the next OK posts.
        EXPECT_FALSE(dm.mdVoiceCaptions.Editing());
        EXPECT_EQ(Caption("3"), "Audio 3");

        // The next edit of the slot starts from the stored caption, and OK keeps it.
        EXPECT_EQ(Edit("3",
                       [](TfrmVoiceCaptionDlg& d) {
                           EXPECT_EQ(d.NameEdit()->text(), "Audio 3");
                           // OK with the unchanged caption succeeds and stores "Audio 3", so the
                           // earlier exit left no edit behind.
                           QTest::mouseClick(d.OkButton(), Qt::LeftButton);
                       }),
                  mrOk);
        EXPECT_EQ(Caption("3"), "Audio 3");
    }
}

TEST_F(TVoiceCaptionDialog, OkWantsAUniqueCaptionWithoutReservedCharacters)
{
    std::vector<TShownMessage> shown;
    const int result = Edit("5", [&shown](TfrmVoiceCaptionDlg& d) {
        d.NameEdit()->selectAll();
        QTest::keyClick(d.NameEdit(), Qt::Key_Delete);
        // Each warning box is recorded and closed with mrOk by the queued script. After that the
        // dialog stays open for the next try.
        TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
        QTest::mouseClick(d.OkButton(), Qt::LeftButton);
        // "Audio 4" is slot 4's stored caption, so this OK fails the uniqueness check.
        QTest::keyClicks(d.NameEdit(), "Audio 4");
        TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
        QTest::mouseClick(d.OkButton(), Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        d.NameEdit()->selectAll();
        // The apostrophe and a pasted line break cannot be typed.
        QTest::keyClicks(d.NameEdit(), "Door'bell");
        d.NameEdit()->insert("\r\n");
        EXPECT_EQ(d.NameEdit()->text(), "Doorbell");
        // No box is queued here: a valid caption closes the dialog with mrOk.
        QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(result, mrOk);
    // Exactly two boxes were shown: the empty caption and the duplicate. The final OK showed none.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].type, mtWarning);
    EXPECT_EQ(shown[0].text, "A név megadása kötelező!");
    EXPECT_EQ(shown[1].text, "A névnek egyedinek kell lenni!");
    EXPECT_FALSE(dm.mdVoiceCaptions.Editing());
    EXPECT_EQ(Caption("5"), "Doorbell");
    EXPECT_EQ(Caption("4"), "Audio 4");
}
