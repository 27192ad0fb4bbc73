#include "ui/pages/TRegistryPage.h"

#include "data/TdmModuleManager.h"
#include "platform/TGroupingProxyModel.h"
#include "platform/TMemDataModel.h"
#include "ui/frame/TMainWindowModes.h"
#include "ui/widgets/TGridColumns.h"
#include "ui/widgets/TGridRowDialog.h"
#include "widgets/TGroupedTreeView.h"

#include <QAction>
#include <QBoxLayout>
#include <QSortFilterProxyModel>

namespace
{
// The named columns of a list's grid model, sorted by one of them when asked.
class TRegistryColumns : public QSortFilterProxyModel
{
public:
    TRegistryColumns(const QStringList& fields, QObject* parent) : QSortFilterProxyModel(parent), m_Fields(fields)
    {
        setSortCaseSensitivity(Qt::CaseInsensitive);
        setSortLocaleAware(true);
    }

    int ColumnOfField(const QString& field) const
    {
        // Columns keep the table's order (also without rows, which a mapped index needs).
        auto* table = qobject_cast<TMemDataModel*>(sourceModel());
        const int column = table ? table->ColumnOfField(field) : -1;
        if (column < 0 || !filterAcceptsColumn(column, QModelIndex()))
            return -1;
        int shown = 0;
        for (int c = 0; c < column; ++c)
            shown += filterAcceptsColumn(c, QModelIndex()) ? 1 : 0;
        return shown;
    }

protected:
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex&) const override
    {
        auto* table = qobject_cast<TMemDataModel*>(sourceModel());
        const TMemField* field = table ? table->FieldOfColumn(sourceColumn) : nullptr;
        return field && m_Fields.contains(field->FieldName());
    }

private:
    QStringList m_Fields;
};
} // namespace

QString RegistryLookupText(const TMemData& list, const QString& keyField, const QString& key, const QString& textField)
{
    const int row = TdmModuleManager::FindViewRow(list, keyField, key);
    const TMemField* text = list.FindField(textField);
    return row < 0 || !text ? QString() : list.ViewValue(row, text->Index()).toString();
}

TRegistryPage::TRegistryPage(TPageId id, const char* grid, TPageContext& context, QWidget* parent)
    : TMainPage(id, context, parent), m_Grid(new TGroupedTreeView(LayoutControl()))
{
    m_Grid->setObjectName(grid);
    Layout()->addWidget(m_Grid);
    // A double click on a row, or Enter, does what the page's Modify does (a group row opens nothing).
    OpenRowDialogFrom(m_Grid, [this](const QModelIndex& index) {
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
    const TMemData* list = List();
    return list && !list->IsEmpty();
}

bool TRegistryPage::NothingToDelete() const
{
    const TMemData* list = List();
    return !list || !list->Active() || list->IsEmpty();
}

void TRegistryPage::Regroup()
{
    if (m_Grid->Grouping())
        m_Grid->Grouping()->SetGroupColumn(m_Grid->Grouping()->GroupColumn());
}

QWidget* TRegistryPage::Window() const
{
    return Context().Modes.MainWidget();
}

void TRegistryPage::ActionsChanged() const
{
    Context().Modes.SetActionsEnableds();
}

void TRegistryPage::BindGrid(TMemData& list, const char* groupField, const char* sortField,
                             std::function<QString(const QString&)> groupText)
{
    // The models belong to the page, not to the grid: the grid (made first, so freed first) must not
    // outlive its models while it is being destroyed. A grid bound again lets go of the old ones.
    TGroupingProxyModel* oldGrouping = m_Grid->Grouping();
    auto* table = new TMemDataModel(&list, this);
    auto* columns = new TRegistryColumns(
        GridColumns::LeadingFields(m_Grid->objectName()) + GridColumns::InternalFields(m_Grid->objectName()), this);
    columns->setSourceModel(table);
    if (*sortField)
        columns->sort(columns->ColumnOfField(sortField), Qt::AscendingOrder);
    // The grouping is set before the rows come: laid out once, not first by the first column.
    auto* grouping = new TGroupingProxyModel(this);
    const int groupColumn = columns->ColumnOfField(groupField);
    grouping->SetGroupColumn(groupColumn);
    grouping->SetGroupText([columns, groupColumn, groupText = std::move(groupText)](int row) {
        return groupText(columns->index(row, groupColumn).data(Qt::EditRole).toString());
    });
    grouping->SetSourceModel(columns);
    m_Grid->SetGrouping(grouping);
    if (oldGrouping)
    {
        auto* oldColumns = qobject_cast<QAbstractProxyModel*>(oldGrouping->SourceModel());
        QAbstractItemModel* oldTable = oldColumns ? oldColumns->sourceModel() : nullptr;
        delete oldGrouping;
        delete oldColumns;
        delete oldTable;
    }
    GridColumns::Apply(m_Grid);
}
