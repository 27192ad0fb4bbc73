/*
 * Builds the request lines of the module's command language and reads its answers. The request
 * builders only join table, filter and values with fixed separators and the CR LF end, so callers
 * must pass values that CheckCommandValue or CheckItemList accepted. MatchAnswer uses ExpectedName
 * to decide whether an arriving item answers the waiting request. ParseModuleType, ParseRowCount
 * and ParseStatex turn answers into flags and numbers, and RegisterTexts gives the language
 * manager the user's text of the refusal message.
 */
#include "connection/ModuleCommand.h"

#include "platform/TLanguageManager.h"

#include <QRegularExpression>

namespace ModuleCommand
{
namespace
{
// The CR LF that ends every request, built once as a QString.
const QString End = QString::fromLatin1(LineEnd);

// The number that a count answer item holds from position from on; false when it is not one.
bool NumberFrom(const QString& item, qsizetype from, int& value)
{
    // from is -1 when the caller found no "=", and that, like any position past the end, counts as
    // no number. A from equal to the size gives an empty text, which toInt refuses.
    if (from < 0 || from > item.size())
        return false;
    bool ok = false;
    value = item.mid(from).trimmed().toInt(&ok);
    // Negative numbers are refused as well, so "=-1" fails.
    return ok && value >= 0;
}

QString CharName(QChar c)
{
    // Names control characters for error texts, so a log shows "CR" rather than a raw line break;
    // any other character is shown in quotes.
    switch (c.unicode())
    {
    case '\r':
        return QStringLiteral("CR");
    case '\n':
        return QStringLiteral("LF");
    case 0x03:
        return QStringLiteral("byte 03");
    case 0:
        return QStringLiteral("NUL");
    default:
        return QStringLiteral("\"") + c + QStringLiteral("\"");
    }
}
} // namespace

QString PropRequest(const QString& command)
{
    return QString::fromLatin1(PropPrefix) + command + End;
}

QString RowCountRequest(const QString& table, const QString& filter)
{
    // For table "USR" and filter "<ID=5>" this gives "USR::<ID=5>::[*]::__ROWCNT?,__ROWMAX?" plus
    // CR LF; ParseRowCount reads the answer.
    return table + "::" + filter + "::[*]::__ROWCNT?,__ROWMAX?" + End;
}

QString StatexRequest(const QString& table)
{
    return table + "::STATEX" + End;
}

QString RowsRequest(const QString& table, const QString& filter, int start, int count)
{
    // start and count become the "[+start,count]" range: start 20 and count 5 give "[+20,5]". Each
    // returned row carries its index and its values.
    return table + "::" + filter + "::[+" + QString::number(start) + "," + QString::number(count) +
           "]::{<__INDEXL()?><()?>}" + End;
}

QString AddRequest(const QString& table, const QString& values)
{
    return table + "::ADD::" + values + End;
}

QString ModifyRequest(const QString& table, const QString& filter, const QString& values)
{
    return table + "::" + filter + "::[*]::{" + values + "}" + End;
}

QString DeleteRequest(const QString& table, const QString& filter)
{
    return table + "::" + filter + "::[*]::{<DEL>}" + End;
}

QString ResetRequest(const QString& table)
{
    return table + "::RESET" + End;
}

QString EventsRequest(int fromEnd, int count)
{
    // The "-" range counts back from the end of the list, so fromEnd 10 and count 5 give
    // "[-10,5]".
    return "EVENTS::::[-" + QString::number(fromEnd) + "," + QString::number(count) + "]::{<__INDEXL()?><()?>}" + End;
}

QString DebugLogRequest(int fromEnd, int count)
{
    return "DEBLOG::::[-" + QString::number(fromEnd) + "," + QString::number(count) + "]::{<__INDEXL()?><()?>}" + End;
}

QStringList EventReportSwitches(bool on)
{
    const QString value = on ? QStringLiteral("=1") : QStringLiteral("=0");
    // Three lines, one per report kind, all set to the same value.
    return {"TAB => EVENTS<00>EVREP_ADD" + value + End, "TAB => EVENTS<00>EVREP_CHONE" + value + End,
            "TAB => EVENTS<00>EVREP_DEL" + value + End};
}

QString PasswordRequest(const QString& level, const QString& digest)
{
    return QString::fromLatin1(PropPrefix) + "PERM:" + level + "=" + digest + End;
}

QString ExpectedName(const QString& request)
{
    const qsizetype prop = request.indexOf(QLatin1String(PropPrefix));
    if (prop < 0)
        return {};
    // sizeof includes the terminating NUL, so the minus one skips exactly the eight characters of
    // "PROP => ". The line end is cut so that it is not taken as part of the key.
    const QString body = WithoutLineEnd(request.mid(prop + qsizetype(sizeof(PropPrefix)) - 1));
    const qsizetype equals = body.indexOf('=');
    // Only the text before the first "=" counts. "PROP => A:B?" yields "A:B", while "PROP =>
    // A:B=x?" has the key "A:B" without a "?" and yields nothing.
    QString key = equals >= 0 ? body.left(equals) : body;
    if (!key.endsWith('?'))
        return {};
    key.chop(1);
    return key;
}

TAnswerMatch MatchAnswer(const QString& request, const QString& item)
{
    static const QLatin1String ModuleTypeKey("Version:HW_Description");
    static const QRegularExpression namedItem(QStringLiteral("^\\s*([A-Za-z0-9_.:]+)="));
    // A failure item ends any request, whatever it waits for.
    if (item.contains(QLatin1String("#ERROR#")))
        return TAnswerMatch::Answer;
    const QString expected = ExpectedName(request);
    // Every request skips the module-type item except the query for that very key, whose expected
    // name equals ModuleTypeKey.
    if (item.contains(ModuleTypeKey) && expected != ModuleTypeKey)
        return TAnswerMatch::ModuleType;
    // A query accepts any item that contains its key anywhere, not only at the start.
    if (!expected.isEmpty())
        return item.contains(expected) ? TAnswerMatch::Answer : TAnswerMatch::Other;

    const qsizetype prop = request.indexOf(QLatin1String(PropPrefix));
    // A table request or a raw line is not a property request, so the first item is its answer.
    if (prop < 0)
        return TAnswerMatch::Answer;
    const QString body = request.mid(prop + qsizetype(sizeof(PropPrefix)) - 1);
    const qsizetype equals = body.indexOf('=');
    // equals is 0 for an empty key and -1 for a property request with no "="; both take the first
    // item.
    if (equals <= 0)
        return TAnswerMatch::Answer;
    const QString key = body.left(equals);
    // A password trial's answer may be empty or begin with its own key, such as "PERM:AP1..."; any
    // other item belongs to another request.
    if (key == QLatin1String("PERM:AP1") || key == QLatin1String("PERM:AP2"))
        return item.trimmed().isEmpty() || item.trimmed().startsWith(key) ? TAnswerMatch::Answer : TAnswerMatch::Other;
    const QRegularExpressionMatch named = namedItem.match(item);
    // A property write refuses only an item that starts with another "NAME="; an item without that
    // form is taken as its answer.
    return named.hasMatch() && named.captured(1) != key ? TAnswerMatch::Other : TAnswerMatch::Answer;
}

QString RawRequest(const QString& line)
{
    return line + End;
}

QString WithoutLineEnd(const QString& request)
{
    qsizetype size = request.size();
    while (size > 0 && (request[size - 1] == '\r' || request[size - 1] == '\n'))
        --size;
    return request.left(size);
}

TModuleTypeAnswer ParseModuleType(const QString& answer)
{
    TModuleTypeAnswer result;
    // parts[1] is the text after the first "=" up to any next "=". With no "=", or with nothing
    // after it, the answer is Unusable and Description keeps the whole answer.
    const QStringList parts = answer.split('=');
    if (parts.size() < 2 || parts[1].isEmpty())
    {
        result.Description = answer;
        return result;
    }
    const QString& part = parts[1];
    result.Description = part;
    const qsizetype versionMark = part.indexOf(QLatin1String("*#"));
    // The type name stops before the "*#" version mark; without a mark it is the whole part.
    result.TypeName = versionMark >= 0 ? part.left(versionMark) : part;
    if (!part.contains(QLatin1String("Quarl4_K")))
    {
        result.Kind = TModuleTypeAnswer::TKind::Other;
        return result;
    }
    bool versionValid = true;
    // Without "*#", Major keeps its default 2. A "*#" followed by nothing or by a non-number makes
    // toUInt fail, which gives BadVersion with Major 0.
    if (versionMark >= 0)
        result.Major = part.mid(versionMark + 2).toUInt(&versionValid);
    if (!versionValid)
    {
        result.Kind = TModuleTypeAnswer::TKind::BadVersion;
        result.Major = 0;
        return result;
    }
    result.Kind = TModuleTypeAnswer::TKind::Kandros;
    // The input count is the character at index 8, right after the eight-character "Quarl4_K" when
    // the part starts with it. "Quarl4_K8_PRO*#3" gives 8 inputs, Pro true and Major 3.
    result.Inputs = part.size() > 8 && part[8].isDigit() ? part[8].digitValue() : 4;
    result.Pro = part.contains(QLatin1String("_PRO"));
    result.WiFi = part.contains(QLatin1String("WiFi"));
    return result;
}

int RecordsPerRequest(TConnectionMode mode, const QString& table)
{
    // USB carries ten rows per request. The other modes ask for fewer, and the listed tables take
    // more rows than the rest of the tables in the same mode.
    switch (mode)
    {
    case cmUSB:
        return 10;
    case cmYUX:
    case cmVornApi:
        return table == QLatin1String("EVSCH") ? 5 : 1;
    case cmUDP:
        if (table == QLatin1String("CFG") || table == QLatin1String("EVSCH"))
            return 5;
        if (table == QLatin1String("EVCFG") || table == QLatin1String("INEV") || table == QLatin1String("SRVEV"))
            return 2;
        return 1;
    case cmVORNMon:
    case cmNone:
        return 1;
    }
    // Reached only for a mode value outside the enumeration.
    return 1;
}

bool ParseRowCount(const QString& answer, int& count, int& max, QString& error)
{
    count = 0;
    max = -1;
    // split always yields at least one part, so first exists even for an empty answer.
    // "__ROWCNT=12,__ROWMAX=200" gives count 12 and max 200.
    const QStringList parts = answer.split(',');
    const QString& first = parts.first();
    // With no "=", the index -1 makes NumberFrom fail, so a bare number without a name is refused.
    if (!NumberFrom(first, first.indexOf('=') < 0 ? -1 : first.indexOf('=') + 1, count))
    {
        count = 0;
        error = "The row count is not a number: " + answer;
        return false;
    }
    // A maximum that is not a number leaves max at -1 without failing the parse.
    if (parts.size() == 2)
    {
        const QString& second = parts[1];
        int value = -1;
        if (NumberFrom(second, second.indexOf('=') < 0 ? -1 : second.indexOf('=') + 1, value))
            max = value;
    }
    return true;
}

bool ParseStatex(const QString& answer, int& count, int& max, QString& error)
{
    count = 0;
    max = -1;
    const QStringList lines = answer.split('\r');
    if (lines.size() < 5)
    {
        error = "The table state has fewer than five lines: " + answer;
        return false;
    }
    const QString& countLine = lines[4];
    const qsizetype equals = countLine.indexOf('=');
    // The number starts two characters after "="; the trim in NumberFrom also accepts a line
    // without a space there. When "=" is the last character, the position lies past the end and
    // the parse fails.
    if (equals < 0 || !NumberFrom(countLine, equals + 2, count))
    {
        count = 0;
        error = "The row count is not a number: " + countLine;
        return false;
    }
    // The maximum is optional: an unreadable third line leaves max at -1.
    const QString& maxLine = lines[2];
    const qsizetype maxEquals = maxLine.indexOf('=');
    int value = -1;
    if (maxEquals >= 0 && NumberFrom(maxLine, maxEquals + 2, value))
        max = value;
    return true;
}

bool CheckCommandValue(const QString& value, TValueKind kind, QString& error)
{
    for (const QChar c : value)
    {
        // CR and LF would end the request early, and byte 03 separates the parts of table-change
        // lines, so none of them may appear in any value; NUL is refused as well.
        const bool control = c == '\r' || c == '\n' || c == QChar(0x03) || c == QChar(0);
        // An angle bracket would open or close a "<name=value>" item inside a table value.
        const bool delimiter = kind == TValueKind::TableValue && (c == '<' || c == '>');
        if (control || delimiter)
        {
            // The reason names the character through CharName and never quotes the value itself.
            error = "The value holds " + CharName(c) + ", which the module's command language does not allow" +
                    (delimiter ? " inside a table value." : ".");
            return false;
        }
    }
    return true;
}

bool CheckItemList(const QString& items, bool allowEmpty, QString& error)
{
    // The whole list is first checked as plain text, so CR, LF, byte 03 and NUL are refused before
    // the item structure is looked at.
    if (!CheckCommandValue(items, TValueKind::Text, error))
        return false;
    if (items.isEmpty())
    {
        if (!allowEmpty)
            error = "The list of table items is empty.";
        return allowEmpty;
    }
    qsizetype position = 0;
    // Walks the list item by item: each item must start with "<" at position, and its ">" must
    // come before any next "<". For "<a=1><b=2>" the positions are 0 and 5; "x<a=1>" fails at 0,
    // and "<a=1" fails for the missing ">".
    while (position < items.size())
    {
        if (items[position] != '<')
        {
            error = "The table items hold text outside \"<name=value>\" at position " + QString::number(position) + ".";
            return false;
        }
        const qsizetype close = items.indexOf('>', position + 1);
        const qsizetype nextOpen = items.indexOf('<', position + 1);
        if (close < 0 || (nextOpen >= 0 && nextOpen < close))
        {
            error = "A table item holds \"<\" or lacks its \">\" at position " + QString::number(position) + ".";
            return false;
        }
        const QString item = items.mid(position + 1, close - position - 1);
        // The name before "=" must not be empty: "<=1>" and "<a>" are refused, while "<a=>" with
        // an empty value passes.
        if (item.indexOf('=') <= 0)
        {
            error = "A table item is not \"<name=value>\" at position " + QString::number(position) + ".";
            return false;
        }
        position = close + 1;
    }
    return true;
}

void RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {CommandValueNotSentConst, "A modulnak szánt érték nem küldhető el, mert tiltott karaktert tartalmaz, vagy a "
                                   "formája hibás. Semmi sem került elküldésre."},
    });
}
} // namespace ModuleCommand
