#pragma once

#include "UiTestSupport.h"
#include "connection/TConnectionManager.h"
#include "data/TdmAdminPermissions.h"
#include "data/TdmGsmOperators.h"
#include "data/TdmInEvents.h"
#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "data/TdmModuleManager.h"
#include "data/TdmServiceEvents.h"
#include "data/TdmShemas.h"
#include "data/TdmStatus.h"
#include "data/TdmUevCfg.h"
#include "data/TdmWifi.h"
#include "support/FastTimings.h"
#include "ui/TfrmMain.h"

#include <QTemporaryDir>

#include <memory>
#include <utility>

// The data modules of the main window over a connection manager without a module, made in
// start-up's order; then (MakeWindow) the message box, answered by the test, and the window.
// Everything goes again in the reverse order.
class TMainWindowParts
{
public:
    explicit TMainWindowParts(unsigned inputs = 2)
    {
        m_Manager = std::make_unique<TConnectionManager>([](TConnectionMode) { return std::shared_ptr<TConnector>(); },
                                                         FastManagerTiming(), [inputs] { return inputs; });
        g_ConnectionManager = m_Manager.get();
        m_Status = std::make_unique<TdmStatusAndDebug>(
            m_Logs.path(),
            TStatusLinkInfo{[] { return cmUSB; }, [] { return g_ConnectionManager->ConnectedModuleInputs(); }});
        dmStatusAndDebug = m_Status.get();
        TDataModules modules;
        modules.StatusAndDebug = m_Status.get();
        m_Dm = std::make_unique<TdmMain>(modules);
        dmMain = m_Dm.get();
        m_Status->SetMainTables(&dmMain->mdSettings, &dmMain->mdModuleProperties);
        dmMain->AddEditionLink(m_Status.get());
        m_Status->Init();
        dmShemas = new TdmShemas(*dmMain);
        dmInputs = new TdmInputs(*dmMain);
        dmGsmOperators = new TdmGsmOperators(*dmMain);
        dmInEvents = new TdmInEvents(*dmMain, dmInputs, dmShemas);
        dmServiceEvents = new TdmServiceEvents(*dmMain, dmShemas);
        dmUevCfg = new TdmUevCfg(*dmMain, dmShemas);
        dmWifi = new TdmWifi(*dmMain);
        dmAdminPermissions = new TdmAdminPermissions(*dmMain);
        m_Dm->DoAfterCreated();
    }
    ~TMainWindowParts()
    {
        TfrmBaseDlg::ClearModalScripts();
        m_Window.reset();
        frmMain = nullptr;
        m_Messages.reset();
        delete std::exchange(dmModuleManager, nullptr);
        delete std::exchange(dmAdminPermissions, nullptr);
        delete std::exchange(dmWifi, nullptr);
        delete std::exchange(dmUevCfg, nullptr);
        delete std::exchange(dmServiceEvents, nullptr);
        delete std::exchange(dmInEvents, nullptr);
        delete std::exchange(dmGsmOperators, nullptr);
        delete std::exchange(dmInputs, nullptr);
        delete std::exchange(dmShemas, nullptr);
        dmMain->RemoveEditionLink(m_Status.get());
        dmMain = nullptr;
        m_Dm.reset();
        dmStatusAndDebug = nullptr;
        m_Status.reset();
        g_ConnectionManager = nullptr;
        m_Manager.reset();
    }
    TMainWindowParts(const TMainWindowParts&) = delete;
    TMainWindowParts& operator=(const TMainWindowParts&) = delete;

    void MakeWindow()
    {
        m_Messages = std::make_unique<TMessageDialogFixture>();
        m_Window = std::make_unique<TfrmMain>();
        frmMain = m_Window.get();
        m_Window->DoAfterCreated();
    }

    // The window (and its message box) alone goes first, as for a test that let other modules
    // reach it.
    void FreeWindow()
    {
        m_Window.reset();
        frmMain = nullptr;
        m_Messages.reset();
    }

    TfrmMain& Window() { return *m_Window; }
    TdmMain& Main() { return *m_Dm; }
    TConnectionManager& Manager() { return *m_Manager; }
    TdmStatusAndDebug& Status() { return *m_Status; }

private:
    QTemporaryDir m_Logs;
    std::unique_ptr<TConnectionManager> m_Manager;
    std::unique_ptr<TdmStatusAndDebug> m_Status;
    std::unique_ptr<TdmMain> m_Dm;
    std::unique_ptr<TMessageDialogFixture> m_Messages;
    std::unique_ptr<TfrmMain> m_Window;
};
