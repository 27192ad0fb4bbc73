#pragma once

#include "data/status/TStatusSurroundings.h"
#include "platform/TMemData.h"

#include <QString>

// The module's event list followed live (mdEvents): the latest events read when following starts,
// then the module's notices of added, changed and deleted events as they come. The list keeps at
// most EVENTS_MAX_COUNT rows, dropping the oldest. Main thread only; the read's callbacks come from
// the data slot, the notices from the information slot, both through the main thread's queue.
class TModuleEventList
{
public:
    TModuleEventList(TMemData& events, const TStatusSurroundings& surroundings);
    TModuleEventList(const TModuleEventList&) = delete;
    TModuleEventList& operator=(const TModuleEventList&) = delete;

    void DefineFields();
    // Empties the list.
    void Init();

    void SetFollowEventsCount(const QString& count) { m_Count = count; }
    void FollowEvents();
    void RefreshEvents(const QString& chunk);
    void ShowEvents();
    void StopFollowEvents();
    // Adds the event's row, or updates the row of its UID when there is one. False when the oldest
    // row had to go to keep EVENTS_MAX_COUNT.
    bool AppendEvent(const QString& record);
    // A notice of the module about its event list ("$add$", "$mod$", "$del$").
    void ReceiveEvents(const QString& tag, const QString& information);
    static QString ReplaceEventStatusText(const QString& text);

private:
    TMemData& m_Events;
    const TStatusSurroundings& m_Surroundings;
    QString m_Count = QStringLiteral("10");
};
