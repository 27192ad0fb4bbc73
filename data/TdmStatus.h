#pragma once

#include "connection/DataModuleLinks.h"
#include "connection/JobTypes.h"
#include "data/TdmBase.h"
#include "data/TdmMainLinks.h"
#include "data/TdmMainSession.h"
#include "platform/TMemData.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class TLogger;

// What the status module reads of the connection: the link kind and the connected module's input
// count. By default both come from the program's connection manager.
struct TStatusLinkInfo
{
    std::function<TConnectionMode()> ConnectionMode;
    std::function<int()> ConnectedModuleInputs;
};

// The connected module's status and debug data module: one row of raw status values, the status
// tree shown to the user, the debug lines the module sends unasked (also written to the module log),
// the module's stored debug log, the event list followed live, arming and the two relay outputs.
// Main thread only; unasked lines arrive from the information slot, job callbacks from the data slot.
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
    void SetMainTables(TMemData* settings, TMemData* properties)
    {
        m_Settings = settings;
        m_Properties = properties;
    }

    void Init() override;
    void Localize() override;

    // TStatusAndDebugLink
    void ReceiveModuleStatusInformation(const QString& tag, const QString& information) override;
    void ReceiveDebugInformation(const QString& tag, const QString& information, const QDateTime& arrived,
                                 int idOfDebugType, bool unlimited) override;
    void ReceiveEvents(const QString& tag, const QString& information) override;
    // TModuleStatusLink
    QString TID() const override;
    QString FWV() const override;
    // A raw status value of the status row by field name; empty when unknown.
    QString StatusValue(const QString& name) const;

    // Status (status page).
    void GetStatus();
    void GetStatusSucces(const QString& reply);
    void InitModuleStatus2() override;
    void RefreshModuleStatus2();
    void SetModuleStatusValue(const QString& key, const QString& value);

    // Stored debug log.
    void GetDebugLog(const QString& count);
    void RefreshDebugLog(const QString& chunk);
    void ShowDebugLog();
    void AppendDebugLog(const QString& record);

    // Event following.
    void SetFollowEventsCount(const QString& count) { m_Count = count; }
    void FollowEvents();
    void RefreshEvents(const QString& chunk);
    void ShowEvents();
    void StopFollowEvents();
    // Adds the event's row, or updates the row of its UID when there is one. False when the oldest
    // row had to go to keep EVENTS_MAX_COUNT.
    bool AppendEvent(const QString& record);
    static QString ReplaceEventStatusText(const QString& text);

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
    bool IsUsb() const;
    bool IsWifi() const;
    int Inputs() const;
    QVariant Setting(const char* name, const QVariant& fallback) const;
    void SetSetting(const char* name, const QVariant& value);
    void InitModuleStatus();
    QString ItemCaption(const QString& key) const;
    QString DisplayText(const QString& key, const QString& value) const;
    void SetStatusField(const QString& name, const QString& value);
    void AppendTreeGroup(int group, const QStringList& keys);
    void ModuleLog(const QString& line);

    std::unique_ptr<TLogger> m_DebugLogger;
    TStatusLinkInfo m_LinkInfo;
    TMemData* m_Settings = nullptr;
    TMemData* m_Properties = nullptr;
    QString m_Count = QStringLiteral("10");
};

extern TdmStatusAndDebug* dmStatusAndDebug;
