#include "Common/TLogMask.h"

#include <QRegularExpression>

namespace
{
// Replaces the second group of every match of pattern by the mask.
QString MaskMatches(const QRegularExpression& pattern, const QString& text)
{
    QString result;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext())
    {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength(2) == 0)
            continue;
        result += text.mid(last, m.capturedStart(2) - last);
        result += TLogMask::Mask;
        last = m.capturedEnd(2);
    }
    result += text.mid(last);
    return result;
}
} // namespace

QString TLogMask::MaskSecrets(const QString& text)
{
    // JSON string members whose name holds one of the secret words: the whole string up to its
    // closing quote, escaped quotes and delimiters included.
    static const QRegularExpression jsonMember(
        R"(("[^"\\]*(?:PASS|PWD|PIN|PERM|SECRET|KEY|PSK|SESSIONID)[^"\\]*"\s*:\s*")((?:[^"\\]|\\.)*))",
        QRegularExpression::CaseInsensitiveOption);
    // key=value or key:value items whose key holds one of the secret words, also where the key has
    // parts joined by ":" ("PERM:AP1="); the value runs to the next delimiter of the module
    // language, a line break or the end of a JSON string.
    static const QRegularExpression keyValue(
        R"(((?:[A-Za-z0-9_.:]*(?:PASS|PWD|PIN|PERM|SECRET|KEY|PSK|SESSIONID)[A-Za-z0-9_.:]*)\s*(?:=|"\s*:\s*"?))([^\r\n<>,;&"#]*))",
        QRegularExpression::CaseInsensitiveOption);
    return MaskMatches(keyValue, MaskMatches(jsonMember, text));
}
