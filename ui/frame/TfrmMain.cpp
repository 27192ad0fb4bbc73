#include "ui/frame/TfrmMain.h"

#include "Common/CommonHelpers.h"
#include "Common/TLogger.h"
#include "data/TdmMain.h"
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
#include "ui/pages/TModuleListPage.h"
#include "ui/pages/TModuleStatusPage.h"
#include "ui/pages/TServersPage.h"
#include "ui/pages/TSettingsPage.h"
#include "ui/pages/TShemasPage.h"
#include "ui/pages/TVoiceCaptionsPage.h"
#include "ui/widgets/TFieldBinding.h"
#include "ui/widgets/TGridColumns.h"
#include "widgets/TGroupedTreeView.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <functional>
#include <utility>

TfrmMain* frmMain = nullptr;

namespace
{
const char* const GroupDefs[] = {"nbgConnection", "nbgDevice", "nbgMonitoring", "nbgKandros"};

// Runs a call once, in a zero-time queued call after the window's first expose has been handled:
// the window has been painted by then. Watches the window's platform window; a child of target,
// whose going ends the watch with no call.
class TAfterExpose final : public QObject
{
public:
    TAfterExpose(QWindow& handle, QObject* target, std::function<void()> call)
        : QObject(target), m_Handle(&handle), m_Call(std::move(call))
    {
        handle.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_Handle && event->type() == QEvent::Expose && m_Handle->isExposed())
        {
            m_Handle->removeEventFilter(this);
            // The expose is handled (the window painted) before the queued call runs.
            QTimer::singleShot(0, parent(), std::move(m_Call));
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWindow> m_Handle;
    std::function<void()> m_Call;
};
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
    m_Connector = new TModuleConnector(*this, *m_Pages.Connection());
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
    qDeleteAll(m_Pages.TakeAll());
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
    m_PageContext =
        new TPageContext{*this,
                         *this,
                         *m_Binder,
                         m_Actions,
                         [this](const MainFields::TValidatorDef& def) { return m_FieldChecks->MakeValidator(def); },
                         &m_Captions};
    // The pages' texts are known before the pages are made (a message may need one first).
    TAppidsPage::RegisterTexts();
    TEventListPage::RegisterTexts();
    TShemasPage::RegisterTexts();
    TAboutPage::RegisterTexts();
    TGeneralSettingsPage::RegisterTexts();
    TServersPage::RegisterTexts();
    TModuleListPage::RegisterTexts();
    // Each page holds its place in the stack from the start; it is made when first asked for.
    for (int i = 0; i < PageIds::Count; ++i)
        pcMain->addWidget(new QWidget(pcMain));
    m_Pages.SetMaker([this](TPageId id) { return MakePage(id); }, [this](TMainPage& page) { PageMade(page); });
    connect(pcMain, &QStackedWidget::currentChanged, this, [this](int index) {
        if (index >= 0 && index < PageIds::Count)
            m_PageBinding->Bind(m_Pages.Made(static_cast<TPageId>(index)));
    });
    connect(m_Binder, &TFieldBinder::Shown, this, [this] {
        if (TChannelsPage* channels = m_Pages.Made<TChannelsPage>(TPageId::Channels);
            channels && !m_InitPhase && !m_PageBinding->Binding())
            channels->UpdateChannelFields();
    });
    // The page the window opens on.
    m_Pages.Connection();
}

TMainPage* TfrmMain::MakePage(TPageId id)
{
    TPageContext& context = *m_PageContext;
    using P = TPageId;
    switch (id)
    {
    case P::ConnectionParameters:
        return new TConnectionPage(context, pcMain);
    case P::ModuleManager:
        return new TModuleListPage(
            context, [this] { m_Modes.SetActionsVisibilities(); }, pcMain);
    case P::Servers:
        return new TServersPage(context, *m_Pages.ModuleManager(), pcMain);
    case P::GeneralSettings:
        return new TGeneralSettingsPage(context, pcMain);
    case P::Appids:
        return new TAppidsPage(context, pcMain);
    case P::Channels:
        return new TChannelsPage(context, pcMain);
    case P::Shemas:
        return new TShemasPage(context, pcMain);
    case P::Inputs:
        return new TInputsPage(context, pcMain);
    case P::InEvents:
    case P::ServiceEvents:
    case P::UevCfg:
        return new TEventListPage(id, context, pcMain);
    case P::IpCam:
        return new TIpCamPage(context, pcMain);
    case P::VoiceCaptions:
        return new TVoiceCaptionsPage(context, pcMain);
    case P::AdminPermissions:
        return new TAdminPermissionsPage(context, pcMain);
    case P::AdvancedOptions:
        return new TAdvancedOptionsPage(context, pcMain);
    case P::ModuleStatus:
        return new TModuleStatusPage(context, pcMain);
    case P::Events:
        return new TGridPage(P::Events, "gtvEvents", context, pcMain);
    case P::DebugLog:
        return new TGridPage(P::DebugLog, "gtvDebugLog", context, pcMain);
    case P::Settings:
        return new TSettingsPage(context, pcMain);
    case P::About:
        return new TAboutPage(context, pcMain);
    }
    return nullptr;
}

void TfrmMain::PageMade(TMainPage& page)
{
    // The page takes the place held for it in the stack.
    const int index = static_cast<int>(page.Id());
    QWidget* place = pcMain->widget(index);
    const bool current = pcMain->currentWidget() == place;
    pcMain->insertWidget(index, &page);
    if (current)
        pcMain->setCurrentWidget(&page);
    pcMain->removeWidget(place);
    delete place;
    // What the window gave its pages so far.
    m_Captions.Apply(&page);
    InitLayoutGroups(page.LayoutControl());
    page.LanguageChanged();
    page.AlignFieldColumn();
    InitGridSettings(page.Views());
    m_FieldChecks->AttachFields(page);
    m_Modes.PageMade(page);
    ShowPageSettings(page);
    page.FitToPage();
}

// The settings read at start that some pages show.
void TfrmMain::ShowPageSettings(TMainPage& page)
{
    if (!m_PageSettingsRead)
        return;
    if (page.Id() == TPageId::Settings)
    {
        auto& settings = static_cast<TSettingsPage&>(page);
        settings.FillSkinNames();
        settings.ShowSkin();
        settings.ShowServerFields(m_PowerUser);
        m_Language->ShowProgramVersion(settings);
    }
    else if (page.Id() == TPageId::ModuleStatus)
    {
        auto& status = static_cast<TModuleStatusPage&>(page);
        // The key and raw-value columns of the status tree.
        status.ShowStatusKeyColumns(m_ShowStatusKeys);
        status.RedrawIdentifierQrCode();
    }
}

void TfrmMain::CreateToolbars()
{
    barMain = m_Captions.Bind(addToolBar("barMain"), "barMain");
    barMain->setObjectName("barMain");
    barMain->setMovable(false);
    barMain->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    barMain->addActions(m_Actions.MainBarButtons());
    // The number of events to ask for is picked in the menu beside the button (its arrow opens it
    // with one click); the button itself asks for the number picked last.
    for (QAction* counted : {m_Actions.actFollowEvents, m_Actions.actEventStatus})
    {
        counted->setMenu(m_Steps->FollowMenu());
        if (auto* button = qobject_cast<QToolButton*>(barMain->widgetForAction(counted)))
            button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    m_Configurator = new TConfiguratorMenu(*this, m_Actions, barMain, m_Captions, this);
    alActions.append(m_Configurator->Entries());
}

QWidget* TfrmMain::Page(TPageId page) const
{
    return m_Pages.Of(page);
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
    TSettingsPage::ApplyStoredSkin();
    m_PowerUser = dmMain && dmMain->Setting("POWER_USER").AsBoolean();
    m_ShowStatusKeys = m_PowerUser || (dmMain && dmMain->Setting("PRODUCTION").AsBoolean());
    m_PageSettingsRead = true;
    for (TMainPage* page : m_Pages.Made())
        ShowPageSettings(*page);
    m_Modes.ApplyConnected(false, true);
    m_Language->Localize();
    ShowPage(TPageId::ConnectionParameters);
    m_Pages.Connection()->meAdminPassword->setFocus();
    m_Modes.SetActionsVisibilities();
    m_Modes.SetCustomProperties();
    m_Steps->Start();
    LoadFormPlacement("Main");
    LogLine(ltDebug, "DoAfterCreated (frmMain)", "Done.");
}

void TfrmMain::actDisconnectExecute()
{
    emit DisconnectRequested();
    m_Connector->DisconnectModule();
}

void TfrmMain::DisconnectAfterRefusedPassword()
{
    emit DisconnectRequested();
    m_Connector->EndConnection();
}

// The window is shown: the command line is acted on.
void TfrmMain::DoAfterShow()
{
    QStringList parameters = QCoreApplication::arguments();
    if (!parameters.isEmpty())
        parameters.removeFirst();
    ActOnCommandLine(parameters);
}

void TfrmMain::ActOnCommandLine(const QStringList& parameters)
{
    // The command line may ask (a connect without a password, a stored password to delete): the
    // question comes over the drawn window, so the connect waits until the window has been exposed
    // (and so painted), and then for the events already queued (a zero-time queued call).
    auto act = [this, parameters] { m_Connector->DoAfterShow(parameters); };
    // The platform window exists from here on, shown or not.
    (void)winId();
    QWindow* handle = windowHandle();
    if (handle && !handle->isExposed())
        new TAfterExpose(*handle, this, std::move(act)); // a child of the window
    else
        QTimer::singleShot(0, this, std::move(act));
}

bool TfrmMain::HasValidationError()
{
    return m_FieldChecks->HasValidationError();
}

void TfrmMain::LanguageChanged()
{
    m_Captions.Apply();
    for (TMainPage* page : m_Pages.Made())
    {
        InitLayoutGroups(page->LayoutControl());
        page->LanguageChanged();
        page->AlignFieldColumn();
    }
    // The arm and output actions show the captions of the module's status.
    m_Modes.UpdateActions();
}

// ---- Layout ----

// Every grid and tree of the pages.
QList<QAbstractItemView*> TfrmMain::AllGridViews() const
{
    QList<QAbstractItemView*> views;
    for (const TMainPage* page : m_Pages.Made())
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
    InitGridSettings(AllGridViews());
}

void TfrmMain::InitGridSettings(const QList<QAbstractItemView*>& views)
{
    // Every grid offers the grid menu; the servers grid keeps no "ColumnAutoWidth" setting.
    const QStringList servers = PageIds::ViewNames(TPageId::Servers);
    for (QAbstractItemView* view : views)
        if (servers.contains(view->objectName()))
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
    // Those of the pages not made yet as well.
    for (const TPageDef& def : PageIds::Pages())
        for (const QString& view : PageIds::ViewNames(def.Id))
            DeleteGridSettingsFromFile(view, MainLayout::Folder());
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    event->setAccepted(m_Closing->Close());
}
