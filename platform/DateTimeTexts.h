#pragma once

#include <QString>

class QDateTime;
class QLocale;

// Dates and times as a user reads them: the locale's short date and time, the time with its seconds
// ("2026. 12. 16. 17:22:05" in Hungarian, "16/12/2026 17:22:05" in British English), so events a
// second apart read apart in every locale.
namespace DateTimeTexts
{
// value in locale's short date and time with seconds; empty for an invalid value.
QString ShortText(const QDateTime& value, const QLocale& locale);
// The locale's short time format with the seconds after the minutes, in the locale's separator.
QString TimeFormatWithSeconds(const QLocale& locale);
// ShortText in the active language's locale (TLanguageManager::ActiveLocale).
QString ActiveText(const QDateTime& value);
} // namespace DateTimeTexts
