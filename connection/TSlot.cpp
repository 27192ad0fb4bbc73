#include "connection/TSlot.h"

#include "connection/TChannel.h"
#include "connection/TConnector.h"

TSlot::TSlot(int16_t index, TSplitMode splitMode, TConnectorSource connectorSource, const TSlotTiming& timing,
             const QString& name)
    : TThread(name), m_Index(index), m_SplitMode(splitMode), m_ConnectorSource(std::move(connectorSource)),
      m_Timing(timing), m_ConnectorIdentifier(QUuid::createUuid())
{
}

TSlot::~TSlot()
{
    StopSlot();
}

void TSlot::SetDoTerminateThread(bool value)
{
    if (value)
        RequestStop();
}

void TSlot::StopSlot()
{
    if (!Started())
        return;
    Stop(m_Timing.stopWait);
}

std::shared_ptr<TChannel> TSlot::Channel() const
{
    std::lock_guard lock(m_ChannelLock);
    return m_Channel;
}

std::shared_ptr<TChannel> TSlot::BindChannel()
{
    std::shared_ptr<TConnector> connector = m_ConnectorSource ? m_ConnectorSource() : nullptr;
    std::shared_ptr<TChannel> previous;
    std::shared_ptr<TChannel> current;
    {
        std::lock_guard lock(m_ChannelLock);
        const bool connectorChanged = connector ? connector->Identifier() != m_ConnectorIdentifier : true;
        // Without a connector an unbound channel is rebuilt only once, not on every pass.
        const bool unboundAlready = !connector && m_Channel && m_ChannelUnbound;
        if (connectorChanged && !unboundAlready)
        {
            previous = std::move(m_Channel);
            m_Channel = TChannel::Create(static_cast<uint16_t>(m_Index), m_SplitMode, connector);
            m_ConnectorIdentifier = connector ? connector->Identifier() : QUuid::createUuid();
            m_ChannelUnbound = !connector;
        }
        current = m_Channel;
    }
    // The old channel goes here, outside the slot's lock; a dispatch still delivering into it holds
    // its own reference.
    previous.reset();
    return current;
}
