#pragma once

#include "platform/TMemData.h"

#include <QAbstractTableModel>

#include <vector>

// The item model of every grid over an in-memory table: one row per shown row of the table (its
// filter and order), one column per visible field, the display labels as column headers, Boolean
// fields as check states. A view edits no cell in place unless the model is told its cells are
// editable (SetEditableCells): a grid shows the rows, and its rows' editors are dialogs. Edits (of
// the editors bound through the model, or of an editable cell) go through the table: the row is put
// into edit, the field set (its change handler runs) and the row posted; a row the table already
// edits stays in edit, so a QDataWidgetMapper over a one-row table kept in edit or insert state
// leaves that state alone. While the table's controls are disabled the model shows what it had;
// re-enabling them gives one reset.
class TMemDataModel : public QAbstractTableModel, private TMemDataListener
{
    Q_OBJECT
public:
    enum Role
    {
        FieldSizeRole = Qt::UserRole + 1, // the text size of the column's field (editor limit)
        FieldNameRole,
    };

    explicit TMemDataModel(TMemData* table, QObject* parent = nullptr);
    ~TMemDataModel() override;

    TMemData* Table() const { return m_Table; }
    // Whether a view may edit the cells of the fields the table lets change (a grid whose cells are
    // its rows' editors); off at first.
    void SetEditableCells(bool editable) { m_EditableCells = editable; }
    bool EditableCells() const { return m_EditableCells; }
    // -1 when the field is missing or hidden.
    int ColumnOfField(const QString& fieldName) const;
    TMemField* FieldOfColumn(int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Makes a shown row the table's current row (a pending edit is posted first).
    void SetCurrentRow(int row);
    int CurrentRow() const;

signals:
    void CurrentRowChanged(int row);

private:
    void MemDataBeginReset() override;
    void MemDataEndReset() override;
    void MemDataBeginInsert(int row) override;
    void MemDataEndInsert() override;
    void MemDataBeginRemove(int row) override;
    void MemDataEndRemove() override;
    void MemDataBeginMove(int from, int to) override;
    void MemDataEndMove() override;
    void MemDataRowsChanged(int first, int last) override;
    void MemDataHeaderChanged() override;
    void MemDataCurrentChanged(int row) override;
    void MemDataDestroyed() override;

    void TakeShape();

    TMemData* m_Table;
    std::vector<int> m_Columns; // field index per column
    int m_RowCount = 0;
    int m_ResetDepth = 0;
    bool m_EditableCells = false;
};
