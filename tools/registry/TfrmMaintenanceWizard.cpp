// The wizard window in one piece: its pages and the steps of Next and Back between them belong
// together, as each step reads and sets the controls of the pages it leaves and enters (the file
// names, the menu choice, the message page, the buttons). The grids and the file dialogs, which the
// steps only use, are pieces of their own (TWizardGrids, TWizardFilePicker).
#include "tools/registry/TfrmMaintenanceWizard.h"

#include "Common/TApplicationManager.h"
#include "Common/TLogger.h"
#include "Common/TSecrets.h"
#include "Common/TSettingsStore.h"
#include "platform/Folders.h"
#include "platform/TIniFile.h"
#include "platform/TLanguageManager.h"
#include "platform/TQtTranslation.h"
#include "registrydb/RegistryTypes.h"
#include "tools/registry/MaintenanceTexts.h"
#include "tools/registry/TBackupManager.h"
#include "tools/registry/TWizardGrids.h"
#include "tools/registry/TWizardModulesGrid.h"
#include "tools/registry/TdmExportImport.h"
#include "tools/registry/TdmMigration.h"
#include "tools/registry/TdmRegistryAccess.h"
#include "tools/registry/TdmWizardImportLog.h"
#include "widgets/TGridColumnChooser.h"
#include "widgets/TGridColumnWidths.h"
#include "widgets/TGroupedTreeView.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

// Starts null.
TfrmMaintenanceWizard* frmMaintenanceWizard = nullptr;
// Default-constructed, so it stays empty unless assigned; the constructor hands it to m_Picker.
std::function<QString(const TFileDialogRequest&)> TfrmMaintenanceWizard::FileDialogHook;

namespace
{
// Used for the log lines FormCreate writes.
const char* const Sender = "FormCreate (TfrmMaintenanceWizard)";
// The index is both the radio button's id and the menu item; actNextExecute's cases 0 to 4 and
// RestoreItem depend on this order.
const char* const MenuConstants[] = {"MigrationFromOldDatabse", "ExportData", "ImportData", "BackupData",
                                     "RestoreData"};
// Restore is the last item; UpdateMenuItems enables or disables only the items before it.
constexpr int RestoreItem = 4;
constexpr int EnglishLanguage = 1033;
constexpr int HungarianLanguage = 1038;
} // namespace

TfrmMaintenanceWizard::TfrmMaintenanceWizard(const TApplicationManager& applicationManager)
    : m_ApplicationManager(applicationManager), m_Picker(this, FileDialogHook, [this] { return m_SettingsStore.get(); })
{
    // The grids' column chooser is the widgets' own text; the window registers it before it sets the
    // language, as the tool's texts are, so the registry's readers need no widget library.
    TGridColumnChooser::RegisterTexts();
    setObjectName("frmMaintenanceWizard");
    setWindowTitle(QString(MaintenanceTexts::ProgramName) + " (" + m_ApplicationManager.Full() + ")");
    resize(ClientWidth, ClientHeight);

    imgLogo = new QLabel(MaintenanceTexts::ProgramName, this);
    imgLogo->setObjectName("imgLogo");
    QFont logoFont = imgLogo->font();
    logoFont.setPointSizeF(logoFont.pointSizeF() * 2);
    logoFont.setBold(true);
    imgLogo->setFont(logoFont);

    lgOperations = new QStackedWidget(this);
    lgOperations->setObjectName("lgOperations");

    actBack = new QAction(this);
    actBack->setObjectName("actBack");
    // Back starts disabled because the first page shown is the main menu.
    actBack->setEnabled(false);
    connect(actBack, &QAction::triggered, this, [this] { actBackExecute(); });
    actNext = new QAction(this);
    actNext->setObjectName("actNext");
    connect(actNext, &QAction::triggered, this, [this] { actNextExecute(); });

    btnBack = new QPushButton(this);
    btnBack->setObjectName("btnBack");
    btnNext = new QPushButton(this);
    btnNext->setObjectName("btnNext");
    // The buttons follow their actions' text and state.
    for (const auto& pair : {std::pair{btnBack, actBack}, std::pair{btnNext, actNext}})
    {
        QPushButton* button = pair.first;
        QAction* action = pair.second;
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        // changed fires only on later updates to the action, so the button also copies the
        // action's state once, right after the connection is made.
        connect(action, &QAction::changed, button, [button, action] {
            button->setText(action->text());
            button->setEnabled(action->isEnabled());
        });
        button->setEnabled(action->isEnabled());
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(imgLogo);
    layout->addWidget(lgOperations, 1);
    layout->addLayout(buttons);

    // Ctrl+0 switches between the two built-in languages at any time.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), this);
    connect(shortcut, &QShortcut::activated, this, [this] { SwitchLanguage(); });

    // The pages must exist before FormCreate, because LocalizeCaptions walks m_Captions and
    // m_Grids and SetPage needs the stacked pages.
    CreatePages();
    FormCreate();
}

TfrmMaintenanceWizard::~TfrmMaintenanceWizard() = default;

TWizardModulesGrid* TfrmMaintenanceWizard::ModulesGrid() const
{
    // m_Grids is created in CreatePages, which the constructor runs before anything calls this.
    return m_Grids->ModulesGrid();
}

// Either text may be null and is then left out. The captions are stored as language constants, and
// their text is set only by LocalizeCaptions. The new page's index is the number of pages added
// before it.
QWidget* TfrmMaintenanceWizard::AddPage(const char* label, const char* hint, QWidget* content)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    if (label)
    {
        auto* title = new QLabel(page);
        QFont font = title->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.4);
        title->setFont(font);
        layout->addWidget(title);
        m_Captions.append({title, label});
    }
    if (hint)
    {
        auto* text = new QLabel(page);
        text->setWordWrap(true);
        layout->addWidget(text);
        m_Captions.append({text, hint});
    }
    if (content)
        layout->addWidget(content, 1);
    // The pg constants assume exactly the order in which CreatePages adds pages.
    lgOperations->addWidget(page);
    return page;
}

void TfrmMaintenanceWizard::CreatePages()
{
    // 0: main menu
    auto* menu = new QWidget;
    auto* menuLayout = new QVBoxLayout(menu);
    rgMainMenu = new QButtonGroup(this);
    rgMainMenu->setObjectName("rgMainMenu");
    // Five is the number of MenuConstants; checkedId later returns the same id that addButton
    // gives here.
    for (int item = 0; item < 5; ++item)
    {
        auto* radio = new QRadioButton(menu);
        radio->setObjectName(QString("rgMainMenuItem%1").arg(item));
        rgMainMenu->addButton(radio, item);
        menuLayout->addWidget(radio);
        m_Captions.append({radio, MenuConstants[item]});
    }
    // One item is always checked, so Next on the menu always has a choice to act on.
    rgMainMenu->button(0)->setChecked(true);
    menuLayout->addStretch(1);
    AddPage("MainMenuQuestion", nullptr, menu);

    // A file name line with its picker button.
    auto fileLine = [this](QLineEdit* edit, QComboBox* combo, const std::function<void()>& pick) {
        auto* box = new QWidget;
        auto* line = new QHBoxLayout(box);
        auto* caption = new QLabel(box);
        m_Captions.append({caption, "FileNameCaption"});
        line->addWidget(caption);
        // The cast gives both branches of the ternary the same type.
        QWidget* field = edit ? static_cast<QWidget*>(edit) : combo;
        // The caption names the field, also for screen readers.
        caption->setBuddy(field);
        line->addWidget(field, 1);
        auto* button = new QPushButton(box);
        // The button's name is made from the field's name, so the field must be named before
        // fileLine is called, as it is on both paths that use it.
        button->setObjectName(QString("btnSelect") + (edit ? edit->objectName() : combo->objectName()));
        m_Captions.append({button, "SelectButton"});
        connect(button, &QPushButton::clicked, this, pick);
        line->addWidget(button);
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(box);
        layout->addStretch(1);
        return page;
    };

    // 1: migration file
    lcMigrationFileName = new QComboBox;
    lcMigrationFileName->setObjectName("lcMigrationFileName");
    lcMigrationFileName->setEditable(true);
    // Typed text is not added to the list of tips.
    lcMigrationFileName->setInsertPolicy(QComboBox::NoInsert);
    AddPage("SelectFileLabel", "SelectFileHint", fileLine(nullptr, lcMigrationFileName, [this] {
                const QString file = m_Picker.PickFile(false, "OldModuleManagerFile",
                                                       "*.modules *.modules2 *.modules3 *.mmd", QString(), "modules2");
                // A cancelled dialog returns an empty name and leaves the typed text as it is.
                if (!file.isEmpty())
                    lcMigrationFileName->setEditText(file);
            }));

    // 2: module type
    lcMigrationModuleType = new QComboBox;
    lcMigrationModuleType->setObjectName("lcMigrationModuleType");
    auto* typeBox = new QWidget;
    auto* typeLine = new QHBoxLayout(typeBox);
    auto* typeCaption = new QLabel(typeBox);
    m_Captions.append({typeCaption, "ModuleTypeCaption"});
    typeLine->addWidget(typeCaption);
    typeLine->addWidget(lcMigrationModuleType, 1);
    auto* typePage = new QWidget;
    auto* typeLayout = new QVBoxLayout(typePage);
    typeLayout->addWidget(typeBox);
    typeLayout->addStretch(1);
    AddPage("ModuleTypeLabel", "ModuleTypeHint", typePage);

    // 3 servers, 4 modules, 5 log: the grids, bound to the data modules.
    m_Grids = new TWizardGrids(this);
    AddPage("ServersLabel", "ServersHint", m_Grids->Servers());
    AddPage("ModulesLabel", "ModulesHint", m_Grids->ModulesPage());
    AddPage("ImportLabel", "ImportHint", m_Grids->ImportLog());

    // 6: message
    auto* messagePage = new QWidget;
    auto* messageLayout = new QVBoxLayout(messagePage);
    lblMessageHeading = new QLabel(messagePage);
    lblMessageHeading->setObjectName("lblMessageHeading");
    QFont headingFont = lblMessageHeading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.4);
    lblMessageHeading->setFont(headingFont);
    lblMessage = new QLabel(messagePage);
    lblMessage->setObjectName("lblMessage");
    lblMessage->setWordWrap(true);
    messageLayout->addWidget(lblMessageHeading);
    messageLayout->addWidget(lblMessage);
    messageLayout->addStretch(1);
    // This page is not added through AddPage, so its labels are not in m_Captions;
    // LocalizeCaptions translates them through their properties.
    lgOperations->addWidget(messagePage);

    // 7 to 10: the file names of export, import, backup and restore
    struct TFilePage
    {
        QLineEdit** edit;
        const char* name;
        const char* hint;
        bool save;
        const char* filterConstant;
        const char* extension;
    };
    const TFilePage filePages[] = {
        {&teExportFileName, "teExportFileName", "PortableFileHint", true, "BackupFiles", ".mm3ex"},
        {&teLoadFileName, "teLoadFileName", "PortableFileHint", false, "BackupFiles", ".mm3ex"},
        {&teBacupFileName, "teBacupFileName", "BackupFileHint", true, "DatabaseBackupFiles", ".mm3back"},
        {&teRestoreFileName, "teRestoreFileName", "RestoreFileHint", false, "DatabaseBackupFiles", ".mm3back"},
    };
    for (const TFilePage& page : filePages)
    {
        // Writes through the member pointer, so teExportFileName and the other edits are set by
        // this loop.
        QLineEdit* edit = *page.edit = new QLineEdit;
        edit->setObjectName(page.name);
        // The lambda keeps a copy, because page refers to an element of filePages, which ends with
        // CreatePages.
        const TFilePage copy = page;
        AddPage("FileNameLabel", page.hint, fileLine(edit, nullptr, [this, edit, copy] {
                    // The save dialogs offer a dated name; the open dialogs start empty.
                    m_Picker.PickInto(edit, copy.save, copy.filterConstant, copy.extension, copy.save);
                }));
    }
}

void TfrmMaintenanceWizard::FormCreate()
{
    // The shared settings file is read here, before the settings store that also uses it exists.
    const QString commonFileName = m_ApplicationManager.CommonSettingsFileName(".common");
    TLanguageManager& languages = TLanguageManager::Instance();
    // The built-in language is made active first, so the texts always have one even when scanning
    // or the stored choice fails.
    languages.SetActiveLanguage(MaintenanceTexts::BuiltInLanguageId);
    languages.ScanFolder(Folders::ProgramDir() + "/Localization", MaintenanceTexts::ProgramName);
    const int language = TIniFile(commonFileName, false).ReadInteger("UI", "Language", TSettingsStore::DefaultLanguage);
    // On failure the built-in language set above stays active.
    if (!languages.SetActiveLanguage(language))
        LogLine(ltWarning, Sender,
                QString("Language %1 has no language file; the built-in texts are shown").arg(language));
    TQtTranslation::ApplyActiveLanguage();

    // Created after the language is set; until now the picker's lambda would have returned null.
    m_SettingsStore = std::make_unique<TSettingsStore>(
        commonFileName, m_ApplicationManager.UserSettingsFileName(".local"), m_ApplicationManager);
    m_SettingsStore->Init();
    LocalizeCaptions();
    SetPage(pgMainMenu);
}

void TfrmMaintenanceWizard::LocalizeCaptions()
{
    actBack->setText(LangText("Back"));
    // The finish property keeps the Finish caption through a language switch on pages other than
    // the import log.
    SetNextCaption(lgOperations->currentIndex() == pgImportLog || actNext->property("finish").toBool() ? "Finish"
                                                                                                       : "Next");
    for (const auto& [widget, constant] : m_Captions)
    {
        // Radio buttons and push buttons both take the QAbstractButton branch; a widget of any
        // other type keeps its text.
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(LangText(constant));
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(LangText(constant));
    }
    // The properties are invalid until the first message, so an empty message page is left alone;
    // the detail is appended untranslated.
    if (lblMessage && lblMessage->property("constant").isValid())
    {
        lblMessageHeading->setText(LangText(lblMessageHeading->property("constant").toString()));
        lblMessage->setText(LangText(lblMessage->property("constant").toString()) +
                            lblMessage->property("detail").toString());
    }
    m_Grids->Localize();
}

void TfrmMaintenanceWizard::SwitchLanguage()
{
    TLanguageManager& languages = TLanguageManager::Instance();
    // From Hungarian the toggle goes to English; from any other language it goes to Hungarian.
    const int language = languages.ActiveLanguage() == HungarianLanguage ? EnglishLanguage : HungarianLanguage;
    if (!languages.SetActiveLanguage(language))
        LogLine(ltWarning, "FormShortCut (TfrmMaintenanceWizard)",
                QString("Language %1 has no language file").arg(language));
    TQtTranslation::ApplyActiveLanguage();
    LocalizeCaptions();
}

void TfrmMaintenanceWizard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // FormShow runs only on the first show, not when the window is shown again.
    if (!m_Shown)
    {
        m_Shown = true;
        FormShow();
    }
}

void TfrmMaintenanceWizard::FormShow()
{
    UpdateMenuItems();
    // A null dmRegistryAccess counts as available, as in UpdateMenuItems.
    if (dmRegistryAccess && !dmRegistryAccess->DatabaseIsAvailable())
    {
        // Only Restore can bring a registry back: Back leads to the menu that offers it.
        ShowErrorMessage("DatabaseNotFound");
        // Overwrites what ShowErrorMessage saved, so Back leads to the menu with Back disabled and
        // Next enabled.
        m_BeforeErrorParameters = {false, true, pgMainMenu};
        // Restore is preselected because it stays enabled while the other items are disabled.
        rgMainMenu->button(RestoreItem)->setChecked(true);
    }
}

void TfrmMaintenanceWizard::UpdateMenuItems()
{
    const bool available = !dmRegistryAccess || dmRegistryAccess->DatabaseIsAvailable();
    for (int item = 0; item < RestoreItem; ++item)
        rgMainMenu->button(item)->setEnabled(available);
}

void TfrmMaintenanceWizard::closeEvent(QCloseEvent* event)
{
    if (m_Busy)
    {
        // Closes once the running import or restore has ended.
        m_CloseRequested = true;
        event->ignore();
        return;
    }
    // Once the store is gone, the picker's lambda returns null.
    m_SettingsStore.reset();
    event->accept();
}

void TfrmMaintenanceWizard::SetPage(int page)
{
    lgOperations->setCurrentIndex(page);
}

void TfrmMaintenanceWizard::ShowErrorMessage(const QString& constant, const QString& detail)
{
    // The state of the page being left is saved, so that Back from the error returns to it.
    m_BeforeErrorParameters = {actBack->isEnabled(), actNext->isEnabled(), lgOperations->currentIndex()};
    // The constants are kept as properties so a language switch can translate the message again.
    lblMessageHeading->setProperty("constant", "Error");
    lblMessage->setProperty("constant", constant);
    // A newline is added only when there is a detail, so a message without one ends without a
    // blank line.
    lblMessage->setProperty("detail", detail.isEmpty() ? QString() : "\n" + detail);
    lblMessageHeading->setText(LangText("Error"));
    lblMessage->setText(LangText(constant) + lblMessage->property("detail").toString());
    actBack->setEnabled(true);
    actNext->setEnabled(false);
    SetPage(pgMessage);
}

void TfrmMaintenanceWizard::ShowInformationMessage(const QString& constant, bool back, int page, bool next)
{
    // The caller names the return state instead of the current page; Back stays disabled and Next
    // leads to the main menu.
    m_BeforeErrorParameters = {back, next, page};
    lblMessageHeading->setProperty("constant", "Information");
    lblMessage->setProperty("constant", constant);
    lblMessage->setProperty("detail", QString());
    lblMessageHeading->setText(LangText("Information"));
    lblMessage->setText(LangText(constant));
    actBack->setEnabled(false);
    actNext->setEnabled(true);
    SetPage(pgMessage);
}

void TfrmMaintenanceWizard::RestoreBeforeErrorPage()
{
    actBack->setEnabled(m_BeforeErrorParameters.BackEnabled);
    actNext->setEnabled(m_BeforeErrorParameters.NextEnabled);
    SetPage(m_BeforeErrorParameters.Index);
}

void TfrmMaintenanceWizard::SetNextCaption(const char* constant)
{
    // LocalizeCaptions reads this property to keep Finish after a language switch.
    actNext->setProperty("finish", QString(constant) == "Finish");
    actNext->setText(LangText(constant));
}

void TfrmMaintenanceWizard::ShowMainMenu()
{
    SetPage(pgMainMenu);
    // The old migration file name is dropped, so the next migration starts empty.
    lcMigrationFileName->setEditText(QString());
    actBack->setEnabled(false);
    actNext->setEnabled(true);
    SetNextCaption("Next");
    // A restore may have changed whether the registry exists.
    UpdateMenuItems();
}

void TfrmMaintenanceWizard::FillFileTips()
{
    // The typed text is kept across clear(), which would otherwise drop it.
    const QString text = lcMigrationFileName->currentText();
    lcMigrationFileName->clear();
    if (dmMigration)
    {
        // Init refills the tips; with a null dmMigration the list is left empty.
        dmMigration->Init();
        TMemData& tips = dmMigration->mdFileNameTips;
        for (int row = 0; row < tips.RecordCount(); ++row)
            lcMigrationFileName->addItem(tips.ViewText(row, 0));
    }
    lcMigrationFileName->setEditText(text);
}

void TfrmMaintenanceWizard::FillModuleTypes()
{
    lcMigrationModuleType->clear();
    TMemData& types = dmRegistryAccess->tblModuleType;
    for (int row = 0; row < types.RecordCount(); ++row)
        lcMigrationModuleType->addItem(types.ViewText(row, types.FieldByName("NAME").Index()),
                                       types.ViewText(row, types.FieldByName("UID").Index()));
    lcMigrationModuleType->setCurrentIndex(lcMigrationModuleType->findData(dmMigration->ModuleType()));
}

void TfrmMaintenanceWizard::ApplyModuleType()
{
    const QString moduleType = lcMigrationModuleType->currentData().toString();
    dmMigration->SetModuleType(moduleType);
    // The modules grid may be null, and then only dmMigration takes the type.
    if (TWizardModulesGrid* modules = m_Grids->ModulesGrid())
    {
        modules->ApplyModuleType(moduleType);
        // The servers may have been renamed on their page.
        modules->Regroup();
    }
}

void TfrmMaintenanceWizard::LoadMigrationFile()
{
    const QString fileName = lcMigrationFileName->currentText().trimmed();
    if (fileName.isEmpty())
        return ShowErrorMessage("FileRquired");
    if (!QFileInfo(fileName).isFile())
        return ShowErrorMessage("FileNotFound");
    // Reconnecting refreshes tblModuleType, which FillModuleTypes reads right after.
    dmRegistryAccess->Init();
    if (!dmRegistryAccess->IsConnected())
        return ShowErrorMessage("ConnectionError");
    QString message;
    // The loader's message is shown under the FileNotFound text.
    if (!dmMigration->LoadFile(fileName, nullptr, &message))
        return ShowErrorMessage("FileNotFound", message);
    FillModuleTypes();
    SetPage(pgModuleType);
}

// Runs an import or a restore: the window repaints meanwhile, but Next and closing wait for the end.
void TfrmMaintenanceWizard::RunExclusive(const std::function<void()>& work)
{
    // m_Busy blocks Next, Back and closing; the import log page is shown and painted before the
    // work starts, so the log stays visible while it fills.
    m_Busy = true;
    actBack->setEnabled(false);
    SetPage(pgImportLog);
    repaint();
    try
    {
        // Only std::exception is caught and logged, and in that case m_Busy is cleared after it.
        work();
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, "actNextExecute (TfrmMaintenanceWizard)", QString::fromUtf8(e.what()));
    }
    m_Busy = false;
    if (m_CloseRequested)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TfrmMaintenanceWizard::actNextExecute()
{
    LogLine(ltDebug, "actNextExecute (TfrmMaintenanceWizard)", "Execute..");
    if (m_Busy)
        return;
    // A pending grid edit is posted first.
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    switch (lgOperations->currentIndex())
    {
    case pgMainMenu:
        switch (rgMainMenu->checkedId())
        {
        case 0:
            FillFileTips();
            lcMigrationFileName->setEditText(QString());
            lcMigrationFileName->lineEdit()->setPlaceholderText(LangText("SelectFileFromList"));
            actBack->setEnabled(true);
            SetPage(pgMigrationFile);
            break;
        case 1:
            actBack->setEnabled(true);
            // A dated default name in the last work folder.
            teExportFileName->setText(
                QDir::cleanPath(m_Picker.WorkFolder() + "/" + TWizardFilePicker::Stamp() + "_backup.mm3ex"));
            SetPage(pgExportFile);
            break;
        case 2:
            actBack->setEnabled(true);
            teLoadFileName->clear();
            SetPage(pgImportFile);
            break;
        case 3:
            actBack->setEnabled(true);
            teBacupFileName->setText(
                QDir::cleanPath(m_Picker.WorkFolder() + "/" + TWizardFilePicker::Stamp() + "_backup.mm3back"));
            SetPage(pgBackupFile);
            break;
        case RestoreItem:
            actBack->setEnabled(true);
            teRestoreFileName->clear();
            SetPage(pgRestoreFile);
            break;
        default:
            break;
        }
        break;
    case pgMigrationFile:
        LoadMigrationFile();
        break;
    case pgModuleType:
        // With no servers the servers page is skipped, so the module type is applied here instead
        // of on that page's step.
        SetPage(dmMigration->mdServers.IsEmpty() ? pgModules : pgServers);
        if (dmMigration->mdServers.IsEmpty())
            ApplyModuleType();
        m_Grids->Servers()->resizeColumnsToContents();
        break;
    case pgServers:
        SetPage(pgModules);
        ApplyModuleType();
        GridColumnWidths::ApplyBestFit(m_Grids->Modules());
        break;
    case pgModules:
        // Back stays disabled from RunExclusive, so only Finish, which leads to the menu, remains.
        RunExclusive([] { dmMigration->Import(); });
        SetNextCaption("Finish");
        break;
    case pgImportLog:
    case pgMessage:
        ShowMainMenu();
        break;
    case pgExportFile: {
        const QString fileName = teExportFileName->text().trimmed();
        // The folder is remembered even when the export fails; an empty name shows ExportFailed
        // without trying.
        m_Picker.SetWorkFolderOf(fileName);
        SetNextCaption("Finish");
        if (!fileName.isEmpty() && dmExportImport->ExportToFile(fileName))
            ShowInformationMessage("ExportSuccessful", false, pgMainMenu, true);
        else
            ShowErrorMessage("ExportFailed");
        break;
    }
    case pgImportFile: {
        const QString fileName = teLoadFileName->text().trimmed();
        // The import's result is ignored, because the log page shows what was added and skipped;
        // the capture by reference is valid because the work runs to its end inside RunExclusive.
        RunExclusive([&] { (void)dmExportImport->ImportFromFile(fileName); });
        m_Picker.SetWorkFolderOf(fileName);
        SetNextCaption("Finish");
        break;
    }
    case pgBackupFile: {
        const QString fileName = teBacupFileName->text().trimmed();
        m_Picker.SetWorkFolderOf(fileName);
        SetNextCaption("Finish");
        // The backup is taken of the registry file in the user's common data folder, using the
        // archive password from TSecrets.
        TBackupManager backup(m_ApplicationManager.UserCommonDataPath() + "/" + Registry::FileName,
                              TSecrets::ArchivePassword());
        if (!fileName.isEmpty() && backup.CreateBackup(fileName))
            ShowInformationMessage("BackupSuccessful", false, pgMainMenu, true);
        else
            ShowErrorMessage("BackupFailed");
        break;
    }
    case pgRestoreFile: {
        const QString fileName = teRestoreFileName->text().trimmed();
        // Stays rrFailed if the work throws before RestoreBackup returns, which shows
        // RestoreFailed.
        int code = TBackupManager::rrFailed;
        RunExclusive([&] {
            TBackupManager backup(m_ApplicationManager.UserCommonDataPath() + "/" + Registry::FileName,
                                  TSecrets::ArchivePassword());
            m_Picker.SetWorkFolderOf(fileName);
            // The file is closed before the restore replaces it, then availability is checked
            // again and the registry reconnected.
            dmRegistryAccess->Disconnect();
            code = backup.RestoreBackup(fileName);
            // A restore may have brought back a missing registry.
            dmRegistryAccess->CheckDatabaseAvailable();
            dmRegistryAccess->Connect();
        });
        SetNextCaption("Finish");
        switch (code)
        {
        case TBackupManager::rrDone:
            ShowInformationMessage("RestoreSuccessful", false, pgMainMenu, true);
            break;
        case TBackupManager::rrInUse:
            ShowInformationMessage("RestoreFailedUsedFile", false, pgMainMenu, true);
            break;
        case TBackupManager::rrFileNotFound:
            ShowInformationMessage("RestoreFailedFileNotFound", false, pgMainMenu, true);
            break;
        default:
            ShowErrorMessage("RestoreFailed");
            break;
        }
        // Menu items follow whether the registry exists after the restore.
        UpdateMenuItems();
        break;
    }
    default:
        break;
    }
}

void TfrmMaintenanceWizard::actBackExecute()
{
    LogLine(ltDebug, "actBackExecute (TfrmMaintenanceWizard)", "Execute..");
    if (m_Busy)
        return;
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    switch (lgOperations->currentIndex())
    {
    case pgMigrationFile:
    case pgExportFile:
    case pgImportFile:
    case pgBackupFile:
    case pgRestoreFile:
        ShowMainMenu();
        break;
    case pgModuleType:
        FillFileTips();
        SetPage(pgMigrationFile);
        break;
    case pgServers:
        // Going back reloads the file, which reconnects and lands on the module type page rather
        // than the file page.
        LoadMigrationFile();
        break;
    case pgModules:
        SetPage(pgServers);
        break;
    case pgMessage:
        // Returns to the page and button states saved when the message was shown.
        RestoreBeforeErrorPage();
        break;
    default:
        break;
    }
}
