#pragma once

#include <QPointer>
#include <QWidget>

class TGridStill;

// Keeps a grid showing what it showed while its current row is edited in a dialog: a still picture
// of the grid lies over it, drawn again whenever it is uncovered, while the grid underneath follows
// the edit; let go on every path out of the scope, an exception's included. The grid never stops
// painting, so a window closed over it leaves nothing behind. A grid resized meanwhile shows itself.
class TGridFreeze
{
public:
    explicit TGridFreeze(QWidget* grid);
    ~TGridFreeze();
    TGridFreeze(const TGridFreeze&) = delete;
    TGridFreeze& operator=(const TGridFreeze&) = delete;

    // True while a freeze shows its still picture over grid.
    static bool Frozen(const QWidget* grid);

private:
    QPointer<TGridStill> m_Still;
};
