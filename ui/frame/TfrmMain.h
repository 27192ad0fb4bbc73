#pragma once

#include "ui/dialogs/TfrmBase.h"
#include "ui/frame/TMainActions.h"
#include "ui/frame/TMainCaptions.h"
#include "ui/frame/TMainModes.h"
#include "ui/frame/TMainWindowModes.h"
#include "ui/pages/TMainPage.h"
#include "ui/pages/TMainPageSet.h"

#include <QHash>
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

class QAbstractItemView;
class QDockWidget;
class QStackedWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TConfiguratorMenu;
class TFieldBinder;
class TMainClosing;
class TMainCommands;
class TMainEditorDialogs;
class TMainFieldChecks;
class TMainLanguage;
class TMainPageBinding;
class TMainSteps;
class TModuleConnector;

// The program's main window: the navigation panel nbMain on the left, the pages of pcMain in the
// dock panel dpMain, the toolbars barMain and barConnectionParameters, the window's actions bound to
// their handlers, and its saved layout. It owns the parts that do the work behind the actions: the
// read/write step machine with the refresh timers (TMainSteps), the module commands and file moves
// (TMainCommands), the editor dialogs (TMainEditorDialogs), the field checks (TMainFieldChecks),
// the connect and disconnect (TModuleConnector), its modes with the rules of its actions
// (TMainModes), its language (TMainLanguage) and its close (TMainClosing).
class TfrmMain : public QMainWindow, public TfrmBase, public TMainWindowModes
{
    Q_OBJECT
    // The close steps end the base's part and the grid settings.
    friend class TMainClosing;

public:
    TfrmMain();
    ~TfrmMain() override;

    void DoAfterCreated() override;
    // The window is shown: the program's command line is acted on (ActOnCommandLine).
    virtual void DoAfterShow();
    // Acts on a command line (the connect it names) once the window has been exposed and painted,
    // so a question it asks comes over the drawn window.
    void ActOnCommandLine(const QStringList& parameters);

    // The window's modes and its actions' rules (TMainModes).
    TFormMode FormMode() const override { return m_Modes.FormMode(); }
    void SetFormMode(TFormMode value) override { m_Modes.SetFormMode(value); }
    TFormMode ConnectionFormMode() const override { return m_Modes.ConnectionFormMode(); }
    bool Disabled() const override { return m_Modes.Disabled(); }
    void SetDisabled(bool value) override { m_Modes.SetDisabled(value); }
    void DisableActions() override { m_Modes.DisableActions(); }
    void EnableActions() override { m_Modes.EnableActions(); }
    void SetActionsEnableds() override { m_Modes.UpdateActions(); }
    QWidget* MainWidget() override { return this; }

    // The user's disconnect (actDisconnect's handler).
    void actDisconnectExecute();
    // The disconnect a refused password calls for: no refused entry holds it.
    void DisconnectAfterRefusedPassword();

    // The window's actions, each by its member.
    const TMainActions& ActionTable() const { return m_Actions; }
    // The handler runs behind the common prologue: nothing while an entry is invalid (validate
    // false skips that check), the debug line, and any exception caught and logged.
    void SetHandler(QAction* action, std::function<void()> handler, bool validate = true);

    // Pages and navigation (a page is made when first asked for).
    QStackedWidget* Pages() const { return pcMain; }
    QWidget* Page(TPageId page) const;
    TPageId ActivePage() const;
    void ShowPage(TPageId page);
    // The navigation marks the page in front.
    void UpdateNavigationMarks();
    QTreeWidget* Navigation() const { return nbMain; }
    QDockWidget* DockPanel() const { return dpMain; }
    QMainWindow* DockSite() const { return docksMain; }
    // The pages, each by its class.
    const TMainPageSet& MainPages() const { return m_Pages; }
    // Every grid and tree of the pages.
    QList<QAbstractItemView*> AllGridViews() const;

    // The parts the window owns, each described with its class.
    TMainModes& Modes() { return m_Modes; }
    TMainSteps& Steps() const { return *m_Steps; }
    TMainCommands& Commands() const { return *m_Commands; }
    TMainFieldChecks& FieldChecks() const { return *m_FieldChecks; }
    TModuleConnector& Connector() const { return *m_Connector; }
    TConfiguratorMenu& Configurator() const { return *m_Configurator; }
    TMainClosing& Closing() const { return *m_Closing; }
    TMainLanguage& Language() const { return *m_Language; }
    // The editors' bindings to the main data module's tables (made in DoAfterCreated).
    TFieldBinder& Binder() const { return *m_Binder; }

    // Checks the focused editor's entry and every entry refused earlier: true (the focus on the
    // refused editor) when one is refused; an accepted entry is stored.
    bool HasValidationError();
    // The language changed: the layout groups and the SMS rows are laid out again.
    void LanguageChanged();
    void LocalizeGrids();
    // The saved layout of the views, once they show their tables.
    void RestoreGridSettings(const QList<QAbstractItemView*>& views);

signals:
    // The disconnect was asked for (by the user or after a refused password).
    void DisconnectRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void InitGridSettings() override;
    void RestoreGridSettings() override;
    void StoreGridSettings() override;
    void DeleteGridSettings() override;

private:
    void CreateActions();
    // The binding table: every action with its handler, in one place.
    void BindActions();
    void CreateFrame();
    void CreatePages();
    // A page asked for the first time, and what the window gave its pages so far, given to it.
    TMainPage* MakePage(TPageId id);
    void PageMade(TMainPage& page);
    void ShowPageSettings(TMainPage& page);
    void InitGridSettings(const QList<QAbstractItemView*>& views);
    void CreateToolbars();
    // The grid action on the page in front.
    void RunGridAction(TGridAction action);

    QTreeWidget* nbMain = nullptr;
    QMainWindow* docksMain = nullptr;
    QDockWidget* dpMain = nullptr;
    QStackedWidget* pcMain = nullptr;
    QToolBar* barMain = nullptr;
    TConfiguratorMenu* m_Configurator = nullptr;
    TFieldBinder* m_Binder = nullptr;
    TPageContext* m_PageContext = nullptr;
    TMainPageSet m_Pages;
    TMainActions m_Actions;
    TMainModes m_Modes{*this};
    MainCaptions::TCaptionBindings m_Captions;
    TMainSteps* m_Steps = nullptr;
    std::unique_ptr<TMainCommands> m_Commands;
    std::unique_ptr<TMainEditorDialogs> m_EditorDialogs;
    std::unique_ptr<TMainClosing> m_Closing;
    std::unique_ptr<TMainPageBinding> m_PageBinding;
    TMainFieldChecks* m_FieldChecks = nullptr;
    TModuleConnector* m_Connector = nullptr;
    TMainLanguage* m_Language = nullptr;
    QHash<TPageId, QTreeWidgetItem*> m_NavItems;
    // The settings some pages show, read at start.
    bool m_PageSettingsRead = false;
    bool m_PowerUser = false;
    bool m_ShowStatusKeys = false;
};

extern TfrmMain* frmMain;
