/*
 * Stores table rows column by column. Each column keeps one typed vector, indexed by row slot.
 * Integer, float and date-time columns use a separate null vector. Booleans use -1 as null. Texts
 * are references into one UTF-16 buffer per column. Each live slot gets a serial number that rises
 * with each Add; m_Order lists the live slots by serial, which is insertion order. Removed slots
 * have serial 0 and are reused from m_FreeRows. Texts left behind in a buffer are counted and
 * packed away later. Each change raises m_Version, so holders of derived orders can tell that
 * their copy is out of date.
 */
#include "platform/TMemRowStore.h"

#include <algorithm>
#include <bit>
#include <cstring>

void TMemRowStore::Reset(std::vector<TFieldType> columns)
{
    // Made anew, not cleared, so that a large table's memory goes back at once.
    m_Columns.clear();
    // clear alone would keep the capacity. Shrinking first gives the memory back.
    m_Columns.shrink_to_fit();
    m_Columns.resize(columns.size());
    for (size_t i = 0; i < columns.size(); ++i)
        m_Columns[i].type = columns[i];
    // Swapping with an empty vector frees the capacity. m_NextSerial is not reset, so serials keep
    // growing across resets.
    std::vector<quint64>().swap(m_Serial);
    std::vector<int>().swap(m_FreeRows);
    std::vector<int>().swap(m_Order);
    ++m_Version;
}

void TMemRowStore::Reserve(int rows)
{
    // Reserves capacity only. No slots are made, and Size-based counts do not change.
    if (rows <= 0)
        return;
    const size_t slotCount = static_cast<size_t>(rows);
    for (TColumn& column : m_Columns)
    {
        switch (column.type)
        {
        case TFieldType::Integer:
            column.integers.reserve(slotCount);
            column.nulls.reserve(slotCount);
            break;
        case TFieldType::Float:
        case TFieldType::DateTime:
            column.wide.reserve(slotCount);
            column.nulls.reserve(slotCount);
            break;
        case TFieldType::Boolean:
            column.flags.reserve(slotCount);
            // Boolean and String columns need no null vector: -1 and a null reference mark null
            // there.
            break;
        case TFieldType::String:
            column.texts.reserve(slotCount);
            break;
        }
    }
    m_Serial.reserve(slotCount);
    m_Order.reserve(slotCount);
}

void TMemRowStore::Grow(TColumn& column, size_t slotCount)
{
    switch (column.type)
    {
    case TFieldType::Integer:
        // A new slot starts null in every column: 0 with the null bit set, flag -1, or a null text
        // reference.
        column.integers.resize(slotCount, 0);
        column.nulls.resize(slotCount, true);
        break;
    case TFieldType::Float:
    case TFieldType::DateTime:
        column.wide.resize(slotCount, 0);
        column.nulls.resize(slotCount, true);
        break;
    case TFieldType::Boolean:
        column.flags.resize(slotCount, -1);
        break;
    case TFieldType::String:
        column.texts.resize(slotCount);
        break;
    }
}

int TMemRowStore::Add()
{
    int row;
    if (!m_FreeRows.empty())
    {
        // The most recently freed slot is reused first.
        row = m_FreeRows.back();
        m_FreeRows.pop_back();
    }
    else
    {
        row = static_cast<int>(m_Serial.size());
        m_Serial.push_back(0);
        for (TColumn& column : m_Columns)
            Grow(column, m_Serial.size());
    }
    m_Serial[static_cast<size_t>(row)] = m_NextSerial++;
    // The new serial is the highest so far, so appending keeps m_Order sorted by serial. For
    // example, live slots 0, 1, 2: removing 1 and then adding reuses slot 1 with a new serial,
    // giving the order 0, 2, 1.
    m_Order.push_back(row);
    ++m_Version;
    return row;
}

void TMemRowStore::Remove(int row)
{
    // m_Order is in the order of the serial numbers.
    const quint64 serial = Serial(row);
    const auto it =
        std::lower_bound(m_Order.begin(), m_Order.end(), serial, [this](int r, quint64 s) { return Serial(r) < s; });
    // A slot not found in m_Order is left out of the erase.
    if (it != m_Order.end() && *it == row)
        m_Order.erase(it);
    for (TColumn& column : m_Columns)
        SetNull(column, static_cast<size_t>(row));
    // Serial 0 marks a free slot.
    m_Serial[static_cast<size_t>(row)] = 0;
    m_FreeRows.push_back(row);
    ++m_Version;
}

void TMemRowStore::Adopt(std::vector<QVariant> cells)
{
    const size_t columns = m_Columns.size();
    // Cells are row-major. A trailing partial row is ignored: 3 columns and 7 cells give 2 rows.
    // No columns give no rows.
    const size_t rows = columns == 0 ? 0 : cells.size() / columns;
    // Every slot is taken by the adopted rows, so no slot is free.
    std::vector<int>().swap(m_FreeRows);
    m_Serial.resize(rows);
    m_Order.resize(rows);
    for (TColumn& column : m_Columns)
    {
        column.buffer.clear();
        column.unused = 0;
        switch (column.type)
        {
        case TFieldType::Integer:
            // Every slot is set back to null before the values are written, so nothing from before
            // survives.
            column.integers.assign(rows, 0);
            column.nulls.assign(rows, true);
            break;
        case TFieldType::Float:
        case TFieldType::DateTime:
            column.wide.assign(rows, 0);
            column.nulls.assign(rows, true);
            break;
        case TFieldType::Boolean:
            column.flags.assign(rows, -1);
            break;
        case TFieldType::String:
            column.texts.assign(rows, TTextRef());
            break;
        }
    }
    // Each text buffer is made once, at its final size.
    for (size_t column = 0; column < columns; ++column)
    {
        if (m_Columns[column].type != TFieldType::String)
            continue;
        size_t characters = 0;
        for (size_t row = 0; row < rows; ++row)
            if (const QVariant& cell = cells[row * columns + column]; cell.isValid())
                characters += static_cast<size_t>(cell.toString().size());
        m_Columns[column].buffer.reserve(characters);
    }
    for (size_t row = 0; row < rows; ++row)
    {
        // Serials follow the cells' row order, so m_Order is simply 0..rows-1.
        m_Serial[row] = m_NextSerial++;
        m_Order[row] = static_cast<int>(row);
        for (size_t column = 0; column < columns; ++column)
        {
            QVariant& cell = cells[row * columns + column];
            // Cells must already be in the stored form, such as a TWallClock for a date-time,
            // because SetValue does no conversion.
            SetValue(static_cast<int>(row), static_cast<int>(column), cell);
            cell = QVariant(); // its text goes back while the next ones are copied
        }
    }
    ++m_Version;
}

void TMemRowStore::Take(TMemRowStore&& other)
{
    // The four-iterator std::equal also compares the column counts, so the column types must match
    // in number and order.
    const bool same = std::equal(m_Columns.begin(), m_Columns.end(), other.m_Columns.begin(), other.m_Columns.end(),
                                 [](const TColumn& a, const TColumn& b) { return a.type == b.type; });
    if (!same)
        throw EMemDataError("Rows of other columns cannot replace a table's rows");
    m_Columns = std::move(other.m_Columns);
    m_Serial = std::move(other.m_Serial);
    m_FreeRows = std::move(other.m_FreeRows);
    m_Order = std::move(other.m_Order);
    for (const int row : m_Order)
        m_Serial[static_cast<size_t>(row)] = m_NextSerial++;
    // The new version is above both stores' versions, so it differs from any version already
    // recorded against either.
    m_Version = std::max(m_Version, other.m_Version) + 1;
    // The other store is left with no columns and no rows.
    other.Reset({});
}

QVariant TMemRowStore::Value(int row, int column) const
{
    const TColumn& c = Column(column);
    const size_t slot = static_cast<size_t>(row);
    switch (c.type)
    {
    case TFieldType::Integer:
        return c.nulls[slot] ? QVariant() : QVariant(c.integers[slot]);
    case TFieldType::Float:
        // Floats are kept as their bit pattern in the shared 64-bit vector.
        return c.nulls[slot] ? QVariant() : QVariant(std::bit_cast<double>(c.wide[slot]));
    case TFieldType::DateTime:
        return c.nulls[slot] ? QVariant() : QVariant::fromValue(TWallClock{c.wide[slot]});
    case TFieldType::Boolean:
        return c.flags[slot] < 0 ? QVariant() : QVariant(c.flags[slot] != 0);
    case TFieldType::String: {
        const TTextRef ref = c.texts[slot];
        if (ref.length == NullText)
            return QVariant();
        // The text is copied out of the column buffer into a new QString.
        return QVariant(
            QString(reinterpret_cast<const QChar*>(c.buffer.data() + ref.start), static_cast<qsizetype>(ref.length)));
    }
    }
    return QVariant();
}

QStringView TMemRowStore::Text(int row, int column) const
{
    const TColumn& c = Column(column);
    if (c.type != TFieldType::String)
        return QStringView();
    const TTextRef ref = c.texts[static_cast<size_t>(row)];
    if (ref.length == NullText)
        return QStringView();
    // The view points into the column buffer. It is valid only until that column's next text
    // write, because appending may reallocate the buffer and Pack replaces it.
    return QStringView(c.buffer.data() + ref.start, static_cast<qsizetype>(ref.length));
}

int TMemRowStore::Flag(int row, int column) const
{
    const TColumn& c = Column(column);
    // -1 for null and for a non-Boolean column; otherwise 0 or 1.
    return c.type == TFieldType::Boolean ? c.flags[static_cast<size_t>(row)] : -1;
}

void TMemRowStore::SetNull(TColumn& column, size_t slot)
{
    switch (column.type)
    {
    case TFieldType::Integer:
        column.integers[slot] = 0;
        column.nulls[slot] = true;
        break;
    case TFieldType::Float:
    case TFieldType::DateTime:
        column.wide[slot] = 0;
        column.nulls[slot] = true;
        break;
    case TFieldType::Boolean:
        column.flags[slot] = -1;
        break;
    case TFieldType::String: {
        TTextRef& ref = column.texts[slot];
        if (ref.length != NullText)
            column.unused += ref.length;
        ref = TTextRef();
        break;
    }
    }
}

void TMemRowStore::SetText(TColumn& column, size_t slot, QStringView text)
{
    TTextRef& ref = column.texts[slot];
    if (ref.length != NullText)
    {
        // The same text again (a field set to what it holds) keeps its place.
        if (ref.length == static_cast<quint32>(text.size()) &&
            std::memcmp(column.buffer.data() + ref.start, text.utf16(), ref.length * sizeof(char16_t)) == 0)
            return;
        column.unused += ref.length;
    }
    // Packs only when more than 4096 characters are unused and they are over half the buffer. For
    // example, 6000 unused in a 10000-character buffer packs; 6000 unused in 100000 does not.
    if (column.unused > 4096 && column.unused > column.buffer.size() / 2)
    {
        // The slot's old text, already counted as unused, is dropped before packing, so Pack does
        // not copy it.
        ref = TTextRef();
        Pack(column);
    }
    const size_t start = column.buffer.size();
    // Start and length must fit the 32-bit reference, and the length must stay below NullText, the
    // value that marks null.
    if (start + static_cast<size_t>(text.size()) > NullText - 1)
        throw EMemDataError("The texts of a table column exceed 4 GiB");
    column.buffer.insert(column.buffer.end(), text.utf16(), text.utf16() + text.size());
    column.texts[slot] = TTextRef{static_cast<quint32>(start), static_cast<quint32>(text.size())};
}

void TMemRowStore::Pack(TColumn& column)
{
    std::vector<char16_t> packed;
    packed.reserve(column.buffer.size() - column.unused);
    // Live texts are copied in slot order, and each reference gets its new start. Null references
    // are skipped.
    for (TTextRef& ref : column.texts)
    {
        if (ref.length == NullText)
            continue;
        const auto first = column.buffer.begin() + static_cast<std::ptrdiff_t>(ref.start);
        ref.start = static_cast<quint32>(packed.size());
        packed.insert(packed.end(), first, first + static_cast<std::ptrdiff_t>(ref.length));
    }
    column.buffer.swap(packed);
    column.unused = 0;
}

void TMemRowStore::SetValue(int row, int column, const QVariant& value)
{
    TColumn& c = m_Columns[static_cast<size_t>(column)];
    const size_t slot = static_cast<size_t>(row);
    // The version rises on every write, even when the value is null or equal to the one already
    // held.
    ++m_Version;
    if (!value.isValid())
    {
        SetNull(c, slot);
        return;
    }
    switch (c.type)
    {
    case TFieldType::Integer:
        // No conversion is done: the value must already be in the stored form for the column (int,
        // double, TWallClock, bool or text).
        c.integers[slot] = value.toInt();
        c.nulls[slot] = false;
        break;
    case TFieldType::Float:
        c.wide[slot] = std::bit_cast<qint64>(value.toDouble());
        c.nulls[slot] = false;
        break;
    case TFieldType::DateTime:
        c.wide[slot] = value.value<TWallClock>().ms;
        c.nulls[slot] = false;
        break;
    case TFieldType::Boolean:
        c.flags[slot] = value.toBool() ? 1 : 0;
        break;
    case TFieldType::String:
        SetText(c, slot, value.toString());
        break;
    }
}

int TMemRowStore::Compare(int a, int b, int column) const
{
    const TColumn& c = Column(column);
    const size_t x = static_cast<size_t>(a), y = static_cast<size_t>(b);
    const auto order = [](auto p, auto q) { return p < q ? -1 : (q < p ? 1 : 0); };
    // Called only when at least one side is null: both null give 0, and a null sorts before a
    // value.
    const auto nullOrder = [](bool p, bool q) { return p ? (q ? 0 : -1) : 1; }; // at least one null
    switch (c.type)
    {
    case TFieldType::Integer:
        if (c.nulls[x] || c.nulls[y])
            return nullOrder(c.nulls[x], c.nulls[y]);
        return order(c.integers[x], c.integers[y]);
    case TFieldType::Float:
        if (c.nulls[x] || c.nulls[y])
            return nullOrder(c.nulls[x], c.nulls[y]);
        // Doubles are compared with <, so the result is -1, 0 or 1, the same as the other types.
        return order(std::bit_cast<double>(c.wide[x]), std::bit_cast<double>(c.wide[y]));
    case TFieldType::DateTime:
        if (c.nulls[x] || c.nulls[y])
            return nullOrder(c.nulls[x], c.nulls[y]);
        return order(c.wide[x], c.wide[y]);
    case TFieldType::Boolean:
        if (c.flags[x] < 0 || c.flags[y] < 0)
            return nullOrder(c.flags[x] < 0, c.flags[y] < 0);
        // false sorts before true. Both flags are 0 or 1 here, so the difference is -1, 0 or 1.
        return c.flags[x] - c.flags[y];
    case TFieldType::String: {
        const bool nullX = c.texts[x].length == NullText, nullY = c.texts[y].length == NullText;
        if (nullX || nullY)
            return nullOrder(nullX, nullY);
        // The texts are compared as UTF-16 views in place, case-sensitive, and the result is
        // folded to -1, 0 or 1.
        const int result = QStringView(Text(a, column)).compare(Text(b, column));
        return result < 0 ? -1 : (result > 0 ? 1 : 0);
    }
    }
    return 0;
}

bool TMemRowStore::Holds(int row, int column, const QVariant& value) const
{
    const TColumn& c = Column(column);
    const size_t slot = static_cast<size_t>(row);
    // A null value matches only a null cell, whatever the column type.
    if (!value.isValid())
    {
        switch (c.type)
        {
        case TFieldType::Integer:
        case TFieldType::Float:
        case TFieldType::DateTime:
            return c.nulls[slot];
        case TFieldType::Boolean:
            return c.flags[slot] < 0;
        case TFieldType::String:
            return c.texts[slot].length == NullText;
        }
        return false;
    }
    switch (c.type)
    {
    case TFieldType::Integer:
        return !c.nulls[slot] && c.integers[slot] == value.toInt();
    case TFieldType::Float:
        // Compares doubles with ==, so the bit pattern does not matter: 0.0 and -0.0 count as
        // equal.
        return !c.nulls[slot] && std::bit_cast<double>(c.wide[slot]) == value.toDouble();
    case TFieldType::DateTime:
        return !c.nulls[slot] && c.wide[slot] == value.value<TWallClock>().ms;
    case TFieldType::Boolean:
        return c.flags[slot] >= 0 && (c.flags[slot] != 0) == value.toBool();
    case TFieldType::String:
        // Compares the view in the buffer with the text, so the cell's text is not copied.
        return c.texts[slot].length != NullText && Text(row, column) == value.toString();
    }
    return false;
}

std::vector<QVariant> TMemRowStore::Values(int row) const
{
    std::vector<QVariant> values;
    values.reserve(m_Columns.size());
    // One value per column, in column order, in the stored form Value gives.
    for (int column = 0; column < ColumnCount(); ++column)
        values.push_back(Value(row, column));
    return values;
}

void TMemRowStore::SetValues(int row, const std::vector<QVariant>& values)
{
    // A row of the wrong width is ignored, and nothing is written.
    if (values.size() != m_Columns.size())
        return;
    for (int column = 0; column < ColumnCount(); ++column)
        SetValue(row, column, values[static_cast<size_t>(column)]);
}
