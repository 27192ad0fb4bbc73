/*
 * Binds editor widgets to fields of in-memory tables and shows look-up keys by their captions.
 * TFieldBinder keeps one mapping per table: a TMemDataModel, a QDataWidgetMapper with manual
 * submit, and a TGatedDelegate. An entry is stored only through Commit, which runs on focus loss
 * or on a pick. TLookupCombo shows its key through TLookupList, which wraps the look-up table's
 * model and adds an italic row for a key the table lacks. TLookupColumnDelegate and LookupCaption
 * give the same captions in grid cells. TBatch holds back showing rows until the outermost batch
 * ends.
 */
#include "ui/widgets/TFieldBinding.h"

#include "platform/PlatformLog.h"
#include "platform/TMemData.h"
#include "platform/TMemDataModel.h"
#include "ui/widgets/TListPopup.h"

#include <QAbstractTableModel>
#include <QDataWidgetMapper>
#include <QDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMetaProperty>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTableView>

#include <algorithm>
#include <memory>
#include <utility>

// ---- TLookupList ----

// The rows of a look-up table's model and, after them, the row of a key the table does not list.
class TLookupList : public QAbstractTableModel
{
public:
    // The list owns the table's model.
    TLookupList(TMemDataModel* lookup, QObject* parent) : QAbstractTableModel(parent), m_Lookup(lookup)
    {
        // As the model's QObject parent, the list deletes the model when the list itself is
        // deleted.
        lookup->setParent(this);
        using M = QAbstractItemModel;
        // Each change signal of the wrapped model is forwarded as the matching begin or end call,
        // so views see the same rows. The extra row always sits after them and moves with their
        // count.
        connect(lookup, &M::modelAboutToBeReset, this, [this] { beginResetModel(); });
        connect(lookup, &M::modelReset, this, [this] { endResetModel(); });
        connect(lookup, &M::rowsAboutToBeInserted, this,
                [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first, last); });
        connect(lookup, &M::rowsInserted, this, [this] { endInsertRows(); });
        connect(lookup, &M::rowsAboutToBeRemoved, this,
                [this](const QModelIndex&, int first, int last) { beginRemoveRows({}, first, last); });
        connect(lookup, &M::rowsRemoved, this, [this] { endRemoveRows(); });
        connect(lookup, &M::rowsAboutToBeMoved, this,
                [this](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                    // The list is flat (no row has children), so both parents are passed as the
                    // root.
                    beginMoveRows({}, first, last, {}, to);
                });
        connect(lookup, &M::rowsMoved, this, [this] { endMoveRows(); });
        connect(lookup, &M::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                    // The indexes are rebuilt in this model, since a model may only emit indexes
                    // of its own.
                    emit dataChanged(index(topLeft.row(), topLeft.column()),
                                     index(bottomRight.row(), bottomRight.column()), roles);
                });
        connect(lookup, &M::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    }

    bool HasUnlisted() const { return m_HasUnlisted; }
    // When present, the extra row is the one just after the look-up rows; for example, 5 look-up
    // rows put it at row 5.
    int UnlistedRow() const { return m_Lookup->rowCount(); }
    // The last row shows key (in its key column, as the bound value holds it) by caption (in its
    // caption column).
    void SetUnlisted(const QVariant& key, const QString& caption, int keyColumn, int captionColumn)
    {
        m_Key = key;
        m_Caption = caption;
        m_KeyColumn = keyColumn;
        m_CaptionColumn = captionColumn;
        // With the row already present, only its cells are refreshed. std::max keeps the last
        // column at 0 or more.
        if (m_HasUnlisted)
        {
            emit dataChanged(index(UnlistedRow(), 0), index(UnlistedRow(), std::max(0, columnCount() - 1)));
            return;
        }
        beginInsertRows({}, UnlistedRow(), UnlistedRow());
        // The flag changes between begin and end, so rowCount grows only inside the insertion.
        m_HasUnlisted = true;
        endInsertRows();
    }
    void ClearUnlisted()
    {
        if (!m_HasUnlisted)
            return;
        beginRemoveRows({}, UnlistedRow(), UnlistedRow());
        // The flag is cleared between begin and end, as the removal requires.
        m_HasUnlisted = false;
        endRemoveRows();
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // For example, 5 look-up rows plus an unlisted key give 6 rows; no index has children.
        return parent.isValid() ? 0 : m_Lookup->rowCount() + (m_HasUnlisted ? 1 : 0);
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : m_Lookup->columnCount();
    }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid())
            return {};
        // Look-up rows pass through for every role. Only the extra row is answered here.
        if (index.row() < m_Lookup->rowCount())
            return m_Lookup->index(index.row(), index.column()).data(role);
        switch (role)
        {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // Only the key and caption columns of the extra row hold values; every other column is
            // empty.
            if (index.column() == m_KeyColumn)
                return m_Key;
            if (index.column() == m_CaptionColumn)
                return m_Caption;
            return {};
        // The extra row is italic, as the box's own painted text is.
        case Qt::FontRole: {
            QFont italic;
            italic.setItalic(true);
            return italic;
        }
        default:
            return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Every row, the extra one included, can be picked but never edited.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
    {
        return m_Lookup->headerData(section, orientation, role);
    }

private:
    TMemDataModel* m_Lookup;
    bool m_HasUnlisted = false;
    QVariant m_Key;
    QString m_Caption;
    int m_KeyColumn = -1;
    int m_CaptionColumn = -1;
};

// ---- TLookupCombo ----

TLookupCombo::TLookupCombo(QWidget* parent) : QComboBox(parent)
{
    // A user pick reads the key from the picked row's key column. For the extra row, that column
    // gives back m_Key itself. KeyPicked is emitted on every pick and KeyChanged only when the key
    // differs. m_PickedFrom keeps the key from before the pick.
    connect(this, &QComboBox::activated, this, [this](int row) {
        if (!m_List || row < 0)
            return;
        // An unknown key field gives column -1, an invalid index and so an invalid key.
        const int keyColumn = m_Lookup->ColumnOfField(m_KeyField);
        const QVariant key = m_List->index(row, keyColumn).data(Qt::EditRole);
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
    // The columns are applied once, on the first popup after they are set, then cleared so later
    // popups skip it.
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
    const QPointer<TLookupList> old = m_List;
    m_Lookup = nullptr;
    m_List = nullptr;
    m_KeyField = keyField;
    m_CaptionField = captionField;
    if (table)
    {
        // The model has no parent until TLookupList takes it over.
        m_Lookup = new TMemDataModel(table);
        m_List = new TLookupList(m_Lookup, this);
        setModel(m_List);
    }
    delete old.data();
    if (!m_Lookup)
        return;
    // A missing caption field gives -1, which is clamped to column 0.
    setModelColumn(std::max(0, m_Lookup->ColumnOfField(captionField)));
    // A rebuilt list keeps showing the bound key (connected after the list's own handling).
    connect(m_Lookup, &QAbstractItemModel::modelReset, this, &TLookupCombo::ShowKey);
    connect(m_Lookup, &QAbstractItemModel::rowsInserted, this, &TLookupCombo::ShowKey);
    connect(m_Lookup, &QAbstractItemModel::rowsRemoved, this, &TLookupCombo::ShowKey);
    connect(m_Lookup, &QAbstractItemModel::dataChanged, this, &TLookupCombo::ShowKey);
    // ShowKey runs at once so the new list shows the bound key.
    ShowKey();
}

void TLookupCombo::SetKeyValue(const QVariant& key)
{
    // ShowKey runs even when the key is unchanged, so the box is re-synced with the list.
    const bool changed = key != m_Key;
    m_Key = key;
    ShowKey();
    if (changed)
        emit KeyChanged();
}

QString TLookupCombo::EditValue() const
{
    // An invalid key gives an empty string.
    return m_Key.isValid() ? m_Key.toString() : QString();
}

bool TLookupCombo::ShowsUnlistedKey() const
{
    // The unlisted key counts only while the box's current row is the extra row.
    return m_List && m_List->HasUnlisted() && currentIndex() == m_List->UnlistedRow();
}

void TLookupCombo::ShowKey()
{
    if (!m_Lookup)
    {
        // With no table, no row is shown.
        setCurrentIndex(-1);
        return;
    }
    const int keyColumn = m_Lookup->ColumnOfField(m_KeyField);
    // Keys are compared as text, so an integer 5 matches a row whose key reads "5". The first
    // matching row wins.
    const QString key = m_Key.toString();
    int shown = -1;
    // An empty key (stored as null) shows the row whose key is empty, as "(None)" rows have.
    if (keyColumn >= 0)
        for (int row = 0; row < m_Lookup->rowCount(); ++row)
            if (m_Lookup->index(row, keyColumn).data(Qt::EditRole).toString() == key)
            {
                shown = row;
                break;
            }
    // Only a non-empty key that is missing from the table gets the extra row. A missing empty key
    // shows no row, and any extra row is removed.
    if (shown < 0 && !key.isEmpty() && keyColumn >= 0 && m_Lookup->Table())
    {
        // LookupCaption falls back to the key text when no caption is known.
        m_List->SetUnlisted(m_Key, LookupCaption(*m_Lookup->Table(), m_KeyField, m_CaptionField, key), keyColumn,
                            m_Lookup->ColumnOfField(m_CaptionField));
        shown = m_List->UnlistedRow();
    }
    else
        m_List->ClearUnlisted();
    // -1 leaves the box empty.
    setCurrentIndex(shown);
}

void TLookupCombo::paintEvent(QPaintEvent* event)
{
    if (!ShowsUnlistedKey())
        return QComboBox::paintEvent(event);
    // As the box paints itself, the shown text in italics.
    QStylePainter painter(this);
    // The frame is drawn first and the label after it, in the text colour with an italic font.
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    QFont italic = painter.font();
    italic.setItalic(true);
    painter.setFont(italic);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// ---- TValueCheckBox ----

TValueCheckBox::TValueCheckBox(QWidget* parent) : QCheckBox(parent)
{
    // clicked comes from the user or click(), never from setChecked. Showing a value therefore
    // never emits ValuePicked.
    connect(this, &QCheckBox::clicked, this, &TValueCheckBox::ValuePicked);
}

void TValueCheckBox::SetFieldValue(const QVariant& value)
{
    // Invalid, zero or non-numeric values leave the box unchecked; any other integer checks it.
    setChecked(value.isValid() && value.toInt() != 0);
}

// ---- LookupCaption ----

QString LookupCaption(const TMemData& lookup, const QString& keyField, const QString& captionField, const QString& key,
                      bool* listed)
{
    const TMemField* keys = lookup.FindField(keyField);
    const TMemField* captions = lookup.FindField(captionField);
    // Both fields must exist; otherwise the fallback below applies.
    if (keys && captions)
        for (int row = 0; row < lookup.RecordCount(); ++row)
            if (lookup.ViewText(row, keys->Index()) == key)
            {
                if (listed)
                    *listed = true;
                return lookup.ViewText(row, captions->Index());
            }
    if (listed)
        *listed = false;
    // UnlistedCaption is an optional callback on the table. With no callback or an empty result,
    // the key itself is returned; for example, an unknown key "7" gives "7".
    const QString known = lookup.UnlistedCaption ? lookup.UnlistedCaption(key) : QString();
    return known.isEmpty() ? key : known;
}

// ---- TLookupColumnDelegate ----

TLookupColumnDelegate::TLookupColumnDelegate(TMemData& lookup, const QString& keyField, const QString& captionField,
                                             QAbstractItemView* view)
    : QStyledItemDelegate(view), m_Lookup(new TMemDataModel(&lookup, this)), m_KeyField(keyField),
      m_CaptionField(captionField)
{
    QWidget* viewport = view->viewport();
    // The cells show captions from the look-up table, a change the view's own model does not
    // report. Each such change repaints the viewport, which also ends the connections when it is
    // destroyed.
    const auto repaint = [viewport] { viewport->update(); };
    connect(m_Lookup, &QAbstractItemModel::modelReset, viewport, repaint);
    connect(m_Lookup, &QAbstractItemModel::dataChanged, viewport, repaint);
    connect(m_Lookup, &QAbstractItemModel::rowsInserted, viewport, repaint);
    connect(m_Lookup, &QAbstractItemModel::rowsRemoved, viewport, repaint);
}

QString TLookupColumnDelegate::Caption(const QString& key, bool* listed) const
{
    // With the table gone, the key reads as its own caption and counts as unlisted.
    if (const TMemData* lookup = m_Lookup->Table())
        return LookupCaption(*lookup, m_KeyField, m_CaptionField, key, listed);
    if (listed)
        *listed = false;
    return key;
}

QString TLookupColumnDelegate::displayText(const QVariant& value, const QLocale&) const
{
    // An empty key (stored as null too) reads as the list's row with an empty key, as in the box.
    const QString key = value.isNull() ? QString() : value.toString();
    bool listed = false;
    const QString caption = Caption(key, &listed);
    // An empty key shows text only when the list has a row with an empty key; an unknown non-empty
    // key still shows its fallback caption.
    return key.isEmpty() && !listed ? QString() : caption;
}

void TLookupColumnDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base fills in text only for a valid, non-null value, so the null case is handled below.
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant value = index.data(Qt::DisplayRole);
    const QString key = value.isNull() ? QString() : value.toString();
    bool listed = false;
    const QString caption = Caption(key, &listed);
    if (!key.isEmpty())
    {
        // An unknown non-empty key is drawn in italics, as the combo box draws it.
        if (!listed)
            option->font.setItalic(true);
    }
    else if (listed && !caption.isEmpty())
    {
        // An empty cell has no text of its own to show: it shows the list's row with an empty key.
        option->text = caption;
        option->features |= QStyleOptionViewItem::HasDisplay;
    }
}

// ---- ShowList ----

void ShowList(QComboBox* box, TMemData& table, const QString& field)
{
    // The box becomes the model's parent.
    auto* model = new TMemDataModel(&table, box);
    // A placeholder keeps the combo box from picking the first row when a list fills.
    box->setPlaceholderText(" ");
    box->setModel(model);
    // A missing field gives -1, which is clamped to column 0.
    box->setModelColumn(std::max(0, model->ColumnOfField(field)));
    // The drop-down shows the values offered, not the table's other columns and field names.
    ShowListColumns(box, {field});
    // The shared string lives as long as both connections, which outlive this call.
    const auto kept = std::make_shared<QString>();
    QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, box, [box, kept] { *kept = box->currentText(); });
    QObject::connect(model, &QAbstractItemModel::modelReset, box, [box, kept] {
        // Signals are blocked so that restoring the text is not reported as a change.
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

    // Maps the editor to the table's own field index; Forget drops it once the editor is
    // destroyed.
    void BindHidden(QWidget* editor, int fieldIndex) { m_Hidden.insert(editor, fieldIndex); }
    void Forget(QWidget* editor) { m_Hidden.remove(editor); }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // An unset gate accepts every editor. A refused editor stores nothing.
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
        // A refused editor keeps its entry instead of being overwritten with the stored value.
        if (*m_Gate && !(*m_Gate)(editor))
            return;
        if (const auto hidden = m_Hidden.constFind(editor); hidden != m_Hidden.constEnd())
        {
            // The row is checked against the table, which may have shrunk since.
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
        // Returning false before the base sees the event keeps QItemDelegate from committing on
        // focus loss; the binder's own filter handles it.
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
                // These keys go on to the editor and the focus chain unhandled by the delegate.
                return false;
            default:
                break;
            }
        return QItemDelegate::eventFilter(object, event);
    }

private:
    // The name of the editor's user property, e.g. "text" for a QLineEdit.
    static const char* UserProperty(const QWidget* editor) { return editor->metaObject()->userProperty().name(); }
    static bool InDialog(const QObject* object)
    {
        const auto* widget = qobject_cast<const QWidget*>(object);
        return widget && qobject_cast<const QDialog*>(widget->window());
    }

    void StoreHidden(int row, int fieldIndex, const QVariant& value) const
    {
        TMemData* table = m_Model->Table();
        // Rows out of range, and values equal to the stored one, write nothing.
        if (!table || row < 0 || row >= table->RecordCount() || table->ViewValue(row, fieldIndex) == value)
            return;
        TMemData& t = *table;
        TMemField& field = t.Field(fieldIndex);
        try
        {
            const TBookmark target = t.ViewBookmark(row);
            const TBookmark current = t.GetBookmark();
            // When the table is already editing this record (same row and serial), the value joins
            // that edit and its owner posts it. Otherwise the record is opened, edited and posted
            // here.
            const bool startEdit = !t.Editing() || current.row != target.row || current.serial != target.serial;
            if (startEdit)
            {
                // If the bookmark cannot be reached, nothing is stored.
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
            // A failure is logged with the table's name and not passed on; the editor keeps its
            // entry.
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
    // One mapping per table; the model and mapper belong to the binder.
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
    // An existing mapping is reused, so each table has exactly one model, mapper and delegate.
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
    // The delegate holds a pointer to the binder's gate, so a later change to the gate takes
    // effect. The mapper owns the delegate.
    mapping->Delegate = new TGatedDelegate(&m_Gate, mapping->Model, mapping->Mapper);
    mapping->Mapper->setItemDelegate(mapping->Delegate);
    // Entries are stored by Commit: after the editor's validator has decided.
    mapping->Mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    QDataWidgetMapper* mapper = mapping->Mapper;
    // Through Show, a mapping that follows the current row goes to that row instead of the first.
    const auto showFirst = [this, mapper] { Show(mapper, true); };
    // Told before the editors show the new rows.
    connect(mapping->Model, &QAbstractItemModel::modelReset, this, [this, t = &table] { emit TableReplaced(t); });
    connect(mapping->Model, &QAbstractItemModel::modelReset, mapper, showFirst);
    // Inserting or removing rows shows the first (or the current) row again.
    connect(mapping->Model, &QAbstractItemModel::rowsInserted, mapper, showFirst);
    connect(mapping->Model, &QAbstractItemModel::rowsRemoved, mapper, showFirst);
    // Each mapping is held on the heap, so the returned reference stays valid as the list grows.
    m_Mappings.push_back(std::move(mapping));
    return *m_Mappings.back();
}

bool TFieldBinder::Bind(QWidget* editor, TMemData& table, const QString& fieldName)
{
    // The mapping is created before the checks below, so it exists even when binding fails.
    TMapping& mapping = MappingOf(table);
    int column = mapping.Model->ColumnOfField(fieldName);
    const TMemField* field = table.FindField(fieldName);
    if (!editor || !field)
        return false;
    // The field exists but has no column, so it is kept out of the views.
    if (column < 0)
    {
        // A field kept out of the views: a text editor only, shown and stored by the delegate.
        if (!qobject_cast<QLineEdit*>(editor) || mapping.Model->columnCount() == 0)
            return false;
        // Column 0 makes the mapper refresh the editor on that column's changes; the delegate
        // reads the real field.
        column = 0;
        mapping.Delegate->BindHidden(editor, field->Index());
        TGatedDelegate* delegate = mapping.Delegate;
        connect(editor, &QObject::destroyed, delegate, [delegate, editor] { delegate->Forget(editor); });
    }
    // TLookupCombo is tested before QComboBox, which it derives from.
    if (auto* combo = qobject_cast<TLookupCombo*>(editor))
    {
        // Look-up and check boxes commit on each pick through their named property, not on focus
        // loss.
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
        // activated fires only for user picks. An editable box also commits when its line edit
        // finishes editing.
        connect(box, &QComboBox::activated, this, [this, box] { Commit(box); });
        if (QLineEdit* text = box->lineEdit())
            connect(text, &QLineEdit::editingFinished, this, [this, box] { Commit(box); });
    }
    else
    {
        // Other editors are mapped by their user property and committed on focus loss. They get no
        // Properties entry, so Commit routes them through the gated delegate.
        mapping.Mapper->addMapping(editor, column);
        Watch(editor);
    }
    // A rebound editor keeps its first place in the bound order.
    if (!m_Editors.contains(editor))
        m_BoundOrder.append(editor);
    // Rebinding an editor replaces its mapping and field.
    m_Editors.insert(editor, &mapping);
    m_Fields.insert(editor, fieldName);
    connect(editor, &QObject::destroyed, this, [this, editor] {
        m_Editors.remove(editor);
        m_Fields.remove(editor);
        m_BoundOrder.removeOne(editor);
    });
    // Inside a batch, each mapper is queued once and shown when the outermost batch ends.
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
    // Batches nest; the count tracks how many are open.
    ++m_Binder.m_Batches;
}

TFieldBinder::TBatch::~TBatch()
{
    // Only the outermost batch shows the queued mappers.
    if (--m_Binder.m_Batches > 0)
        return;
    // The list is emptied before showing, so a Show that binds more editors starts a fresh queue.
    const QList<QDataWidgetMapper*> unshown = std::exchange(m_Binder.m_Unshown, {});
    for (QDataWidgetMapper* mapper : unshown)
        m_Binder.Show(mapper, mapper->currentIndex() < 0);
}

void TFieldBinder::FollowCurrentRow(TMemData& table)
{
    TMapping& mapping = MappingOf(table);
    // Following is set up once per table; a second call changes nothing.
    if (mapping.FollowCurrent)
        return;
    mapping.FollowCurrent = true;
    QDataWidgetMapper* mapper = mapping.Mapper;
    // The mapper is the connection's context, so the link ends with it.
    connect(mapping.Model, &TMemDataModel::CurrentRowChanged, mapper, [this, mapper] { Show(mapper, true); });
    Show(mapper, true);
}

void TFieldBinder::Show(QDataWidgetMapper* mapper, bool first)
{
    // m_Showing stays raised while the editors are filled from the model.
    ++m_Showing;
    // A mapping that follows the current row always goes to that row, whatever first says.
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
    // Shown is emitted after each showing, whichever case ran.
    emit Shown();
}

void TFieldBinder::Watch(QWidget* editor)
{
    // Each editor is filtered only once.
    if (!editor || m_Watched.contains(editor))
        return;
    m_Watched.insert(editor);
    editor->installEventFilter(this);
    connect(editor, &QObject::destroyed, this, [this, editor] { m_Watched.remove(editor); });
}

TMemDataModel* TFieldBinder::ShowTable(QTableView* view, TMemData& table)
{
    // The view owns the new model.
    auto* model = new TMemDataModel(&table, view);
    QAbstractItemModel* old = view->model();
    view->setModel(model);
    // The old model is deleted only if the view owned it, and only after the view has let go of
    // it.
    if (old && old->parent() == view)
        delete old;
    return model;
}

void TFieldBinder::Commit(QWidget* editor)
{
    TMapping* mapping = m_Editors.value(editor);
    // An unbound editor, or a mapper with no current row, stores nothing.
    if (!mapping || mapping->Mapper->currentIndex() < 0)
        return;
    const int column = mapping->Mapper->mappedSection(editor);
    const QModelIndex index = mapping->Model->index(mapping->Mapper->currentIndex(), column);
    if (!index.isValid())
        return;
    const QByteArray property = mapping->Properties.value(editor);
    if (property.isEmpty())
    {
        // Editors without a named property go through the delegate, which applies the gate and
        // handles hidden fields.
        mapping->Mapper->itemDelegate()->setModelData(editor, mapping->Model, index);
        return;
    }
    const QVariant value = editor->property(property.constData());
    // Named-property editors are written straight to the model, and only when the value differs.
    if (value != index.data(Qt::EditRole))
        mapping->Model->setData(index, value, Qt::EditRole);
}

void TFieldBinder::Revert()
{
    // Every mapping drops its uncommitted entries and shows its current row again.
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
        // Every other reason commits, whether by mouse, Tab or any other move.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            if (auto* editor = qobject_cast<QWidget*>(watched))
                Commit(editor);
    }
    // The event always passes on; the filter never consumes it.
    return QObject::eventFilter(watched, event);
}
