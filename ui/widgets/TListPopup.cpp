#include "ui/widgets/TListPopup.h"

#include "platform/TMemDataModel.h"

#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>

namespace
{
// The column of a field: by the model's field names (a model over a look-up table), -1 when missing.
int ColumnOfField(const QAbstractItemModel* model, const QString& field)
{
    if (const auto* table = qobject_cast<const TMemDataModel*>(model))
        return table->ColumnOfField(field);
    for (int column = 0; column < model->columnCount(); ++column)
        if (model->headerData(column, Qt::Horizontal, TMemDataModel::FieldNameRole).toString() == field)
            return column;
    return -1;
}
} // namespace

TListPopup::TListPopup(const QStringList& fields, QWidget* parent) : QTableView(parent), m_Fields(fields)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->hide();
    verticalHeader()->setResizeContentsPrecision(MeasuredRows);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
}

void TListPopup::setModel(QAbstractItemModel* model)
{
    for (const QMetaObject::Connection& connection : m_ModelConnections)
        disconnect(connection);
    m_ModelConnections.clear();
    QTableView::setModel(model);
    if (model)
    {
        // Connected after the header's own: a rebuilt table's columns are set again once the header has
        // taken its new sections.
        m_ModelConnections << connect(model, &QAbstractItemModel::modelReset, this, &TListPopup::ShowColumns)
                           << connect(model, &QAbstractItemModel::layoutChanged, this, &TListPopup::ShowColumns)
                           << connect(model, &QAbstractItemModel::columnsInserted, this, &TListPopup::ShowColumns)
                           << connect(model, &QAbstractItemModel::columnsRemoved, this, &TListPopup::ShowColumns)
                           << connect(model, &QAbstractItemModel::rowsInserted, this, &TListPopup::FitWidthLater)
                           << connect(model, &QAbstractItemModel::dataChanged, this, &TListPopup::FitWidthLater)
                           << connect(model, &QAbstractItemModel::headerDataChanged, this, &TListPopup::FitWidthLater);
    }
    ShowColumns();
}

void TListPopup::ShowColumns()
{
    const QAbstractItemModel* list = model();
    if (!list)
        return;
    QHeaderView* header = horizontalHeader();
    QList<int> shown;
    for (const QString& field : m_Fields)
        if (const int column = ColumnOfField(list, field); column >= 0 && !shown.contains(column))
            shown << column;
    for (int column = 0; column < list->columnCount(); ++column)
        setColumnHidden(column, !shown.contains(column));
    for (int place = 0; place < shown.size(); ++place)
        header->moveSection(header->visualIndex(shown.at(place)), place);
    // One column needs no caption over it; several are told apart by theirs.
    header->setVisible(shown.size() > 1);
    FitWidthLater();
}

void TListPopup::FitWidthLater()
{
    // Once for the changes of one pass of the event loop (a list filled row by row).
    if (m_FitPending)
        return;
    m_FitPending = true;
    QMetaObject::invokeMethod(this, &TListPopup::FitWidth, Qt::QueuedConnection);
}

void TListPopup::FitWidth()
{
    m_FitPending = false;
    const QAbstractItemModel* list = model();
    if (!list)
        return;
    QList<int> shown;
    for (int column = 0; column < list->columnCount(); ++column)
        if (!isColumnHidden(column))
            shown << column;
    // One column takes the combo box's width; a list of several widens its drop-down to them (the combo
    // box gives its drop-down the width its view asks for at least).
    if (shown.size() < 2)
    {
        setMinimumWidth(0);
        return;
    }
    QHeaderView* header = horizontalHeader();
    int width = 0;
    for (const int column : shown)
    {
        const int columnWidth = std::max(sizeHintForColumn(column), header->sectionSizeHint(column));
        header->resizeSection(column, columnWidth);
        width += columnWidth;
    }
    setMinimumWidth(width + verticalScrollBar()->sizeHint().width() + 2 * frameWidth());
}

TListPopup* ShowListColumns(QComboBox* box, const QStringList& fields)
{
    auto* popup = new TListPopup(fields, box);
    box->setView(popup);
    return popup;
}
