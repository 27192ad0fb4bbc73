/*
 * Formats date-times in a locale's short date and short time, and adds seconds to the time format
 * where the locale leaves them out.
 */
#include "platform/DateTimeTexts.h"

#include "platform/TLanguageManager.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace DateTimeTexts
{
QString ShortText(const QDateTime& value, const QLocale& locale)
{
    if (!value.isValid())
        return QString();
    return locale.toString(value, locale.dateFormat(QLocale::ShortFormat) + ' ' + TimeFormatWithSeconds(locale));
}

QString TimeFormatWithSeconds(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // A format that already shows seconds, or that has no minutes or no hour letter before them,
    // is used unchanged.
    if (format.contains('s'))
        return format;
    const qsizetype minutes = format.indexOf('m');
    const qsizetype hours = format.lastIndexOf(QRegularExpression("[hH]"), minutes < 0 ? -1 : minutes);
    if (minutes < 0 || hours < 0)
        return format;
    qsizetype end = minutes;
    while (end < format.size() && format.at(end) == 'm')
        ++end;
    // The separator the locale writes between hours and minutes goes between minutes and seconds.
    const QString separator = format.mid(hours + 1, minutes - hours - 1);
    // For example, "HH.mm" has its last hour letter at 1 and its minutes at 3, so the separator is
    // "." and the result is "HH.mm.ss"; an empty separator falls back to ":".
    format.insert(end, (separator.isEmpty() ? QStringLiteral(":") : separator) + QStringLiteral("ss"));
    return format;
}

QString ActiveText(const QDateTime& value)
{
    return ShortText(value, TLanguageManager::Instance().ActiveLocale());
}
} // namespace DateTimeTexts
