#pragma once

#include <QEvent>
#include <QObject>

// Counts the mouse presses that reach the object it watches.
class TPressCounter final : public QObject
{
public:
    int Presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++Presses;
        return false;
    }
};
