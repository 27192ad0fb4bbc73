#pragma once

#include "platform/TMemDataNotifier.h"
#include "platform/TMemRowStore.h"

#include <functional>
#include <utility>
#include <vector>

// The rows an in-memory table shows and their order: the rows its filter accepts, sorted by its sort
// keys, equal keys in the order the rows were added. Built when it is needed after a change that
// moves many rows (a new filter or order, a bulk load); kept up to date row by row otherwise.
// Positions are 0-based places among the shown rows; they are what the table's listeners are told.
class TMemDataView
{
public:
    TMemDataView(const TMemRowStore& rows, TMemDataNotifier& notifier) : m_Rows(rows), m_Notifier(notifier) {}
    TMemDataView(const TMemDataView&) = delete;
    TMemDataView& operator=(const TMemDataView&) = delete;

    // Column index and descending, most significant first.
    void SetSortKeys(std::vector<std::pair<int, bool>> keys)
    {
        m_SortKeys = std::move(keys);
        std::vector<int>().swap(m_Sorted);
    }
    void ClearSortKeys() { SetSortKeys({}); }
    bool HasSort() const { return !m_SortKeys.empty(); }
    // Row a comes before row b (rows of equal keys in the order they were added).
    bool SortsBefore(int a, int b) const;

    bool Valid() const { return m_Valid; }
    void Invalidate() { m_Valid = false; }
    // Empty and valid (the table's rows were dropped).
    void Clear();
    void Reserve(int rows) { m_Shown.reserve(static_cast<size_t>(rows)); }
    // Builds the shown rows from the table's rows: those accepts takes, sorted. The row in an edit
    // (editingRow) stays shown whatever the filter says; a row being inserted comes last, unsorted.
    // The order of all rows is kept while no row changes, so a new filter sorts nothing again.
    void Build(const std::function<bool(int)>& accepts, int editingRow, bool inserting);

    int Size() const { return static_cast<int>(m_Shown.size()); }
    bool Empty() const { return m_Shown.empty(); }
    int At(int position) const { return m_Shown[static_cast<size_t>(position)]; }
    // The place of a row; -1 when it is not shown.
    int Position(int row) const;
    // Where a row not shown belongs by the sort keys.
    int SortedPosition(int row) const;
    // Where the row at position belongs by the sort keys once its values changed; position itself
    // when it is still in order there.
    int SortedPlaceOf(int position);

    // Changes of the shown rows told to the listeners as they are made (with notify; else marked,
    // so the listeners start over when they next hear).
    void EraseTold(int position);
    // Returns the row's position.
    int AppendTold(int row, bool notify);
    void MoveTold(int from, int to, bool notify);

private:
    void Insert(int position, int row) { m_Shown.insert(m_Shown.begin() + position, row); }
    void Erase(int position) { m_Shown.erase(m_Shown.begin() + position); }

    const TMemRowStore& m_Rows;
    TMemDataNotifier& m_Notifier;
    std::vector<std::pair<int, bool>> m_SortKeys;
    std::vector<int> m_Shown;
    bool m_Valid = true;
    std::vector<int> m_Sorted;   // every live row in the sort keys' order, when sorted
    quint64 m_SortedVersion = 0; // of the rows m_Sorted was made from
};
