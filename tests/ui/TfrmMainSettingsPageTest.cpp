// The settings page carries the program's settings: besides the skin, the debug lines of the log
// and the status page's identifier QR code, each a check box bound to its setting.

#include "MainWindowLookup.h"
#include "MainWindowTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QStackedWidget>
#include <QStyle>

#include <gtest/gtest.h>

namespace
{
struct TSettingBox
{
    const char* Box;
    const char* Setting;
};

const TSettingBox SettingBoxes[] = {
    {"dbcbLogDebug", "LOG_DEBUG"},
    {"dbcbStatusTidQrCode", "STATUS_TID_QRCODE"},
};
} // namespace

// Each box shows its setting, a click changes the setting, and a setting changed elsewhere is shown.
TEST(TfrmMainSettingsPage, EachCheckBoxShowsAndChangesItsSetting)
{
    TMainWindowParts parts(4);
    parts.MakeWindow();
    TfrmMain& window = parts.Window();
    window.ShowPage(TPageId::Settings);
    for (const TSettingBox& c : SettingBoxes)
    {
        SCOPED_TRACE(c.Box);
        auto* box = window.findChild<QCheckBox*>(c.Box);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(window.Page(TPageId::Settings)->isAncestorOf(box));
        const bool before = parts.Main().Setting(c.Setting).AsBoolean();
        EXPECT_EQ(box->isChecked(), before);
        box->click();
        EXPECT_EQ(parts.Main().Setting(c.Setting).AsBoolean(), !before);
        box->click();
        EXPECT_EQ(parts.Main().Setting(c.Setting).AsBoolean(), before);
        parts.Main().SetSetting(c.Setting, !before);
        EXPECT_EQ(box->isChecked(), !before);
        // The logger takes the debug setting: it is left as it was.
        parts.Main().SetSetting(c.Setting, before);
    }
}

// The identifier QR code ticked on the settings page shows on the status page, and goes again.
TEST(TfrmMainSettingsPage, TheQrCodeBoxShowsTheStatusPagesCode)
{
    TMainWindowParts parts(4);
    parts.Main().SetSetting("STATUS_TID_QRCODE", false);
    parts.MakeWindow();
    TfrmMain& window = parts.Window();
    window.show();
    auto* box = window.findChild<QCheckBox*>("dbcbStatusTidQrCode");
    ASSERT_NE(box, nullptr);
    for (const bool shown : {true, false})
    {
        window.ShowPage(TPageId::Settings);
        box->click();
        window.ShowPage(TPageId::ModuleStatus);
        EXPECT_EQ(window.findChild<QWidget*>("liimgTID")->isVisible(), shown);
    }
}

// A stored skin Qt has no style for stays stored, and the list shows the style the window is drawn
// in rather than nothing.
TEST(TfrmMainSettingsPage, AnUnknownSkinShowsTheStyleInUse)
{
    TMainWindowParts parts(4);
    parts.Main().SetSetting("SKIN_NAME", QStringLiteral("DevExpressStyle"));
    parts.MakeWindow();
    auto* skins = parts.Window().findChild<QComboBox*>("dbcbbSkinName");
    ASSERT_NE(skins, nullptr);
    ASSERT_GT(skins->count(), 0);
    EXPECT_EQ(skins->currentText().toLower(), QApplication::style()->name().toLower());
    EXPECT_EQ(parts.Main().Setting("SKIN_NAME").AsString(), "DevExpressStyle");
}
