/*
 * Binds editors to fields of TMemData tables, using one TMemDataModel and one QDataWidgetMapper
 * per table, created on the first Bind for that table. Lookup combos, value check boxes and plain
 * combos bind on their key, value or current-text property and store their value when the user
 * picks. Any other editor stores its value when focus leaves it. Entries reach the model only
 * through Commit, because the mapper submits manually, and a gated delegate asks the gate before
 * storing or reloading an editor. m_Showing counts nested mapper refreshes, and Shown follows each
 * one.
 */
#include "ui/TFieldBinding.h"

#include "platform/TMemData.h"
#include "platform/TMemDataModel.h"

#include <QDataWidgetMapper>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTableView>

// ---- TLookupCombo ----

TLookupCombo::TLookupCombo(QWidget* parent) : QComboBox(parent)
{
    // A pick reads the key from the key column of the chosen row. KeyPicked fires on every pick so
    // the binder can commit, and KeyChanged fires only when the key differs from the one held.
    connect(this, &QComboBox::activated, this, [this](int row) {
        if (!m_Lookup || row < 0)
            return;
        const int keyColumn = m_Lookup->ColumnOfField(m_KeyField);
        const QVariant key = m_Lookup->index(row, keyColumn).data(Qt::EditRole);
        const bool changed = key != m_Key;
        m_Key = key;
        emit KeyPicked();
        if (changed)
            emit KeyChanged();
    });
}

void TLookupCombo::SetLookup(TMemData* table, const QString& keyField, const QString& captionField)
{
    // The old model is deleted only after the new one has been set on the combo.
    TMemDataModel* old = m_Lookup;
    m_Lookup = nullptr;
    m_KeyField = keyField;
    if (table)
    {
        m_Lookup = new TMemDataModel(table, this);
        setModel(m_Lookup);
    }
    delete old;
    if (!m_Lookup)
        return;
    // A caption field that is not found gives column -1, which falls back to column 0.
    setModelColumn(std::max(0, m_Lookup->ColumnOfField(captionField)));
    // A rebuilt list keeps showing the bound key.
    connect(m_Lookup, &QAbstractItemModel::modelReset, this, &TLookupCombo::ShowKey);
    connect(m_Lookup, &QAbstractItemModel::rowsInserted, this, &TLookupCombo::ShowKey);
    ShowKey();
}

void TLookupCombo::SetKeyValue(const QVariant& key)
{
    // Setting the same key again still re-selects it but emits no KeyChanged.
    const bool changed = key != m_Key;
    m_Key = key;
    ShowKey();
    if (changed)
        emit KeyChanged();
}

QString TLookupCombo::EditValue() const
{
    // An unset key reads as an empty string.
    return m_Key.isValid() ? m_Key.toString() : QString();
}

// Selects the first row whose key-column text equals the key's text. The comparison is by string,
// so an int key 5 matches a stored "5". An unset key, a missing key field or no match clears the
// selection to index -1.
void TLookupCombo::ShowKey()
{
    if (!m_Lookup)
    {
        setCurrentIndex(-1);
        return;
    }
    const int keyColumn = m_Lookup->ColumnOfField(m_KeyField);
    int shown = -1;
    if (m_Key.isValid() && keyColumn >= 0)
        for (int row = 0; row < m_Lookup->rowCount(); ++row)
            if (m_Lookup->index(row, keyColumn).data(Qt::EditRole).toString() == m_Key.toString())
            {
                shown = row;
                break;
            }
    setCurrentIndex(shown);
}

// ---- TValueCheckBox ----

TValueCheckBox::TValueCheckBox(QWidget* parent) : QCheckBox(parent)
{
    connect(this, &QCheckBox::clicked, this, &TValueCheckBox::ValuePicked);
}

void TValueCheckBox::SetFieldValue(const QVariant& value)
{
    // An unset value or 0 unchecks the box; any other integer, such as 2, checks it.
    setChecked(value.isValid() && value.toInt() != 0);
}

// ---- TFieldBinder ----

namespace
{
// Stores an editor's entry only when the binder's gate accepts the editor, and leaves a refused
// entry in its editor.
class TGatedDelegate : public QItemDelegate
{
public:
    // gate points at the binder's m_Gate, so a gate set after binding also applies here.
    TGatedDelegate(const TFieldBinder::TGate* gate, QObject* parent) : QItemDelegate(parent), m_Gate(gate) {}

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // An empty gate accepts every editor.
        if (*m_Gate && !(*m_Gate)(editor))
            return;
        QItemDelegate::setModelData(editor, model, index);
    }

    // A refused entry stays in its editor until the user corrects it.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (*m_Gate && !(*m_Gate)(editor))
            return;
        QItemDelegate::setEditorData(editor, index);
    }

private:
    const TFieldBinder::TGate* m_Gate;
};
} // namespace

// Each table has one mapping, shared by every editor bound to that table; Properties stays empty
// for editors bound on their default property.
struct TFieldBinder::TMapping
{
    TMemData* Table = nullptr;
    TMemDataModel* Model = nullptr;
    QDataWidgetMapper* Mapper = nullptr;
    QHash<QWidget*, QByteArray> Properties; // the bound property of combo and check boxes
};

TFieldBinder::TFieldBinder(QObject* parent) : QObject(parent) {}

TFieldBinder::~TFieldBinder() = default;

TFieldBinder::TMapping& TFieldBinder::MappingOf(TMemData& table)
{
    // Finds the mapping by a linear search over m_Mappings; the model and the mapper are created
    // only on the first call for a table.
    for (const auto& mapping : m_Mappings)
        if (mapping->Table == &table)
            return *mapping;
    auto mapping = std::make_unique<TMapping>();
    mapping->Table = &table;
    mapping->Model = new TMemDataModel(&table, this);
    mapping->Mapper = new QDataWidgetMapper(this);
    // The mapper shows a change between these two: the first is connected before it, the second after.
    connect(mapping->Model, &QAbstractItemModel::dataChanged, this, [this] { ++m_Showing; });
    mapping->Mapper->setModel(mapping->Model);
    // Runs after the mapper has written the changed values into the editors, so Shown reports a
    // finished refresh.
    connect(mapping->Model, &QAbstractItemModel::dataChanged, this, [this] {
        --m_Showing;
        emit Shown();
    });
    // The delegate keeps the address of m_Gate, not a copy, so later changes to the gate reach it.
    mapping->Mapper->setItemDelegate(new TGatedDelegate(&m_Gate, mapping->Mapper));
    // Entries are stored by Commit: after the editor's validator has decided.
    mapping->Mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    QDataWidgetMapper* mapper = mapping->Mapper;
    // Any reset, insertion or removal of rows moves the mapper back to the first row.
    const auto showFirst = [this, mapper] { Show(mapper, true); };
    connect(mapping->Model, &QAbstractItemModel::modelReset, mapper, showFirst);
    connect(mapping->Model, &QAbstractItemModel::rowsInserted, mapper, showFirst);
    connect(mapping->Model, &QAbstractItemModel::rowsRemoved, mapper, showFirst);
    m_Mappings.push_back(std::move(mapping));
    return *m_Mappings.back();
}

bool TFieldBinder::Bind(QWidget* editor, TMemData& table, const QString& fieldName)
{
    TMapping& mapping = MappingOf(table);
    // Fails when the field is not a column of the table or the editor is null; the table keeps the
    // mapping created for it.
    const int column = mapping.Model->ColumnOfField(fieldName);
    if (column < 0 || !editor)
        return false;
    // TLookupCombo is tested before QComboBox because it is one, and it must bind on KeyValue
    // rather than currentText.
    if (auto* combo = qobject_cast<TLookupCombo*>(editor))
    {
        mapping.Mapper->addMapping(combo, column, "KeyValue");
        mapping.Properties.insert(combo, "KeyValue");
        connect(combo, &TLookupCombo::KeyPicked, this, [this, combo] { Commit(combo); });
    }
    else if (auto* check = qobject_cast<TValueCheckBox*>(editor))
    {
        mapping.Mapper->addMapping(check, column, "FieldValue");
        mapping.Properties.insert(check, "FieldValue");
        connect(check, &TValueCheckBox::ValuePicked, this, [this, check] { Commit(check); });
    }
    else if (auto* box = qobject_cast<QComboBox*>(editor))
    {
        mapping.Mapper->addMapping(box, column, "currentText");
        mapping.Properties.insert(box, "currentText");
        connect(box, &QComboBox::activated, this, [this, box] { Commit(box); });
    }
    else
    {
        // Other editors bind on their default property and are stored by the focus-out filter.
        mapping.Mapper->addMapping(editor, column);
        Watch(editor);
    }
    m_Editors.insert(editor, &mapping);
    m_Fields.insert(editor, fieldName);
    // Forgets the editor once it is destroyed, so Commit, BoundTable and BoundField no longer find
    // it.
    connect(editor, &QObject::destroyed, this, [this, editor] {
        m_Editors.remove(editor);
        m_Fields.remove(editor);
    });
    // The first editor of a mapper that has no current row moves it to row 0; later editors only
    // reload the current row.
    Show(mapping.Mapper, mapping.Mapper->currentIndex() < 0);
    return true;
}

// m_Showing stays above zero while the mapper writes model values into the editors; Shown is
// emitted once it has dropped back.
void TFieldBinder::Show(QDataWidgetMapper* mapper, bool first)
{
    ++m_Showing;
    if (first)
        mapper->toFirst();
    else
        mapper->revert();
    --m_Showing;
    emit Shown();
}

void TFieldBinder::Watch(QWidget* editor)
{
    // Each editor gets the event filter at most once.
    if (!editor || m_Watched.contains(editor))
        return;
    m_Watched.insert(editor);
    editor->installEventFilter(this);
    connect(editor, &QObject::destroyed, this, [this, editor] { m_Watched.remove(editor); });
}

// Gives the view a fresh model on the table; the previous model is deleted only when the view was
// its parent.
TMemDataModel* TFieldBinder::ShowTable(QTableView* view, TMemData& table)
{
    auto* model = new TMemDataModel(&table, view);
    QAbstractItemModel* old = view->model();
    view->setModel(model);
    if (old && old->parent() == view)
        delete old;
    return model;
}

// Stores one editor's entry into the mapper's current row. Property-bound editors are compared
// with the stored value; other editors go through the gated delegate.
void TFieldBinder::Commit(QWidget* editor)
{
    TMapping* mapping = m_Editors.value(editor);
    // Without a mapping, or without a current row (for example an empty table), there is nothing
    // to store.
    if (!mapping || mapping->Mapper->currentIndex() < 0)
        return;
    const int column = mapping->Mapper->mappedSection(editor);
    const QModelIndex index = mapping->Model->index(mapping->Mapper->currentIndex(), column);
    if (!index.isValid())
        return;
    const QByteArray property = mapping->Properties.value(editor);
    if (property.isEmpty())
    {
        mapping->Mapper->itemDelegate()->setModelData(editor, mapping->Model, index);
        return;
    }
    const QVariant value = editor->property(property.constData());
    // A differing value is written only once, so re-picking the same entry causes no dataChanged
    // and no Shown.
    if (value != index.data(Qt::EditRole))
        mapping->Model->setData(index, value, Qt::EditRole);
}

// Reloads every mapped editor from its current row, dropping entries that were never committed.
void TFieldBinder::Revert()
{
    for (const auto& mapping : m_Mappings)
        Show(mapping->Mapper, false);
}

TMemData* TFieldBinder::BoundTable(QWidget* editor) const
{
    const TMapping* mapping = m_Editors.value(editor);
    return mapping ? mapping->Table : nullptr;
}

QString TFieldBinder::BoundField(QWidget* editor) const
{
    return m_Fields.value(editor);
}

bool TFieldBinder::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut)
    {
        // Leaving for a popup or another window is not leaving the editor.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            if (auto* editor = qobject_cast<QWidget*>(watched))
                Commit(editor);
    }
    // The event is never consumed, so the editor still gets its focus-out.
    return QObject::eventFilter(watched, event);
}
