// The status page's tree: the module's status items under one bold row per group, their values
// coloured and explained by the grid styles, and a copy button on the SIMID and TID values.
#include "data/TdmMain.h"
#include "data/TdmStatus.h"
#include "platform/TGroupingProxyModel.h"
#include "platform/TMemData.h"
#include "platform/TMemDataModel.h"
#include "platform/TSourceTable.h"
#include "ui/TGridColumns.h"
#include "ui/TGridStyleProxy.h"
#include "ui/TStatusCopyDelegate.h"
#include "ui/TfrmMain.h"
#include "widgets/TGridColumnChooser.h"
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
    // New rows (a status read, another language's group captions) may need a wider caption column.
    connect(grouping, &QAbstractItemModel::modelReset, gtvModuleStatus2, [this] { FitStatusCaptions(); });
    if (!qobject_cast<TStatusCopyDelegate*>(gtvModuleStatus2->itemDelegate()))
        gtvModuleStatus2->setItemDelegate(new TStatusCopyDelegate(gtvModuleStatus2));
    m_ShowStatusKeys =
        (dmMain && dmMain->Setting("POWER_USER").AsBoolean()) || (dmMain && dmMain->Setting("PRODUCTION").AsBoolean());
    // The items' caption comes first and carries the items' indent under their group.
    GridColumns::Apply(gtvModuleStatus2);
    if (const int caption = ViewColumnOfField(gtvModuleStatus2->model(), "ITEM.CAPTION"); caption >= 0)
        gtvModuleStatus2->setTreePosition(caption);
    HideStatusColumns();
    FitStatusCaptions();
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
    // The group's index is read by the group rows only.
    GridColumns::HideInternal(gtvModuleStatus2);
    // Shown (and then the user's to hide) only to power users and in production.
    for (const char* field : {"ITEM.KEY", "ITEM.VALUE"})
        TGridColumnChooser::ShowByRule(gtvModuleStatus2, ViewColumnOfField(model, field), m_ShowStatusKeys);
}

void TfrmMain::FitStatusCaptions()
{
    // As wide as the widest caption, the groups' ones among them, unless the user's saved layout
    // gave the column its width.
    if (!gtvModuleStatus2 || GridColumns::SavedWidths(gtvModuleStatus2))
        return;
    if (const int caption = ViewColumnOfField(gtvModuleStatus2->model(), "ITEM.CAPTION"); caption >= 0)
        gtvModuleStatus2->FitColumn(caption);
}
