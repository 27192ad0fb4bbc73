// The main window against the simulated module while something runs: closing it in the middle of a
// read.

#include "ConnectedWindowTestSupport.h"
#include "MainWindowLookup.h"

#include <QAction>

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
} // namespace

// Closed while a read waits for the module: the step machine stops where it is (its timer off, no
// sequence running) and the progress window goes with the window.
TEST(TMainWindowClose, ClosingDuringAReadStopsTheStepsAndTheProgressWindow)
{
    TConnectedMainWindow w;
    ASSERT_NO_FATAL_FAILURE(w.Connect());
    w.SlowRequests("EVSCH::", 400ms);
    ActionNamed(w.Window(), "actRead")->trigger();
    ASSERT_TRUE(TConnectedMainWindow::WaitFor([] { return frmProgressbarDlg->isVisible(); }));
    ASSERT_NE(w.Status(), 0);

    w.Window().close();
    EXPECT_FALSE(w.Window().isVisible());
    EXPECT_FALSE(w.Window().ReadWriteTimer()->isActive());
    EXPECT_FALSE(frmProgressbarDlg->isVisible());
    EXPECT_EQ(w.Status(), 0);
    EXPECT_EQ(dmMain->Setting("READ_WRITE_OPERATION_TYPE").AsInteger(), -1);
    EXPECT_FALSE(dmMain->OnReadWriteData());
    EXPECT_TRUE(w.UnexpectedBoxes().isEmpty()) << w.UnexpectedBoxes().join(" | ").toStdString();
}

