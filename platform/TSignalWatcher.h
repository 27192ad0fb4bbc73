#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a call on the main thread, so the program closes the same way as
// when its window is closed. A request is logged ("Signal n: closing") and remembered, so one that
// comes before the window is shown can close it as soon as it is.
class TSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit TSignalWatcher(QObject* parent = nullptr);
    ~TSignalWatcher() override;

    bool TerminationWasRequested() const { return m_Requested; }

signals:
    void TerminationRequested(int signalNumber);

private:
    static void Handler(int signalNumber);
    QSocketNotifier* m_Notifier = nullptr;
    bool m_Requested = false;
};
