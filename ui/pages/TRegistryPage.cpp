#include "ui/pages/TRegistryPage.h"

#include "data/TdmModuleManager.h"
#include "platform/TGroupingProxyModel.h"
#include "widgets/TGroupedTreeView.h"

#include <QAction>
#include <QBoxLayout>

TRegistryPage::TRegistryPage(TPageId id, TPageContext& context, QWidget* parent)
    : TMainPage(id, context, parent), m_Grid(new TGroupedTreeView(LayoutControl()))
{
    m_Grid->setObjectName(id == TPageId::ModuleManager ? "btvModuleManager" : "gtvServers");
    m_Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Layout()->addWidget(m_Grid);
    // A double click on a row does what the page's Modify does.
    connect(m_Grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (m_Grid->Grouping() && !m_Grid->Grouping()->IsGroupRow(index))
            Context().Actions.actModify->trigger();
    });
}

QList<QAbstractItemView*> TRegistryPage::Views() const
{
    return {m_Grid};
}

bool TRegistryPage::ListRows() const
{
    if (!dmModuleManager)
        return false;
    const TMemData& list = Id() == TPageId::ModuleManager ? dmModuleManager->cdsModule : dmModuleManager->cdsServer;
    return !list.IsEmpty();
}
