#include "platform/TMemRowStore.h"

#include <algorithm>

void TMemRowStore::Reset(std::vector<TFieldType> columns)
{
    m_Columns = std::move(columns);
    // Swapped, not cleared, so that a large table's memory goes back at once.
    std::vector<QVariant>().swap(m_Cells);
    std::vector<quint64>().swap(m_Serial);
    std::vector<int>().swap(m_FreeRows);
    std::vector<int>().swap(m_Order);
}

void TMemRowStore::Reserve(int rows)
{
    if (rows <= 0)
        return;
    m_Cells.reserve(static_cast<size_t>(rows) * m_Columns.size());
    m_Serial.reserve(static_cast<size_t>(rows));
    m_Order.reserve(static_cast<size_t>(rows));
}

int TMemRowStore::Add()
{
    int row;
    if (!m_FreeRows.empty())
    {
        row = m_FreeRows.back();
        m_FreeRows.pop_back();
    }
    else
    {
        row = static_cast<int>(m_Serial.size());
        m_Serial.push_back(0);
        m_Cells.resize(m_Cells.size() + m_Columns.size());
    }
    m_Serial[static_cast<size_t>(row)] = m_NextSerial++;
    m_Order.push_back(row);
    return row;
}

void TMemRowStore::Remove(int row)
{
    // m_Order is in the order of the serial numbers.
    const quint64 serial = Serial(row);
    const auto it =
        std::lower_bound(m_Order.begin(), m_Order.end(), serial, [this](int r, quint64 s) { return Serial(r) < s; });
    if (it != m_Order.end() && *it == row)
        m_Order.erase(it);
    for (int column = 0; column < ColumnCount(); ++column)
        m_Cells[Offset(row, column)] = QVariant();
    m_Serial[static_cast<size_t>(row)] = 0;
    m_FreeRows.push_back(row);
}

void TMemRowStore::Adopt(std::vector<QVariant> cells)
{
    const size_t rows = m_Columns.empty() ? 0 : cells.size() / m_Columns.size();
    m_Cells = std::move(cells);
    std::vector<int>().swap(m_FreeRows);
    m_Serial.resize(rows);
    m_Order.resize(rows);
    for (size_t row = 0; row < rows; ++row)
    {
        m_Serial[row] = m_NextSerial++;
        m_Order[row] = static_cast<int>(row);
    }
}

int TMemRowStore::Compare(int a, int b, int column) const
{
    return MemDataValue::Compare(m_Columns[static_cast<size_t>(column)], m_Cells[Offset(a, column)],
                                 m_Cells[Offset(b, column)]);
}

bool TMemRowStore::Holds(int row, int column, const QVariant& value) const
{
    const QVariant& cell = m_Cells[Offset(row, column)];
    return cell.isValid() == value.isValid() && (!cell.isValid() || cell == value);
}

std::vector<QVariant> TMemRowStore::Values(int row) const
{
    const auto first = m_Cells.begin() + static_cast<std::ptrdiff_t>(Offset(row, 0));
    return std::vector<QVariant>(first, first + static_cast<std::ptrdiff_t>(m_Columns.size()));
}

void TMemRowStore::SetValues(int row, const std::vector<QVariant>& values)
{
    if (values.size() == m_Columns.size())
        std::copy(values.begin(), values.end(), m_Cells.begin() + static_cast<std::ptrdiff_t>(Offset(row, 0)));
}
