#pragma once

#include "sim/TSimCommandModule.h"
#include "sim/TSimModuleStatus.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

// How the simulated module fails one command.
struct TSimFailure
{
    enum TKind
    {
        None,
        Silence,              // no answer at all
        Error,                // ERROR every time
        ErrorAtChunk,         // ERROR for the chunk-th request of the command only (1 = the first)
        Delay,                // the normal answer, delay late
        DeleteRowsAfterCount, // the count is answered, then the last rows rows of the table vanish
        ErrorAtNth,           // ERROR for the chunk-th request of the command counted from SetFailure (1 = the next)
    };
    TKind kind = None;
    int chunk = 1;
    std::chrono::milliseconds delay{0};
    int rows = 0;
};

// The module's configuration image behind the command language: properties, tables whose row indices
// may have gaps, the event list ("EVENTS") and the debug log ("DEBLOG"), the status items, and the
// items the module sends on its own on channel 10. Loaded from a fixture file with sections
//   [PROPERTIES]            key=value lines
//   [TABLE name max]        "columns=a,b,c", then row lines "<index><a><b><c>"
//   [LOG EVENTS] / [LOG DEBLOG]   row lines "<index><time><text>"
//   [STATUS]                "split=n" (items before "<cntd.>"; 0 = one answer), then the items the status
//                           query answers in place of the module's own values, as they are given
//   [INFORMATION]           items "TAG:text"
// Lines starting with "#" and empty lines are skipped.
//
// Table "CFG" holds the module's parameters as the module keeps them: columns "group" and "values",
// one row per group ("IPC1:CFG"), its values as "{KEY^value~KEY^value}".
//
// Requests come without their CR LF. Handle answers the forms it knows and returns std::nullopt for
// the rest (module type, identifier, password checks), so a test chains it in front of
// TSimCommandModule with SetHandler. Answers:
//   "T::STATEX"                               five lines "T::STATEX", "ROWSIZE= 64", "ROWMAX= m", "FREE= f",
//                                             "ROWCNT= c"
//   "T::F::[*]::__ROWCNT?,__ROWMAX?"          "__ROWCNT=c,__ROWMAX=m"
//   "T::F::[+s,n]::{<__INDEXL()?><()?>}"      up to n rows of index >= s matching F, each "<i><v>..." CR LF
//   "EVENTS::::[-c,n]::{...}", "DEBLOG::..."  n rows starting c rows before the end
//   "T::ADD::<a=1>", "T::F::[*]::{<a=1>}", "T::F::[*]::{<DEL>}", "T::RESET"
//                                             item names in lower case, as the module takes them (ERROR
//                                             otherwise); MOD and DEL change every row the filter matches
//   "PROP => REM:FRESET=1"                    factory reset: the image as the fixture loaded it
//   "PROP => REM:STS1?" / "REM:STS2?"         the module's status values (TSimModuleStatus), or the
//                                             fixture's status items, split around "<cntd.>"
//   "PROP => key?" / "PROP => key=value"      properties of the image ("PERM:" keys are left alone); a key
//                                             "GROUP:SECTION.KEY" whose group has a row in table "CFG" is
//                                             read from and written into that row
//   "TAB => EVENTS<00>EVREP_x=v"              the event-report switches
// Failure modes are set per command: a property key ("REM:STS1") or one of the command names PROP,
// STATEX, ROWCNT, ROWS, ADD, MOD, DEL, RESET, EVENTS, DEBLOG, STATUS, EVREP; a key's mode wins.
class TSimConfigModule
{
public:
    struct TTable
    {
        QStringList columns;
        int max = 100;
        QMap<int, QStringList> rows; // by module row index
    };

    TSimConfigModule() = default;

    [[nodiscard]] bool Load(const QString& fileName, QString* error = nullptr);
    // The configuration image (properties and tables) in the fixture's form, so a test compares it with
    // a golden image loaded into another module.
    QString Dump() const;
    // One table of the image in the fixture's form; empty when there is no such table.
    QString DumpTable(const QString& table) const;

    std::optional<TSimCommandModule::TReply> Handle(const QString& request, int count);

    void SetFailure(const QString& command, const TSimFailure& failure);
    void ClearFailures();

    // A property, or the value of a "GROUP:SECTION.KEY" parameter kept in table "CFG".
    QString Property(const QString& key) const;
    void SetProperty(const QString& key, const QString& value);
    QMap<int, QStringList> Rows(const QString& table) const;
    bool HasTable(const QString& table) const;
    QList<QStringList> Log(const QString& name) const; // EVENTS or DEBLOG, values without the index
    QString Switch(const QString& name) const;         // "EVREP_ADD" ...: "1", "0" or empty

    // Adds an event row; while "EVREP_ADD" is on, the module reports it on channel 10 as "DBEV:<i><v>...".
    void AppendEvent(const QStringList& values);
    // Where the module's own items go (the connector's information channel).
    void SetInformationSink(std::function<void(const QString&)> sink);
    // Sends the fixture's channel-10 items with this tag (all of them for an empty tag).
    void PushInformation(const QString& tag = QString());
    QStringList InformationItems() const;
    // Sends one item on the information channel, as the module reports a change of its own.
    void SendInformation(const QString& item);
    // Replaces the rows of a table the image has (new rows get indices 0, 1, ...); false without it.
    bool SetRows(const QString& table, const QList<QStringList>& rows);

    // Requests this module answered, in order, and how many requests a command name has had.
    QStringList Requests() const;
    int CommandCount(const QString& command) const;

private:
    struct TParsed
    {
        QString command; // command name for failures and counts
        QString key;     // property key, when a property request
    };

    TParsed Classify(const QString& request) const;
    QByteArray Answer(const QString& request, const TParsed& parsed);
    QByteArray Rows(const TTable& table, const QString& filter, int start, int count) const;
    QByteArray LogRows(const QString& name, int fromEnd, int count) const;
    bool Matches(const TTable& table, const QStringList& row, const QString& filter, bool& ok) const;
    // The index of the row of table "CFG" that holds the parameter key, and the item's key within
    // it; -1 when no row has its group. Under m_Lock.
    int CfgRow(const QString& key, QString* itemKey) const;

    mutable std::mutex m_Lock;
    QMap<QString, QString> m_Properties;
    QMap<QString, TTable> m_Tables;
    QMap<QString, QMap<int, QStringList>> m_Logs;
    QStringList m_StatusItems;
    int m_StatusSplit = 0;
    TSimModuleStatus m_Status; // answers when the fixture gives no status items
    QStringList m_Information;
    QMap<QString, QString> m_Switches;
    QMap<QString, TSimFailure> m_Failures;
    QMap<QString, int> m_FailureBase; // the command's count when its failure was set
    // The image as loaded, for the factory reset.
    QMap<QString, QString> m_LoadedProperties;
    QMap<QString, TTable> m_LoadedTables;
    QMap<QString, int> m_CommandCounts;
    QStringList m_Requests;
    std::function<void(const QString&)> m_Sink;
};
