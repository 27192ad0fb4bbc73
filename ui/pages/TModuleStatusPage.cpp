#include "ui/pages/TModuleStatusPage.h"

#include "data/TdmMain.h"
#include "data/TdmStatus.h"
#include "platform/TGroupingProxyModel.h"
#include "platform/TMemData.h"
#include "platform/TMemDataModel.h"
#include "platform/TSourceTable.h"
#include "ui/widgets/TGridColumns.h"
#include "ui/widgets/TGridStyleProxy.h"
#include "ui/widgets/TQRCodeGenerator.h"
#include "ui/widgets/TStatusCopyDelegate.h"
#include "widgets/TGridColumnChooser.h"
#include "widgets/TGroupedTreeView.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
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

TModuleStatusPage::TModuleStatusPage(TPageContext& context, QWidget* parent)
    : TMainPage(TPageId::ModuleStatus, context, parent)
{
    gtvModuleStatus2 = new TGroupedTreeView(LayoutControl());
    gtvModuleStatus2->setObjectName("gtvModuleStatus2");
    gtvModuleStatus2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Layout()->addWidget(gtvModuleStatus2);
    // Under the status, the module's events.
    gtvModuleEvents = AddGrid("gtvModuleEvents");
    imgTID = AddField<QLabel>(LayoutControl(), "imgTID");
}

QList<QAbstractItemView*> TModuleStatusPage::Views() const
{
    return TMainPage::Views() << gtvModuleStatus2;
}

void TModuleStatusPage::ApplyRules(const TPageRules& rules)
{
    Item(imgTID)->setVisible(rules.StatusTidQrCode);
}

void TModuleStatusPage::RedrawIdentifierQrCode()
{
    const QString identifier = dmStatusAndDebug ? dmStatusAndDebug->TID() : QString();
    const QImage code = identifier.isEmpty() ? QImage() : TQRCodeGenerator::GenerateQRCode(identifier);
    if (code.isNull())
    {
        imgTID->clear();
        return;
    }
    // Four screen pixels per module, so a phone's camera reads it off the screen.
    constexpr int scale = 4;
    imgTID->setPixmap(
        QPixmap::fromImage(code.scaled(code.size() * scale, Qt::KeepAspectRatio, Qt::FastTransformation)));
    imgTID->update();
}

void TModuleStatusPage::Bind()
{
    TMainPage::Bind();
    if (!dmStatusAndDebug)
        return;
    // The chain belongs to the tree: table → style proxy → grouping. A tree bound again lets go of
    // the old chain.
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

void TModuleStatusPage::ShowStatusKeyColumns(bool show)
{
    m_ShowStatusKeys = show;
    HideStatusColumns();
}

void TModuleStatusPage::HideStatusColumns()
{
    const QAbstractItemModel* model = gtvModuleStatus2->model();
    if (!model)
        return;
    // The group's index is read by the group rows only.
    GridColumns::HideInternal(gtvModuleStatus2);
    // Shown (and then the user's to hide) only to power users and in production.
    for (const char* field : {"ITEM.KEY", "ITEM.VALUE"})
        TGridColumnChooser::ShowByRule(gtvModuleStatus2, ViewColumnOfField(model, field), m_ShowStatusKeys);
}

void TModuleStatusPage::FitStatusCaptions()
{
    // As wide as the widest caption, the groups' ones among them, unless the user's saved layout gave
    // the column its width.
    if (GridColumns::SavedWidths(gtvModuleStatus2))
        return;
    if (const int caption = ViewColumnOfField(gtvModuleStatus2->model(), "ITEM.CAPTION"); caption >= 0)
        gtvModuleStatus2->FitColumn(caption);
}
