/*
 * Keeps the list of a table's shown rows, built from the row store in insertion or sort-key order
 * and filtered. It tells the notifier's listeners of each single-row remove, append and move.
 * Sorting uses the sort keys with the row serial as the last tie-break. A sorted copy of all rows
 * is cached until the store's version or size changes.
 */
#include "platform/TMemDataView.h"

#include <algorithm>

bool TMemDataView::SortsBefore(int a, int b) const
{
    // Rows equal on every key fall back to their serials, making the order total, which std::sort
    // and lower_bound below need.
    for (const auto& [column, descending] : m_SortKeys)
    {
        const int c = m_Rows.Compare(a, b, column);
        if (c != 0)
            return descending ? c > 0 : c < 0;
    }
    return m_Rows.Serial(a) < m_Rows.Serial(b);
}

void TMemDataView::Clear()
{
    // Swapping with empty vectors releases the memory, which clear would keep.
    std::vector<int>().swap(m_Shown);
    std::vector<int>().swap(m_Sorted);
    m_Valid = true;
}

void TMemDataView::Build(const std::function<bool(int)>& accepts, int editingRow, bool inserting)
{
    // The row being edited stays shown even when the filter rejects it; a row being inserted is
    // kept out of its sorted place and put last.
    const int insertRow = inserting ? editingRow : -1;
    const std::vector<int>* source = &m_Rows.Order();
    if (HasSort())
    {
        // Every row sorted once for any number of filters, while the rows stay as they are.
        if (m_SortedVersion != m_Rows.Version() || m_Sorted.size() != m_Rows.Order().size())
        {
            m_Sorted = m_Rows.Order();
            std::sort(m_Sorted.begin(), m_Sorted.end(), [this](int a, int b) { return SortsBefore(a, b); });
            m_SortedVersion = m_Rows.Version();
        }
        source = &m_Sorted;
    }
    m_Shown.clear();
    m_Shown.reserve(source->size());
    for (const int row : *source)
        if (row != insertRow && (row == editingRow || accepts(row)))
            m_Shown.push_back(row);
    if (insertRow >= 0)
        m_Shown.push_back(insertRow);
    m_Valid = true;
}

int TMemDataView::Position(int row) const
{
    if (row < 0)
        return -1;
    const auto it = std::find(m_Shown.begin(), m_Shown.end(), row);
    return it == m_Shown.end() ? -1 : static_cast<int>(it - m_Shown.begin());
}

int TMemDataView::SortedPosition(int row) const
{
    // Needs m_Shown in sort order; the result is the first position whose row does not sort before
    // the given row.
    const auto it =
        std::lower_bound(m_Shown.begin(), m_Shown.end(), row, [this](int a, int b) { return SortsBefore(a, b); });
    return static_cast<int>(it - m_Shown.begin());
}

int TMemDataView::SortedPlaceOf(int position)
{
    // Example: shown keys 1, 3, 5, 7 with position 1 now holding 6. Since 6 does not sort before
    // 5, the row is erased and lower_bound over 1, 5, 7 gives 2. The row goes back to position 1,
    // and 2 is returned for MoveTold.
    const int row = At(position);
    // Mostly the row is still in order where it stands.
    const bool afterPrevious = position == 0 || SortsBefore(At(position - 1), row);
    const bool beforeNext = position + 1 == Size() || SortsBefore(row, At(position + 1));
    if (afterPrevious && beforeNext)
        return position;
    Erase(position);
    const int to = SortedPosition(row);
    Insert(position, row);
    return to;
}

void TMemDataView::EraseTold(int position)
{
    // When nobody hears, the removal is marked so that the outermost enable reports it as a reset.
    const bool notify = m_Notifier.Notifying();
    if (notify)
        m_Notifier.Each([position](TMemDataListener* listener) { listener->MemDataBeginRemove(position); });
    Erase(position);
    if (notify)
        m_Notifier.Each([](TMemDataListener* listener) { listener->MemDataEndRemove(); });
    else
        m_Notifier.MarkChanged();
}

int TMemDataView::AppendTold(int row, bool notify)
{
    const int position = Size();
    if (notify)
        m_Notifier.Each([position](TMemDataListener* listener) { listener->MemDataBeginInsert(position); });
    m_Shown.push_back(row);
    if (notify)
        m_Notifier.Each([](TMemDataListener* listener) { listener->MemDataEndInsert(); });
    else
        m_Notifier.MarkChanged();
    return position;
}

void TMemDataView::MoveTold(int from, int to, bool notify)
{
    if (notify)
        m_Notifier.Each([from, to](TMemDataListener* listener) { listener->MemDataBeginMove(from, to); });
    // Erasing first makes to the row's final position, as listeners are told.
    const int row = At(from);
    Erase(from);
    Insert(to, row);
    if (notify)
        m_Notifier.Each([](TMemDataListener* listener) { listener->MemDataEndMove(); });
    else
        m_Notifier.MarkChanged();
}
