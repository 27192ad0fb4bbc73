/*
 * Draws cells that carry a copy text as the usual item text squeezed to the left of a square push
 * button, and copies that text to the clipboard when a left click is released on the button. paint
 * and editorEvent both place the button with ButtonRect, so a click is tested exactly where the
 * button is drawn. Cells without the copy role go to the base delegate in both.
 */
#include "ui/widgets/TStatusCopyDelegate.h"

#include "ui/widgets/TGridStyleProxy.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

QRect TStatusCopyDelegate::ButtonRect(const QRect& cell)
{
    // The button is a square as tall as the cell, flush with its right edge: a cell spanning x 0
    // to 99 and 20 high gives a button spanning x 80 to 99.
    const int side = cell.height();
    return QRect(cell.right() - side + 1, cell.top(), side, side);
}

void TStatusCopyDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.data(TGridStyleProxy::CopyTextRole).isValid())
    {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem text = option;
    // The text ends one pixel before the button, so the two never overlap.
    text.rect.setRight(ButtonRect(option.rect).left() - 1);
    QStyledItemDelegate::paint(painter, text, index);

    QStyleOptionButton button;
    button.rect = ButtonRect(option.rect);
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    button.icon = QIcon::fromTheme("edit-copy", style->standardIcon(QStyle::SP_FileDialogDetailedView));
    // The icon fills three quarters of the button: a 20 px side gives a 15 px icon.
    button.iconSize = button.rect.size() * 3 / 4;
    style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
}

bool TStatusCopyDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease)
    {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QVariant text = index.data(TGridStyleProxy::CopyTextRole);
        if (mouse->button() == Qt::LeftButton && text.isValid() &&
            ButtonRect(option.rect).contains(mouse->position().toPoint()))
        {
            QGuiApplication::clipboard()->setText(text.toString());
            // Returning true consumes the release, so the base delegate never sees a click that
            // copied.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
