#pragma once

#include <QPointer>
#include <QWidget>

// Keeps a grid from painting while its current row is edited in a dialog; let go on every path
// out of the scope, an exception's included.
class TGridFreeze
{
public:
    explicit TGridFreeze(QWidget* grid) : m_Grid(grid), m_Was(grid && grid->updatesEnabled())
    {
        if (m_Grid)
            m_Grid->setUpdatesEnabled(false);
    }
    ~TGridFreeze()
    {
        if (m_Grid)
            m_Grid->setUpdatesEnabled(m_Was);
    }
    TGridFreeze(const TGridFreeze&) = delete;
    TGridFreeze& operator=(const TGridFreeze&) = delete;

private:
    QPointer<QWidget> m_Grid;
    bool m_Was;
};
