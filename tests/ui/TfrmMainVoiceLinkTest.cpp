// The voices page's Delete voice and Voice upload against the simulated module, through the real
// connection manager and data slot: the question names the slot, No sends nothing, Yes erases the
// slot's flash and resets its caption in the module and in the list; a file that is not sound never
// reaches the module.
#include "MainWindowLookup.h"
#include "ui/UiTestSupport.h"

#include "connection/FlashTransfer.h"
#include "connection/TConnectionManager.h"
#include "data/TUiLink.h"
#include "data/TdmMain.h"
#include "data/TdmVoiceCaptions.h"
#include "sim/TSimCommandModule.h"
#include "sim/TSimFlash.h"
#include "sim/TSimInProcessConnector.h"
#include "support/FastTimings.h"
#include "support/Pump.h"
#include "support/TLogCapture.h"
#include "support/TempFolders.h"
#include "ui/dialogs/TfrmVoiceParametersDlg.h"
#include "ui/frame/TMainEditorDialogs.h"
#include "ui/frame/TMainSteps.h"
#include "ui/frame/TMessageUiLink.h"
#include "ui/frame/TfrmMain.h"

#include <QAction>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
class TMainWindowVoiceLinkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Module->SetModuleType(QStringLiteral("Quarl4_K4*#2"));
        m_Module->SetHandler([this](const QString& request, int count) { return m_Flash->Handle(request, count); });
        m_Dm = std::make_unique<TdmMain>();
        dmMain = m_Dm.get();
        m_Voices = std::make_unique<TdmVoiceCaptions>(*m_Dm);
        dmVoiceCaptions = m_Voices.get();
        m_Dm->DoAfterCreated();
        m_Manager = std::make_unique<TConnectionManager>(
            [this](TConnectionMode) -> std::shared_ptr<TConnector> {
                return std::make_shared<TSimInProcessConnector>(m_Module);
            },
            FastManagerTiming(), [] { return 2u; });
        m_Manager->SetMainDataModule(m_Dm.get());
        g_ConnectionManager = m_Manager.get();
        m_Manager->Resume();
        m_Window = std::make_unique<TfrmMain>();
        frmMain = m_Window.get();
        m_Messages = std::make_unique<TMessageDialogFixture>(m_Window.get());
        SetUiLink(&m_Link);
        m_Window->DoAfterCreated();

        m_Manager->Connect(QString(), {}, {});
        ASSERT_TRUE(PumpUntil([&] { return m_Manager->Connected() && !m_Manager->Connecting(); }));
        m_Dm->SetSetting("ADMIN_PASSWORD_LEVEL", 2);
        m_Window->Modes().SetConnected(true);
        m_Window->Modes().ActualizePrivileges();
        // The module's list as read after the connect: slot 2 holds a recording named "tone".
        TMemData& t = m_Dm->mdVoiceCaptions;
        for (t.First(); !t.Eof(); t.Next())
        {
            const QString slot = t.FieldByName("NAME").AsString();
            t.Edit();
            t.FieldByName("CAPTION").SetAsString(slot == "2" ? "tone" : "Kapu" + slot);
            t.FieldByName("ST").SetAsString(slot == "2" ? "1" : "0");
            t.FieldByName("STATUS").SetAsInteger(ssNone);
            t.Post();
        }
        m_Flash->Handle("VFLIST::<name=2>::[*]::{<caption=tone>}", 0);
        m_Module->ClearRequests();

        m_Window->ShowPage(TPageId::VoiceCaptions);
    }
    void TearDown() override
    {
        SetUiLink(nullptr);
        TMainEditorDialogs::FreeCommandDialogs();
        m_Messages.reset();
        m_Window.reset();
        frmMain = nullptr;
        m_Manager->DoBeforeDestroy();
        g_ConnectionManager = nullptr;
        m_Manager.reset();
        dmVoiceCaptions = nullptr;
        m_Voices.reset();
        dmMain = nullptr;
        m_Dm.reset();
    }

    TMemData& Voices() { return m_Dm->mdVoiceCaptions; }
    // The question of Delete voice on slot, answered; the boxes shown afterwards are recorded too.
    void DeleteVoice(const QString& slot, int answer)
    {
        ASSERT_TRUE(Voices().Locate("NAME", slot));
        TMessageDialogFixture::QueueRecordAndAnswer(shown, answer);
        for (int i = 0; i < 2; ++i)
            TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
        QAction* action = ActionNamed(*m_Window, "actDeleteVoice");
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
    }
    QStringList FlashRequests() const { return m_Module->Requests().filter("FLASH:"); }
    static int SlotAddress(int slot) { return 1048576 + (slot - 1) * TSimFlash::SlotSize; }

    // Declared first: the data slot's thread logs until TearDown has stopped it.
    TLogCapture m_Log;
    std::shared_ptr<TSimCommandModule> m_Module = std::make_shared<TSimCommandModule>();
    std::shared_ptr<TSimFlash> m_Flash = std::make_shared<TSimFlash>();
    std::unique_ptr<TdmMain> m_Dm;
    std::unique_ptr<TdmVoiceCaptions> m_Voices;
    std::unique_ptr<TConnectionManager> m_Manager;
    std::unique_ptr<TfrmMain> m_Window;
    std::unique_ptr<TMessageDialogFixture> m_Messages;
    TMessageUiLink m_Link;
    std::vector<TShownMessage> shown;
};
} // namespace

// No: nothing reaches the module. Yes: the ten blocks of the slot are erased, the module's caption
// is reset, and the row shows the reset slot, posted for the next write.
TEST_F(TMainWindowVoiceLinkTest, DeleteVoiceErasesTheSlotAfterTheQuestion)
{
    DeleteVoice("2", mrNo);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, mtQuestion);
    EXPECT_EQ(shown[0].text, "Biztosan törli a modulból a tone hangot?");
    TfrmBaseDlg::ClearModalScripts();
    EXPECT_TRUE(FlashRequests().isEmpty());
    EXPECT_EQ(m_Flash->Caption(2), "tone");

    shown.clear();
    DeleteVoice("2", mrYes);
    ASSERT_TRUE(PumpUntil([&] { return shown.size() >= 2; }));
    TfrmBaseDlg::ClearModalScripts();
    EXPECT_EQ(shown[1].type, mtInformation);
    EXPECT_EQ(shown[1].text, "A hangtörlés sikeres.");
    EXPECT_EQ(m_Flash->Caption(2), "Audio 2");
    QList<int> blocks;
    for (int block = 0; block < 10; ++block)
        blocks << SlotAddress(2) + block * TSimFlash::BlockSize;
    EXPECT_EQ(m_Flash->EraseAddresses(), blocks);
    TMemData& t = Voices();
    EXPECT_FALSE(t.Editing());
    ASSERT_TRUE(t.Locate("NAME", "2"));
    EXPECT_EQ(t.FieldByName("CAPTION").AsString(), "Audio 2");
    EXPECT_EQ(t.FieldByName("ST").AsString(), "0");
    EXPECT_EQ(t.FieldByName("STATUS").AsInteger(), ssModified);
}

// The user moves to another slot while the module erases: the erased slot's row is reset, the
// other slot keeps its caption and stays the current one.
TEST_F(TMainWindowVoiceLinkTest, TheErasedSlotIsResetWhereverTheCursorWent)
{
    DeleteVoice("2", mrYes);
    TMemData& t = Voices();
    ASSERT_TRUE(t.Locate("NAME", "5")); // before the job's answer is handled
    ASSERT_TRUE(PumpUntil([&] { return shown.size() >= 2; }));
    TfrmBaseDlg::ClearModalScripts();
    EXPECT_EQ(shown[1].text, "A hangtörlés sikeres.");
    EXPECT_FALSE(t.Editing());
    EXPECT_EQ(t.FieldByName("NAME").AsString(), "5");
    EXPECT_EQ(t.FieldByName("CAPTION").AsString(), "Kapu5");
    EXPECT_EQ(t.FieldByName("STATUS").AsInteger(), ssNone);
    ASSERT_TRUE(t.Locate("NAME", "2"));
    EXPECT_EQ(t.FieldByName("CAPTION").AsString(), "Audio 2");
    EXPECT_EQ(t.FieldByName("ST").AsString(), "0");
    EXPECT_EQ(m_Flash->Caption(2), "Audio 2");
}

// A file named ".wav" that ffmpeg cannot read as sound: the user is told that it is not usable audio,
// and the module gets no request at all; its slot keeps the recording it had.
TEST_F(TMainWindowVoiceLinkTest, AFileThatIsNotSoundLeavesTheModuleUntouched)
{
    const QTemporaryDir folder;
    const QString file = folder.path() + "/Kapu.wav";
    ASSERT_TRUE(WriteTextFile(file, "Ez egy szövegfájl, nem hang.\n"));
    FlashTransfer::TFlashTransferSettings settings;
    settings.ffmpegProgram = "ffmpeg";
    settings.afterConversion = std::chrono::milliseconds(0);
    settings.workRoot = folder.path() + "/work";
    FlashTransfer::SetSettings(settings);
    struct TSettingsBack
    {
        ~TSettingsBack() { FlashTransfer::SetSettings({}); }
    } back;

    ASSERT_TRUE(Voices().Locate("NAME", "2"));
    TfrmBaseDlg::QueueModalScript([&file](TfrmBaseDlg& d) {
        auto& dialog = static_cast<TfrmVoiceParametersDlg&>(d);
        dialog.FileNameEdit()->setText(file);
        dialog.actOKExecute();
    });
    TMessageDialogFixture::QueueRecordAndAnswer(shown, mrOk);
    QAction* action = ActionNamed(*m_Window, "actVoiceUpload");
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    // The window shows the data slot's messages on each tick of its refresh timer.
    ASSERT_TRUE(PumpUntil([&] {
        m_Window->Steps().jvtRefreshUITimer();
        return !shown.empty();
    }));
    TfrmBaseDlg::ClearModalScripts();

    EXPECT_EQ(shown[0].type, mtError);
    EXPECT_EQ(shown[0].text, "A kiválasztott fájl nem használható hanganyag. A modulba nem került semmi.");
    EXPECT_EQ(FlashRequests(), QStringList());
    EXPECT_EQ(m_Module->Requests().filter("VFLIST"), QStringList());
    EXPECT_EQ(m_Flash->EraseAddresses(), QList<int>());
    EXPECT_EQ(m_Flash->Caption(2), "tone");
    // Why ffmpeg refused the file is in the log, not in the box.
    EXPECT_EQ(m_Log.Count("VoiceUpload (DataSlot)", "Conversion failed: ffmpeg ended with exit code"), 1);
    ASSERT_TRUE(Voices().Locate("NAME", "2"));
    EXPECT_EQ(Voices().FieldByName("CAPTION").AsString(), "tone");
    EXPECT_EQ(Voices().FieldByName("STATUS").AsInteger(), ssNone);
}
