/*
 * Provides the shared base of the program's windows. It is a plain helper bound to one QWidget: it
 * hands group folding, editor validation and key filtering to a TFormEventFilter made for that
 * widget, and it builds a grid popup whose three actions work on the view remembered when the
 * popup opened. Window placement goes to the user's settings file through TIniFile, while each
 * grid view's header state goes to its own .local file. The life cycle is FormCreate (init phase
 * on, InitGridSettings), then DoAfterCreated (RestoreGridSettings, init phase off), and FormClose
 * (init phase on again, StoreGridSettings). Validators rewrite TEditValidation::DisplayValue
 * through ParseDecimalText and FormatDecimal.
 */
#include "ui/dialogs/TfrmBase.h"
#include "ui/dialogs/TFormEventFilter.h"

#include "Common/CommonHelpers.h"
#include "Common/TLogger.h"
#include "platform/Folders.h"
#include "platform/TIniFile.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/Messages.h"
#include "widgets/TGridColumnChooser.h"
#include "widgets/TGridColumnWidths.h"
#include "widgets/TGridLayoutState.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <exception>

namespace
{
// These names are used as dynamic Qt properties on the action, view or group box itself, so the
// values travel with each object and go away with it.
const char* const TagProperty = "Tag";
const char* const StoresColumnAutoWidthProperty = "StoresColumnAutoWidth";
const char* const ExpandableProperty = "Expandable";
const char* const ExpandedProperty = "Expanded";
const char* const HeaderStateKey = "HeaderState";
const char* const ColumnsKey = "Columns"; // the names of the columns HeaderState was saved from
const char* const ColumnAutoWidthKey = "ColumnAutoWidth";

// The groups directly under widget: group boxes reached without passing through another group.
QList<QGroupBox*> ChildGroups(QWidget* widget)
{
    QList<QGroupBox*> groups;
    // Windows are skipped, so a dialog parented to the widget adds no groups. The recursion stops
    // at the first group on each branch; nested groups are reached only by TrimGroupCaption's own
    // recursion.
    for (QObject* child : widget->children())
    {
        auto* childWidget = qobject_cast<QWidget*>(child);
        if (!childWidget || childWidget->isWindow())
            continue;
        if (auto* group = qobject_cast<QGroupBox*>(childWidget))
            groups.append(group);
        else
            groups.append(ChildGroups(childWidget));
    }
    return groups;
}

// A group's title is its name as written, for a screen reader and a search by name too: its frame
// spaces it (a language file's blanks around it are dropped).
void TrimGroupCaption(QGroupBox* group)
{
    const QString caption = group->title();
    if (caption.isEmpty())
        return;
    // The title is compared first, so an untouched title is not assigned again.
    if (caption != caption.trimmed())
        group->setTitle(caption.trimmed());
    // Each titled level is trimmed in turn, down through every group whose parents on the way have
    // a caption.
    for (QGroupBox* child : ChildGroups(group))
        TrimGroupCaption(child);
}

QString FormLogName(const QWidget* form)
{
    // A null form gives an empty name, so the log line reads "FormCreate ()".
    return form ? form->objectName() : QString();
}

// The user's settings file when it exists; the placement is kept only there.
QString ExistingSettingsFile()
{
    const QString fileName = UserSettingsFileName();
    // The result is empty both when no name is configured and when the file is absent. The
    // placement methods treat that as "do nothing", so they never create the file.
    return !fileName.isEmpty() && QFileInfo::exists(fileName) ? fileName : QString();
}

bool IsNormalState(const QWidget* form)
{
    // Callers touch Top/Left/Height/Width only in this state, because a maximized, minimized or
    // full-screen geometry is not the window's own place.
    return !(form->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
}
} // namespace

int ActionTag(const QAction* action)
{
    // A null action, or one that was never tagged, reads as 0, because an invalid QVariant
    // converts to 0.
    return action ? action->property(TagProperty).toInt() : 0;
}

void SetActionTag(QAction* action, int tag)
{
    if (action)
        action->setProperty(TagProperty, tag);
}

void TfrmBase::RegisterTexts()
{
    // This runs from every constructor, so these names are registered again for each window made.
    TLanguageManager::Instance().RegisterConstants({
        {"RoundYuxLfq", "A YUX életjel gyakoriság perc alapú, percre kerek értéket adjon meg!"},
        {"InvalidIdentifier", "A megadott azonosító nem megfelelő!"},
        {"ApplyBestFit", "Optimális oszlopszélesség"},
        {"ColumnAutoWidth", "Automatikus oszlopszélesség"},
    });
    TGridColumnChooser::RegisterTexts();
}

TfrmBase::TfrmBase(QWidget* form) : m_Form(form)
{
    RegisterTexts();
    // The filter is given this object and the form. Every group, editor and key-filter call below
    // goes through it.
    m_Filter = new TFormEventFilter(*this, form);

    // The menu and its actions take the form as their Qt parent, so they are deleted with the
    // widget; the defaulted destructor leaves them to it.
    ppmGridActions = new QMenu(form);
    ppmGridActions->setObjectName("ppmGridActions");
    actColumnAutoWidth = new QAction(form);
    actColumnAutoWidth->setObjectName("actColumnAutoWidth");
    actColumnAutoWidth->setCheckable(true);
    actApplyBestFit = new QAction(form);
    actApplyBestFit->setObjectName("actApplyBestFit");
    actColumnChooser = new QAction(form);
    actColumnChooser->setObjectName("actColumnChooser");
    ppmGridActions->addAction(actColumnAutoWidth);
    ppmGridActions->addAction(actApplyBestFit);
    ppmGridActions->addAction(actColumnChooser);
    // With the form as the context object, these lambdas are disconnected when the form is
    // destroyed.
    QObject::connect(actColumnAutoWidth, &QAction::triggered, form, [this] { actColumnAutoWidthExecute(); });
    QObject::connect(actApplyBestFit, &QAction::triggered, form, [this] { actApplyBestFitExecute(); });
    QObject::connect(actColumnChooser, &QAction::triggered, form, [this] { actColumnChooserExecute(); });
    // The texts are set here and again each time the popup opens, so a later language switch still
    // shows.
    LocalizeGridActions();
}

void TfrmBase::LocalizeGridActions()
{
    actColumnAutoWidth->setText(LangText("ColumnAutoWidth"));
    actApplyBestFit->setText(LangText("ApplyBestFit"));
    actColumnChooser->setText(LangText("ColumnChooser"));
}

TfrmBase::~TfrmBase() = default;

QString TfrmBase::FormName() const
{
    return FormLogName(m_Form);
}

void TfrmBase::FormCreate()
{
    LogLine(ltDebug, "FormCreate (" + FormName() + ")", "Create..");
    m_InitPhase = true;
    InitGridSettings();
}

void TfrmBase::FormClose()
{
    LogLine(ltDebug, "FormClose (" + FormName() + ")", "Close..");
    // The init phase is set again, so descendants' change handlers stay quiet while
    // StoreGridSettings and the teardown run.
    m_InitPhase = true;
    StoreGridSettings();
}

void TfrmBase::DoAfterCreated()
{
    // Grid settings are restored before the init phase ends, so changes made while restoring do
    // not reach handlers that check InitPhase().
    RestoreGridSettings();
    m_InitPhase = false;
}

void TfrmBase::LockWindow(std::uint8_t token)
{
    // Only the first token takes the lock. A LockWindow with another token while locked is
    // ignored, and that caller's UnlockWindow then matches nothing.
    if (m_Locker != 0)
        return;
    // Token 0 is also the "unlocked" value. LockWindow(0) pauses painting without marking the lock
    // as taken, so the queued callback or UnlockWindow(0) turns painting back on.
    m_Locker = token;
    m_Form->setUpdatesEnabled(false);
    // Painting pauses for the rebuild the lock is taken for, and no longer: once control is back in
    // an event loop (the rebuild over, or a box or dialog shown meanwhile) the window paints again,
    // so nothing opened and closed over it stays drawn on it. It is painted at once: what was to be
    // drawn when the loop found it locked would otherwise wait for the next exposure.
    QMetaObject::invokeMethod(
        m_Form,
        [this, token] {
            // There is nothing to do when UnlockWindow ran first (m_Locker is now 0 or another
            // token) or when updates are already on.
            if (m_Locker != token || m_Form->updatesEnabled())
                return;
            LogLine(ltDebug, "LockWindow (" + FormName() + ")",
                    "Painting again, the lock " + QString::number(token) + " is held into the event loop.");
            m_Form->setUpdatesEnabled(true);
            m_Form->repaint();
        },
        Qt::QueuedConnection);
}

void TfrmBase::UnlockWindow(std::uint8_t token)
{
    // A foreign token is ignored. The matching token clears the lock before painting resumes, so
    // the queued callback then finds nothing to do.
    if (token != m_Locker)
        return;
    m_Locker = 0;
    m_Form->setUpdatesEnabled(true);
}

void TfrmBase::InitLayoutGroups(QWidget* root)
{
    if (!root)
        return;
    // Only the top-level groups under root are handed to the filter to watch. Nested groups are
    // trimmed but not watched.
    for (QGroupBox* group : ChildGroups(root))
    {
        TrimGroupCaption(group);
        m_Filter->WatchGroup(group);
    }
}

void TfrmBase::SetGroupExpandable(QGroupBox* group, bool expandable)
{
    group->setProperty(ExpandableProperty, expandable);
    // A group that cannot be folded is opened, so a group folded earlier shows again once it is
    // made non-expandable.
    if (!expandable)
        SetGroupExpanded(group, true);
}

bool TfrmBase::GroupExpandable(const QGroupBox* group)
{
    return group->property(ExpandableProperty).toBool();
}

bool TfrmBase::GroupExpanded(const QGroupBox* group)
{
    const QVariant expanded = group->property(ExpandedProperty);
    // A group whose property was never set counts as expanded, so groups start open.
    return !expanded.isValid() || expanded.toBool();
}

void TfrmBase::SetGroupExpanded(QGroupBox* group, bool expanded)
{
    group->setProperty(ExpandedProperty, expanded);
    // Only direct child widgets are hidden, so the group box and its title stay visible;
    // grandchildren follow their hidden parent. Child windows are left alone.
    for (QObject* child : group->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            widget->setVisible(expanded);
}

void TfrmBase::SaveFormPlacement(const QString& section)
{
    const QString fileName = ExistingSettingsFile();
    if (fileName.isEmpty())
        return;
    TIniFile ini(fileName, false);
    // Each write comes before "&& written", so every key is attempted even after an earlier write
    // failed.
    bool written = true;
    if (IsNormalState(m_Form))
    {
        written = ini.WriteInteger(section, "Top", m_Form->y()) && written;
        written = ini.WriteInteger(section, "Left", m_Form->x()) && written;
        written = ini.WriteInteger(section, "Height", m_Form->height()) && written;
        written = ini.WriteInteger(section, "Width", m_Form->width()) && written;
    }
    // Maximized is written in every state as the string "1" or "0". LoadFormPlacement reads it as
    // an integer, and a window saved maximized keeps its earlier normal place in the file.
    written = ini.WriteString(section, "Maximized", m_Form->isMaximized() ? "1" : "0") && written;
    if (!written || !ini.UpdateFile())
        LogLine(ltError, "SaveFormPlacement (" + FormName() + ")", ini.ErrorText());
}

void TfrmBase::LoadFormPlacement(const QString& section)
{
    const QString fileName = ExistingSettingsFile();
    if (fileName.isEmpty())
        return;
    const TIniFile ini(fileName, false);
    // Missing keys read as 0. A file holding only Maximized=1 therefore has no usable size, and
    // the window is centred.
    const int top = ini.ReadInteger(section, "Top", 0);
    const int left = ini.ReadInteger(section, "Left", 0);
    const int height = ini.ReadInteger(section, "Height", 0);
    const int width = ini.ReadInteger(section, "Width", 0);
    const int maximized = ini.ReadInteger(section, "Maximized", 0);
    if (height <= 0 || width <= 0)
    {
        // Centred: on the main window for its own section, else on the screen.
        QRect area;
        QWidget* owner = m_Form->parentWidget() ? m_Form->parentWidget()->window() : nullptr;
        // Only the section "Main" centres over its owner's frame. Every other section uses the
        // available area of the form's screen, or of the primary screen when the form has none
        // yet.
        if (section == "Main" && owner && owner != m_Form)
            area = owner->frameGeometry();
        else if (QScreen* screen = m_Form->screen() ? m_Form->screen() : QGuiApplication::primaryScreen())
            area = screen->availableGeometry();
        if (area.isValid())
            m_Form->move(area.center() - QPoint(m_Form->width() / 2, m_Form->height() / 2));
    }
    else
    {
        m_Form->move(left, top);
        m_Form->resize(width, height);
    }
    // A window closed maximized opens so, also one that was never shown otherwise (its normal place
    // was never written); made normal again, it takes its own place back.
    if (maximized == 1 && !(m_Form->windowState() & Qt::WindowMaximized))
    {
        // Where no window manager sizes a maximized window, it covers the screen's work area itself
        // (given before the state: a place given to a maximized window makes it normal again).
        if (QScreen* screen = m_Form->screen() ? m_Form->screen() : QGuiApplication::primaryScreen())
        {
            m_Filter->RestoreWhenNormal(m_Form->geometry());
            m_Form->setGeometry(screen->availableGeometry());
        }
        m_Form->setWindowState(m_Form->windowState() | Qt::WindowMaximized);
    }
}

void TfrmBase::DeleteFormPlacement(const QString& section)
{
    const QString fileName = ExistingSettingsFile();
    if (fileName.isEmpty())
        return;
    TIniFile ini(fileName, false);
    bool deleted = true;
    // As in SaveFormPlacement, the place keys are deleted only in the normal state. A call while
    // maximized removes just Maximized and keeps the saved normal place.
    if (IsNormalState(m_Form))
        for (const char* key : {"Top", "Left", "Height", "Width"})
            deleted = ini.DeleteKey(section, key) && deleted;
    deleted = ini.DeleteKey(section, "Maximized") && deleted;
    if (!deleted || !ini.UpdateFile())
        LogLine(ltError, "DeleteFormPlacement (" + FormName() + ")", ini.ErrorText());
}

QString TfrmBase::GridSettingsFileName(const QAbstractItemView* view, const QString& folder)
{
    return GridSettingsFileName(view->objectName(), folder);
}

QString TfrmBase::GridSettingsFileName(const QString& viewName, const QString& folder)
{
    QString path = folder;
    // A separator is added only when it is missing, so "data" and "data/" give the same
    // "data/name.local". An empty folder gives "/name.local".
    if (!path.endsWith('/'))
        path += '/';
    return path + viewName + ".local";
}

bool TfrmBase::ColumnAutoWidth(const QAbstractItemView* view)
{
    return GridColumnWidths::AutoWidth(view);
}

void TfrmBase::SetColumnAutoWidth(QAbstractItemView* view, bool value)
{
    GridColumnWidths::SetAutoWidth(view, value);
}

void TfrmBase::PrepareGridView(QAbstractItemView* view)
{
    if (!view)
        return;
    // This property decides whether the ColumnAutoWidth key is written on store and read on
    // restore. Views without it store no such key and keep their current setting.
    view->setProperty(StoresColumnAutoWidthProperty, true);
    AttachGridPopup(view);
}

void TfrmBase::AttachGridPopup(QAbstractItemView* view)
{
    QHeaderView* header = GridLayoutState::Header(view);
    // A view without a header, or one already using custom context menus, keeps its own menu.
    // Since the policy is set below, a second call also returns here, so the connections are made
    // once.
    if (!header || view->contextMenuPolicy() == Qt::CustomContextMenu)
        return;
    auto popup = [this, view](QWidget* site, const QPoint& position) {
        // The view is recorded and the checked state refreshed before showing. popup() does not
        // block, so the chosen action runs later against m_ActiveGridView.
        ppmGridActionsPopup(view);
        ppmGridActions->popup(site->mapToGlobal(position));
    };
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the position relative to its viewport, so the viewport maps it to
    // global; the header maps its own position.
    QObject::connect(view, &QWidget::customContextMenuRequested, m_Form,
                     [view, popup](const QPoint& position) { popup(view->viewport(), position); });
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(header, &QWidget::customContextMenuRequested, m_Form,
                     [header, popup](const QPoint& position) { popup(header, position); });
}

bool TfrmBase::RestoreGridSettingsFromFile(QAbstractItemView* view, const QString& folder)
{
    QHeaderView* header = GridLayoutState::Header(view);
    if (!header)
        return false;
    const TIniFile ini(GridSettingsFileName(view, folder), false);
    const QString section = view->objectName();
    // An empty HeaderState (no file, no section, or never stored) skips the layout restore and
    // yields false. The auto-width step below still runs.
    const QString state = ini.ReadString(section, HeaderStateKey);
    // An empty value gives an empty list, because splitting an empty string would give one empty
    // name.
    const QString columns = ini.ReadString(section, ColumnsKey);
    const bool restored =
        !state.isEmpty() && GridLayoutState::Restore(*header, QByteArray::fromBase64(state.toLatin1()),
                                                     columns.isEmpty() ? QStringList() : columns.split(','));
    if (restored)
        GridLayoutState::SortByIndicator(view);
    // Whether the columns fill the width is the "ColumnAutoWidth" setting's alone, not the header
    // state's: a view that keeps no such setting stays as it is.
    const bool stored =
        view->property(StoresColumnAutoWidthProperty).toBool() && ini.ValueExists(section, ColumnAutoWidthKey);
    // Without a stored key, the view's current setting is set again unchanged.
    SetColumnAutoWidth(view, stored ? ini.ReadBool(section, ColumnAutoWidthKey, false) : ColumnAutoWidth(view));
    return restored;
}

void TfrmBase::StoreGridSettingsToFile(QAbstractItemView* view, const QString& folder)
{
    const QHeaderView* header = GridLayoutState::Header(view);
    if (!header)
        return;
    const QString sender = "StoreGridSettingsToFile (" + FormName() + ")";
    try
    {
        const QString fileName = GridSettingsFileName(view, folder);
        // A failure here is logged and nothing is written.
        if (!Folders::EnsurePrivateFolder(QFileInfo(fileName).absolutePath()))
        {
            LogLine(ltError, sender, "Cannot create " + QFileInfo(fileName).absolutePath());
            return;
        }
        // The file is written anew: nothing of an older layout stays in it.
        TIniFile ini(fileName, false);
        ini.SetText(QString());
        const QString section = view->objectName();
        // The bytes come from GridColumnWidths::SaveState, not straight from the header. They are
        // base64-encoded so they fit an ini string value.
        bool written =
            ini.WriteString(section, HeaderStateKey, QString::fromLatin1(GridColumnWidths::SaveState(view).toBase64()));
        written = ini.WriteString(section, ColumnsKey, GridLayoutState::ColumnNames(*header).join(',')) && written;
        if (view->property(StoresColumnAutoWidthProperty).toBool())
            written = ini.WriteBool(section, ColumnAutoWidthKey, ColumnAutoWidth(view)) && written;
        if (!written || !ini.UpdateFile())
            LogLine(ltError, sender, ini.ErrorText());
    }
    catch (const std::exception& e)
    {
        // Exceptions from the file helpers are logged here and not passed on to the caller.
        LogLine(ltError, sender, QString::fromUtf8(e.what()));
    }
}

void TfrmBase::DeleteGridSettingsFromFile(QAbstractItemView* view, const QString& folder)
{
    if (view)
        DeleteGridSettingsFromFile(view->objectName(), folder);
}

void TfrmBase::DeleteGridSettingsFromFile(const QString& viewName, const QString& folder)
{
    const QString fileName = GridSettingsFileName(viewName, folder);
    // A missing file is not an error; only a failed removal of an existing file is logged.
    if (QFileInfo::exists(fileName) && !QFile::remove(fileName))
        LogLine(ltError, "DeleteGridSettingsFromFile (" + FormName() + ")", "Cannot delete " + fileName);
}

void TfrmBase::ppmGridActionsPopup(QAbstractItemView* view)
{
    // In the language chosen since the form was made.
    LocalizeGridActions();
    // A null view keeps the view remembered before, and the auto-width item is still checked by
    // that view.
    if (view)
        m_ActiveGridView = view;
    if (m_ActiveGridView)
        actColumnAutoWidth->setChecked(ColumnAutoWidth(m_ActiveGridView));
}

void TfrmBase::actColumnAutoWidthExecute()
{
    if (m_ActiveGridView)
        SetColumnAutoWidth(m_ActiveGridView, !ColumnAutoWidth(m_ActiveGridView));
    // The view is cleared even when none was remembered, so each popup opening acts at most once
    // on its view.
    m_ActiveGridView = nullptr;
}

void TfrmBase::actApplyBestFitExecute()
{
    // This call is made even when the view is null; the null case is left to ApplyBestFit.
    GridColumnWidths::ApplyBestFit(m_ActiveGridView);
    m_ActiveGridView = nullptr;
}

void TfrmBase::actColumnChooserExecute()
{
    // The chooser opens only when one is found for the remembered view.
    if (TGridColumnChooser* chooser = TGridColumnChooser::Of(m_ActiveGridView))
        chooser->Open();
    m_ActiveGridView = nullptr;
}

void TfrmBase::SetEditValidator(QLineEdit* editor, TEditValidator validator, const TEditorSettings& settings)
{
    if (editor)
        m_Filter->SetValidator(editor, std::move(validator), settings);
}

bool TfrmBase::ValidateEdit(QLineEdit* editor)
{
    // A null editor counts as no error.
    return editor && m_Filter->Validate(editor);
}

bool TfrmBase::ForceValidateEdit(QLineEdit* editor)
{
    // Validators that run inside this call can read m_ForceValidateEdit. It is reset afterwards,
    // so later validations are not forced.
    m_ForceValidateEdit = true;
    const bool error = ValidateEdit(editor);
    m_ForceValidateEdit = false;
    return error;
}

bool TfrmBase::EditRejected(QLineEdit* editor) const
{
    return editor && m_Filter->Rejected(editor);
}

void TfrmBase::ReleaseEdit(QLineEdit* editor)
{
    if (editor)
        m_Filter->Release(editor);
}

QList<QLineEdit*> TfrmBase::RejectedEdits() const
{
    return m_Filter->RejectedEditors();
}

void TfrmBase::ReleaseEdits()
{
    // RejectedEdits returns a copy, so releasing editors during the loop does not change the list
    // being walked.
    for (QLineEdit* editor : RejectedEdits())
        ReleaseEdit(editor);
}

void TfrmBase::SetKeyFilter(QWidget* editor, TKeyFilter filter)
{
    if (editor)
        m_Filter->SetKeyFilter(editor, std::move(filter));
}

bool TfrmBase::ParseDecimalText(const QString& text, double& value)
{
    // Every other character is dropped, including a minus and "e", so the result is never
    // negative. For example, "1e3" reads as 13, and "12,5 s" reads as 12.5 where the locale's
    // decimal separator is a comma.
    QString number;
    for (const QChar c : text)
        if (c.isDigit() || c == ',' || c == '.')
            number.append(c);
    bool ok = false;
    value = QLocale().toDouble(number, &ok);
    // A digit string too long for a double comes back as infinity and is refused like unreadable
    // text.
    if (!ok || !std::isfinite(value))
    {
        value = 0;
        return false;
    }
    return true;
}

QString TfrmBase::FormatDecimal(double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // The shortest 'f' form has no exponent and no trailing zeros: 12.50 shows as 12.5, and 600
    // shows as 600.
    return locale.toString(value, 'f', QLocale::FloatingPointShortest);
}

void TfrmBase::ValidatePeriod(TEditValidation& validation, double minimum, double maximum)
{
    double value = 0;
    const bool parsed = ParseDecimalText(validation.DisplayValue, value);
    // Unreadable text empties a nullable editor and becomes the minimum otherwise. With bounds
    // 30..600, "abc" gives 30, "0" gives 30 and "900" gives 600. std::clamp needs minimum <=
    // maximum.
    if (!parsed && validation.Settings.Nullable)
        validation.DisplayValue.clear();
    else
        validation.DisplayValue = FormatDecimal(parsed ? std::clamp(value, minimum, maximum) : minimum);
    validation.Error = false;
}

void TfrmBase::ValidateCurrencyRange(TEditValidation& validation)
{
    double value = 0;
    const bool parsed = ParseDecimalText(validation.DisplayValue, value);
    if (!parsed && validation.Settings.Nullable)
        validation.DisplayValue.clear();
    else
    {
        // Unlike ValidatePeriod, unreadable text in a non-nullable editor becomes 0 before the
        // bounds apply, so it ends at Minimum only when Minimum is above 0. Minimum is checked
        // first, so Maximum wins if the bounds cross.
        value = parsed ? value : 0;
        if (value < validation.Settings.Minimum)
            value = validation.Settings.Minimum;
        if (value > validation.Settings.Maximum)
            value = validation.Settings.Maximum;
        validation.DisplayValue = FormatDecimal(value);
    }
    validation.Error = false;
}

void TfrmBase::ValidateLfq600(TEditValidation& validation)
{
    ValidatePeriod(validation, LfqMinimum, Lfq600Maximum);
}

void TfrmBase::ValidateLfq86400(TEditValidation& validation)
{
    ValidatePeriod(validation, LfqMinimum, Lfq86400Maximum);
}

void TfrmBase::ValidateYuxLfq(TEditValidation& validation)
{
    // The range pass comes first, then rounding to whole minutes, with 30 seconds rounding up. For
    // example, 95 gives 1 minute with remainder 35, so 120 and a message; 60.5 truncates to 60, so
    // 60 and no message.
    ValidatePeriod(validation, LfqMinimum, Lfq600Maximum);
    double value = 0;
    if (!ParseDecimalText(validation.DisplayValue, value))
        return; // a nullable editor left empty
    const auto whole = static_cast<long long>(value);
    long long minutes = whole / 60;
    const long long remainder = whole % 60;
    if (remainder >= 30)
        ++minutes;
    validation.DisplayValue = FormatDecimal(static_cast<double>(minutes * 60));
    if (remainder != 0)
        Messages::Show(m_Form, mtError, LangText("RoundYuxLfq"));
}

void TfrmBase::ValidateIdentifierLength(TEditValidation& validation)
{
    const QString& text = validation.DisplayValue;
    // An earlier error is kept. Empty text always passes; otherwise the length must equal Tag
    // exactly, so Tag 8 refuses "1234567".
    validation.Error = validation.Error || (!text.isEmpty() && text.size() != validation.Settings.Tag);
    if (validation.Error)
    {
        validation.ErrorText = LangText("InvalidIdentifier");
        Messages::Show(m_Form, mtError, validation.ErrorText);
    }
}

void TfrmBase::FilterNumberKey(QChar& key)
{
    // The minus, both separators and the exponent letters are cleared, leaving whole non-negative
    // input; every other key passes unchanged.
    if (key == '-' || key == ',' || key == '.' || key == 'e' || key == 'E')
        key = QChar();
}

TNumberKind TfrmBase::NumberKindOf(const TEditorSettings& settings, int decimals)
{
    // For example, Minimum -50 and Maximum 1500.75 give largest 1500.75, which truncates to 1500,
    // so Digits 4 and Negative true. The minus is not counted in Digits.
    const double largest = std::max(std::abs(settings.Minimum), std::abs(settings.Maximum));
    TNumberKind kind;
    kind.Digits = static_cast<int>(QString::number(static_cast<qint64>(largest)).size());
    kind.Decimals = decimals;
    kind.Negative = settings.Minimum < 0;
    return kind;
}

void TfrmBase::SetNumberInput(QLineEdit* editor, const TNumberKind& kind)
{
    if (!editor)
        return;
    // Either separator: the validators read both.
    QString pattern = QStringLiteral("\\d{0,%1}").arg(kind.Digits);
    if (kind.Decimals > 0)
        pattern += QStringLiteral("([.,]\\d{0,%1})?").arg(kind.Decimals);
    if (kind.Negative)
        pattern.prepend(QStringLiteral("-?"));
    // An editor given another kind lets its old one go.
    const QValidator* old = editor->validator();
    editor->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QRegularExpression::anchoredPattern(pattern)), editor));
    // Only a validator owned by the editor is deleted; one parented elsewhere stays with its
    // owner. The new validator is set first, so the editor never holds the deleted pointer.
    if (old && old->parent() == editor)
        delete old;
}

void TfrmBase::FilterApostropheKey(QChar& key)
{
    // Only the apostrophe is cleared; every other key passes unchanged.
    if (key == '\'')
        key = QChar();
}
