// The main window started in the language chosen in the settings: the program events it shows are in
// that language from the first line on, whatever the device link's thread did while start-up was still
// choosing the language and localising the window.

#include "Common/TApplicationManager.h"
#include "ProgramFormsTestSupport.h"
#include "connection/TConnectionManager.h"
#include "data/TdmMain.h"
#include "platform/TLanguageManager.h"
#include "platform/TMemData.h"
#include "platform/TQtTranslation.h"
#include "sim/TSimCommandModule.h"
#include "sim/TSimInProcessConnector.h"
#include "support/FastTimings.h"
#include "support/Pump.h"
#include "support/TempFolders.h"
#include "ui/frame/Startup.h"
#include "ui/frame/TModuleConnector.h"
#include "ui/frame/TfrmMain.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

namespace
{
QStringList ProgramEvents()
{
    QStringList events;
    TMemData& table = dmMain->mdKandrosEvents;
    for (table.First(); !table.Eof(); table.Next())
        events << table.FieldByName("EVENT").AsString();
    return events;
}

class TMainWindowStartLanguage : public testing::Test
{
protected:
    void TearDown() override
    {
        TLanguageManager::Instance().SetActiveLanguage(TLanguageManager::BuiltInLanguageId);
        TQtTranslation::ApplyActiveLanguage();
    }
};

// A first start with English chosen for all users (the user's own settings are seeded from theirs
// while the forms are made). The device link takes its start-up mode before the window is localised,
// and the main thread hears of it only after that: the list still holds English lines only, the
// start-up mode once, and a mode the user picks later.
TEST_F(TMainWindowStartLanguage, ProgramEventsAreInTheChosenLanguageFromTheFirstLine)
{
    // Start-up's order: the language is chosen before any form exists.
    g_ApplicationManager = new TApplicationManager("VORN", "Quarl4");
    ASSERT_TRUE(WriteTextFile(g_ApplicationManager->CommonSettingsFileName(".local"), "[UI]\nLanguage=1033\n"));
    ApplySettingsLanguage();
    delete std::exchange(g_ApplicationManager, nullptr);

    auto module = std::make_shared<TSimCommandModule>();
    TProgramFormsFixture forms(std::make_unique<TConnectionManager>(
        [module](TConnectionMode) -> std::shared_ptr<TConnector> {
            return std::make_shared<TSimInProcessConnector>(module);
        },
        FastManagerTiming()));
    TConnectionManager& manager = forms.Manager();
    manager.Resume();
    // The link has taken its start-up mode and waits for the main thread to take the word of it;
    // nothing here runs the main thread's synchronised calls meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (manager.PendingSynchronizedCalls() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(manager.PendingSynchronizedCalls(), 1);

    frmMain->DoAfterCreated();
    dmMain->DoAfterCreated();
    ASSERT_TRUE(PumpUntil([&] { return manager.PendingSynchronizedCalls() == 0; }));
    EXPECT_EQ(ProgramEvents(), QStringList({"Connection mode: USB"}));

    frmMain->Connector().ApplyConnectionMode(cmUDP);
    ASSERT_TRUE(PumpUntil([] { return ProgramEvents().size() > 1 && ProgramEvents().last().endsWith("UDP"); }))
        << ProgramEvents().join('\n').toStdString();
    EXPECT_EQ(ProgramEvents(), QStringList({"Connection mode: USB", "Connection mode: UDP"}));
}
} // namespace
