#pragma once

#include "connection/TConnector.h"
#include "connection/TDataSlot.h"
#include "platform/TLanguageManager.h"
#include "platform/TThread.h"
#include "sim/DataSlotSetup.h"
#include "sim/TSimCommandModule.h"
#include "sim/TSimConfigModule.h"
#include "support/Pump.h"
#include "support/QtPrinters.h"
#include "support/TLogCapture.h"
#include "support/TestPaths.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace HandlerTest
{
using std::chrono::milliseconds;

// Short timings for every wait of the data slot. A request's time-out stays long enough for an
// answer of the simulated module on a loaded machine under the sanitizers; the cases that need a
// late answer delay it well past the time-out.
inline TDataSlotTiming FastTiming()
{
    TDataSlotTiming timing = FastDataSlotTiming();
    timing.createTimeOutTable = milliseconds(1000);
    timing.createTimeOutOther = milliseconds(1000);
    timing.createTimeOutWaiting = milliseconds(150);
    timing.timeOutTable = milliseconds(1000);
    timing.timeOutOther = milliseconds(1000);
    timing.timeOutWaitingUSB = milliseconds(150);
    timing.timeOutWaitingOther = milliseconds(150);
    timing.armSettle = milliseconds(20);
    return timing;
}

using ::PumpUntil;

inline QString FixturePath()
{
    return QString::fromUtf8(TestPaths::DataDir) + "/handlers/config-image.txt";
}

// What a job's callbacks saw: the result text at every success callback and the number of failure
// callbacks (with the result text that was there at the time).
struct TOutcome
{
    QStringList results;
    int failures = 0;
    QString failureResult;
    bool offMainThread = false;
    int Successes() const { return static_cast<int>(results.size()); }
};

// Makes g_DataSlot point at a slot for the length of a test, as the callbacks read the result text
// through it.
class TGlobalDataSlot
{
public:
    explicit TGlobalDataSlot(TDataSlot* slot) { g_DataSlot = slot; }
    ~TGlobalDataSlot() { g_DataSlot = nullptr; }
};

inline TJob MakeJob(TJobType type, TOutcome& outcome, const QString& table = QString(),
                    const QString& filter = QString(), const QString& todo = QString(), bool silent = false)
{
    TJob job;
    job.JobType = type;
    job.Table = table;
    job.Filter = filter;
    job.Todo = todo;
    job.SilentMode = silent;
    job.CallbackProcedure = [&outcome] {
        outcome.offMainThread |= !TThread::IsMainThread();
        outcome.results.append(g_DataSlot.load()->ResultText());
    };
    job.CallbackProcedureCaseOfFailure = [&outcome] {
        outcome.offMainThread |= !TThread::IsMainThread();
        ++outcome.failures;
        outcome.failureResult = g_DataSlot.load()->ResultText();
    };
    return job;
}

// A data slot over a connector of the test's choice, with a switchable connection mode.
class TSlotFixture
{
public:
    void Start(std::shared_ptr<TConnector> connector)
    {
        m_Connector = std::move(connector);
        slot = MakeBoundDataSlot(
            m_Connector, [this] { return mode.load(); }, timing);
        global = std::make_unique<TGlobalDataSlot>(slot.get());
        ASSERT_TRUE(WaitForBinding(*slot, timing));
    }

    void Stop()
    {
        global.reset();
        slot.reset();
        m_Connector.reset();
    }

    // Offers job until the mailbox takes it, then waits until the mailbox is empty again and the
    // callbacks have run.
    void RunJob(const TJob& job)
    {
        uint64_t serial = 0;
        ASSERT_TRUE(OfferJob(*slot, job, serial));
        // The mailbox is free before the callback runs: wait for the whole job.
        ASSERT_TRUE(WaitForMailboxJob(*slot, serial));
    }

    // The messages the jobs left, as "type:text".
    QStringList TakeMessages()
    {
        QStringList messages;
        TMessageType type = mtNone;
        QString text;
        while (slot->TakeMessage(type, text))
            messages.append(QString::number(type) + ":" + text);
        return messages;
    }

    static QString Message(TMessageType type, const QString& constant)
    {
        return QString::number(type) + ":" + LangText(constant);
    }

    TDataSlotTiming timing = FastTiming();
    std::atomic<TConnectionMode> mode{cmUSB};
    std::unique_ptr<TDataSlot> slot;
    std::unique_ptr<TGlobalDataSlot> global;

private:
    std::shared_ptr<TConnector> m_Connector;
};
} // namespace HandlerTest
