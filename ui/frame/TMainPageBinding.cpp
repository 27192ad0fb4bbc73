#include "ui/frame/TMainPageBinding.h"

#include "data/TdmMain.h"
#include "platform/TLanguageManager.h"
#include "ui/frame/TMainFieldChecks.h"
#include "ui/frame/TfrmMain.h"
#include "ui/pages/TChannelsPage.h"
#include "ui/pages/TRegistryPage.h"
#include "ui/widgets/TDateTimeDelegate.h"
#include "ui/widgets/TFieldBinding.h"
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

void TMainPageBinding::Start()
{
    if (!dmMain)
        return;
    m_Started = true;
    Bind(m_Window.MainPages().Of(m_Window.ActivePage()));
}

void TMainPageBinding::Bind(TMainPage* page)
{
    if (!m_Started || !page || m_Bound.contains(page))
        return;
    m_Bound.insert(page);
    m_Binding = true;
    {
        TFieldBinder::TBatch batch(m_Window.Binder());
        page->Bind();
    }
    PrepareGridColumns(*page);
    m_Binding = false;
    // The grids show their tables only now: their saved columns (order, widths) apply.
    const QList<QAbstractItemView*> views = page->Views();
    m_Window.RestoreGridSettings(views);
    LocalizeGrids(views);
    if (page->Id() == TPageId::Channels)
    {
        auto* channels = static_cast<TChannelsPage*>(page);
        // The stored channel values are the first seen: they were validated when entered.
        channels->ForgetChannelValues();
        channels->UpdateChannelFields();
    }
    m_Window.FieldChecks().BuildEditControls();
}

QList<QAbstractItemView*> TMainPageBinding::BoundViews() const
{
    QList<QAbstractItemView*> views;
    for (const TMainPage* page : m_Window.MainPages().Made())
        if (m_Bound.contains(page))
            views << page->Views();
    return views;
}

void TMainPageBinding::LocalizeGrids(const QList<QAbstractItemView*>& views)
{
    RegisterGridTexts();
    // The empty-grid text shows inside an empty grid only. The filter-row text belongs to a grid's
    // filter row, which no grid of the window has.
    const QString empty = LangText("NoDataToDisplayInfoText");
    for (QAbstractItemView* view : views)
    {
        TGridEmptyText::Of(view)->SetText(empty);
        GridColumns::FitCaptions(view);
        // Dates and times take the language's width.
        TDateTimeDelegate::FitColumns(view);
    }
}

void TMainPageBinding::PrepareGridColumns(TMainPage& page)
{
    page.PrepareGridColumns();
    if (page.Id() == TPageId::ModuleManager || page.Id() == TPageId::Servers)
    {
        TGroupedTreeView* view = static_cast<TRegistryPage&>(page).Grid();
        GridColumns::FitContents(view);
        if (QAbstractItemModel* model = view->model())
            QObject::connect(model, &QAbstractItemModel::modelReset, view, [view] { GridColumns::FitContents(view); });
    }
}
