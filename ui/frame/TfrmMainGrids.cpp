// The grids of the main window: the pages they fill, their columns and the text of an empty grid;
// and the grid actions: New, Modify, Clone and Delete run on the page in front.
#include "platform/TLanguageManager.h"
#include "ui/frame/TfrmMain.h"
#include "ui/pages/TGridPage.h"
#include "ui/pages/TRegistryPage.h"
#include "ui/widgets/TGridColumns.h"
#include "widgets/TGridEmptyText.h"
#include "widgets/TGroupedTreeView.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QTableView>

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
    if (m_Pages.Of(page)->RunGridAction(action))
        return;
    for (const TRegistryOperations& entry : RegistryPages)
        if (page == entry.Page)
            (this->*entry.Operations[static_cast<int>(action)])();
}
