#include "tools/registry/TfrmMaintenanceWizard.h"

#include "Common/TApplicationManager.h"
#include "Common/TSettingsStore.h"
#include "platform/TLanguageManager.h"
#include "support/EnvGuard.h"
#include "support/QtPrinters.h"
#include "support/TempFolders.h"
#include "support/TestPaths.h"
#include "tools/registry/MaintenanceTexts.h"

#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

// The window frame: caption with the version, the page stack, Back (off at the start) and Next, their
// texts in the language of the ".common" file (built-in texts where that language has no file), and
// the settings store living as long as the window is open.
TEST(TfrmMaintenanceWizard, FrameFollowsTheCommonLanguage)
{
    struct TCase
    {
        const char* common;
        int language;
        const char* back;
        const char* next;
    };
    const TCase cases[] = {
        {"[UI]\nLanguage=1033\n", 1033, "Back", "Next"},
        {"[UI]\nLanguage=1038\n", 1038, "Vissza", "Tovább"},
        {"[UI]\nLanguage=1040\n", MaintenanceTexts::BuiltInLanguageId, "Vissza", "Tovább"},
        {"[Other]\n", 1038, "Vissza", "Tovább"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.common);
        const TTempFolders folders;
        const TEnvGuard programDir("KANDROS_PROGRAM_DIR", TestPaths::ResourcesDir);
        MaintenanceTexts::Register();
        const TApplicationManager manager("VORN", "Mobrix", "2.1.0.153",
                                          TApplicationManagerOptions::MaintenanceTool(nullptr));
        ASSERT_TRUE(WriteTextFile(manager.CommonSettingsFileName(".common"), c.common));

        TfrmMaintenanceWizard window(manager);
        EXPECT_EQ(window.windowTitle(), "Mobrix (2.1.0.153)");
        EXPECT_EQ(window.size(), QSize(TfrmMaintenanceWizard::ClientWidth, TfrmMaintenanceWizard::ClientHeight));
        EXPECT_EQ(TLanguageManager::Instance().ActiveLanguage(), c.language);
        auto* back = window.findChild<QPushButton*>("btnBack");
        auto* next = window.findChild<QPushButton*>("btnNext");
        ASSERT_TRUE(back && next && window.Pages());
        EXPECT_FALSE(back->isEnabled());
        EXPECT_TRUE(next->isEnabled());
        EXPECT_EQ(back->text(), QString::fromUtf8(c.back));
        EXPECT_EQ(next->text(), QString::fromUtf8(c.next));

        ASSERT_NE(window.SettingsStore(), nullptr);
        EXPECT_EQ(window.SettingsStore()->WorkDirectory(), manager.AppdataPath());
        window.show();
        window.close();
        EXPECT_EQ(window.SettingsStore(), nullptr);
    }
}
