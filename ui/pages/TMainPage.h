#pragma once

#include "ui/dialogs/TfrmBase.h"
#include "ui/frame/TPageId.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractItemView;
class QBoxLayout;
class QGroupBox;
class QLabel;
class QTableView;
class TFieldBinder;
class TMainWindowModes;

namespace MainFields
{
struct TFieldDef;
struct TValidatorDef;
} // namespace MainFields
namespace MainCaptions
{
class TCaptionBindings;
}

// What a page needs of the window it is shown in: the window's validators and key filters, its
// modes (actions recomputed, the parent of dialogs), the editors' bindings and the actions.
struct TPageContext
{
    TfrmBase& Form;
    TMainWindowModes& Modes;
    TFieldBinder& Binder;
    const TMainActions& Actions;
    // The validator the window runs for a definition (an empty one: the editor has none).
    std::function<TEditValidator(const MainFields::TValidatorDef&)> Validator;
    // Where the pages bind the captioned controls they make (none: their captions stay as made).
    MainCaptions::TCaptionBindings* Captions = nullptr;
};

// What the pages' field rules read: the module's edition, the user's privileges and the link.
struct TPageRules
{
    bool Wifi = false;
    bool Pro = false;
    bool PowerUser = false;
    bool Admin = true;
    bool SuperAdmin = true;
    bool Connected = false;
    bool Usb = true;
    int Inputs = 4;
    bool StatusTidQrCode = false;
};

// The grid actions of the toolbar, run on the page in front.
enum class TGridAction
{
    Append,
    Modify,
    Clone,
    Delete,
};

// A field a page made from its definition (MainFields): the editor and its layout item.
struct TPageField
{
    const MainFields::TFieldDef* Def = nullptr;
    QWidget* Editor = nullptr;
    QWidget* Item = nullptr;
};

// One page of the main window: a widget named as the page (saved layouts and assistive tools know it
// by that name) holding its layout control, which holds the page's groups, fields and grids. The
// page owns its widgets as members, binds them to the data modules' tables, and decides which of
// them are shown, enabled or locked.
class TMainPage : public QWidget
{
public:
    TMainPage(TPageId id, TPageContext& context, QWidget* parent = nullptr);

    TPageId Id() const { return m_Id; }
    QWidget* LayoutControl() const { return m_Layout; }
    const QList<TPageField>& Fields() const { return m_Fields; }
    const QList<QTableView*>& Grids() const { return m_Grids; }
    // Every grid and tree of the page (the grids and the page's own trees).
    virtual QList<QAbstractItemView*> Views() const;

    // The page's layout once its items are all in: grids and lists take the height the page leaves;
    // a page of fields keeps them at the top and scrolls them inside the page when the window is
    // lower than they are.
    void FitToPage();
    // The fields and grids are bound to the data modules' tables (once they exist).
    virtual void Bind();
    // Once the grids show their tables: internal columns hidden, the leading ones first, every caption
    // readable; a table opened anew keeps its internal columns hidden.
    void PrepareGridColumns();
    // The fields follow the edition, the privileges and the link.
    virtual void ApplyRules(const TPageRules&) {}
    // Editors the user may not change without the privilege: admin false locks the administrator's,
    // super false the super administrator's.
    virtual void ApplyPrivileges(bool /*admin*/, bool /*super*/) {}
    // The page's list has rows (the condition of the row actions).
    virtual bool ListRows() const { return false; }
    // A row is picked for the row actions (Modify, Clone, Delete) to work on.
    virtual bool RowPicked() const { return true; }
    // Runs a grid action on the page; false when the page has none of that kind.
    virtual bool RunGridAction(TGridAction) { return false; }
    // The page's own texts in the active language (the captions of the table come from MainCaptions).
    virtual void LanguageChanged() {}
    // The fields of the page's layout items start at one x: every item's caption takes the width that
    // ends it where the widest one ends (at least the caption column's own width), less what its
    // groups indent it. Runs once the captions are in the active language (the captions of hidden
    // items count too, so an item shown later lines up as well).
    void AlignFieldColumn();

    // The layout item (caption and editor) that holds an editor the page made.
    static QWidget* Item(const QWidget* editor);

protected:
    QBoxLayout* Layout() const;
    TPageContext& Context() const { return m_Context; }
    // A group of the definitions, placed into its parent (a group inside a group follows its parent's
    // fields: AddInnerGroups places them once the fields are made).
    QGroupBox* AddGroup(QWidget* parent, const char* name);
    void AddInnerGroups();
    // Shows a group of the page when visible is set and the group holds anything; an empty group is
    // never shown.
    static void ShowGroup(QGroupBox* group, bool visible);
    // A field of the definitions placed into its container, with its validator and key filter.
    template <class T> T* AddField(QWidget* container, const QString& control)
    {
        return static_cast<T*>(Checked(MakeField(container, control), T::staticMetaObject.className()));
    }
    // A layout item of the page's own (not of the definitions): the caption of its name and a control.
    QWidget* AddItem(QWidget* container, const QString& name, QWidget* control);
    // Binds a control the page makes to the caption definitions of name (see MainCaptions).
    template <class T> T* Captioned(T* control, const QString& name)
    {
        BindCaption(control, name);
        return control;
    }
    // A grid of the page (bound to the table the definitions name for it).
    QTableView* AddGrid(const char* name);
    // Runs once the grids show their tables, before their look-up columns are set: a page whose grid
    // shows its table through a style proxy puts it in here.
    virtual void DecorateGrids() {}

private:
    void BindGridLookups();
    // The page's fields scroll inside the page; they take the page's width (no sideways scrolling
    // unless the page is narrower than its fields).
    void ScrollFields();
    QWidget* MakeField(QWidget* container, const QString& control);
    void BindCaption(QObject* control, const QString& name);
    static QWidget* Checked(QWidget* editor, const char* className);

    const TPageId m_Id;
    TPageContext& m_Context;
    QWidget* m_Layout = nullptr;
    QList<TPageField> m_Fields;
    QList<QTableView*> m_Grids;
    QList<QGroupBox*> m_InnerGroups;
    QList<QPointer<QLabel>> m_ItemCaptions;
};
