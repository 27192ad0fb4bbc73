#include "Common/TLogMask.h"

#include <QRegularExpression>

QString TLogMask::MaskSecrets(const QString& text)
{
    // key=value or key:value items whose key holds one of the secret words, also where the key has
    // parts joined by ":" ("PERM:AP1="); the value runs to the next delimiter of the module
    // language, a line break or the end of a JSON string.
    static const QRegularExpression keyValue(
        R"(((?:[A-Za-z0-9_.:]*(?:PASS|PWD|PIN|PERM|SECRET|KEY|PSK)[A-Za-z0-9_.:]*)\s*(?:=|"\s*:\s*"?))([^\r\n<>,;&"#]*))",
        QRegularExpression::CaseInsensitiveOption);
    QString result;
    qsizetype last = 0;
    auto it = keyValue.globalMatch(text);
    while (it.hasNext())
    {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength(2) == 0)
            continue;
        result += text.mid(last, m.capturedStart(2) - last);
        result += Mask;
        last = m.capturedEnd(2);
    }
    result += text.mid(last);
    return result;
}
