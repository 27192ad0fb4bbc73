#pragma once

#include "connection/JobTypes.h"

#include <QObject>

#include <functional>

// A wait of a main window handler for what the link or another thread brings (a request leaving
// the data slot, the connection ending). While it runs, the events it needs run (timers,
// synchronised calls); the progress window, when there is one, shows the wait with a busy bar; the
// user's clicks and keys reach only that window and a box opened meanwhile, never the window
// beneath; and Running() tells the window to hold a close until the handler has ended.
class TBusyWait final : public QObject
{
public:
    // mode: the progress window's picture and title (a mode past tmImport, so the bar is a busy one).
    explicit TBusyWait(TTransferMode mode);
    ~TBusyWait() override;
    TBusyWait(const TBusyWait&) = delete;
    TBusyWait& operator=(const TBusyWait&) = delete;

    // Runs events (calls queued for the main thread among them) until done is true or boundMs have
    // passed; false when the bound ended the wait. Alone it takes no input away: that is the object's.
    static bool Until(const std::function<bool()>& done, int boundMs);

    // A busy wait runs now (one may run inside another).
    static bool Running();

    // A wait's bound in milliseconds from the key of section UI of a settings file; bound is kept
    // when the file or the key is missing or the value is not a number of zero or more.
    static void ReadBound(const QString& settingsFile, const char* key, int& bound);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_ShowsProgress = false;
};
