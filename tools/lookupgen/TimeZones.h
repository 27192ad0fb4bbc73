#pragma once

#include <QString>
#include <QTimeZone>

#include <vector>

namespace LookupGen
{
// The year whose rules the time-zone list holds. Rules change from year to year in some zones
// (a transition tied to a religious calendar, a government's decision); a module keeps one rule,
// so the list holds those of one year that tzdata records as fact.
constexpr int TimeZoneReferenceYear = 2025;

struct TTimeZoneEntry
{
    int id;                // stored in modules (SYS:DATE.TZI): never renumber a zone
    const char* windowsId; // the zone's Windows identifier, mapped to tzdata by QTimeZone
    const char* ianaId;    // nullptr: QTimeZone's default zone for the Windows identifier
    const char* name;      // the published English name, without its "(UTC+hh:mm)" prefix
};

// The zones of the list, in id order.
const std::vector<TTimeZoneEntry>& TimeZoneEntries();

// A change between standard and daylight time in the operating system's record form: month, week
// of the month (1-5, 5 = the last), weekday (0 = Sunday) and the local time just before the change.
// All zero for a zone without daylight time.
struct TChangeDate
{
    int month = 0;
    int dayOfWeek = 0;
    int day = 0; // the week
    int hour = 0;
    int minute = 0;
};

// A zone's rules in the record form: biases in minutes (UTC = local time + bias; dltBias is added
// to stdBias in daylight time, 0 without daylight time), the change back to standard time and the
// change to daylight time.
struct TTimeZoneRecord
{
    int stdBias = 0;
    TChangeDate toStandard;
    int dltBias = 0;
    TChangeDate toDaylight;
};

// The record of the zone's rules in the given year; false with a reason when that year does not
// fit the record form (more than one change each way, a change of the standard offset).
[[nodiscard]] bool TimeZoneRecordOf(const QTimeZone& zone, int year, TTimeZoneRecord* record, QString* errorText);

// "(UTC+01:00)", "(UTC-03:30)" for an offset east of UTC in minutes.
QString UtcOffsetText(int offsetMinutes);
} // namespace LookupGen
