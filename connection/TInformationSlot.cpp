/*
 * Runs a slot thread that, while the connection probe reports a connection, reads unsolicited
 * items from the current channel, splits each at its first colon into a tag and a text, and hands
 * them to the status and debug receiver on the main thread. Execute loops until termination,
 * pausing by the poll time between passes, and Dispatch picks the receiver method by tag. m_Tag
 * and m_Information are written by Execute and read by Dispatch, which stays consistent because
 * the slot thread waits for each hand-over.
 */
#include "connection/TInformationSlot.h"

#include "Common/TLogger.h"
#include "connection/DataModuleLinks.h"
#include "connection/TChannel.h"
#include "connection/TConnector.h"

std::atomic<TInformationSlot*> g_InformationSlot{nullptr};

namespace
{
const QString Sender = QStringLiteral("Execute (InformationSlot)");
}

TInformationSlot::TInformationSlot(int16_t index, TSplitMode splitMode, TConnectorSource connectorSource,
                                   std::function<bool()> connected, const TInformationSlotTiming& timing)
    : TSlot(index, splitMode, std::move(connectorSource), timing.slot, "InformationSlot"), m_Timing(timing),
      m_ConnectedProbe(std::move(connected))
{
    // Called last, after m_Timing and m_ConnectedProbe are initialised, both of which Execute
    // reads.
    Start();
}

TInformationSlot::~TInformationSlot()
{
    StopAndJoin(m_Timing.slot.stopWait);
}

void TInformationSlot::Execute()
{
    std::shared_ptr<TChannel> bound;
    while (!m_DoTerminate.load())
    {
        try
        {
            if (m_ConnectedProbe && m_ConnectedProbe())
            {
                std::shared_ptr<TChannel> channel = BindChannel();
                // A different channel means a new connector; the slot pauses newChannelSleep
                // before its first read from it.
                if (channel != bound)
                {
                    LogLine(ltDebug, Sender, "Create Channel..");
                    bound = channel;
                    Sleep(m_Timing.newChannelSleep);
                }
                QString item;
                // Termination, receiver and connection are checked again before every Read, so
                // without a receiver items stay in the channel.
                while (channel && !m_DoTerminate.load() && m_Receiver.load() && m_ConnectedProbe() &&
                       channel->Read(item))
                {
                    // Example: "STATE:ready" gives tag "STATE" and text "ready", and "A:b:c" gives
                    // "A" and "b:c"; an item without a colon gets an empty tag, which Dispatch
                    // matches to no list.
                    const qsizetype colon = item.indexOf(':');
                    m_Tag = colon >= 0 ? item.left(colon) : QString();
                    m_Information = colon >= 0 ? item.mid(colon + 1) : item;
                    LogLine(ltDebug, Sender, "Synchronize.. ");
                    Synchronize([this] { Dispatch(); });
                    LogLine(ltDebug, Sender, "Synchronize done.");
                }
            }
        }
        catch (const std::exception& e)
        {
            LogLine(ltError, Sender, QString::fromUtf8(e.what()));
        }
        catch (...)
        {
            LogLine(ltError, Sender, "Unknown exception");
        }
        // Reached after every pass, also after an exception, so a failing pass does not spin the
        // thread.
        Sleep(m_Timing.poll);
        CountPass();
    }
    LogLine(ltDebug, Sender, "Terminated.");
}

void TInformationSlot::Dispatch()
{
    // Read again here, on the main thread, where the receiver is set and freed.
    TStatusAndDebugLink* receiver = m_Receiver.load();
    if (!receiver)
        return;
    // A receiver that fails on an item is logged here, under the slot's sender; the next item is
    // handed over as usual.
    try
    {
        // Only the status, debug and event lists are consulted; m_LogTags plays no part in
        // dispatching.
        if (m_StatusTags.contains(m_Tag))
            receiver->ReceiveModuleStatusInformation(m_Tag, m_Information);
        else if (m_DebugTags.contains(m_Tag))
            receiver->ReceiveDebugInformation(m_Tag, m_Information, QDateTime(), -1, false);
        else if (m_EventTags.contains(m_Tag))
            receiver->ReceiveEvents(m_Tag, m_Information);
        // "USER" and every other tag: nothing.
    }
    catch (const std::exception& e)
    {
        LogLine(ltError, Sender, QString::fromUtf8(e.what()));
    }
    catch (...)
    {
        LogLine(ltError, Sender, "Unknown exception");
    }
}
