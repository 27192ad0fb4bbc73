#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QItemDelegate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QVariant>

#include <functional>
#include <memory>

class QAbstractItemView;
class QDataWidgetMapper;
class QTableView;
class TMemData;
class TMemDataModel;

class TLookupList;

// A look-up combo box: shows the caption column of a look-up table and holds the key of the row
// picked ("KeyValue", the property a widget mapper binds). A key the table does not list (a value
// stored before the list changed, or one the module's edition does not offer) stays the value until
// the user picks another row: the box shows it, in italics, as a row of its own after the table's,
// by the caption the table knows for it or else as the key itself, so it can be picked again. An
// empty key shows the row with an empty key, or nothing.
class TLookupCombo : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QVariant KeyValue READ KeyValue WRITE SetKeyValue USER true)
public:
    explicit TLookupCombo(QWidget* parent = nullptr);

    // Shows the rows of a look-up table (key and caption fields); nullptr leaves the list empty.
    void SetLookup(TMemData* table, const QString& keyField, const QString& captionField);
    // The model of the look-up table: the list's rows before the row of a key the table does not list.
    TMemDataModel* Lookup() const { return m_Lookup; }
    QVariant KeyValue() const { return m_Key; }
    void SetKeyValue(const QVariant& key);
    // The key as text (the edit value the window's rules compare).
    QString EditValue() const;
    // The key held is one the table does not list (shown as a row of its own).
    bool ShowsUnlistedKey() const;
    // The key held before the user's last pick.
    QVariant PickedFrom() const { return m_PickedFrom; }
    // The drop-down shows the columns of these fields (a TListPopup), made when the list first drops
    // down.
    void SetListColumns(const QStringList& fields);
    void showPopup() override;

signals:
    // The user picked another row (not emitted when the bound value is shown).
    void KeyPicked();
    // The key changed, picked or shown (the edit value changed).
    void KeyChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowKey();

    TMemDataModel* m_Lookup = nullptr;
    TLookupList* m_List = nullptr;
    QString m_KeyField;
    QString m_CaptionField;
    QVariant m_Key;
    QVariant m_PickedFrom;
    QStringList m_ListColumns;
};

// A check box storing 1 or 0 in an integer field (or true/false in a Boolean one) through the
// property "FieldValue".
class TValueCheckBox : public QCheckBox
{
    Q_OBJECT
    Q_PROPERTY(QVariant FieldValue READ FieldValue WRITE SetFieldValue USER true)
public:
    explicit TValueCheckBox(QWidget* parent = nullptr);

    QVariant FieldValue() const { return isChecked() ? 1 : 0; }
    void SetFieldValue(const QVariant& value);

signals:
    void ValuePicked();
};

// The caption a look-up table gives a key: that of its row with the key; for a key it does not list,
// the caption the table knows for it (UnlistedCaption), else the key itself. listed tells which.
QString LookupCaption(const TMemData& lookup, const QString& keyField, const QString& captionField, const QString& key,
                      bool* listed = nullptr);

// A grid column showing, in place of the key a cell holds, the caption of the look-up table's row
// with that key; a key the table does not list is shown as the look-up combo box shows it (its
// known caption or the key itself, in italics). The grid repaints when the look-up changes.
class TLookupColumnDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    TLookupColumnDelegate(TMemData& lookup, const QString& keyField, const QString& captionField,
                          QAbstractItemView* view);

    QString displayText(const QVariant& value, const QLocale& locale) const override;
    QString Caption(const QString& key, bool* listed = nullptr) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    TMemDataModel* m_Lookup;
    QString m_KeyField;
    QString m_CaptionField;
};

// An editable combo box offering the values of one field of a table in its drop-down (that field's
// column alone). The text it shows stays when the list is rebuilt; nothing is picked for the user.
void ShowList(QComboBox* box, TMemData& table, const QString& field);

// Binds editors to the fields of one-row tables by field name: one QDataWidgetMapper per table
// over its TMemDataModel. A field the table keeps out of its views (a key in clear) can be bound
// to a line edit; it is shown and stored through the table. Text editors go through the binder's delegate, which stores
// an entry only when the gate accepts the editor (a validator that refused the entry keeps the stored value); look-up
// combo boxes and check boxes store their value as soon as the user picks one, editable combo boxes also when their
// text is entered. When the table is rebuilt the editors
// show its first row again.
class TFieldBinder : public QObject
{
    Q_OBJECT
public:
    using TGate = std::function<bool(QWidget* editor)>;

    explicit TFieldBinder(QObject* parent = nullptr);
    ~TFieldBinder() override;

    void SetGate(TGate gate) { m_Gate = std::move(gate); }
    // The editor's entry is stored when the focus leaves it. Call this before a validator is
    // attached to the editor: the validator then runs first and decides what is stored.
    void Watch(QWidget* editor);
    // Binds the editor to the field; false (and nothing bound) when the table has no such field.
    // The editor shows the field's value at once, or, inside a TBatch, when the batch ends.
    bool Bind(QWidget* editor, TMemData& table, const QString& fieldName);
    // Editors bound while a batch lives show their tables' values once, when the last batch ends:
    // each editor bound to a table shows every editor of that table, so binding a window's editors
    // one by one would show the first of them as often as there are editors.
    class TBatch
    {
    public:
        explicit TBatch(TFieldBinder& binder);
        ~TBatch();
        TBatch(const TBatch&) = delete;
        TBatch& operator=(const TBatch&) = delete;

    private:
        TFieldBinder& m_Binder;
    };
    // The editors of table show its current row, and follow it, in place of its first row (a dialog
    // editing the row its opener appended or chose).
    void FollowCurrentRow(TMemData& table);
    // Shows a table in a grid view (a model of its own per view).
    TMemDataModel* ShowTable(QTableView* view, TMemData& table);
    // The editor's entry is stored now (when the gate accepts it).
    void Commit(QWidget* editor);
    // Every editor shows the stored values again.
    void Revert();
    // The table and field an editor is bound to (nullptr when unbound).
    TMemData* BoundTable(QWidget* editor) const;
    QString BoundField(QWidget* editor) const;
    // The bound editors that still exist, in the order they were bound.
    const QList<QWidget*>& BoundEditors() const { return m_BoundOrder; }
    // True while the editors are being given the tables' values.
    bool Showing() const { return m_Showing > 0; }

signals:
    // The editors show the tables' values again (after a change or a rebuild of a table).
    void Shown();
    // The table's rows were made anew (a read, a load or a rebuild); the editors show them next.
    void TableReplaced(TMemData* table);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TMapping;
    TMapping& MappingOf(TMemData& table);

    void Show(QDataWidgetMapper* mapper, bool first);

    TGate m_Gate;
    int m_Showing = 0;
    int m_Batches = 0;
    QList<QDataWidgetMapper*> m_Unshown; // bound inside a batch, in the order first bound
    std::vector<std::unique_ptr<TMapping>> m_Mappings;
    QHash<QWidget*, TMapping*> m_Editors;
    QHash<QWidget*, QString> m_Fields;
    QList<QWidget*> m_BoundOrder;
    QSet<QWidget*> m_Watched;
};
