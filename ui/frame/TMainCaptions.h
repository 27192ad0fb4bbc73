#pragma once

#include <QList>
#include <QPointer>
#include <QString>

class QObject;
class QTreeWidget;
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

// The captioned objects of one window, each bound to its definitions by the code that makes it:
// Apply shows their captions and tips in the active language. An object gone since is skipped; a
// definition no object was bound to (a page not built) is not applied. Dialogs the window owns
// bind nothing here: they take their captions themselves.
class TCaptionBindings
{
public:
    // Binds object to the definitions of the table that name it (a name the table lacks binds
    // nothing). Returns object.
    template <class T> T* Bind(T* object, const QString& name)
    {
        BindObject(object, name);
        return object;
    }
    // A page takes the caption of its navigation action as its title and accessible name.
    void BindPageTitle(QWidget* page, const QString& action);
    // The navigation's group rows take the captions of the groups their data names.
    void BindNavigation(QTreeWidget* navigation);

    // Shows every bound caption and tip in the active language.
    void Apply() const;
    // Shows those of root and its children only (a page made after the window).
    void Apply(const QObject* root) const;

private:
    void BindObject(QObject* object, const QString& name);
    // Every binding and page title, or those within root when it is set.
    void ApplyWithin(const QObject* root) const;

    struct TBinding
    {
        QPointer<QObject> Object;
        const TCaptionDef* Def = nullptr;
    };
    struct TPageTitle
    {
        QPointer<QWidget> Page;
        QString Action;
    };
    QList<TBinding> m_Bindings;
    QList<TPageTitle> m_PageTitles;
    QPointer<QTreeWidget> m_Navigation;
};
} // namespace MainCaptions
