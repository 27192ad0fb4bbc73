#include "ui/frame/TfrmMain.h"

#include "Common/CommonHelpers.h"
#include "Common/TLogger.h"
#include "data/TdmMain.h"
#include "ui/widgets/TFieldBinding.h"
#include "ui/widgets/TGridColumns.h"
#include "ui/frame/TConfiguratorMenu.h"
#include "ui/frame/TMainClosing.h"
#include "ui/frame/TMainCommands.h"
#include "ui/frame/TMainEditorDialogs.h"
#include "ui/frame/TMainFieldChecks.h"
#include "ui/frame/TMainLanguage.h"
#include "ui/frame/TMainLayout.h"
#include "ui/frame/TMainPageBinding.h"
#include "ui/frame/TMainSteps.h"
#include "ui/frame/TModuleConnector.h"
#include "ui/pages/TAboutPage.h"
#include "ui/pages/TAdminPermissionsPage.h"
#include "ui/pages/TAdvancedOptionsPage.h"
#include "ui/pages/TAppidsPage.h"
#include "ui/pages/TChannelsPage.h"
#include "ui/pages/TConnectionPage.h"
#include "ui/pages/TEventListPage.h"
#include "ui/pages/TGeneralSettingsPage.h"
#include "ui/pages/TGridPage.h"
#include "ui/pages/TInputsPage.h"
#include "ui/pages/TIpCamPage.h"
#include "ui/pages/TModuleStatusPage.h"
#include "ui/pages/TModuleListPage.h"
#include "ui/pages/TServersPage.h"
#include "ui/pages/TSettingsPage.h"
#include "ui/pages/TShemasPage.h"
#include "ui/pages/TVoiceCaptionsPage.h"
#include "widgets/TGroupedTreeView.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeWidget>

TfrmMain* frmMain = nullptr;

namespace
{
const char* const GroupDefs[] = {"nbgConnection", "nbgDevice", "nbgMonitoring", "nbgKandros"};

} // namespace

TfrmMain::TfrmMain() : TfrmBase(this)
{
    setObjectName("frmMain");
    m_Language = new TMainLanguage(*this);
    resize(1184, 761);
    m_Binder = new TFieldBinder(this);
    // A refused entry is not stored: the old value stays.
    m_Binder->SetGate([this](QWidget* editor) {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        return !edit || (!EditRejected(edit) && edit != m_FieldChecks->CheckedEditor());
    });
    // A read or a load replaces what the user typed and the window refused.
    m_FieldChecks = new TMainFieldChecks(*this);
    connect(m_Binder, &TFieldBinder::TableReplaced, m_FieldChecks, &TMainFieldChecks::ReleaseRefusedEntries);
    CreateActions();
    m_Steps = new TMainSteps(*this, m_Captions);
    m_Commands = std::make_unique<TMainCommands>(*this);
    m_EditorDialogs = std::make_unique<TMainEditorDialogs>(*this);
    m_Closing = std::make_unique<TMainClosing>(*this);
    m_PageBinding = std::make_unique<TMainPageBinding>(*this);
    CreateFrame();
    CreatePages();
    CreateToolbars();
    m_Connector = new TModuleConnector(*this, *m_Pages.Connection);
    BindActions();

    FormCreate();
    std::srand(static_cast<unsigned>(QDateTime::currentMSecsSinceEpoch()));
    LogLine(ltDebug, "LoadFormLayout (frmMain)", "Load..");
    if (!MainLayout::Load(*nbMain, *docksMain))
        DeleteGridSettings();
    LogLine(ltDebug, "FormCreate (frmMain)", "Success.");
}

TfrmMain::~TfrmMain()
{
    // The bindings go first: their gate asks this window, whose base parts end before the widgets.
    delete m_Binder;
    m_Binder = nullptr;
    // The pages go before the context they were given; the page in front changes as they go, which
    // binds nothing now.
    disconnect(pcMain, nullptr, this, nullptr);
    for (TMainPage*& page : m_Pages.All)
    {
        delete page;
        page = nullptr;
    }
    m_Pages = {};
    delete m_PageContext;
    if (frmMain == this)
        frmMain = nullptr;
}

void TfrmMain::CreateFrame()
{
    auto* frame = new QWidget(this);
    frame->setObjectName("docksFrame");
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    nbMain = new QTreeWidget(frame);
    nbMain->setObjectName("nbMain");
    nbMain->setFixedWidth(200);
    nbMain->setHeaderHidden(true);
    nbMain->setRootIsDecorated(false);
    m_Captions.BindNavigation(nbMain);
    QHash<QString, QTreeWidgetItem*> groups;
    for (const char* name : GroupDefs)
    {
        auto* group = new QTreeWidgetItem(nbMain, QStringList{MainCaptions::Caption(name)});
        group->setData(0, Qt::UserRole, QString(name));
        group->setFlags(Qt::ItemIsEnabled);
        QFont font = group->font(0);
        font.setBold(true);
        group->setFont(0, font);
        groups.insert(name, group);
    }
    for (const TPageDef& def : PageIds::Pages())
    {
        auto* item = new QTreeWidgetItem(groups.value(def.Group));
        item->setData(0, Qt::UserRole, QString(def.Item));
        QAction* action = m_Actions.*def.Action;
        item->setText(0, action->text());
        m_NavItems.insert(def.Id, item);
        connect(action, &QAction::changed, this, [item, action] {
            item->setHidden(!action->isVisible());
            item->setText(0, action->text());
        });
    }
    nbMain->expandAll();
    connect(nbMain, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        for (auto it = m_NavItems.cbegin(); it != m_NavItems.cend(); ++it)
            if (it.value() == item)
                (m_Actions.*PageIds::Def(it.key()).Action)->trigger();
    });
    layout->addWidget(nbMain);

    docksMain = new QMainWindow(frame);
    docksMain->setObjectName("docksMain");
    docksMain->setWindowFlags(Qt::Widget);
    dpMain = new QDockWidget(docksMain);
    dpMain->setObjectName("dpMain");
    dpMain->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dpMain->setTitleBarWidget(new QWidget(dpMain));
    pcMain = new QStackedWidget(dpMain);
    pcMain->setObjectName("pcMain");
    dpMain->setWidget(pcMain);
    docksMain->addDockWidget(Qt::LeftDockWidgetArea, dpMain);
    layout->addWidget(docksMain, 1);
    setCentralWidget(frame);
}

void TfrmMain::CreatePages()
{
    m_PageContext = new TPageContext{*this, *this, *m_Binder, m_Actions,
                                     [this](const MainFields::TValidatorDef& def) { return m_FieldChecks->MakeValidator(def); },
                                     &m_Captions};
    TPageContext& context = *m_PageContext;
    TMainPageSet& p = m_Pages;
    p.Connection = new TConnectionPage(context, pcMain);
    p.ModuleManager = new TModuleListPage(context, [this] { m_Modes.SetActionsVisibilities(); }, pcMain);
    p.Servers = new TServersPage(context, *p.ModuleManager, pcMain);
    p.GeneralSettings = new TGeneralSettingsPage(context, pcMain);
    p.Appids = new TAppidsPage(context, pcMain);
    p.Channels = new TChannelsPage(context, pcMain);
    p.Shemas = new TShemasPage(context, pcMain);
    p.Inputs = new TInputsPage(context, pcMain);
    p.InEvents = new TEventListPage(TPageId::InEvents, context, pcMain);
    p.ServiceEvents = new TEventListPage(TPageId::ServiceEvents, context, pcMain);
    p.UevCfg = new TEventListPage(TPageId::UevCfg, context, pcMain);
    p.IpCam = new TIpCamPage(context, pcMain);
    p.VoiceCaptions = new TVoiceCaptionsPage(context, pcMain);
    p.AdminPermissions = new TAdminPermissionsPage(context, pcMain);
    p.AdvancedOptions = new TAdvancedOptionsPage(context, pcMain);
    p.ModuleStatus = new TModuleStatusPage(context, pcMain);
    p.Events = new TGridPage(TPageId::Events, "gtvEvents", context, pcMain);
    p.DebugLog = new TGridPage(TPageId::DebugLog, "gtvDebugLog", context, pcMain);
    p.Settings = new TSettingsPage(context, pcMain);
    p.About = new TAboutPage(context, pcMain);
    p.All = {p.Connection,   p.ModuleManager, p.Servers,       p.GeneralSettings,  p.Appids,
             p.Channels,     p.Shemas,        p.Inputs,        p.InEvents,         p.ServiceEvents,
             p.UevCfg,       p.IpCam,         p.VoiceCaptions, p.AdminPermissions, p.AdvancedOptions,
             p.ModuleStatus, p.Events,        p.DebugLog,      p.Settings,         p.About};
    for (TMainPage* page : p.All)
        pcMain->addWidget(page);
    connect(pcMain, &QStackedWidget::currentChanged, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(m_Pages.All.size()))
            m_PageBinding->Bind(m_Pages.All[static_cast<std::size_t>(index)]);
    });
    connect(m_Binder, &TFieldBinder::Shown, this, [this] {
        if (!m_InitPhase && !m_PageBinding->Binding())
            m_Pages.Channels->UpdateChannelFields();
    });
    m_FieldChecks->AttachFields();
    for (TMainPage* page : p.All)
        page->FitToPage();
}

void TfrmMain::CreateToolbars()
{
    barMain = m_Captions.Bind(addToolBar("barMain"), "barMain");
    barMain->setObjectName("barMain");
    barMain->setMovable(false);
    barMain->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    barMain->addActions(m_Actions.MainBarButtons());
    m_Actions.actFollowEvents->setMenu(m_Steps->FollowMenu());
    m_Actions.actEventStatus->setMenu(m_Steps->FollowMenu());
    m_Configurator = new TConfiguratorMenu(*this, m_Actions, barMain, m_Captions, this);
    alActions.append(m_Configurator->Entries());
}

QWidget* TfrmMain::Page(TPageId page) const
{
    return pcMain->widget(static_cast<int>(page));
}

TPageId TfrmMain::ActivePage() const
{
    const int index = pcMain->currentIndex();
    return index < 0 ? TPageId::ConnectionParameters : static_cast<TPageId>(index);
}

void TfrmMain::ShowPage(TPageId id)
{
    QWidget* page = Page(id);
    if (!page)
        return;
    pcMain->setCurrentWidget(page);
    UpdateNavigationMarks();
    m_Modes.SetCustomProperties(page);
    m_Modes.UpdateActions();
}

void TfrmMain::UpdateNavigationMarks()
{
    const TPageId active = ActivePage();
    for (auto it = m_NavItems.cbegin(); it != m_NavItems.cend(); ++it)
    {
        QFont font = it.value()->font(0);
        font.setUnderline(it.key() == active);
        it.value()->setFont(0, font);
        it.value()->setSelected(it.key() == active);
    }
}

void TfrmMain::DoAfterCreated()
{
    LogLine(ltDebug, "DoAfterCreated (frmMain)", "Do.");
    if (dmMain && !dmMain->Setting("SAVE_LAYOUT").AsBoolean())
        DeleteGridSettings();
    TfrmBase::DoAfterCreated();
    TMainClosing::ReadCloseWaitSetting(UserSettingsFileName());
    m_FieldChecks->ReadNtpServerSetting(UserSettingsFileName());
    TMainCommands::ReadRestartWaitSetting(UserSettingsFileName());
    // The tables exist: the page in front is bound now, the others when first shown.
    m_PageBinding->Start();
    m_Pages.Settings->FillSkinNames();
    m_Pages.Settings->ApplySkin();
    m_Modes.ApplyConnected(false, true);
    m_Language->Localize();
    ShowPage(TPageId::ConnectionParameters);
    m_Pages.Connection->meAdminPassword->setFocus();
    m_Modes.SetActionsVisibilities();
    m_Modes.SetCustomProperties();
    m_Steps->Start();
    LoadFormPlacement("Main");
    const bool powerUser = dmMain && dmMain->Setting("POWER_USER").AsBoolean();
    m_Pages.Settings->ShowServerFields(powerUser);
    // The key and raw-value columns of the status tree.
    const bool showKeys = powerUser || (dmMain && dmMain->Setting("PRODUCTION").AsBoolean());
    m_Pages.ModuleStatus->ShowStatusKeyColumns(showKeys);
    LogLine(ltDebug, "DoAfterCreated (frmMain)", "Done.");
}

// The disconnect the user asks for, or the refused password makes.
void TfrmMain::actDisconnectExecute()
{
    emit DisconnectRequested();
    m_Connector->DisconnectModule();
}

// The window is shown: the command line is acted on.
void TfrmMain::DoAfterShow()
{
    QStringList parameters = QCoreApplication::arguments();
    if (!parameters.isEmpty())
        parameters.removeFirst();
    m_Connector->DoAfterShow(parameters);
}

bool TfrmMain::HasValidationError()
{
    return m_FieldChecks->HasValidationError();
}

void TfrmMain::LanguageChanged()
{
    m_Captions.Apply();
    for (TMainPage* page : m_Pages.All)
    {
        InitLayoutGroups(page->LayoutControl());
        page->LanguageChanged();
    }
    // The arm and output actions show the captions of the module's status.
    m_Modes.UpdateActions();
}

// ---- Layout ----

// Every grid and tree of the pages.
QList<QAbstractItemView*> TfrmMain::AllGridViews() const
{
    QList<QAbstractItemView*> views;
    for (const TMainPage* page : m_Pages.All)
        views << page->Views();
    return views;
}

void TfrmMain::LocalizeGrids()
{
    TMainPageBinding::LocalizeGrids(AllGridViews());
}

// New, Modify, Clone and Delete run on the page in front.
void TfrmMain::RunGridAction(TGridAction action)
{
    m_Pages.Of(ActivePage())->RunGridAction(action);
}

void TfrmMain::InitGridSettings()
{
    // Every grid offers the grid menu; the servers grid keeps no "ColumnAutoWidth" setting.
    for (QAbstractItemView* view : AllGridViews())
        if (view == m_Pages.Servers->Grid())
            AttachGridPopup(view);
        else
            PrepareGridView(view);
}

void TfrmMain::RestoreGridSettings()
{
    RestoreGridSettings(m_PageBinding->BoundViews());
}

void TfrmMain::RestoreGridSettings(const QList<QAbstractItemView*>& views)
{
    for (QAbstractItemView* view : views)
    {
        GridColumns::SetSavedWidths(view, RestoreGridSettingsFromFile(view, MainLayout::Folder()));
        // A layout saved before a column became internal would show it again.
        GridColumns::HideInternal(view);
    }
}

void TfrmMain::StoreGridSettings()
{
    if (!MainLayout::EnsureFolder())
        return;
    // A grid of a page not shown in this run keeps the layout saved before.
    for (QAbstractItemView* view : m_PageBinding->BoundViews())
        StoreGridSettingsToFile(view, MainLayout::Folder());
}

void TfrmMain::DeleteGridSettings()
{
    LogLine(ltDebug, "DeleteGridSettings (frmMain)", "Delete..");
    for (QAbstractItemView* view : AllGridViews())
        DeleteGridSettingsFromFile(view, MainLayout::Folder());
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    event->setAccepted(m_Closing->Close());
}
