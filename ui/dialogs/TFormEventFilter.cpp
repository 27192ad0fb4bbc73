/*
 * Watches a form and the widgets registered with it. Focus leaving a line edit runs that edit's
 * validator, and a refused entry takes the focus back. A key filter can swallow a typed character.
 * A click on the caption of an expandable group box toggles it, and a form restored from maximized
 * gets a stored geometry back. Every registration goes through Watch, which installs this filter
 * once per object and drops all of that object's entries when it is destroyed. Validate keeps a
 * rejected flag for each editor, which Rejected and RejectedEditors read and Release clears.
 */
#include "ui/dialogs/TFormEventFilter.h"

#include "Common/TLogger.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include <exception>
#include <utility>

namespace
{
// Asks the group's style where the title label lies, so only a press inside the label rectangle
// counts; a press on the frame or the contents does not.
bool CaptionHit(QGroupBox* group, const QPoint& position)
{
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    return label.contains(position);
}
} // namespace

void TFormEventFilter::SetValidator(QLineEdit* editor, TEditValidator validator, const TEditorSettings& settings)
{
    Watch(editor);
    // The new entry starts with rejected false, so registering an editor again also clears an
    // earlier rejection.
    m_Validators[editor] = {std::move(validator), settings};
}

void TFormEventFilter::SetKeyFilter(QWidget* editor, TKeyFilter filter)
{
    Watch(editor);
    m_KeyFilters[editor] = std::move(filter);
}

void TFormEventFilter::WatchGroup(QGroupBox* group)
{
    Watch(group);
    m_Groups[group] = true;
}

void TFormEventFilter::RestoreWhenNormal(const QRect& normal)
{
    // The filter goes onto the parent form only when the parent is a widget; the form is not
    // passed through Watch, so it gets no destroyed cleanup.
    if (auto* form = qobject_cast<QWidget*>(parent()))
        form->installEventFilter(this);
    m_Normal = normal;
}

bool TFormEventFilter::Rejected(QLineEdit* editor) const
{
    const auto it = m_Validators.find(editor);
    return it != m_Validators.end() && it->second.rejected;
}

void TFormEventFilter::Release(QLineEdit* editor)
{
    if (const auto it = m_Validators.find(editor); it != m_Validators.end())
        it->second.rejected = false;
}

QList<QLineEdit*> TFormEventFilter::RejectedEditors() const
{
    QList<QLineEdit*> editors;
    // The order follows the map's pointer keys, not the tab order; the static_cast holds because
    // only SetValidator, which takes a QLineEdit, adds entries.
    for (const auto& [editor, entry] : m_Validators)
        if (entry.rejected)
            editors.append(static_cast<QLineEdit*>(editor));
    return editors;
}

bool TFormEventFilter::Validate(QLineEdit* editor)
{
    const auto it = m_Validators.find(editor);
    // An editor with no entry or an empty validator counts as accepted. A call made while another
    // validation runs also returns false, which keeps the FocusOut raised by the validator's box
    // from starting a second validation.
    if (it == m_Validators.end() || !it->second.validator || m_Validating)
        return false;
    // The validator may show a message box, during which the editor loses the focus again.
    m_Validating = true;
    TEditValidation validation;
    validation.Editor = editor;
    validation.Settings = it->second.settings;
    validation.DisplayValue = editor->text();
    // A copy, so the callable lives on even if the map entry is replaced or erased while it runs.
    const TEditValidator validator = it->second.validator;
    try
    {
        validator(validation);
    }
    catch (const std::exception& e)
    {
        // The validation still completes; Error keeps whatever the validator had set before it
        // threw.
        LogLine(ltError, "ValidateEdit (" + m_Form.FormName() + ")", QString::fromUtf8(e.what()));
    }
    m_Validating = false;
    // The validator may have shown a box, during which the entry may have been replaced.
    if (const auto now = m_Validators.find(editor); now != m_Validators.end())
        now->second.rejected = validation.Error;
    if (validation.DisplayValue != editor->text())
        editor->setText(validation.DisplayValue);
    return validation.Error;
}

bool TFormEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type())
    {
    case QEvent::WindowStateChange: {
        auto* form = qobject_cast<QWidget*>(watched);
        // Applies only to the form itself, only while a geometry is owed, and only on leaving the
        // maximized state for a normal one. Maximized to minimized keeps the geometry owed, and
        // std::exchange spends it so it is restored once.
        if (form && form == parent() && m_Normal.isValid() &&
            (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMaximized) &&
            !(form->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        {
            form->setGeometry(std::exchange(m_Normal, QRect()));
        }
        break;
    }
    case QEvent::FocusOut: {
        // Leaving for a popup or another window is not leaving the editor, nor is the focus the
        // window moves as it opens.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // An editor keeps the focus only when it has a validator entry and Validate reported an
        // error.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && !m_Form.PlacingFocus())
            if (auto* editor = qobject_cast<QLineEdit*>(watched);
                editor && m_Validators.count(editor) && Validate(editor))
                KeepFocus(editor);
        break;
    }
    case QEvent::KeyPress: {
        const auto it = m_KeyFilters.find(watched);
        if (it == m_KeyFilters.end() || !it->second)
            break;
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Keys with no text, such as arrows, or with several characters never reach the filter.
        if (text.size() != 1)
            break;
        QChar key = text.at(0);
        it->second(key);
        // A filter that sets the character to null swallows the key press.
        if (key.isNull())
            return true;
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* group = qobject_cast<QGroupBox*>(watched);
        // Only registered groups that TfrmBase reports as expandable react to a press.
        if (!group || !m_Groups.count(group) || !TfrmBase::GroupExpandable(group))
            break;
        if (CaptionHit(group, static_cast<QMouseEvent*>(event)->position().toPoint()))
        {
            // The click is consumed so the group box does not also handle it.
            TfrmBase::SetGroupExpanded(group, !TfrmBase::GroupExpanded(group));
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// The queued call runs after the current focus change has finished; the QPointer turns null if the
// editor was destroyed meanwhile.
void TFormEventFilter::KeepFocus(QLineEdit* editor)
{
    // The focus is on its way to the next control: once it has arrived there, it comes back to the
    // refused entry (unless the entry went meanwhile, or its window with it).
    QMetaObject::invokeMethod(
        this,
        [editor = QPointer<QLineEdit>(editor)] {
            // A window not active again yet gives it the focus when it is.
            if (editor && editor->isVisible() && editor->isEnabled() && !editor->hasFocus())
                editor->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

// m_Watched keeps the filter from being installed and connected twice for one object.
void TFormEventFilter::Watch(QObject* object)
{
    if (m_Watched.count(object))
        return;
    m_Watched[object] = true;
    object->installEventFilter(this);
    // With this as the context object, the connection goes away with the filter, so the lambda
    // never touches erased maps.
    QObject::connect(object, &QObject::destroyed, this, [this](QObject* gone) {
        m_Watched.erase(gone);
        m_Validators.erase(gone);
        m_KeyFilters.erase(gone);
        m_Groups.erase(gone);
    });
}
