#pragma once

#include "MainWindowLookup.h"
#include "ProgramFormsTestSupport.h"
#include "UiTestSupport.h"
#include "connection/TConnectionManager.h"
#include "data/TdmMain.h"
#include "data/TdmStatus.h"
#include "support/FastTimings.h"
#include "ui/frame/TfrmMain.h"

#include <memory>

// The program's forms and data modules (ProgramFormsTestSupport.h) over a connection manager
// without a module, whose thread never runs; the main data module is past its creation, so a test
// may set what the window reads before MakeWindow runs the window's own after-creation step. Boxes
// are answered by the test. Everything goes again in the program's order.
class TMainWindowParts
{
public:
    explicit TMainWindowParts(unsigned programMajor = 2)
    {
        TfrmBaseDlg::ClearModalScripts();
        m_Forms = std::make_unique<TProgramFormsFixture>(
            std::make_unique<TConnectionManager>([](TConnectionMode) { return std::shared_ptr<TConnector>(); },
                                                 FastManagerTiming(), [programMajor] { return programMajor; }));
        dmMain->DoAfterCreated();
    }
    ~TMainWindowParts()
    {
        TfrmBaseDlg::ClearModalScripts();
        m_Forms.reset();
    }
    TMainWindowParts(const TMainWindowParts&) = delete;
    TMainWindowParts& operator=(const TMainWindowParts&) = delete;

    void MakeWindow()
    {
        frmMain->DoAfterCreated();
        VisitEveryPage(*frmMain);
    }

    TfrmMain& Window() { return *frmMain; }
    TdmMain& Main() { return *dmMain; }
    TConnectionManager& Manager() { return m_Forms->Manager(); }
    TdmStatusAndDebug& Status() { return *dmStatusAndDebug; }

private:
    std::unique_ptr<TProgramFormsFixture> m_Forms;
};
