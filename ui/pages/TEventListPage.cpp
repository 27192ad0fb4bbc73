/*
 * Looks up each event-list page id in a static table and drives that entry's data module and
 * dialog. The constructor resolves the id, so an id missing from the table throws before the page
 * exists. RunGridAction sends Delete to DeleteEvent and every other action, through EditStateOf,
 * to EditEvent. Each runs only once RunOnPickedRow has found a picked row, or when the action is
 * Append. After Append or Delete, the window's action states are computed again, since the list
 * may have gained its first row or lost its last.
 */
#include "ui/pages/TEventListPage.h"

#include "data/TdmInEvents.h"
#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "data/TdmServiceEvents.h"
#include "data/TdmUevCfg.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/CreateForm.h"
#include "ui/dialogs/Messages.h"
#include "ui/dialogs/TfrmInEventDlg.h"
#include "ui/dialogs/TfrmServiceEventDlg.h"
#include "ui/dialogs/TfrmUevCfgDlg.h"
#include "ui/frame/TMainWindowModes.h"
#include "ui/widgets/TGridFreeze.h"

#include <QTableView>

#include <stdexcept>

namespace
{
// One entry per event list, with fields in declaration order, ending with EditsParameters and
// Cameras. The lambdas read the data-module globals when called rather than when the table is
// built, so a module created later is still found, and a null one makes EditEvent or DeleteEvent
// stop early.
const TEventListPage::TEventList EventLists[] = {
    {TPageId::InEvents, "gtvInEvents", []() -> TdmEventTable* { return dmInEvents; },
     [](TMainWindowModes& modes, QWidget* parent) -> TfrmEventDlgBase* {
         return CreateForm(frmInEventDlg, &modes, parent);
     },
     "DeleteInEventQuestion", false, true},
    // The service events' dialog edits the module's parameters too.
    {TPageId::ServiceEvents, "gtvServiceEvents", []() -> TdmEventTable* { return dmServiceEvents; },
     [](TMainWindowModes& modes, QWidget* parent) -> TfrmEventDlgBase* {
         return CreateForm(frmServiceEventDlg, &modes, parent);
     },
     "DeleteServiceEventQuestion", true, true},
    {TPageId::UevCfg, "gtvUevCfg", []() -> TdmEventTable* { return dmUevCfg; },
     [](TMainWindowModes& modes, QWidget* parent) -> TfrmEventDlgBase* {
         return CreateForm(frmUevCfgDlg, &modes, parent);
     },
     "DeleteUevCfgQuestion", false, false},
};

// A linear search over the three entries. The returned reference points into the static table, so
// it stays valid for as long as the page holds it in m_List.
const TEventListPage::TEventList& EventList(TPageId id)
{
    for (const TEventListPage::TEventList& list : EventLists)
        if (list.Page == id)
            return list;
    // An id with no entry, such as TPageId::Inputs, throws here while the base class's arguments
    // are being built.
    throw std::invalid_argument("TEventListPage: not an event list");
}
} // namespace

void TEventListPage::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"DeleteInEventQuestion", "Biztosan törli a bemeneti eseményt?"},
        {"DeleteServiceEventQuestion", "Biztosan törli a szerviz eseményt?"},
        {"DeleteUevCfgQuestion", "Biztosan törli az SMS parancsot?"},
    });
}

TEventListPage::TEventListPage(TPageId id, TPageContext& context, QWidget* parent)
    : TGridPage(id, EventList(id).Grid, TPickedRows{}, context, parent), m_List(EventList(id))
{
    RegisterTexts();
}

bool TEventListPage::RunGridAction(TGridAction action)
{
    // Delete ends the lambda by returning DeleteEvent's void result. Modify, Clone and Append open
    // the dialog, and only Append then refreshes the action states.
    return RunOnPickedRow(action, [this, action] {
        if (action == TGridAction::Delete)
            return DeleteEvent();
        EditEvent(EditStateOf(action));
        if (action == TGridAction::Append)
            Context().Modes.SetActionsEnableds();
    });
}

void TEventListPage::ApplyRules(const TPageRules&)
{
    // Only lists flagged Cameras rebuild the inputs' camera list, and only when the inputs' module
    // exists. The column rules then run for every list.
    if (m_List.Cameras && dmInputs)
        dmInputs->InitIpCam();
    ApplyColumns(MainRules::EventRuleColumns(CurrentColumnInputs()));
}

// The uniqueness snapshot is taken before the data module moves. A dialog that edits the module's
// parameters finds what was pending in them posted first, so that a cancel rolls back only what the
// dialog changed, and an OK leaves nothing in edit.
void TEventListPage::EditEvent(TEditState state)
{
    // No dialog is made when the list's module is missing, or when the dialog edits parameters and
    // dmMain is missing, because the properties step below dereferences dmMain.
    TdmEventTable* events = m_List.Events();
    if (!events || (m_List.EditsParameters && !dmMain))
        return;
    // The freeze lasts until the method returns, covering the row's opening, the modal dialog and
    // the post or cancel that follows.
    TGridFreeze freeze(Grid());
    TfrmEventDlgBase* dialog = m_List.Dialog(Context().Modes, DialogParent());
    dialog->FillValidationArray();
    bool opened = true;
    if (state == esAppend)
        events->AppendEvent();
    else
        opened = state == esModify ? events->ModifyEvent() : events->CloneEvent();
    if (!opened)
        return;
    // The module properties take part only when this list edits parameters and the properties
    // table is active and has a row.
    TMemData* properties =
        m_List.EditsParameters && HasRows(dmMain->mdModuleProperties) ? &dmMain->mdModuleProperties : nullptr;
    if (properties)
    {
        if (properties->Editing())
            properties->Post();
        properties->Edit();
    }
    dialog->SetEditState(state);
    const int result = dialog->ShowModal(DialogParent());
    // Checking Editing() again skips the post or cancel when the properties are no longer in edit
    // once the dialog has closed.
    if (properties && properties->Editing())
    {
        if (result == mrOk)
            properties->Post();
        else
            properties->Cancel();
    }
}

void TEventListPage::DeleteEvent()
{
    TdmEventTable* events = m_List.Events();
    // Nothing is asked or deleted on an inactive or empty table. The question names the table's
    // current row through DeleteQuestion.
    if (events && HasRows(events->Table()) &&
        Messages::Confirmed(DialogParent(), DeleteQuestion(m_List.DeleteQuestion, events->Table())))
        events->DeleteEvent();
    // Runs whether or not a row was deleted, so a declined question also refreshes the action
    // states.
    Context().Modes.SetActionsEnableds();
}
