#pragma once

#include "connection/DataModuleLinks.h"
#include "connection/JobTypes.h"
#include "data/TdmBase.h"
#include "data/TdmMainLinks.h"
#include "data/TdmMainSession.h"
#include "data/status/TModuleEventList.h"
#include "data/status/TModuleStatusTree.h"
#include "data/status/TStatusSurroundings.h"
#include "platform/TMemData.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class TLogger;

// The connected module's status and debug data module: one row of raw status values, the status
// tree shown to the user, the debug lines the module sends unasked (also written to the module log),
// the module's stored debug log, the event list followed live, arming and the two relay outputs.
// Main thread only; unasked lines arrive from the information slot, job callbacks from the data slot.
// The status tree and the event list are pieces of their own (TModuleStatusTree, TModuleEventList);
// this module holds the status row, the debug lines, the outputs and arming, and their tables.
class TdmStatusAndDebug : public TdmBase,
                          public TStatusAndDebugLink,
                          public TModuleStatusLink,
                          public TModuleEditionLink
{
public:
    // logFolder: where the module log ("module" prefix) is written; empty: no module log.
    explicit TdmStatusAndDebug(const QString& logFolder, TStatusLinkInfo linkInfo = {});
    ~TdmStatusAndDebug() override;

    // The main data module's settings row and module properties row (read, and the follow and
    // search flags set); unset: the settings' defaults are taken.
    void SetMainTables(TMemData* settings, TMemData* properties) { m_Surroundings.SetMainTables(settings, properties); }

    void Init() override;
    void Localize() override;

    // TStatusAndDebugLink
    void ReceiveModuleStatusInformation(const QString& tag, const QString& information) override;
    void ReceiveDebugInformation(const QString& tag, const QString& information, const QDateTime& arrived,
                                 int idOfDebugType, bool unlimited) override;
    void ReceiveEvents(const QString& tag, const QString& information) override
    {
        m_EventList.ReceiveEvents(tag, information);
    }
    // TModuleStatusLink
    QString TID() const override;
    QString FWV() const override;
    // A raw status value of the status row by field name; empty when unknown.
    QString StatusValue(const QString& name) const;

    // Status (status page).
    void GetStatus();
    void GetStatusSucces(const QString& reply);
    void InitModuleStatus2() override { m_Tree.Init(); }
    void RefreshModuleStatus2() { m_Tree.Refresh(); }
    void SetModuleStatusValue(const QString& key, const QString& value) { m_Tree.SetValue(key, value); }

    // Stored debug log.
    void GetDebugLog(const QString& count);
    void RefreshDebugLog(const QString& chunk);
    void ShowDebugLog();
    void AppendDebugLog(const QString& record);

    // Event following.
    void SetFollowEventsCount(const QString& count) { m_EventList.SetFollowEventsCount(count); }
    void FollowEvents() { m_EventList.FollowEvents(); }
    void RefreshEvents(const QString& chunk) { m_EventList.RefreshEvents(chunk); }
    void ShowEvents() { m_EventList.ShowEvents(); }
    void StopFollowEvents() { m_EventList.StopFollowEvents(); }
    // Adds the event's row, or updates the row of its UID when there is one. False when the oldest
    // row had to go to keep EVENTS_MAX_COUNT.
    bool AppendEvent(const QString& record) { return m_EventList.AppendEvent(record); }
    static QString ReplaceEventStatusText(const QString& text)
    {
        return TModuleEventList::ReplaceEventStatusText(text);
    }

    // Outputs and arming.
    void SetOutputState(int outputIndex, bool activation);
    void SetOutputStateSucces(int outputIndex, bool activation);
    void Arm();
    void Disarm();
    void ArmSucces(const QString& result);
    void ArmFailed(const QString& result);

    static void RegisterTexts();
    // The status reply's keys by position (29).
    static const QStringList& StatusReplyKeys();

    TMemData mdModuleStatus{"mdModuleStatus"};
    TMemData mdModuleStatus2{"mdModuleStatus2"};
    TMemData mdModuleStatus2Groups{"mdModuleStatus2Groups"};
    TMemData mdServerState{"mdServerState"};
    TMemData mdDebug{"mdDebug"};
    TMemData mdDebugLog{"mdDebugLog"};
    TMemData mdEvents{"mdEvents"};

    TLogger* ModuleLogger() const { return m_DebugLogger.get(); }

private:
    QVariant Setting(const char* name, const QVariant& fallback) const
    {
        return m_Surroundings.Setting(name, fallback);
    }
    void InitModuleStatus();
    void SetStatusField(const QString& name, const QString& value);

    std::unique_ptr<TLogger> m_DebugLogger;
    TStatusSurroundings m_Surroundings;
    TModuleStatusTree m_Tree{mdModuleStatus2, m_Surroundings,
                             [this](const QString& name) { return StatusValue(name); }};
    TModuleEventList m_EventList{mdEvents, m_Surroundings};
};

extern TdmStatusAndDebug* dmStatusAndDebug;
