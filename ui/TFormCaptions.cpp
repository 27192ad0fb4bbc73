/*
 * Keeps a list of caption entries for a form, each made of a control name, a role and a language
 * constant, and writes the constants' current texts into the form's controls. Add can register a
 * default text with the language manager, and it names the constant section.control.property
 * unless an explicit name is given. Apply finds each target by object name, sends an editor's Text
 * caption to the label whose buddy it is, and returns the entries it could not fill.
 */
#include "ui/TFormCaptions.h"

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
const char* PropertyName(TCaptionRole role)
{
    // Tip, Placeholder and Suffix have their own property names; every other role, Text included,
    // maps to Caption.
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

// The label that names editor in its form.
QLabel* BuddyLabel(QWidget* form, const QWidget* editor)
{
    // Searches all descendants of the form; the first label in child order whose buddy is the
    // editor wins.
    for (QLabel* label : form->findChildren<QLabel*>())
        if (label->buddy() == editor)
            return label;
    return nullptr;
}

// Returns false when the target's kind has no place for the role's text, so Apply reports the
// entry as missing.
bool SetText(QObject* target, TCaptionRole role, const QString& text)
{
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
        // Only a QLineEdit takes a placeholder.
        auto* edit = qobject_cast<QLineEdit*>(target);
        if (edit)
            edit->setPlaceholderText(text);
        return edit != nullptr;
    }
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
    // QAction is tried before the widget kinds, and QGroupBox before QAbstractButton; a target of
    // any other kind is refused.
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
    // For example, section Main, control btnOk and role Tip give Main.btnOk.Hint, while an empty
    // control gives Main.Hint.
    return control.isEmpty() ? section + "." + property : section + "." + control + "." + property;
}

void TFormCaptions::Add(const QString& section, const TCaptionDef& caption)
{
    TItem item;
    item.Control = QString::fromLatin1(caption.Control);
    item.Role = caption.Role;
    // An explicit constant name in the definition takes precedence over the built one.
    item.Constant =
        caption.Constant ? QString::fromLatin1(caption.Constant) : ConstantName(section, item.Control, caption.Role);
    // Without a default text, the constant must be registered elsewhere, or Apply reports it as
    // missing.
    if (caption.Text)
        TLanguageManager::Instance().RegisterConstant(item.Constant, QString::fromUtf8(caption.Text));
    // A later caption of a control replaces the earlier one (a dialog renames its base's button).
    for (TItem& existing : m_Items)
        if (existing.Control == item.Control && existing.Role == item.Role)
        {
            existing = item;
            return;
        }
    m_Items.append(item);
}

void TFormCaptions::Add(const QString& section, std::initializer_list<TCaptionDef> captions)
{
    for (const TCaptionDef& caption : captions)
        Add(section, caption);
}

QObject* TFormCaptions::Target(QWidget* form, const QString& control, TCaptionRole role)
{
    if (!form)
        return nullptr;
    // An empty control name targets the form itself. Roles other than Text go to the named object
    // as found.
    if (control.isEmpty())
        return form;
    QObject* found = form->findChild<QObject*>(control);
    if (!found || role != TCaptionRole::Text)
        return found;
    // An editor shows no caption of its own: the label beside it does.
    if (qobject_cast<QAction*>(found) || qobject_cast<QGroupBox*>(found) || qobject_cast<QAbstractButton*>(found) ||
        qobject_cast<QLabel*>(found))
        return found;
    auto* editor = qobject_cast<QWidget*>(found);
    // A non-widget object, or an editor without a buddy label, yields no target.
    return editor ? BuddyLabel(form, editor) : nullptr;
}

QStringList TFormCaptions::Apply(QWidget* form) const
{
    QStringList missing;
    for (const TItem& item : m_Items)
    {
        QObject* target = Target(form, item.Control, item.Role);
        if (!TLanguageManager::Instance().HasConstant(item.Constant))
        {
            // A constant nobody registered: the control keeps its text; never the constant's name.
            missing.append(item.Constant);
            continue;
        }
        const QString text = LangText(item.Constant);
        // The form's own Text caption becomes its window title.
        if (target == form && item.Role == TCaptionRole::Text)
            form->setWindowTitle(text);
        else if (!target || !SetText(target, item.Role, text))
            missing.append(item.Control.isEmpty() ? item.Constant : item.Control);
    }
    return missing;
}
