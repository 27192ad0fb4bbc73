#pragma once

#include "platform/TMemField.h"

#include <QStringView>
#include <QVariant>

#include <vector>

// The rows of one in-memory table. A row lives in a slot; a slot freed by a delete is used again,
// and each row gets a serial number of its own, so a bookmark can tell its row from a later one in
// the same slot. The live rows are also kept in the order they were added (the order of their
// serials), which is the order of equal sort keys and of the binary and text forms.
//
// Cells are handed out and taken by value and compared here: how they are held is this class's own
// business. They are held column by column in their plain form: whole numbers, flags, floats and
// date-times as numbers with a null mark, texts in one character buffer per column that each cell
// points into (a changed text goes to its end; the buffer is packed again when more than half of it
// is no longer pointed at).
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
    // Replaces every row by those of another store of the same column types (rows parsed for this
    // table), in their order of addition; their serial numbers go on from this store's. EMemDataError
    // when the columns differ.
    void Take(TMemRowStore&& other);

    // A cell as stored (an invalid QVariant for null; a TWallClock for a date-time).
    QVariant Value(int row, int column) const;
    // A cell of a text column without a copy, valid until the column next changes; null reads as a
    // null view.
    QStringView Text(int row, int column) const;
    // A flag cell: -1 for null, else 0 or 1.
    int Flag(int row, int column) const;
    // value is a stored value of the column's type (see TMemField::Convert) or null.
    void SetValue(int row, int column, const QVariant& value);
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
    // Rises at every change of the rows or their cells: an order worked out from the cells stands
    // while it stays the same.
    quint64 Version() const { return m_Version; }

private:
    // A text cell: where it starts in its column's buffer and how long it is.
    struct TTextRef
    {
        quint32 start = 0;
        quint32 length = NullText;
    };
    static constexpr quint32 NullText = 0xFFFFFFFFu;

    // One column's cells, one per slot, in the vectors its type uses: numbers (Integer as qint32 in
    // a qint64, Float as the bits of a double, DateTime as its milliseconds) with nulls, flags (-1 for
    // null), or texts.
    struct TColumn
    {
        TFieldType type = TFieldType::Integer;
        std::vector<qint32> integers;
        std::vector<qint64> wide; // Float (the double's bits) and DateTime
        std::vector<bool> nulls;  // integers and wide
        std::vector<qint8> flags; // Boolean: -1 null
        std::vector<TTextRef> texts;
        std::vector<char16_t> buffer;
        size_t unused = 0; // characters of buffer no cell points at
    };

    void Grow(TColumn& column, size_t slotCount);
    void SetNull(TColumn& column, size_t slot);
    void SetText(TColumn& column, size_t slot, QStringView text);
    static void Pack(TColumn& column);
    const TColumn& Column(int column) const { return m_Columns[static_cast<size_t>(column)]; }

    std::vector<TColumn> m_Columns;
    std::vector<quint64> m_Serial; // per slot; 0 = free
    std::vector<int> m_FreeRows;
    std::vector<int> m_Order;
    quint64 m_NextSerial = 1;
    quint64 m_Version = 0;
};
