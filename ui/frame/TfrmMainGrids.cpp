// The grids of the main window: their columns and the text of an empty grid; and the grid actions:
// New, Modify, Clone and Delete run on the page in front.
#include "platform/TLanguageManager.h"
#include "ui/frame/TfrmMain.h"
#include "ui/pages/TGridPage.h"
#include "ui/pages/TRegistryPage.h"
#include "ui/widgets/TGridColumns.h"
#include "widgets/TGridEmptyText.h"
#include "widgets/TGroupedTreeView.h"

namespace
{
constexpr int GridActionCount = 4;

using TPageOperation = void (TfrmMain::*)();

// The registry pages' operations, each by its action, until those pages run them themselves.
struct TRegistryOperations
{
    TPageId Page;
    TPageOperation Operations[GridActionCount];
};

const TRegistryOperations RegistryPages[] = {
    {TPageId::ModuleManager,
     {&TfrmMain::AppendModule, &TfrmMain::ModifyModule, &TfrmMain::CloneModule, &TfrmMain::DeleteModule}},
    {TPageId::Servers,
     {&TfrmMain::AppendServer, &TfrmMain::ModifyServer, &TfrmMain::CloneServer, &TfrmMain::DeleteServer}},
};

void RegisterGridTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"NoDataToDisplayInfoText", "Nincs megjelenítendő adat"},
        {"FilterRowText", "Kattintson ide szűrőfeltétel megadáshoz!"},
    });
}
} // namespace

QList<QAbstractItemView*> TfrmMain::AllGridViews() const
{
    QList<QAbstractItemView*> views;
    for (const TMainPage* page : m_Pages.All)
        views << page->Views();
    return views;
}

void TfrmMain::PrepareGridColumns()
{
    for (TMainPage* page : m_Pages.All)
        page->PrepareGridColumns();
    for (TGroupedTreeView* view : {m_Pages.ModuleManager->Grid(), m_Pages.Servers->Grid()})
    {
        GridColumns::FitContents(view);
        if (QAbstractItemModel* model = view->model())
            connect(model, &QAbstractItemModel::modelReset, view, [view] { GridColumns::FitContents(view); });
    }
}

void TfrmMain::LocalizeGrids()
{
    RegisterGridTexts();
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
    if (m_Pages.Of(page)->RunGridAction(action))
        return;
    for (const TRegistryOperations& entry : RegistryPages)
        if (page == entry.Page)
            (this->*entry.Operations[static_cast<int>(action)])();
}
