/*
 * Provides the base for the main window's pages: a page widget holding one layout control, filled
 * by subclass constructors with groups, captioned field items and grids built from the MainFields
 * definitions. Each field, caption label and grid is recorded in a list. Later passes work over
 * those lists: FitToPage and ScrollFields shape the layout, AlignFieldColumn lines up the
 * captions, PrepareGridColumns sizes the grids, and Bind attaches lookups, tables and delegates
 * once dmMain exists. A nested group stays out of its parent's layout until AddInnerGroups places
 * it.
 */
#include "ui/pages/TMainPage.h"

#include "Common/TLogger.h"
#include "connection/JobTypes.h"
#include "data/TdmMain.h"
#include "platform/TMemData.h"
#include "platform/TMemDataModel.h"
#include "platform/TMemField.h"
#include "platform/TSourceTable.h"
#include "ui/frame/TMainCaptions.h"
#include "ui/frame/TMainFields.h"
#include "ui/widgets/TDateTimeDelegate.h"
#include "ui/widgets/TFieldBinding.h"
#include "ui/widgets/TGridColumns.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QTableView>

#include <algorithm>
#include <stdexcept>

namespace
{
// The width of a layout item's caption when every caption of its page is shorter.
constexpr int CaptionColumnWidth = 140;

// A layout item: a caption and its control, shown and enabled together.
class TLayoutItem : public QWidget
{
public:
    // The caption keeps at least CaptionColumnWidth and the control takes the remaining width
    // through stretch 1. Reparenting the control to this item is what lets Item find the item from
    // its editor.
    TLayoutItem(const QString& name, const QString& caption, QWidget* control, QWidget* parent) : QWidget(parent)
    {
        setObjectName(name);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_Label = new QLabel(caption, this);
        // Plain text shows captions literally, even when they contain markup-like characters.
        m_Label->setTextFormat(Qt::PlainText);
        m_Label->setMinimumWidth(CaptionColumnWidth);
        layout->addWidget(m_Label);
        control->setParent(this);
        layout->addWidget(control, 1);
    }

    QLabel* Label() const { return m_Label; }

private:
    QLabel* m_Label;
};

// Text, Number and Password make line edits, Lookup a lookup combo, Combo an editable combo, Check
// a captioned check box. Label, and any kind not handled in the switch, falls through to a
// plain-text label.
QWidget* NewEditor(const MainFields::TFieldDef& def)
{
    using MainFields::TFieldKind;
    switch (def.Kind)
    {
    case TFieldKind::Text:
    case TFieldKind::Number:
    case TFieldKind::Password: {
        auto* edit = new QLineEdit;
        if (def.Kind == TFieldKind::Password)
            edit->setEchoMode(QLineEdit::Password);
        return edit;
    }
    case TFieldKind::Lookup:
        return new TLookupCombo;
    case TFieldKind::Combo: {
        auto* box = new QComboBox;
        // Editable, so a value that is not in the list can still be typed.
        box->setEditable(true);
        return box;
    }
    case TFieldKind::Check: {
        // The box carries the item's caption.
        auto* box = new TValueCheckBox;
        box->setText(def.Caption);
        return box;
    }
    case TFieldKind::Label:
        break;
    }
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    return label;
}
} // namespace

TMainPage::TMainPage(TPageId id, TPageContext& context, QWidget* parent) : QWidget(parent), m_Id(id), m_Context(context)
{
    // The page definition supplies the object names, the Tag property and the navigation action
    // whose caption becomes the page title.
    const TPageDef& def = PageIds::Def(id);
    setObjectName(def.Page);
    setProperty("Tag", def.Tag);
    // The page's caption is its navigation action's.
    if (context.Captions)
        context.Captions->BindPageTitle(this, TMainActions::NameOf(def.Action));
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    // The page's own layout holds only this layout control, so ScrollFields can swap it for a
    // scroll area.
    m_Layout = new QWidget(this);
    m_Layout->setObjectName(def.Layout);
    new QVBoxLayout(m_Layout);
    pageLayout->addWidget(m_Layout);
}

QList<QAbstractItemView*> TMainPage::Views() const
{
    QList<QAbstractItemView*> views;
    for (QTableView* grid : m_Grids)
        views << grid;
    return views;
}

void TMainPage::FitToPage()
{
    QBoxLayout* layout = Layout();
    bool grids = false;
    bool stretched = false;
    // Every item view in the layout gets stretch 1, while stretched records whether any item
    // already takes the rest.
    for (int item = 0; item < layout->count(); ++item)
    {
        if (qobject_cast<QAbstractItemView*>(layout->itemAt(item)->widget()))
        {
            layout->setStretch(item, 1);
            grids = true;
        }
        stretched = stretched || layout->stretch(item) > 0;
    }
    // A grid scrolls its own rows: its page stays as it is.
    if (grids)
        return;
    // Fields keep to the top of their page, unless an item of the page takes the rest (the
    // connection page's program events).
    if (!stretched)
        layout->addStretch(1);
    // Pages without grids scroll their fields instead of squeezing them.
    ScrollFields();
}

void TMainPage::ScrollFields()
{
    QWidget* page = m_Layout->parentWidget();
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(m_Layout->objectName() + "Scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // replaceWidget returns the layout item that held m_Layout, and that item is deleted here.
    // m_Layout itself survives and moves into the scroll area.
    delete page->layout()->replaceWidget(m_Layout, scroll);
    scroll->setWidget(m_Layout);
}

void TMainPage::PrepareGridColumns()
{
    for (QTableView* view : m_Grids)
    {
        GridColumns::Apply(view);
        // A table opened anew resets its grid's columns; its rows may need wider ones.
        if (QAbstractItemModel* model = view->model())
            connect(model, &QAbstractItemModel::modelReset, view, [view] {
                GridColumns::HideInternal(view);
                GridColumns::FitContents(view);
            });
    }
}

QWidget* TMainPage::Item(const QWidget* editor)
{
    // For fields made by MakeField the parent is their TLayoutItem. A null editor gives null.
    return editor ? editor->parentWidget() : nullptr;
}

QBoxLayout* TMainPage::Layout() const
{
    // The cast relies on the constructor having given m_Layout a QVBoxLayout.
    return static_cast<QBoxLayout*>(m_Layout->layout());
}

QGroupBox* TMainPage::AddGroup(QWidget* parent, const char* name)
{
    const MainFields::TGroupDef* def = MainFields::FindGroup(name);
    // A name missing from the definitions is a programming error and throws while the page is
    // built.
    if (!def)
        throw std::logic_error(std::string("no group definition ") + name);
    auto* group = Captioned(new QGroupBox(def->Caption, parent), def->Name);
    group->setObjectName(def->Name);
    new QVBoxLayout(group);
    // A group nested in another group waits in m_InnerGroups for AddInnerGroups, so its parent's
    // fields come first. Other groups join their parent's layout at once.
    if (qobject_cast<QGroupBox*>(parent))
        m_InnerGroups << group;
    else
        parent->layout()->addWidget(group);
    return group;
}

void TMainPage::AddInnerGroups()
{
    for (QGroupBox* group : std::as_const(m_InnerGroups))
        group->parentWidget()->layout()->addWidget(group);
    // Clearing the list makes a second call add nothing.
    m_InnerGroups.clear();
}

void TMainPage::ShowGroup(QGroupBox* group, bool visible)
{
    const QLayout* layout = group->layout();
    // A group shows only when asked and when its layout holds items, so ShowGroup(group, true) on
    // an empty group keeps it hidden.
    group->setVisible(visible && layout && layout->count() > 0);
}

QWidget* TMainPage::MakeField(QWidget* container, const QString& control)
{
    using namespace MainFields;
    const TFieldDef* def = FindField(control);
    if (!def)
        throw std::logic_error("no field definition " + control.toStdString());
    QWidget* editor = NewEditor(*def);
    editor->setObjectName(def->Control);
    // Stored when left, after the validator attached below has decided.
    auto* edit = qobject_cast<QLineEdit*>(editor);
    // Only line edits are watched by the binder.
    if (edit)
        m_Context.Binder.Watch(editor);
    // A check box gets no item caption because the box carries its own text.
    const QString caption = def->Kind == TFieldKind::Check ? QString() : def->Caption;
    auto* item = Captioned(new TLayoutItem(def->Item(), caption, editor, container), def->Item());
    m_ItemCaptions.append(item->Label());
    BindCaption(editor, def->Control);
    container->layout()->addWidget(item);
    // Assistive tools name the editor by its caption.
    item->Label()->setBuddy(editor);
    // A negative Mode leaves the item visible. Any other Mode shows the item only when it equals
    // cmUSB.
    if (def->Mode >= 0)
        item->setVisible(def->Mode == cmUSB);
    // Key filters, number input and validators apply only when the control has a validator
    // definition and its editor is a line edit.
    if (const TValidatorDef* validator = ValidatorOf(def->Control); validator && edit)
    {
        switch (validator->KeyFilter)
        {
        case TKeyFilterKind::Number:
            m_Context.Form.SetKeyFilter(edit, &TfrmBase::FilterNumberKey);
            break;
        case TKeyFilterKind::Apostrophe:
            m_Context.Form.SetKeyFilter(edit, &TfrmBase::FilterApostropheKey);
            break;
        case TKeyFilterKind::None:
            break;
        }
        if (def->Kind == TFieldKind::Number)
            TfrmBase::SetNumberInput(edit, TfrmBase::NumberKindOf(validator->Settings));
        if (validator->Validator == TValidatorKind::Field)
            edit->setValidator(new FieldValidators::TMaskValidator(validator->Check, validator->Settings.Tag, edit));
        // The context's validator factory is optional and may return nothing, and then no edit
        // validator is set.
        if (m_Context.Validator)
            if (TEditValidator check = m_Context.Validator(*validator))
                m_Context.Form.SetEditValidator(edit, std::move(check), validator->Settings);
    }
    // Recorded for Bind, which binds each field to its table.
    m_Fields.append({def, editor, item});
    return editor;
}

QWidget* TMainPage::Checked(QWidget* editor, const char* className)
{
    // Throws when the editor's class is not className or a subclass of it.
    if (!editor->inherits(className))
        throw std::logic_error(editor->objectName().toStdString() + " is no " + className);
    return editor;
}

QWidget* TMainPage::AddItem(QWidget* container, const QString& name, QWidget* control)
{
    // The caption comes from MainCaptions by the item's name rather than from a field definition,
    // and nothing is bound to the control here.
    auto* item = Captioned(new TLayoutItem(name, MainCaptions::Caption(name), control, container), name);
    m_ItemCaptions.append(item->Label());
    container->layout()->addWidget(item);
    return item;
}

void TMainPage::AlignFieldColumn()
{
    // Polishing first makes the style's margins final before they are measured.
    ensurePolished();
    // How far a caption's groups indent it within the layout control: each one's frame and its
    // layout's margin (a caption is the first control of its item).
    const auto indent = [this](const QLabel* label) {
        int left = 0;
        for (const QWidget* w = label->parentWidget(); w && w != m_Layout; w = w->parentWidget())
        {
            left += w->contentsMargins().left();
            if (const QLayout* layout = w->layout())
                left += layout->contentsMargins().left();
        }
        return left;
    };
    // The column is the widest indent plus caption, at least 140. For example, with a nested label
    // indented 18 whose hint is 100, and a top-level label whose hint is 200, the column is
    // max(18+140, 200) = 200.
    int column = CaptionColumnWidth;
    for (const QPointer<QLabel>& label : std::as_const(m_ItemCaptions))
        if (label)
            column = std::max(column, indent(label) + std::max(CaptionColumnWidth, label->sizeHint().width()));
    // Each caption then gets the column less its own indent, so in that example the nested label
    // gets 182 and both controls start at 200.
    for (const QPointer<QLabel>& label : std::as_const(m_ItemCaptions))
        if (label)
            label->setMinimumWidth(column - indent(label));
}

void TMainPage::BindCaption(QObject* control, const QString& name)
{
    // Without a captions manager nothing is bound.
    if (m_Context.Captions)
        m_Context.Captions->Bind(control, name);
}

QTableView* TMainPage::AddGrid(const char* name)
{
    auto* grid = new QTableView(m_Layout);
    grid->setObjectName(name);
    // A grid shows its rows; what changes them is their dialog, where a page has one.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Layout()->addWidget(grid);
    m_Grids.append(grid);
    return grid;
}

void TMainPage::Bind()
{
    using namespace MainFields;
    // Without dmMain nothing is bound.
    if (!dmMain)
        return;
    TFieldBinder& binder = m_Context.Binder;
    for (const TPageField& field : std::as_const(m_Fields))
    {
        const TFieldDef& def = *field.Def;
        if (auto* combo = qobject_cast<TLookupCombo*>(field.Editor))
        {
            combo->SetLookup(LookupTable(def.Lookup), def.LookupKey, def.LookupCaption);
            if (const QStringList columns = ListColumns(def.Control); !columns.isEmpty())
                combo->SetListColumns(columns);
        }
        else if (auto* box = qobject_cast<QComboBox*>(field.Editor); box && !def.Lookup.isEmpty())
            if (TMemData* list = LookupTable(def.Lookup))
                ShowList(box, *list, def.LookupKey);
        // Settings and module properties come from dmMain, and table sources are looked up by
        // name. Any other source leaves the field unbound.
        TMemData* table = def.Source == TFieldSource::Settings           ? &dmMain->mdSettings
                          : def.Source == TFieldSource::ModuleProperties ? &dmMain->mdModuleProperties
                          : def.Source == TFieldSource::Table            ? LookupTable(def.Table)
                                                                         : nullptr;
        if (!table)
            continue;
        // A missing field is logged as a warning, and the remaining fields are still bound.
        if (!binder.Bind(field.Editor, *table, def.Field))
            LogLine(ltWarning, "BindFields (frmMain)", def.Control + ": no field " + def.Field);
    }
    for (QTableView* grid : std::as_const(m_Grids))
    {
        const TGridDef* def = FindGrid(grid->objectName());
        // Grids without a definition or whose table is not found stay empty.
        if (TMemData* table = def ? LookupTable(def->Table) : nullptr)
            binder.ShowTable(grid, *table);
    }
    // Decorating after the tables are shown lets the style proxy wrap the model the binder set.
    DecorateGrids();
    BindGridLookups();
    // Date-time columns show their seconds in the window's language, and their whole text.
    for (QTableView* grid : std::as_const(m_Grids))
        if (const auto* model = qobject_cast<const TMemDataModel*>(grid->model()))
        {
            for (int column = 0; column < model->columnCount(); ++column)
                if (const TMemField* field = model->FieldOfColumn(column);
                    field && field->DataType() == TFieldType::DateTime && !grid->itemDelegateForColumn(column))
                    grid->setItemDelegateForColumn(column, new TDateTimeDelegate(grid));
            TDateTimeDelegate::FitColumns(grid);
        }
}

void TMainPage::BindGridLookups()
{
    using namespace MainFields;
    for (QTableView* grid : std::as_const(m_Grids))
        for (const TGridLookupDef& def : GridLookups())
        {
            // Lookup definitions are matched to grids by object name.
            if (def.View != grid->objectName())
                continue;
            TMemData* lookup = LookupTable(def.Lookup);
            const int column = ViewColumnOfField(grid->model(), def.Field);
            // A missing lookup table, or a field the grid does not show, leaves the column without
            // a lookup delegate.
            if (lookup && column >= 0)
                grid->setItemDelegateForColumn(
                    column, new TLookupColumnDelegate(*lookup, def.LookupKey, def.LookupCaption, grid));
        }
}
