// The channels page connected to the simulated module: an IP channel's heartbeat period takes the
// check and the typing limit of the protocol its channel holds, whichever way the protocol came
// there, and a refused or corrected period keeps the focus after its box.

#include "ConnectedWindowTestSupport.h"
#include "DialogTestSupport.h"
#include "MainWindowLookup.h"
#include "UiTestSupport.h"
#include "platform/TMemDataModel.h"
#include "ui/pages/TChannelsPage.h"
#include "ui/widgets/TFieldBinding.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
class TChannelChecksTest : public TConnectedWindowTest
{
protected:
    void SetUp() override
    {
        TConnectedWindowTest::SetUp();
        // The module's channel 1 is a YUX channel with a forced heartbeat.
        Config().SetProperty("IPC1:CFG.PROTO", "YUX");
        Config().SetProperty("IPC1:CFG.FORCE", "1");
    }

    TChannelsPage& Page() { return *Window().MainPages().Channels(); }
    QLineEdit* Period() { return Page().Ipc[0].dbceIpcLfq; }
    static QString Stored() { return dmMain->mdModuleProperties.FieldByName("IPC1:CFG.LFQ.DISPLAY").AsString(); }

    void Activate()
    {
        if (QApplication::activeWindow() != &Window())
            QApplication::setActiveWindow(&Window());
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == &Window(); }));
    }
    // Picks the channel's protocol by the keyboard, as the user does.
    void PickProtocol(const QString& protocol)
    {
        ASSERT_NO_FATAL_FAILURE(Activate());
        TLookupCombo* box = Page().Ipc[0].dblcIpcProto;
        const TMemDataModel* list = box->Lookup();
        const int keyColumn = list->ColumnOfField("ID");
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home);
        for (int row = 0; row < list->rowCount() && box->EditValue() != protocol; ++row)
            QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(box->EditValue(), protocol) << "key column " << keyColumn;
    }
    // Types into the cleared period as the user does (the text it then holds is returned).
    QString Type(const QString& text)
    {
        Activate();
        Period()->setFocus();
        Period()->selectAll();
        QTest::keyClick(Period(), Qt::Key_Delete);
        QTest::keyClicks(Period(), text);
        return Period()->text();
    }
    // Leaves the period by Tab; a box it shows is recorded and closed by its own button.
    void Leave(bool box = false)
    {
        if (box)
            TMessageDialogFixture::QueueRecord(
                m_Shown, [](TfrmMessageDlg& b) { QTest::mouseClick(b.CloseButton(), Qt::LeftButton); });
        QTest::keyClick(Period(), Qt::Key_Tab);
        EXPECT_EQ(TfrmBaseDlg::QueuedModalScripts(), 0);
        TfrmBaseDlg::ClearModalScripts();
    }

    std::vector<TShownMessage> m_Shown;
};
} // namespace

// The user makes channel 1 a SIA IP channel and gives it an hour; then a read (or a load of an
// archive saved before) brings the module's YUX channel back. The period then takes three digits as
// it is typed, 660 becomes 600 and 90 becomes two minutes with the rounding box, after which the
// focus is still in the period, as on a channel never switched.
TEST_F(TChannelChecksTest, TheHeartbeatFollowsTheProtocolAReadOrALoadBringsBack)
{
    ASSERT_NO_FATAL_FAILURE(m_Window->ConnectAndRead());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString archive = folder.filePath("yux.cfgk4");
    ASSERT_TRUE(dmMain->SaveCfgToFile(archive));
    const struct
    {
        const char* way;
        std::function<void()> bringBack;
    } ways[] = {
        {"read", [this] { ASSERT_TRUE(m_Window->RunToIdle("actRead")); }},
        {"load", [&archive] { ASSERT_EQ(dmMain->LoadCfgFromFile(archive), lrSuccessful); }},
    };
    for (const auto& w : ways)
    {
        SCOPED_TRACE(w.way);
        Window().ShowPage(TPageId::Channels);
        ASSERT_NO_FATAL_FAILURE(PickProtocol("SIA IP"));
        EXPECT_EQ(Type("3600"), "3600");
        Leave();
        EXPECT_EQ(Stored(), "3600");

        ASSERT_NO_FATAL_FAILURE(w.bringBack());
        Window().ShowPage(TPageId::Channels);
        ASSERT_EQ(Page().Ipc[0].dblcIpcProto->EditValue(), "YUX");
        ASSERT_NE(Stored(), "3600") << "the module's own period";
        ASSERT_TRUE(Period()->isEnabled());

        EXPECT_EQ(Type("3600"), "360") << "YUX takes three digits";
        EXPECT_EQ(Type("660"), "660");
        Leave();
        EXPECT_EQ(Period()->text(), "600");
        EXPECT_EQ(Stored(), "600");

        m_Shown.clear();
        Type("90");
        Leave(true);
        ASSERT_EQ(m_Shown.size(), 1u);
        EXPECT_EQ(m_Shown[0].text, TfrmMessageDlg::WrapMessageText(LangText("RoundYuxLfq")));
        EXPECT_EQ(Period()->text(), "120");
        EXPECT_EQ(Stored(), "120");
        // The box leaves the focus in the period it is about, once the window is active again.
        QApplication::processEvents();
        ASSERT_NO_FATAL_FAILURE(Activate());
        QWidget* focused = QApplication::focusWidget();
        EXPECT_EQ(focused, Period()) << (focused ? focused->objectName().toStdString() : "none");
    }
}
