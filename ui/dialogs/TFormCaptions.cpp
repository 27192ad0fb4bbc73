/*
 * Keeps a form's caption table and applies it. Add turns each declaration into an item with a
 * language constant and registers its built-in text. Apply looks up each constant in the active
 * language and writes it to the property that the role picks. Target sends an editor's text to the
 * label whose buddy it is. SetText reports a control that has no such property, so Apply can
 * return every caption it could not set.
 */
#include "ui/dialogs/TFormCaptions.h"

#include "platform/TLanguageManager.h"

#include <QAbstractButton>
#include <QAction>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QWidget>

namespace
{
// The last part of a made constant name; the Text role maps to "Caption".
const char* PropertyName(TCaptionRole role)
{
    switch (role)
    {
    case TCaptionRole::Tip:
        return "Hint";
    case TCaptionRole::Placeholder:
        return "TextHint";
    case TCaptionRole::Suffix:
        return "Suffix";
    default:
        return "Caption";
    }
}

// The label beside editor that names it (the label makers put it next to its editor).
QLabel* BuddyLabel(const QWidget* editor)
{
    // Only the editor's siblings are searched, so a label under another parent that names it is
    // not found.
    const QWidget* parent = editor->parentWidget();
    if (!parent)
        return nullptr;
    for (QObject* child : parent->children())
        if (auto* label = qobject_cast<QLabel*>(child); label && label->buddy() == editor)
            return label;
    return nullptr;
}

bool SetText(QObject* target, TCaptionRole role, const QString& text)
{
    // Each role accepts only the kinds of control that have its property; any other gives false,
    // which Apply reports.
    if (role == TCaptionRole::Tip)
    {
        if (auto* action = qobject_cast<QAction*>(target))
            action->setToolTip(text);
        else if (auto* widget = qobject_cast<QWidget*>(target))
            widget->setToolTip(text);
        else
            return false;
        return true;
    }
    if (role == TCaptionRole::Placeholder)
    {
        auto* edit = qobject_cast<QLineEdit*>(target);
        if (edit)
            edit->setPlaceholderText(text);
        return edit != nullptr;
    }
    // With text "s", a spin box at 5 shows "5 s".
    if (role == TCaptionRole::Suffix)
    {
        // The unit stands a blank after the number.
        if (auto* spin = qobject_cast<QSpinBox*>(target))
            spin->setSuffix(' ' + text);
        else if (auto* real = qobject_cast<QDoubleSpinBox*>(target))
            real->setSuffix(' ' + text);
        else
            return false;
        return true;
    }
    // The Text role: an action, a group box, a button or a label; anything else is refused.
    if (auto* action = qobject_cast<QAction*>(target))
        action->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(target))
        group->setTitle(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(target))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(target))
        label->setText(text);
    else
        return false;
    return true;
}
} // namespace

QString TFormCaptions::ConstantName(const QString& section, const QString& control, TCaptionRole role)
{
    const QString property = QString::fromLatin1(PropertyName(role));
    // Section EventDlg, control btnOk and role Placeholder give "EventDlg.btnOk.TextHint"; an
    // empty control name gives "EventDlg.TextHint".
    return control.isEmpty() ? section + "." + property : section + "." + control + "." + property;
}

void TFormCaptions::Add(const QString& section, const TCaptionDef& caption)
{
    TItem item;
    item.Control = caption.Control;
    // The form itself as control marks the window title; it takes no object name, so its made
    // constant is section plus the property.
    item.Title = caption.Control && caption.Control == m_Form;
    item.Name = caption.Control && !item.Title ? caption.Control->objectName() : QString();
    item.Role = caption.Role;
    // A given constant wins. Otherwise a name is made only for the title or a named control, so an
    // unnamed control keeps an empty constant, which Apply reports.
    if (caption.Constant)
        item.Constant = QString::fromLatin1(caption.Constant);
    else if (item.Title || !item.Name.isEmpty())
        item.Constant = ConstantName(section, item.Name, caption.Role);
    // The text is registered only when there is a constant to hold it.
    if (caption.Text && !item.Constant.isEmpty())
        TLanguageManager::Instance().RegisterConstant(item.Constant, QString::fromUtf8(caption.Text));
    // A later caption of a control replaces the earlier one (a dialog renames its base's button).
    for (TItem& existing : m_Items)
        if (item.Control && existing.Control == item.Control && existing.Role == item.Role)
        {
            // Replaced in place, so the caption keeps the first one's position in the order Apply
            // follows.
            existing = item;
            return;
        }
    // An item without a control never matches an existing one, so each such item is appended.
    m_Items.append(item);
}

void TFormCaptions::Add(const QString& section, std::initializer_list<TCaptionDef> captions)
{
    for (const TCaptionDef& caption : captions)
        Add(section, caption);
}

QObject* TFormCaptions::Target(const TItem& item) const
{
    QObject* control = item.Control.data();
    // A title, a non-Text role or a vanished control goes to the control itself, which may be
    // null.
    if (!control || item.Title || item.Role != TCaptionRole::Text)
        return control;
    // An editor shows no caption of its own: the label beside it does.
    if (qobject_cast<QAction*>(control) || qobject_cast<QGroupBox*>(control) ||
        qobject_cast<QAbstractButton*>(control) || qobject_cast<QLabel*>(control))
        return control;
    auto* editor = qobject_cast<QWidget*>(control);
    // An object that is neither a captioned kind nor a widget has no label.
    return editor ? BuddyLabel(editor) : nullptr;
}

QStringList TFormCaptions::Apply() const
{
    QStringList missing;
    for (const TItem& item : m_Items)
    {
        // Messages name the control by its object name; the title or an unnamed control is named
        // by its constant.
        const QString where = item.Title || item.Name.isEmpty() ? item.Constant : item.Name;
        if (item.Constant.isEmpty() || !TLanguageManager::Instance().HasConstant(item.Constant))
        {
            // A constant nobody registered: the control keeps its text; never the constant's name.
            missing.append(item.Constant.isEmpty() ? QStringLiteral("(a control without a name)") : item.Constant);
            continue;
        }
        QObject* target = Target(item);
        const QString text = LangText(item.Constant);
        // The title is set through setWindowTitle only in the Text role; a title item in another
        // role goes to SetText on the form.
        if (item.Title && target && item.Role == TCaptionRole::Text)
            m_Form->setWindowTitle(text);
        else if (!target || !SetText(target, item.Role, text))
            missing.append(where);
    }
    // Empty when every caption was set.
    return missing;
}
