// The grids of the main window: their columns and the text of an empty grid; and the grid actions:
// New, Modify, Clone and Delete run on the page in front.
#include "platform/TLanguageManager.h"
#include "ui/frame/TfrmMain.h"
#include "ui/pages/TGridPage.h"
#include "ui/pages/TModuleListPage.h"
#include "ui/pages/TServersPage.h"
#include "ui/widgets/TGridColumns.h"
#include "widgets/TGridEmptyText.h"
#include "widgets/TGroupedTreeView.h"

namespace
{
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

QList<QAbstractItemView*> TfrmMain::BoundGridViews() const
{
    QList<QAbstractItemView*> views;
    for (const TMainPage* page : m_Pages.All)
        if (m_BoundPages.contains(page))
            views << page->Views();
    return views;
}

void TfrmMain::PrepareGridColumns(TMainPage& page)
{
    page.PrepareGridColumns();
    for (TGroupedTreeView* view : {m_Pages.ModuleManager->Grid(), m_Pages.Servers->Grid()})
    {
        if (!page.isAncestorOf(view))
            continue;
        GridColumns::FitContents(view);
        if (QAbstractItemModel* model = view->model())
            connect(model, &QAbstractItemModel::modelReset, view, [view] { GridColumns::FitContents(view); });
    }
}

void TfrmMain::LocalizeGrids()
{
    LocalizeGrids(AllGridViews());
}

void TfrmMain::LocalizeGrids(const QList<QAbstractItemView*>& views)
{
    RegisterGridTexts();
    // The empty-grid text shows inside an empty grid only. The filter-row text belongs to a grid's
    // filter row, which no grid of the window has.
    const QString empty = LangText("NoDataToDisplayInfoText");
    for (QAbstractItemView* view : views)
    {
        TGridEmptyText::Of(view)->SetText(empty);
        GridColumns::FitCaptions(view);
    }
}

void TfrmMain::RunGridAction(TGridAction action)
{
    m_Pages.Of(ActivePage())->RunGridAction(action);
}
