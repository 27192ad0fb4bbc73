#pragma once

#include <QStyledItemDelegate>

// The status grid's value cells: on the items that offer it (TGridStyleProxy::CopyTextRole), a
// button at the cell's right end copies that row's value to the clipboard as text, whichever row
// is current.
class TStatusCopyDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QRect ButtonRect(const QRect& cell);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};
