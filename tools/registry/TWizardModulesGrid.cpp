/*
 * Shows the migration's module list as an editable grid grouped by server. The rows pass through a
 * chain of models: a table model over the migration's module list, the wizard model, a filter
 * proxy that also sorts by name, a grouping proxy keyed on the server column, and a grouped tree
 * view. A filter row is bound to the filter proxy and follows the view's header. The model's
 * callbacks and the server lookup hold references to the migration and its module list, so these
 * must outlive the widget. The constructor calls ApplyModuleType last, once the columns exist.
 */
#include "tools/registry/TWizardModulesGrid.h"

#include "platform/TGroupingProxyModel.h"
#include "platform/TLanguageManager.h"
#include "platform/TMemDataModel.h"
#include "tools/registry/TWizardGrid.h"
#include "tools/registry/TdmMigration.h"
#include "widgets/TGridColumnChooser.h"
#include "widgets/TGridEmptyText.h"
#include "widgets/TGridFilterRow.h"
#include "widgets/TGroupedTreeView.h"

#include <QColor>
#include <QHeaderView>
#include <QVBoxLayout>

namespace
{
// Background for the editable text cells of new rows; IMPORT is editable but keeps the default
// background.
const QColor EditableColor(0xFF, 0xF6, 0xCE);
// Text colour of every row whose IS_NEW flag is not set.
const QColor ExistingTextColor(0x80, 0x80, 0x80);
// Characters the user-name editor refuses.
const QString UserNameRefused = "~<>=|&$%\",^?'";

// The shown columns in their order; the others are the list's own (keys, the module's second SIM,
// the server the rows are grouped by) and are neither shown nor offered.
const QStringList ShownFields = {"IMPORT", "NAME", "MAC_IDENTIFIER", "IDENTIFIER", "USER_NAME", "PASSWORD", "COMMENT"};
// The columns with a filter cell: the texts (not the check box, not the stars).
const QStringList FilteredFields = {"NAME", "MAC_IDENTIFIER", "IDENTIFIER", "USER_NAME", "COMMENT"};
// Shared by CanEdit and Background, so a field added here becomes both editable and tinted on new
// rows.
const QStringList EditableFields = {"IMPORT", "NAME", "USER_NAME", "PASSWORD", "COMMENT"};

// Returns false when the table has no such field. Without an IS_NEW column every row is therefore
// read-only and grey.
bool RowFlag(const TMemData& table, int row, const char* field)
{
    const TMemField* found = table.FindField(field);
    return found && table.ViewValue(row, found->Index()).toBool();
}
} // namespace

TWizardModulesGrid::TWizardModulesGrid(TdmMigration& migration, QWidget* parent)
    : QWidget(parent), m_Migration(migration)
{
    setObjectName("pnlModules");
    TMemData& modules = migration.mdModules;
    auto* table = new TMemDataModel(&modules, this);
    m_Model = new TWizardGridModel(table, this);
    // Shows the server's name in place of its UID, and falls back to the UID itself when the
    // migration has no name for it.
    m_Model->SetLookup("UID_SERVER", [&migration](const QVariant& value) {
        return migration.ServerName(value.toString()).value_or(value.toString());
    });
    m_Model->SetMasked("PASSWORD");
    m_Model->CanEdit = [&modules](int row, const QString& field) {
        return EditableFields.contains(field) && RowFlag(modules, row, "IS_NEW");
    };
    m_Model->Background = [&modules](int row, const QString& field) {
        return EditableFields.contains(field) && field != "IMPORT" && RowFlag(modules, row, "IS_NEW") ? EditableColor
                                                                                                      : QColor();
    };
    m_Model->Foreground = [&modules](int row, const QString&) {
        return RowFlag(modules, row, "IS_NEW") ? QColor() : ExistingTextColor;
    };

    // table → look → filter and sort by name → groups by server → tree
    m_Filter = new TGridFilterProxy(this);
    m_Filter->SetMatch(GridFilter::TMatch::Containing);
    m_Filter->setSourceModel(m_Model);
    m_Filter->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_Filter->setSortLocaleAware(true);
    // Column numbers taken from the table are used on every layer of the chain. Each proxy must
    // therefore keep the table's columns in the same order.
    m_Filter->sort(table->ColumnOfField("NAME"), Qt::AscendingOrder);
    m_Grouping = new TGroupingProxyModel(this);
    const int serverColumn = table->ColumnOfField("UID_SERVER");
    m_Grouping->SetGroupColumn(serverColumn);
    m_Grouping->SetGroupText(
        [this, serverColumn](int row) { return m_Filter->index(row, serverColumn).data(Qt::DisplayRole).toString(); });
    m_Grouping->SetSourceModel(m_Filter);

    grdModules = new TGroupedTreeView(this);
    grdModules->setObjectName("grdModules");
    grdModules->SetGrouping(m_Grouping);
    auto* delegate = new TWizardDelegate(grdModules);
    // Both fields refuse only the single quote; the user-name field refuses the wider set defined
    // above.
    for (const char* field : {"NAME", "COMMENT"})
        delegate->SetRefused(field, "'");
    delegate->SetRefused("USER_NAME", UserNameRefused);
    grdModules->setItemDelegate(delegate);

    QHeaderView* header = grdModules->header();
    // Columns outside ShownFields are hidden and also withdrawn from the column chooser, so the
    // user cannot bring them back.
    for (int column = 0; column < table->columnCount(); ++column)
    {
        const QString field = table->FieldOfColumn(column)->FieldName();
        if (!ShownFields.contains(field))
        {
            grdModules->setColumnHidden(column, true);
            TGridColumnChooser::SetOffered(grdModules, field, false);
        }
    }
    // Moves each shown column to its place in ShownFields order. A move to place p only shifts
    // sections at visual positions p and later, so earlier placements stay. For example, IMPORT
    // moves to 0 and NAME then moves to 1 without disturbing it.
    for (int place = 0; place < ShownFields.size(); ++place)
        header->moveSection(header->visualIndex(table->ColumnOfField(ShownFields[place])), place);

    // The grouping keeps the table's columns: the header's columns are the filter's.
    m_FilterRow = new TGridFilterRow(m_Filter, this);
    m_FilterRow->setObjectName("grdModulesFilterRow");
    for (const QString& field : FilteredFields)
        m_FilterRow->AddColumn(table->ColumnOfField(field), "edtFilter" + field);
    m_FilterRow->SetDelay(FilterDelayMs);
    m_FilterRow->FollowHeader(header);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_FilterRow);
    layout->addWidget(grdModules, 1);
    // Runs after the columns are hidden and ordered, so that the user-name rule is applied last.
    ApplyModuleType(migration.ModuleType());
}

void TWizardModulesGrid::ApplyModuleType(const QString& moduleType)
{
    // USER_NAME is shown only when the type equals ModuleTypeWithUser, and hidden for any other
    // type, including an empty one.
    TGridColumnChooser::ShowByRule(grdModules, m_Model->Source()->ColumnOfField("USER_NAME"),
                                   moduleType == ModuleTypeWithUser);
}

void TWizardModulesGrid::Regroup()
{
    // Setting the same group column again is what rebuilds the groups with the current group
    // texts.
    m_Grouping->SetGroupColumn(m_Grouping->GroupColumn());
}

void TWizardModulesGrid::Localize()
{
    // Both texts come from the active language at the time of the call, so this must run again
    // after the language changes.
    m_FilterRow->SetHint(LangText("FilterRowText"));
    TGridEmptyText::Of(grdModules)->SetText(LangText("NoDataToDisplayInfoText"));
}
