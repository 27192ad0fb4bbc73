#include "tools/registry/TfrmMaintenanceWizard.h"

#include "Common/TApplicationManager.h"
#include "Common/TLogger.h"
#include "Common/TSettingsStore.h"
#include "platform/Folders.h"
#include "platform/TIniFile.h"
#include "platform/TLanguageManager.h"
#include "tools/registry/MaintenanceTexts.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

TfrmMaintenanceWizard* frmMaintenanceWizard = nullptr;

namespace
{
const char* const Sender = "FormCreate (TfrmMaintenanceWizard)";
}

TfrmMaintenanceWizard::TfrmMaintenanceWizard(const TApplicationManager& applicationManager)
    : m_ApplicationManager(applicationManager)
{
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

    FormCreate();
}

TfrmMaintenanceWizard::~TfrmMaintenanceWizard() = default;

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
}

void TfrmMaintenanceWizard::LocalizeCaptions()
{
    actBack->setText(LangText("Back"));
    actNext->setText(LangText("Next"));
}

void TfrmMaintenanceWizard::closeEvent(QCloseEvent* event)
{
    m_SettingsStore.reset();
    event->accept();
}

void TfrmMaintenanceWizard::actNextExecute()
{
    LogLine(ltDebug, "actNextExecute (TfrmMaintenanceWizard)", "Execute..");
}

void TfrmMaintenanceWizard::actBackExecute()
{
    LogLine(ltDebug, "actBackExecute (TfrmMaintenanceWizard)", "Execute..");
}
