#pragma once

#include "sim/TSimCommandModule.h"
#include "sim/TSimModuleStatus.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

// The live side of the simulated module: what it reports about itself and sends on its own.
//
// Channel 10 carries "TAG:text" items. Which tags go out is the module's choice from the last
// "PROP => SLOG:ENABLED=a,b,c": a tag outside that list is never sent; "STATE" items also need
// "PROP => REM:STATE=1", and "DBEV" notices also need the matching event-report switch
// ("TAB => EVENTS<00>EVREP_ADD=1", "_CHONE=1", "_DEL=1").
//
// The event list holds records of 44 items: index, UID, seconds since 1970, a spare item, table,
// name, the four Contact-ID items, then the delivery states M1..M4, C1, C2, S1..S10, T1..T10, E1..E4,
// P1..P4. Its notices: "DBEV:$add$<index>$<UID><seconds>..." (the record without its index),
// "DBEV:$mod$<UID>$:<FIELD=value>:" and "DBEV:$del$<UID>$".
//
// Requests it answers (without CR LF; std::nullopt for the rest, so a test puts it in front of the
// module's other handlers with Chain):
//   "PROP => REM:STS1?", "REM:STS2?"        the status values (TSimModuleStatus)
//   "PROP => IO:REL1=v", "IO:REL2=v"        the relay changes; "STATE:{REL1=v}" follows
//   "PROP => Quarl:ARM=1", "Quarl:DISARM=1" the arm state changes; "STATE:{ARM=1}" or "{ARM=0}" follows
//   "EVENTS::STATEX", "DEBLOG::STATEX"      five lines, the fifth "ROWCNT= n"
//   "EVENTS::::[-c,n]::{<__INDEXL()?><()?>}" and the same for "DEBLOG": n rows from c before the end,
//                                           each "<index><item>..." CR LF
// It notes, and leaves to the next handler, "PROP => SLOG:ENABLED=", "PROP => REM:STATE=" and the
// event-report switches.
class TSimModuleState
{
public:
    using TSink = std::function<void(const QString& item)>;
    using TNext = std::function<QByteArray(const QString& request)>;

    // The status values by position, 1..29.
    static const QStringList& StatusKeys();

    TSimModuleState();

    // Where channel-10 items go (the link module's information channel). Called without the lock.
    void SetSink(TSink sink);
    // A request handler that asks this module first and next for the rest.
    static TNext Chain(TSimModuleState& state, TNext next);

    std::optional<TSimCommandModule::TReply> Handle(const QString& request);

    // Status values.
    void SetStatus(const QString& key, const QString& value); // no report
    QString Status(const QString& key) const;
    void SetStatusSplit(int split); // values in the first answer; 0 or 29: one answer
    // Changes a value and reports it as "STATE:{key=value}".
    void ChangeStatus(const QString& key, const QString& value);

    // Sends "tag:text" when the module reports that tag.
    void SendLine(const QString& tag, const QString& text);

    // Event list: returns the new record's index.
    int AddEvent(const QString& uid, qint64 seconds, const QString& name);
    bool ChangeEvent(const QString& uid, const QString& field, const QString& value);
    bool DeleteEvent(const QString& uid);
    QStringList EventUids() const;

    void AddDebugLogLine(const QString& time, const QString& text);

    QStringList ReportedTags() const;
    bool StateReports() const;
    QString Switch(const QString& name) const; // "EVREP_ADD" ...: "1", "0" or empty
    // Items sent on channel 10, in order.
    QStringList Sent() const;

private:
    bool Reports(const QString& tag, const QString& eventSwitch = QString()) const; // under m_Lock
    void Emit(const QString& item);                                                 // without m_Lock
    static QString RowLines(const QMap<int, QStringList>& rows, int fromEnd, int count);
    static QString Statex(const QString& table, qsizetype count);

    std::mutex m_EmitLock; // taken before m_Lock
    mutable std::mutex m_Lock;
    TSink m_Sink;
    QStringList m_Tags;
    bool m_StateReports = false;
    QMap<QString, QString> m_Switches;
    TSimModuleStatus m_Status;
    QMap<int, QStringList> m_Events; // by index: UID, then the other 42 items
    QMap<int, QStringList> m_DebugLog;
    QStringList m_Sent;
};
