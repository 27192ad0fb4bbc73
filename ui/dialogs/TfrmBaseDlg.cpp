#include "ui/dialogs/TfrmBaseDlg.h"
#include "ui/widgets/TStandardIcon.h"

#include "Common/TLogger.h"
#include "platform/TLanguageManager.h"
#include "ui/frame/TMainWindowModes.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>
#include <exception>

namespace
{
int g_ModalDepth = 0;
std::deque<TfrmBaseDlg::TModalScript> g_ModalScripts;
// A dialog's picture: the style's icon, drawn into it when it is first shown (a dialog made at start
// and never shown never decodes it). It holds the icon's size from the start, so the dialog's layout
// is the same before and after.
class TIconLabel final : public QLabel
{
public:
    TIconLabel(QStyle::StandardPixmap icon, int size, QWidget* parent) : QLabel(parent), m_Icon(icon), m_Size(size)
    {
        setMinimumSize(size, size);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        if (!m_Drawn)
        {
            m_Drawn = true;
            setPixmap(StandardIcon(m_Icon).pixmap(m_Size, m_Size));
        }
        QLabel::showEvent(event);
    }

private:
    const QStyle::StandardPixmap m_Icon;
    const int m_Size;
    bool m_Drawn = false;
};
} // namespace

TfrmBaseDlg::TfrmBaseDlg(TMainWindowModes* mainWindow, QWidget* parent)
    : QDialog(parent), TfrmBase(this), m_Captions(this), m_MainWindow(mainWindow)
{
    resize(500, 250);

    lcBaseDlg = new QVBoxLayout(this);
    lcBaseDlg->setObjectName("lcBaseDlg");
    lgDialogData = new QWidget(this);
    lgDialogData->setObjectName("lgDialogData");
    liSeparator = new QFrame(this);
    liSeparator->setObjectName("liSeparator");
    liSeparator->setFrameShape(QFrame::HLine);
    liSeparator->setFrameShadow(QFrame::Sunken);
    lgDialogButtons = new QWidget(this);
    lgDialogButtons->setObjectName("lgDialogButtons");
    auto* buttons = new QHBoxLayout(lgDialogButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    lcBaseDlg->addWidget(lgDialogData, 1);
    lcBaseDlg->addWidget(liSeparator);
    lcBaseDlg->addWidget(lgDialogButtons);

    actClose = NewAction({"actClose", "Bezárás", "DialogClose"}, [this] { actCloseExecute(); });
    btnClose = new QPushButton(this);
    btnClose->setObjectName("btnClose");
    btnClose->setAutoDefault(false);
    // A click closes without leaving the editor that has the focus: its entry is not checked.
    btnClose->setFocusPolicy(Qt::TabFocus);
    BindButton(btnClose, actClose);
    buttons->addWidget(btnClose);
    LocalizeCaptions();
}

TfrmBaseDlg::~TfrmBaseDlg() = default;

QAction* TfrmBaseDlg::NewAction(const TActionDef& def, std::function<void()> handler)
{
    const QString name = QString::fromLatin1(def.Name);
    auto* action = new QAction(this);
    action->setObjectName(name);
    alActions.append(action);
    if (def.Text || def.Constant)
        AddCaption(FormName(), {action, def.Text, TCaptionRole::Text, def.Constant});
    connect(action, &QAction::triggered, this, [this, name, handler = std::move(handler)] {
        try
        {
            handler();
        }
        catch (const std::exception& e)
        {
            LogLine(ltError, name + "Execute (" + FormName() + ")", QString::fromUtf8(e.what()));
        }
    });
    return action;
}

QPushButton* TfrmBaseDlg::AddActionButton(const QString& name, QAction* action, bool isDefault)
{
    auto* button = new QPushButton(this);
    button->setObjectName(name);
    if (isDefault)
        button->setDefault(true);
    else
        button->setAutoDefault(false);
    BindButton(button, action);
    AddButton(button);
    return button;
}

void TfrmBaseDlg::AddButton(QPushButton* button)
{
    auto* buttons = static_cast<QHBoxLayout*>(lgDialogButtons->layout());
    buttons->insertWidget(buttons->indexOf(btnClose), button);
}

void TfrmBaseDlg::BindButton(QPushButton* button, QAction* action)
{
    auto apply = [button, action] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
    };
    apply();
    connect(action, &QAction::changed, button, apply);
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
}

QLabel* TfrmBaseDlg::NewImage(QWidget* parent, const char* name, QStyle::StandardPixmap pixmap)
{
    constexpr int iconSize = 32;
    auto* image = new TIconLabel(pixmap, iconSize, parent);
    image->setObjectName(name);
    image->setFocusPolicy(Qt::NoFocus);
    image->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    return image;
}

QLabel* TfrmBaseDlg::NewBuddyLabel(QWidget* buddy)
{
    auto* label = new QLabel(buddy->parentWidget());
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(buddy);
    return label;
}

QLabel* TfrmBaseDlg::NewMessageLabel(QWidget* parent, bool wordWrap)
{
    auto* label = new QLabel(parent);
    label->setObjectName("lblMessage");
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wordWrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QLabel* TfrmBaseDlg::AddFieldLabel(QLabel* label)
{
    m_FieldLabels.append(label);
    return label;
}

void TfrmBaseDlg::AlignFieldColumn()
{
    ensurePolished();
    // How far a caption's groups indent it within the data area: each one's frame and its layout's
    // margin (a caption is the first control of its row).
    const auto indent = [this](const QLabel* label) {
        int left = 0;
        for (const QWidget* w = label->parentWidget(); w && w != lgDialogData && w != this; w = w->parentWidget())
        {
            left += w->contentsMargins().left();
            if (const QLayout* layout = w->layout())
                left += layout->contentsMargins().left();
        }
        return left;
    };
    int column = 0;
    for (const QPointer<QLabel>& label : std::as_const(m_FieldLabels))
        if (label)
            column = std::max(column, indent(label) + label->sizeHint().width());
    for (const QPointer<QLabel>& label : std::as_const(m_FieldLabels))
        if (label)
            label->setFixedWidth(column - indent(label));
}

void TfrmBaseDlg::FitToContents()
{
    ensurePolished();
    // A control of a hidden dialog that changes does not tell the layouts above it: every size is
    // asked again.
    for (QWidget* widget : findChildren<QWidget*>())
        if (!widget->isWindow())
            widget->updateGeometry();
    for (QLayout* childLayout : findChildren<QLayout*>())
        childLayout->invalidate();
    QLayout* top = layout();
    if (!top)
        return;
    top->activate();
    QSize size = sizeHint();
    if (top->hasHeightForWidth())
        size.setHeight(top->totalHeightForWidth(size.width()));
    resize(size.expandedTo(minimumSize()));
}

void TfrmBaseDlg::WidenToText(QLineEdit* edit)
{
    const int width = TextWidth(edit);
    edit->setMinimumWidth(width > edit->sizeHint().width() ? width : 0);
}

int TfrmBaseDlg::TextWidth(const QLineEdit* edit)
{
    // As the editor works out its own width, with the text in place of its standard room.
    constexpr int textMargin = 2; // the editor's own margin on either side of its text
    const QFontMetrics metrics(edit->font());
    const QMargins margins = edit->textMargins();
    const QSize text(metrics.horizontalAdvance(edit->text()) + 2 * textMargin + margins.left() + margins.right() + 1,
                     metrics.height());
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, edit).width();
}

int TfrmBaseDlg::ModalDepth()
{
    return g_ModalDepth;
}

void TfrmBaseDlg::QueueModalScript(TModalScript script)
{
    g_ModalScripts.push_back(std::move(script));
}

void TfrmBaseDlg::QueueModalAnswer(int result)
{
    QueueModalScript([result](TfrmBaseDlg& dialog) { dialog.done(result); });
}

int TfrmBaseDlg::QueuedModalScripts()
{
    return static_cast<int>(g_ModalScripts.size());
}

void TfrmBaseDlg::ClearModalScripts()
{
    g_ModalScripts.clear();
}

QStringList TfrmBaseDlg::LocalizeCaptions()
{
    const QStringList missing = m_Captions.Apply();
    if (!missing.isEmpty())
        LogLine(ltError, "LocalizeCaptions (" + FormName() + ")", "No caption for: " + missing.join(", "));
    InitLayoutGroups(this);
    LocalizeGridActions();
    return missing;
}

void TfrmBaseDlg::DoBeforeShow()
{
    m_CancelOnClose = true;
}

void TfrmBaseDlg::PutButtonsLast()
{
    // Tab reaches the buttons after every field, in the row's order: "Rendben" before "Mégse". (The
    // fields of many dialogs are made after the buttons the base makes.)
    QLayout* row = lgDialogButtons->layout();
    for (int i = 0; row && i < row->count(); ++i)
    {
        QWidget* button = row->itemAt(i)->widget();
        // After the last control of the chain that takes the focus at all (Qt orders no other).
        QWidget* last = previousInFocusChain();
        while (last != this && last->focusPolicy() == Qt::NoFocus)
            last = last->previousInFocusChain();
        if (button && last != this && last != button)
            QWidget::setTabOrder(last, button);
    }
}

int TfrmBaseDlg::ShowModal(QWidget* popupParent)
{
    QPointer<TfrmBaseDlg> self(this);
    QPointer<QWidget> previousParent(parentWidget());
    QWidget* owner =
        popupParent ? popupParent->window()
                    : (m_MainWindow && m_MainWindow->MainWidget() ? m_MainWindow->MainWidget()->window() : nullptr);
    if (owner && owner != this && owner != parentWidget())
        setParent(owner, windowFlags());

    LocalizeCaptions();
    // The focus of the last showing stays with it: a showing starts where the dialog puts it, and
    // the editor left last is not left (and checked) again when the dialog gives the focus away.
    if (QWidget* focused = focusWidget(); focused && !focused->hasFocus())
        focused->clearFocus();
    DoBeforeShow();
    PutButtonsLast();

    // Only the outermost dialog switches the main window off and on; the mode it comes back in is
    // the one its connected state calls for now, not the one it had when the dialog opened.
    TMainWindowModes* const mainWindow = m_MainWindow;
    if (g_ModalDepth++ == 0 && mainWindow)
    {
        mainWindow->SetFormMode(fmDisabled);
        mainWindow->DisableActions();
    }
    auto leave = [mainWindow] {
        if (--g_ModalDepth == 0 && mainWindow)
        {
            mainWindow->EnableActions();
            mainWindow->SetFormMode(mainWindow->ConnectionFormMode());
        }
    };

    int result = mrCancel;
    try
    {
        m_RunModalScript = true;
        result = RunModal();
    }
    catch (...)
    {
        leave();
        throw;
    }
    leave();
    if (!self)
        return result;
    m_RunModalScript = false;
    if (parentWidget() != previousParent.data())
        setParent(previousParent, windowFlags());
    return result;
}

void TfrmBaseDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Once the window is up and the modal loop runs.
    QMetaObject::invokeMethod(
        this, [this] { FormShow(); }, Qt::QueuedConnection);
}

void TfrmBaseDlg::FormShow()
{
    if (!isVisible())
        return;
    {
        // The focus the dialog takes and gives as it opens leaves no entry of the user's.
        const QScopedValueRollback<bool> placing(m_PlacingFocus, true);
        raise();
        activateWindow();
        try
        {
            DoAfterShow();
        }
        catch (const std::exception& e)
        {
            LogLine(ltError, "DoAfterShow (" + FormName() + ")", QString::fromUtf8(e.what()));
        }
    }
    if (!m_RunModalScript || g_ModalScripts.empty())
        return;
    m_RunModalScript = false;
    const TModalScript script = std::move(g_ModalScripts.front());
    g_ModalScripts.pop_front();
    try
    {
        script(*this);
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, "FormShow (" + FormName() + ")", QString::fromUtf8(e.what()));
    }
}

void TfrmBaseDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        LocalizeCaptions();
}

void TfrmBaseDlg::actCloseExecute()
{
    m_CancelOnClose = true;
    done(mrCancel);
}

void TfrmBaseDlg::done(int result)
{
    ReleaseEdits();
    ShowStoredValues();
    FormClose();
    QDialog::done(result);
}

void TfrmBaseDlg::reject()
{
    // Escape and the window frame close as the close action does, and not while it is off.
    actClose->trigger();
}
