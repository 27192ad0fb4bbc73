/*
 * Keeps the STATUS rules of an edited table. The view rule filters out rows marked deleted, and
 * the delete and post steps set the state that later decides what is sent to the module.
 */
#include "data/RowState.h"

bool RowState::ViewRule(TMemData& table)
{
    return table.FieldByName(StatusFieldName).AsInteger() < ssDeleted;
}

void RowState::UseViewRule(TMemData& table)
{
    table.OnFilterRecord = &ViewRule;
    table.SetFiltered(true);
}

void RowState::DeleteRow(TMemData& table)
{
    if (table.State() == TDataSetState::Insert)
    {
        table.Cancel();
        return;
    }
    // A pending edit is posted before STATUS is read, so the check below sees the stored row and
    // not a half-edited one.
    table.CheckBrowseMode();
    if (table.IsEmpty())
        return;
    TMemField* status = table.FindField(StatusFieldName);
    if (!status || status->AsInteger() == ssNew)
    {
        table.Delete();
        return;
    }
    table.Edit();
    status->SetAsInteger(ssDeleted);
    table.Post();
}

void RowState::PostRow(TMemData& table, TRecordStatus status)
{
    if (!table.Editing())
        return;
    TMemField& field = table.FieldByName(StatusFieldName);
    // Only a row in state 1 keeps its state; a row in state 0 or 2 takes the given status.
    if (field.AsInteger() != ssNew)
        field.SetAsInteger(status);
    table.Post();
}
