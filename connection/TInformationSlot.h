#pragma once

#include "connection/TSlot.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>

class TStatusAndDebugLink;

struct TInformationSlotTiming
{
    std::chrono::milliseconds poll{100};            // pause between passes
    std::chrono::milliseconds newChannelSleep{100}; // after building a channel for a new connector
    TSlotTiming slot;
};

// The thread that receives the items the module sends without a request (information channel,
// index 10, items end with ETX). While the connection manager reports a connection it reads them,
// splits each into a tag (text before the first ":") and a text (the rest), and hands it to the
// status and debug data module on the main thread; the slot thread waits for each hand-over.
class TInformationSlot : public TSlot
{
public:
    // connected: the connection manager's Connected state.
    TInformationSlot(int16_t index, TSplitMode splitMode, TConnectorSource connectorSource,
                     std::function<bool()> connected, const TInformationSlotTiming& timing = {});
    ~TInformationSlot() override;

    // The receiver; set and cleared on the main thread (none: nothing is read).
    void SetStatusAndDebug(TStatusAndDebugLink* receiver) { m_Receiver = receiver; }

    // Builds the channel for the current connector when the slot has none for it yet. What the
    // module sends from then on waits in the channel for the slot's next pass instead of being
    // dropped by the connector. Any thread.
    void PrepareChannel() { (void)BindChannel(); }

    const QStringList& KnownStatusTags() const { return m_StatusTags; }
    const QStringList& KnownLogTags() const { return m_LogTags; }
    const QStringList& KnownDebugTags() const { return m_DebugTags; }
    const QStringList& KnownEventTags() const { return m_EventTags; }

protected:
    void Execute() override;

private:
    // Runs on the main thread: hands m_Tag and m_Information to the receiver by tag.
    void Dispatch();

    const TInformationSlotTiming m_Timing;
    const std::function<bool()> m_ConnectedProbe;
    std::atomic<TStatusAndDebugLink*> m_Receiver{nullptr};
    const QStringList m_StatusTags{"STATE"};
    const QStringList m_LogTags{"USER"};
    const QStringList m_DebugTags{"DEBUG", "MSG", "GSMA"};
    const QStringList m_EventTags{"DBEV"};
    QString m_Tag; // written by the slot thread, read by Dispatch while the thread waits
    QString m_Information;
};

// The information slot of the program, created by the connection manager.
extern std::atomic<TInformationSlot*> g_InformationSlot;
