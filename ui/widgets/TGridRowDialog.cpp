/*
 * Makes a grid open a row's dialog in place of editing its cells. OpenRowDialogFrom turns off
 * in-cell editing and sends double clicks to the callback. A filter object on the view sends Enter
 * on the current row to the same callback.
 */
#include "ui/widgets/TGridRowDialog.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>

namespace
{
// Enter on the view opens the picked row (the view itself only reports it as activated and passes
// the key on to its window).
class TEnterOpensRow : public QObject
{
public:
    // Parented to the view, the filter is deleted with it and needs no other owner.
    TEnterOpensRow(QAbstractItemView* view, std::function<void(const QModelIndex&)> open)
        : QObject(view), m_View(view), m_Open(std::move(open))
    {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_View || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keypad Enter counts the same as Return, since only KeypadModifier is masked out;
        // Shift+Enter, Ctrl+Enter and the like pass on untouched.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        const QModelIndex row = m_View->currentIndex();
        // With no current index the key goes on to the window, so a default button can still take
        // it.
        if (!row.isValid())
            return false;
        m_Open(row);
        // Consuming the key keeps the window's default button from also acting on it.
        return true;
    }

private:
    QAbstractItemView* m_View;
    std::function<void(const QModelIndex&)> m_Open;
};
} // namespace

void OpenRowDialogFrom(QAbstractItemView* view, std::function<void(const QModelIndex& row)> open)
{
    if (!view)
        return;
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // This connection copies open before the next line moves it into the filter; in the other
    // order the double-click slot would hold an empty function.
    QObject::connect(view, &QAbstractItemView::doubleClicked, view, open);
    new TEnterOpensRow(view, std::move(open));
}
