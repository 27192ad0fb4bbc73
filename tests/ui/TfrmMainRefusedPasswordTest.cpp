// A module that refuses the password over a relay ends the connection at once; the message box that
// says so must stay until the user closes it, although the connected state changes twice under it.

#include "UiTestSupport.h"
#include "data/TdmMain.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmMessageDlg.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class TRefusedPasswordTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Dm = std::make_unique<TdmMain>();
        dmMain = m_Dm.get();
        m_Dm->DoAfterCreated();
        m_Window = std::make_unique<TfrmMain>();
        frmMain = m_Window.get();
        m_Window->DoAfterCreated();
        m_Messages = std::make_unique<TMessageDialogFixture>(m_Window.get());
    }
    void TearDown() override
    {
        m_Messages.reset();
        m_Window.reset();
        frmMain = nullptr;
        dmMain = nullptr;
        m_Dm.reset();
    }

    std::unique_ptr<TdmMain> m_Dm;
    std::unique_ptr<TfrmMain> m_Window;
    std::unique_ptr<TMessageDialogFixture> m_Messages;
};
} // namespace

TEST_F(TRefusedPasswordTest, TheRefusalStaysShownOverTheConnectAndTheDisconnect)
{
    TfrmMain& w = *m_Window;
    int disconnects = 0;
    QObject::connect(&w, &TfrmMain::DisconnectRequested, [&] { ++disconnects; });
    dmMain->SetSetting("AUTHENTICATION_FAILED", true);
    std::vector<TShownMessage> shown;
    bool openAfterConnect = false;
    bool openAfterDisconnect = false;
    TMessageDialogFixture::QueueRecord(shown, [&](TfrmMessageDlg& box) {
        w.SetConnected(true);
        openAfterConnect = box.isVisible();
        w.SetConnected(false);
        openAfterDisconnect = box.isVisible();
        box.done(mrOk);
    });
    frmMessageDlg->ShowError(&w, "A megadott jelszó nem megfelelő!");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(disconnects, 1);
    EXPECT_TRUE(openAfterConnect);
    EXPECT_TRUE(openAfterDisconnect);

    // Any other change of the connected state closes an open box, as before.
    dmMain->SetSetting("AUTHENTICATION_FAILED", false);
    bool openAfterOtherConnect = true;
    TMessageDialogFixture::QueueRecord(shown, [&](TfrmMessageDlg& box) {
        w.SetConnected(true);
        openAfterOtherConnect = box.isVisible();
        if (box.isVisible())
            box.done(mrOk);
    });
    frmMessageDlg->ShowError(&w, "other");
    EXPECT_FALSE(openAfterOtherConnect);
}
