#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <initializer_list>

class QObject;
class QWidget;

// What of a control a caption sets.
enum class TCaptionRole
{
    Text,        // a label's or button's text, a group's title, an action's text; an editor's row label
    Tip,         // the tool tip
    Placeholder, // the grey text of an empty one-line editor
    Suffix,      // the unit a blank after a spin box's number
};

// One caption as a form declares it: the control (the form itself for its window title), its built-in
// (Hungarian) text, and the constant that holds it. Without a constant the name is made from the
// form's section, the control's object name and the property ("frmInputDlg.dbcbH24.Caption",
// "frmInputDlg.Caption" for the title), so the control is named before its caption is added; without
// a text the constant is registered elsewhere.
struct TCaptionDef
{
    QObject* Control = nullptr;
    const char* Text = nullptr;
    TCaptionRole Role = TCaptionRole::Text;
    const char* Constant = nullptr;
};

// The captions of one form: a table of control -> language constant, registered with the language
// manager as the built-in texts and applied to the form's controls whenever its language may have
// changed. A control that shows a caption gets it from here only, so no caption can fall back to an
// object name.
class TFormCaptions
{
public:
    struct TItem
    {
        QPointer<QObject> Control; // null once the control is gone (or when none was given)
        QString Name;              // the control's object name when added, for the messages
        QString Constant;
        TCaptionRole Role = TCaptionRole::Text;
        bool Title = false; // the form's window title
    };

    explicit TFormCaptions(QWidget* form) : m_Form(form) {}

    // Adds the captions of section (the form's name, or a shared name such as "EventDlg" for the
    // controls a base class makes) and registers their built-in texts. A caption of a control that has
    // one already (in the same role) replaces it.
    void Add(const QString& section, std::initializer_list<TCaptionDef> captions);
    void Add(const QString& section, const TCaptionDef& caption);

    // Sets every caption in the active language. An editor's caption goes to the label beside it that
    // names it (its buddy). The controls that are gone or show no such caption, by name, and the
    // constants that have no text.
    QStringList Apply() const;

    const QList<TItem>& Items() const { return m_Items; }

    // The constant a caption of section has when the table names none.
    static QString ConstantName(const QString& section, const QString& control, TCaptionRole role);
    // The object that shows the caption of item: the form for its title, the labelling label for an
    // editor's text; none when there is none.
    QObject* Target(const TItem& item) const;

private:
    QWidget* const m_Form;
    QList<TItem> m_Items;
};
