/*
 * Simulates a module's configuration store for tests. Load reads a sectioned text file into
 * properties, status and information items, tables and logs, and snapshots properties and tables
 * for a factory reset. Handle matches the command module's handler signature: Classify names the
 * request's command, and Handle counts it and applies any failure set with SetFailure. Answer then
 * carries out the table language, property reads and writes (including items kept in the CFG
 * table), status queries and event switches. Information items and new events reach the sink,
 * which is called only after the lock is released.
 */
#include "sim/TSimConfigModule.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace
{
const QString Prop = QStringLiteral("PROP => ");
const QString Switches = QStringLiteral("TAB => EVENTS<00>");
const QString RowsTail = QStringLiteral("]::{<__INDEXL()?><()?>}");

QByteArray Ok(const QString& answer = QString())
{
    return TSimCommandModule::Ok(answer);
}

QByteArray Error()
{
    return TSimCommandModule::Error();
}

// "<a><b><c>" -> a, b, c; false when the line is not a list of "<...>" items.
bool SplitItems(const QString& line, QStringList& items)
{
    items.clear();
    qsizetype position = 0;
    // An empty line gives true with no items; any text outside the brackets, as in "a<b>" or
    // "<a>x", makes it fail.
    while (position < line.size())
    {
        if (line[position] != '<')
            return false;
        const qsizetype close = line.indexOf('>', position);
        if (close < 0)
            return false;
        items.append(line.mid(position + 1, close - position - 1));
        position = close + 1;
    }
    return true;
}

// "<a=1><b=2>" -> {a: 1, b: 2} in order; false when an item is not name=value, or, for the items of a
// table change (lowerCase), when a name is not in lower case as the module takes them.
bool SplitAssignments(const QString& text, QList<QPair<QString, QString>>& assignments, bool lowerCase = false)
{
    QStringList items;
    if (!SplitItems(text, items))
        return false;
    assignments.clear();
    for (const QString& item : items)
    {
        const qsizetype equals = item.indexOf('=');
        // equals <= 0 rejects items without '=' and items with an empty name such as "<=1>".
        if (equals <= 0)
            return false;
        const QString name = item.left(equals);
        if (lowerCase && name != name.toLower())
            return false;
        // Names are always stored in lower case to match the lower-cased column names from Load;
        // with lowerCase set, "<Group=A>" is rejected instead.
        assignments.append({name.toLower(), item.mid(equals + 1)});
    }
    return true;
}

const QString CfgTable = QStringLiteral("CFG");

// "{A^1~B^2}" -> (A, 1), (B, 2); an item without "^" is kept with an empty key.
QList<QPair<QString, QString>> CfgItems(const QString& values)
{
    QList<QPair<QString, QString>> items;
    // The first and last characters are taken as the braces without checking them; "{}" gives an
    // empty list and "{A^1~B}" gives (A, 1) and ("", B).
    const QString inner = values.mid(1, values.size() - 2);
    if (inner.isEmpty())
        return items;
    for (const QString& item : inner.split('~'))
    {
        const qsizetype caret = item.indexOf('^');
        items.append(caret < 0 ? qMakePair(QString(), item) : qMakePair(item.left(caret), item.mid(caret + 1)));
    }
    return items;
}

// Inverse of CfgItems: (A, 1) and ("", B) become "{A^1~B}", so items read and rewritten keep their
// form.
QString CfgValues(const QList<QPair<QString, QString>>& items)
{
    QStringList parts;
    for (const auto& [key, value] : items)
        parts.append(key.isEmpty() ? value : key + "^" + value);
    return "{" + parts.join('~') + "}";
}

QString RowLine(int index, const QStringList& values)
{
    const QString number = QString::number(index);
    // Reserves the exact length, since each part adds two brackets: index 3 with values "a" and
    // "bc" gives "<3><a><bc>", ten characters.
    qsizetype length = number.size() + 2;
    for (const QString& value : values)
        length += value.size() + 2;
    QString line;
    line.reserve(length);
    line.append(QLatin1Char('<')).append(number).append(QLatin1Char('>'));
    for (const QString& value : values)
        line.append(QLatin1Char('<')).append(value).append(QLatin1Char('>'));
    return line;
}
} // namespace

bool TSimConfigModule::Load(const QString& fileName, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
    {
        if (error)
            *error = "Cannot open " + fileName;
        return false;
    }
    // The lock is taken only after the file has opened. Load adds to the current state rather than
    // replacing it, and a failing line returns at once with earlier lines kept and no snapshots
    // taken.
    std::lock_guard lock(m_Lock);
    QString section;
    QString name;
    // Every line is counted, blank and comment lines included, so error messages give the file's
    // own line number.
    int lineNumber = 0;
    const auto fail = [&](const QString& why) {
        if (error)
            *error = fileName + ":" + QString::number(lineNumber) + ": " + why;
        return false;
    };
    for (const QByteArray& raw : file.readAll().split('\n'))
    {
        ++lineNumber;
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // A header such as "[TABLE NAME 50]" gives section, name and, for tables, a maximum row
        // count that defaults to 100. Naming a table again starts it over empty, and "[LOG NAME]"
        // creates an empty log.
        if (line.startsWith('[') && line.endsWith(']'))
        {
            const QStringList words = line.mid(1, line.size() - 2).split(' ', Qt::SkipEmptyParts);
            section = words.value(0);
            name = words.value(1);
            if (section == QLatin1String("TABLE"))
            {
                TTable table;
                table.max = words.value(2, "100").toInt();
                m_Tables[name] = table;
            }
            else if (section == QLatin1String("LOG"))
                m_Logs[name];
            continue;
        }
        if (section == QLatin1String("PROPERTIES") || section == QLatin1String("STATUS"))
        {
            // In STATUS, "split=N" sets how many items the first status answer carries; every
            // other line is one status item, kept verbatim and in order.
            if (section == QLatin1String("STATUS") && line.startsWith(QLatin1String("split=")))
            {
                m_StatusSplit = line.mid(6).toInt();
                m_Status.SetSplit(m_StatusSplit);
            }
            else if (section == QLatin1String("STATUS"))
                m_StatusItems.append(line);
            else
            {
                const qsizetype equals = line.indexOf('=');
                // equals <= 0 rejects lines without '=' and lines with an empty key.
                if (equals <= 0)
                    return fail("a property line needs key=value");
                m_Properties[line.left(equals)] = line.mid(equals + 1);
            }
            continue;
        }
        if (section == QLatin1String("INFORMATION"))
        {
            m_Information.append(line);
            continue;
        }
        if (section == QLatin1String("TABLE") && line.startsWith(QLatin1String("columns=")))
        {
            // Column names are lower-cased because filters and writes are matched in lower case.
            m_Tables[name].columns = line.mid(8).toLower().split(',');
            continue;
        }
        QStringList items;
        bool indexOk = false;
        // Any other line must be a row "<index><value>..."; a table row's value count is checked
        // against the columns declared so far.
        if (!SplitItems(line, items) || items.isEmpty())
            return fail("a row line is \"<index><value>...\"");
        const int index = items.takeFirst().toInt(&indexOk);
        if (!indexOk)
            return fail("a row line starts with its index");
        if (section == QLatin1String("TABLE"))
        {
            TTable& table = m_Tables[name];
            if (items.size() != table.columns.size())
                return fail("the row has " + QString::number(items.size()) + " values for " +
                            QString::number(table.columns.size()) + " columns");
            // A repeated index replaces the earlier row.
            table.rows[index] = items;
        }
        else if (section == QLatin1String("LOG"))
            m_Logs[name][index] = items;
        else
            return fail("a line outside a section");
    }
    // These snapshots are what "REM:FRESET=1" restores.
    m_LoadedProperties = m_Properties;
    m_LoadedTables = m_Tables;
    return true;
}

namespace
{
// Writes a table in the format Load reads: a header with the name and maximum, the columns line,
// then one row line per index in ascending order.
QString TableText(const QString& name, const TSimConfigModule::TTable& table)
{
    QString text = "[TABLE " + name + " " + QString::number(table.max) + "]\n";
    text += "columns=" + table.columns.join(',') + "\n";
    for (auto it = table.rows.constBegin(); it != table.rows.constEnd(); ++it)
        text += RowLine(it.key(), it.value()) + "\n";
    return text;
}
} // namespace

// Only properties and tables are written; logs, status items, information items and switches are
// left out.
QString TSimConfigModule::Dump() const
{
    std::lock_guard lock(m_Lock);
    QString text = "[PROPERTIES]\n";
    for (auto it = m_Properties.constBegin(); it != m_Properties.constEnd(); ++it)
        text += it.key() + "=" + it.value() + "\n";
    for (auto it = m_Tables.constBegin(); it != m_Tables.constEnd(); ++it)
        text += "\n" + TableText(it.key(), it.value());
    return text;
}

QString TSimConfigModule::DumpTable(const QString& table) const
{
    std::lock_guard lock(m_Lock);
    const auto it = m_Tables.constFind(table);
    return it == m_Tables.constEnd() ? QString() : TableText(table, it.value());
}

void TSimConfigModule::SetFailure(const QString& command, const TSimFailure& failure)
{
    std::lock_guard lock(m_Lock);
    m_Failures[command] = failure;
    // Remembers how often the command has come so far, so an ErrorAtNth failure counts from the
    // next request; for example, after five "ROWS" requests the sixth counts as 1.
    m_FailureBase[command] = m_CommandCounts.value(command);
}

void TSimConfigModule::ClearFailures()
{
    std::lock_guard lock(m_Lock);
    // Bases in m_FailureBase are kept; the next SetFailure for a command overwrites its base.
    m_Failures.clear();
}

// Caller holds m_Lock. Example: "A:B.C" has group "A:B" and item key "C". A row is found only when
// the CFG table has exactly the columns group and values and a row whose group is "A:B". Otherwise
// the result is -1 and itemKey is untouched.
int TSimConfigModule::CfgRow(const QString& key, QString* itemKey) const
{
    // "GROUP:SECTION.KEY": the group runs to the first "." after the ":".
    const qsizetype colon = key.indexOf(':');
    const qsizetype dot = colon < 0 ? -1 : key.indexOf('.', colon);
    const auto table = m_Tables.constFind(CfgTable);
    if (dot < 0 || table == m_Tables.constEnd() || table->columns != QStringList{"group", "values"})
        return -1;
    const QString group = key.left(dot);
    for (auto it = table->rows.constBegin(); it != table->rows.constEnd(); ++it)
        if (it.value().value(0) == group)
        {
            *itemKey = key.mid(dot + 1);
            return it.key();
        }
    return -1;
}

QString TSimConfigModule::Property(const QString& key) const
{
    std::lock_guard lock(m_Lock);
    QString itemKey;
    // A key that maps to a CFG row is read only from that row's values; an item missing there
    // gives an empty string, and m_Properties is not consulted.
    if (const int row = CfgRow(key, &itemKey); row >= 0)
    {
        for (const auto& [name, value] : CfgItems(m_Tables.value(CfgTable).rows.value(row).value(1)))
            if (name == itemKey)
                return value;
        return QString();
    }
    return m_Properties.value(key);
}

void TSimConfigModule::SetProperty(const QString& key, const QString& value)
{
    std::lock_guard lock(m_Lock);
    m_Properties[key] = value;
}

QMap<int, QStringList> TSimConfigModule::Rows(const QString& table) const
{
    std::lock_guard lock(m_Lock);
    return m_Tables.value(table).rows;
}

bool TSimConfigModule::HasTable(const QString& table) const
{
    std::lock_guard lock(m_Lock);
    return m_Tables.contains(table);
}

QList<QStringList> TSimConfigModule::Log(const QString& name) const
{
    std::lock_guard lock(m_Lock);
    // Rows come in ascending index order, without their indices.
    return m_Logs.value(name).values();
}

QString TSimConfigModule::Switch(const QString& name) const
{
    std::lock_guard lock(m_Lock);
    return m_Switches.value(name);
}

void TSimConfigModule::AppendEvent(const QStringList& values)
{
    std::function<void(const QString&)> sink;
    QString item;
    {
        std::lock_guard lock(m_Lock);
        QMap<int, QStringList>& events = m_Logs["EVENTS"];
        // A new event goes after the highest index, or at 0 in an empty log; for example, indices
        // 0 and 4 give 5.
        const int index = events.isEmpty() ? 0 : events.lastKey() + 1;
        events[index] = values;
        // The event is reported, as "DBEV:" followed by its row line, only when the switch
        // "EVREP_ADD" was set to "1" through an EVREP request.
        if (m_Switches.value("EVREP_ADD") == QLatin1String("1"))
        {
            sink = m_Sink;
            item = "DBEV:" + RowLine(index, values);
        }
    }
    // The sink runs after m_Lock is released, so it may call back into this module.
    if (sink)
        sink(item);
}

void TSimConfigModule::SetInformationSink(std::function<void(const QString&)> sink)
{
    std::lock_guard lock(m_Lock);
    m_Sink = std::move(sink);
}

void TSimConfigModule::PushInformation(const QString& tag)
{
    std::function<void(const QString&)> sink;
    QStringList items;
    {
        std::lock_guard lock(m_Lock);
        sink = m_Sink;
        // An empty tag sends every information item; otherwise only items starting with the tag
        // and ":" go out, in file order.
        for (const QString& item : m_Information)
            if (tag.isEmpty() || item.startsWith(tag + ":"))
                items.append(item);
    }
    if (sink)
        for (const QString& item : items)
            sink(item);
}

void TSimConfigModule::SendInformation(const QString& item)
{
    std::function<void(const QString&)> sink;
    {
        std::lock_guard lock(m_Lock);
        sink = m_Sink;
    }
    if (sink)
        sink(item);
}

bool TSimConfigModule::SetRows(const QString& table, const QList<QStringList>& rows)
{
    std::lock_guard lock(m_Lock);
    if (!m_Tables.contains(table))
        return false;
    QMap<int, QStringList>& target = m_Tables[table].rows;
    target.clear();
    // Rows are renumbered from 0 in list order; their values are not checked against the columns.
    for (qsizetype i = 0; i < rows.size(); ++i)
        target[int(i)] = rows[i];
    return true;
}

QStringList TSimConfigModule::InformationItems() const
{
    std::lock_guard lock(m_Lock);
    return m_Information;
}

QStringList TSimConfigModule::Requests() const
{
    std::lock_guard lock(m_Lock);
    return m_Requests;
}

int TSimConfigModule::CommandCount(const QString& command) const
{
    std::lock_guard lock(m_Lock);
    return m_CommandCounts.value(command);
}

TSimConfigModule::TParsed TSimConfigModule::Classify(const QString& request) const
{
    // The order of the tests below matters: logRows comes before rows, and del before mod, because
    // mod's "{(.*)}" also matches "{<DEL>}".
    static const QRegularExpression statex(R"(^(\w+)::STATEX$)");
    static const QRegularExpression rowCount(R"(^(\w+)::(.*)::\[\*\]::__ROWCNT\?,__ROWMAX\?$)");
    static const QRegularExpression rows(R"(^(\w+)::(.*)::\[\+(\d+),(\d+)\]::\{<__INDEXL\(\)\?><\(\)\?>\}$)");
    static const QRegularExpression logRows(R"(^(EVENTS|DEBLOG)::::\[-(\d+),(\d+)\]::\{<__INDEXL\(\)\?><\(\)\?>\}$)");
    static const QRegularExpression add(R"(^(\w+)::ADD::(.*)$)");
    static const QRegularExpression reset(R"(^(\w+)::RESET$)");
    static const QRegularExpression del(R"(^(\w+)::(.*)::\[\*\]::\{<DEL>\}$)");
    static const QRegularExpression mod(R"(^(\w+)::(.*)::\[\*\]::\{(.*)\}$)");

    TParsed parsed;
    // For "PROP => " requests the key drops any value and a trailing '?'; keys that
    // TSimModuleStatus::IsQuery accepts become STATUS, and all others PROP.
    if (request.startsWith(Prop))
    {
        const QString body = request.mid(Prop.size());
        const qsizetype equals = body.indexOf('=');
        QString key = equals >= 0 ? body.left(equals) : body;
        if (key.endsWith('?'))
            key.chop(1);
        parsed.key = key;
        parsed.command = TSimModuleStatus::IsQuery(key) ? "STATUS" : "PROP";
        return parsed;
    }
    if (request.startsWith(Switches))
        parsed.command = "EVREP";
    else if (logRows.match(request).hasMatch())
        parsed.command = logRows.match(request).captured(1);
    else if (statex.match(request).hasMatch())
        parsed.command = "STATEX";
    else if (rowCount.match(request).hasMatch())
        parsed.command = "ROWCNT";
    else if (rows.match(request).hasMatch())
        parsed.command = "ROWS";
    else if (add.match(request).hasMatch())
        parsed.command = "ADD";
    else if (reset.match(request).hasMatch())
        parsed.command = "RESET";
    else if (del.match(request).hasMatch())
        parsed.command = "DEL";
    else if (mod.match(request).hasMatch())
        parsed.command = "MOD";
    // A request matching none of the patterns keeps an empty command, which makes Handle pass it
    // on.
    return parsed;
}

// The count argument of the handler signature is unused; this module keeps its own counts per
// command and key.
std::optional<TSimCommandModule::TReply> TSimConfigModule::Handle(const QString& request, int)
{
    const TParsed parsed = Classify(request);
    if (parsed.command.isEmpty())
        return std::nullopt;
    // Left to the command module: module type, identifier and passwords.
    if (parsed.key == QLatin1String("Version:HW_Description") || parsed.key == QLatin1String("ID:UID") ||
        parsed.key.startsWith(QLatin1String("PERM:")))
        return std::nullopt;

    TSimFailure failure;
    int chunk = 0;
    {
        std::lock_guard lock(m_Lock);
        m_Requests.append(request);
        // Each request counts for its command and, when it has a key, also for that key, so
        // failures can target one property or a whole command.
        chunk = ++m_CommandCounts[parsed.command];
        if (!parsed.key.isEmpty() && parsed.key != parsed.command)
            ++m_CommandCounts[parsed.key];
        // A failure set for the key takes precedence over one set for the command.
        const QString failureKey =
            !parsed.key.isEmpty() && m_Failures.contains(parsed.key) ? parsed.key : parsed.command;
        failure = m_Failures.value(failureKey);
        // ErrorAtChunk compares the total count since start, ErrorAtNth the count since
        // SetFailure; for example, ErrorAtNth with chunk 2 set after three requests fails the
        // fifth.
        chunk = m_CommandCounts.value(failureKey);
        if (failure.kind == TSimFailure::ErrorAtNth)
            chunk -= m_FailureBase.value(failureKey);
    }

    TSimCommandModule::TReply reply;
    switch (failure.kind)
    {
    case TSimFailure::Silence:
        return reply;
    case TSimFailure::Error:
        reply.bytes = Error();
        return reply;
    case TSimFailure::ErrorAtChunk:
    case TSimFailure::ErrorAtNth:
        if (chunk == failure.chunk)
        {
            reply.bytes = Error();
            return reply;
        }
        break;
    // A delay only postpones the reply; the answer, with any state change, is computed now.
    case TSimFailure::Delay:
        reply.delay = failure.delay;
        break;
    case TSimFailure::None:
    case TSimFailure::DeleteRowsAfterCount:
        break;
    }
    reply.bytes = Answer(request, parsed);
    // Rows are removed after the answer was built, from the highest index down and at most
    // failure.rows of them, so the next request sees fewer rows than the count just reported.
    if (failure.kind == TSimFailure::DeleteRowsAfterCount)
    {
        // Someone else deletes rows between the count and the row requests.
        const QString table = request.left(request.indexOf(QLatin1String("::")));
        std::lock_guard lock(m_Lock);
        QMap<int, QStringList>& rows = m_Tables[table].rows;
        for (int i = 0; i < failure.rows && !rows.isEmpty(); ++i)
            rows.erase(std::prev(rows.end()));
    }
    return reply;
}

// ok is cleared when the filter is malformed or a condition reached names a column the table
// lacks. A row matches only if every condition equals its column value exactly, and an empty
// filter matches every row.
bool TSimConfigModule::Matches(const TTable& table, const QStringList& row, const QString& filter, bool& ok) const
{
    ok = true;
    if (filter.isEmpty())
        return true;
    QList<QPair<QString, QString>> conditions;
    if (!SplitAssignments(filter, conditions))
    {
        ok = false;
        return false;
    }
    for (const auto& [column, value] : conditions)
    {
        const qsizetype at = table.columns.indexOf(column);
        if (at < 0)
        {
            ok = false;
            return false;
        }
        if (row.value(at) != value)
            return false;
    }
    return true;
}

// Reads from the first index at or above start and stops after count matching rows; for example,
// indices 0, 1, 2, 5 with start 2 and count 2 give rows 2 and 5. A bad filter turns the whole
// answer into ERROR.
QByteArray TSimConfigModule::Rows(const TTable& table, const QString& filter, int start, int count) const
{
    QString text;
    int sent = 0;
    for (auto it = table.rows.lowerBound(start); it != table.rows.end() && sent < count; ++it)
    {
        bool ok = true;
        if (!Matches(table, it.value(), filter, ok))
        {
            if (!ok)
                return Error();
            continue;
        }
        text += RowLine(it.key(), it.value()) + "\r\n";
        ++sent;
    }
    return Ok(text);
}

QByteArray TSimConfigModule::LogRows(const QString& name, int fromEnd, int count) const
{
    const QMap<int, QStringList> log = m_Logs.value(name);
    const QList<int> keys = log.keys();
    // Counts positions from the end, not indices: ten entries with fromEnd 3 and count 2 give the
    // entries at positions 7 and 8. A fromEnd past the size starts at the first entry.
    const int first = std::max(0, static_cast<int>(keys.size()) - fromEnd);
    QString text;
    for (int i = first; i < std::min(static_cast<int>(keys.size()), first + count); ++i)
        text += RowLine(keys[i], log.value(keys[i])) + "\r\n";
    return Ok(text);
}

QByteArray TSimConfigModule::Answer(const QString& request, const TParsed& parsed)
{
    // m_Lock is held for the whole answer, so the helpers called from here (CfgRow, Rows, LogRows,
    // Matches) do not lock.
    std::lock_guard lock(m_Lock);
    const QString& command = parsed.command;
    // Without status items from the file, the status model m_Status answers, and a key it does not
    // answer gives ERROR.
    if (command == QLatin1String("STATUS") && m_StatusItems.isEmpty())
    {
        const std::optional<QString> answer = m_Status.Answer(parsed.key);
        return answer ? Ok(*answer) : Error();
    }
    if (command == QLatin1String("STATUS"))
    {
        // Example: items a, b, c with split 2 answer "REM:STS1=ab<cntd.>" and "REM:STS2=c".
        // Without a split, STS1 carries all items and any other status key gets ERROR.
        const bool split = m_StatusSplit > 0 && m_StatusSplit < m_StatusItems.size();
        if (parsed.key == QLatin1String("REM:STS1"))
        {
            const QStringList first = split ? m_StatusItems.mid(0, m_StatusSplit) : m_StatusItems;
            return Ok("REM:STS1=" + first.join(QString()) + (split ? "<cntd.>" : ""));
        }
        return split ? Ok("REM:STS2=" + m_StatusItems.mid(m_StatusSplit).join(QString())) : Error();
    }
    if (command == QLatin1String("PROP"))
    {
        const QString body = request.mid(Prop.size());
        const qsizetype equals = body.indexOf('=');
        QString itemKey;
        const int cfgRow = CfgRow(parsed.key, &itemKey);
        // A query is a body that ends in '?' and has no '='.
        if (body.endsWith('?') && equals < 0)
        {
            if (cfgRow >= 0)
            {
                for (const auto& [name, value] : CfgItems(m_Tables.value(CfgTable).rows.value(cfgRow).value(1)))
                    if (name == itemKey)
                        return Ok(parsed.key + "=" + value);
                return Error();
            }
            return m_Properties.contains(parsed.key) ? Ok(parsed.key + "=" + m_Properties.value(parsed.key)) : Error();
        }
        // A write needs a non-empty key before '='.
        if (equals <= 0)
            return Error();
        // Switches, logs and status items survive the reset; only properties and tables return to
        // their loaded state.
        if (parsed.key == QLatin1String("REM:FRESET") && body.mid(equals + 1) == QLatin1String("1"))
        {
            // The module forgets its configuration; its identifier stays.
            m_Properties = m_LoadedProperties;
            m_Tables = m_LoadedTables;
            return Ok();
        }
        // A CFG item is changed in place or appended at the end, and the row's values text is
        // rebuilt with CfgValues.
        if (cfgRow >= 0)
        {
            QStringList& row = m_Tables[CfgTable].rows[cfgRow];
            QList<QPair<QString, QString>> items = CfgItems(row.value(1));
            auto it = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.first == itemKey; });
            if (it != items.end())
                it->second = body.mid(equals + 1);
            else
                items.append({itemKey, body.mid(equals + 1)});
            row[1] = CfgValues(items);
            return Ok();
        }
        m_Properties[parsed.key] = body.mid(equals + 1);
        return Ok();
    }
    if (command == QLatin1String("EVREP"))
    {
        // "TAB => EVENTS<00>EVREP_ADD=1" sets switch "EVREP_ADD" to "1", which AppendEvent checks.
        const QString item = request.mid(Switches.size());
        const qsizetype equals = item.indexOf('=');
        m_Switches[item.left(equals)] = item.mid(equals + 1);
        return Ok();
    }
    if (command == QLatin1String("EVENTS") || command == QLatin1String("DEBLOG"))
    {
        // The numbers sit between "[-" and the first ']'; for example, "[-10,5]" reads the first
        // five of the last ten entries.
        const qsizetype open = request.indexOf(QLatin1String("[-"));
        const QStringList numbers = request.mid(open + 2, request.indexOf(']') - open - 2).split(',');
        return LogRows(command, numbers.value(0).toInt(), numbers.value(1).toInt());
    }

    const QStringList parts = request.split(QLatin1String("::"));
    const QString tableName = parts.value(0);
    // Logs are checked before tables and report a fixed maximum of 1000; for example, three
    // entries give "FREE= 997" and "ROWCNT= 3".
    if (command == QLatin1String("STATEX") && m_Logs.contains(tableName))
        return Ok(tableName + "::STATEX\r\nROWSIZE= 64\r\nROWMAX= 1000\r\nFREE= " +
                  QString::number(1000 - m_Logs.value(tableName).size()) +
                  "\r\nROWCNT= " + QString::number(m_Logs.value(tableName).size()));
    if (!m_Tables.contains(tableName))
        return Error();
    TTable& table = m_Tables[tableName];
    if (command == QLatin1String("STATEX"))
        return Ok(tableName + "::STATEX\r\nROWSIZE= 64\r\nROWMAX= " + QString::number(table.max) + "\r\nFREE= " +
                  QString::number(table.max - table.rows.size()) + "\r\nROWCNT= " + QString::number(table.rows.size()));
    // The filter is the second "::" part; only matching rows are counted, while __ROWMAX is the
    // table maximum.
    if (command == QLatin1String("ROWCNT"))
    {
        int matching = 0;
        for (const QStringList& row : table.rows)
        {
            bool ok = true;
            matching += Matches(table, row, parts.value(1), ok) ? 1 : 0;
            if (!ok)
                return Error();
        }
        return Ok("__ROWCNT=" + QString::number(matching) + ",__ROWMAX=" + QString::number(table.max));
    }
    if (command == QLatin1String("ROWS"))
    {
        // In "T::F::[+s,n]::{...}" the range is the second-to-last part, and the filter is
        // everything between the table name and the range; for example, "[+0,10]" gives start 0
        // and count 10.
        const QString range = parts.value(parts.size() - 2); // "[+s,n]"
        const QStringList numbers = range.mid(2, range.size() - 3).split(',');
        return Rows(table, parts.mid(1, parts.size() - 3).join(QLatin1String("::")), numbers.value(0).toInt(),
                    numbers.value(1).toInt());
    }
    if (command == QLatin1String("RESET"))
    {
        table.rows.clear();
        return Ok();
    }
    if (command == QLatin1String("ADD"))
    {
        QList<QPair<QString, QString>> values;
        // tableName.size() + 7 skips "T::ADD::". A full table, or an upper-case or unknown column
        // name, gives ERROR; columns not given stay empty, and the new row takes the next index
        // after the highest.
        if (!SplitAssignments(request.mid(tableName.size() + 7), values, true) || table.rows.size() >= table.max)
            return Error();
        QStringList row(table.columns.size());
        for (const auto& [column, value] : values)
        {
            const qsizetype at = table.columns.indexOf(column);
            if (at < 0)
                return Error();
            row[at] = value;
        }
        table.rows[table.rows.isEmpty() ? 0 : table.rows.lastKey() + 1] = row;
        return Ok();
    }
    // MOD and DEL: "T::F::[*]::{...}"
    const qsizetype filterEnd = request.lastIndexOf(QLatin1String("::[*]::{"));
    const QString filter = request.mid(tableName.size() + 2, filterEnd - tableName.size() - 2);
    const QString body = request.mid(filterEnd + 8, request.size() - filterEnd - 9);
    QList<QPair<QString, QString>> values;
    if (command == QLatin1String("MOD") && !SplitAssignments(body, values, true))
        return Error();
    QList<QPair<QString, QString>> conditions;
    // The filter is checked here in strict lower case; Matches parses it again for each row.
    if (!SplitAssignments(filter, conditions, true))
        return Error();
    // Every written column is checked before any row changes.
    for (const auto& [column, value] : values)
        if (!table.columns.contains(column))
            return Error();
    for (auto it = table.rows.begin(); it != table.rows.end();)
    {
        bool ok = true;
        if (!Matches(table, it.value(), filter, ok))
        {
            if (!ok)
                return Error();
            ++it;
            continue;
        }
        // erase returns the next iterator, so the loop goes on without skipping a row.
        if (command == QLatin1String("DEL"))
        {
            it = table.rows.erase(it);
            continue;
        }
        for (const auto& [column, value] : values)
            (*it)[table.columns.indexOf(column)] = value;
        ++it;
    }
    return Ok();
}
