/*
 * Supplies the table of Windows time zones the generator lists, and turns each zone's tzdata rules
 * for one year into a fixed record: a standard bias, a daylight bias and the two yearly change
 * dates. TimeZoneRecordOf reads the zone's transitions within that year from QTimeZone. It accepts
 * either no change or exactly one change to daylight and one back over an unchanged standard
 * offset. Offsets are converted to minutes, and ChangeDateOf turns each change into month, week of
 * month, weekday and local time. UtcOffsetText formats a minute offset as the caption prefix, and
 * each rejection reports its reason through errorText.
 */
#include "TimeZones.h"

#include <QDateTime>

#include <cstdlib>

namespace LookupGen
{
// Names: the English display names of the Windows time zones as the Unicode CLDR lists them beside
// its Windows-zone mapping (common/supplemental/windowsZones.xml), without their UTC offset, which
// is written from tzdata instead (several have moved since the names were published).
//
// Ids: 0 (Kabul), 1 (Alaska) and 20 (Central European time, the default of SYS:DATE.TZI) are fixed;
// the others follow the Windows identifiers in alphabetical order. A zone added later takes the
// next free id at the end.
//
// Mountain Standard Time (Mexico) is taken from Mazatlan: its default zone in QTimeZone's mapping,
// Chihuahua, moved to UTC-06:00 without daylight time in 2022.
const std::vector<TTimeZoneEntry>& TimeZoneEntries()
{
    // Built once on first call and returned by reference to every caller. BuildTimeZoneList
    // requires strictly rising ids, and a null third field means the zone is QTimeZone's default
    // for the Windows id.
    static const std::vector<TTimeZoneEntry> entries = {
        {0, "Afghanistan Standard Time", nullptr, "Kabul"},
        {1, "Alaskan Standard Time", nullptr, "Alaska"},
        {2, "Aleutian Standard Time", nullptr, "Aleutian Islands"},
        {3, "Altai Standard Time", nullptr, "Barnaul, Gorno-Altaysk"},
        {4, "Arab Standard Time", nullptr, "Kuwait, Riyadh"},
        {5, "Arabian Standard Time", nullptr, "Abu Dhabi, Muscat"},
        {6, "Arabic Standard Time", nullptr, "Baghdad"},
        {7, "Argentina Standard Time", nullptr, "City of Buenos Aires"},
        {8, "Astrakhan Standard Time", nullptr, "Astrakhan, Ulyanovsk"},
        {9, "Atlantic Standard Time", nullptr, "Atlantic Time (Canada)"},
        {10, "AUS Central Standard Time", nullptr, "Darwin"},
        {11, "Aus Central W. Standard Time", nullptr, "Eucla"},
        {12, "AUS Eastern Standard Time", nullptr, "Canberra, Melbourne, Sydney"},
        {13, "Azerbaijan Standard Time", nullptr, "Baku"},
        {14, "Azores Standard Time", nullptr, "Azores"},
        {15, "Bahia Standard Time", nullptr, "Salvador"},
        {16, "Bangladesh Standard Time", nullptr, "Dhaka"},
        {17, "Belarus Standard Time", nullptr, "Minsk"},
        {18, "Bougainville Standard Time", nullptr, "Bougainville Island"},
        {19, "Canada Central Standard Time", nullptr, "Saskatchewan"},
        {20, "Central Europe Standard Time", nullptr, "Belgrade, Bratislava, Budapest, Ljubljana, Prague"},
        {21, "Cape Verde Standard Time", nullptr, "Cabo Verde Is."},
        {22, "Caucasus Standard Time", nullptr, "Yerevan"},
        {23, "Cen. Australia Standard Time", nullptr, "Adelaide"},
        {24, "Central America Standard Time", nullptr, "Central America"},
        {25, "Central Asia Standard Time", nullptr, "Astana"},
        {26, "Central Brazilian Standard Time", nullptr, "Cuiaba"},
        {27, "Central European Standard Time", nullptr, "Sarajevo, Skopje, Warsaw, Zagreb"},
        {28, "Central Pacific Standard Time", nullptr, "Solomon Is., New Caledonia"},
        {29, "Central Standard Time", nullptr, "Central Time (US & Canada)"},
        {30, "Central Standard Time (Mexico)", nullptr, "Guadalajara, Mexico City, Monterrey"},
        {31, "Chatham Islands Standard Time", nullptr, "Chatham Islands"},
        {32, "China Standard Time", nullptr, "Beijing, Chongqing, Hong Kong, Urumqi"},
        {33, "Cuba Standard Time", nullptr, "Havana"},
        {34, "Dateline Standard Time", nullptr, "International Date Line West"},
        {35, "E. Africa Standard Time", nullptr, "Nairobi"},
        {36, "E. Australia Standard Time", nullptr, "Brisbane"},
        {37, "E. Europe Standard Time", nullptr, "Chisinau"},
        {38, "E. South America Standard Time", nullptr, "Brasilia"},
        {39, "Easter Island Standard Time", nullptr, "Easter Island"},
        {40, "Eastern Standard Time", nullptr, "Eastern Time (US & Canada)"},
        {41, "Eastern Standard Time (Mexico)", nullptr, "Chetumal"},
        {42, "Egypt Standard Time", nullptr, "Cairo"},
        {43, "Ekaterinburg Standard Time", nullptr, "Ekaterinburg"},
        {44, "Fiji Standard Time", nullptr, "Fiji"},
        {45, "FLE Standard Time", nullptr, "Helsinki, Kyiv, Riga, Sofia, Tallinn, Vilnius"},
        {46, "Georgian Standard Time", nullptr, "Tbilisi"},
        {47, "GMT Standard Time", nullptr, "Dublin, Edinburgh, Lisbon, London"},
        {48, "Greenland Standard Time", nullptr, "Greenland"},
        {49, "Greenwich Standard Time", nullptr, "Monrovia, Reykjavik"},
        {50, "GTB Standard Time", nullptr, "Athens, Bucharest"},
        {51, "Haiti Standard Time", nullptr, "Haiti"},
        {52, "Hawaiian Standard Time", nullptr, "Hawaii"},
        {53, "India Standard Time", nullptr, "Chennai, Kolkata, Mumbai, New Delhi"},
        {54, "Iran Standard Time", nullptr, "Tehran"},
        {55, "Israel Standard Time", nullptr, "Jerusalem"},
        {56, "Jordan Standard Time", nullptr, "Amman"},
        {57, "Kaliningrad Standard Time", nullptr, "Kaliningrad"},
        {58, "Korea Standard Time", nullptr, "Seoul"},
        {59, "Libya Standard Time", nullptr, "Tripoli"},
        {60, "Line Islands Standard Time", nullptr, "Kiritimati Island"},
        {61, "Lord Howe Standard Time", nullptr, "Lord Howe Island"},
        {62, "Magadan Standard Time", nullptr, "Magadan"},
        {63, "Magallanes Standard Time", nullptr, "Punta Arenas"},
        {64, "Marquesas Standard Time", nullptr, "Marquesas Islands"},
        {65, "Mauritius Standard Time", nullptr, "Port Louis"},
        {66, "Middle East Standard Time", nullptr, "Beirut"},
        {67, "Montevideo Standard Time", nullptr, "Montevideo"},
        {68, "Morocco Standard Time", nullptr, "Casablanca"},
        {69, "Mountain Standard Time", nullptr, "Mountain Time (US & Canada)"},
        {70, "Mountain Standard Time (Mexico)", "America/Mazatlan", "La Paz, Mazatlan"},
        {71, "Myanmar Standard Time", nullptr, "Yangon (Rangoon)"},
        {72, "N. Central Asia Standard Time", nullptr, "Novosibirsk"},
        {73, "Namibia Standard Time", nullptr, "Windhoek"},
        {74, "Nepal Standard Time", nullptr, "Kathmandu"},
        {75, "New Zealand Standard Time", nullptr, "Auckland, Wellington"},
        {76, "Newfoundland Standard Time", nullptr, "Newfoundland"},
        {77, "Norfolk Standard Time", nullptr, "Norfolk Island"},
        {78, "North Asia East Standard Time", nullptr, "Irkutsk"},
        {79, "North Asia Standard Time", nullptr, "Krasnoyarsk"},
        {80, "North Korea Standard Time", nullptr, "Pyongyang"},
        {81, "Omsk Standard Time", nullptr, "Omsk"},
        {82, "Pacific SA Standard Time", nullptr, "Santiago"},
        {83, "Pacific Standard Time", nullptr, "Pacific Time (US & Canada)"},
        {84, "Pacific Standard Time (Mexico)", nullptr, "Baja California"},
        {85, "Pakistan Standard Time", nullptr, "Islamabad, Karachi"},
        {86, "Paraguay Standard Time", nullptr, "Asuncion"},
        {87, "Qyzylorda Standard Time", nullptr, "Qyzylorda"},
        {88, "Romance Standard Time", nullptr, "Brussels, Copenhagen, Madrid, Paris"},
        {89, "Russia Time Zone 10", nullptr, "Chokurdakh"},
        {90, "Russia Time Zone 11", nullptr, "Anadyr, Petropavlovsk-Kamchatsky"},
        {91, "Russia Time Zone 3", nullptr, "Izhevsk, Samara"},
        {92, "Russian Standard Time", nullptr, "Moscow, St. Petersburg"},
        {93, "SA Eastern Standard Time", nullptr, "Cayenne, Fortaleza"},
        {94, "SA Pacific Standard Time", nullptr, "Bogota, Lima, Quito, Rio Branco"},
        {95, "SA Western Standard Time", nullptr, "Georgetown, La Paz, Manaus, San Juan"},
        {96, "Saint Pierre Standard Time", nullptr, "Saint Pierre and Miquelon"},
        {97, "Sakhalin Standard Time", nullptr, "Sakhalin"},
        {98, "Samoa Standard Time", nullptr, "Samoa"},
        {99, "Sao Tome Standard Time", nullptr, "Sao Tome"},
        {100, "Saratov Standard Time", nullptr, "Saratov"},
        {101, "SE Asia Standard Time", nullptr, "Bangkok, Hanoi, Jakarta"},
        {102, "Singapore Standard Time", nullptr, "Kuala Lumpur, Singapore"},
        {103, "South Africa Standard Time", nullptr, "Harare, Pretoria"},
        {104, "South Sudan Standard Time", nullptr, "Juba"},
        {105, "Sri Lanka Standard Time", nullptr, "Sri Jayawardenepura"},
        {106, "Sudan Standard Time", nullptr, "Khartoum"},
        {107, "Syria Standard Time", nullptr, "Damascus"},
        {108, "Taipei Standard Time", nullptr, "Taipei"},
        {109, "Tasmania Standard Time", nullptr, "Hobart"},
        {110, "Tocantins Standard Time", nullptr, "Araguaina"},
        {111, "Tokyo Standard Time", nullptr, "Osaka, Sapporo, Tokyo"},
        {112, "Tomsk Standard Time", nullptr, "Tomsk"},
        {113, "Tonga Standard Time", nullptr, "Nuku'alofa"},
        {114, "Transbaikal Standard Time", nullptr, "Chita"},
        {115, "Turkey Standard Time", nullptr, "Istanbul"},
        {116, "Turks And Caicos Standard Time", nullptr, "Turks and Caicos"},
        {117, "Ulaanbaatar Standard Time", nullptr, "Ulaanbaatar"},
        {118, "US Eastern Standard Time", nullptr, "Indiana (East)"},
        {119, "US Mountain Standard Time", nullptr, "Arizona"},
        {120, "UTC", nullptr, "Coordinated Universal Time"},
        {121, "UTC+12", nullptr, "Coordinated Universal Time+12"},
        {122, "UTC+13", nullptr, "Coordinated Universal Time+13"},
        {123, "UTC-02", nullptr, "Coordinated Universal Time-02"},
        {124, "UTC-08", nullptr, "Coordinated Universal Time-08"},
        {125, "UTC-09", nullptr, "Coordinated Universal Time-09"},
        {126, "UTC-11", nullptr, "Coordinated Universal Time-11"},
        {127, "Venezuela Standard Time", nullptr, "Caracas"},
        {128, "Vladivostok Standard Time", nullptr, "Vladivostok"},
        {129, "Volgograd Standard Time", nullptr, "Volgograd"},
        {130, "W. Australia Standard Time", nullptr, "Perth"},
        {131, "W. Central Africa Standard Time", nullptr, "West Central Africa"},
        {132, "W. Europe Standard Time", nullptr, "Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna"},
        {133, "W. Mongolia Standard Time", nullptr, "Hovd"},
        {134, "West Asia Standard Time", nullptr, "Ashgabat, Tashkent"},
        {135, "West Bank Standard Time", nullptr, "Gaza, Hebron"},
        {136, "West Pacific Standard Time", nullptr, "Guam, Port Moresby"},
        {137, "Yakutsk Standard Time", nullptr, "Yakutsk"},
        {138, "Yukon Standard Time", nullptr, "Yukon"},
    };
    return entries;
}

namespace
{
// Stores the message only when errorText is given and returns false, so callers can write return
// Fail(...).
bool Fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}

// The local date and time just before the change, as the record form gives it.
bool ChangeDateOf(const QTimeZone& zone, const QTimeZone::OffsetData& change, TChangeDate* date, QString* errorText)
{
    // The transition instant is taken in UTC and shifted by the offset in force one second before
    // it, giving the wall-clock time at which the change happens in the time it ends. A change to
    // daylight at 01:00 UTC with 3600 s in force before gives 02:00 local; the change back at
    // 01:00 UTC with 7200 s in force gives 03:00.
    const QDateTime atUtc = change.atUtc.toUTC();
    const int offsetBefore = zone.offsetFromUtc(atUtc.addSecs(-1));
    // localBefore keeps its UTC spec; only its date and time fields are read, as the local wall
    // clock.
    const QDateTime localBefore = atUtc.addSecs(offsetBefore);
    const QDate day = localBefore.date();
    const QTime time = localBefore.time();
    // The record holds only an hour and a minute, so a change at a part of a minute cannot be
    // written.
    if (time.second() != 0 || time.msec() != 0)
        return Fail(errorText, "a change at " + localBefore.toString(Qt::ISODate) + " is not on a whole minute");
    date->month = day.month();
    // Week of the month from 1 to 4, or 5 for the last such weekday: a day within the last seven
    // days of the month is its last occurrence. Day 31 of a 31-day month gives 5 since 38 > 31;
    // day 10 gives 9 / 7 + 1 = 2; day 24 gives 4, because a day 31 on the same weekday still
    // follows.
    date->day = day.day() + 7 > day.daysInMonth() ? 5 : (day.day() - 1) / 7 + 1;
    // Qt numbers Monday 1 to Sunday 7; the remainder maps Sunday to 0 and keeps Monday to Saturday
    // at 1 to 6.
    date->dayOfWeek = day.dayOfWeek() % 7;
    date->hour = time.hour();
    date->minute = time.minute();
    return true;
}

// Offsets are stored in whole minutes: 16200 s gives 270, while 16201 s is refused rather than
// rounded.
bool MinutesOf(int seconds, int* minutes, QString* errorText)
{
    if (seconds % 60 != 0)
        return Fail(errorText, QString("an offset of %1 s is not a whole number of minutes").arg(seconds));
    *minutes = seconds / 60;
    return true;
}
} // namespace

bool TimeZoneRecordOf(const QTimeZone& zone, int year, TTimeZoneRecord* record, QString* errorText)
{
    if (!zone.isValid())
        return Fail(errorText, "the zone is not known to tzdata");
    // The year runs from midnight UTC on its first day to one second before the next year's first
    // midnight, so a change exactly at that next midnight belongs to the following year.
    const QDateTime begin(QDate(year, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime end(QDate(year + 1, 1, 1), QTime(0, 0), Qt::UTC);
    const QTimeZone::OffsetDataList changes = zone.transitions(begin, end.addSecs(-1));
    *record = {};

    // No change in the year: the record keeps zeroed change dates and daylight bias, and only
    // stdBias is set. Kabul's 16200 s gives 270 minutes and a stdBias of -270.
    if (changes.isEmpty())
    {
        // Permanent daylight time has no standard period to record, so it is refused rather than
        // folded into the standard offset.
        if (zone.daylightTimeOffset(begin) != 0)
            return Fail(errorText, QString("daylight time all through %1").arg(year));
        int standard = 0;
        if (!MinutesOf(zone.standardTimeOffset(begin), &standard, errorText))
            return false;
        // The bias is the negative of the offset in minutes: UTC+01:00 is stored as -60, and
        // UtcOffsetText(-stdBias) turns it back into "(UTC+01:00)".
        record->stdBias = -standard;
        return true;
    }
    // One record holds at most one change each way, so a year with a single change or with three
    // or more cannot be written.
    if (changes.size() != 2)
        return Fail(errorText, QString("%1 changes in %2").arg(changes.size()).arg(year));

    const QTimeZone::OffsetData* toDaylight = nullptr;
    const QTimeZone::OffsetData* toStandard = nullptr;
    // Each change is filed by what it switches to, not by its date, so a southern zone whose
    // change to standard comes first in the year is handled alike. Two changes of the same kind
    // leave one pointer null and fail below.
    for (const QTimeZone::OffsetData& change : changes)
        (change.daylightTimeOffset != 0 ? toDaylight : toStandard) = &change;
    if (!toDaylight || !toStandard)
        return Fail(errorText, QString("the changes of %1 are not one to daylight and one back").arg(year));
    // Both changes must share one standard offset; the change to standard must land exactly on it,
    // and the change to daylight must land on standard plus daylight. A zone that also moves its
    // base offset within the year is refused.
    if (toDaylight->standardTimeOffset != toStandard->standardTimeOffset ||
        toStandard->offsetFromUtc != toStandard->standardTimeOffset ||
        toDaylight->offsetFromUtc != toDaylight->standardTimeOffset + toDaylight->daylightTimeOffset)
        return Fail(errorText, QString("the standard offset changes in %1").arg(year));

    int standard = 0;
    int daylight = 0;
    if (!MinutesOf(toStandard->standardTimeOffset, &standard, errorText) ||
        !MinutesOf(toDaylight->daylightTimeOffset, &daylight, errorText) ||
        !ChangeDateOf(zone, *toStandard, &record->toStandard, errorText) ||
        !ChangeDateOf(zone, *toDaylight, &record->toDaylight, errorText))
        return false;
    // dltBias is the negative of the daylight amount alone, not of the total offset: daylight time
    // 3600 s above standard gives -60.
    record->stdBias = -standard;
    record->dltBias = -daylight;
    return true;
}

// Sign and magnitude are formatted apart so hours and minutes print as two digits each: 270 gives
// "(UTC+04:30)", -570 gives "(UTC-09:30)", and 0 gives "(UTC+00:00)", since only a negative value
// gets '-'.
QString UtcOffsetText(int offsetMinutes)
{
    const int magnitude = std::abs(offsetMinutes);
    return QString("(UTC%1%2:%3)")
        .arg(offsetMinutes < 0 ? '-' : '+')
        .arg(magnitude / 60, 2, 10, QChar('0'))
        .arg(magnitude % 60, 2, 10, QChar('0'));
}
} // namespace LookupGen
