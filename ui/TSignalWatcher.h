#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a call on the main thread, so the program closes the same way as
// when its window is closed.
class TSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit TSignalWatcher(QObject* parent = nullptr);
    ~TSignalWatcher() override;

signals:
    void TerminationRequested(int signalNumber);

private:
    static void Handler(int signalNumber);
    QSocketNotifier* m_Notifier = nullptr;
};
