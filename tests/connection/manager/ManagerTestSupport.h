/*
 * Supplies the connection-manager tests with Offer, which retries a job until the data slot's
 * mailbox accepts it, and with two recording implementations of the links the manager calls back
 * on. Each recorder appends every call to public string lists and counts the calls that arrive off
 * the main thread, so a test can check both the order of calls and the thread they arrived on.
 * Tests can also attach callbacks that run after InitUID or after each event.
 */
#pragma once

#include "connection/DataModuleLinks.h"
#include "connection/TConnectionManager.h"
#include "connection/TDataSlot.h"
#include "platform/TThread.h"
#include "sim/DataSlotSetup.h"
#include "support/FastTimings.h"
#include "support/Pump.h"

#include <QStringList>

#include <chrono>
#include <functional>

// Offers job until the mailbox takes it, as every caller does.
inline bool Offer(TDataSlot& slot, const TJob& job)
{
    // PumpUntil keeps calling CreateJob until it returns true, and Offer returns whatever
    // PumpUntil returns.
    return PumpUntil([&] { return slot.CreateJob(job); });
}

// The main data module as the device link sees it: records every call, and whether it came on the
// main thread. Only the main thread touches it.
class TRecordingMainDataModule : public TMainDataModuleLink
{
public:
    void InitUID() override
    {
        // The slot's result text is read when InitUID runs, so the record holds what the data slot
        // held at that moment.
        Record("InitUID:" + TakeResult());
        if (afterInitUID)
            afterInitUID();
    }
    void SetAdminPrivileges() override { Record("SetAdminPrivileges:" + TakeResult()); }
    void SetProVersion() override { Record("SetProVersion"); }
    void SetStandardVersion() override { Record("SetStandardVersion"); }
    void SetWifiVersion() override { Record("SetWifiVersion"); }
    void SetModemVersion() override { Record("SetModemVersion"); }
    // Events are counted toward offMainThread but kept in events, apart from calls.
    void AppendKandrosEvent(const QString& event) override
    {
        CheckThread();
        events.append(event);
        if (afterEvent)
            afterEvent(event);
    }

    QStringList calls;
    QStringList events;
    int offMainThread = 0;
    std::function<void()> afterInitUID;
    std::function<void(const QString&)> afterEvent;

private:
    static QString TakeResult()
    {
        // With no data slot set, the record reads "<no data slot>" instead of dereferencing null.
        TDataSlot* slot = g_DataSlot.load();
        return slot ? slot->ResultText() : QStringLiteral("<no data slot>");
    }
    void CheckThread()
    {
        if (!TThread::IsMainThread())
            ++offMainThread;
    }
    void Record(const QString& call)
    {
        CheckThread();
        calls.append(call);
    }
};

class TRecordingStatusAndDebug : public TStatusAndDebugLink
{
public:
    void ReceiveModuleStatusInformation(const QString& tag, const QString& information) override
    {
        Record(status, tag, information);
    }
    void ReceiveDebugInformation(const QString& tag, const QString& information, const QDateTime& arrived,
                                 int idOfDebugType, bool unlimited) override
    {
        Record(debug, tag, information);
        // The manager is expected to pass an invalid time, -1 and false; any other value is
        // counted in wrongArguments.
        if (arrived.isValid() || idOfDebugType != -1 || unlimited)
            ++wrongArguments;
    }
    void ReceiveEvents(const QString& tag, const QString& information) override { Record(events, tag, information); }

    QStringList status;
    QStringList debug;
    QStringList events;
    int offMainThread = 0;
    int wrongArguments = 0;

private:
    void Record(QStringList& list, const QString& tag, const QString& information)
    {
        if (!TThread::IsMainThread())
            ++offMainThread;
        // Entries take the form "tag|information", which the tests compare against.
        list.append(tag + "|" + information);
    }
};
