// The shipped lookup lists as the program reads them: their fields, their ids, the constants that
// caption their rows, and the time-zone rules against Python's zoneinfo.

#include "data/LookupListTexts.h"
#include "platform/TLanguageManager.h"
#include "platform/TMemData.h"
#include "tools/lookupgen/TimeZones.h"

#include "support/ExternalTool.h"
#include "support/LanguageChecks.h"
#include "support/TestPaths.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace
{
constexpr int EnglishLanguageId = 1033;

QString CommonFile(const char* name)
{
    return QString(TestPaths::ResourcesDir) + "/Common/" + name;
}

struct TFieldSpec
{
    const char* name;
    TFieldType type;
    int size;
};

void ExpectFields(const TMemData& table, const std::vector<TFieldSpec>& fields)
{
    ASSERT_EQ(table.FieldCount(), static_cast<int>(fields.size()));
    for (size_t i = 0; i < fields.size(); ++i)
    {
        const TMemField& field = table.Field(static_cast<int>(i));
        EXPECT_EQ(field.FieldName(), fields[i].name) << "field " << i;
        EXPECT_EQ(field.DataType(), fields[i].type) << fields[i].name;
        EXPECT_EQ(field.Size(), fields[i].size) << fields[i].name;
    }
}

// Loads a shipped list the way the program does: into a table without fields, which the file
// defines.
void LoadList(const char* name, TMemData* table)
{
    QString error;
    ASSERT_TRUE(table->LoadFromBinaryFile(CommonFile(name), &error)) << error.toStdString();
    ASSERT_GT(table->RecordCount(), 0);
}

const std::vector<TFieldSpec> TimeZoneFields = {
    {"ID", TFieldType::Integer, 0},
    {"NAME", TFieldType::String, 100},
    {"STD_BIAS", TFieldType::Integer, 0},
    {"STD_MONTH", TFieldType::Integer, 0},
    {"STD_DAY_OF_WEEK", TFieldType::Integer, 0},
    {"STD_DAY", TFieldType::Integer, 0},
    {"STD_HOUR", TFieldType::Integer, 0},
    {"STD_MIN", TFieldType::Integer, 0},
    {"DLT_BIAS", TFieldType::Integer, 0},
    {"DLT_MONTH", TFieldType::Integer, 0},
    {"DLT_DAY_OF_WEEK", TFieldType::Integer, 0},
    {"DLT_DAY", TFieldType::Integer, 0},
    {"DLT_HOUR", TFieldType::Integer, 0},
    {"DLT_MIN", TFieldType::Integer, 0},
};

class ShippedListsTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterLookupListTexts(); }
    void TearDown() override { TLanguageManager::Instance().SetActiveLanguage(TLanguageManager::BuiltInLanguageId); }
};

TEST_F(ShippedListsTest, CidListHasItsFieldsAndOneRowPerCodeAndType)
{
    TMemData table;
    ASSERT_NO_FATAL_FAILURE(LoadList("CidCodeNames.bla", &table));
    ExpectFields(table, {{"ID", TFieldType::String, 4},
                         {"CODE", TFieldType::String, 3},
                         {"CAPTION", TFieldType::String, 50},
                         {"TYPE", TFieldType::String, 1}});

    const QRegularExpression threeDigits("^[0-9]{3}$");
    QSet<QString> ids;
    QSet<QString> newEvents;
    QStringList restores;
    for (table.First(); !table.Eof(); table.Next())
    {
        const QString id = table.FieldByName("ID").AsString();
        const QString code = table.FieldByName("CODE").AsString();
        const QString type = table.FieldByName("TYPE").AsString();
        SCOPED_TRACE(id.toStdString());
        EXPECT_TRUE(threeDigits.match(code).hasMatch());
        EXPECT_TRUE(type == "1" || type == "3");
        EXPECT_EQ(id, type + code);
        EXPECT_FALSE(table.FieldByName("CAPTION").AsString().isEmpty());
        EXPECT_FALSE(ids.contains(id)) << "repeated id";
        ids.insert(id);
        if (type == "1")
            newEvents.insert(code);
        else
            restores.append(code);
    }
    // Every restore belongs to a code that also has its new event.
    for (const QString& code : restores)
        EXPECT_TRUE(newEvents.contains(code)) << code.toStdString();
    EXPECT_GT(newEvents.size(), 200);
    EXPECT_GT(restores.size(), 100);
}

TEST_F(ShippedListsTest, TimeZoneListHasItsFieldsAndWellFormedRecords)
{
    TMemData table;
    ASSERT_NO_FATAL_FAILURE(LoadList("TimeZoneInformations.bla", &table));
    ExpectFields(table, TimeZoneFields);

    QSet<int> ids;
    for (table.First(); !table.Eof(); table.Next())
    {
        auto value = [&](const char* name) { return table.FieldByName(name).AsInteger(); };
        const int id = value("ID");
        SCOPED_TRACE(table.FieldByName("NAME").AsString().toStdString());
        EXPECT_FALSE(ids.contains(id)) << "repeated id " << id;
        ids.insert(id);
        // The module takes -STD_BIAS as its offset east of UTC.
        EXPECT_GE(-value("STD_BIAS"), -12 * 60);
        EXPECT_LE(-value("STD_BIAS"), 14 * 60);
        EXPECT_TRUE(table.FieldByName("NAME").AsString().startsWith("(UTC"));
        if (value("DLT_MONTH") == 0)
        {
            // Without daylight time every change field is zero, so the module's DLEN becomes 0.
            for (const char* name : {"DLT_BIAS", "DLT_DAY", "DLT_DAY_OF_WEEK", "DLT_HOUR", "DLT_MIN", "STD_MONTH",
                                     "STD_DAY", "STD_DAY_OF_WEEK", "STD_HOUR", "STD_MIN"})
                EXPECT_EQ(value(name), 0) << name;
            continue;
        }
        EXPECT_NE(value("DLT_BIAS"), 0);
        for (const char* prefix : {"STD_", "DLT_"})
        {
            const QString p(prefix);
            const int month = table.FieldByName(p + "MONTH").AsInteger();
            const int week = table.FieldByName(p + "DAY").AsInteger();
            const int weekday = table.FieldByName(p + "DAY_OF_WEEK").AsInteger();
            const int hour = table.FieldByName(p + "HOUR").AsInteger();
            const int minute = table.FieldByName(p + "MIN").AsInteger();
            EXPECT_TRUE(month >= 1 && month <= 12 && week >= 1 && week <= 5 && weekday >= 0 && weekday <= 6 &&
                        hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59)
                << prefix << month << "/" << week << "/" << weekday << " " << hour << ":" << minute;
        }
    }
}

// Every row's caption constant exists, so building a list never meets a missing constant.
TEST_F(ShippedListsTest, EveryRowHasItsCaptionConstant)
{
    const struct
    {
        const char* file;
        const char* prefix;
    } lists[] = {{"CidCodeNames.bla", "Cid"}, {"TimeZoneInformations.bla", "TimeZone"}};
    for (const auto& list : lists)
    {
        TMemData table;
        ASSERT_NO_FATAL_FAILURE(LoadList(list.file, &table));
        for (table.First(); !table.Eof(); table.Next())
        {
            const QString constant = list.prefix + table.FieldByName("ID").AsString();
            EXPECT_TRUE(TLanguageManager::Instance().HasConstant(constant)) << constant.toStdString();
            EXPECT_FALSE(TLanguageManager::Instance().TextOr(constant, {}).isEmpty()) << constant.toStdString();
        }
    }
}

// The built-in language carries the program's Hungarian texts (every Contact-ID name, a few time
// zones); English.lng gives the published English names for those, and every other time zone is
// English in both.
TEST_F(ShippedListsTest, CaptionTextsInTheBuiltInLanguageAndInEnglish)
{
    const struct
    {
        const char* constant;
        const char* builtIn;
        const char* english;
    } cases[] = {
        {"Cid1100", "Segélykérés kezelőről (A)", "Medical"},
        {"Cid3100", "Segélykérés kezelőről (A) visszaállás", "Medical restore"},
        {"Cid1130", "Betörés", "Burglary"},
        {"Cid3401", "Nyitás/zárás felhasználó által (zárás)", "O/C by user (closing)"},
        {"TimeZone0", "(UTC+04:30) Kabul", "(UTC+04:30) Kabul"},
        {"TimeZone1", "(UTC-09:00) Alaszka", "(UTC-09:00) Alaska"},
        {"TimeZone20", "(UTC+01:00) Belgrade, Bratislava, Budapest, Ljubljana, Prague",
         "(UTC+01:00) Belgrade, Bratislava, Budapest, Ljubljana, Prague"},
    };
    TLanguageManager& manager = TLanguageManager::Instance();
    QString error;
    ASSERT_TRUE(manager.LoadLanguageFile(QString(TestPaths::ResourcesDir) + "/Localization/English.lng", &error))
        << error.toStdString();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.constant);
        ASSERT_TRUE(manager.SetActiveLanguage(TLanguageManager::BuiltInLanguageId));
        EXPECT_EQ(manager.Text(c.constant), QString::fromUtf8(c.builtIn));
        ASSERT_TRUE(manager.SetActiveLanguage(EnglishLanguageId));
        EXPECT_EQ(manager.Text(c.constant), QString::fromUtf8(c.english));
    }
}

// Contact-ID names that read the same in Hungarian and in English (none so far); any other code
// whose Hungarian name is the English one has been left untranslated.
const QSet<QString> CidNamesReadAlike = {};

// English words of the published names that a Hungarian name never keeps.
const QRegularExpression
    EnglishWords(QStringLiteral("\\b(alarm|restore|closing|trouble|failure|fault|loss|low|battery|zone|sensor|detector|"
                                "tamper|bypass|burglary|fire|panic|access|open|close|test|report|system|module)\\b"),
                 QRegularExpression::CaseInsensitiveOption);

// Every row of the shipped Contact-ID list reads in Hungarian in the built-in language and by its
// published English name (the caption stored in the list) in English.lng, each within the
// caption's field.
TEST_F(ShippedListsTest, EveryCidCodeHasItsHungarianAndItsEnglishName)
{
    TLanguageManager& manager = TLanguageManager::Instance();
    QString error;
    ASSERT_TRUE(manager.LoadLanguageFile(QString(TestPaths::ResourcesDir) + "/Localization/English.lng", &error))
        << error.toStdString();
    const QHash<QString, QString> english = manager.LanguageTexts(EnglishLanguageId);
    TMemData table;
    ASSERT_NO_FATAL_FAILURE(LoadList("CidCodeNames.bla", &table));
    const int captionSize = table.FieldByName("CAPTION").Size();

    QStringList problems;
    int rows = 0;
    for (table.First(); !table.Eof(); table.Next(), ++rows)
    {
        const QString name = "Cid" + table.FieldByName("ID").AsString();
        const QString hungarian = manager.BuiltInText(name);
        const QString published = table.FieldByName("CAPTION").AsString();
        if (hungarian.trimmed().isEmpty())
            problems << name + ": no Hungarian name";
        const auto englishText = english.constFind(name.toLower());
        if (englishText == english.constEnd())
            problems << name + ": not in English.lng";
        else if (*englishText != published)
            problems << name + ": \"" + *englishText + "\" in English.lng, the list names it \"" + published + "\"";
        problems += LanguageChecks::TranslationProblems(name, hungarian, published, CidNamesReadAlike, true);
        if (hungarian.size() > captionSize)
            problems << name + ": \"" + hungarian + "\" is longer than the caption's " + QString::number(captionSize);
        const QRegularExpressionMatch word = EnglishWords.match(hungarian);
        if (word.hasMatch())
            problems << name + ": the English word \"" + word.captured() + "\" in \"" + hungarian + "\"";
    }
    EXPECT_GT(rows, 300);
    for (const QString& name : CidNamesReadAlike)
        if (manager.BuiltInText(name) != english.value(name.toLower()))
            problems << name + ": listed as reading alike, but the two names differ";
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " problems:\n" << problems.join('\n').toStdString();
}

// zoneinfo's view of a zone's years: per year, its offset on 1 January and every change of the
// offset (UTC instant, offset before, offset after and the daylight part after, in minutes east of
// UTC). Arguments: the first and the last year, then the zones.
const char* const ZoneinfoScript = R"(
import json, sys
from datetime import datetime, timezone
from zoneinfo import ZoneInfo

def changes_of(zone, year):
    def local(t):
        return datetime.fromtimestamp(t, zone)
    def offset(t):
        return int(local(t).utcoffset().total_seconds()) // 60
    start = int(datetime(year, 1, 1, tzinfo=timezone.utc).timestamp())
    end = int(datetime(year + 1, 1, 1, tzinfo=timezone.utc).timestamp())
    changes = []
    t = start
    while t < end:
        step = min(t + 6 * 3600, end)
        if offset(step) != offset(t):
            lo, hi = t, step
            while hi - lo > 1:
                mid = (lo + hi) // 2
                if offset(mid) == offset(lo):
                    lo = mid
                else:
                    hi = mid
            changes.append({"utc": hi, "before": offset(lo), "after": offset(hi),
                            "dstAfter": int(local(hi).dst().total_seconds()) // 60})
        t = step
    return {"offset": offset(start), "changes": changes}

first, last = int(sys.argv[1]), int(sys.argv[2])
result = {name: {str(year): changes_of(ZoneInfo(name), year) for year in range(first, last + 1)}
          for name in sys.argv[3:]}
print(json.dumps(result))
)";

struct TZoneCase
{
    const char* ianaId;
    int id;           // ids are stored in modules: they never change
    bool ruleRepeats; // the zone keeps the same rule in the following years
};

// The UTC instant a record's change date stands for in the given year: the week-th weekday of the
// month (5 = the last), at the local time before the change.
qint64 ChangeInstant(int year, int month, int week, int weekday, int hour, int minute, int offsetBeforeMinutes)
{
    const QDate first(year, month, 1);
    int day = 1 + (weekday - first.dayOfWeek() % 7 + 7) % 7 + 7 * (week - 1);
    while (day > first.daysInMonth())
        day -= 7;
    const QDateTime wallClock(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
    return wallClock.toSecsSinceEpoch() - 60LL * offsetBeforeMinutes;
}

// The list holds the rules of the reference year; a module applies them to every year, so where a
// zone keeps its rule they must also give the changes of the next years ("the last Sunday" is not
// always the fourth).
TEST_F(ShippedListsTest, TimeZoneRulesAgreeWithZoneinfo)
{
    const TZoneCase cases[] = {
        {"Europe/Budapest", 20, true},    // the default SYS:DATE.TZI; last Sunday of March and October
        {"America/New_York", 40, true},   // second Sunday of March, first of November
        {"Australia/Sydney", 12, true},   // daylight time across the new year
        {"Asia/Kabul", 0, true},          // no daylight time, a half-hour offset
        {"Asia/Tokyo", 111, true},        // no daylight time
        {"America/Anchorage", 1, true},   //
        {"Africa/Casablanca", 68, false}, // the clock goes back for the "daylight" part of the year
    };
    const int referenceYear = LookupGen::TimeZoneReferenceYear;
    const int lastYear = referenceYear + 3;
    QStringList arguments{"-c", ZoneinfoScript, QString::number(referenceYear), QString::number(lastYear)};
    for (const TZoneCase& c : cases)
        arguments += c.ianaId;
    const TToolResult python = RunTool("/usr/bin/python3", arguments);
    ASSERT_TRUE(python.Ok()) << python.errors.toStdString();
    const QJsonObject zones = QJsonDocument::fromJson(python.output).object();

    TMemData table;
    ASSERT_NO_FATAL_FAILURE(LoadList("TimeZoneInformations.bla", &table));
    for (const TZoneCase& c : cases)
    {
        ASSERT_TRUE(table.Locate("ID", c.id)) << c.ianaId;
        auto value = [&](const char* name) { return table.FieldByName(name).AsInteger(); };
        for (int year = referenceYear; year <= (c.ruleRepeats ? lastYear : referenceYear); ++year)
        {
            SCOPED_TRACE(std::string(c.ianaId) + " in " + std::to_string(year));
            const QJsonObject zone = zones.value(c.ianaId).toObject().value(QString::number(year)).toObject();
            const QJsonArray changes = zone.value("changes").toArray();
            if (changes.isEmpty())
            {
                EXPECT_EQ(value("STD_BIAS"), -zone.value("offset").toInt());
                EXPECT_EQ(value("DLT_BIAS"), 0);
                EXPECT_EQ(value("DLT_MONTH"), 0);
                EXPECT_EQ(value("STD_MONTH"), 0);
                continue;
            }
            ASSERT_EQ(changes.size(), 2);
            QJsonObject toDaylight;
            QJsonObject toStandard;
            for (const QJsonValue& change : changes)
                (change.toObject().value("dstAfter").toInt() != 0 ? toDaylight : toStandard) = change.toObject();
            ASSERT_FALSE(toDaylight.isEmpty());
            ASSERT_FALSE(toStandard.isEmpty());
            const int standard = toStandard.value("after").toInt();
            EXPECT_EQ(value("STD_BIAS"), -standard);
            EXPECT_EQ(value("DLT_BIAS"), -(toDaylight.value("after").toInt() - standard));
            EXPECT_EQ(ChangeInstant(year, value("DLT_MONTH"), value("DLT_DAY"), value("DLT_DAY_OF_WEEK"),
                                    value("DLT_HOUR"), value("DLT_MIN"), toDaylight.value("before").toInt()),
                      toDaylight.value("utc").toInteger());
            EXPECT_EQ(ChangeInstant(year, value("STD_MONTH"), value("STD_DAY"), value("STD_DAY_OF_WEEK"),
                                    value("STD_HOUR"), value("STD_MIN"), toStandard.value("before").toInt()),
                      toStandard.value("utc").toInteger());
        }
    }
}
} // namespace
