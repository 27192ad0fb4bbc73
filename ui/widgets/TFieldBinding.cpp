#include "ui/widgets/TFieldBinding.h"

#include "platform/PlatformLog.h"
#include "platform/TMemData.h"
#include "platform/TMemDataModel.h"
#include "ui/widgets/TListPopup.h"

#include <QDataWidgetMapper>
#include <QDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMetaProperty>
#include <QSignalBlocker>
#include <QTableView>

#include <algorithm>
#include <memory>
#include <utility>

// ---- TLookupCombo ----

TLookupCombo::TLookupCombo(QWidget* parent) : QComboBox(parent)
{
    connect(this, &QComboBox::activated, this, [this](int row) {
        if (!m_Lookup || row < 0)
            return;
        const int keyColumn = m_Lookup->ColumnOfField(m_KeyField);
        const QVariant key = m_Lookup->index(row, keyColumn).data(Qt::EditRole);
        const bool changed = key != m_Key;
        m_PickedFrom = m_Key;
        m_Key = key;
        emit KeyPicked();
        if (changed)
            emit KeyChanged();
    });
}

void TLookupCombo::SetListColumns(const QStringList& fields)
{
    m_ListColumns = fields;
}

void TLookupCombo::showPopup()
{
    if (!m_ListColumns.isEmpty())
    {
        ShowListColumns(this, m_ListColumns);
        m_ListColumns.clear();
    }
    QComboBox::showPopup();
}

void TLookupCombo::SetLookup(TMemData* table, const QString& keyField, const QString& captionField)
{
    // The combo box deletes a model of its own when it is given another: the old one is deleted here
    // only when no new one took its place.
    const QPointer<TMemDataModel> old = m_Lookup;
    m_Lookup = nullptr;
    m_KeyField = keyField;
    if (table)
    {
        m_Lookup = new TMemDataModel(table, this);
        setModel(m_Lookup);
    }
    delete old.data();
    if (!m_Lookup)
        return;
    setModelColumn(std::max(0, m_Lookup->ColumnOfField(captionField)));
    // A rebuilt list keeps showing the bound key.
    connect(m_Lookup, &QAbstractItemModel::modelReset, this, &TLookupCombo::ShowKey);
    connect(m_Lookup, &QAbstractItemModel::rowsInserted, this, &TLookupCombo::ShowKey);
    ShowKey();
}

void TLookupCombo::SetKeyValue(const QVariant& key)
{
    const bool changed = key != m_Key;
    m_Key = key;
    ShowKey();
    if (changed)
        emit KeyChanged();
}

QString TLookupCombo::EditValue() const
{
    return m_Key.isValid() ? m_Key.toString() : QString();
}

void TLookupCombo::ShowKey()
{
    if (!m_Lookup)
    {
        setCurrentIndex(-1);
        return;
    }
    const int keyColumn = m_Lookup->ColumnOfField(m_KeyField);
    int shown = -1;
    // An empty key (stored as null) shows the row whose key is empty, as "(None)" rows have.
    if (keyColumn >= 0)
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
    setChecked(value.isValid() && value.toInt() != 0);
}

// ---- TLookupColumnDelegate ----

TLookupColumnDelegate::TLookupColumnDelegate(TMemData& lookup, const QString& keyField, const QString& captionField,
                                             QAbstractItemView* view)
    : QStyledItemDelegate(view), m_Lookup(new TMemDataModel(&lookup, this))
{
    m_KeyColumn = m_Lookup->ColumnOfField(keyField);
    m_CaptionColumn = m_Lookup->ColumnOfField(captionField);
    QWidget* viewport = view->viewport();
    const auto repaint = [viewport] { viewport->update(); };
    connect(m_Lookup, &QAbstractItemModel::modelReset, viewport, repaint);
    connect(m_Lookup, &QAbstractItemModel::dataChanged, viewport, repaint);
    connect(m_Lookup, &QAbstractItemModel::rowsInserted, viewport, repaint);
    connect(m_Lookup, &QAbstractItemModel::rowsRemoved, viewport, repaint);
}

QString TLookupColumnDelegate::Caption(const QString& key) const
{
    if (m_KeyColumn >= 0 && m_CaptionColumn >= 0)
        for (int row = 0; row < m_Lookup->rowCount(); ++row)
            if (m_Lookup->index(row, m_KeyColumn).data(Qt::EditRole).toString() == key)
                return m_Lookup->index(row, m_CaptionColumn).data(Qt::DisplayRole).toString();
    return key;
}

QString TLookupColumnDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    if (!value.isValid() || value.isNull())
        return QStyledItemDelegate::displayText(value, locale);
    return Caption(value.toString());
}

// ---- ShowList ----

void ShowList(QComboBox* box, TMemData& table, const QString& field)
{
    auto* model = new TMemDataModel(&table, box);
    // A placeholder keeps the combo box from picking the first row when a list fills.
    box->setPlaceholderText(" ");
    box->setModel(model);
    box->setModelColumn(std::max(0, model->ColumnOfField(field)));
    // The drop-down shows the values offered, not the table's other columns and field names.
    ShowListColumns(box, {field});
    const auto kept = std::make_shared<QString>();
    QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, box, [box, kept] { *kept = box->currentText(); });
    QObject::connect(model, &QAbstractItemModel::modelReset, box, [box, kept] {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(-1);
        box->setEditText(*kept);
    });
}

// ---- TFieldBinder ----

namespace
{
// Stores an editor's entry only when the binder's gate accepts the editor, and leaves a refused
// entry in its editor.
// A field the table keeps out of its views (a key in clear) is shown and stored through the
// table itself; its editor is mapped to the row's first column, whose change notices it follows.
class TGatedDelegate : public QItemDelegate
{
public:
    // The model's table, not a reference of its own: the table may go before the binder.
    TGatedDelegate(const TFieldBinder::TGate* gate, const TMemDataModel* model, QObject* parent)
        : QItemDelegate(parent), m_Gate(gate), m_Model(model)
    {
    }

    void BindHidden(QWidget* editor, int fieldIndex) { m_Hidden.insert(editor, fieldIndex); }
    void Forget(QWidget* editor) { m_Hidden.remove(editor); }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (*m_Gate && !(*m_Gate)(editor))
            return;
        if (const auto hidden = m_Hidden.constFind(editor); hidden != m_Hidden.constEnd())
            StoreHidden(index.row(), *hidden, editor->property(UserProperty(editor)));
        else
            QItemDelegate::setModelData(editor, model, index);
    }

    // A refused entry stays in its editor until the user corrects it.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (*m_Gate && !(*m_Gate)(editor))
            return;
        if (const auto hidden = m_Hidden.constFind(editor); hidden != m_Hidden.constEnd())
        {
            if (const TMemData* table = m_Model->Table(); table && index.row() < table->RecordCount())
                editor->setProperty(UserProperty(editor), table->ViewValue(index.row(), *hidden));
        }
        else
            QItemDelegate::setEditorData(editor, index);
    }

protected:
    // The binder stores an entry when its editor is left, after the editor's check. The delegate's
    // own commits on focus loss (also to a message box the check opens) and on Enter or Tab would
    // store an entry no check has seen, so those events pass it by.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut)
            return false;
        // In a dialog Escape is the dialog's: it cancels the dialog, which lets every entry go.
        // Elsewhere it gives the editor back its stored value.
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel) && InDialog(object))
            return false;
        if (event->type() == QEvent::KeyPress)
            switch (static_cast<QKeyEvent*>(event)->key())
            {
            case Qt::Key_Enter:
            case Qt::Key_Return:
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                return false;
            default:
                break;
            }
        return QItemDelegate::eventFilter(object, event);
    }

private:
    static const char* UserProperty(const QWidget* editor) { return editor->metaObject()->userProperty().name(); }
    static bool InDialog(const QObject* object)
    {
        const auto* widget = qobject_cast<const QWidget*>(object);
        return widget && qobject_cast<const QDialog*>(widget->window());
    }

    void StoreHidden(int row, int fieldIndex, const QVariant& value) const
    {
        TMemData* table = m_Model->Table();
        if (!table || row < 0 || row >= table->RecordCount() || table->ViewValue(row, fieldIndex) == value)
            return;
        TMemData& t = *table;
        TMemField& field = t.Field(fieldIndex);
        try
        {
            const TBookmark target = t.ViewBookmark(row);
            const TBookmark current = t.GetBookmark();
            const bool startEdit = !t.Editing() || current.row != target.row || current.serial != target.serial;
            if (startEdit)
            {
                if (!t.GotoBookmark(target))
                    return;
                t.Edit();
            }
            field.SetValue(value);
            if (startEdit)
                t.Post();
        }
        catch (const std::exception& e)
        {
            PlatformLog::Write(PlatformLog::Level::Error, "setModelData (" + t.Name() + ")",
                               QString::fromUtf8(e.what()));
        }
    }

    const TFieldBinder::TGate* m_Gate;
    const TMemDataModel* m_Model;
    QHash<const QWidget*, int> m_Hidden;
};
} // namespace

struct TFieldBinder::TMapping
{
    TMemData* Table = nullptr;
    TMemDataModel* Model = nullptr;
    QDataWidgetMapper* Mapper = nullptr;
    TGatedDelegate* Delegate = nullptr;
    QHash<QWidget*, QByteArray> Properties; // the bound property of combo and check boxes
    bool FollowCurrent = false;             // the current row is shown, not the first
};

TFieldBinder::TFieldBinder(QObject* parent) : QObject(parent) {}

TFieldBinder::~TFieldBinder() = default;

TFieldBinder::TMapping& TFieldBinder::MappingOf(TMemData& table)
{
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
    connect(mapping->Model, &QAbstractItemModel::dataChanged, this, [this] {
        --m_Showing;
        emit Shown();
    });
    mapping->Delegate = new TGatedDelegate(&m_Gate, mapping->Model, mapping->Mapper);
    mapping->Mapper->setItemDelegate(mapping->Delegate);
    // Entries are stored by Commit: after the editor's validator has decided.
    mapping->Mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    QDataWidgetMapper* mapper = mapping->Mapper;
    const auto showFirst = [this, mapper] { Show(mapper, true); };
    // Told before the editors show the new rows.
    connect(mapping->Model, &QAbstractItemModel::modelReset, this, [this, t = &table] { emit TableReplaced(t); });
    connect(mapping->Model, &QAbstractItemModel::modelReset, mapper, showFirst);
    connect(mapping->Model, &QAbstractItemModel::rowsInserted, mapper, showFirst);
    connect(mapping->Model, &QAbstractItemModel::rowsRemoved, mapper, showFirst);
    m_Mappings.push_back(std::move(mapping));
    return *m_Mappings.back();
}

bool TFieldBinder::Bind(QWidget* editor, TMemData& table, const QString& fieldName)
{
    TMapping& mapping = MappingOf(table);
    int column = mapping.Model->ColumnOfField(fieldName);
    const TMemField* field = table.FindField(fieldName);
    if (!editor || !field)
        return false;
    if (column < 0)
    {
        // A field kept out of the views: a text editor only, shown and stored by the delegate.
        if (!qobject_cast<QLineEdit*>(editor) || mapping.Model->columnCount() == 0)
            return false;
        column = 0;
        mapping.Delegate->BindHidden(editor, field->Index());
        TGatedDelegate* delegate = mapping.Delegate;
        connect(editor, &QObject::destroyed, delegate, [delegate, editor] { delegate->Forget(editor); });
    }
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
        if (QLineEdit* text = box->lineEdit())
            connect(text, &QLineEdit::editingFinished, this, [this, box] { Commit(box); });
    }
    else
    {
        mapping.Mapper->addMapping(editor, column);
        Watch(editor);
    }
    if (!m_Editors.contains(editor))
        m_BoundOrder.append(editor);
    m_Editors.insert(editor, &mapping);
    m_Fields.insert(editor, fieldName);
    connect(editor, &QObject::destroyed, this, [this, editor] {
        m_Editors.remove(editor);
        m_Fields.remove(editor);
        m_BoundOrder.removeOne(editor);
    });
    if (m_Batches > 0)
    {
        if (!m_Unshown.contains(mapping.Mapper))
            m_Unshown.append(mapping.Mapper);
    }
    else
        Show(mapping.Mapper, mapping.Mapper->currentIndex() < 0);
    return true;
}

TFieldBinder::TBatch::TBatch(TFieldBinder& binder) : m_Binder(binder)
{
    ++m_Binder.m_Batches;
}

TFieldBinder::TBatch::~TBatch()
{
    if (--m_Binder.m_Batches > 0)
        return;
    const QList<QDataWidgetMapper*> unshown = std::exchange(m_Binder.m_Unshown, {});
    for (QDataWidgetMapper* mapper : unshown)
        m_Binder.Show(mapper, mapper->currentIndex() < 0);
}

void TFieldBinder::FollowCurrentRow(TMemData& table)
{
    TMapping& mapping = MappingOf(table);
    if (mapping.FollowCurrent)
        return;
    mapping.FollowCurrent = true;
    QDataWidgetMapper* mapper = mapping.Mapper;
    connect(mapping.Model, &TMemDataModel::CurrentRowChanged, mapper, [this, mapper] { Show(mapper, true); });
    Show(mapper, true);
}

void TFieldBinder::Show(QDataWidgetMapper* mapper, bool first)
{
    ++m_Showing;
    const auto following = std::find_if(m_Mappings.begin(), m_Mappings.end(), [mapper](const auto& mapping) {
        return mapping->Mapper == mapper && mapping->FollowCurrent;
    });
    if (following != m_Mappings.end())
        mapper->setCurrentIndex((*following)->Model->CurrentRow());
    else if (first)
        mapper->toFirst();
    else
        mapper->revert();
    --m_Showing;
    emit Shown();
}

void TFieldBinder::Watch(QWidget* editor)
{
    if (!editor || m_Watched.contains(editor))
        return;
    m_Watched.insert(editor);
    editor->installEventFilter(this);
    connect(editor, &QObject::destroyed, this, [this, editor] { m_Watched.remove(editor); });
}

TMemDataModel* TFieldBinder::ShowTable(QTableView* view, TMemData& table)
{
    auto* model = new TMemDataModel(&table, view);
    QAbstractItemModel* old = view->model();
    view->setModel(model);
    if (old && old->parent() == view)
        delete old;
    return model;
}

void TFieldBinder::Commit(QWidget* editor)
{
    TMapping* mapping = m_Editors.value(editor);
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
    if (value != index.data(Qt::EditRole))
        mapping->Model->setData(index, value, Qt::EditRole);
}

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
    return QObject::eventFilter(watched, event);
}
