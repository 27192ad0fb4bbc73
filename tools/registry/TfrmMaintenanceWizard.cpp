#include "tools/registry/TfrmMaintenanceWizard.h"

#include "Common/TApplicationManager.h"
#include "Common/TLogger.h"
#include "Common/TSecrets.h"
#include "Common/TSettingsStore.h"
#include "platform/Folders.h"
#include "platform/TIniFile.h"
#include "platform/TLanguageManager.h"
#include "platform/TMemDataModel.h"
#include "registrydb/RegistryTypes.h"
#include "tools/registry/MaintenanceTexts.h"
#include "tools/registry/TBackupManager.h"
#include "tools/registry/TWizardGrid.h"
#include "tools/registry/TWizardModulesGrid.h"
#include "tools/registry/TdmExportImport.h"
#include "tools/registry/TdmImportLog.h"
#include "tools/registry/TdmMigration.h"
#include "tools/registry/TdmRegistryAccess.h"
#include "widgets/TGridColumnChooser.h"
#include "widgets/TGridColumnWidths.h"
#include "widgets/TGridEmptyText.h"
#include "widgets/TGroupedTreeView.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

TfrmMaintenanceWizard* frmMaintenanceWizard = nullptr;
std::function<QString(const TFileDialogRequest&)> TfrmMaintenanceWizard::FileDialogHook;

namespace
{
const char* const Sender = "FormCreate (TfrmMaintenanceWizard)";
const char* const MenuConstants[] = {"MigrationFromOldDatabse", "ExportData", "ImportData", "BackupData",
                                     "RestoreData"};
constexpr int RestoreItem = 4;
constexpr int EnglishLanguage = 1033;
constexpr int HungarianLanguage = 1038;

const QColor EditableColor(0xFF, 0xF6, 0xCE);
const QColor ExistingTextColor(0x80, 0x80, 0x80);
const QColor LogColors[] = {QColor(0xC1, 0xF0, 0xC8), QColor(0xFF, 0xB3, 0xB3), QColor(0xFF, 0xF6, 0xCE),
                            QColor(0xC1, 0xF0, 0xC8)};

QString Stamp()
{
    return QDateTime::currentDateTime().toString("yyyyMMdd_hhmmss");
}

bool RowFlag(TMemData& table, int row, const char* field)
{
    const TMemField* found = table.FindField(field);
    return found && table.ViewValue(row, found->Index()).toBool();
}
} // namespace

TfrmMaintenanceWizard::TfrmMaintenanceWizard(const TApplicationManager& applicationManager)
    : m_ApplicationManager(applicationManager)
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
    for (const auto& [button, action] : {std::pair{btnBack, actBack}, std::pair{btnNext, actNext}})
    {
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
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

    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), this);
    connect(shortcut, &QShortcut::activated, this, [this] { SwitchLanguage(); });

    CreatePages();
    FormCreate();
}

TfrmMaintenanceWizard::~TfrmMaintenanceWizard() = default;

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
    for (int item = 0; item < 5; ++item)
    {
        auto* radio = new QRadioButton(menu);
        radio->setObjectName(QString("rgMainMenuItem%1").arg(item));
        rgMainMenu->addButton(radio, item);
        menuLayout->addWidget(radio);
        m_Captions.append({radio, MenuConstants[item]});
    }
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
        QWidget* field = edit ? static_cast<QWidget*>(edit) : combo;
        // The caption names the field, also for screen readers.
        caption->setBuddy(field);
        line->addWidget(field, 1);
        auto* button = new QPushButton(box);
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
    lcMigrationFileName->setInsertPolicy(QComboBox::NoInsert);
    AddPage("SelectFileLabel", "SelectFileHint", fileLine(nullptr, lcMigrationFileName, [this] {
                const QString file = PickFile(false, "OldModuleManagerFile", "*.modules *.modules2 *.modules3 *.mmd",
                                              QString(), "modules2");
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

    // 3 servers, 4 modules, 5 log: the grids are bound to the data modules below.
    grdServers = new QTableView;
    grdServers->setObjectName("grdServers");
    AddPage("ServersLabel", "ServersHint", grdServers);
    // The modules grid comes with the migration's data module (CreateGrids).
    auto* modulesPage = new QWidget;
    modulesPage->setObjectName("pgModules");
    auto* modulesLayout = new QVBoxLayout(modulesPage);
    modulesLayout->setContentsMargins(0, 0, 0, 0);
    lblImportCount = new QLabel(modulesPage);
    lblImportCount->setObjectName("lblImportCount");
    modulesLayout->addWidget(lblImportCount);
    AddPage("ModulesLabel", "ModulesHint", modulesPage);
    grdImportLog = new QTableView;
    grdImportLog->setObjectName("grdImportLog");
    AddPage("ImportLabel", "ImportHint", grdImportLog);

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
        QLineEdit* edit = *page.edit = new QLineEdit;
        edit->setObjectName(page.name);
        const TFilePage copy = page;
        AddPage("FileNameLabel", page.hint, fileLine(edit, nullptr, [this, edit, copy] {
                    // The save dialogs offer a dated name; the open dialogs start empty.
                    PickInto(edit, copy.save, copy.filterConstant, copy.extension, copy.save);
                }));
    }

    // The popup of the grids
    ppmGridActions = new QMenu(this);
    ppmGridActions->setObjectName("ppmGridActions");
    actApplyBestFit = ppmGridActions->addAction(QString());
    actApplyBestFit->setObjectName("actApplyBestFit");
    actColumnAutoWidth = ppmGridActions->addAction(QString());
    actColumnAutoWidth->setObjectName("actColumnAutoWidth");
    actColumnAutoWidth->setCheckable(true);
    actSelectAll = ppmGridActions->addAction(QString());
    actSelectAll->setObjectName("actSelectAll");
    actDeselectAll = ppmGridActions->addAction(QString());
    actDeselectAll->setObjectName("actDeselectAll");
    actColumnChooser = ppmGridActions->addAction(QString());
    actColumnChooser->setObjectName("actColumnChooser");
    connect(actApplyBestFit, &QAction::triggered, this, [this] { GridColumnWidths::ApplyBestFit(m_ActiveGridView); });
    connect(actColumnAutoWidth, &QAction::triggered, this,
            [this](bool on) { GridColumnWidths::SetAutoWidth(m_ActiveGridView, on); });
    connect(actColumnChooser, &QAction::triggered, this, [this] {
        if (TGridColumnChooser* chooser = TGridColumnChooser::Of(m_ActiveGridView))
            chooser->Open();
    });
    connect(actSelectAll, &QAction::triggered, this, [this] { SetAllImport(true); });
    connect(actDeselectAll, &QAction::triggered, this, [this] { SetAllImport(false); });

    CreateGrids();
}

QTableView* TfrmMaintenanceWizard::CreateGrid(QTableView* grid, TWizardGridModel* model)
{
    auto* sorted = new QSortFilterProxyModel(grid);
    sorted->setSourceModel(model);
    grid->setModel(sorted);
    grid->setItemDelegate(new TWizardDelegate(grid));
    grid->verticalHeader()->setVisible(grid == grdImportLog);
    AttachGridMenu(grid);
    return grid;
}

void TfrmMaintenanceWizard::AttachGridMenu(QAbstractItemView* grid)
{
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QAbstractItemView::customContextMenuRequested, this,
            [this, grid](const QPoint& position) { ShowGridMenu(grid, position); });
}

void TfrmMaintenanceWizard::CreateGrids()
{
    if (!dmMigration || !dmImportLog || !dmRegistryAccess)
        return;
    TdmMigration& migration = *dmMigration;

    // Servers: names and comments of servers the registry does not have yet can be edited.
    auto* servers = new TWizardGridModel(new TMemDataModel(&migration.mdServers, this), this);
    servers->SetLookup("PROTOCOL", [](const QVariant& value) {
        if (value.isNull() || !value.isValid())
            return QString();
        return value.toInt() == Registry::ProtocolYux       ? QString("YUX")
               : value.toInt() == Registry::ProtocolVornmon ? QString("VORNmon")
                                                            : QString();
    });
    servers->CanEdit = [&migration](int row, const QString& field) {
        return (field == "NAME" || field == "COMMENT") && !RowFlag(migration.mdServers, row, "EXISTING");
    };
    servers->Background = [&migration](int row, const QString& field) {
        return (field == "NAME" || field == "COMMENT") && !RowFlag(migration.mdServers, row, "EXISTING") ? EditableColor
                                                                                                         : QColor();
    };
    servers->Foreground = [&migration](int row, const QString&) {
        return RowFlag(migration.mdServers, row, "EXISTING") ? ExistingTextColor : QColor();
    };
    CreateGrid(grdServers, servers);
    for (const char* hidden : {"UID", "EXISTING", "PASSWORD"})
        grdServers->setColumnHidden(servers->Source()->ColumnOfField(hidden), true);
    grdServers->setSortingEnabled(true);
    grdServers->sortByColumn(servers->Source()->ColumnOfField("NAME"), Qt::AscendingOrder);
    auto* serverDelegate = static_cast<TWizardDelegate*>(grdServers->itemDelegate());
    serverDelegate->SetRefused("NAME", "'");
    serverDelegate->SetRefused("COMMENT", "'");

    // Modules: grouped under their servers, with the filter row; only new modules can be chosen or edited.
    auto* modulesPage = lgOperations->widget(pgModules)->findChild<QWidget*>("pgModules");
    m_ModulesGrid = new TWizardModulesGrid(migration, modulesPage);
    static_cast<QVBoxLayout*>(modulesPage->layout())->insertWidget(0, m_ModulesGrid, 1);
    grdModules = m_ModulesGrid->Grid();
    AttachGridMenu(grdModules);
    TWizardGridModel* modules = m_ModulesGrid->Model();
    connect(modules, &QAbstractItemModel::dataChanged, this, [this] { UpdateImportCount(); });
    connect(modules, &QAbstractItemModel::modelReset, this, [this] { UpdateImportCount(); });
    connect(modules, &QAbstractItemModel::rowsInserted, this, [this] { UpdateImportCount(); });
    connect(modules, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateImportCount(); });

    // Import log: read-only, whole rows, coloured by type.
    TdmImportLog& importLog = *dmImportLog;
    auto* log = new TWizardGridModel(new TMemDataModel(&importLog.mdImportLog, this), this);
    log->SetLookup("TYPE", [&importLog](const QVariant& value) {
        const int type = value.toInt();
        return type >= 0 && type < importLog.mdImportLogTypes.RecordCount()
                   ? importLog.mdImportLogTypes.ViewText(type, 1)
                   : value.toString();
    });
    log->Background = [&importLog](int row, const QString&) {
        const int type =
            importLog.mdImportLog.ViewValue(row, importLog.mdImportLog.FieldByName("TYPE").Index()).toInt();
        return type >= 0 && type < 4 ? LogColors[type] : QColor();
    };
    CreateGrid(grdImportLog, log);
    grdImportLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdImportLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdImportLog->horizontalHeader()->setStretchLastSection(true);
}

void TfrmMaintenanceWizard::FormCreate()
{
    const QString commonFileName = m_ApplicationManager.CommonSettingsFileName(".common");
    TLanguageManager& languages = TLanguageManager::Instance();
    languages.SetActiveLanguage(MaintenanceTexts::BuiltInLanguageId);
    languages.ScanFolder(Folders::ProgramDir() + "/Localization", MaintenanceTexts::ProgramName);
    const int language = TIniFile(commonFileName, false).ReadInteger("UI", "Language", TSettingsStore::DefaultLanguage);
    if (!languages.SetActiveLanguage(language))
        LogLine(ltWarning, Sender,
                QString("Language %1 has no language file; the built-in texts are shown").arg(language));

    m_SettingsStore = std::make_unique<TSettingsStore>(
        commonFileName, m_ApplicationManager.UserSettingsFileName(".local"), m_ApplicationManager);
    m_SettingsStore->Init();
    LocalizeCaptions();
    SetPage(pgMainMenu);
}

void TfrmMaintenanceWizard::LocalizeCaptions()
{
    actBack->setText(LangText("Back"));
    SetNextCaption(lgOperations->currentIndex() == pgImportLog || actNext->property("finish").toBool() ? "Finish"
                                                                                                       : "Next");
    for (const auto& [widget, constant] : m_Captions)
    {
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(LangText(constant));
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(LangText(constant));
    }
    if (lblMessage && lblMessage->property("constant").isValid())
    {
        lblMessageHeading->setText(LangText(lblMessageHeading->property("constant").toString()));
        lblMessage->setText(LangText(lblMessage->property("constant").toString()) +
                            lblMessage->property("detail").toString());
    }
    actApplyBestFit->setText(LangText("ApplyBestFit"));
    actColumnAutoWidth->setText(LangText("ColumnAutoWidth"));
    actSelectAll->setText(LangText("SelectAll"));
    actDeselectAll->setText(LangText("DeselectAll"));
    actColumnChooser->setText(LangText("ColumnChooser"));
    if (m_ModulesGrid)
        m_ModulesGrid->Localize();
    for (QTableView* grid : {grdServers, grdImportLog})
        TGridEmptyText::Of(grid)->SetText(LangText("NoDataToDisplayInfoText"));
    if (dmMigration)
    {
        struct TLabel
        {
            TMemData* table;
            const char* field;
            const char* constant;
        };
        const TLabel labels[] = {
            {&dmMigration->mdServers, "NAME", "ColumnName"},
            {&dmMigration->mdServers, "PROTOCOL", "ColumnProtocol"},
            {&dmMigration->mdServers, "ADDRESS", "ColumnAddress"},
            {&dmMigration->mdServers, "PORT", "ColumnPort"},
            {&dmMigration->mdServers, "COMMENT", "ColumnComment"},
            {&dmMigration->mdModules, "IMPORT", "ColumnImport"},
            {&dmMigration->mdModules, "NAME", "ColumnName"},
            {&dmMigration->mdModules, "UID_SERVER", "ColumnServer"},
            {&dmMigration->mdModules, "IDENTIFIER", "ColumnIdentifier"},
            {&dmMigration->mdModules, "USER_NAME", "ColumnUserName"},
            {&dmMigration->mdModules, "PASSWORD", "ColumnPassword"},
            {&dmMigration->mdModules, "COMMENT", "ColumnComment"},
            {&dmMigration->mdModules, "MAC_IDENTIFIER", "ColumnMac"},
        };
        for (const TLabel& label : labels)
            label.table->FieldByName(label.field).SetDisplayLabel(LangText(label.constant));
    }
    if (dmImportLog)
    {
        dmImportLog->Localize();
        dmImportLog->mdImportLog.FieldByName("TIMESTAMP").SetDisplayLabel(LangText("ColumnTimestamp"));
        dmImportLog->mdImportLog.FieldByName("INFORMATION").SetDisplayLabel(LangText("ColumnInformation"));
        dmImportLog->mdImportLog.FieldByName("TYPE").SetDisplayLabel(LangText("ColumnType"));
    }
    UpdateImportCount();
}

void TfrmMaintenanceWizard::SwitchLanguage()
{
    TLanguageManager& languages = TLanguageManager::Instance();
    const int language = languages.ActiveLanguage() == HungarianLanguage ? EnglishLanguage : HungarianLanguage;
    if (!languages.SetActiveLanguage(language))
        LogLine(ltWarning, "FormShortCut (TfrmMaintenanceWizard)",
                QString("Language %1 has no language file").arg(language));
    LocalizeCaptions();
}

void TfrmMaintenanceWizard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_Shown)
    {
        m_Shown = true;
        FormShow();
    }
}

void TfrmMaintenanceWizard::FormShow()
{
    UpdateMenuItems();
    if (dmRegistryAccess && !dmRegistryAccess->DatabaseIsAvailable())
    {
        // Only Restore can bring a registry back: Back leads to the menu that offers it.
        ShowErrorMessage("DatabaseNotFound");
        m_BeforeErrorParameters = {false, true, pgMainMenu};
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
    m_SettingsStore.reset();
    event->accept();
}

void TfrmMaintenanceWizard::SetPage(int page)
{
    lgOperations->setCurrentIndex(page);
}

void TfrmMaintenanceWizard::ShowErrorMessage(const QString& constant, const QString& detail)
{
    m_BeforeErrorParameters = {actBack->isEnabled(), actNext->isEnabled(), lgOperations->currentIndex()};
    lblMessageHeading->setProperty("constant", "Error");
    lblMessage->setProperty("constant", constant);
    lblMessage->setProperty("detail", detail.isEmpty() ? QString() : "\n" + detail);
    lblMessageHeading->setText(LangText("Error"));
    lblMessage->setText(LangText(constant) + lblMessage->property("detail").toString());
    actBack->setEnabled(true);
    actNext->setEnabled(false);
    SetPage(pgMessage);
}

void TfrmMaintenanceWizard::ShowInformationMessage(const QString& constant, bool back, int page, bool next)
{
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
    actNext->setProperty("finish", QString(constant) == "Finish");
    actNext->setText(LangText(constant));
}

void TfrmMaintenanceWizard::ShowMainMenu()
{
    SetPage(pgMainMenu);
    lcMigrationFileName->setEditText(QString());
    actBack->setEnabled(false);
    actNext->setEnabled(true);
    SetNextCaption("Next");
    UpdateMenuItems();
}

QString TfrmMaintenanceWizard::WorkFolder() const
{
    const QString folder = m_SettingsStore ? m_SettingsStore->WorkDirectory() : QString();
    return folder.isEmpty() ? Folders::ProgramDir() : folder;
}

void TfrmMaintenanceWizard::SetWorkFolderOf(const QString& fileName)
{
    if (m_SettingsStore && !fileName.isEmpty())
        m_SettingsStore->SetWorkDirectory(QFileInfo(fileName).absolutePath());
}

QString TfrmMaintenanceWizard::PickFile(bool save, const char* filterConstant, const QString& filterPattern,
                                        const QString& preset, const QString& suffix)
{
    TFileDialogRequest request;
    request.save = save;
    request.folder = WorkFolder();
    request.fileName = preset;
    request.filter = LangText(filterConstant) + " (" + filterPattern + ")";
    request.defaultSuffix = suffix;
    QString chosen;
    if (FileDialogHook)
        chosen = FileDialogHook(request);
    else
    {
        QFileDialog dialog(this, QString(), request.folder, request.filter);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.setDefaultSuffix(suffix);
        if (!preset.isEmpty())
            dialog.selectFile(preset);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first();
    }
    if (!chosen.isEmpty())
        SetWorkFolderOf(chosen);
    return chosen;
}

void TfrmMaintenanceWizard::PickInto(QLineEdit* edit, bool save, const char* filterConstant, const QString& extension,
                                     bool preset)
{
    QString chosen = PickFile(save, filterConstant, "*" + extension, preset ? Stamp() + "_backup" + extension : "",
                              extension.mid(1));
    if (chosen.isEmpty())
        return;
    if (!chosen.contains(extension))
        chosen += extension;
    edit->setText(chosen);
}

void TfrmMaintenanceWizard::FillFileTips()
{
    const QString text = lcMigrationFileName->currentText();
    lcMigrationFileName->clear();
    if (dmMigration)
    {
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
    if (m_ModulesGrid)
    {
        m_ModulesGrid->ApplyModuleType(moduleType);
        // The servers may have been renamed on their page.
        m_ModulesGrid->Regroup();
    }
}

void TfrmMaintenanceWizard::LoadMigrationFile()
{
    const QString fileName = lcMigrationFileName->currentText().trimmed();
    if (fileName.isEmpty())
        return ShowErrorMessage("FileRquired");
    if (!QFileInfo(fileName).isFile())
        return ShowErrorMessage("FileNotFound");
    dmRegistryAccess->Init();
    if (!dmRegistryAccess->IsConnected())
        return ShowErrorMessage("ConnectionError");
    QString error;
    if (!dmMigration->LoadFile(fileName, &error))
        return ShowErrorMessage("FileNotFound", error);
    FillModuleTypes();
    SetPage(pgModuleType);
}

void TfrmMaintenanceWizard::UpdateImportCount()
{
    if (!dmMigration || !lblImportCount)
        return;
    TMemData& modules = dmMigration->mdModules;
    const int column = modules.FieldByName("IMPORT").Index();
    int count = 0;
    for (int row = 0; row < modules.RecordCount(); ++row)
        count += modules.ViewValue(row, column).toBool() ? 1 : 0;
    lblImportCount->setText(LangText("ColumnImport") + ": " + QString::number(count));
}

void TfrmMaintenanceWizard::SetAllImport(bool value)
{
    TMemData& modules = dmMigration->mdModules;
    const TBookmark bookmark = modules.GetBookmark();
    for (modules.First(); !modules.Eof(); modules.Next())
    {
        if (value && !modules.FieldByName("IS_NEW").AsBoolean())
            continue;
        modules.Edit();
        modules.FieldByName("IMPORT").SetAsBoolean(value);
        modules.Post();
    }
    if (modules.BookmarkValid(bookmark))
        modules.GotoBookmark(bookmark);
    UpdateImportCount();
}

void TfrmMaintenanceWizard::ShowGridMenu(QAbstractItemView* grid, const QPoint& position)
{
    m_ActiveGridView = grid;
    actColumnAutoWidth->setChecked(GridColumnWidths::AutoWidth(grid));
    actSelectAll->setVisible(grid == grdModules);
    actDeselectAll->setVisible(grid == grdModules);
    ppmGridActions->popup(grid->viewport()->mapToGlobal(position));
}

// Runs an import or a restore: the window repaints meanwhile, but Next and closing wait for the end.
void TfrmMaintenanceWizard::RunExclusive(const std::function<void()>& work)
{
    m_Busy = true;
    actBack->setEnabled(false);
    SetPage(pgImportLog);
    repaint();
    try
    {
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
            teExportFileName->setText(QDir::cleanPath(WorkFolder() + "/" + Stamp() + "_backup.mm3ex"));
            SetPage(pgExportFile);
            break;
        case 2:
            actBack->setEnabled(true);
            teLoadFileName->clear();
            SetPage(pgImportFile);
            break;
        case 3:
            actBack->setEnabled(true);
            teBacupFileName->setText(QDir::cleanPath(WorkFolder() + "/" + Stamp() + "_backup.mm3back"));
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
        SetPage(dmMigration->mdServers.IsEmpty() ? pgModules : pgServers);
        if (dmMigration->mdServers.IsEmpty())
            ApplyModuleType();
        grdServers->resizeColumnsToContents();
        break;
    case pgServers:
        SetPage(pgModules);
        ApplyModuleType();
        GridColumnWidths::ApplyBestFit(grdModules);
        break;
    case pgModules:
        RunExclusive([] { dmMigration->Import(); });
        SetNextCaption("Finish");
        break;
    case pgImportLog:
    case pgMessage:
        ShowMainMenu();
        break;
    case pgExportFile: {
        const QString fileName = teExportFileName->text().trimmed();
        SetWorkFolderOf(fileName);
        SetNextCaption("Finish");
        if (!fileName.isEmpty() && dmExportImport->ExportToFile(fileName))
            ShowInformationMessage("ExportSuccessful", false, pgMainMenu, true);
        else
            ShowErrorMessage("ExportFailed");
        break;
    }
    case pgImportFile: {
        const QString fileName = teLoadFileName->text().trimmed();
        RunExclusive([&] { (void)dmExportImport->ImportFromFile(fileName); });
        SetWorkFolderOf(fileName);
        SetNextCaption("Finish");
        break;
    }
    case pgBackupFile: {
        const QString fileName = teBacupFileName->text().trimmed();
        SetWorkFolderOf(fileName);
        SetNextCaption("Finish");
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
        int code = TBackupManager::rrFailed;
        RunExclusive([&] {
            TBackupManager backup(m_ApplicationManager.UserCommonDataPath() + "/" + Registry::FileName,
                                  TSecrets::ArchivePassword());
            SetWorkFolderOf(fileName);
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
        LoadMigrationFile();
        break;
    case pgModules:
        SetPage(pgServers);
        break;
    case pgMessage:
        RestoreBeforeErrorPage();
        break;
    default:
        break;
    }
}
