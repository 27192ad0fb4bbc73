/*
 * Shows the module's inputs and supports only Modify. RunGridAction returns false for every other
 * action, and ModifyInput opens the input dialog over the row dmInputs has put into edit.
 * ListTable makes the list's emptiness follow mdInputs.
 */
#include "ui/pages/TInputsPage.h"

#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "ui/dialogs/CreateForm.h"
#include "ui/dialogs/TfrmInputDlg.h"
#include "ui/frame/TMainWindowModes.h"
#include "ui/widgets/TGridFreeze.h"

#include <QTableView>

TInputsPage::TInputsPage(TPageContext& context, QWidget* parent)
    : TGridPage(TPageId::Inputs, "gtvInputs", TPickedRows{}, context, parent)
{
}

bool TInputsPage::RunGridAction(TGridAction action)
{
    // The module has its inputs: none is added, cloned or deleted.
    return action == TGridAction::Modify && RunOnPickedRow(action, [this] { ModifyInput(); });
}

const TMemData* TInputsPage::ListTable() const
{
    return dmInputs ? &dmInputs->mdInputs : nullptr;
}

void TInputsPage::ModifyInput()
{
    if (!dmMain || !dmInputs)
        return;
    {
        // The inner block ends the freeze before the action states are recomputed.
        TGridFreeze freeze(Grid());
        // The dialog is created and shown only when the inputs' module could put the row into
        // edit.
        if (dmInputs->ModifyInput())
        {
            CreateForm(frmInputDlg, &Context().Modes, *dmMain, *dmInputs, DialogParent());
            frmInputDlg->SetEditState(esModify);
            frmInputDlg->ShowModal(DialogParent());
        }
    }
    Context().Modes.SetActionsEnableds();
}
