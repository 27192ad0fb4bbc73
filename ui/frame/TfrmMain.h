#pragma once

#include "ui/widgets/TFieldValidators.h"
#include "ui/frame/TMainActions.h"
#include "ui/frame/TMainRules.h"
#include "ui/frame/TMainWindowModes.h"
#include "ui/dialogs/TfrmBase.h"
#include "ui/pages/TMainPage.h"
#include "ui/pages/TMainPageSet.h"

#include "connection/JobTypes.h"
#include "connection/Types.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>

class QAbstractItemView;
class QActionGroup;
class TConfiguratorMenu;
class TFieldBinder;
class TMemData;
class QDockWidget;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QTableView;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
struct TPageContext;
namespace MainFields
{
struct TValidatorDef;
}

// The program's main window: the navigation panel nbMain on the left, the pages of pcMain in the
// dock panel dpMain, the toolbars barMain and barConnectionParameters, the window's actions, its
// three refresh timers and its saved layout.
//
// Modes: fmConnected and fmDisconnected follow the connection; fmDisabled is set while a modal
// dialog is open, and Disabled while the progress window runs. Either switches off the navigation,
// the pages and the managed actions, never the window itself: a disabled window would disable its
// dialogs too. Which actions are enabled and visible is decided by the rule tables of MainRules,
// evaluated in UpdateActions.
class TfrmMain : public QMainWindow, public TfrmBase, public TMainWindowModes
{
    Q_OBJECT
public:
    TfrmMain();
    ~TfrmMain() override;

    void DoAfterCreated() override;
    virtual void DoAfterShow();

    TFormMode FormMode() const override { return m_FormMode; }
    void SetFormMode(TFormMode value) override;
    TFormMode ConnectionFormMode() const override;
    bool Disabled() const override { return m_Disabled; }
    void SetDisabled(bool value) override;
    void DisableActions() override;
    void EnableActions() override;
    void SetActionsEnableds() override;
    QWidget* MainWidget() override { return this; }

    bool Connected() const { return m_Connected; }
    void SetConnected(bool value) { ApplyConnected(value, false); }
    // Shows the connected state: the mode follows it, and an open message box closes (cancel). A
    // module that refused the password is disconnected once per connection.
    void ApplyConnected(bool value, bool force);

    // The data modules' calls (through the user interface link).
    void SetActionsVisibilities();
    void SetCustomProperties(QWidget* page = nullptr);
    // The arm and output actions take the captions of the module's status (then the enabled rules).
    void SetCutomCaptions() { UpdateActions(); }
    void ForceDisconnect();
    // The status page's image of the module's identifier (TID) as a QR code.
    void RedrawIdentifierQrCode();
    void ActualizePrivileges();
    void DoAftreAuthenticationFailed();
    void actDisconnectExecute();

    // The window's actions, each by its member.
    const TMainActions& ActionTable() const { return m_Actions; }
    // The handler runs behind the common prologue: nothing while an entry is invalid (validate
    // false skips that check), the debug line, and any exception caught and logged.
    void SetHandler(QAction* action, std::function<void()> handler, bool validate = true);

    // Pages and navigation.
    QStackedWidget* Pages() const { return pcMain; }
    QWidget* Page(TPageId page) const;
    TPageId ActivePage() const;
    void ShowPage(TPageId page);
    QTreeWidget* Navigation() const { return nbMain; }
    QDockWidget* DockPanel() const { return dpMain; }
    QMainWindow* DockSite() const { return docksMain; }
    // The pages, each by its class.
    const TMainPageSet& MainPages() const { return m_Pages; }
    // Every grid and tree of the pages.
    QList<QAbstractItemView*> AllGridViews() const;
    // The offline configurator's menu and its button.
    TConfiguratorMenu& Configurator() const { return *m_Configurator; }

    // What the rules read now.
    TMainRuleInputs RuleInputs() const;

    // Ctrl+0: the next language when MULTILANGUAGE is on; always swallowed.
    void FormShortCut();

    // The bound of the close's wait for the connection manager (milliseconds): the key
    // CloseWaitMs of section UI of the user's settings file, read at start-up.
    static int CloseWaitMs() { return s_CloseWaitMs; }
    static void SetCloseWaitMs(int value) { s_CloseWaitMs = value; }
    static constexpr int DefaultCloseWaitMs = 10000;
    // Reads the bound from a settings file (kept when the file or the key is missing or wrong).
    static void ReadCloseWaitSetting(const QString& settingsFile);
    // Work of a handler that waits (a wait of its own, or a call that waits inside), run as a
    // TBusyWait: the progress window shows it (mode), the user's input does not reach the window,
    // and a close asked meanwhile is done once the handler has ended.
    void RunBusy(TTransferMode mode, const std::function<void()>& work);
    // Such a wait until done is true or boundMs have passed; false when the bound ended it.
    bool BusyWait(TTransferMode mode, const std::function<bool()>& done, int boundMs);

    // The editors' bindings to the main data module's tables (made in DoAfterCreated).
    TFieldBinder& Binder() const { return *m_Binder; }
    // The language changed: the layout groups and the SMS rows are laid out again.
    void LanguageChanged();

    // Layout files (see MainLayout).
    void LoadFormLayout();
    void SaveFormLayout();
    void DeleteFormLayout();

    // ---- Field checks, time-server lists and the arm mode (TfrmMainValidation.cpp) ----
    // Runs a check of FieldValidators on an editor's entry: a refusal shows its box, sets
    // m_HasValidationError and keeps the entry from being stored; a warning shows its box and keeps
    // the entry from being stored only.
    void ValidateField(FieldValidators::TKind kind, TEditValidation& validation);
    // The time servers both NTP lists offer: the setting's (key NtpServers of section UI of the
    // user's settings file, comma separated) and every one typed since.
    QStringList NtpServers() const;
    void ReadNtpServerSetting(const QString& settingsFile);
    // The user picked an arm mode: inputs the mode takes away from their input events are named
    // in a question; Yes deletes those events, No puts the previous mode back.
    void dblcArmModePropertiesEditValueChanged(const QVariant& previous);
    // The layout items of the bound text editors and look-up lists (built in DoAfterCreated).
    const QList<QWidget*>& EditControls() const { return m_EditControls; }

    // ---- Module commands, uploads and configuration files ----
    // Switches the managed actions off for its life and on again on every path out.
    class TActionsOff
    {
    public:
        explicit TActionsOff(TfrmMain& window) : m_Window(window) { m_Window.DisableActions(); }
        ~TActionsOff() { m_Window.EnableActions(); }
        TActionsOff(const TActionsOff&) = delete;
        TActionsOff& operator=(const TActionsOff&) = delete;

    private:
        TfrmMain& m_Window;
    };
    // File choices: open (true) or save; folder gets the chosen folder with its trailing separator,
    // fileName the name without folder. False (both empty) when cancelled.
    bool SelectConfigFile(bool open, QString& folder, QString& fileName);
    bool SelectCsvFile(bool open, QString& folder, QString& fileName);
    bool GetLogFileName(bool open, QString& folder, QString& fileName);
    void actArmExecute();
    void actOutputManualControl1Execute();
    void actOutputManualControl2Execute();
    void actManualCancelAlarmsExecute();
    void actTestMessageExecute();
    void actRestartModuleExecute();
    void actFactoryResetExecute();
    void actScanGsmOperatorsExecute();
    void actATLogExecute();
    void actRefreshVisibleAPListExecute();
    void actScanAPsExecute();
    void actFirmwareUploadExecute();
    void actExportExecute();
    void actImportExecute();
    void actLoadFromFileExecute();
    void actSaveToFileExecute();
    // The bound of the wait for a restart request to leave the data slot before the link is closed
    // (milliseconds): the key RestartWaitMs of section UI of the user's settings file.
    static int RestartWaitMs() { return s_RestartWaitMs; }
    static void SetRestartWaitMs(int value) { s_RestartWaitMs = value; }
    static constexpr int DefaultRestartWaitMs = 30000;
    static void ReadRestartWaitSetting(const QString& settingsFile);
    // ---- Editor dialogs of the toolbar (clock, voice upload, traffic, QR code, passwords) ----
    void actTimeSyncExecute();
    void actVoiceUploadExecute();
    void actDataTrafficCalculatorExecute();
    void actGenerateQrCodeExecute();
    void actChangeAdminPasswordExecute();
    void actChangeSuperAdminPasswordExecute();
    // Frees the dialogs the window's actions and pages created (before the data modules they read go).
    static void FreeCommandDialogs();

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
    void BindFields();
    // The validator the window runs for an editor's definition.
    TEditValidator MakeValidator(const MainFields::TValidatorDef& def);
    void RefuseEntry(TEditValidation& validation, const QString& text);
    // The editor's entry stops the actions (refused) or no longer does.
    void MarkRefused(QLineEdit* editor, bool refused);
    // The rows of table were made anew: the entries refused in its editors give way to them.
    void ReleaseRefusedEntries(TMemData* table);
    void ApplyConnectionModeFields();
    TPageRules PageRules() const;
    void CreateToolbars();
    void Localize();
    void LocalizeGrids();
    bool HasValidationError();
    // Shows the page of the editor and gives it the focus.
    void FocusEditor(QLineEdit* editor);
    void UpdateActions();
    void UpdateNavigationMarks();
    void FormCloseSteps();
    void WaitForDisconnect();

    // ---- Connection page: connect, disconnect and the command line (TfrmMainConnect.cpp) ----
public:
    void actConnectExecute();
    void actDirectConnectExecute();
    void actCreateModuleShortcutExecute();
    // Acts on a command line: the first parameter is argument text (key CM picks the mode).
    void DoAfterShow(const QStringList& parameters);
    // The connector configuration of the last connect handed to the connection manager.
    const TConnectorConfig& LastConnectorConfig() const { return m_LastConnectorConfig; }
    // How many connects were handed to the connection manager.
    int Connects() const { return m_Connects; }
    // Where a multi-program YUX identifier takes its three random hexadecimal digits (1..0xFFF);
    // null: the system's random generator.
    static void SetOwnIdentifierDigits(std::function<int()> source);
    // The mode buttons' widths for a bar this wide: each of the first four a fifth (integer
    // division), the fifth what is left.
    static QList<int> ConnectionModeButtonWidths(int barWidth);
    void dcConnectionModeResize();

private:
    void CreateConnectionHandlers();
    void ApplyConnectionMode(TConnectionMode mode);
    void ModuleNameChanged(TConnectionMode mode);
    void EnableModuleFields(TConnectionMode mode, bool enable);
    void ValidateConnectionField(TEditValidation& validation, bool ipAddress);
    // The current mode's identifier or address field whose entry its pattern rejects, else null.
    QLineEdit* RejectedConnectionField(TConnectionMode mode) const;
    bool BuildConnectorConfig(TConnectionMode mode, TConnectorConfig& config);
    void DisconnectModule();

    bool m_ModuleNameChange = false;
    bool m_CheckConnectionParametersFailed = false;
    TConnectorConfig m_LastConnectorConfig;
    int m_Connects = 0;
    // ---- end of the connection page ----

    // ---- Module commands, uploads and configuration files ----
    void CreateCommandHandlers();
    static void RegisterCommandTexts();
    // Waits (running synchronised calls) until the restart request has left the data slot, then
    // closes the link.
    void ForceDisconnectAfterRestart();
    void OutputManualControl(int output);
    // ---- Editor dialogs of the toolbar ----
    // The access-point search wizard, modal.
    void ShowAPSearch();
    static int s_RestartWaitMs;
    // Set while the Wi-Fi search runs; a second start returns at once.
    bool m_OnDataChange = false;

    static int s_CloseWaitMs;

    QTreeWidget* nbMain = nullptr;
    QMainWindow* docksMain = nullptr;
    QDockWidget* dpMain = nullptr;
    QStackedWidget* pcMain = nullptr;
    QToolBar* barMain = nullptr;
    QActionGroup* agConnectionModes = nullptr;
    QMenu* bppmFollow = nullptr;
    QAction* bbSetFollowCountTo10 = nullptr;
    QAction* bbSetFollowCountTo20 = nullptr;
    QAction* bbSetFollowCountToAll = nullptr;
    TConfiguratorMenu* m_Configurator = nullptr;
    QTimer* jvtReadWriteTimer = nullptr;
    QTimer* jvtRefreshUI = nullptr;
    QTimer* jvtRefreshUI2 = nullptr;
    TFieldBinder* m_Binder = nullptr;
    TPageContext* m_PageContext = nullptr;
    TMainPageSet m_Pages;
    TMainActions m_Actions;
    QHash<TPageId, QTreeWidgetItem*> m_NavItems;

    // Field checks, time-server lists and the arm mode.
    void CreateValidationFields();
    void BuildEditControls();
    // Protected settings are locked unless the user is the super administrator or the flag is off;
    // applied when a page is shown and whenever a flag changes.
    void ApplyProtectionLocks();
    void WatchProtectionFlags();
    // The validator marks its editor while it runs: its box disables the pages, which takes the
    // focus off the editor, and the entry must not be stored before the check has decided.
    TEditValidator CheckingEditor(TEditValidator validator);
    QLineEdit* m_CheckedEditor = nullptr;
    // The editors whose entry was refused and not corrected since: each one stops the actions.
    QList<QPointer<QLineEdit>> m_RefusedEntries;
    QObject* m_ProtectionWatch = nullptr;
    class TNtpServerLists* m_NtpLists = nullptr;
    QList<QWidget*> m_EditControls;

    bool m_Connected = false;
    TFormMode m_FormMode = fmDisabled;
    bool m_Disabled = false;
    bool m_CanEnable = true;
    bool m_HasAdminPrivileges = true;
    bool m_HasSuperAdminPrivileges = true;
    bool m_HasValidationError = false;
    bool m_AuthenticationFailureHandled = false;
    bool m_Closed = false;
    bool m_CloseHeld = false; // a close asked during a busy wait
    bool m_Binding = false;

    // ---- Read/write steps and polling timers (TfrmMainSteps.cpp) ----
public:
    // The read and write actions set the step machine's type and status in dmMain's settings row and
    // start jvtReadWriteTimer; each tick starts the stage the status names (dmMain.RunReadWriteStage).
    void actReadExecute();
    void actWriteExecute();
    void actFollowEventsExecute();
    void actStopFollowEventsExecute();
    void actEventStatusExecute();
    void actGetStatusExecute();
    void jvtReadWriteTimerTimer();
    // Connected state, the data slot's messages, the progress window, privileges, the end of an
    // operator search.
    void jvtRefreshUITimer();
    // Keeps the connected state current while a box shown by jvtRefreshUITimer holds that handler.
    void jvtRefreshUI2Timer();
    QTimer* ReadWriteTimer() const { return jvtReadWriteTimer; }
    QTimer* RefreshUITimer() const { return jvtRefreshUI; }
    QTimer* RefreshUI2Timer() const { return jvtRefreshUI2; }
    QMenu* FollowMenu() const { return bppmFollow; }

private:
    void CreateStepMachine();
    void FillFollowMenu();
    void AttachStepLinks();
    // The follow menu's count: "10", "20", or "all" ("ALL" when capitalAll).
    QString FollowCount(bool capitalAll) const;
    // A failure outside a stage's own start: the operation ends as a failed stage ends it.
    void EndReadWriteOnError(const QString& what);
    // The window closes: the step machine stops where it is (its timer off, no sequence running, so
    // the callbacks still on their way change nothing) and the progress window goes.
    void StopReadWriteOnClose();
    // A timer handler still inside a box it opened is not run again by its own timer meanwhile.
    bool m_InReadWriteTick = false;
    bool m_InRefreshUITick = false;
    bool m_InRefreshUI2Tick = false;
    // ---- end of read/write steps ----
    // ==== Grids of the pages (TfrmMainGrids.cpp) ====
    // The grid action on the page in front.
    void RunGridAction(TGridAction action);
    // Once the grids show their tables, each page prepares its grids' columns; the registry's grouped
    // grids fit theirs to what they show.
    void PrepareGridColumns();
    // ==== Screen tips (TfrmMainScreentips.cpp) ====
public:
    // The tip of the action (header, an empty line, its lines; CR LF between lines) in a warning or
    // an information box; nothing when the sender is not an action or has no tip.
    void ShowScreentip(QObject* action, bool warning);
    static QString ScreentipText(const QString& action);
    void actConnectionModesTipExecute();
    void actResetLayoutExecute();
};

extern TfrmMain* frmMain;
