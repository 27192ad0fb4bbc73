#pragma once

#include "platform/TMemData.h"
#include "platform/TRecordStatus.h"

// The row-state rules of every table the user edits and the program writes back to the module
// (field "STATUS", TRecordStatus).
namespace RowState
{
// The view rule: a row is shown while its STATUS is below 3.
bool ViewRule(TMemData& table);
// Makes the view rule the table's filter and switches filtering on.
void UseViewRule(TMemData& table);

// Delete of the editing interface. A row not posted yet is dropped; a row still in state 1 (the
// module never had it) is removed outright; any other row is marked 3 and posted, so the writer
// sends its deletion and the view rule hides it. Nothing happens on an empty table.
void DeleteRow(TMemData& table);
// Post of the editing interface: STATUS becomes status unless it is 1 (a new row edited again is
// still sent as an addition); the row is posted. Nothing happens when no row is being edited.
void PostRow(TMemData& table, TRecordStatus status);
} // namespace RowState
