/*
 * Shows the voice captions list as a read-only, single-row-selection grid whose cells are drawn by
 * TVoiceStateDelegate. Of the grid actions only Modify is accepted: it has dmVoiceCaptions put the
 * picked row into edit and, once the list reports editing, shows the caption dialog modal.
 * DeleteVoice is reached on its own and asks before erasing the picked slot's recording.
 */
#include "ui/pages/TVoiceCaptionsPage.h"

#include "data/TdmMain.h"
#include "data/TdmVoiceCaptions.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/CreateForm.h"
#include "ui/dialogs/Messages.h"
#include "ui/dialogs/TfrmVoiceCaptionDlg.h"
#include "ui/frame/TMainWindowModes.h"
#include "ui/widgets/TGridCursor.h"
#include "ui/widgets/TGridFreeze.h"
#include "ui/widgets/TVoiceStateDelegate.h"

#include <QTableView>

TVoiceCaptionsPage::TVoiceCaptionsPage(TPageContext& context, QWidget* parent)
    : TGridPage(TPageId::VoiceCaptions, "gtvVoiceCaptions", TPickedRows{}, context, parent)
{
    // The state as an image; the actions work on the slot picked in the grid.
    QTableView* grid = Grid();
    grid->setItemDelegate(new TVoiceStateDelegate(grid));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// Every other action returns false without running; Modify returns what RunOnPickedRow returns.
bool TVoiceCaptionsPage::RunGridAction(TGridAction action)
{
    // The module has its slots: Modify renames one, the delete button erases its recording.
    return action == TGridAction::Modify && RunOnPickedRow(action, [this] { ModifyVoiceCaption(); });
}

const TMemData* TVoiceCaptionsPage::ListTable() const
{
    return dmMain ? &dmMain->mdVoiceCaptions : nullptr;
}

void TVoiceCaptionsPage::ModifyVoiceCaption()
{
    if (!dmMain || !dmVoiceCaptions)
        return;
    {
        TGridFreeze freeze(Grid());
        dmVoiceCaptions->ModifyVoiceCaption();
        // The dialog opens only when ModifyVoiceCaption actually put the list into edit; otherwise
        // only the actions are refreshed.
        if (dmMain->mdVoiceCaptions.Editing())
        {
            CreateForm(frmVoiceCaptionDlg, &Context().Modes, *dmMain, *dmVoiceCaptions, DialogParent());
            frmVoiceCaptionDlg->SetEditState(esModify);
            frmVoiceCaptionDlg->ShowModal(DialogParent());
        }
    }
    Context().Modes.SetActionsEnableds();
}

void TVoiceCaptionsPage::DeleteVoice()
{
    // Called before the checks, so it runs even when nothing ends up deleted.
    TakeGridCursor(Grid());
    if (!dmMain || !dmVoiceCaptions)
        return;
    TMemData& voices = dmMain->mdVoiceCaptions;
    if (!HasRows(voices))
        return;
    QString question = LangText("DeleteVoiceQuestion");
    // Every "%s" in the question is replaced with the picked slot's caption.
    question.replace(QLatin1String("%s"), voices.FieldByName("CAPTION").AsString());
    if (Messages::Confirmed(DialogParent(), question))
        dmVoiceCaptions->DeleteVoice();
}
