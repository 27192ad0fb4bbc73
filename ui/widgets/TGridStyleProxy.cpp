/*
 * Sits between a table's grid model and its view, and answers only the background, tooltip and
 * copy-text roles itself. For each cell it finds the column's field name and reads the related
 * fields of the same row straight from the table. It asks TGridStyles for a style by the proxy's
 * kind, then turns that style into a brush or a hint text. Every other role passes through from
 * the source.
 */
#include "ui/widgets/TGridStyleProxy.h"

#include "platform/TLanguageManager.h"
#include "platform/TMemDataModel.h"
#include "ui/widgets/TGridStyles.h"

#include <QBrush>
#include <QRegularExpression>

TGridStyleProxy::TGridStyleProxy(TKind kind, TMemDataModel* source, QObject* parent)
    : QIdentityProxyModel(parent), m_Kind(kind)
{
    // Registered here so the event hint constants have texts before any tooltip is asked for.
    TGridStyles::RegisterTexts();
    setSourceModel(source);
}

QString TGridStyleProxy::FieldNameOf(int column) const
{
    // The proxy is an identity proxy, so its column number is the source's column number.
    return sourceModel() ? sourceModel()->headerData(column, Qt::Horizontal, TMemDataModel::FieldNameRole).toString()
                         : QString();
}

QString TGridStyleProxy::TextOf(int row, const QString& fieldName) const
{
    // Fields hidden from the grid count too (a requirement flag, the raw status value).
    const auto* model = qobject_cast<const TMemDataModel*>(sourceModel());
    // The table is read by field index, not through the grid model, so columns the grid hides
    // still give their values.
    const TMemData* table = model ? model->Table() : nullptr;
    const TMemField* field = table ? table->FindField(fieldName) : nullptr;
    // A missing field or a row out of range gives an empty text, which every style rule treats as
    // no style.
    if (!field || row < 0 || row >= model->rowCount())
        return QString();
    return table->ViewText(row, field->Index());
}

QVariant TGridStyleProxy::data(const QModelIndex& index, int role) const
{
    // Other roles skip the field-name lookup, which this method would otherwise do on every paint.
    if (role != Qt::BackgroundRole && role != Qt::ToolTipRole && role != CopyTextRole)
        return QIdentityProxyModel::data(index, role);
    if (!index.isValid())
        return QVariant();
    const QString fieldName = FieldNameOf(index.column());
    const int row = index.row();
    TGridStyleHint style;
    switch (m_Kind)
    {
    case TKind::Events:
        if (TGridStyles::IsEventColumn(fieldName))
            style = TGridStyles::EventStyle(TextOf(row, fieldName));
        break;
    case TKind::Templates: {
        // Only PR1_CAPTION..PR6_CAPTION match. Each is styled by the same channel's PRn_REQUIRED,
        // so PR3_CAPTION reads PR3_REQUIRED.
        static const QRegularExpression caption("^PR([1-6])_CAPTION$");
        const QRegularExpressionMatch match = caption.match(fieldName);
        if (match.hasMatch())
            style.Style = TGridStyles::RequirementStyle(TextOf(row, "PR" + match.captured(1) + "_REQUIRED"));
        break;
    }
    case TKind::Status:
        if (fieldName == QLatin1String("ITEM.VALUE.TEXT"))
        {
            const QString key = TextOf(row, "ITEM.KEY");
            // Copy text returns at once. It is the shown value for keys with a copy button, and
            // nothing for every other key.
            if (role == CopyTextRole)
                return TGridStyles::HasCopyButton(key) ? QVariant(TextOf(row, fieldName)) : QVariant();
            style.Style = TGridStyles::StatusStyle(key, TextOf(row, "ITEM.VALUE"));
        }
        break;
    }
    if (role == Qt::BackgroundRole)
    {
        const QColor colour = TGridStyles::Background(style.Style);
        // A cell with no style gets an invalid colour, so it keeps the background from the source.
        return colour.isValid() ? QVariant(QBrush(colour)) : QIdentityProxyModel::data(index, role);
    }
    if (role == Qt::ToolTipRole && !style.HintConstant.isEmpty())
        return LangText(style.HintConstant);
    // Copy text is empty for every other kind and column.
    return role == CopyTextRole ? QVariant() : QIdentityProxyModel::data(index, role);
}
