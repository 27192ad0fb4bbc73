#pragma once

#include "platform/MemDataTypes.h"
#include "platform/TMemRowStore.h"

class TMemData;

// Runs the table's row handlers on a row that need not be the current one: OnFilterRecord on each
// row the shown rows are built from or a post places, OnCalcFields on each row added, changed, posted
// or loaded. While a handler runs, the table's fields read that row (and OnCalcFields writes its
// calculated fields); a handler's exception is logged under the handler's name and the table's, and
// the row is shown. Main thread only.
class TMemRowHandlers
{
public:
    TMemRowHandlers(TMemData& table, TMemRowStore& rows) : m_Table(table), m_Rows(rows) {}
    TMemRowHandlers(const TMemRowHandlers&) = delete;
    TMemRowHandlers& operator=(const TMemRowHandlers&) = delete;

    // The row a handler is given and the table's state meanwhile; -1 outside the handlers.
    int Row() const { return m_Row; }
    TDataSetState State() const { return m_State; }

    // The filter accepts the row (always, when filtered is off or there is no filter).
    bool Accepts(int row, bool filtered) const;
    // The table has calculated fields and a handler to set them.
    bool Calculates() const;
    // The row's calculated fields emptied and set again.
    void Calculate(int row);

private:
    class TScope;

    TMemData& m_Table;
    TMemRowStore& m_Rows;
    mutable int m_Row = -1;
    mutable TDataSetState m_State = TDataSetState::Browse;
};
