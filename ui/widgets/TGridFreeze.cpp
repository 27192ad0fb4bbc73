#include "ui/widgets/TGridFreeze.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

// The picture of a grid, over the grid, as long as the grid keeps its size.
class TGridStill final : public QWidget
{
public:
    // The picture is taken before the still is a child of the grid, which draws its children.
    TGridStill(QWidget* grid, const QPixmap& picture) : QWidget(grid), m_Picture(picture)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(grid->rect());
        grid->installEventFilter(this);
        show();
        raise();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.drawPixmap(event->rect(), m_Picture,
                           QRectF(event->rect().topLeft() * m_Picture.devicePixelRatio(),
                                  event->rect().size() * m_Picture.devicePixelRatio()));
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == parent())
            hide();
        return QWidget::eventFilter(watched, event);
    }

private:
    const QPixmap m_Picture;
};

TGridFreeze::TGridFreeze(QWidget* grid)
{
    if (grid)
        m_Still = new TGridStill(grid, grid->grab());
}

TGridFreeze::~TGridFreeze()
{
    delete m_Still.data();
}

bool TGridFreeze::Frozen(const QWidget* grid)
{
    if (!grid)
        return false;
    // The still is no QObject of a class of its own: its type is asked of each child.
    for (const QObject* child : grid->children())
        if (const auto* still = dynamic_cast<const TGridStill*>(child); still && !still->isHidden())
            return true;
    return false;
}
