/*
 * Provides the base for pages showing one list in a grid, plus CurrentColumnInputs, which gathers
 * the column rules' inputs from dmMain's module properties and settings and the connected module's
 * input count. A TGridPage adds its grid at construction. Bind, after TMainPage::Bind attaches the
 * tables, watches the list's emptiness and the picked row so the action states follow them.
 * ApplyRules shows or hides columns only on the Events page. Subclasses run their row actions
 * through RunOnPickedRow, EditStateOf, HasRows and DeleteQuestion.
 */
#include "ui/pages/TGridPage.h"

#include "connection/TConnectionManager.h"
#include "data/TdmMain.h"
#include "data/TdmStatus.h"
#include "platform/TLanguageManager.h"
#include "platform/TMemDataModel.h"
#include "platform/TSourceTable.h"
#include "ui/frame/TMainFields.h"
#include "ui/frame/TMainWindowModes.h"
#include "ui/widgets/TGridCursor.h"
#include "ui/widgets/TGridRowDialog.h"
#include "ui/widgets/TGridStyleProxy.h"
#include "widgets/TGridColumnChooser.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QTableView>

MainRules::TColumnInputs CurrentColumnInputs()
{
    MainRules::TColumnInputs in;
    // Without dmMain every list stays empty and every flag keeps its default.
    if (!dmMain)
        return in;
    // Reads fields pattern 1 to last and appends an empty entry for a missing field or an empty
    // properties table, so the list always has last entries; SMSC%1 with 10 gives ten phones.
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
    // With no connection manager the input count falls back to 4.
    in.Inputs = g_ConnectionManager ? g_ConnectionManager->ConnectedModuleInputs() : 4;
    return in;
}

TGridPage::TGridPage(TPageId id, const char* grid, TPageContext& context, QWidget* parent)
    : TMainPage(id, context, parent), m_Grid(AddGrid(grid))
{
}

TGridPage::TGridPage(TPageId id, const char* grid, TPickedRows, TPageContext& context, QWidget* parent)
    : TMainPage(id, context, parent), m_Grid(AddGrid(grid)), m_PicksRows(true)
{
    // The row's dialog is its editor: a double click or Enter does what Modify does.
    OpenRowDialogFrom(m_Grid, [this](const QModelIndex&) { Context().Actions.actModify->trigger(); });
}

bool TGridPage::RowPicked() const
{
    // Pages that do not pick rows always count as having one picked.
    return !m_PicksRows || m_Grid->currentIndex().isValid();
}

void TGridPage::Bind()
{
    TMainPage::Bind();
    const auto follow = [this] { Context().Modes.SetActionsEnableds(); };
    // The actions that need rows (save to file, the row actions) follow the rows as they come and
    // go: a query fills the grid while its page is in front.
    if (QAbstractItemModel* model = m_Grid->model())
    {
        // The baseline taken at bind time makes the first later signal refresh only if emptiness
        // really changed.
        m_HadRows = ListRows();
        const auto rowsChanged = [this, follow] {
            // Only a change between empty and non-empty refreshes the actions. Inserting a third
            // row into a two-row list does nothing; inserting the first row does. Since ListRows
            // now differs, flipping m_HadRows sets it to the new state.
            if (ListRows() == m_HadRows)
                return;
            m_HadRows = !m_HadRows;
            follow();
        };
        connect(model, &QAbstractItemModel::rowsInserted, this, rowsChanged);
        connect(model, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
        connect(model, &QAbstractItemModel::modelReset, this, rowsChanged);
    }
    // The row actions follow the row the user picks (a table read anew leaves none picked).
    if (m_PicksRows && m_Grid->selectionModel())
        connect(m_Grid->selectionModel(), &QItemSelectionModel::currentChanged, this, follow);
}

bool TGridPage::ListRows() const
{
    if (const TMemData* table = ListTable())
        return !table->IsEmpty();
    // Without a backing table the model's rows count, and a grid without a model has none.
    return m_Grid->model() && m_Grid->model()->rowCount() > 0;
}

const TMemData* TGridPage::ListTable() const
{
    // The status tables are used only while their module exists; otherwise the grid's own rows
    // count.
    if (Id() == TPageId::Events && dmStatusAndDebug)
        return &dmStatusAndDebug->mdEvents;
    if (Id() == TPageId::DebugLog && dmStatusAndDebug)
        return &dmStatusAndDebug->mdDebugLog;
    return nullptr;
}

void TGridPage::DecorateGrids()
{
    if (Id() == TPageId::Events)
        ShowStyled(TGridStyleProxy::TKind::Events);
}

void TGridPage::ShowStyled(TGridStyleProxy::TKind kind)
{
    // Only a grid whose model is the raw TMemDataModel is wrapped. Once the proxy is set the cast
    // fails, so a second call changes nothing.
    auto* table = qobject_cast<TMemDataModel*>(m_Grid->model());
    if (!table)
        return;
    // The proxy takes the view's place as the table model's owner: a table shown anew in the view
    // frees both.
    auto* proxy = new TGridStyleProxy(kind, table, m_Grid);
    table->setParent(proxy);
    m_Grid->setModel(proxy);
}

void TGridPage::ApplyRules(const TPageRules&)
{
    if (Id() == TPageId::Events)
        ApplyColumns(MainRules::FollowedEventColumns(CurrentColumnInputs()));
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
    // Returns true even when nothing runs, so the caller treats the action as handled.
    if (action != TGridAction::Append && !m_Grid->currentIndex().isValid())
        return true;
    // The table's cursor moves to the picked row before the operation reads it.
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
        // Modify and any other action map to esModify.
        return esModify;
    }
}

bool TGridPage::HasRows(const TMemData& table)
{
    // An inactive table counts as having no rows.
    return table.Active() && !table.IsEmpty();
}

QString TGridPage::DeleteQuestion(const char* constant, const TMemData& table)
{
    const TMemField* name = table.FindField(QStringLiteral("NAME"));
    const QString row = name ? name->AsString() : QString();
    // With no NAME field or an empty name, the question is the plain text alone.
    return row.isEmpty() ? LangText(constant) : LangText(constant) + "\n" + row;
}
