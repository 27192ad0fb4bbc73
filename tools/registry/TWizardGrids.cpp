/*
 * Builds the wizard's servers, modules and import log grids and binds them to the migration and
 * import log data modules. The constructor makes the widgets and the shared popup menu. Bind then
 * gives each grid a TWizardGridModel over its table with lookups, edit rules and colours. Each
 * grid's context menu goes through ShowMenu, which records the grid in m_ActiveGridView so the
 * menu's actions work on it. The import count label follows the modules model's changes and is
 * rewritten by Localize and SetAllImport.
 */
#include "tools/registry/TWizardGrids.h"

#include "platform/TLanguageManager.h"
#include "platform/TMemDataModel.h"
#include "registrydb/RegistryTypes.h"
#include "tools/registry/TWizardGrid.h"
#include "tools/registry/TWizardModulesGrid.h"
#include "tools/registry/TdmMigration.h"
#include "tools/registry/TdmRegistryAccess.h"
#include "tools/registry/TdmWizardImportLog.h"
#include "widgets/TGridColumnChooser.h"
#include "widgets/TGridColumnWidths.h"
#include "widgets/TGridEmptyText.h"
#include "widgets/TGroupedTreeView.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

namespace
{
// These are the background of server cells that take a value and the text colour of servers the
// registry already holds.
const QColor EditableColor(0xFF, 0xF6, 0xCE);
const QColor ExistingTextColor(0x80, 0x80, 0x80);
// Background of an import log row, indexed by the row's TYPE value 0 to 3; other types keep the
// default.
const QColor LogColors[] = {QColor(0xC1, 0xF0, 0xC8), QColor(0xFF, 0xB3, 0xB3), QColor(0xFF, 0xF6, 0xCE),
                            QColor(0xC1, 0xF0, 0xC8)};

// False when the table has no such field. row is a shown row of the table, the same row the grid
// callbacks receive.
bool RowFlag(TMemData& table, int row, const char* field)
{
    const TMemField* found = table.FindField(field);
    return found && table.ViewValue(row, found->Index()).toBool();
}
} // namespace

TWizardGrids::TWizardGrids(QWidget* window) : QObject(window)
{
    grdServers = new QTableView;
    grdServers->setObjectName("grdServers");
    // The modules grid comes with the migration's data module (Bind).
    m_ModulesPage = new QWidget;
    m_ModulesPage->setObjectName("pgModules");
    auto* modulesLayout = new QVBoxLayout(m_ModulesPage);
    modulesLayout->setContentsMargins(0, 0, 0, 0);
    // The label is the first item on the modules page; Bind later inserts the modules grid in
    // front of it.
    lblImportCount = new QLabel(m_ModulesPage);
    lblImportCount->setObjectName("lblImportCount");
    modulesLayout->addWidget(lblImportCount);
    grdImportLog = new QTableView;
    grdImportLog->setObjectName("grdImportLog");
    CreateMenu(window);
    Bind();
}

void TWizardGrids::CreateMenu(QWidget* window)
{
    ppmGridActions = new QMenu(window);
    ppmGridActions->setObjectName("ppmGridActions");
    actApplyBestFit = ppmGridActions->addAction(QString());
    actApplyBestFit->setObjectName("actApplyBestFit");
    actColumnAutoWidth = ppmGridActions->addAction(QString());
    actColumnAutoWidth->setObjectName("actColumnAutoWidth");
    actColumnAutoWidth->setCheckable(true);
    actSelectAll = ppmGridActions->addAction(QString());
    actSelectAll->setObjectName("actSelectAll");
    actDeselectAll = ppmGridActions->addAction(QString());
    actDeselectAll->setObjectName("actDeselectAll");
    actColumnChooser = ppmGridActions->addAction(QString());
    actColumnChooser->setObjectName("actColumnChooser");
    // Each action works on m_ActiveGridView, the grid whose menu ShowMenu last opened.
    connect(actApplyBestFit, &QAction::triggered, this, [this] { GridColumnWidths::ApplyBestFit(m_ActiveGridView); });
    connect(actColumnAutoWidth, &QAction::triggered, this,
            [this](bool on) { GridColumnWidths::SetAutoWidth(m_ActiveGridView, on); });
    connect(actColumnChooser, &QAction::triggered, this, [this] {
        if (TGridColumnChooser* chooser = TGridColumnChooser::Of(m_ActiveGridView))
            chooser->Open();
    });
    connect(actSelectAll, &QAction::triggered, this, [this] { SetAllImport(true); });
    connect(actDeselectAll, &QAction::triggered, this, [this] { SetAllImport(false); });
}

void TWizardGrids::CreateGrid(QTableView* grid, TWizardGridModel* model)
{
    // Sorting happens in this proxy above the TWizardGridModel, so the rows passed to the model's
    // callbacks stay those of the source table in any sort order.
    auto* sorted = new QSortFilterProxyModel(grid);
    sorted->setSourceModel(model);
    grid->setModel(sorted);
    grid->setItemDelegate(new TWizardDelegate(grid));
    // Only the import log shows row numbers.
    grid->verticalHeader()->setVisible(grid == grdImportLog);
    AttachMenu(grid);
}

void TWizardGrids::AttachMenu(QAbstractItemView* grid)
{
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QAbstractItemView::customContextMenuRequested, this,
            [this, grid](const QPoint& position) { ShowMenu(grid, position); });
}

void TWizardGrids::Bind()
{
    // All three data modules are needed. Without any one of them, no grid gets a model and
    // m_ModulesGrid stays null.
    if (!dmMigration || !dmWizardImportLog || !dmRegistryAccess)
        return;
    TdmMigration& migration = *dmMigration;

    // Servers: names and comments of servers the registry does not have yet can be edited.
    auto* servers = new TWizardGridModel(new TMemDataModel(&migration.mdServers, this), this);
    // Null or invalid values and protocols other than the two known ones show an empty text.
    servers->SetLookup("PROTOCOL", [](const QVariant& value) {
        if (value.isNull() || !value.isValid())
            return QString();
        return value.toInt() == Registry::ProtocolYux       ? QString("YUX")
               : value.toInt() == Registry::ProtocolVornmon ? QString("VORNmon")
                                                            : QString();
    });
    // Rows whose EXISTING flag is set stay read-only. Background uses the same test, so the tint
    // always matches what can be edited.
    servers->CanEdit = [&migration](int row, const QString& field) {
        return (field == "NAME" || field == "COMMENT") && !RowFlag(migration.mdServers, row, "EXISTING");
    };
    servers->Background = [&migration](int row, const QString& field) {
        return (field == "NAME" || field == "COMMENT") && !RowFlag(migration.mdServers, row, "EXISTING") ? EditableColor
                                                                                                         : QColor();
    };
    servers->Foreground = [&migration](int row, const QString&) {
        return RowFlag(migration.mdServers, row, "EXISTING") ? ExistingTextColor : QColor();
    };
    CreateGrid(grdServers, servers);
    // Column numbers of the source model serve here because both proxies keep the source's
    // columns.
    for (const char* hidden : {"UID", "EXISTING", "PASSWORD"})
        grdServers->setColumnHidden(servers->Source()->ColumnOfField(hidden), true);
    GridColumnWidths::Prepare(grdServers);
    grdServers->setSortingEnabled(true);
    grdServers->sortByColumn(servers->Source()->ColumnOfField("NAME"), Qt::AscendingOrder);
    auto* serverDelegate = static_cast<TWizardDelegate*>(grdServers->itemDelegate());
    // NAME and COMMENT refuse the single quote, both in the editor and again on commit.
    serverDelegate->SetRefused("NAME", "'");
    serverDelegate->SetRefused("COMMENT", "'");

    // Modules: grouped under their servers, with the filter row; only new modules can be chosen or edited.
    m_ModulesGrid = new TWizardModulesGrid(migration, m_ModulesPage);
    // The grid goes before the count label at index 0 and takes all spare height with stretch 1.
    static_cast<QVBoxLayout*>(m_ModulesPage->layout())->insertWidget(0, m_ModulesGrid, 1);
    grdModules = m_ModulesGrid->Grid();
    AttachMenu(grdModules);
    GridColumnWidths::Prepare(grdModules);
    TWizardGridModel* modules = m_ModulesGrid->Model();
    // These four signals cover checkbox edits, reloads and added or removed rows, so the count
    // keeps up with the table.
    connect(modules, &QAbstractItemModel::dataChanged, this, [this] { UpdateImportCount(); });
    connect(modules, &QAbstractItemModel::modelReset, this, [this] { UpdateImportCount(); });
    connect(modules, &QAbstractItemModel::rowsInserted, this, [this] { UpdateImportCount(); });
    connect(modules, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateImportCount(); });

    // Import log: read-only, whole rows, coloured by type.
    TdmWizardImportLog& importLog = *dmWizardImportLog;
    auto* log = new TWizardGridModel(new TMemDataModel(&importLog.mdImportLog, this), this);
    // A type inside mdImportLogTypes shows the text in column 1 of that row. For example, type 2
    // with at least three types shows row 2's text, while an out-of-range type shows its raw
    // number.
    log->SetLookup("TYPE", [&importLog](const QVariant& value) {
        const int type = value.toInt();
        return type >= 0 && type < importLog.mdImportLogTypes.RecordCount()
                   ? importLog.mdImportLogTypes.ViewText(type, 1)
                   : value.toString();
    });
    log->Background = [&importLog](int row, const QString&) {
        const int type =
            importLog.mdImportLog.ViewValue(row, importLog.mdImportLog.FieldByName("TYPE").Index()).toInt();
        return type >= 0 && type < 4 ? LogColors[type] : QColor();
    };
    CreateGrid(grdImportLog, log);
    grdImportLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdImportLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // When, of what kind, then the message, which takes the room the others leave.
    QHeaderView* logHeader = grdImportLog->horizontalHeader();
    const int message = log->Source()->ColumnOfField("INFORMATION");
    // Moving TYPE to the visual place of INFORMATION shifts INFORMATION one place right, so the
    // type comes just before the message.
    logHeader->moveSection(logHeader->visualIndex(log->Source()->ColumnOfField("TYPE")),
                           logHeader->visualIndex(message));
    GridColumnWidths::Prepare(grdImportLog);
    GridColumnWidths::SetStretchColumn(grdImportLog, message);
}

void TWizardGrids::Localize()
{
    actApplyBestFit->setText(LangText("ApplyBestFit"));
    actColumnAutoWidth->setText(LangText("ColumnAutoWidth"));
    actSelectAll->setText(LangText("SelectAll"));
    actDeselectAll->setText(LangText("DeselectAll"));
    actColumnChooser->setText(LangText("ColumnChooser"));
    // The modules grid exists only after Bind succeeded.
    if (m_ModulesGrid)
        m_ModulesGrid->Localize();
    for (QTableView* grid : {grdServers, grdImportLog})
        TGridEmptyText::Of(grid)->SetText(LangText("NoDataToDisplayInfoText"));
    if (dmMigration)
    {
        struct TLabel
        {
            TMemData* table;
            const char* field;
            const char* constant;
        };
        // Each entry sets the column caption that the grids show for one field of the migration's
        // tables.
        const TLabel labels[] = {
            {&dmMigration->mdServers, "NAME", "ColumnName"},
            {&dmMigration->mdServers, "PROTOCOL", "ColumnProtocol"},
            {&dmMigration->mdServers, "ADDRESS", "ColumnAddress"},
            {&dmMigration->mdServers, "PORT", "ColumnPort"},
            {&dmMigration->mdServers, "COMMENT", "ColumnComment"},
            {&dmMigration->mdModules, "IMPORT", "ColumnImport"},
            {&dmMigration->mdModules, "NAME", "ColumnName"},
            {&dmMigration->mdModules, "UID_SERVER", "ColumnServer"},
            {&dmMigration->mdModules, "IDENTIFIER", "ColumnIdentifier"},
            {&dmMigration->mdModules, "USER_NAME", "ColumnUserName"},
            {&dmMigration->mdModules, "PASSWORD", "ColumnPassword"},
            {&dmMigration->mdModules, "COMMENT", "ColumnComment"},
            {&dmMigration->mdModules, "MAC_IDENTIFIER", "ColumnMac"},
        };
        for (const TLabel& label : labels)
            label.table->FieldByName(label.field).SetDisplayLabel(LangText(label.constant));
    }
    if (dmWizardImportLog)
    {
        // The import log data module localizes its own texts first; the captions of its three
        // columns are set here.
        dmWizardImportLog->Localize();
        dmWizardImportLog->mdImportLog.FieldByName("TIMESTAMP").SetDisplayLabel(LangText("ColumnTimestamp"));
        dmWizardImportLog->mdImportLog.FieldByName("INFORMATION").SetDisplayLabel(LangText("ColumnInformation"));
        dmWizardImportLog->mdImportLog.FieldByName("TYPE").SetDisplayLabel(LangText("ColumnType"));
    }
    // The count label holds a translated caption, so it is rebuilt in the new language.
    UpdateImportCount();
}

void TWizardGrids::UpdateImportCount()
{
    if (!dmMigration || !lblImportCount)
        return;
    TMemData& modules = dmMigration->mdModules;
    const int column = modules.FieldByName("IMPORT").Index();
    int count = 0;
    // Counts over the table's shown rows. For example, five modules with three chosen give the
    // caption of ColumnImport followed by ": 3".
    for (int row = 0; row < modules.RecordCount(); ++row)
        count += modules.ViewValue(row, column).toBool() ? 1 : 0;
    lblImportCount->setText(LangText("ColumnImport") + ": " + QString::number(count));
}

void TWizardGrids::SetAllImport(bool value)
{
    TMemData& modules = dmMigration->mdModules;
    // The loop moves the table's cursor, so the bookmark brings back the user's current row
    // afterwards if that row still exists.
    const TBookmark bookmark = modules.GetBookmark();
    for (modules.First(); !modules.Eof(); modules.Next())
    {
        // Choosing all skips modules that are not new, while choosing none clears every module,
        // old ones included.
        if (value && !modules.FieldByName("IS_NEW").AsBoolean())
            continue;
        modules.Edit();
        modules.FieldByName("IMPORT").SetAsBoolean(value);
        modules.Post();
    }
    if (modules.BookmarkValid(bookmark))
        modules.GotoBookmark(bookmark);
    UpdateImportCount();
}

void TWizardGrids::ShowMenu(QAbstractItemView* grid, const QPoint& position)
{
    m_ActiveGridView = grid;
    // The check mark mirrors the clicked grid's own auto width setting before the menu opens.
    actColumnAutoWidth->setChecked(GridColumnWidths::AutoWidth(grid));
    // Choosing all or none applies only to the modules grid.
    actSelectAll->setVisible(grid == grdModules);
    actDeselectAll->setVisible(grid == grdModules);
    // position comes in the viewport's coordinates, so it is mapped from the viewport to screen
    // coordinates.
    ppmGridActions->popup(grid->viewport()->mapToGlobal(position));
}
