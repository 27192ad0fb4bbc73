/*
 * Builds and runs the program's main window: a navigation tree beside a stack of pages, whose
 * editors, groups and grids come from the MainFields and PageIds tables and are bound to the data
 * modules' tables through TFieldBinder. Construction only creates widgets, actions and timers.
 * DoAfterCreated binds the data, restores grid layouts, localises and shows the first page, so it
 * must follow construction once the data modules exist. Action enabling, visibility and captions
 * are recomputed by UpdateActions from a RuleInputs snapshot fed to MainRules, and most state
 * changes (connection, privileges, page, disable and enable) end there. Layout files are read in
 * the constructor and written or deleted by the close sequence.
 */
#include "ui/TfrmMain.h"

#include "Common/CommonHelpers.h"
#include "Common/ProgramVersion.h"
#include "Common/TApplicationManager.h"
#include "Common/TLogger.h"
#include "connection/TConnectionManager.h"
#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "data/TdmModuleManager.h"
#include "data/TdmStatus.h"
#include "platform/TIniFile.h"
#include "platform/TLanguageManager.h"
#include "platform/TMemDataModel.h"
#include "platform/TSourceTable.h"
#include "ui/TFieldBinding.h"
#include "ui/TGridColumns.h"
#include "ui/TListPopup.h"
#include "ui/TMainCaptions.h"
#include "ui/TMainFields.h"
#include "ui/TMainLayout.h"
#include "ui/TPageId.h"
#include "ui/TQRCodeGenerator.h"
#include "ui/TfrmMessageDlg.h"
#include "widgets/TGridColumnChooser.h"
#include "widgets/TGroupedTreeView.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDockWidget>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

// Read by TMessageUiLink before each forwarded call; the destructor resets it only when it still
// points at this window.
TfrmMain* frmMain = nullptr;

namespace
{
// The repaint lock the window takes while it is switched off.
constexpr std::uint8_t DisabledLockToken = 121;
// A token separate from DisabledLockToken, paired with UnlockWindow in Localize.
constexpr std::uint8_t LocalizeLockToken = 1;

// Sets the order of the navigation groups; each name is stored in its group item's UserRole and is
// the key of its expanded state in the navbar layout file.
const char* const GroupDefs[] = {"nbgConnection", "nbgDevice", "nbgMonitoring", "nbgKandros"};

// The grid views whose settings are kept, the page each one sits on. (btvModuleManager and gtvServers,
// the registry pages' grouped grids, come from CreateRegistryGrids; gtvModuleStatus2 from
// CreateStatusTree; the program's events move into their item on the connection page.)
const std::pair<const char*, const char*> GridDefs[] = {
    {"gtvKandrosEvents", "lcConnectionParameters"},
    {"gtvEvents", "lcEvents"},
    {"gtvInEvents", "lcInputEvents"},
    {"gtvServiceEvents", "lcServiceEvents"},
    {"gtvShemas", "lcShemas"},
    {"gtvInputs", "lcInputs"},
    {"gtvDebugLog", "lcDebugLog"},
    {"gtvVoiceCaptions", "lcVoiceCaptions"},
    {"gtvUevCfg", "lcUevCfg"},
    {"gtvModuleEvents", "lcModuleStatus"},
};

// The buttons of barMain in order.
const TMainActions::TMember MainBarOrder[] = {
    &TMainActions::actConnect,
    &TMainActions::actDisconnect,
    &TMainActions::actRead,
    &TMainActions::actWrite,
    &TMainActions::actRefresh,
    &TMainActions::actDirectConnect,
    &TMainActions::actCreateModuleShortcut,
    &TMainActions::actGetQorNextModules,
    &TMainActions::actExport,
    &TMainActions::actImport,
    &TMainActions::actFollowEvents,
    &TMainActions::actStopFollowEvents,
    &TMainActions::actEventStatus,
    &TMainActions::actGetStatus,
    &TMainActions::actAppend,
    &TMainActions::actClone,
    &TMainActions::actModify,
    &TMainActions::actDelete,
    &TMainActions::actResetLayout,
    &TMainActions::actChangeAdminPassword,
    &TMainActions::actChangeSuperAdminPassword,
    &TMainActions::actFirmwareUpload,
    &TMainActions::actGenerateQrCode,
    &TMainActions::actArm,
    &TMainActions::actTestMessage,
    &TMainActions::actManualCancelAlarms,
    &TMainActions::actOutputManualControl1,
    &TMainActions::actOutputManualControl2,
    &TMainActions::actSaveToFile,
    &TMainActions::actLoadFromFile,
    &TMainActions::actRestartModule,
    &TMainActions::actTimeSync,
    &TMainActions::actConfigurator,
    &TMainActions::actVoiceUpload,
    &TMainActions::actDeleteVoice,
    &TMainActions::actFactoryReset,
    &TMainActions::actDataTrafficCalculator,
    &TMainActions::actScanGsmOperators,
    &TMainActions::actATLog,
    &TMainActions::actAbout,
};

// A layout item: a caption and its control, shown and enabled together.
class TLayoutItem : public QWidget
{
public:
    // The caption label is at least 140 px wide, so the controls of one container start in a
    // column, and the control takes all remaining width; plain text keeps captions from being read
    // as markup.
    TLayoutItem(const QString& name, const QString& caption, QWidget* control, QWidget* parent) : QWidget(parent)
    {
        setObjectName(name);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(caption, this);
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(140);
        layout->addWidget(label);
        // The control moves into the item, so hiding or disabling the item covers label and
        // control together.
        control->setParent(this);
        layout->addWidget(control, 1);
    }
};

QWidget* AddItem(QLayout* layout, const QString& name, const QString& caption, QWidget* control)
{
    // The item is parented to the layout's widget and returned so callers can hide it or change
    // its state.
    auto* item = new TLayoutItem(name, caption, control, layout->parentWidget());
    layout->addWidget(item);
    return item;
}

QLineEdit* NewEdit(const QString& name)
{
    // Parentless until AddItem moves it into its layout item.
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    return edit;
}
} // namespace

TfrmMain::TfrmMain() : TfrmBase(this)
{
    setObjectName("frmMain");
    // Registered before any caption is read, so the setup below can already look these texts up.
    TLanguageManager::Instance().RegisterConstants({
        {"Arm", "Élesítés"},
        {"Disarm", "Hatástalanítás"},
        {"Output1Reset", "Kimenet 1 alaphelyzetbe állítás"},
        {"Output1Activation", "Kimenet 1 aktiválás"},
        {"Output2Reset", "Kimenet 2 alaphelyzetbe állítás"},
        {"Output2Activation", "Kimenet 2 aktiválás"},
        {"OutputReset", "Kimenet alaphelyzetbe állítás"},
        {"OutputActivation", "Kiemnet aktiválás"},
        {"ResetLayoutQuestion", "Biztosan visszaállítja az alapértelmezett nézetet?"},
        {"NeedRestartKandros", "Kérem índítsa újra a programot!"},
        {"UserCodeForCidRequired",
         "A Contact ID Végpont Azonosító megadása kötelező. Kérem pótolja, majd próbálja újra!"},
    });
    FieldValidators::RegisterTexts();
    MainCaptions::RegisterTexts();
    setWindowTitle(TLanguageManager::Instance().TextOr("ApplicationTitle", "Quarl4 Kandros"));
    resize(1184, 761);
    // Created before the fields, which CreateFields registers with it through Watch.
    m_Binder = new TFieldBinder(this);
    // A refused entry is not stored: the old value stays.
    m_Binder->SetGate([this](QWidget* editor) {
        // Editors other than line edits always pass; a line edit passes unless its entry was
        // refused or it is the editor held in m_CheckedEditor.
        auto* edit = qobject_cast<QLineEdit*>(editor);
        return !edit || (!EditRejected(edit) && edit != m_CheckedEditor);
    });
    // The order is fixed. The navigation items take their text from the actions, and CreatePages
    // needs the frame's page stack. The name index is built only after the pages and fields exist,
    // so widgets made afterwards, such as toolbars and timers, are found by the normal search.
    CreateActions();
    CreateCommandHandlers();
    CreateFrame();
    CreatePages();
    m_WidgetIndex.Build(this);
    CreateToolbars();
    CreateConnectionHandlers();
    BindActions();

    jvtReadWriteTimer = new QTimer(this);
    jvtRefreshUI = new QTimer(this);
    jvtRefreshUI2 = new QTimer(this);
    // All three tick every 100 ms. Only the read/write timer starts here; the two refresh timers
    // start in DoAfterCreated and are the first thing FormCloseSteps stops.
    for (QTimer* timer : {jvtReadWriteTimer, jvtRefreshUI, jvtRefreshUI2})
        timer->setInterval(100);
    jvtReadWriteTimer->setObjectName("jvtReadWriteTimer");
    jvtRefreshUI->setObjectName("jvtRefreshUI");
    jvtRefreshUI2->setObjectName("jvtRefreshUI2");
    CreateStepMachine();
    jvtReadWriteTimer->start();

    // Ctrl+0 works from any window of the program and moves to the next language.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), this);
    shortcut->setContext(Qt::ApplicationShortcut);
    connect(shortcut, &QShortcut::activated, this, &TfrmMain::FormShortCut);

    FormCreate();
    // Runs once CreateFields has made every editor the validator table names; a missing editor is
    // skipped.
    AttachValidators();
    // Seeds std::rand from the current time in milliseconds, cut to unsigned.
    std::srand(static_cast<unsigned>(QDateTime::currentMSecsSinceEpoch()));
    // The navigation and docking layout is restored last, once both exist.
    LoadFormLayout();
    LogLine(ltDebug, "FormCreate (frmMain)", "Success.");
}

TfrmMain::~TfrmMain()
{
    // The bindings go first: their gate asks this window, whose base parts end before the widgets.
    delete m_Binder;
    m_Binder = nullptr;
    // Left alone when it points at another window.
    if (frmMain == this)
        frmMain = nullptr;
}

void TfrmMain::CreateFrame()
{
    // The frame holds the navigation tree, fixed at 200 px, and an inner QMainWindow whose single
    // dock holds the page stack, so the docking state can be saved and restored by SaveFormLayout
    // and LoadFormLayout.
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
    QHash<QString, QTreeWidgetItem*> groups;
    for (const char* name : GroupDefs)
    {
        auto* group = new QTreeWidgetItem(nbMain, QStringList{MainCaptions::Caption(name)});
        group->setData(0, Qt::UserRole, QString(name));
        // Only ItemIsEnabled: a group row cannot be selected, and a click on it matches no page in
        // the itemClicked handler.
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
        // The item starts with its navigation action's text; the handler below keeps text and
        // visibility in step whenever UpdateActions or Localize changes the action.
        QAction* action = m_Actions.*def.Action;
        item->setText(0, action->text());
        m_NavItems.insert(def.Id, item);
        connect(action, &QAction::changed, this, [item, action] {
            item->setHidden(!action->isVisible());
            item->setText(0, action->text());
        });
    }
    nbMain->expandAll();
    // The clicked item is mapped back to its page id by a linear scan of m_NavItems, and that
    // page's navigation action is triggered, so a click and the action run the same code.
    connect(nbMain, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        for (auto it = m_NavItems.cbegin(); it != m_NavItems.cend(); ++it)
            if (it.value() == item)
                (m_Actions.*PageIds::Def(it.key()).Action)->trigger();
    });
    layout->addWidget(nbMain);

    docksMain = new QMainWindow(frame);
    docksMain->setObjectName("docksMain");
    // Qt::Widget makes the inner main window an embedded child rather than a top-level window.
    docksMain->setWindowFlags(Qt::Widget);
    dpMain = new QDockWidget(docksMain);
    dpMain->setObjectName("dpMain");
    // With no features and an empty title bar, the dock can be neither moved, floated nor closed.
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
    // Pages are added in PageIds order, so a page's stack index equals its TPageId value; Page and
    // ActivePage rely on that.
    for (const TPageDef& def : PageIds::Pages())
    {
        auto* page = new QWidget(pcMain);
        page->setObjectName(def.Page);
        page->setProperty("Tag", def.Tag);
        // The page's caption is its navigation action's.
        page->setProperty("NavigationAction", TMainActions::NameOf(def.Action));
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        // Each page holds one layout container named by def.Layout; fields, groups and grids are
        // later added to it by name.
        auto* lc = new QWidget(page);
        lc->setObjectName(def.Layout);
        new QVBoxLayout(lc);
        pageLayout->addWidget(lc);
        pcMain->addWidget(page);
    }
    // The layout controls in the order of the window's list.
    for (const char* name : {"lcConnectionParameters",
                             "lcKandrosSettings",
                             "lcEvents",
                             "lcAbout",
                             "lcShemas",
                             "lcChannels",
                             "lcOtherSettings",
                             "lcInputs",
                             "lcServiceEvents",
                             "lcInputEvents",
                             "lcModuleManager",
                             "lcIpCam",
                             "lcAdvancedOptions",
                             "lcModuleStatus",
                             "lcAppids",
                             "lcVoiceCaptions",
                             "lcDebugLog",
                             "lcAdminPermissions",
                             "lcUevCfg",
                             "lcServers"})
        m_LayoutControls.append(Widget<QWidget>(pcMain, name));
    // Each listed grid becomes a QTableView in its page's container and is recorded in
    // m_GridViews, which GridView searches by name.
    for (const auto& [view, lcName] : GridDefs)
    {
        QWidget* lc = Widget<QWidget>(pcMain, lcName);
        auto* grid = new QTableView(lc);
        grid->setObjectName(view);
        lc->layout()->addWidget(grid);
        m_GridViews.append(grid);
    }
    CreateRegistryGrids();
    CreateStatusTree();
    CreateGridActions();
    // agConnectionModes comes from CreateActions, which the constructor runs before this.
    CreateConnectionPage(Widget<QWidget>(pcMain, "lcConnectionParameters"));
    CreateFields();
    CreateAboutPage(Widget<QWidget>(pcMain, "lcAbout"));
    CreateSettingsPage(Widget<QWidget>(pcMain, "lcKandrosSettings"));
    CreateVoicePage();
    PlaceProgramEvents();
    FillPagesWithGrids();
}

void TfrmMain::CreateConnectionPage(QWidget* lc)
{
    barConnectionParameters = new QToolBar(lc);
    barConnectionParameters->setObjectName("barConnectionParameters");
    barConnectionParameters->addActions(agConnectionModes->actions());
    lc->layout()->addWidget(barConnectionParameters);
}

void TfrmMain::CreateFields()
{
    using namespace MainFields;
    const auto container = [this](const QString& name) { return Widget<QWidget>(pcMain, name); };
    // A group inside a group follows the fields of its parent (a channel's details under the channel,
    // the static address under the addressing that asks for it); the others precede the page's fields.
    QList<QGroupBox*> innerGroups;
    for (const TGroupDef& def : Groups())
    {
        QWidget* parent = container(def.Parent);
        auto* group = new QGroupBox(def.Caption, parent);
        group->setObjectName(def.Name);
        new QVBoxLayout(group);
        if (qobject_cast<QGroupBox*>(parent))
            innerGroups << group;
        else
            parent->layout()->addWidget(group);
    }
    for (const TFieldDef& def : Fields())
    {
        // One editor per field definition, chosen by kind: text, number and password share
        // QLineEdit, a lookup gets TLookupCombo, a combo an editable QComboBox, a check
        // TValueCheckBox and a label a plain-text QLabel.
        QWidget* editor = nullptr;
        switch (def.Kind)
        {
        case TFieldKind::Text:
        case TFieldKind::Number:
        case TFieldKind::Password: {
            auto* edit = NewEdit(def.Control);
            if (def.Kind == TFieldKind::Password)
                edit->setEchoMode(QLineEdit::Password);
            editor = edit;
            break;
        }
        case TFieldKind::Lookup:
            editor = new TLookupCombo;
            break;
        case TFieldKind::Combo: {
            auto* box = new QComboBox;
            box->setEditable(true);
            editor = box;
            break;
        }
        case TFieldKind::Check:
            // The box carries the item's caption.
            editor = new TValueCheckBox;
            static_cast<TValueCheckBox*>(editor)->setText(def.Caption);
            break;
        case TFieldKind::Label: {
            auto* label = new QLabel;
            label->setTextFormat(Qt::PlainText);
            editor = label;
            break;
        }
        }
        editor->setObjectName(def.Control);
        // Stored when left, after the validator attached below has decided.
        if (qobject_cast<QLineEdit*>(editor))
            m_Binder->Watch(editor);
        const QString caption = def.Kind == TFieldKind::Check ? QString() : def.Caption;
        QWidget* item = AddItem(container(def.Container)->layout(), def.Item(), caption, editor);
        // Mode >= 0 marks a field of one connection mode. At creation only the USB fields show;
        // ApplyConnectionModeFields later shows those of the active mode.
        if (def.Mode >= 0)
            item->setVisible(def.Mode == cmUSB);
    }
    for (QGroupBox* group : innerGroups)
        group->parentWidget()->layout()->addWidget(group);
    // Kept for the focus set in DoAfterCreated.
    meAdminPassword = Widget<QLineEdit>("meAdminPassword");
    // Password editors take 4 to 8 characters, none of those the module's command language
    // reserves.
    static const QRegularExpression password(R"(^[^~<>=|&$%",^']{0,8}$)");
    // The pattern accepts up to 8 characters, none of them from the bracket set; setMaxLength(8)
    // also stops typing at 8.
    for (const char* name :
         {"meAdminPassword", "dbmeYuxPassword", "dbmeVornmonPassword", "dbmeVornapiPassword", "dbmeUdpPassword"})
    {
        auto* edit = Widget<QLineEdit>(name);
        edit->setValidator(new QRegularExpressionValidator(password, edit));
        edit->setMaxLength(8);
    }
    // Hidden at start. The store-password item is shown for non-USB modes by
    // ApplyConnectionModeFields, the CID hint by the UC field's text and SetCustomProperties, and
    // the Wifi group by SetCustomProperties on Wifi builds.
    Widget<QWidget>("licbStorePassword")->setVisible(false);
    Widget<QWidget>("lilblUserCodeForCidRequired")->setVisible(false);
    Widget<QLabel>("lblUserCodeForCidRequired")->setText(LangText("UserCodeForCidRequired"));
    Widget<QWidget>("lgWifi")->setVisible(false);
    for (int n = 1; n <= 4; ++n)
    {
        auto* proto = Widget<TLookupCombo>(QString("dblcIpcProto%1").arg(n));
        auto* force = Widget<TLookupCombo>(QString("dblcIpc%1Force").arg(n));
        // A value the user picks; values shown from the table are handled once all are shown.
        for (TLookupCombo* box : {proto, force})
            connect(box, &TLookupCombo::KeyChanged, this, [this] {
                // Showing() is true while the binder fills editors from the table; such changes
                // wait for the Shown signal below, so a load triggers one update, not one per
                // combo.
                if (!m_InitPhase && m_Binder && !m_Binder->Showing())
                    UpdateChannelFields();
            });
    }
    connect(m_Binder, &TFieldBinder::Shown, this, [this] {
        // Skipped while BindFields runs, because it calls UpdateChannelFields itself once at the
        // end.
        if (!m_InitPhase && !m_Binding)
            UpdateChannelFields();
    });
    // The field handlers.
    connect(Widget<TLookupCombo>("dblcEnableCloud"), &TLookupCombo::KeyChanged, this, [this] {
        // The cloud choice feeds actGenerateQrCode's rule, which needs the value NET.
        if (!m_InitPhase)
            SetActionsEnableds();
    });
    connect(Widget<QLineEdit>("dbmeIpcUC"), &QLineEdit::textChanged, this, [this](const QString& text) {
        // The hint that the CID user code is required shows while the field is empty.
        Widget<QWidget>("lilblUserCodeForCidRequired")->setVisible(text.isEmpty());
    });
    // The static address group shows only while the addressing key is 1.
    auto* addressing = Widget<TLookupCombo>("dblcIs");
    connect(addressing, &TLookupCombo::KeyChanged, this,
            [this, addressing] { Widget<QWidget>("lgStaticIP")->setVisible(addressing->EditValue() == "1"); });
    connect(Widget<QComboBox>("dblcSSID"), &QComboBox::activated, this, [this] {
        // Choosing an SSID starts an access-point scan, except while the window is still
        // initialising.
        if (!m_InitPhase)
            m_Actions.actScanAPs->trigger();
    });
    CreateValidationFields();
}

void TfrmMain::AttachValidators()
{
    using namespace MainFields;
    // Each editor the validator table names gets its key filter first, then the check that runs
    // when it is left. A field check also gets a mask validator that limits typing, and only kinds
    // with a check are registered through CheckingEditor.
    for (const TValidatorDef& def : Validators())
        for (const QString& name : def.Editors)
        {
            auto* editor = Widget<QLineEdit>(name);
            if (!editor)
                continue;
            switch (def.KeyFilter)
            {
            case TKeyFilterKind::Number:
                SetKeyFilter(editor, &TfrmBase::FilterNumberKey);
                break;
            case TKeyFilterKind::Apostrophe:
                SetKeyFilter(editor, &TfrmBase::FilterApostropheKey);
                break;
            case TKeyFilterKind::None:
                break;
            }
            TEditValidator validator;
            switch (def.Validator)
            {
            case TValidatorKind::CurrencyRange:
                validator = [this](TEditValidation& v) { ValidateCurrencyRange(v); };
                break;
            case TValidatorKind::YuxLfq:
                validator = [this](TEditValidation& v) { ValidateYuxLfq(v); };
                break;
            case TValidatorKind::Field:
                // The check is copied into the lambda, so it stays valid after the table loop.
                validator = [this, check = def.Check](TEditValidation& v) { ValidateField(check, v); };
                editor->setValidator(new FieldValidators::TMaskValidator(def.Check, def.Settings.Tag, editor));
                break;
            case TValidatorKind::None:
                break;
            }
            if (validator)
                SetEditValidator(editor, CheckingEditor(validator), def.Settings);
        }
}

void TfrmMain::BindFields()
{
    using namespace MainFields;
    if (!dmMain)
        return;
    // m_Binding mutes the binder's Shown handler while binding; channel fields are updated once at
    // the end instead.
    m_Binding = true;
    for (const TFieldDef& def : Fields())
    {
        QWidget* editor = Widget<QWidget>(def.Control);
        // Lookup combos get their list table plus key and caption columns; plain combos with a
        // lookup list only get its values.
        if (auto* combo = qobject_cast<TLookupCombo*>(editor))
        {
            combo->SetLookup(LookupTable(def.Lookup), def.LookupKey, def.LookupCaption);
            if (const QStringList columns = ListColumns(def.Control); !columns.isEmpty())
                ShowListColumns(combo, columns);
        }
        else if (auto* box = qobject_cast<QComboBox*>(editor); box && !def.Lookup.isEmpty())
            if (TMemData* list = LookupTable(def.Lookup))
                ShowList(box, *list, def.LookupKey);
        // The bound table comes from the field's source: settings, module properties or a named
        // table. A field with no table stays unbound, and a missing field column is only logged.
        TMemData* table = def.Source == TFieldSource::Settings           ? &dmMain->mdSettings
                          : def.Source == TFieldSource::ModuleProperties ? &dmMain->mdModuleProperties
                          : def.Source == TFieldSource::Table            ? LookupTable(def.Table)
                                                                         : nullptr;
        if (!table)
            continue;
        if (!m_Binder->Bind(editor, *table, def.Field))
            LogLine(ltWarning, "BindFields (frmMain)", def.Control + ": no field " + def.Field);
    }
    for (const TGridDef& def : Grids())
        if (TMemData* table = LookupTable(def.Table))
            m_Binder->ShowTable(GridView(def.View), *table);
    BindGridStyles();
    // A lookup column gets its delegate only when both the lookup table and the field's column in
    // the view's model exist.
    for (const TGridLookupDef& def : GridLookups())
    {
        QTableView* view = GridView(def.View);
        TMemData* lookup = LookupTable(def.Lookup);
        const int column = ViewColumnOfField(view->model(), def.Field);
        if (lookup && column >= 0)
            view->setItemDelegateForColumn(column,
                                           new TLookupColumnDelegate(*lookup, def.LookupKey, def.LookupCaption, view));
    }
    BindRegistryGrids();
    BindStatusTree();
    PrepareGridColumns();
    m_Binding = false;
    // The stored channel values are the first seen: they were validated when entered.
    m_ChannelFields.Forget();
    // With every channel forgotten, this call applies visibility without revalidating the stored
    // periods.
    UpdateChannelFields();
}

void TfrmMain::CreateSettingsPage(QWidget* lc)
{
    auto* skins = new QComboBox(lc);
    skins->setObjectName("dbcbbSkinName");
    // A user pick stores SKIN_NAME, except while initialising; ApplySkin then reads the stored
    // name back and restyles.
    connect(skins, &QComboBox::activated, this, [this, skins] {
        if (dmMain && !m_InitPhase)
            dmMain->SetSetting("SKIN_NAME", skins->currentText());
        ApplySkin();
    });
    const auto item = [lc](const char* name, QWidget* editor) {
        return AddItem(lc->layout(), name, MainCaptions::Caption(name), editor);
    };
    item("lidbcbbSkinName", skins);
    // Server and port stay hidden unless POWER_USER is set; DoAfterCreated decides.
    item("lidbmeServer", NewEdit("dbmeServer"))->setVisible(false);
    item("lidbmePort", NewEdit("dbmePort"))->setVisible(false);
    auto* version = new QLabel(lc);
    version->setObjectName("lblProgramVersion");
    version->setTextFormat(Qt::PlainText);
    lc->layout()->addWidget(version);
}

void TfrmMain::CreateToolbars()
{
    barMain = addToolBar("barMain");
    barMain->setObjectName("barMain");
    barMain->setMovable(false);
    barMain->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bppmFollow = new QMenu(this);
    bppmFollow->setObjectName("bppmFollow");
    FillFollowMenu();
    bppmConfigurator = new QMenu(this);
    bppmConfigurator->setObjectName("bppmConfigurator");
    bppmConfigurator->addAction(m_Actions.actConfiguratorHelp);
    // Buttons appear in MainBarOrder; UpdateActions later hides and disables them by rule.
    for (const TMainActions::TMember member : MainBarOrder)
        barMain->addAction(m_Actions.*member);
    // The follow menu is shared by actFollowEvents and actEventStatus; CreateConfiguratorMenu runs
    // after the configurator menu exists.
    m_Actions.actFollowEvents->setMenu(bppmFollow);
    m_Actions.actEventStatus->setMenu(bppmFollow);
    m_Actions.actConfigurator->setMenu(bppmConfigurator);
    CreateConfiguratorMenu();
}

QWidget* TfrmMain::Page(TPageId page) const
{
    // Relies on the stack index equalling the page id; an index out of range gives null, which
    // ShowPage checks.
    return pcMain->widget(static_cast<int>(page));
}

TPageId TfrmMain::ActivePage() const
{
    const int index = pcMain->currentIndex();
    // An empty stack (-1) reads as the connection parameters page.
    return index < 0 ? TPageId::ConnectionParameters : static_cast<TPageId>(index);
}

QTableView* TfrmMain::GridView(const QString& name) const
{
    // Only views recorded in m_GridViews are searched; an unknown name gives null.
    for (QTableView* view : m_GridViews)
        if (view->objectName() == name)
            return view;
    return nullptr;
}

void TfrmMain::ShowPage(TPageId id)
{
    QWidget* page = Page(id);
    if (!page)
        return;
    // The order matters: the marks and page properties follow the new page, and actions come last
    // because many rules depend on the active page.
    pcMain->setCurrentWidget(page);
    UpdateNavigationMarks();
    SetCustomProperties(page);
    UpdateActions();
}

void TfrmMain::UpdateNavigationMarks()
{
    const TPageId active = ActivePage();
    for (auto it = m_NavItems.cbegin(); it != m_NavItems.cend(); ++it)
    {
        QFont font = it.value()->font(0);
        // The active page's item is underlined and selected, and every other item is cleared.
        font.setUnderline(it.key() == active);
        it.value()->setFont(0, font);
        it.value()->setSelected(it.key() == active);
    }
}

void TfrmMain::DoAfterCreated()
{
    LogLine(ltDebug, "DoAfterCreated (frmMain)", "Do.");
    // When SAVE_LAYOUT is off, grid settings are deleted before anything can restore them.
    if (dmMain && !dmMain->Setting("SAVE_LAYOUT").AsBoolean())
        DeleteGridSettings();
    TfrmBase::DoAfterCreated();
    ReadCloseWaitSetting(UserSettingsFileName());
    ReadNtpServerSetting(UserSettingsFileName());
    ReadRestartWaitSetting(UserSettingsFileName());
    BindFields();
    // The grids show their tables only now: their saved columns (order, widths) apply again.
    RestoreGridSettings();
    BuildEditControls();
    FillSkinNames();
    ApplySkin();
    // force applies the disconnected state although m_Connected is already false.
    ApplyConnected(false, true);
    // Localised before the first page is shown, so captions and actions appear in the chosen
    // language.
    Localize();
    ShowPage(TPageId::ConnectionParameters);
    meAdminPassword->setFocus();
    SetActionsVisibilities();
    SetCustomProperties();
    AttachStepLinks();
    // The refresh timers start only now that the fields are bound.
    jvtRefreshUI->start();
    jvtRefreshUI2->start();
    LoadFormPlacement("Main");
    const bool powerUser = dmMain && dmMain->Setting("POWER_USER").AsBoolean();
    for (const char* item : {"lidbmeServer", "lidbmePort"})
        if (auto* widget = Widget<QWidget>(item))
            widget->setVisible(powerUser);
    // The key and raw-value columns of the status tree.
    const bool showKeys = powerUser || (dmMain && dmMain->Setting("PRODUCTION").AsBoolean());
    ShowStatusKeyColumns(showKeys);
    LogLine(ltDebug, "DoAfterCreated (frmMain)", "Done.");
}

void TfrmMain::Localize()
{
    LogLine(ltDebug, "Localize (Main)", "Lock..");
    // Repaint is locked for the whole relabelling and released before the version texts are set.
    LockWindow(LocalizeLockToken);
    if (dmMain)
    {
        TMemData& languages = dmMain->mdLanguages;
        // The current row of the languages table picks the language; with no rows the active
        // language is left as it is.
        if (!languages.IsEmpty())
        {
            const int id = languages.FieldByName("LOCALE_ID").AsInteger();
            LogLine(ltDebug, "Localize (Main)", "Set LanguageID.. (" + QString::number(id) + ")");
            TLanguageManager::Instance().SetActiveLanguage(id);
        }
        LogLine(ltDebug, "Localize (Main)", "Localize datamodules..");
        dmMain->Localize();
    }
    LogLine(ltDebug, "Localize (Main)", "Localize grids..");
    LocalizeGrids();
    LanguageChanged();
    LogLine(ltDebug, "Localize (Main)", "Unlock..");
    UnlockWindow(LocalizeLockToken);
    const QString version = ProgramVersionText();
    const QString title = TLanguageManager::Instance().TextOr("ApplicationTitle", "Quarl4 Kandros");
    if (auto* label = Widget<QLabel>("lblProgramVersion"))
        label->setText(title + " v" + version);
    // The label shows the full version and the title only its first part: 3.2.1 gives v3 in the
    // title.
    setWindowTitle(title + " v" + version.section('.', 0, 0));
    LogLine(ltDebug, "Localize (Main)", "Success.");
}

void TfrmMain::FillSkinNames()
{
    auto* skins = Widget<QComboBox>("dbcbbSkinName");
    skins->clear();
    // Offers the style names Qt has on this platform.
    skins->addItems(QStyleFactory::keys());
}

void TfrmMain::ApplySkin()
{
    // A stored name Qt has no style for stays stored; the list shows the style the window is drawn in.
    const QString name = dmMain ? dmMain->Setting("SKIN_NAME").AsString() : QString();
    auto* skins = Widget<QComboBox>("dbcbbSkinName");
    // Matched case-insensitively, and the style is changed only when it differs from the current
    // one. Example: a stored fusion selects the Fusion entry without a restyle when Fusion is
    // already active; a name with no entry leaves the setting stored and selects the current
    // style.
    const int index = skins->findText(name, Qt::MatchFixedString);
    if (index >= 0)
    {
        skins->setCurrentIndex(index);
        if (QApplication::style()->name().compare(name, Qt::CaseInsensitive) != 0)
            QApplication::setStyle(name);
    }
    else
        skins->setCurrentIndex(skins->findText(QApplication::style()->name(), Qt::MatchFixedString));
}

bool TfrmMain::HasValidationError()
{
    // Reset on each call; the validation below may set it.
    m_HasValidationError = false;
    // The entry of the window's focused editor is validated and, when accepted, stored (also while
    // another window, a message box for one, is active).
    if (auto* editor = qobject_cast<QLineEdit*>(focusWidget()))
        if (editor->window() == this)
        {
            // A refusal sets m_HasValidationError; a warning only keeps the entry from being stored.
            ValidateEdit(editor);
            if (!EditRejected(editor) && m_Binder)
                m_Binder->Commit(editor);
        }
    // closeEvent skips the close steps when this reports a refused entry.
    return m_HasValidationError;
}

void TfrmMain::FormShortCut()
{
    if (m_InitPhase || !dmMain || !dmMain->Setting("MULTILANGUAGE").AsBoolean())
        return;
    TMemData& languages = dmMain->mdLanguages;
    if (languages.IsEmpty())
        return;
    // Moves to the next language row, wrapping from the end to the first; Localize reads LOCALE_ID
    // from that row.
    languages.Next();
    if (languages.Eof())
        languages.First();
    Localize();
}

// ---- Modes and rules ----

bool TfrmMain::ListRows(TPageId page) const
{
    // The list of each page: a table, or the grid view whose data module brings it.
    static const std::pair<TPageId, const char*> lists[] = {
        {TPageId::InEvents, "gtvInEvents"},
        {TPageId::ServiceEvents, "gtvServiceEvents"},
        {TPageId::Shemas, "gtvShemas"},
        {TPageId::UevCfg, "gtvUevCfg"},
        {TPageId::ModuleManager, "dmModuleManager.cdsModule"},
        {TPageId::Servers, "dmModuleManager.cdsServer"},
        {TPageId::Inputs, "dmInputs.mdInputs"},
        {TPageId::VoiceCaptions, "dmMain.mdVoiceCaptions"},
        {TPageId::Events, "dmStatusAndDebug.mdEvents"},
        {TPageId::DebugLog, "dmStatusAndDebug.mdDebugLog"},
    };
    // The page's entry decides: a grid view name counts its model's rows, and any other name is
    // looked up as a table; pages not listed have no rows. Example: on ModuleManager the name is
    // no grid view, so the module table's emptiness decides.
    for (const auto& [name, list] : lists)
    {
        if (page != name)
            continue;
        if (QTableView* view = GridView(list))
            return view->model() && view->model()->rowCount() > 0;
        const TMemData* table = MainFields::LookupTable(list);
        return table && !table->IsEmpty();
    }
    return false;
}

TMainRuleInputs TfrmMain::RuleInputs() const
{
    // A snapshot for MainRules. With no connection manager the link counts as USB with four
    // inputs; without dmMain the version and write flags are not read.
    TMainRuleInputs in;
    in.FormMode = m_FormMode;
    in.Disabled = m_Disabled;
    in.Admin = m_HasAdminPrivileges;
    in.SuperAdmin = m_HasSuperAdminPrivileges;
    in.Connected = m_Connected;
    in.Usb = !g_ConnectionManager || g_ConnectionManager->ConnectionMode() == cmUSB;
    in.Inputs = g_ConnectionManager ? g_ConnectionManager->ConnectedModuleInputs() : 4;
    in.Page = ActivePage();
    if (dmMain)
    {
        in.Pro = dmMain->Setting("IS_PRO_VERSION").AsBoolean();
        in.Wifi = dmMain->Setting("IS_WIFI_VERSION").AsBoolean();
        in.EnableWrite = dmMain->Setting("ENABLE_WRITE").AsBoolean();
        in.EventsFollow = dmMain->Setting("EVENTS_FOLLOW").AsBoolean();
        in.CanUpdateFirmware = dmMain->Setting("CAN_UPDATE_FIRMWARE").AsBoolean();
        if (auto* cloud = Widget<TLookupCombo>("dblcEnableCloud"))
            in.EnableCloud = cloud->EditValue();
    }
    in.ListRows = ListRows(in.Page);
    // The module's status values; null while the status is not known.
    if (dmStatusAndDebug && !dmStatusAndDebug->mdModuleStatus.IsEmpty())
    {
        const TMemData& status = dmStatusAndDebug->mdModuleStatus;
        const auto value = [&status](const char* name) -> std::optional<int> {
            const TMemField* field = status.FindField(name);
            if (!field || field->IsNull())
                return std::nullopt;
            return field->AsInteger();
        };
        in.Arm = value("ARM");
        in.Ade = value("ADE");
        in.Rel1 = value("REL1");
        in.Rel2 = value("REL2");
        in.Wscp = value("WSCP");
    }
    // CloudServerRow is set only on the Servers page, by comparing the server type of the table's
    // current row with one fixed key.
    if (dmModuleManager && in.Page == TPageId::Servers && !dmModuleManager->cdsServer.IsEmpty())
        if (const TMemField* type = dmModuleManager->cdsServer.FindField("UID_SERVER_TYPE"))
            in.CloudServerRow = type->AsString() == QLatin1String("5CEBAF651F");
    return in;
}

void TfrmMain::UpdateActions()
{
    if (m_InitPhase)
        return;
    const TMainRuleInputs inputs = RuleInputs();
    // Captions follow the module's status: for example, ARM 1 gives the Disarm text.
    const auto captions = MainRules::CustomCaptions(inputs);
    m_Actions.actArm->setText(LangText(captions.Arm));
    m_Actions.actOutputManualControl1->setText(LangText(captions.Output1));
    m_Actions.actOutputManualControl2->setText(LangText(captions.Output2));
    // Every action named by a visibility rule is shown or hidden; actions without a rule keep
    // their state.
    for (const TActionRule& rule : MainRules::VisibleRules())
        (m_Actions.*rule.Action)->setVisible(rule.Condition(inputs));
    for (const TActionRule& rule : MainRules::EnabledRules())
    {
        QAction* action = m_Actions.*rule.Action;
        // Switched off by DisableActions: EnableActions gives it the rules' state.
        if (ActionTag(action) == 2)
            continue;
        action->setEnabled(rule.Condition(inputs));
    }
    // The connection parameter group is editable only while the effective mode is disconnected.
    const bool offline = inputs.EffectiveMode() == fmDisconnected;
    if (auto* group = Widget<QWidget>("lgConnectionParameters"))
        group->setEnabled(offline);
}

void TfrmMain::ApplyConnectionModeFields()
{
    // The connection page shows the fields of the chosen mode.
    const TConnectionMode mode = g_ConnectionManager ? g_ConnectionManager->ConnectionMode() : cmUSB;
    // Updates are paused while many items are shown and hidden, so the group repaints once.
    QWidget* group = Widget<QWidget>("lgConnectionParameters");
    group->setUpdatesEnabled(false);
    for (const MainFields::TFieldDef& def : MainFields::Fields())
        if (def.Mode >= 0)
            Widget<QWidget>(def.Item())->setVisible(def.Mode == mode);
    Widget<QWidget>("licbStorePassword")->setVisible(mode != cmUSB);
    group->setUpdatesEnabled(true);
    // Connect and disconnect show the mode's icons.
    const bool usb = mode == cmUSB || mode == cmNone;
    // No connection mode counts as USB for the icons.
    m_Actions.actConnect->setIcon(style()->standardIcon(usb ? QStyle::SP_DriveHDIcon : QStyle::SP_DriveNetIcon));
    m_Actions.actDisconnect->setIcon(
        style()->standardIcon(usb ? QStyle::SP_DialogCancelButton : QStyle::SP_DialogCloseButton));
}

void TfrmMain::SetFormMode(TFormMode value)
{
    if (m_InitPhase)
        return;
    // The requested mode is kept even while disabled, so SetDisabled(false) can restore it.
    m_FormMode = value;
    const TFormMode effective = m_Disabled ? fmDisabled : value;
    UpdateActions();
    ApplyConnectionModeFields();
    const bool enable = effective != fmDisabled;
    QWidget* area = centralWidget();
    // Acts only on a change, so each LockWindow is matched by one UnlockWindow: the lock is taken
    // before disabling and released after enabling.
    if (area->isEnabled() != enable)
    {
        if (!enable)
            LockWindow(DisabledLockToken);
        area->setEnabled(enable);
        if (enable)
            UnlockWindow(DisabledLockToken);
    }
    UpdateChannelFields();
}

TFormMode TfrmMain::ConnectionFormMode() const
{
    return m_Connected ? fmConnected : fmDisconnected;
}

void TfrmMain::SetDisabled(bool value)
{
    // While an EnableActions is still owed the window stays off.
    m_Disabled = (m_CanEnable || value) ? value : true;
    // Example: after DisableActions (m_CanEnable false), SetDisabled(false) keeps m_Disabled true;
    // EnableActions sets m_CanEnable first, and then the same call turns the window on.
    SetFormMode(m_FormMode);
}

void TfrmMain::DisableActions()
{
    m_CanEnable = false;
    // Tag 1 marks an action this pair may switch. An enabled one gets tag 2 and is disabled, and
    // all others are left alone, so EnableActions re-enables exactly these.
    for (QAction* action : alActions)
        if (ActionTag(action) == 1 && action->isEnabled())
        {
            SetActionTag(action, 2);
            action->setEnabled(false);
        }
}

void TfrmMain::EnableActions()
{
    // Tagged actions are enabled regardless of the rules; SetDisabled(false) then runs SetFormMode
    // and UpdateActions, which put each rule-bound action back to its rule's state.
    for (QAction* action : alActions)
        if (ActionTag(action) == 2)
        {
            SetActionTag(action, 1);
            action->setEnabled(true);
        }
    m_CanEnable = true;
    SetDisabled(false);
}

void TfrmMain::SetActionsEnableds()
{
    UpdateActions();
}

void TfrmMain::SetActionsVisibilities()
{
    // A page hidden for this build is left for its fallback first; the switch skips ShowPage, so
    // the fallback page's custom properties are not applied here.
    if (dmMain && !m_InitPhase)
    {
        const TPageId page = ActivePage();
        const TPageId shown = MainRules::FallbackPage(page, dmMain->Setting("IS_WIFI_VERSION").AsBoolean(),
                                                      dmMain->Setting("IS_PRO_VERSION").AsBoolean());
        if (shown != page)
        {
            pcMain->setCurrentWidget(Page(shown));
            UpdateNavigationMarks();
        }
    }
    UpdateActions();
}

void TfrmMain::SetCustomProperties(QWidget* page)
{
    if (!page)
        page = pcMain->currentWidget();
    if (!page || !dmMain)
        return;
    const TPageId name = static_cast<TPageId>(pcMain->indexOf(page));
    const bool wifi = dmMain->Setting("IS_WIFI_VERSION").AsBoolean();
    const bool pro = dmMain->Setting("IS_PRO_VERSION").AsBoolean();
    const bool powerUser = dmMain->Setting("POWER_USER").AsBoolean();
    const bool super = m_HasSuperAdminPrivileges;
    const auto show = [this](const char* widget, bool visible) { Widget<QWidget>(widget)->setVisible(visible); };
    const auto enable = [this](const char* widget, bool enabled) { Widget<QWidget>(widget)->setEnabled(enabled); };
    // A module property reads empty when the field is missing or the table has no rows.
    const auto property = [](const QString& field) {
        const TMemField* f = dmMain->mdModuleProperties.FindField(field);
        return f && !dmMain->mdModuleProperties.IsEmpty() ? f->AsString() : QString();
    };
    page->setUpdatesEnabled(false);
    if (name == TPageId::InEvents || name == TPageId::ServiceEvents || name == TPageId::UevCfg)
    {
        // InitIpCam runs for the input and service event grids before their columns are chosen,
        // but not for the Uev grid.
        if (name != TPageId::UevCfg && dmInputs)
            dmInputs->InitIpCam();
        ApplyEventColumns(GridView(name == TPageId::InEvents        ? "gtvInEvents"
                                   : name == TPageId::ServiceEvents ? "gtvServiceEvents"
                                                                    : "gtvUevCfg"));
    }
    else if (name == TPageId::GeneralSettings)
    {
        // The CID hint shows while the module has no user code.
        show("lilblUserCodeForCidRequired", property("IPC:CFG.UC").isEmpty());
        show("lgInternet", !wifi);
        show("lgOtherSettings", !wifi);
        show("lgWifi", wifi);
        // The cloud choice is locked on Wifi builds unless the user is a power user.
        enable("lidblcEnableCloud", !wifi || powerUser);
        ApplyProtectionLocks(name);
    }
    else if (name == TPageId::Channels)
    {
        show("lgRemoteMonitoringGSM", !wifi);
        show("lgSMS", !wifi);
        ApplyProtectionLocks(name);
        show("lgEmail", pro);
        AlignSmsLabels();
        UpdateActions();
    }
    else if (name == TPageId::Shemas)
    {
        // The PR5 and PR6 caption columns are hidden on Wifi builds.
        if (QAbstractItemModel* model = GridView("gtvShemas")->model())
            for (const char* field : {"PR5_CAPTION", "PR6_CAPTION"})
                TGridColumnChooser::ShowByRule(GridView("gtvShemas"), ViewColumnOfField(model, field), !wifi);
    }
    else if (name == TPageId::Events)
        ApplyEventColumns(GridView("gtvEvents"));
    else if (name == TPageId::ModuleStatus)
    {
        show("liimgTID", dmMain->Setting("STATUS_TID_QRCODE").AsBoolean());
        UpdateActions();
    }
    else if (name == TPageId::AdvancedOptions)
    {
        enable("lidblcFactoryresetLock", super);
        show("lgVolume", !wifi);
        show("lgDtmfToneDurations", !wifi);
        show("lcAdvancedOptionsNetwork", !wifi);
        const bool usb = !g_ConnectionManager || g_ConnectionManager->ConnectionMode() == cmUSB;
        // Network selection stays editable for power users, while offline, or over USB.
        const bool network = powerUser || !m_Connected || usb;
        enable("lidblcNetworkSelectionMode", network);
        enable("lidbcbChangeGsmNetworkIfDetectedError", network);
        // lidbcbVolteCall shows only when MDM1:CFG.VE reads as a non-zero number; an empty or
        // missing property gives 0.
        show("lidbcbVolteCall", property("MDM1:CFG.VE").toInt() != 0);
    }
    else if (name == TPageId::AdminPermissions)
    {
        show("lgAdminPermissionsSim", !wifi);
        // The permission groups are editable only for a super admin; the SIM group is also hidden
        // on Wifi builds.
        for (const char* group :
             {"lgAdminPermissionsSim", "lgAdminPermissionsIdentifiers", "lgAdminPermissionsTransmissions"})
            enable(group, super);
    }
    page->setUpdatesEnabled(true);
}

void TfrmMain::RedrawIdentifierQrCode()
{
    auto* image = Widget<QLabel>("imgTID");
    if (!image)
        return;
    const QString identifier = dmStatusAndDebug ? dmStatusAndDebug->TID() : QString();
    // An empty identifier or a failed code clears the image.
    const QImage code = identifier.isEmpty() ? QImage() : TQRCodeGenerator::GenerateQRCode(identifier);
    if (code.isNull())
    {
        image->clear();
        return;
    }
    // Four screen pixels per module, so a phone's camera reads it off the screen.
    constexpr int scale = 4;
    // Example: a 25 by 25 code becomes 100 by 100 pixels, and fast scaling keeps each module's
    // edges sharp.
    image->setPixmap(QPixmap::fromImage(code.scaled(code.size() * scale, Qt::KeepAspectRatio, Qt::FastTransformation)));
    image->update();
}

bool TfrmMain::SettingProtected(const QString& flag) const
{
    // The protection flags of dmAdminPermissions; without them nothing is protected.
    const TMemData* flags = MainFields::LookupTable("dmAdminPermissions.mdAdminPermissionsInterface");
    const TMemField* field = flags && flags->Active() && !flags->IsEmpty() ? flags->FindField(flag) : nullptr;
    return field && field->AsBoolean();
}

void TfrmMain::LanguageChanged()
{
    // Captions come first, then groups, then the SMS labels, whose widths depend on the new texts.
    MainCaptions::Apply(*this);
    for (QWidget* lc : m_LayoutControls)
        InitLayoutGroups(lc);
    AlignSmsLabels();
    LocalizeAbout();
    // The arm and output actions show the captions of the module's status.
    UpdateActions();
}

void TfrmMain::AlignSmsLabels()
{
    // The SMS rows line up: each number label as wide as the tenth.
    auto* last = Widget<QLabel>("lblS10");
    // Example: if lblS10's text is 24 px wide, all ten labels become 28 px.
    const int width = last->fontMetrics().horizontalAdvance(last->text()) + 4;
    for (int n = 1; n <= 10; ++n)
        Widget<QLabel>(QString("lblS%1").arg(n))->setFixedWidth(width);
}

MainRules::TColumnInputs TfrmMain::ColumnInputs() const
{
    MainRules::TColumnInputs in;
    // Reads the pattern for 1..last from the module properties. A missing field or an empty table
    // gives an empty string in its place, so positions stay aligned: a missing SMSC3 number hides
    // S3 and T3.
    const auto family = [](const char* pattern, int last) {
        QStringList values;
        const TMemData& props = dmMain->mdModuleProperties;
        for (int n = 1; n <= last; ++n)
        {
            const TMemField* field = props.FindField(QString(pattern).arg(n));
            values << (field && !props.IsEmpty() ? field->AsString() : QString());
        }
        return values;
    };
    // The lambda uses dmMain, so this check comes before any call to it.
    if (!dmMain)
        return in;
    in.SmsPhones = family("SMSC%1:CFG.PHNR", 10);
    in.GsmPhones = family("GSMC%1:CFG.PHNR", 2);
    in.Emails = family("EMAIL%1:CFG.ADDR", 4);
    in.CameraUrls = family("CAM%1:CFG.URL", 4);
    in.IpcAddresses = family("IPC%1:CFG.IP", 4);
    in.Pro = dmMain->Setting("IS_PRO_VERSION").AsBoolean();
    in.Wifi = dmMain->Setting("IS_WIFI_VERSION").AsBoolean();
    in.Inputs = g_ConnectionManager ? g_ConnectionManager->ConnectedModuleInputs() : 4;
    return in;
}

void TfrmMain::ApplyEventColumns(QTableView* view)
{
    // A view whose table has not come yet has no columns to show or hide.
    QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!SourceTable(model))
        return;
    // The followed-event grid gets its own column set; the other event grids use the rule columns.
    const auto columns = view->objectName() == "gtvEvents" ? MainRules::FollowedEventColumns(ColumnInputs())
                                                           : MainRules::EventRuleColumns(ColumnInputs());
    for (const auto& [field, visible] : columns)
        TGridColumnChooser::ShowByRule(view, ViewColumnOfField(model, field), visible);
}

void TfrmMain::ApplyConnected(bool value, bool force)
{
    // A refused password ends the connection once; the flag is cleared when it has ended.
    const bool refused = value && dmMain && dmMain->Setting("AUTHENTICATION_FAILED").AsBoolean();
    // The box that says why stays open over the connect and the disconnect it ends in.
    const bool keepBox = refused || (!value && m_AuthenticationFailureHandled);
    // Example: a connect with AUTHENTICATION_FAILED set runs the disconnect handler once and keeps
    // the message box open. The following ApplyConnected(false) still keeps it, then clears the
    // flag for the next attempt.
    if (refused)
    {
        if (!m_AuthenticationFailureHandled)
        {
            m_AuthenticationFailureHandled = true;
            DoAftreAuthenticationFailed();
        }
    }
    if (!value)
        m_AuthenticationFailureHandled = false;
    if (!force && value == m_Connected)
        return;
    m_Connected = value;
    SetFormMode(value ? fmConnected : fmDisconnected);
    // Any other state change closes an open message box with mrCancel.
    if (frmMessageDlg && frmMessageDlg->isVisible() && !keepBox)
        frmMessageDlg->done(mrCancel);
    UpdateActions();
    SetCustomProperties();
}

void TfrmMain::DoAftreAuthenticationFailed()
{
    // The action may still be disabled (the connected state is shown right after): run its handler.
    LogLine(ltDebug, "actDisconnect(frmMain)", "Execute..");
    actDisconnectExecute();
}

void TfrmMain::ActualizePrivileges()
{
    if (!dmMain)
        return;
    // Level 2 means super admin and admin, level 1 admin only, and any other value neither.
    const int level = dmMain->Setting("ADMIN_PASSWORD_LEVEL").AsInteger();
    const bool super = level == 2;
    const bool admin = level == 2 || level == 1;
    // Nothing changes when both flags already match, so repeated calls do no work.
    if (super == m_HasSuperAdminPrivileges && admin == m_HasAdminPrivileges)
        return;
    m_HasSuperAdminPrivileges = super;
    m_HasAdminPrivileges = admin;
    UpdateChannelFields();
    const auto readOnly = [this](const QString& name, bool value) {
        // Line edits become read-only and stay selectable, other editors are disabled instead, and
        // a missing name is skipped.
        QWidget* editor = Widget<QWidget>(name);
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setReadOnly(value);
        else if (editor)
            editor->setEnabled(!value);
    };
    QStringList adminFields = {"dbmeSimPin", "dbmeAPN", "dbmeApnUser", "dbmeApnPassword", "dbmeSmsForward"};
    // Nine per-channel names for each of the four channels join the five general ones.
    for (int n = 1; n <= 4; ++n)
        for (const char* pattern :
             {"dbmeIpcName%1", "dbmeIpcIp%1", "dbceIpcPort%1", "dblcIpcProto%1", "dbcbbInternetProtokol%1",
              "dbceIpcLfq%1", "dblcIpc%1Force", "dbmeSmsName%1", "dbmeSms%1"})
            adminFields << QString(pattern).arg(n);
    for (const QString& name : adminFields)
        readOnly(name, !admin);
    // The identity fields need super admin.
    for (const char* name : {"dbmeIpcDid", "dbmeIpcSid", "dbmeIpcUC", "dbmeIpcSiaId"})
        readOnly(name, !super);
    SetActionsVisibilities();
}

void TfrmMain::UpdateChannelFields()
{
    QWidget* channels = Widget<QWidget>(pcMain, "lcChannels");
    channels->setUpdatesEnabled(false);
    for (int n = 1; n <= 4; ++n)
    {
        const auto item = [this, n](const char* pattern) { return Widget<QWidget>(QString(pattern).arg(n)); };
        auto* proto = Widget<TLookupCombo>(QString("dblcIpcProto%1").arg(n));
        auto* force = Widget<TLookupCombo>(QString("dblcIpc%1Force").arg(n));
        auto* lfq = Widget<QLineEdit>(QString("dbceIpcLfq%1").arg(n));
        const QString v = proto->EditValue();
        // The period item is enabled when force is 1, and force only for SIA IP; the extras and
        // the details group follow the protocol.
        item("lidbceIpcLfq%1")->setEnabled(force->EditValue() == "1");
        item("lidblcIpc%1Force")->setEnabled(v == "SIA IP");
        item("lidbcbbInternetProtokol%1")->setVisible(v == "YUX");
        item("lidbmeIpc%1crk")->setVisible(v == "SIA IP");
        item("lidbcbSC%1")->setVisible(v == "SIA IP");
        item("lgM%1Details")->setVisible(v == "YUX" || v == "SIA IP");
        // The period is validated again only when the protocol or the force value has changed.
        if (!m_ChannelFields.Changed(n, v, force->EditValue()) || (dmMain && dmMain->InitPhase()))
            continue;
        // Changed runs before the init check, so the pair is recorded even while dmMain
        // initialises. The period check follows the protocol, so channel 2 going from YUX to SIA
        // IP gets the SIA IP check and is validated at once.
        if (v == "YUX")
            SetEditValidator(lfq, [this](TEditValidation& e) { ValidateYuxLfq(e); });
        else if (v == "SIA IP")
            SetEditValidator(lfq, [this](TEditValidation& e) { ValidateLfq86400(e); });
        else
            SetEditValidator(lfq, [this](TEditValidation& e) { ValidateLfq600(e); });
        // m_ForceValidateEdit is set only around this one ValidateEdit call, and
        // m_ForcedValidations counts such calls.
        m_ForceValidateEdit = true;
        ++m_ForcedValidations;
        ValidateEdit(lfq);
        m_ForceValidateEdit = false;
        // The corrected period is what the module gets.
        if (m_Binder)
            m_Binder->Commit(lfq);
    }
    channels->setUpdatesEnabled(true);
}

// ---- Layout ----

void TfrmMain::InitGridSettings()
{
    // Every grid offers the grid menu; the servers grid keeps no "ColumnAutoWidth" setting.
    for (QAbstractItemView* view : AllGridViews())
        if (view == gtvServers)
            AttachGridPopup(view);
        else
            PrepareGridView(view);
}

void TfrmMain::RestoreGridSettings()
{
    for (QAbstractItemView* view : AllGridViews())
    {
        // The widths read from the file are applied to the view.
        GridColumns::SetSavedWidths(view, RestoreGridSettingsFromFile(view, MainLayout::Folder()));
        // A layout saved before a column became internal would show it again.
        GridColumns::HideInternal(view);
    }
}

void TfrmMain::StoreGridSettings()
{
    // Nothing is stored when the layout folder cannot be made.
    if (!MainLayout::EnsureFolder())
        return;
    for (QAbstractItemView* view : AllGridViews())
        StoreGridSettingsToFile(view, MainLayout::Folder());
}

void TfrmMain::DeleteGridSettings()
{
    LogLine(ltDebug, "DeleteGridSettings (frmMain)", "Delete..");
    for (QAbstractItemView* view : AllGridViews())
        DeleteGridSettingsFromFile(view, MainLayout::Folder());
}

void TfrmMain::LoadFormLayout()
{
    LogLine(ltDebug, "LoadFormLayout (frmMain)", "Load..");
    QString navbar, docking, grid;
    // A part is restored only when its recorded version is readable and its file exists; an
    // unreadable grid version deletes the saved grid settings instead.
    if (QFile::exists(MainLayout::VersionsFile()))
    {
        const TIniFile versions(MainLayout::VersionsFile(), false);
        navbar = versions.ReadString("Navbar", "Version");
        docking = versions.ReadString("Docking", "Version");
        grid = versions.ReadString("Grid", "Version");
    }
    if (MainLayout::IsReadable(navbar) && QFile::exists(MainLayout::NavbarFile()))
    {
        const TIniFile file(MainLayout::NavbarFile(), false);
        for (int i = 0; i < nbMain->topLevelItemCount(); ++i)
        {
            QTreeWidgetItem* group = nbMain->topLevelItem(i);
            // Groups missing from the file stay expanded.
            group->setExpanded(file.ReadBool("Groups", group->data(0, Qt::UserRole).toString(), true));
        }
    }
    if (!MainLayout::IsReadable(grid))
        DeleteGridSettings();
    if (MainLayout::IsReadable(docking) && QFile::exists(MainLayout::DockingFile()))
    {
        const TIniFile file(MainLayout::DockingFile(), false);
        // The dock state is stored as Base64 text in the file.
        docksMain->restoreState(QByteArray::fromBase64(file.ReadString("Docking", "State").toLatin1()));
    }
}

void TfrmMain::SaveFormLayout()
{
    LogLine(ltDebug, "SaveFormLayout (frmMain)", "Save..");
    if (!MainLayout::EnsureFolder())
        return;
    const QString version = g_ApplicationManager ? g_ApplicationManager->Full() : ProgramVersionText();
    QByteArray versions;
    // All three parts are stamped with the running version, which LoadFormLayout checks.
    for (const char* section : {"Navbar", "Docking", "Grid"})
        versions += QString("[%1]\nVersion=%2\n").arg(section, version).toUtf8();
    MainLayout::WriteFile(MainLayout::VersionsFile(), versions);
    QByteArray navbar = "[Groups]\n";
    for (int i = 0; i < nbMain->topLevelItemCount(); ++i)
    {
        QTreeWidgetItem* group = nbMain->topLevelItem(i);
        // Each group is written as its UserRole name = 1 or 0.
        navbar += group->data(0, Qt::UserRole).toString().toUtf8() + "=" + (group->isExpanded() ? "1" : "0") + "\n";
    }
    MainLayout::WriteFile(MainLayout::NavbarFile(), navbar);
    MainLayout::WriteFile(MainLayout::DockingFile(), "[Docking]\nState=" + docksMain->saveState().toBase64() + "\n");
}

void TfrmMain::DeleteFormLayout()
{
    LogLine(ltDebug, "DeleteFormLayout (frmMain)", "Delete..");
    // The versions file stays; grid settings are deleted separately.
    QFile::remove(MainLayout::NavbarFile());
    QFile::remove(MainLayout::DockingFile());
}

// Shared by all windows and changed through SetCloseWaitMs.
int TfrmMain::s_CloseWaitMs = TfrmMain::DefaultCloseWaitMs;

void TfrmMain::ReadCloseWaitSetting(const QString& file)
{
    if (file.isEmpty() || !QFile::exists(file))
        return;
    bool ok = false;
    const int value = TIniFile(file, false).ReadString("UI", "CloseWaitMs").toInt(&ok);
    // A missing file, a non-numeric value or a negative one leaves the current wait unchanged.
    if (ok && value >= 0)
        SetCloseWaitMs(value);
}

bool TfrmMain::WaitWhileProcessing(const std::function<bool()>& done, int boundMs)
{
    // done() is tested before the deadline, so a true condition returns at once even with a zero
    // bound; each turn processes events for up to 10 ms and then sleeps 10 ms.
    QDeadlineTimer deadline(boundMs);
    while (!done())
    {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return true;
}

void TfrmMain::WaitForDisconnect()
{
    // The manager's last requests may need the main thread (synchronised calls): they run here.
    if (!WaitWhileProcessing([] { return !g_ConnectionManager->Connected(); }, CloseWaitMs()))
        LogLine(ltWarning, "FormClose (frmMain)",
                QString("The connection did not end within %1 ms; closing").arg(CloseWaitMs()));
}

void TfrmMain::FormCloseSteps()
{
    LogLine(ltDebug, "FormClose (frmMain)", "Close..");
    // The refresh timers stop first, so they do not run during shutdown.
    jvtRefreshUI->stop();
    jvtRefreshUI2->stop();
    // Without dmMain the layout is saved.
    const bool saveLayout = !dmMain || dmMain->Setting("SAVE_LAYOUT").AsBoolean();
    if (saveLayout)
        SaveFormPlacement("Main");
    else
        DeleteFormPlacement("Main");
    // The placement is saved while the window is still shown; the disconnect wait runs hidden.
    hide();
    FormClose();
    if (g_ConnectionManager)
    {
        g_ConnectionManager->SetKandrosEventLogEnabeld(false);
        g_ConnectionManager->Disconnect();
        WaitForDisconnect();
    }
    // Layouts are written or deleted only after the connection has ended.
    if (!saveLayout)
    {
        if (dmMain)
            dmMain->ClearIniFile();
        DeleteGridSettings();
        if (QFile::exists(MainLayout::NavbarFile()))
            DeleteFormLayout();
    }
    else
        SaveFormLayout();
    LogLine(ltDebug, "FormClose (frmMain)", "Closed.");
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // m_Closed keeps the close steps from running twice. With a refused entry they are skipped,
    // and the event is accepted either way.
    if (!m_Closed && !HasValidationError())
    {
        m_Closed = true;
        FormCloseSteps();
    }
    event->accept();
}
