// The program started with a command line (a desktop launcher's) that connects in a mode of its own:
// the program events name that mode, and no other, from the first line on; the device link never
// takes the mode of a plain start first.

#include "Common/TArgumentManager.h"
#include "ProgramFormsTestSupport.h"
#include "UiTestSupport.h"
#include "connection/TConnectionManager.h"
#include "data/TdmMain.h"
#include "platform/TMemData.h"
#include "sim/TSimCommandModule.h"
#include "sim/TSimInProcessConnector.h"
#include "support/FastTimings.h"
#include "support/Pump.h"
#include "ui/dialogs/TfrmBaseDlg.h"
#include "ui/frame/TMainActions.h"
#include "ui/frame/TModuleConnector.h"
#include "ui/frame/TfrmMain.h"

#include <QAction>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace
{
QStringList ModeEvents()
{
    QStringList events;
    TMemData& table = dmMain->mdKandrosEvents;
    for (table.First(); !table.Eof(); table.Next())
        if (const QString event = table.FieldByName("EVENT").AsString(); event.startsWith("Kapcsolódás mód"))
            events << event;
    return events;
}

TEST(TMainWindowStartMode, ProgramEventsNameOnlyTheModeTheCommandLineConnectsIn)
{
    struct TCase
    {
        const char* Mode; // the command line's CM (none: a plain start)
        const char* Event;
        QAction* TMainActions::*Button;
    };
    const TCase cases[] = {
        {"DirectIP", "Kapcsolódás mód: UDP", &TMainActions::actSetConnectionModeUDP},
        {"YUX", "Kapcsolódás mód: YUX", &TMainActions::actSetConnectionModeYux},
        {"VORNMon", "Kapcsolódás mód: VORNMon", &TMainActions::actSetConnectionModeVornmon},
        {"VornApi", "Kapcsolódás mód: Felhő", &TMainActions::actSetConnectionModeVornApi},
        {"USB", "Kapcsolódás mód: USB", &TMainActions::actSetConnectionModeUSB},
        {nullptr, "Kapcsolódás mód: USB", &TMainActions::actSetConnectionModeUSB},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.Mode ? c.Mode : "no command line");
        QStringList parameters;
        if (c.Mode)
        {
            TArgumentManager argument;
            argument.AddOrSet("CM", c.Mode);
            argument.AddOrSet("UID", "A1B2C3D4E5"); // no such module: the connect stops at its checks
            parameters << argument.ToString();
        }
        auto module = std::make_shared<TSimCommandModule>();
        TProgramFormsFixture forms(std::make_unique<TConnectionManager>(
            [module](TConnectionMode) -> std::shared_ptr<TConnector> {
                return std::make_shared<TSimInProcessConnector>(module);
            },
            FastManagerTiming()));
        TConnectionManager& manager = forms.Manager();
        // Start-up's order.
        frmMain->Connector().ApplyCommandLineMode(parameters);
        manager.Resume();
        frmMain->DoAfterCreated();
        dmMain->DoAfterCreated();
        // The slots are made once the link has taken its mode and the main thread its word of it.
        ASSERT_TRUE(PumpUntil([&] { return manager.DataSlot() && manager.PendingSynchronizedCalls() == 0; }));
        EXPECT_TRUE((frmMain->ActionTable().*c.Button)->isChecked());

        // The window shown, the command line is acted on: the mode's button, the module, the connect
        // (whose check stops it: a box that is answered).
        TfrmBaseDlg::QueueModalAnswer(mrNo);
        frmMain->Connector().DoAfterShow(parameters);
        EXPECT_TRUE(
            PumpUntil([&] { return ModeEvents().contains(c.Event) && manager.PendingSynchronizedCalls() == 0; }));
        EXPECT_EQ(ModeEvents(), QStringList{c.Event});
        TfrmBaseDlg::ClearModalScripts();
    }
}
} // namespace
