#include "ui/pages/TGridPage.h"

#include "connection/TConnectionManager.h"
#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "data/TdmStatus.h"
#include "platform/TLanguageManager.h"
#include "platform/TMemDataModel.h"
#include "platform/TSourceTable.h"
#include "ui/widgets/TGridCursor.h"
#include "ui/widgets/TGridStyleProxy.h"
#include "ui/frame/TMainFields.h"
#include "ui/frame/TMainWindowModes.h"
#include "ui/widgets/TVoiceStateDelegate.h"
#include "widgets/TGridColumnChooser.h"

#include <QItemSelectionModel>
#include <QTableView>

namespace
{
// The table whose rows the page's list counts; none: the grid's own rows count.
const TMemData* ListTable(TPageId page)
{
    switch (page)
    {
    case TPageId::Inputs:
        return dmInputs ? &dmInputs->mdInputs : nullptr;
    case TPageId::VoiceCaptions:
        return dmMain ? &dmMain->mdVoiceCaptions : nullptr;
    case TPageId::Events:
        return dmStatusAndDebug ? &dmStatusAndDebug->mdEvents : nullptr;
    case TPageId::DebugLog:
        return dmStatusAndDebug ? &dmStatusAndDebug->mdDebugLog : nullptr;
    default:
        return nullptr;
    }
}

bool CountsGridRows(TPageId page)
{
    return page == TPageId::InEvents || page == TPageId::ServiceEvents || page == TPageId::Shemas ||
           page == TPageId::UevCfg;
}

// The lists whose row actions work on the row the user picks in the grid (the grid's cursor and its
// table's current row part ways).
bool PicksRows(TPageId page)
{
    return CountsGridRows(page) || page == TPageId::Inputs || page == TPageId::VoiceCaptions;
}
} // namespace

MainRules::TColumnInputs CurrentColumnInputs()
{
    MainRules::TColumnInputs in;
    if (!dmMain)
        return in;
    const auto family = [](const char* pattern, int last) {
        QStringList values;
        const TMemData& props = dmMain->mdModuleProperties;
        for (int n = 1; n <= last; ++n)
        {
            const TMemField* field = props.FindField(QString(pattern).arg(n));
            values << (field && !props.IsEmpty() ? field->AsString() : QString());
        }
        return values;
    };
    in.SmsPhones = family("SMSC%1:CFG.PHNR", 10);
    in.GsmPhones = family("GSMC%1:CFG.PHNR", 2);
    in.Emails = family("EMAIL%1:CFG.ADDR", 4);
    in.CameraUrls = family("CAM%1:CFG.URL", 4);
    in.IpcAddresses = family("IPC%1:CFG.IP", 4);
    in.Pro = dmMain->Setting("IS_PRO_VERSION").AsBoolean();
    in.Wifi = dmMain->Setting("IS_WIFI_VERSION").AsBoolean();
    in.Inputs = g_ConnectionManager ? g_ConnectionManager->ConnectedModuleInputs() : 4;
    return in;
}

TGridPage::TGridPage(TPageId id, const char* grid, TPageContext& context, QWidget* parent)
    : TMainPage(id, context, parent), m_Grid(AddGrid(grid))
{
    if (id == TPageId::VoiceCaptions)
    {
        // The state as an image; the actions work on the slot picked in the grid.
        m_Grid->setItemDelegate(new TVoiceStateDelegate(m_Grid));
        m_Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_Grid->setSelectionMode(QAbstractItemView::SingleSelection);
        m_Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    // A double click on a list does what Modify does.
    if (PicksRows(id))
        connect(m_Grid, &QAbstractItemView::doubleClicked, this, [this] { Context().Actions.actModify->trigger(); });
}

bool TGridPage::RowPicked() const
{
    return !PicksRows(Id()) || m_Grid->currentIndex().isValid();
}

void TGridPage::Bind()
{
    TMainPage::Bind();
    // The row actions follow the row the user picks (a table read anew leaves none picked).
    if (!PicksRows(Id()) || !m_Grid->selectionModel())
        return;
    const auto follow = [this] { Context().Modes.SetActionsEnableds(); };
    connect(m_Grid->selectionModel(), &QItemSelectionModel::currentChanged, this, follow);
}

bool TGridPage::ListRows() const
{
    if (CountsGridRows(Id()))
        return m_Grid->model() && m_Grid->model()->rowCount() > 0;
    const TMemData* table = ListTable(Id());
    return table && !table->IsEmpty();
}

void TGridPage::DecorateGrids()
{
    // The followed events and the templates show their tables through a style proxy (cell colours
    // and hints); a grid without its table, or one already styled, stays as it is.
    if (Id() != TPageId::Events && Id() != TPageId::Shemas)
        return;
    auto* table = qobject_cast<TMemDataModel*>(m_Grid->model());
    if (!table)
        return;
    // The proxy takes the view's place as the table model's owner: a table shown anew in the view
    // frees both.
    auto* proxy = new TGridStyleProxy(
        Id() == TPageId::Events ? TGridStyleProxy::TKind::Events : TGridStyleProxy::TKind::Templates, table, m_Grid);
    table->setParent(proxy);
    m_Grid->setModel(proxy);
}

void TGridPage::ApplyRules(const TPageRules& rules)
{
    switch (Id())
    {
    case TPageId::InEvents:
    case TPageId::ServiceEvents:
        if (dmInputs)
            dmInputs->InitIpCam();
        ApplyColumns(MainRules::EventRuleColumns(CurrentColumnInputs()));
        break;
    case TPageId::UevCfg:
        ApplyColumns(MainRules::EventRuleColumns(CurrentColumnInputs()));
        break;
    case TPageId::Events:
        ApplyColumns(MainRules::FollowedEventColumns(CurrentColumnInputs()));
        break;
    case TPageId::Shemas:
        ApplyColumns({{"PR5_CAPTION", !rules.Wifi}, {"PR6_CAPTION", !rules.Wifi}});
        break;
    default:
        break;
    }
}

void TGridPage::ApplyColumns(const std::map<QString, bool>& columns)
{
    // A grid whose table has not come yet has no columns to show or hide.
    QAbstractItemModel* model = m_Grid->model();
    if (!SourceTable(model))
        return;
    for (const auto& [field, visible] : columns)
        TGridColumnChooser::ShowByRule(m_Grid, ViewColumnOfField(model, field), visible);
}

QWidget* TGridPage::DialogParent() const
{
    return Context().Modes.MainWidget();
}

bool TGridPage::RunOnPickedRow(TGridAction action, const std::function<void()>& operation) const
{
    if (action != TGridAction::Append && !m_Grid->currentIndex().isValid())
        return true;
    TakeGridCursor(m_Grid);
    operation();
    return true;
}

TEditState TGridPage::EditStateOf(TGridAction action)
{
    switch (action)
    {
    case TGridAction::Append:
        return esAppend;
    case TGridAction::Clone:
        return esClone;
    default:
        return esModify;
    }
}

bool TGridPage::HasRows(const TMemData& table)
{
    return table.Active() && !table.IsEmpty();
}

QString TGridPage::DeleteQuestion(const char* constant, const TMemData& table)
{
    const TMemField* name = table.FindField(QStringLiteral("NAME"));
    const QString row = name ? name->AsString() : QString();
    return row.isEmpty() ? LangText(constant) : LangText(constant) + "\n" + row;
}
