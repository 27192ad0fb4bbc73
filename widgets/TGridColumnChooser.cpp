/*
 * Keeps one chooser per view, and the view's list of fields not to offer, as dynamic properties on
 * the view, so the setting exists before the chooser does and survives model resets. Fill lists
 * the offered columns in visual order, checked from the header's hidden state. ItemChanged hides
 * or shows the column on the header, and m_Filling keeps Fill's own check changes from reaching
 * it. ShowByRule sets a column's visibility and its offering together.
 */
#include "widgets/TGridColumnChooser.h"

#include "platform/TLanguageManager.h"
#include "widgets/TGridLayoutState.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

namespace
{
const char* const ChooserProperty = "ColumnChooser";
const char* const NotOfferedProperty = "ColumnChooserNotOffered"; // field names kept out of the list
// Each list item carries its field name under this role, so a row maps back to its column even
// after columns move.
const int FieldRole = Qt::UserRole;

QStringList NotOffered(const QAbstractItemView* view)
{
    return view ? view->property(NotOfferedProperty).toStringList() : QStringList();
}

int ColumnOf(const QHeaderView& header, const QString& field)
{
    return GridLayoutState::ColumnNames(header).indexOf(field);
}
} // namespace

void TGridColumnChooser::RegisterTexts()
{
    // Registers the title under the same key Open passes to LangText.
    TLanguageManager::Instance().RegisterConstants({{"ColumnChooser", "Oszlopválasztó"}});
}

TGridColumnChooser* TGridColumnChooser::Of(QAbstractItemView* view)
{
    if (!view)
        return nullptr;
    // The chooser pointer stored on the view makes repeated calls return the same dialog; a new
    // one is parented to the view.
    if (auto* existing = view->property(ChooserProperty).value<TGridColumnChooser*>())
        return existing;
    auto* chooser = new TGridColumnChooser(view);
    view->setProperty(ChooserProperty, QVariant::fromValue(chooser));
    return chooser;
}

void TGridColumnChooser::SetOffered(QAbstractItemView* view, const QString& field, bool offered)
{
    if (!view || field.isEmpty())
        return;
    QStringList kept = NotOffered(view);
    if (offered)
        kept.removeAll(field);
    else if (!kept.contains(field))
        kept << field;
    view->setProperty(NotOfferedProperty, kept);
    // An open chooser follows at once.
    if (auto* chooser = view->property(ChooserProperty).value<TGridColumnChooser*>(); chooser && chooser->isVisible())
        chooser->Fill();
}

bool TGridColumnChooser::Offered(const QAbstractItemView* view, const QString& field)
{
    return !NotOffered(view).contains(field);
}

void TGridColumnChooser::ShowByRule(QAbstractItemView* view, int column, bool shown)
{
    QHeaderView* header = GridLayoutState::Header(view);
    // A view without a header or an out-of-range column is ignored.
    if (!header || column < 0 || column >= header->count())
        return;
    header->setSectionHidden(column, !shown);
    // A column the rule hides is also taken out of the list, so the user cannot show it again; a
    // shown one is offered again. A column without a field name makes SetOffered do nothing.
    SetOffered(view, GridLayoutState::ColumnNames(*header).value(column), shown);
}

TGridColumnChooser::TGridColumnChooser(QAbstractItemView* view)
    : QDialog(view, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_View(view)
{
    // Registering here makes the title text known before Open looks it up.
    RegisterTexts();
    setObjectName(view->objectName() + "ColumnChooser");
    lbColumns = new QListWidget(this);
    lbColumns->setObjectName("lbColumns");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbColumns);
    connect(lbColumns, &QListWidget::itemChanged, this, &TGridColumnChooser::ItemChanged);
}

void TGridColumnChooser::Open()
{
    // One pointer is shared by all choosers; QPointer becomes null when its dialog is deleted, so
    // a destroyed chooser is never closed.
    static QPointer<TGridColumnChooser> open;
    if (open && open != this)
        open->close();
    open = this;
    setWindowTitle(LangText("ColumnChooser"));
    lbColumns->setAccessibleName(windowTitle());
    Fill();
    show();
    raise();
    // It takes the keyboard, which the grid's menu gave back to the window as it closed.
    activateWindow();
    lbColumns->setFocus();
}

void TGridColumnChooser::Fill()
{
    const QHeaderView* header = GridLayoutState::Header(m_View);
    // While m_Filling is true, ItemChanged ignores the check states set below.
    m_Filling = true;
    lbColumns->clear();
    if (header && header->model())
    {
        const QStringList fields = GridLayoutState::ColumnNames(*header);
        // Walking visual positions and mapping them to logical columns makes the list follow the
        // order the user sees.
        for (int visual = 0; visual < header->count(); ++visual)
        {
            const int column = header->logicalIndex(visual);
            const QString field = fields.value(column);
            // Columns without a field name, or taken out of the list, are skipped.
            if (field.isEmpty() || !Offered(m_View, field))
                continue;
            auto* item = new QListWidgetItem(
                header->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), lbColumns);
            item->setData(FieldRole, field);
            // Items can be checked but not selected or edited.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(header->isSectionHidden(column) ? Qt::Unchecked : Qt::Checked);
        }
    }
    m_Filling = false;
}

QStringList TGridColumnChooser::ListedFields() const
{
    QStringList fields;
    for (int row = 0; row < lbColumns->count(); ++row)
        fields << lbColumns->item(row)->data(FieldRole).toString();
    return fields;
}

void TGridColumnChooser::ItemChanged(QListWidgetItem* item)
{
    QHeaderView* header = GridLayoutState::Header(m_View);
    // Check changes made while filling or reverting, or made with no header, are ignored.
    if (m_Filling || !header)
        return;
    // The column is looked up by field name at each change, so moved columns still map correctly.
    const int column = ColumnOf(*header, item->data(FieldRole).toString());
    if (column < 0)
        return;
    const bool shown = item->checkState() == Qt::Checked;
    // Hiding is refused when this column is the only one shown: 3 sections with 2 hidden leave 1,
    // so unchecking it checks it again.
    if (!shown && header->count() - header->hiddenSectionCount() <= 1 && !header->isSectionHidden(column))
    {
        // A grid keeps one column at least.
        m_Filling = true;
        item->setCheckState(Qt::Checked);
        m_Filling = false;
        return;
    }
    header->setSectionHidden(column, !shown);
}
