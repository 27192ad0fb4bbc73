/*
 * Keeps the simulated module's changeable state: status values, the event table, the debug log,
 * the event-report switches and the enabled report tags. Handle answers the requests that read or
 * change this state and returns nullopt for every other request, and Chain uses that to put it in
 * front of another handler. Changes made by requests or by the test methods emit report lines such
 * as STATE: or DBEV: only when the matching tag and switch are on. These lines go through Emit,
 * which records each item and passes it to the sink. m_Lock guards the state and is released
 * before Emit, and m_EmitLock keeps the emitters in one order.
 */
#include "sim/TSimModuleState.h"

#include <QRegularExpression>

#include <algorithm>

namespace
{
const QString Prop = QStringLiteral("PROP => ");
const QString SwitchPrefix = QStringLiteral("TAB => EVENTS<00>");

// The delivery-state items of an event record, after UID, time, spare, table, name and Contact ID.
const QStringList StateFields = [] {
    QStringList fields{"M1", "M2", "M3", "M4", "C1", "C2"};
    for (const char* group : {"S", "T"})
        for (int i = 1; i <= 10; ++i)
            fields << group + QString::number(i);
    for (const char* group : {"E", "P"})
        for (int i = 1; i <= 4; ++i)
            fields << group + QString::number(i);
    return fields;
}();
// A record's fixed items occupy indexes 0 to 8 (uid, time, "0", table, name and four codes), so M1
// sits at index 9.
constexpr int FirstStateItem = 9; // in a record without its index

// Turns {"a", "b"} into "<a><b>".
QString Items(const QStringList& values)
{
    QString text;
    for (const QString& value : values)
        text += "<" + value + ">";
    return text;
}
} // namespace

const QStringList& TSimModuleState::StatusKeys()
{
    return TSimModuleStatus::Keys();
}

TSimModuleState::TSimModuleState() = default;

void TSimModuleState::SetSink(TSink sink)
{
    std::lock_guard lock(m_Lock);
    m_Sink = std::move(sink);
}

TSimModuleState::TNext TSimModuleState::Chain(TSimModuleState& state, TNext next)
{
    // The function refers to state, so state must outlive the function that Chain returns.
    return [&state, next = std::move(next)](const QString& request) {
        if (std::optional<TSimCommandModule::TReply> reply = state.Handle(request))
            return reply->bytes;
        return next(request);
    };
}

bool TSimModuleState::Reports(const QString& tag, const QString& eventSwitch) const
{
    // The tag must be enabled. STATE is then governed by REM:STATE, and any other tag by its
    // switch being "1", or passes when no switch is named.
    if (!m_Tags.contains(tag))
        return false;
    if (tag == QLatin1String("STATE"))
        return m_StateReports;
    return eventSwitch.isEmpty() || m_Switches.value(eventSwitch) == QLatin1String("1");
}

void TSimModuleState::Emit(const QString& item)
{
    // One emitter at a time keeps the channel's order and the record of it the same.
    std::lock_guard emitting(m_EmitLock);
    TSink sink;
    {
        std::lock_guard lock(m_Lock);
        sink = m_Sink;
        m_Sent.append(item);
    }
    if (sink)
        sink(item);
}

QString TSimModuleState::RowLines(const QMap<int, QStringList>& rows, int fromEnd, int count)
{
    const QList<int> keys = rows.keys();
    // Takes count rows, starting fromEnd rows before the end. With keys 1 to 10, fromEnd 3 and
    // count 2, first is 7, so rows 8 and 9 are returned. A fromEnd beyond the size starts at the
    // first row.
    const int first = std::max(0, static_cast<int>(keys.size()) - fromEnd);
    const int end = std::min(static_cast<int>(keys.size()), first + count);
    QString text;
    for (int i = first; i < end; ++i)
        text += "<" + QString::number(keys[i]) + ">" + Items(rows.value(keys[i])) + "\r\n";
    return text;
}

QString TSimModuleState::Statex(const QString& table, qsizetype count)
{
    // The table reports a fixed capacity of 1000 rows, so 10 rows give FREE= 990.
    return table + "::STATEX\r\nROWSIZE= 64\r\nROWMAX= 1000\r\nFREE= " + QString::number(1000 - count) +
           "\r\nROWCNT= " + QString::number(count);
}

std::optional<TSimCommandModule::TReply> TSimModuleState::Handle(const QString& request)
{
    // The pattern matches, for example, "EVENTS::::[-5,3]::{<__INDEXL()?><()?>}", which asks for 3
    // rows starting 5 from the end.
    static const QRegularExpression rows(R"(^(EVENTS|DEBLOG)::::\[-(\d+),(\d+)\]::\{<__INDEXL\(\)\?><\(\)\?>\}$)");
    using R = TSimCommandModule::TReply;
    QString report;
    R reply;
    {
        std::lock_guard lock(m_Lock);
        // "TAB => EVENTS<00>EVREP_ADD=1" stores switch EVREP_ADD as "1". Returning nullopt leaves
        // the reply to the next handler in the chain.
        if (request.startsWith(SwitchPrefix + "EVREP_"))
        {
            const QString item = request.mid(SwitchPrefix.size());
            m_Switches[item.section('=', 0, 0)] = item.section('=', 1);
            return std::nullopt;
        }
        if (request == QLatin1String("EVENTS::STATEX") || request == QLatin1String("DEBLOG::STATEX"))
        {
            const bool events = request.startsWith(QLatin1String("EVENTS"));
            return R{TSimCommandModule::Ok(
                Statex(request.section(':', 0, 0), events ? m_Events.size() : m_DebugLog.size()))};
        }
        if (const QRegularExpressionMatch match = rows.match(request); match.hasMatch())
        {
            const QMap<int, QStringList>& log = match.captured(1) == QLatin1String("EVENTS") ? m_Events : m_DebugLog;
            return R{TSimCommandModule::Ok(RowLines(log, match.captured(2).toInt(), match.captured(3).toInt()))};
        }
        if (!request.startsWith(Prop))
            return std::nullopt;
        const QString body = request.mid(Prop.size());
        const QString key = body.section('=', 0, 0);
        const QString value = body.section('=', 1);
        if (key == QLatin1String("SLOG:ENABLED"))
        {
            // The new list replaces the old one, and empty parts are skipped, so "STATE,,DBEV"
            // enables two tags.
            m_Tags = value.split(',', Qt::SkipEmptyParts);
            return std::nullopt;
        }
        if (key == QLatin1String("REM:STATE"))
        {
            m_StateReports = value == QLatin1String("1");
            return std::nullopt;
        }
        // "KEY?" is answered from the status table when KEY is a known query, and with an error
        // when it has no value.
        if (body.endsWith('?') && TSimModuleStatus::IsQuery(body.chopped(1)))
        {
            const std::optional<QString> answer = m_Status.Answer(body.chopped(1));
            return R{answer ? TSimCommandModule::Ok(*answer) : TSimCommandModule::Error()};
        }
        QString changed;
        // Only relay 1 or 2 set to 0 or 1 and arm or disarm set to 1 count as changes. "PROP =>
        // Quarl:DISARM=1" stores ARM as "0" and, when STATE reports are on, emits "STATE:{ARM=0}".
        if ((key == QLatin1String("IO:REL1") || key == QLatin1String("IO:REL2")) && (value == "0" || value == "1"))
            changed = key.mid(3);
        else if ((key == QLatin1String("Quarl:ARM") || key == QLatin1String("Quarl:DISARM")) && value == "1")
            changed = QStringLiteral("ARM");
        else
            return std::nullopt;
        const QString state = changed == QLatin1String("ARM") ? (key.endsWith("DISARM") ? "0" : "1") : value;
        m_Status.Set(changed, state);
        if (Reports("STATE"))
            report = "STATE:{" + changed + "=" + state + "}";
        reply.bytes = TSimCommandModule::Ok();
    }
    // Emit is called after m_Lock is released, because Emit takes m_EmitLock and then m_Lock.
    if (!report.isEmpty())
        Emit(report);
    return reply;
}

void TSimModuleState::SetStatus(const QString& key, const QString& value)
{
    std::lock_guard lock(m_Lock);
    m_Status.Set(key, value);
}

QString TSimModuleState::Status(const QString& key) const
{
    std::lock_guard lock(m_Lock);
    return m_Status.Value(key);
}

void TSimModuleState::SetStatusSplit(int split)
{
    std::lock_guard lock(m_Lock);
    m_Status.SetSplit(split);
}

void TSimModuleState::ChangeStatus(const QString& key, const QString& value)
{
    SetStatus(key, value);
    // The value is stored whether or not STATE reporting is on; only the line depends on it.
    SendLine("STATE", "{" + key + "=" + value + "}");
}

void TSimModuleState::SendLine(const QString& tag, const QString& text)
{
    {
        std::lock_guard lock(m_Lock);
        if (!Reports(tag))
            return;
    }
    Emit(tag + ":" + text);
}

int TSimModuleState::AddEvent(const QString& uid, qint64 seconds, const QString& name)
{
    // The first state field starts as "*" and all the others as "-".
    QStringList values{uid, QString::number(seconds), "0", "INEVENTS", name, "001", "130", "01", "003"};
    for (int i = 0; i < StateFields.size(); ++i)
        values << (i == 0 ? "*" : "-");
    int index = 0;
    bool report = false;
    {
        std::lock_guard lock(m_Lock);
        // A new index is one more than the highest present, so after the highest record is deleted
        // its index is handed out again.
        index = m_Events.isEmpty() ? 1 : m_Events.lastKey() + 1;
        m_Events[index] = values;
        report = Reports("DBEV", "EVREP_ADD");
    }
    if (report)
        Emit("DBEV:$add$" + QString::number(index) + "$" + Items(values));
    return index;
}

bool TSimModuleState::ChangeEvent(const QString& uid, const QString& field, const QString& value)
{
    bool report = false;
    {
        std::lock_guard lock(m_Lock);
        const qsizetype at = StateFields.indexOf(field);
        // Records are found by uid; when uids repeat, the one with the lowest index is used.
        auto it = std::find_if(m_Events.begin(), m_Events.end(), [&](const QStringList& r) { return r[0] == uid; });
        if (at < 0 || it == m_Events.end())
            return false;
        (*it)[FirstStateItem + at] = value;
        report = Reports("DBEV", "EVREP_CHONE");
    }
    if (report)
        Emit("DBEV:$mod$" + uid + "$:<" + field + "=" + value + ">:");
    return true;
}

bool TSimModuleState::DeleteEvent(const QString& uid)
{
    bool report = false;
    {
        std::lock_guard lock(m_Lock);
        auto it = std::find_if(m_Events.begin(), m_Events.end(), [&](const QStringList& r) { return r[0] == uid; });
        if (it == m_Events.end())
            return false;
        m_Events.erase(it);
        report = Reports("DBEV", "EVREP_DEL");
    }
    if (report)
        Emit("DBEV:$del$" + uid + "$");
    return true;
}

QStringList TSimModuleState::EventUids() const
{
    std::lock_guard lock(m_Lock);
    QStringList uids;
    for (const QStringList& record : m_Events)
        uids << record[0];
    return uids;
}

void TSimModuleState::AddDebugLogLine(const QString& time, const QString& text)
{
    std::lock_guard lock(m_Lock);
    // Line indexes follow the same rule as event indexes: one more than the highest present,
    // starting at 1.
    m_DebugLog[m_DebugLog.isEmpty() ? 1 : m_DebugLog.lastKey() + 1] = QStringList{time, text};
}

QStringList TSimModuleState::ReportedTags() const
{
    std::lock_guard lock(m_Lock);
    return m_Tags;
}

bool TSimModuleState::StateReports() const
{
    std::lock_guard lock(m_Lock);
    return m_StateReports;
}

QString TSimModuleState::Switch(const QString& name) const
{
    std::lock_guard lock(m_Lock);
    return m_Switches.value(name);
}

QStringList TSimModuleState::Sent() const
{
    std::lock_guard lock(m_Lock);
    return m_Sent;
}
