#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QAbstractItemView;
class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTableView;
class TApplicationManager;
class TGroupedTreeView;
class TSettingsStore;
class TWizardGridModel;
class TWizardModulesGrid;

// What a file dialog is asked for; a test answers it through FileDialogHook.
struct TFileDialogRequest
{
    bool save = false;
    QString folder;
    QString fileName; // preset name, may be empty
    QString filter;   // Qt form: "text (*.a *.b)"
    QString defaultSuffix;
};

// The tool's only window: a logo, a stack of eleven pages without tabs, and Back and Next. The first
// page chooses one of five operations (migrate an older registry file, export, import, back up,
// restore); each ends on the message page or on the import-log page. Creating it sets up the
// languages (built-in texts, the tool's ".lng" files, the language of the ".common" file) and reads
// the settings store, which lives as long as the window is open. It works with the data modules
// dmRegistryAccess, dmMigration, dmExportImport and dmImportLog, made before it.
//
// While an import or a restore runs, Next does nothing and closing waits until it has ended. When
// there is no registry file, only Restore can be chosen; the registry is opened again after it.
class TfrmMaintenanceWizard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ClientWidth = 884;
    static constexpr int ClientHeight = 563;

    enum TPage
    {
        pgMainMenu,
        pgMigrationFile,
        pgModuleType,
        pgServers,
        pgModules,
        pgImportLog,
        pgMessage,
        pgExportFile,
        pgImportFile,
        pgBackupFile,
        pgRestoreFile,
    };

    explicit TfrmMaintenanceWizard(const TApplicationManager& applicationManager);
    ~TfrmMaintenanceWizard() override;

    QStackedWidget* Pages() const { return lgOperations; }
    // Null once the window has been closed.
    TSettingsStore* SettingsStore() const { return m_SettingsStore.get(); }
    // Re-reads the captions after a change of language.
    void LocalizeCaptions();
    bool Busy() const { return m_Busy; }

    // The modules page's grid; null without the migration's data module.
    TWizardModulesGrid* ModulesGrid() const { return m_ModulesGrid; }

    // Answers the file dialogs instead of a person: the chosen file, or an empty text for Cancel.
    static std::function<QString(const TFileDialogRequest&)> FileDialogHook;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void CreatePages();
    QWidget* AddPage(const char* label, const char* hint, QWidget* content);
    void CreateGrids();
    QTableView* CreateGrid(QTableView* grid, TWizardGridModel* model);
    void AttachGridMenu(QAbstractItemView* grid);
    void actNextExecute();
    void actBackExecute();
    void ShowErrorMessage(const QString& constant, const QString& detail = QString());
    void ShowInformationMessage(const QString& constant, bool back, int page, bool next);
    void RestoreBeforeErrorPage();
    void SetNextCaption(const char* constant);
    void ShowMainMenu();
    void SetPage(int page);
    void LoadMigrationFile();
    void FillFileTips();
    void FillModuleTypes();
    void ApplyModuleType();
    void RunExclusive(const std::function<void()>& work);
    void SetWorkFolderOf(const QString& fileName);
    QString WorkFolder() const;
    QString PickFile(bool save, const char* filterConstant, const QString& filterPattern, const QString& preset,
                     const QString& suffix);
    void PickInto(QLineEdit* edit, bool save, const char* filterConstant, const QString& extension, bool preset);
    void SwitchLanguage();
    void UpdateMenuItems();
    void UpdateImportCount();
    void ShowGridMenu(QAbstractItemView* grid, const QPoint& position);
    void SetAllImport(bool value);

    struct TBeforeErrorParameters
    {
        bool BackEnabled = false;
        bool NextEnabled = true;
        int Index = 0;
    };

    const TApplicationManager& m_ApplicationManager;
    std::unique_ptr<TSettingsStore> m_SettingsStore;
    TBeforeErrorParameters m_BeforeErrorParameters;
    bool m_Busy = false;
    bool m_CloseRequested = false;
    bool m_Shown = false;
    QAbstractItemView* m_ActiveGridView = nullptr;

    QLabel* imgLogo = nullptr;
    QStackedWidget* lgOperations = nullptr;
    QAction* actBack = nullptr;
    QAction* actNext = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnNext = nullptr;
    QButtonGroup* rgMainMenu = nullptr;
    QComboBox* lcMigrationFileName = nullptr;
    QComboBox* lcMigrationModuleType = nullptr;
    QLineEdit* teExportFileName = nullptr;
    QLineEdit* teLoadFileName = nullptr;
    QLineEdit* teBacupFileName = nullptr;
    QLineEdit* teRestoreFileName = nullptr;
    QLabel* lblMessageHeading = nullptr;
    QLabel* lblMessage = nullptr;
    QLabel* lblImportCount = nullptr;
    QTableView* grdServers = nullptr;
    TWizardModulesGrid* m_ModulesGrid = nullptr; // made with the migration's data module
    TGroupedTreeView* grdModules = nullptr;
    QTableView* grdImportLog = nullptr;
    QMenu* ppmGridActions = nullptr;
    QAction* actApplyBestFit = nullptr;
    QAction* actColumnAutoWidth = nullptr;
    QAction* actSelectAll = nullptr;
    QAction* actDeselectAll = nullptr;
    QAction* actColumnChooser = nullptr;
    QList<std::pair<QWidget*, const char*>> m_Captions; // widgets whose text is a constant's
};

extern TfrmMaintenanceWizard* frmMaintenanceWizard;
