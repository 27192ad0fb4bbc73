#pragma once

#include <QEvent>
#include <QObject>

// Counts the events of one type (mouse presses, paints) that reach the object it watches.
class TEventCounter final : public QObject
{
public:
    explicit TEventCounter(QEvent::Type type) : m_Type(type) {}

    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_Type)
            ++Count;
        return false;
    }

private:
    const QEvent::Type m_Type;
};
