#include "Common/TLogMask.h"

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>

namespace
{
// Replaces the value of every match of pattern by the mask: the last capturing group that took
// part in the match.
QString MaskMatches(const QRegularExpression& pattern, const QString& text)
{
    QString result;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext())
    {
        const QRegularExpressionMatch m = it.next();
        int group = m.lastCapturedIndex();
        while (group > 0 && m.capturedStart(group) < 0)
            --group;
        if (group == 0 || m.capturedLength(group) == 0)
            continue;
        result += text.mid(last, m.capturedStart(group) - last);
        result += TLogMask::Mask;
        last = m.capturedEnd(group);
    }
    result += text.mid(last);
    return result;
}

// False when no pattern of MaskSecrets can match: the text is ASCII and holds none of the words
// that every pattern needs, in any case. Texts with other characters go through the patterns,
// whose case folding is Unicode's.
bool MayHoldSecret(const QString& text)
{
    // Every log line passes here: the words are compared by hand, in ASCII, without a string call
    // per candidate letter.
    static constexpr std::string_view words[] = {"pass",    "pw",  "pin", "perm", "psk", "secret",
                                                 "session", "key", "crk", "wpa",  "cmd"};
    const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i)
    {
        const char16_t c = data[i];
        if (c > 0x7F)
            return true;
        const char16_t lower = c | 0x20;
        if (lower != 'p' && lower != 's' && lower != 'k' && lower != 'c' && lower != 'w')
            continue;
        for (const std::string_view word : words)
        {
            if (word[0] != lower || size - i < static_cast<qsizetype>(word.size()))
                continue;
            size_t k = 1;
            while (k < word.size() && (data[i + k] | 0x20) == word[k])
                ++k;
            if (k == word.size())
                return true;
        }
    }
    return false;
}

std::mutex& HiddenLock()
{
    static std::mutex lock;
    return lock;
}

// The columns of every THiddenColumns alive, one entry per object.
std::vector<QList<int>>& Hidden()
{
    static std::vector<QList<int>> hidden;
    return hidden;
}

// How many THiddenColumns live: most texts are masked while none does, without taking the lock.
std::atomic<int> g_HiddenCount{0};

QList<int> HiddenColumns()
{
    if (g_HiddenCount.load(std::memory_order_acquire) == 0)
        return {};
    std::lock_guard lock(HiddenLock());
    QList<int> columns;
    for (const QList<int>& entry : Hidden())
        columns += entry;
    return columns;
}
} // namespace

QString TLogMask::MaskSecrets(const QString& text)
{
    // JSON string members whose name holds one of the secret words: the whole string up to its
    // closing quote, escaped quotes and delimiters included.
    static const QRegularExpression jsonMember(
        R"(("[^"\\]*(?:PASS|PWD|PIN|PERM|SECRET|KEY|PSK|SESSIONID)[^"\\]*"\s*:\s*")((?:[^"\\]|\\.)*))",
        QRegularExpression::CaseInsensitiveOption);
    // A secret key is one that holds one of the secret words, also where it has parts joined by ":"
    // ("PERM:AP1"), or one whose last part is a module password ("PW": "GPRS:APN1.PW", the "PW" item
    // of a configuration reply) or a channel key ("CRK": "IPC1:CFG.CRK"), with or without the
    // ".DISPLAY" of its clear-text field. Its value follows "=", the "^" of a configuration reply
    // item ("PW^secret") or a JSON colon.
    //
    // After "=" or a colon the value runs to the next delimiter of the module language, a line
    // break or the end of a JSON string. After "^" it runs to the next item ("~") or the end of the
    // row: a configuration value may hold any other character, "}" included.
    static const QRegularExpression keyValue(
        R"((?:[A-Za-z0-9_.:]*(?:PASS|PWD|PIN|PERM|SECRET|KEY|PSK|SESSIONID)[A-Za-z0-9_.:]*)"
        R"(|(?<![A-Za-z0-9_])(?:[A-Za-z0-9_:]*[.:])?(?:PW|CRK)(?:\.DISPLAY)?))"
        R"(\s*(?:(?:=|"\s*:\s*"?)([^\r\n<>,;&"#]*)|\^([^\r\n<>~]*)))",
        QRegularExpression::CaseInsensitiveOption);
    // Items whose whole value is a secret, whatever it holds up to the item's end.
    static const QRegularExpression secretItem(R"(<(?:wpa|cmd)=([^>]*))", QRegularExpression::CaseInsensitiveOption);
    const bool patterns = MayHoldSecret(text);
    const QList<int> columns = HiddenColumns();
    if (!patterns && columns.isEmpty())
        return text;
    // One reply passes here several times on its way (the link's client, the channel's split and
    // read): the last text masked with the patterns or columns is kept with its result.
    static std::mutex lastLock;
    static QString lastText, lastMasked;
    static QList<int> lastColumns;
    {
        std::lock_guard lock(lastLock);
        if (lastColumns == columns && lastText == text && !lastText.isNull())
            return lastMasked;
    }
    QString masked = patterns ? MaskMatches(secretItem, MaskMatches(keyValue, MaskMatches(jsonMember, text))) : text;
    if (!columns.isEmpty())
        masked = MaskColumns(masked, columns);
    std::lock_guard lock(lastLock);
    lastText = text;
    lastColumns = columns;
    lastMasked = masked;
    return masked;
}

QString TLogMask::MaskColumns(const QString& text, const QList<int>& columns)
{
    if (columns.isEmpty())
        return text;
    // A row: its index, then its values, each opened by "<" (and closed by ">" in the module's form).
    static const QRegularExpression row(R"(<\d+>?((?:<[^<>\r\n]*>?)+))");
    QString result;
    qsizetype last = 0;
    auto it = row.globalMatch(text);
    while (it.hasNext())
    {
        const QRegularExpressionMatch m = it.next();
        qsizetype at = m.capturedStart(1);
        const qsizetype end = m.capturedEnd(1);
        for (int column = 0; at < end; ++column)
        {
            // at: the "<" of value column
            qsizetype valueEnd = at + 1;
            while (valueEnd < end && text[valueEnd] != '<' && text[valueEnd] != '>')
                ++valueEnd;
            if (columns.contains(column) && valueEnd > at + 1)
            {
                result += text.mid(last, at + 1 - last);
                result += Mask;
                last = valueEnd;
            }
            at = valueEnd;
            if (at < end && text[at] == '>')
                ++at;
        }
    }
    result += text.mid(last);
    return result;
}

QStringList TLogMask::MaskValues(QStringList values, const QList<int>& columns)
{
    for (const int column : columns)
        if (column >= 0 && column < values.size() && !values[column].isEmpty())
            values[column] = Mask;
    return values;
}

TLogMask::THiddenColumns::THiddenColumns(QList<int> columns) : m_Columns(std::move(columns))
{
    if (m_Columns.isEmpty())
        return;
    std::lock_guard lock(HiddenLock());
    Hidden().push_back(m_Columns);
    g_HiddenCount.fetch_add(1, std::memory_order_release);
}

TLogMask::THiddenColumns::~THiddenColumns()
{
    if (m_Columns.isEmpty())
        return;
    std::lock_guard lock(HiddenLock());
    auto& hidden = Hidden();
    const auto it = std::find(hidden.begin(), hidden.end(), m_Columns);
    if (it != hidden.end())
        hidden.erase(it);
    g_HiddenCount.fetch_sub(1, std::memory_order_release);
}
