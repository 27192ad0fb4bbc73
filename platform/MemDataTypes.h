#pragma once

#include <QtGlobal>

// The states an in-memory table is in, as TMemData::State tells them.
enum class TDataSetState
{
    Inactive,
    Browse,
    Edit,
    Insert,
    CalcFields, // inside OnCalcFields: only calculated fields may be written
    Filter,     // inside OnFilterRecord: fields read the row being tested
};

// A remembered row; valid while that row exists and is shown.
struct TBookmark
{
    int row = -1;
    quint64 serial = 0;
    bool IsNull() const { return row < 0; }
};
