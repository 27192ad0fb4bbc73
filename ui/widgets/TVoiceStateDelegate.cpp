/*
 * Replaces the text of ST cells with one of two icons read through StandardIcon, chosen by the
 * trimmed display value. initStyleOption makes the swap, so both painting and CellOption get it.
 */
#include "ui/widgets/TVoiceStateDelegate.h"
#include "ui/widgets/TStandardIcon.h"

#include "platform/TMemDataModel.h"

#include <QApplication>
#include <QStyle>

TVoiceStateDelegate::TVoiceStateDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_Recorded(StandardIcon(QStyle::SP_MediaVolume)),
      m_Empty(StandardIcon(QStyle::SP_MediaVolumeMuted))
{
}

QStyleOptionViewItem TVoiceStateDelegate::CellOption(const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    initStyleOption(&option, index);
    return option;
}

void TVoiceStateDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Cells of other fields keep the base option untouched.
    if (index.data(TMemDataModel::FieldNameRole).toString() != QLatin1String("ST"))
        return;
    const QString state = index.data(Qt::DisplayRole).toString().trimmed();
    // Only the option's text is cleared; the model's value stays as it was.
    option->text.clear();
    option->icon = StateIcon(state);
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->decorationAlignment = Qt::AlignCenter;
    option->displayAlignment = Qt::AlignCenter;
}
