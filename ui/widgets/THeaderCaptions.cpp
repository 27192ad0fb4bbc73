/*
 * Replaces a grid's horizontal header captions with language texts, chosen by each column's field
 * name. Everything else passes through the identity proxy unchanged.
 */
#include "ui/widgets/THeaderCaptions.h"

#include "platform/TLanguageManager.h"
#include "platform/TMemDataModel.h"

void THeaderCaptions::Refresh()
{
    // An empty model emits nothing, since the range would end at -1.
    if (const int columns = columnCount(); columns > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columns - 1);
}

QVariant THeaderCaptions::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
    {
        const QString field =
            QIdentityProxyModel::headerData(section, orientation, TMemDataModel::FieldNameRole).toString();
        const auto constant = m_Constants.constFind(field);
        // A constant the language manager does not know falls back to the source's caption, not an
        // empty one.
        if (constant != m_Constants.constEnd() && TLanguageManager::Instance().HasConstant(*constant))
            return LangText(*constant);
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}
