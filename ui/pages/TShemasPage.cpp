/*
 * Handles the template grid's actions: RunOnPickedRow runs Delete through DeleteShema and every
 * other action through EditShema with the state EditStateOf gives. EditShema has the shemas data
 * module open the row (append, modify or clone) and, if that succeeds, shows frmShemaDlg modal
 * over it. New and cloned templates are first checked against MaxShemaCount. The enabled actions
 * are refreshed after an append and after every delete attempt.
 */
#include "ui/pages/TShemasPage.h"

#include "data/TdmMain.h"
#include "data/TdmShemas.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/CreateForm.h"
#include "ui/dialogs/Messages.h"
#include "ui/dialogs/TfrmShemaDlg.h"
#include "ui/frame/TMainWindowModes.h"
#include "ui/widgets/TGridFreeze.h"

#include <QTableView>

void TShemasPage::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"ShemaMaxCount", "A rendszerben legfeljebb 10 értesítési sablon rögzíthető!"},
        {"DefaultShemaCanNotDelete", "A DEFAULT séma nem törölhető!"},
        {"UsedShemaCanNotDelete", "Használatban lévő séma nem törölhető!"},
        {"DeleteShemaQuestion", "Biztosan törli a sémát?"},
    });
}

TShemasPage::TShemasPage(TPageContext& context, QWidget* parent)
    : TGridPage(TPageId::Shemas, "gtvShemas", TPickedRows{}, context, parent)
{
    RegisterTexts();
}

bool TShemasPage::RunGridAction(TGridAction action)
{
    return RunOnPickedRow(action, [this, action] {
        if (action == TGridAction::Delete)
            DeleteShema();
        else
            EditShema(EditStateOf(action));
    });
}

void TShemasPage::ApplyRules(const TPageRules& rules)
{
    // The PR5 and PR6 caption columns are shown exactly when the rules report no Wi-Fi.
    ApplyColumns({{"PR5_CAPTION", !rules.Wifi}, {"PR6_CAPTION", !rules.Wifi}});
}

void TShemasPage::DecorateGrids()
{
    ShowStyled(TGridStyleProxy::TKind::Templates);
}

bool TShemasPage::ShemaLimitReached() const
{
    // A module or an archive can bring more than ten: those refuse too.
    if (!dmMain || !dmShemas || dmMain->GetMemdataRecordCount(dmShemas->mdShemas) < MaxShemaCount)
        return false;
    // Reached when the count is MaxShemaCount or more. E.g. with 10 templates the test 10 < 10
    // fails, so the warning shows and true stops the caller. With either module missing, the limit
    // never counts as reached.
    Messages::Show(DialogParent(), mtWarning, LangText("ShemaMaxCount"));
    return true;
}

void TShemasPage::EditShema(TEditState state)
{
    // A new or cloned template is refused once they are full.
    if (!dmMain || !dmShemas || (state != esModify && ShemaLimitReached()))
        return;
    {
        TGridFreeze freeze(Grid());
        // An append has no result to check, so opened stays true; modify and clone open the dialog
        // only when the data module reports success.
        bool opened = true;
        if (state == esAppend)
            dmShemas->AppendShema();
        else
            opened = state == esModify ? dmShemas->ModifyShema() : dmShemas->CloneShema();
        if (opened)
        {
            CreateForm(frmShemaDlg, &Context().Modes, *dmMain, *dmShemas, DialogParent());
            frmShemaDlg->SetEditState(state);
            frmShemaDlg->ShowModal(DialogParent());
        }
    }
    // Only an append refreshes the enabled actions here; modify and clone leave them as they were.
    if (state == esAppend)
        Context().Modes.SetActionsEnableds();
}

void TShemasPage::DeleteShema()
{
    if (!dmShemas)
        return;
    // Nothing to delete: nothing to ask or refuse.
    TMemData& shemas = dmShemas->mdShemas;
    if (HasRows(shemas))
    {
        // The exact, case-sensitive name DEFAULT is checked before the in-use test; both refusals
        // show an error box and delete nothing.
        if (shemas.FieldByName("NAME").AsString() == QLatin1String("DEFAULT"))
            Messages::Show(DialogParent(), mtError, LangText("DefaultShemaCanNotDelete"));
        else if (dmShemas->IsUsedShema())
            Messages::Show(DialogParent(), mtError, LangText("UsedShemaCanNotDelete"));
        else if (Messages::Confirmed(DialogParent(), DeleteQuestion("DeleteShemaQuestion", shemas)))
            dmShemas->DeleteShema();
    }
    // Runs even when the list is empty or the delete was refused or cancelled.
    Context().Modes.SetActionsEnableds();
}
