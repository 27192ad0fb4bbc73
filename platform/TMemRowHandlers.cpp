/*
 * Runs the table's filter and calculation handlers on any row. For the length of a call, TScope
 * points the handlers' row and state at that row and puts the previous values back on exit, even
 * when a handler throws. Nested calls therefore unwind correctly.
 */
#include "platform/TMemRowHandlers.h"

#include "platform/PlatformLog.h"
#include "platform/TMemData.h"

// Points the field accessors at a row for the time of a handler.
class TMemRowHandlers::TScope
{
public:
    TScope(const TMemRowHandlers& handlers, int row, TDataSetState state)
        : m_Handlers(handlers), m_Row(handlers.m_Row), m_State(handlers.m_State)
    {
        // The fields are mutable, so the const Accepts can redirect them too.
        m_Handlers.m_Row = row;
        m_Handlers.m_State = state;
    }
    ~TScope()
    {
        m_Handlers.m_Row = m_Row;
        m_Handlers.m_State = m_State;
    }
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

private:
    const TMemRowHandlers& m_Handlers;
    int m_Row;
    TDataSetState m_State;
};

bool TMemRowHandlers::Accepts(int row, bool filtered) const
{
    if (!filtered || !m_Table.OnFilterRecord)
        return true;
    TScope scope(*this, row, TDataSetState::Filter);
    try
    {
        return m_Table.OnFilterRecord(m_Table);
    }
    catch (const std::exception& e)
    {
        PlatformLog::Write(PlatformLog::Level::Error, "OnFilterRecord (" + m_Table.Name() + ")",
                           QString::fromUtf8(e.what()));
        // A throwing filter is logged, and the row is kept shown.
        return true;
    }
}

bool TMemRowHandlers::Calculates() const
{
    return !m_Table.m_CalcFields.empty() && m_Table.OnCalcFields;
}

void TMemRowHandlers::Calculate(int row)
{
    if (!Calculates() || row < 0)
        return;
    TScope scope(*this, row, TDataSetState::CalcFields);
    // Every calculated field is made null first, so a handler that sets only some of them leaves
    // the rest null, not holding the previous values.
    for (const int field : m_Table.m_CalcFields)
        m_Rows.SetValue(row, field, QVariant());
    try
    {
        m_Table.OnCalcFields(m_Table);
    }
    catch (const std::exception& e)
    {
        // The values set before the throw are kept, and the others stay null.
        PlatformLog::Write(PlatformLog::Level::Error, "OnCalcFields (" + m_Table.Name() + ")",
                           QString::fromUtf8(e.what()));
    }
}
