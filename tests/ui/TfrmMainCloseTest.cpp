#include "connection/TConnectionManager.h"
#include "data/TdmMain.h"
#include "sim/TSimCommandModule.h"
#include "sim/TSimInProcessConnector.h"
#include "support/FastTimings.h"
#include "support/Pump.h"
#include "ui/frame/TfrmMain.h"

#include <gtest/gtest.h>

#include <memory>

// Closing the window while the manager is connected to the simulated module: the close waits for
// the goodbye (the manager's synchronised calls run meanwhile) and ends connected no more.
TEST(TMainWindowClose, ClosingWhileConnectedSaysGoodbye)
{
    auto module = std::make_shared<TSimCommandModule>();
    auto dm = std::make_unique<TdmMain>();
    dmMain = dm.get();
    dm->DoAfterCreated();
    auto manager = std::make_unique<TConnectionManager>(
        [module](TConnectionMode) -> std::shared_ptr<TConnector> {
            return std::make_shared<TSimInProcessConnector>(module);
        },
        FastManagerTiming(), [] { return 2u; });
    manager->SetMainDataModule(dm.get());
    g_ConnectionManager = manager.get();
    manager->Resume();
    {
        TfrmMain window;
        window.DoAfterCreated();
        manager->Connect(QString(), {}, {});
        ASSERT_TRUE(PumpUntil([&] { return manager->Connected() && !manager->Connecting(); }));
        window.close();
        EXPECT_FALSE(manager->Connected());
        EXPECT_TRUE(module->Requests().contains("PROP => REM:STOP=1")) << module->Requests().join('\n').toStdString();
    }
    manager->DoBeforeDestroy();
    g_ConnectionManager = nullptr;
    manager.reset();
    dmMain = nullptr;
}
