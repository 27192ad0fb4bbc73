#include "Common/TLogMask.h"

#include <QRegularExpression>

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
    return MaskMatches(keyValue, MaskMatches(jsonMember, text));
}
