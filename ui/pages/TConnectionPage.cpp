/*
 * Builds the connection page and checks what is typed into it. The constructor lays out the mode
 * toolbar, a help button, each mode's fields, the password validators and the event grid;
 * PrepareModeBar and FollowNewestEvents then wire the bar's resizing and the grid's scrolling. The
 * PatternFields table ties each identifier or address editor to its mode and pattern, and
 * RejectEntry, RejectedField and PatternEditors all read it. ModePickers is a static table of each
 * relay or direct mode's module picker, read by PickerOf and EnableModuleFields.
 */
#include "ui/pages/TConnectionPage.h"

#include "platform/TLanguageManager.h"
#include "ui/dialogs/Messages.h"
#include "ui/frame/TMainCaptions.h"
#include "ui/frame/TMainFields.h"
#include "ui/frame/TMainWindowModes.h"
#include "ui/widgets/TFieldBinding.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

namespace
{
// Calls back when the watched widget has been resized.
class TResizeWatcher final : public QObject
{
public:
    TResizeWatcher(QObject* parent, std::function<void()> resized) : QObject(parent), m_Resized(std::move(resized)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only resize events fire the callback. Every event is still passed to the base filter,
        // which does not consume it, so the bar resizes as usual.
        if (event->type() == QEvent::Resize && m_Resized)
            m_Resized();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_Resized;
};

using TPage = TConnectionPage;

// The identifier and address fields with their patterns.
enum class TPattern
{
    Hex3,
    Mac,
    Ip
};

struct TPatternField
{
    TConnectionMode Mode;
    // A pointer to member lets one static table serve any page; this->*Editor picks that page's
    // own editor.
    QLineEdit* TPage::*Editor;
    TPattern Pattern;
};

// Only these five editors carry a pattern. Modes without an entry, such as USB, have no field for
// RejectedField to reject.
const TPatternField PatternFields[] = {
    {cmYUX, &TPage::dbmeYuxGroupIdentifier, TPattern::Hex3},
    {cmYUX, &TPage::dbmeYUXIdentifier, TPattern::Hex3},
    {cmVORNMon, &TPage::dbmeVORNMonIdentifier, TPattern::Mac},
    {cmVornApi, &TPage::dbmeVornApiIdentifier, TPattern::Mac},
    {cmUDP, &TPage::dbmeUdpModuleIp, TPattern::Ip},
};

// An empty value passes here: a missing one is the connect's own check.
bool MatchesPattern(TPattern pattern, const QString& value)
{
    // The expressions are built once and accept only upper-case hex, which is why the callers
    // upper-case identifiers before matching. For example, Hex3 takes "1A3" but not "1A".
    static const QRegularExpression hex3("^[0-9A-F]{3}$");
    static const QRegularExpression mac("^([0-9A-F]{2}:){5}[0-9A-F]{2}$");
    static const QRegularExpression ip(
        "^((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){3}(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])$");
    if (value.isEmpty())
        return true;
    switch (pattern)
    {
    case TPattern::Hex3:
        return hex3.match(value).hasMatch();
    case TPattern::Mac:
        return mac.match(value).hasMatch();
    case TPattern::Ip:
        return ip.match(value).hasMatch();
    }
    return false;
}
} // namespace

TConnectionPage::TConnectionPage(TPageContext& context, QWidget* parent)
    : TMainPage(TPageId::ConnectionParameters, context, parent)
{
    QWidget* lc = LayoutControl();
    const TMainActions& actions = context.Actions;
    barConnectionParameters = new QToolBar(lc);
    barConnectionParameters->setObjectName("barConnectionParameters");
    // PrepareModeBar and dcConnectionModeResize read the same action list again and find each
    // action's button through widgetForAction.
    barConnectionParameters->addActions(actions.ConnectionModes());
    Layout()->addWidget(barConnectionParameters);
    // The connection page's tip on the connection modes.
    cxButton1 = Captioned(new QPushButton(QStringLiteral("?"), lc), "cxButton1");
    cxButton1->setObjectName("cxButton1");
    cxButton1->setToolTip(LangText("actConnectionModesTip.Hint"));
    Layout()->addWidget(cxButton1, 0, Qt::AlignLeft);
    // The button has no handler of its own; it only triggers the shared tip action.
    connect(cxButton1, &QPushButton::clicked, actions.actConnectionModesTip, &QAction::trigger);

    lgConnectionParameters = AddGroup(lc, "lgConnectionParameters");
    QGroupBox* g = lgConnectionParameters;
    meAdminPassword = AddField<QLineEdit>(g, "meAdminPassword");
    dblcYuxModuleName = AddField<TLookupCombo>(g, "dblcYuxModuleName");
    dblcYuxServer = AddField<TLookupCombo>(g, "dblcYuxServer");
    dbmeYuxGroupIdentifier = AddField<QLineEdit>(g, "dbmeYuxGroupIdentifier");
    dbmeYUXIdentifier = AddField<QLineEdit>(g, "dbmeYUXIdentifier");
    dbmeYuxPassword = AddField<QLineEdit>(g, "dbmeYuxPassword");
    dblcVORNMonModuleName = AddField<TLookupCombo>(g, "dblcVORNMonModuleName");
    dblcVornmonServer = AddField<TLookupCombo>(g, "dblcVornmonServer");
    dbmeVORNMonIdentifier = AddField<QLineEdit>(g, "dbmeVORNMonIdentifier");
    dbmeVornmonPassword = AddField<QLineEdit>(g, "dbmeVornmonPassword");
    dblcVornApiModuleName = AddField<TLookupCombo>(g, "dblcVornApiModuleName");
    dblcVornApiService = AddField<TLookupCombo>(g, "dblcVornApiService");
    dbmeVornApiIdentifier = AddField<QLineEdit>(g, "dbmeVornApiIdentifier");
    dbmeVornapiPassword = AddField<QLineEdit>(g, "dbmeVornapiPassword");
    dblcUdpModuleName = AddField<TLookupCombo>(g, "dblcUdpModuleName");
    dblcUdpServer = AddField<TLookupCombo>(g, "dblcUdpServer");
    dbmeUdpModuleIp = AddField<QLineEdit>(g, "dbmeUdpModuleIp");
    dbmeUdpPassword = AddField<QLineEdit>(g, "dbmeUdpPassword");
    cbStorePassword = AddField<TValueCheckBox>(g, "cbStorePassword");
    Item(cbStorePassword)->setVisible(false);

    // Password editors take 4 to 8 characters, none of those the module's command language reserves.
    static const QRegularExpression password(R"(^[^~<>=|&$%",^']{0,8}$)");
    for (QLineEdit* edit :
         {meAdminPassword, dbmeYuxPassword, dbmeVornmonPassword, dbmeVornapiPassword, dbmeUdpPassword})
    {
        // Each validator is parented to its editor, so Qt deletes it along with the editor.
        edit->setValidator(new QRegularExpressionValidator(password, edit));
        edit->setMaxLength(8);
    }

    // The program's events fill the rest of the page, under their caption.
    ligtvKandrosEvents =
        Captioned(new QGroupBox(MainCaptions::Caption("ligtvKandrosEvents"), lc), "ligtvKandrosEvents");
    ligtvKandrosEvents->setObjectName("ligtvKandrosEvents");
    gtvKandrosEvents = AddGrid("gtvKandrosEvents");
    // AddGrid places the grid in the page layout. It is moved from there into the group's own
    // layout, and the group is added with stretch 1 so it takes the spare height.
    Layout()->removeWidget(gtvKandrosEvents);
    (new QVBoxLayout(ligtvKandrosEvents))->addWidget(gtvKandrosEvents);
    Layout()->addWidget(ligtvKandrosEvents, 1);
    // This must run after the grid exists, because it connects to the grid's vertical scroll bar.
    FollowNewestEvents();

    PrepareModeBar();
    // Enter in the admin password connects, and so it does in the Direkt IP fields (whose connect
    // names what is missing).
    connect(meAdminPassword, &QLineEdit::returnPressed, this, [this] {
        // Enter in an empty admin password does nothing, whereas the two Direkt IP editors below
        // trigger connect even when empty.
        if (!meAdminPassword->text().isEmpty())
            Context().Actions.actConnect->trigger();
    });
    for (QLineEdit* edit : {dbmeUdpModuleIp, dbmeUdpPassword})
        connect(edit, &QLineEdit::returnPressed, this, [this] { Context().Actions.actConnect->trigger(); });
}

void TConnectionPage::FollowNewestEvents()
{
    // The newest event (the last row) shows as it comes while the list is scrolled to its end; a
    // user who has scrolled up to read keeps the rows read, until the list is at its end again.
    QScrollBar* bar = gtvKandrosEvents->verticalScrollBar();
    // Records after each scroll whether the bar sits at its maximum. For example, with maximum
    // 200, a value of 200 sets the flag true and 150 sets it false.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_EventsAtEnd = value >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        // New rows raise the maximum; the bar follows only if it was at the end, and the flag's
        // initial true lets the first rows follow too.
        if (m_EventsAtEnd)
            bar->setValue(maximum);
    });
}

void TConnectionPage::PrepareModeBar()
{
    QToolBar* bar = barConnectionParameters;
    // With zero spacing and margins, the widths from ModeButtonWidths fill the bar with no gaps.
    bar->layout()->setSpacing(0);
    bar->layout()->setContentsMargins(0, 0, 0, 0);
    for (QAction* mode : Context().Actions.ConnectionModes())
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(mode)))
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The watcher is parented to the bar, so it is deleted with it, and every resize of the bar
    // reapplies the button widths.
    bar->installEventFilter(new TResizeWatcher(bar, [this] { dcConnectionModeResize(); }));
}

QList<int> TConnectionPage::ModeButtonWidths(int barWidth)
{
    // For example, a width of 503 gives 100 to each of the first four buttons and 103 to the last,
    // so the widths always sum to the bar width.
    const int fifth = barWidth / 5;
    return {fifth, fifth, fifth, fifth, barWidth - 4 * fifth};
}

void TConnectionPage::dcConnectionModeResize()
{
    const QList<QAction*> modes = Context().Actions.ConnectionModes();
    QToolBar* bar = barConnectionParameters;
    const QList<int> widths = ModeButtonWidths(bar->width());
    // The loop stops at the shorter of the two lists, so neither is indexed past its end, and an
    // action without a button widget is skipped.
    for (int i = 0; i < modes.size() && i < widths.size(); ++i)
        if (QWidget* button = bar->widgetForAction(modes[i]))
            button->setFixedWidth(widths[i]);
}

const QList<TConnectionPage::TModePicker>& TConnectionPage::ModePickers()
{
    // A function-local static built on first use, so the returned reference stays valid for the
    // program's life. UDP lists only its module IP as a fixed editor.
    static const QList<TModePicker> pickers = {
        {cmYUX,
         &TMainActions::actSetConnectionModeYux,
         &TPage::dblcYuxModuleName,
         "YUX_MODULE",
         "YUX_MODULE_BACKUP",
         {"YUX_SERVER", "YUX_GROUP_IDENTIFIER", "YUX_IDENTIFIER", "YUX_PASSWORD"},
         [](const TPage& p) -> QList<QWidget*> {
             return {p.dblcYuxServer, p.dbmeYuxGroupIdentifier, p.dbmeYUXIdentifier};
         }},
        {cmVORNMon,
         &TMainActions::actSetConnectionModeVornmon,
         &TPage::dblcVORNMonModuleName,
         "VORNMON_MODULE",
         "VORNMON_MODULE_BACKUP",
         {"VORNMON_SERVER", "VORNMON_IDENTIFIER", "VORNMON_PASSWORD"},
         [](const TPage& p) -> QList<QWidget*> {
             return {p.dblcVornmonServer, p.dbmeVORNMonIdentifier};
         }},
        {cmVornApi,
         &TMainActions::actSetConnectionModeVornApi,
         &TPage::dblcVornApiModuleName,
         "VORNAPI_MODULE",
         "VORNAPI_MODULE_BACKUP",
         {"VORNAPI_SERVER", "VORNAPI_IDENTIFIER", "VORNAPI_PASSWORD"},
         [](const TPage& p) -> QList<QWidget*> {
             return {p.dblcVornApiService, p.dbmeVornApiIdentifier};
         }},
        {cmUDP,
         &TMainActions::actSetConnectionModeUDP,
         &TPage::dblcUdpModuleName,
         "UDP_MODULE",
         "UDP_MODULE_BACKUP",
         {"UDP_MODULE_IP", "UDP_PASSWORD"},
         [](const TPage& p) -> QList<QWidget*> { return {p.dbmeUdpModuleIp}; }},
    };
    return pickers;
}

const TConnectionPage::TModePicker* TConnectionPage::PickerOf(TConnectionMode mode)
{
    for (const TModePicker& picker : ModePickers())
        if (picker.Mode == mode)
            return &picker;
    // Modes without an entry, such as USB, give null, which makes EnableModuleFields a no-op for
    // them.
    return nullptr;
}

void TConnectionPage::EnableModuleFields(TConnectionMode mode, bool enable)
{
    if (const TModePicker* picker = PickerOf(mode))
        for (QWidget* editor : picker->FixedEditors(*this))
            Item(editor)->setEnabled(enable);
}

QList<QLineEdit*> TConnectionPage::PatternEditors() const
{
    QList<QLineEdit*> editors;
    // The editors come in table order: YUX group identifier, YUX identifier, VORNMon, VornApi,
    // then UDP module IP.
    for (const TPatternField& field : PatternFields)
        editors << this->*field.Editor;
    return editors;
}

bool TConnectionPage::RejectEntry(TEditValidation& validation)
{
    // An editor not in the table falls back to the IP pattern and is therefore not upper-cased.
    TPattern pattern = TPattern::Ip;
    for (const TPatternField& field : PatternFields)
        if (validation.Editor && validation.Editor == this->*field.Editor)
            pattern = field.Pattern;
    const bool ipAddress = pattern == TPattern::Ip;
    if (!ipAddress)
        validation.DisplayValue = validation.DisplayValue.toUpper();
    const bool rejected = !MatchesPattern(pattern, validation.DisplayValue);
    if (rejected)
        Messages::Show(Context().Modes.MainWidget(), mtWarning,
                       LangText(ipAddress ? "WrongModuleIpWarning" : "WrongModuleIdentifierWarning"));
    // Error is written on both outcomes, so an entry that passes clears an earlier rejection.
    validation.Error = rejected;
    return rejected;
}

QLineEdit* TConnectionPage::RejectedField(TConnectionMode mode) const
{
    for (const TPatternField& field : PatternFields)
        if (field.Mode == mode)
        {
            QLineEdit* editor = this->*field.Editor;
            // Applies the same upper-casing as RejectEntry to the editors' current text. The first
            // failing editor in table order is returned; for example, the YUX group identifier is
            // checked before the YUX identifier.
            const QString value = field.Pattern == TPattern::Ip ? editor->text() : editor->text().toUpper();
            if (!MatchesPattern(field.Pattern, value))
                return editor;
        }
    return nullptr;
}

QLineEdit* TConnectionPage::PasswordEditor(TConnectionMode mode) const
{
    switch (mode)
    {
    case cmYUX:
        return dbmeYuxPassword;
    case cmVORNMon:
        return dbmeVornmonPassword;
    case cmVornApi:
        return dbmeVornapiPassword;
    case cmUDP:
        return dbmeUdpPassword;
    default:
        // USB and any other mode without its own case use the admin password.
        return meAdminPassword;
    }
}

void TConnectionPage::ShowModeFields(TConnectionMode mode)
{
    // Painting pauses so the group does not redraw once for each field that is hidden or shown.
    lgConnectionParameters->setUpdatesEnabled(false);
    for (const TPageField& field : Fields())
        if (field.Def->Mode >= 0)
            field.Item->setVisible(field.Def->Mode == mode);
    // The store-password box, hidden by the constructor, shows for every mode except USB.
    Item(cbStorePassword)->setVisible(mode != cmUSB);
    lgConnectionParameters->setUpdatesEnabled(true);
}
