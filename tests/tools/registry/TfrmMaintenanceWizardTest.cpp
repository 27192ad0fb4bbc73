/*
 * Tests of the maintenance wizard window: its caption, size, Back and Next buttons, the language
 * its texts come in, when its settings store exists, and the accessible names of its file name
 * fields. Each pass builds its own temporary folders, program directory setting, text registration
 * and application manager in maintenance tool mode. It then writes the ".common" settings file and
 * only after that builds the window, whose language and texts are checked right after
 * construction.
 */
#include "tools/registry/TfrmMaintenanceWizard.h"

#include "Common/TApplicationManager.h"
#include "Common/TSettingsStore.h"
#include "platform/TLanguageManager.h"
#include "support/EnvGuard.h"
#include "support/QtPrinters.h"
#include "support/TempFolders.h"
#include "support/TestPaths.h"
#include "tools/registry/MaintenanceTexts.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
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
    // The 1040 case expects a language with no texts file to fall back to BuiltInLanguageId with
    // the built-in texts; the case without a [UI] section expects 1038.
    const TCase cases[] = {
        {"[UI]\nLanguage=1033\n", 1033, "Back", "Next"},
        {"[UI]\nLanguage=1038\n", 1038, "Vissza", "Tovább"},
        {"[UI]\nLanguage=1040\n", MaintenanceTexts::BuiltInLanguageId, "Vissza", "Tovább"},
        {"[Other]\n", 1038, "Vissza", "Tovább"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.common);
        // These objects live inside the loop, so every case starts from fresh folders and a fresh
        // manager.
        const TTempFolders folders;
        const TEnvGuard programDir("KANDROS_PROGRAM_DIR", TestPaths::ResourcesDir);
        MaintenanceTexts::Register();
        const TApplicationManager manager("VORN", "Mobrix", "2.1.0.153",
                                          TApplicationManagerOptions::MaintenanceTool(nullptr));
        // The file must exist before the window is built, because the checks below read the
        // language straight after construction.
        ASSERT_TRUE(WriteTextFile(manager.CommonSettingsFileName(".common"), c.common));

        TfrmMaintenanceWizard window(manager);
        EXPECT_EQ(window.windowTitle(), "Mobrix (2.1.0.153)");
        EXPECT_EQ(window.size(), QSize(TfrmMaintenanceWizard::ClientWidth, TfrmMaintenanceWizard::ClientHeight));
        EXPECT_EQ(TLanguageManager::Instance().ActiveLanguage(), c.language);
        auto* back = window.findChild<QPushButton*>("btnBack");
        auto* next = window.findChild<QPushButton*>("btnNext");
        // Stops the case before any null button or page stack is dereferenced.
        ASSERT_TRUE(back && next && window.Pages());
        EXPECT_FALSE(back->isEnabled());
        EXPECT_TRUE(next->isEnabled());
        EXPECT_EQ(back->text(), QString::fromUtf8(c.back));
        EXPECT_EQ(next->text(), QString::fromUtf8(c.next));

        ASSERT_NE(window.SettingsStore(), nullptr);
        // The store works in the manager's application data folder.
        EXPECT_EQ(window.SettingsStore()->WorkDirectory(), manager.AppdataPath());
        window.show();
        window.close();
        // The store exists only while the window is open: after show and close it is gone.
        EXPECT_EQ(window.SettingsStore(), nullptr);
    }
}

// Every file name field is labelled by its caption, so screen readers and the accessibility bus name
// it, in the active language.
TEST(TfrmMaintenanceWizard, FileFieldsAreNamedByTheirCaption)
{
    for (const auto& [language, caption] : {std::pair{1033, "File name"}, std::pair{1038, "Fájlnév"}})
    {
        SCOPED_TRACE(language);
        const TTempFolders folders;
        const TEnvGuard programDir("KANDROS_PROGRAM_DIR", TestPaths::ResourcesDir);
        MaintenanceTexts::Register();
        const TApplicationManager manager("VORN", "Mobrix", "2.1.0.153",
                                          TApplicationManagerOptions::MaintenanceTool(nullptr));
        ASSERT_TRUE(WriteTextFile(manager.CommonSettingsFileName(".common"),
                                  QString("[UI]\nLanguage=%1\n").arg(language).toUtf8()));
        TfrmMaintenanceWizard window(manager);
        // The migration field is a combo box and the other four are line edits; every one must be
        // found and named by the caption.
        QList<QWidget*> fields{window.findChild<QComboBox*>("lcMigrationFileName")};
        for (const char* name : {"teExportFileName", "teLoadFileName", "teBacupFileName", "teRestoreFileName"})
            fields.append(window.findChild<QLineEdit*>(name));
        for (QWidget* field : fields)
        {
            ASSERT_NE(field, nullptr);
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
            ASSERT_NE(accessible, nullptr);
            // The object name shows which field failed.
            EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(caption))
                << field->objectName().toStdString();
        }
    }
}
