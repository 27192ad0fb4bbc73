#pragma once

#include "platform/TMemField.h"

#include <QVariant>

#include <vector>

// The rows of one in-memory table. A row lives in a slot; a slot freed by a delete is used again,
// and each row gets a serial number of its own, so a bookmark can tell its row from a later one in
// the same slot. The live rows are also kept in the order they were added (the order of their
// serials), which is the order of equal sort keys and of the binary and text forms.
//
// Cells are handed out and taken by value and compared here: how they are held is this class's own
// business, so a more compact form of a row can replace it without the table noticing.
class TMemRowStore
{
public:
    // Drops every row; the rows to come have these columns. Serial numbers go on growing, so no
    // bookmark of a row before the reset stands for a row after it.
    void Reset(std::vector<TFieldType> columns);
    int ColumnCount() const { return static_cast<int>(m_Columns.size()); }
    // Makes room for this many rows in all (before a bulk load).
    void Reserve(int rows);

    // A new row, every cell null, last in the order of addition.
    int Add();
    // Drops a live row; its slot is used again.
    void Remove(int row);
    // Replaces every row by rows made elsewhere (a loaded file): ColumnCount cells per row, row after
    // row, in the order of addition.
    void Adopt(std::vector<QVariant> cells);

    // A cell as stored (an invalid QVariant for null).
    QVariant Value(int row, int column) const { return m_Cells[Offset(row, column)]; }
    void SetValue(int row, int column, QVariant value) { m_Cells[Offset(row, column)] = std::move(value); }
    // Orders two rows by one column (see MemDataValue::Compare).
    int Compare(int a, int b, int column) const;
    // The cell holds this stored value; null matches null only.
    bool Holds(int row, int column, const QVariant& value) const;
    // A row's cells, to be put back by SetValues (an edit that is cancelled).
    std::vector<QVariant> Values(int row) const;
    void SetValues(int row, const std::vector<QVariant>& values);

    // The serial of the row in a slot; 0 for a free slot.
    quint64 Serial(int row) const { return m_Serial[static_cast<size_t>(row)]; }
    // The slot holds the row of this serial.
    bool Live(int row, quint64 serial) const
    {
        return row >= 0 && row < static_cast<int>(m_Serial.size()) && serial != 0 &&
               m_Serial[static_cast<size_t>(row)] == serial;
    }
    // The live rows in the order they were added.
    const std::vector<int>& Order() const { return m_Order; }

private:
    size_t Offset(int row, int column) const
    {
        return static_cast<size_t>(row) * m_Columns.size() + static_cast<size_t>(column);
    }

    std::vector<TFieldType> m_Columns;
    std::vector<QVariant> m_Cells; // row-major, one cell per column
    std::vector<quint64> m_Serial; // per slot; 0 = free
    std::vector<int> m_FreeRows;
    std::vector<int> m_Order;
    quint64 m_NextSerial = 1;
};
