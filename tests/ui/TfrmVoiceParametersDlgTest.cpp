// The voice file dialog: OK waits for an existing file, which the file choice fills in, and the slot
// list starts at the slot selected on the voices page.

#include "ui/dialogs/TfrmVoiceParametersDlg.h"

#include "data/TdmMain.h"
#include "data/TdmVoiceCaptions.h"
#include "ui/UiTestSupport.h"
#include "ui/widgets/TFieldBinding.h"
#include "ui/widgets/TFileChooser.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

TEST(TVoiceParametersDialog, OkIsRefusedUntilAnExistingFileIsChosen)
{
    TRecordingModes modes;
    TMessageDialogFixture messages(&modes);
    TdmMain dm;
    dm.DoAfterCreated();
    TdmVoiceCaptions voices(dm);
    voices.Init();
    // Slot 7 is made the current record, as a selection on the voices page would do, so the dialog
    // opens on it.
    ASSERT_TRUE(dm.mdVoiceCaptions.Locate("NAME", "7"));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath("hello.wav");
    QFile wav(file);
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    // A few bytes are enough, because the test only needs the file to exist.
    wav.write("RIFF");
    wav.close();
    dm.SetSetting("WORK_DIRECTORY", folder.path() + "/");
    // Answers left over from another test are dropped. The queued name becomes what the next file
    // choice returns, without a real file dialog.
    TFileChooser::ClearAnswers();
    TFileChooser::QueueAnswer(file);

    TfrmVoiceParametersDlg dialog(&modes, dm);
    std::vector<TShownMessage> shown;
    TfrmBaseDlg::QueueModalScript([&shown](TfrmBaseDlg& d) {
        auto& voice = static_cast<TfrmVoiceParametersDlg&>(d);
        EXPECT_EQ(voice.VoiceIndex(), 7);
        EXPECT_TRUE(voice.FileName().isEmpty());
        // No file, then a name that names none: a warning each, the dialog stays.
        TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
        QTest::mouseClick(voice.OkButton(), Qt::LeftButton);
        // The edit is still empty here, so the typed path becomes the whole name.
        QTest::keyClicks(voice.FileNameEdit(), "/nowhere/missing.wav");
        TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
        QTest::mouseClick(voice.OkButton(), Qt::LeftButton);
        EXPECT_TRUE(voice.isVisible());
        // Triggering the action uses up the queued answer and fills the name with the existing
        // file.
        voice.OpenFileAction()->trigger();
        QTest::mouseClick(voice.OkButton(), Qt::LeftButton);
    });
    ASSERT_EQ(dialog.ShowModal(), mrOk);
    ASSERT_EQ(shown.size(), 2u);
    for (const TShownMessage& message : shown)
    {
        EXPECT_EQ(message.type, mtWarning);
        EXPECT_EQ(message.text, "Válasszon ki egy létező hangfájlt!");
    }
    EXPECT_EQ(dialog.FileName(), file);
    EXPECT_EQ(dialog.VoiceIndex(), 7);
    // The chooser opened in the work directory that was set above, trailing slash included.
    EXPECT_EQ(TFileChooser::LastChoice().Folder, folder.path() + "/");
    EXPECT_TRUE(TFileChooser::LastChoice().Filters.first().contains("*.wav"));
    // The answer was used up exactly once.
    EXPECT_EQ(TFileChooser::QueuedAnswers(), 0);
}
