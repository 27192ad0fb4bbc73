/*
 * Gives the wizard's grids their display and editing rules over a TMemDataModel. TWizardGridModel
 * passes every role through to the source except where a field has masking, a lookup, a colour
 * callback or an edit rule, all keyed by field name rather than column. TWizardDelegate limits
 * each line editor to the field's size and refuses the characters set for its field. It checks the
 * text once more before writing it back.
 */
#include "tools/registry/TWizardGrid.h"

#include "platform/TMemDataModel.h"

#include <QColor>
#include <QLineEdit>
#include <QRegularExpressionValidator>

TWizardGridModel::TWizardGridModel(TMemDataModel* source, QObject* parent)
    : QIdentityProxyModel(parent), m_Source(source)
{
    // The wizard's grids are their rows' editors: CanEdit says which of their cells take a value.
    source->SetEditableCells(true);
    setSourceModel(source);
}

void TWizardGridModel::SetLookup(const QString& fieldName, std::function<QString(const QVariant&)> lookup)
{
    m_Lookups.insert(fieldName, std::move(lookup));
}

QString TWizardGridModel::FieldName(int column) const
{
    const TMemField* field = m_Source->FieldOfColumn(column);
    return field ? field->FieldName() : QString();
}

QVariant TWizardGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const QString field = FieldName(index.column());
    switch (role)
    {
    case Qt::DisplayRole:
        // Masking is checked before the lookup, so a masked field shows stars even when it also
        // has a lookup; for example, "secret" shows as "******".
        if (m_Masked.contains(field))
            return QString(QIdentityProxyModel::data(index, Qt::EditRole).toString().size(), '*');
        if (const auto lookup = m_Lookups.find(field); lookup != m_Lookups.end())
            return (*lookup)(QIdentityProxyModel::data(index, Qt::EditRole));
        break;
    case Qt::BackgroundRole:
        if (Background)
            if (const QColor color = Background(index.row(), field); color.isValid())
                return color;
        break;
    case Qt::ForegroundRole:
        if (Foreground)
            if (const QColor color = Foreground(index.row(), field); color.isValid())
                return color;
        break;
    default:
        break;
    }
    return QIdentityProxyModel::data(index, role);
}

Qt::ItemFlags TWizardGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QIdentityProxyModel::flags(index);
    // Without a CanEdit callback no cell is editable. A cell that CanEdit refuses also loses its
    // check box, so a boolean field cannot be toggled either.
    if (index.isValid() && (!CanEdit || !CanEdit(index.row(), FieldName(index.column()))))
        result &= ~(Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
    return result;
}

QWidget* TWizardDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line)
        return editor;
    const int size = index.data(TMemDataModel::FieldSizeRole).toInt();
    if (size > 0)
        line->setMaxLength(size);
    const QString field = index.data(TMemDataModel::FieldNameRole).toString();
    if (const auto refused = m_Refused.find(field); refused != m_Refused.end())
        line->setValidator(new QRegularExpressionValidator(
            QRegularExpression("[^" + QRegularExpression::escape(*refused) + "]*"), line));
    return editor;
}

void TWizardDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // A value with a refused character (pasted past the validator) is not taken.
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && line->validator())
    {
        QString text = line->text();
        int position = 0;
        // On a refused value the method returns without writing, so the model keeps its earlier
        // value.
        if (line->validator()->validate(text, position) != QValidator::Acceptable)
            return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}
