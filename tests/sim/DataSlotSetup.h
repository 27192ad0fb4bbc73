#pragma once

#include "connection/TConnector.h"
#include "connection/TDataSlot.h"
#include "support/FastTimings.h"
#include "support/Pump.h"

#include <chrono>
#include <functional>
#include <memory>

// A data slot on the data channel, bound for good to one connector, in the connection mode that
// mode() tells (the slot asks it for its waiting-request time-out).
inline std::unique_ptr<TDataSlot> MakeBoundDataSlot(std::shared_ptr<TConnector> connector,
                                                    std::function<TConnectionMode()> mode,
                                                    const TDataSlotTiming& timing)
{
    TDataSlotLinks links;
    links.connectionMode = std::move(mode);
    links.disconnecting = [] { return false; };
    return std::make_unique<TDataSlot>(
        DataChannelIndex, smData, [connector] { return connector; }, links, timing);
}

// True once the slot has bound its channel and taken the connector's time-outs.
inline bool WaitForBinding(const TDataSlot& slot, const TDataSlotTiming& timing)
{
    return PumpUntil([&] { return slot.TimeOutInMsTable() == int(timing.timeOutTable.count()); });
}

// Waits until the slot has run the mailbox job numbered serial (its MailboxSerial read right after
// the job was offered) to its end, callbacks included. Unlike a count of finished jobs, this cannot be
// met by another job that ends meanwhile.
inline bool WaitForMailboxJob(const TDataSlot& slot, uint64_t serial,
                              std::chrono::milliseconds timeout = std::chrono::milliseconds(8000))
{
    return PumpUntil([&] { return slot.FinishedMailboxSerial() >= serial; }, timeout);
}

// Offers job until the mailbox takes it, running the workers' synchronised calls meanwhile; serial
// receives the job's number in the mailbox, for WaitForMailboxJob.
inline bool OfferJob(TDataSlot& slot, const TJob& job, uint64_t& serial)
{
    return PumpUntil([&] {
        if (!slot.CreateJob(job))
            return false;
        serial = slot.MailboxSerial();
        return true;
    });
}
