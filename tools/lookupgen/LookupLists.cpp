/*
 * Builds the two shipped lookup lists and the texts that caption them. BuildCidList and
 * BuildTimeZoneList each fill an in-memory table, save it in binary form and append one constant
 * per row, holding the row's English caption and its built-in text. ApplyHungarianTexts then
 * replaces the built-in text of the constants named in HungarianTexts. The finished constants feed
 * both the registration source and the English language file, whose marked block is rebuilt. The
 * first failing step stops the chain and leaves its message in errorText.
 */
#include "LookupLists.h"

#include "CidCodes.h"
#include "TimeZones.h"

#include "platform/TMemData.h"

#include <QSet>
#include <QStringList>

namespace LookupGen
{
namespace
{
// Built-in texts of time zones in the program's built-in language (Hungarian) where the program has
// them; every other time zone carries its English name as built-in text. The Contact-ID codes carry
// their Hungarian names in their own table.
const std::pair<const char*, const char*> HungarianTexts[] = {
    {"TimeZone0", "(UTC+04:30) Kabul"},
    {"TimeZone1", "(UTC-09:00) Alaszka"},
};

// Widths of the string fields; a longer caption or zone name is refused, not cut.
constexpr int CidCaptionSize = 50;
constexpr int TimeZoneNameSize = 100;

// EnglishLanguageFile finds these markers by whole-line equality, so changing either text makes
// the next run miss the old block and insert a second one.
const char* const EnglishBlockBegin = "; Lookup lists: written by tools/lookupgen from its tables, not edited here";
const char* const EnglishBlockEnd = "; End of the lookup lists";

struct TConstant
{
    QString name;
    QString english;
    QString builtIn;
    // English.lng carries the text even where it reads as the built-in one, so that a later change of
    // the built-in text never changes the English list with it.
    bool alwaysInEnglishFile = false;
};

bool Fail(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
    return false;
}

// A type '3' row adds " (closing)" for open/close codes and " restore" for the rest; codes whose
// restore is None never get a type '3' row, since BuildCidList skips them.
QString CidCaption(const TCidCode& code, char type)
{
    if (type == '1')
        return code.name;
    return QString(code.name) + (code.restore == TCidRestore::Closing ? " (closing)" : " restore");
}

QString HungarianCidCaption(const TCidCode& code, char type)
{
    const QString name = QString::fromUtf8(code.hungarian);
    if (type == '1')
        return name;
    return name + (code.restore == TCidRestore::Closing ? QStringLiteral(" (zárás)") : QStringLiteral(" visszaállás"));
}

// Rows come grouped by type: every code as type '1' in CidCodes order, then type '3' for codes
// with a restore or closing meaning. The ID puts the type digit before the code, so a code "130"
// gives "1130" and, if it restores, "3130"; the ids set refuses a repeated code.
bool BuildCidList(QByteArray* file, std::vector<TConstant>* constants, QString* errorText)
{
    TMemData table("mdCidList");
    table.AddField("ID", TFieldType::String, 4);
    table.AddField("CODE", TFieldType::String, 3);
    table.AddField("CAPTION", TFieldType::String, CidCaptionSize);
    table.AddField("TYPE", TFieldType::String, 1);
    table.Open();
    QSet<QString> ids;
    for (const char type : {'1', '3'})
        for (const TCidCode& code : CidCodes())
        {
            if (type == '3' && code.restore == TCidRestore::None)
                continue;
            const QString id = QChar(type) + QString(code.code);
            const QString caption = CidCaption(code, type);
            const QString hungarian = HungarianCidCaption(code, type);
            if (QString(code.code).size() != 3 || ids.contains(id))
                return Fail(errorText, "Contact-ID code " + id + " is malformed or repeated");
            if (!code.hungarian || QString(code.hungarian).trimmed().isEmpty())
                return Fail(errorText, "Contact-ID code " + id + " has no Hungarian name");
            if (caption.size() > CidCaptionSize || hungarian.size() > CidCaptionSize)
                return Fail(errorText, "A caption of Contact-ID code " + id + " is too long");
            ids.insert(id);
            table.Append();
            table.FieldByName("ID").SetAsString(id);
            table.FieldByName("CODE").SetAsString(code.code);
            table.FieldByName("CAPTION").SetAsString(caption);
            table.FieldByName("TYPE").SetAsString(QString(QChar(type)));
            table.Post();
            // The built-in text is the Hungarian caption, so the English caption reaches the
            // program only through English.lng.
            constants->push_back({"Cid" + id, caption, hungarian, true});
        }
    *file = table.SaveToBinary();
    return true;
}

void SetChangeDate(TMemData& table, const QString& prefix, const TChangeDate& date)
{
    table.FieldByName(prefix + "MONTH").SetAsInteger(date.month);
    table.FieldByName(prefix + "DAY_OF_WEEK").SetAsInteger(date.dayOfWeek);
    table.FieldByName(prefix + "DAY").SetAsInteger(date.day);
    table.FieldByName(prefix + "HOUR").SetAsInteger(date.hour);
    table.FieldByName(prefix + "MIN").SetAsInteger(date.minute);
}

bool BuildTimeZoneList(QByteArray* file, std::vector<TConstant>* constants, QString* errorText)
{
    TMemData table("mdTimeZones");
    table.AddField("ID", TFieldType::Integer);
    table.AddField("NAME", TFieldType::String, TimeZoneNameSize);
    for (const char* name : {"STD_BIAS", "STD_MONTH", "STD_DAY_OF_WEEK", "STD_DAY", "STD_HOUR", "STD_MIN", "DLT_BIAS",
                             "DLT_MONTH", "DLT_DAY_OF_WEEK", "DLT_DAY", "DLT_HOUR", "DLT_MIN"})
        table.AddField(name, TFieldType::Integer);
    table.Open();
    // Starting at -1 lets id 0 pass; every later id must be higher than the one before.
    int lastId = -1;
    for (const TTimeZoneEntry& entry : TimeZoneEntries())
    {
        const QString label = QString("Time zone %1 (%2)").arg(entry.id).arg(entry.windowsId);
        if (entry.id <= lastId)
            return Fail(errorText, label + " is out of id order");
        lastId = entry.id;
        // The zone is the entry's own IANA id or QTimeZone's default for its Windows id, and it
        // must be among that Windows id's zones, which catches a misspelt Windows id or an
        // override that belongs to another zone.
        const QByteArray ianaId =
            entry.ianaId ? QByteArray(entry.ianaId) : QTimeZone::windowsIdToDefaultIanaId(QByteArray(entry.windowsId));
        if (ianaId.isEmpty() || !QTimeZone::windowsIdToIanaIds(QByteArray(entry.windowsId)).contains(ianaId))
            return Fail(errorText, label + " has no zone in QTimeZone's Windows-zone mapping");
        TTimeZoneRecord record;
        QString reason;
        if (!TimeZoneRecordOf(QTimeZone(ianaId), TimeZoneReferenceYear, &record, &reason))
            return Fail(errorText, label + ", " + QString::fromLatin1(ianaId) + ": " + reason);
        // The offset comes from the computed bias, not from the name table: a stdBias of -60 puts
        // "(UTC+01:00) " before the name.
        const QString name = UtcOffsetText(-record.stdBias) + ' ' + entry.name;
        if (name.size() > TimeZoneNameSize)
            return Fail(errorText, "The name of " + label + " is too long");
        table.Append();
        table.FieldByName("ID").SetAsInteger(entry.id);
        table.FieldByName("NAME").SetAsString(name);
        table.FieldByName("STD_BIAS").SetAsInteger(record.stdBias);
        SetChangeDate(table, "STD_", record.toStandard);
        table.FieldByName("DLT_BIAS").SetAsInteger(record.dltBias);
        SetChangeDate(table, "DLT_", record.toDaylight);
        table.Post();
        // English and built-in text start equal and alwaysInEnglishFile stays false, so a zone
        // reaches English.lng only if ApplyHungarianTexts changes its built-in text.
        constants->push_back({QString("TimeZone%1").arg(entry.id), name, name});
    }
    *file = table.SaveToBinary();
    return true;
}

// Puts the Hungarian texts in place; a Hungarian time-zone text must name the offset tzdata gives.
bool ApplyHungarianTexts(std::vector<TConstant>* constants, QString* errorText)
{
    // A text whose name no list produced fails, so a removed zone or code cannot keep a stale
    // text. For a zone the first space-separated word is the offset: "(UTC-09:00) Alaszka" passes
    // only while the computed English name also starts with "(UTC-09:00)".
    for (const auto& [name, text] : HungarianTexts)
    {
        TConstant* constant = nullptr;
        for (TConstant& c : *constants)
            if (c.name == name)
                constant = &c;
        if (!constant)
            return Fail(errorText, QString("No list row has the constant ") + name);
        constant->builtIn = QString::fromUtf8(text);
        if (constant->name.startsWith("TimeZone") &&
            constant->builtIn.section(' ', 0, 0) != constant->english.section(' ', 0, 0))
            return Fail(errorText,
                        "The built-in text of " + constant->name + " names another offset than " + constant->english);
    }
    return true;
}

QString CppString(const QString& text)
{
    QString escaped = text;
    // Backslashes are doubled first so the ones added before quotes are not doubled again.
    escaped.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + escaped + '"';
}

QByteArray TextsSource(const std::vector<TConstant>& constants)
{
    QString out;
    out += "// Built-in texts of the constants that caption the shipped lookup lists: \"Cid\" + ID of\n"
           "// \"CidCodeNames.bla\" and \"TimeZone\" + ID of \"TimeZoneInformations.bla\".\n"
           "// Written by tools/lookupgen from its tables: change them there and regenerate.\n"
           "\n"
           "#include \"data/LookupListTexts.h\"\n"
           "\n"
           "#include \"platform/TLanguageManager.h\"\n"
           "\n"
           "void RegisterLookupListTexts()\n"
           "{\n"
           "    TLanguageManager::Instance().RegisterConstants({\n";
    for (const TConstant& constant : constants)
        out += "        {" + CppString(constant.name) + ", " + CppString(constant.builtIn) + "},\n";
    out += "    });\n"
           "}\n";
    return out.toUtf8();
}

// Language files write a backslash as "\\" and a line break as "\n".
QString LanguageFileText(const QString& text)
{
    QString escaped = text;
    // As in CppString, backslashes go first so the backslash of each inserted "\n" stays single.
    return escaped.replace('\\', "\\\\").replace('\n', "\\n");
}

bool EnglishLanguageFile(const QByteArray& current, const std::vector<TConstant>& constants, QByteArray* file,
                         QString* errorText)
{
    // The block holds every Contact-ID row, but a zone only where its built-in text differs from
    // the English one.
    QStringList block{EnglishBlockBegin};
    for (const TConstant& constant : constants)
        if (constant.alwaysInEnglishFile || constant.english != constant.builtIn)
            block += constant.name + '=' + LanguageFileText(constant.english);
    block += EnglishBlockEnd;

    QStringList lines = QString::fromUtf8(current).split('\n');
    // An existing block is replaced where it stands, from its begin marker through the first end
    // marker after it, so the rest of the file keeps its order and feeding the output back in
    // gives the same bytes.
    const qsizetype begin = lines.indexOf(EnglishBlockBegin);
    if (begin >= 0)
    {
        const qsizetype end = lines.indexOf(EnglishBlockEnd, begin);
        if (end < 0)
            return Fail(errorText, QString(EnglishLanguagePath) + " opens the lookup-list block but never ends it");
        lines.remove(begin, end - begin + 1);
        for (qsizetype i = 0; i < block.size(); ++i)
            lines.insert(begin + i, block[i]);
    }
    else
    {
        // With no block yet, it goes right after the first line reading [Constants], ignoring case
        // and surrounding spaces.
        qsizetype constantsLine = -1;
        for (qsizetype i = 0; i < lines.size() && constantsLine < 0; ++i)
            if (lines[i].trimmed().compare("[Constants]", Qt::CaseInsensitive) == 0)
                constantsLine = i;
        if (constantsLine < 0)
            return Fail(errorText, QString(EnglishLanguagePath) + " has no [Constants] section");
        for (qsizetype i = 0; i < block.size(); ++i)
            lines.insert(constantsLine + 1 + i, block[i]);
    }
    *file = lines.join('\n').toUtf8();
    return true;
}
} // namespace

bool GenerateLookupLists(const QByteArray& englishLanguageFile, std::vector<TGeneratedFile>* files, QString* errorText)
{
    std::vector<TConstant> constants;
    QByteArray cidList;
    QByteArray timeZoneList;
    QByteArray english;
    // The order matters: ApplyHungarianTexts looks up constants that both builders made, and
    // EnglishLanguageFile compares the final built-in texts.
    if (!BuildCidList(&cidList, &constants, errorText) || !BuildTimeZoneList(&timeZoneList, &constants, errorText) ||
        !ApplyHungarianTexts(&constants, errorText) ||
        !EnglishLanguageFile(englishLanguageFile, constants, &english, errorText))
        return false;
    // files is cleared only once every step has succeeded, so a failed run leaves it as it was.
    files->clear();
    files->push_back({CidListPath, cidList});
    files->push_back({TimeZoneListPath, timeZoneList});
    files->push_back({TextsSourcePath, TextsSource(constants)});
    files->push_back({EnglishLanguagePath, english});
    return true;
}
} // namespace LookupGen
