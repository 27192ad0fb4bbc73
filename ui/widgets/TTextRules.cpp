/*
 * Turns each reserved set into its character string and builds two things from it: a direct check
 * and an anchored pattern of the same rule for validators. Every editor takes its rule from both.
 */
#include "ui/widgets/TTextRules.h"

#include <QRegularExpressionValidator>

namespace TextRules
{

QString ReservedCharacters(TReservedSet set)
{
    switch (set)
    {
    case TReservedSet::Message:
        return QStringLiteral("~<>|&%\",^?'");
    case TReservedSet::ConnectionPassword:
        return QStringLiteral("~<>=|&$%\",^'");
    case TReservedSet::Name:
        break;
    }
    // Name, like any value the switch does not list, gets the full set.
    return QStringLiteral("~<>=|&$%\",^?'");
}

bool IsAllowedText(const QString& text, TReservedSet set, int minLength, int maxLength)
{
    // A negative maxLength drops the upper bound; the length counts QString code units.
    if (text.size() < minLength || (maxLength >= 0 && text.size() > maxLength))
        return false;
    const QString reserved = ReservedCharacters(set);
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || reserved.contains(c))
            return false;
    return true;
}

QRegularExpression TextPattern(TReservedSet set, int minLength, int maxLength)
{
    // Control characters: C0, DEL and C1, as QChar::Other_Control counts them.
    const QString excluded = QRegularExpression::escape(ReservedCharacters(set));
    // minLength 2 with maxLength 10 gives {2,10}; maxLength -1 gives {2,}, which has no upper
    // bound.
    const QString count =
        QStringLiteral("{%1,%2}").arg(minLength).arg(maxLength >= 0 ? QString::number(maxLength) : QString());
    // The escaped reserved characters stay literal inside the bracket class, next to the control
    // ranges.
    return QRegularExpression(QStringLiteral("^[^%1\\x{0}-\\x{1F}\\x{7F}-\\x{9F}]%2$").arg(excluded, count));
}

QValidator* NewTextValidator(QObject* parent, TReservedSet set, int minLength, int maxLength)
{
    return new QRegularExpressionValidator(TextPattern(set, minLength, maxLength), parent);
}

} // namespace TextRules
