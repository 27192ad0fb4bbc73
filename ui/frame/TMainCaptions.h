#pragma once

#include <QList>
#include <QString>

class QWidget;

// The main window's own texts as data: every action, navigation group, toolbar, group box, layout
// item, check box, button and tip of the window names the language constant that gives its text,
// with the built-in (Hungarian) text. The constant of a control's caption is its object name and
// ".Caption", of its tip its object name and ".Hint". The groups and layout items of the pages
// come from MainFields, whose captions are their built-in texts.
namespace MainCaptions
{
enum class TTarget
{
    Caption, // an action's or button's text, a group's title, a layout item's caption, a toolbar's title
    Tip,     // the tip shown over the control (an action's tip and status tip)
};

struct TCaptionDef
{
    QString Object; // the control; empty for a text its own code shows
    TTarget Target = TTarget::Caption;
    QString Constant;
    QString BuiltIn; // null: the constant is registered by the code that owns it
};

const QList<TCaptionDef>& Captions();

// Registers the built-in texts of every caption (safe to call again).
void RegisterTexts();

// The text of a control's caption in the active language.
QString Caption(const QString& object);

// The constant that gives a control's caption.
QString CaptionConstant(const QString& object);

// Shows every caption of the table on the window's controls in the active language; the pages take
// the caption of their navigation action (named by their property "NavigationAction") as their
// title. Dialogs the window owns are left to themselves.
void Apply(QWidget& window);
} // namespace MainCaptions
