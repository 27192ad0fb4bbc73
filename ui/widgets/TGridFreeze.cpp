#include "ui/widgets/TGridFreeze.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QString>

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
    const auto* still = grid ? grid->findChild<const TGridStill*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return still && !still->isHidden();
}
