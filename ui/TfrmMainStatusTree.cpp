// The status page's tree: the module's status items under one bold row per group, their values
// coloured and explained by the grid styles, and a copy button on the SIMID and TID values.
#include "data/TdmMain.h"
#include "data/TdmStatus.h"
#include "platform/TGroupingProxyModel.h"
#include "platform/TMemData.h"
#include "platform/TMemDataModel.h"
#include "platform/TSourceTable.h"
#include "ui/TGridStyleProxy.h"
#include "ui/TStatusCopyDelegate.h"
#include "ui/TfrmMain.h"
#include "widgets/TGroupedTreeView.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QStackedWidget>
#include <QTableView>

namespace
{
// The caption of a status group, by its index.
QString StatusGroupCaption(const QVariant& index)
{
    const TMemData* groups = dmStatusAndDebug ? &dmStatusAndDebug->mdModuleStatus2Groups : nullptr;
    if (!groups || !groups->Active())
        return index.toString();
    const TMemField* value = groups->FindField("VALUE");
    const TMemField* caption = groups->FindField("CAPTION");
    if (!value || !caption)
        return index.toString();
    for (int row = 0; row < groups->RecordCount(); ++row)
        if (groups->ViewValue(row, value->Index()).toInt() == index.toInt())
            return groups->ViewValue(row, caption->Index()).toString();
    return index.toString();
}
} // namespace

void TfrmMain::CreateStatusTree()
{
    QWidget* lc = pcMain->findChild<QWidget*>("lcModuleStatus");
    gtvModuleStatus2 = new TGroupedTreeView(lc);
    gtvModuleStatus2->setObjectName("gtvModuleStatus2");
    gtvModuleStatus2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Above the module's events, as the page has always had it.
    auto* layout = static_cast<QBoxLayout*>(lc->layout());
    const int events = layout->indexOf(GridView("gtvModuleEvents"));
    layout->insertWidget(events < 0 ? layout->count() : events, gtvModuleStatus2);
}

void TfrmMain::BindStatusTree()
{
    if (!dmStatusAndDebug || !gtvModuleStatus2)
        return;
    // The chain belongs to the tree: table → style proxy → grouping. A tree bound again lets go
    // of the old chain.
    TGroupingProxyModel* old = gtvModuleStatus2->Grouping();
    auto* grouping = new TGroupingProxyModel(gtvModuleStatus2);
    auto* table = new TMemDataModel(&dmStatusAndDebug->mdModuleStatus2);
    auto* styles = new TGridStyleProxy(TGridStyleProxy::TKind::Status, table, grouping);
    table->setParent(styles);
    grouping->SetSourceModel(styles);
    const int groupColumn = ViewColumnOfField(styles, "GROUP.INDEX");
    grouping->SetGroupColumn(groupColumn);
    grouping->SetGroupText([styles, groupColumn](int row) {
        return StatusGroupCaption(styles->index(row, groupColumn).data(Qt::EditRole));
    });
    gtvModuleStatus2->SetGrouping(grouping);
    delete old;
    // New captions (another language) give the group rows their new texts.
    auto* captions = new TMemDataModel(&dmStatusAndDebug->mdModuleStatus2Groups, grouping);
    const auto regroup = [grouping] { grouping->SetGroupColumn(grouping->GroupColumn()); };
    connect(captions, &QAbstractItemModel::modelReset, grouping, regroup);
    connect(captions, &QAbstractItemModel::dataChanged, grouping, regroup);
    connect(captions, &QAbstractItemModel::rowsInserted, grouping, regroup);
    connect(captions, &QAbstractItemModel::rowsRemoved, grouping, regroup);
    // The grouping lays its rows out again by resets, which show every column anew.
    connect(grouping, &QAbstractItemModel::modelReset, gtvModuleStatus2, [this] { HideStatusColumns(); });
    if (!qobject_cast<TStatusCopyDelegate*>(gtvModuleStatus2->itemDelegate()))
        gtvModuleStatus2->setItemDelegate(new TStatusCopyDelegate(gtvModuleStatus2));
    m_ShowStatusKeys =
        (dmMain && dmMain->Setting("POWER_USER").AsBoolean()) || (dmMain && dmMain->Setting("PRODUCTION").AsBoolean());
    HideStatusColumns();
}

void TfrmMain::ShowStatusKeyColumns(bool show)
{
    m_ShowStatusKeys = show;
    HideStatusColumns();
}

void TfrmMain::HideStatusColumns()
{
    const QAbstractItemModel* model = gtvModuleStatus2 ? gtvModuleStatus2->model() : nullptr;
    if (!model)
        return;
    // The group's index is read by the group rows only: they span the row from the items' caption,
    // which comes first and carries the items' indent under their group.
    QHeaderView* header = gtvModuleStatus2->header();
    if (const int column = ViewColumnOfField(model, "GROUP.INDEX"); column >= 0)
        gtvModuleStatus2->setColumnHidden(column, true);
    if (const int caption = ViewColumnOfField(model, "ITEM.CAPTION"); caption >= 0)
    {
        header->moveSection(header->visualIndex(caption), 0);
        gtvModuleStatus2->setTreePosition(caption);
        // As wide as the widest caption, the groups' ones among them.
        gtvModuleStatus2->FitColumn(caption);
    }
    for (const char* field : {"ITEM.KEY", "ITEM.VALUE"})
        if (const int column = ViewColumnOfField(model, field); column >= 0)
            gtvModuleStatus2->setColumnHidden(column, !m_ShowStatusKeys);
}
