// The grids of the main window: the pages they fill, their columns and the text of an empty grid;
// and the grid actions: New, Modify, Clone and Delete run the operation of the page in front, which
// opens that page's editor dialog over the data module's current row.
#include "data/TdmInEvents.h"
#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "data/TdmServiceEvents.h"
#include "data/TdmShemas.h"
#include "data/TdmUevCfg.h"
#include "platform/TLanguageManager.h"
#include "ui/dialogs/CreateForm.h"
#include "ui/dialogs/Messages.h"
#include "ui/widgets/TGridColumns.h"
#include "ui/widgets/TGridCursor.h"
#include "ui/widgets/TGridFreeze.h"
#include "ui/dialogs/TfrmInEventDlg.h"
#include "ui/dialogs/TfrmInputDlg.h"
#include "ui/frame/TfrmMain.h"
#include "ui/dialogs/TfrmServiceEventDlg.h"
#include "ui/dialogs/TfrmShemaDlg.h"
#include "ui/dialogs/TfrmUevCfgDlg.h"
#include "ui/pages/TGridPage.h"
#include "ui/pages/TRegistryPage.h"
#include "widgets/TGridEmptyText.h"
#include "widgets/TGroupedTreeView.h"

#include <QAction>
#include <QBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QTableView>

namespace
{
constexpr int GridActionCount = 4;

using TPageOperation = void (TfrmMain::*)();

// The operation of each page and action, in the order the pages are compared; none: the action
// does nothing there. Grid: the page's list grid whose cursor the operations take over (none: the
// page's grid keeps its table's current row itself).
struct TGridOperations
{
    TPageId Page;
    TGridPage* TMainPageSet::*Grid;
    TPageOperation Operations[GridActionCount];
};

const TGridOperations GridPages[] = {
    {TPageId::Shemas,
     &TMainPageSet::Shemas,
     {&TfrmMain::AppendShema, &TfrmMain::ModifyShema, &TfrmMain::CloneShema, &TfrmMain::DeleteShema}},
    {TPageId::InEvents,
     &TMainPageSet::InEvents,
     {&TfrmMain::AppendInEvent, &TfrmMain::ModifyInEvent, &TfrmMain::CloneInEvent, &TfrmMain::DeleteInEvent}},
    {TPageId::ServiceEvents,
     &TMainPageSet::ServiceEvents,
     {&TfrmMain::AppendServiceEvent, &TfrmMain::ModifyServiceEvent, &TfrmMain::CloneServiceEvent,
      &TfrmMain::DeleteServiceEvent}},
    {TPageId::ModuleManager,
     nullptr,
     {&TfrmMain::AppendModule, &TfrmMain::ModifyModule, &TfrmMain::CloneModule, &TfrmMain::DeleteModule}},
    {TPageId::Inputs, &TMainPageSet::Inputs, {nullptr, &TfrmMain::ModifyInput, nullptr, nullptr}},
    {TPageId::VoiceCaptions, &TMainPageSet::VoiceCaptions, {nullptr, &TfrmMain::ModifyVoiceCaption, nullptr, nullptr}},
    {TPageId::UevCfg,
     &TMainPageSet::UevCfg,
     {&TfrmMain::AppendUevCfg, &TfrmMain::ModifyUevCfg, &TfrmMain::CloneUevCfg, &TfrmMain::DeleteUevCfg}},
    {TPageId::Servers,
     nullptr,
     {&TfrmMain::AppendServer, &TfrmMain::ModifyServer, &TfrmMain::CloneServer, &TfrmMain::DeleteServer}},
};

bool HasRows(const TMemData& table)
{
    return table.Active() && !table.IsEmpty();
}

// A delete question that names the row it is about (its NAME on a line of its own).
QString DeleteQuestion(const char* constant, const TMemData& table)
{
    const TMemField* name = table.FindField(QStringLiteral("NAME"));
    const QString row = name ? name->AsString() : QString();
    return row.isEmpty() ? LangText(constant) : LangText(constant) + "\n" + row;
}

void RegisterGridTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"NoDataToDisplayInfoText", "Nincs megjelenítendő adat"},
        {"FilterRowText", "Kattintson ide szűrőfeltétel megadáshoz!"},
        {"DefaultShemaCanNotDelete", "A DEFAULT séma nem törölhető!"},
        {"UsedShemaCanNotDelete", "Használatban lévő séma nem törölhető!"},
        {"DeleteShemaQuestion", "Biztosan törli a sémát?"},
        {"DeleteInEventQuestion", "Biztosan törli a bemeneti eseményt?"},
        {"DeleteServiceEventQuestion", "Biztosan törli a szervíz eseményt?"},
        {"DeleteUevCfgQuestion", "Biztosan törli az SMS parancsot?"},
    });
}

// Shows an event dialog over the row its data module has just appended (opened: true), cloned or
// put into edit; the uniqueness snapshot is taken before the data module moves.
template <class TDialog, class TOpen> void EditEvent(TfrmMain* window, TDialog*& dialog, TEditState state, TOpen open)
{
    CreateForm(dialog, window, window);
    dialog->FillValidationArray();
    if (!open())
        return;
    dialog->SetEditState(state);
    dialog->ShowModal(window);
}
} // namespace

QList<QAbstractItemView*> TfrmMain::AllGridViews() const
{
    QList<QAbstractItemView*> views;
    for (const TMainPage* page : m_Pages.All)
        views << page->Views();
    return views;
}

void TfrmMain::FillPagesWithGrids()
{
    RegisterGridTexts();
    for (const TMainPage* page : m_Pages.All)
    {
        QWidget* lc = page->LayoutControl();
        auto* layout = static_cast<QBoxLayout*>(lc->layout());
        bool grids = false;
        bool stretched = false;
        for (int item = 0; item < layout->count(); ++item)
        {
            if (qobject_cast<QAbstractItemView*>(layout->itemAt(item)->widget()))
            {
                layout->setStretch(item, 1);
                grids = true;
            }
            stretched = stretched || layout->stretch(item) > 0;
        }
        // A grid scrolls its own rows: its page stays as it is.
        if (grids)
            continue;
        // Fields keep to the top of their page, unless an item of the page takes the rest (the
        // connection page's program events).
        if (!stretched)
            layout->addStretch(1);
        ScrollPage(lc);
    }
}

void TfrmMain::ScrollPage(QWidget* lc)
{
    // The page's fields scroll inside the page when the window is lower than they are; they take the
    // page's width (no sideways scrolling unless the page is narrower than its fields).
    QWidget* page = lc->parentWidget();
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(lc->objectName() + "Scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    delete page->layout()->replaceWidget(lc, scroll);
    scroll->setWidget(lc);
}

void TfrmMain::PrepareGridColumns()
{
    for (const TMainPage* page : m_Pages.All)
        for (QTableView* view : page->Grids())
        {
            GridColumns::Apply(view);
            // A table opened anew resets its grid's columns; its rows may need wider ones.
            if (QAbstractItemModel* model = view->model())
                connect(model, &QAbstractItemModel::modelReset, view, [view] {
                    GridColumns::HideInternal(view);
                    GridColumns::FitContents(view);
                });
        }
    for (TGroupedTreeView* view : {m_Pages.ModuleManager->Grid(), m_Pages.Servers->Grid()})
    {
        GridColumns::FitContents(view);
        if (QAbstractItemModel* model = view->model())
            connect(model, &QAbstractItemModel::modelReset, view, [view] { GridColumns::FitContents(view); });
    }
}

void TfrmMain::LocalizeGrids()
{
    // The empty-grid text shows inside an empty grid only. The filter-row text belongs to a grid's
    // filter row, which no grid of the window has.
    const QString empty = LangText("NoDataToDisplayInfoText");
    for (QAbstractItemView* view : AllGridViews())
    {
        TGridEmptyText::Of(view)->SetText(empty);
        GridColumns::FitCaptions(view);
    }
}

void TfrmMain::RunGridAction(TGridAction action)
{
    const TPageId page = ActivePage();
    for (const TGridOperations& entry : GridPages)
        if (page == entry.Page)
        {
            TPageOperation operation = entry.Operations[static_cast<int>(action)];
            if (!operation)
                return;
            if (entry.Grid)
            {
                // A row action works on the row the user picked, never on one the table's cursor
                // was left on (its button is off while nothing is picked).
                QTableView* grid = (m_Pages.*entry.Grid)->Grid();
                if (action != TGridAction::Append && !grid->currentIndex().isValid())
                    return;
                TakeGridCursor(grid);
            }
            (this->*operation)();
            return;
        }
}

// ---- Notification templates ----

void TfrmMain::AppendShema()
{
    if (!dmMain || !dmShemas || ShemaLimitReached())
        return;
    {
        TGridFreeze freeze(m_Pages.Shemas->Grid());
        dmShemas->AppendShema();
        CreateForm(frmShemaDlg, this, *dmMain, *dmShemas, this);
        frmShemaDlg->SetEditState(esAppend);
        frmShemaDlg->ShowModal(this);
    }
    SetActionsEnableds();
}

void TfrmMain::ModifyShema()
{
    if (!dmMain || !dmShemas)
        return;
    TGridFreeze freeze(m_Pages.Shemas->Grid());
    if (!dmShemas->ModifyShema())
        return;
    CreateForm(frmShemaDlg, this, *dmMain, *dmShemas, this);
    frmShemaDlg->SetEditState(esModify);
    frmShemaDlg->ShowModal(this);
}

void TfrmMain::CloneShema()
{
    if (!dmMain || !dmShemas || ShemaLimitReached())
        return;
    TGridFreeze freeze(m_Pages.Shemas->Grid());
    if (!dmShemas->CloneShema())
        return;
    CreateForm(frmShemaDlg, this, *dmMain, *dmShemas, this);
    frmShemaDlg->SetEditState(esClone);
    frmShemaDlg->ShowModal(this);
}

void TfrmMain::DeleteShema()
{
    if (!dmShemas)
        return;
    // Nothing to delete: nothing to ask or refuse.
    if (HasRows(dmShemas->mdShemas))
    {
        if (dmShemas->mdShemas.FieldByName("NAME").AsString() == QLatin1String("DEFAULT"))
            Messages::Show(this, mtError, LangText("DefaultShemaCanNotDelete"));
        else if (dmShemas->IsUsedShema())
            Messages::Show(this, mtError, LangText("UsedShemaCanNotDelete"));
        else if (Messages::Confirmed(this, DeleteQuestion("DeleteShemaQuestion", dmShemas->mdShemas)))
            dmShemas->DeleteShema();
    }
    SetActionsEnableds();
}

// ---- Input events ----

void TfrmMain::AppendInEvent()
{
    if (!dmInEvents)
        return;
    {
        TGridFreeze freeze(m_Pages.InEvents->Grid());
        EditEvent(this, frmInEventDlg, esAppend, [] {
            dmInEvents->AppendInEvents();
            return true;
        });
    }
    SetActionsEnableds();
}

void TfrmMain::ModifyInEvent()
{
    if (!dmInEvents)
        return;
    TGridFreeze freeze(m_Pages.InEvents->Grid());
    EditEvent(this, frmInEventDlg, esModify, [] { return dmInEvents->ModifyInEvent(); });
}

void TfrmMain::CloneInEvent()
{
    if (!dmInEvents)
        return;
    TGridFreeze freeze(m_Pages.InEvents->Grid());
    EditEvent(this, frmInEventDlg, esClone, [] { return dmInEvents->CloneInEvent(); });
}

void TfrmMain::DeleteInEvent()
{
    if (dmInEvents && HasRows(dmInEvents->mdInEvents) &&
        Messages::Confirmed(this, DeleteQuestion("DeleteInEventQuestion", dmInEvents->mdInEvents)))
        dmInEvents->DeleteInEvent();
    SetActionsEnableds();
}

// ---- Service events ----

// The dialog edits the module's parameters too: what was pending in them is posted first, so that
// a cancel rolls back only what the dialog changed, and an OK leaves nothing in edit.
void TfrmMain::EditServiceEvent(TEditState state)
{
    if (!dmMain || !dmServiceEvents)
        return;
    TGridFreeze freeze(m_Pages.ServiceEvents->Grid());
    TMemData& properties = dmMain->mdModuleProperties;
    CreateForm(frmServiceEventDlg, this, this);
    frmServiceEventDlg->FillValidationArray();
    bool opened = true;
    if (state == esAppend)
        dmServiceEvents->AppendServiceEvents();
    else
        opened = state == esModify ? dmServiceEvents->ModifyServiceEvent() : dmServiceEvents->CloneServiceEvent();
    if (!opened)
        return;
    const bool parameters = HasRows(properties);
    if (parameters)
    {
        if (properties.Editing())
            properties.Post();
        properties.Edit();
    }
    frmServiceEventDlg->SetEditState(state);
    const int result = frmServiceEventDlg->ShowModal(this);
    if (parameters && properties.Editing())
    {
        if (result == mrOk)
            properties.Post();
        else
            properties.Cancel();
    }
}

void TfrmMain::AppendServiceEvent()
{
    EditServiceEvent(esAppend);
    SetActionsEnableds();
}

void TfrmMain::ModifyServiceEvent()
{
    EditServiceEvent(esModify);
}

void TfrmMain::CloneServiceEvent()
{
    EditServiceEvent(esClone);
}

void TfrmMain::DeleteServiceEvent()
{
    if (dmServiceEvents && HasRows(dmServiceEvents->mdServiceEvents) &&
        Messages::Confirmed(this, DeleteQuestion("DeleteServiceEventQuestion", dmServiceEvents->mdServiceEvents)))
        dmServiceEvents->DeleteServiceEvent();
    SetActionsEnableds();
}

// ---- SMS commands ----

void TfrmMain::AppendUevCfg()
{
    if (!dmUevCfg)
        return;
    {
        TGridFreeze freeze(m_Pages.UevCfg->Grid());
        EditEvent(this, frmUevCfgDlg, esAppend, [] {
            dmUevCfg->AppendUevCfg();
            return true;
        });
    }
    SetActionsEnableds();
}

void TfrmMain::ModifyUevCfg()
{
    if (!dmUevCfg)
        return;
    TGridFreeze freeze(m_Pages.UevCfg->Grid());
    EditEvent(this, frmUevCfgDlg, esModify, [] { return dmUevCfg->ModifyUevCfg(); });
}

void TfrmMain::CloneUevCfg()
{
    if (!dmUevCfg)
        return;
    TGridFreeze freeze(m_Pages.UevCfg->Grid());
    EditEvent(this, frmUevCfgDlg, esClone, [] { return dmUevCfg->CloneUevCfg(); });
}

void TfrmMain::DeleteUevCfg()
{
    if (dmUevCfg && HasRows(dmUevCfg->mdUevCfg) &&
        Messages::Confirmed(this, DeleteQuestion("DeleteUevCfgQuestion", dmUevCfg->mdUevCfg)))
        dmUevCfg->DeleteUevCfg();
    SetActionsEnableds();
}

// ---- Inputs ----

void TfrmMain::ModifyInput()
{
    if (!dmMain || !dmInputs)
        return;
    {
        TGridFreeze freeze(m_Pages.Inputs->Grid());
        if (dmInputs->ModifyInput())
        {
            CreateForm(frmInputDlg, this, *dmMain, *dmInputs, this);
            frmInputDlg->SetEditState(esModify);
            frmInputDlg->ShowModal(this);
        }
    }
    SetActionsEnableds();
}
