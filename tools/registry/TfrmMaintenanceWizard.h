#pragma once

#include "tools/registry/TWizardFilePicker.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class TApplicationManager;
class TSettingsStore;
class TWizardGrids;
class TWizardModulesGrid;

// The tool's only window: a logo, a stack of eleven pages without tabs, and Back and Next. The first
// page chooses one of five operations (migrate an older registry file, export, import, back up,
// restore); each ends on the message page or on the import-log page. Creating it sets up the
// languages (built-in texts, the tool's ".lng" files, the language of the ".common" file, and Qt's
// own texts in that language) and reads the settings store, which lives as long as the window is
// open. It works with the data modules dmRegistryAccess, dmMigration, dmExportImport and
// dmWizardImportLog, made before it.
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
    TWizardModulesGrid* ModulesGrid() const;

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
    void SwitchLanguage();
    void UpdateMenuItems();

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
    TWizardFilePicker m_Picker;
    TWizardGrids* m_Grids = nullptr; // the servers, modules and import-log grids with their popup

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
    QList<std::pair<QWidget*, const char*>> m_Captions; // widgets whose text is a constant's
};

extern TfrmMaintenanceWizard* frmMaintenanceWizard;
