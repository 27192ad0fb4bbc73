#pragma once

#include "connection/Types.h"
#include "platform/TThread.h"

#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class TChannel;
class TConnector;

// Gives the connector that is current in the connection manager (or none).
using TConnectorSource = std::function<std::shared_ptr<TConnector>()>;

// Worker base of the data and information slots: a thread that owns one channel and keeps it bound
// to the current connector. A subclass supplies Execute, calls BindChannel at the start of its
// passes, starts the thread (Start) at the end of its constructor and calls StopAndJoin first thing
// in its destructor.
class TSlot : public TThread
{
public:
    TSlot(int16_t index, TSplitMode splitMode, TConnectorSource connectorSource, const TSlotTiming& timing = {},
          const QString& name = "Slot");
    ~TSlot() override;

    // Writing true requests the stop.
    void SetDoTerminateThread(bool value);
    bool DoTerminateThread() const { return m_DoTerminate.load(); }
    bool IsTerminated() const { return m_Terminated.load(); }
    // The current channel (a strong reference: it stays usable even if the slot replaces it).
    std::shared_ptr<TChannel> Channel() const;
    int16_t Index() const { return m_Index; }
    TSplitMode SplitMode() const { return m_SplitMode; }

    // Sets the stop request and waits at most the timing's stopWait for the loop to end.
    void StopSlot();

protected:
    // Channel binding: when there is no current connector, or its identifier differs from the one
    // the channel was built for, replaces the channel by a new one bound to the current connector.
    // Returns the channel to use for this pass.
    std::shared_ptr<TChannel> BindChannel();

    std::mutex m_CriticalSection; // for the subclasses

private:
    const int16_t m_Index;
    const TSplitMode m_SplitMode;
    const TConnectorSource m_ConnectorSource;
    const TSlotTiming m_Timing;
    mutable std::mutex m_ChannelLock; // guards m_Channel and m_ConnectorIdentifier
    std::shared_ptr<TChannel> m_Channel;
    QUuid m_ConnectorIdentifier;
    bool m_ChannelUnbound = false; // m_Channel was built while there was no connector
};
