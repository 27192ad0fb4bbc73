/*
 * Chooses grid cell styles from fixed tables. StyleDefs gives each style its colour and name.
 * EventDefs maps an event's state character to a style and a hint constant. StatusRules gives each
 * status key its list of values and their styles. Background and Name look a style up in
 * StyleDefs, so None, which has no row there, gets an invalid colour and an empty name. The rule
 * functions take the cell's text as read and return a style, which the proxy turns into a colour
 * through Background. RegisterTexts supplies default texts for the hint constants named in
 * EventDefs.
 */
#include "ui/widgets/TGridStyles.h"

#include "platform/TLanguageManager.h"

#include <QRegularExpression>

namespace
{
// One row of the style table: the style, its name as Latin-1 text, and the red, green and blue
// parts of its background colour, each 0..255.
struct TStyleDef
{
    TGridStyle style;
    const char* name;
    int r, g, b;
};

// The style table of the grids.
constexpr TStyleDef StyleDefs[] = {
    {TGridStyle::DefaultValue, "styleDefaultValue", 193, 240, 200},
    {TGridStyle::DifferentValue, "styleDifferentValue", 255, 246, 206},
    {TGridStyle::WrongValue, "styleWrongValue", 255, 179, 179},
    {TGridStyle::RequiredChannel, "styleRequiredChannel", 193, 240, 200},
    {TGridStyle::ReservedChannel, "styleReservedChannel", 255, 246, 206},
    {TGridStyle::NewEvent, "styleNewEvent", 255, 246, 206},
    {TGridStyle::SuccessEvent, "styleSuccessEvent", 193, 240, 200},
    {TGridStyle::ReplacedEvent, "styleReplacedEvent", 193, 240, 200},
    {TGridStyle::FailedEvent, "styleFailedEvent", 255, 179, 179},
    {TGridStyle::ProcessEvent, "styleProcessEvent", 255, 246, 206},
    {TGridStyle::CanceledEvent, "styleCanceledEvent", 193, 240, 200},
    {TGridStyle::BlockedEvent, "styleBlockedEvent", 255, 246, 206},
};

// One event state character, the hint constant shown as its tooltip (empty for none), and its
// style.
struct TEventDef
{
    char state;
    const char* hint;
    TGridStyle style;
};

// Matched by the first entry with that character. '+' gives a hint but no colour, and 'T' gives
// the failed colour with no hint.
constexpr TEventDef EventDefs[] = {
    {'?', "NewEvent", TGridStyle::NewEvent},         {'+', "QueuedEvent", TGridStyle::None},
    {'*', "SuccessEvent", TGridStyle::SuccessEvent}, {'R', "ReplacedEvent", TGridStyle::ReplacedEvent},
    {'E', "FailedEvent", TGridStyle::FailedEvent},   {'T', "", TGridStyle::FailedEvent},
    {'P', "ProcessEvent", TGridStyle::ProcessEvent}, {'S', "CanceledEvent", TGridStyle::CanceledEvent},
    {'D', "BlockedEvent", TGridStyle::BlockedEvent},
};

// One status key's values and their styles; an empty value list stands for "any other non-empty".
struct TStatusRule
{
    // A null value marks the catch-all entry. StatusStyle stops at it, so any entry placed after
    // it is never reached.
    const char* value;
    TGridStyle style;
};

// Returns the key's rule list and puts its length in count. An unknown key gives null and 0. The
// arrays are static, so the pointer outlives the call. The patterns match whole keys only:
// IN1..IN6, REL1, REL2 and S1S..S4S.
const TStatusRule* StatusRules(const QString& key, size_t& count)
{
    static constexpr TStatusRule tast[] = {
        {"1", TGridStyle::DefaultValue}, {"0", TGridStyle::WrongValue}, {"2", TGridStyle::DifferentValue}};
    static constexpr TStatusRule arm[] = {{"1", TGridStyle::WrongValue}, {"0", TGridStyle::DefaultValue}};
    static constexpr TStatusRule gst[] = {{"OK", TGridStyle::DefaultValue},
                                          {"Wait for SIM", TGridStyle::WrongValue},
                                          {nullptr, TGridStyle::DifferentValue}};
    static constexpr TStatusRule rfp[] = {{"0", TGridStyle::WrongValue},     {"1", TGridStyle::WrongValue},
                                          {"2", TGridStyle::DifferentValue}, {"3", TGridStyle::DefaultValue},
                                          {"4", TGridStyle::DefaultValue},   {"5", TGridStyle::DefaultValue}};
    static constexpr TStatusRule input[] = {{"1", TGridStyle::DefaultValue}, {"0", TGridStyle::DifferentValue}};
    static constexpr TStatusRule relay[] = {{"0", TGridStyle::DefaultValue}, {"1", TGridStyle::DifferentValue}};
    static constexpr TStatusRule signal[] = {{"2", TGridStyle::DefaultValue},
                                             {"1", TGridStyle::DifferentValue},
                                             {"3", TGridStyle::WrongValue},
                                             {"4", TGridStyle::WrongValue}};
    static const QRegularExpression inputKey("^IN[1-6]$");
    static const QRegularExpression relayKey("^REL[12]$");
    static const QRegularExpression signalKey("^S[1-4]S$");
    // The array is returned by reference and decays to a pointer to its first rule, while count
    // takes its length.
    const auto take = [&count](const auto& rules) {
        count = std::size(rules);
        return rules;
    };
    if (key == QLatin1String("TAST"))
        return take(tast);
    if (key == QLatin1String("ARM"))
        return take(arm);
    if (key == QLatin1String("GST"))
        return take(gst);
    if (key == QLatin1String("RFP"))
        return take(rfp);
    if (inputKey.match(key).hasMatch())
        return take(input);
    if (relayKey.match(key).hasMatch())
        return take(relay);
    if (signalKey.match(key).hasMatch())
        return take(signal);
    // A zero count keeps StatusStyle's loop from running, so an unknown key gets None.
    count = 0;
    return nullptr;
}
} // namespace

// A linear scan; None finds no row and gets an invalid QColor.
QColor TGridStyles::Background(TGridStyle style)
{
    for (const TStyleDef& def : StyleDefs)
        if (def.style == style)
            return QColor(def.r, def.g, def.b);
    return QColor();
}

QString TGridStyles::Name(TGridStyle style)
{
    for (const TStyleDef& def : StyleDefs)
        if (def.style == style)
            return QString::fromLatin1(def.name);
    return QString();
}

// Only a single character counts. "" or "**" gives no style and no hint. For example, "E" gives
// FailedEvent with the FailedEvent hint, and "T" gives FailedEvent with no hint.
TGridStyleHint TGridStyles::EventStyle(const QString& value)
{
    if (value.size() != 1)
        return {};
    for (const TEventDef& def : EventDefs)
        if (value.at(0) == QLatin1Char(def.state))
            return {def.style, QString::fromLatin1(def.hint)};
    return {};
}

bool TGridStyles::IsEventColumn(const QString& fieldName)
{
    // The pattern is anchored, so S10 and T10 match but S11, M5 and C3 do not.
    static const QRegularExpression columns("^(M[1-4]|C[12]|S([1-9]|10)|T([1-9]|10)|P[1-4]|E[1-4])$");
    return columns.match(fieldName).hasMatch();
}

// Any other value, the empty one included, gives None.
TGridStyle TGridStyles::RequirementStyle(const QString& value)
{
    if (value == QLatin1String("1"))
        return TGridStyle::RequiredChannel;
    if (value == QLatin1String("0"))
        return TGridStyle::ReservedChannel;
    return TGridStyle::None;
}

TGridStyle TGridStyles::StatusStyle(const QString& key, const QString& value)
{
    // PWR is compared as a number against the range 9000..24000, both ends included. "12000" gives
    // DefaultValue, "8999" and "24001" give WrongValue, and a non-number gives None.
    if (key == QLatin1String("PWR"))
    {
        bool number = false;
        const qlonglong supply = value.toLongLong(&number);
        if (!number)
            return TGridStyle::None;
        return supply < 9000 || supply > 24000 ? TGridStyle::WrongValue : TGridStyle::DefaultValue;
    }
    // Rules are tried in order by exact text. "01" matches no "1" rule and gives None, while key
    // IN3 with "0" gives DifferentValue.
    size_t count = 0;
    const TStatusRule* rules = StatusRules(key, count);
    for (size_t i = 0; i < count; ++i)
    {
        if (!rules[i].value)
            return value.isEmpty() ? TGridStyle::None : rules[i].style;
        if (value == QLatin1String(rules[i].value))
            return rules[i].style;
    }
    return TGridStyle::None;
}

bool TGridStyles::HasCopyButton(const QString& key)
{
    // Exact, case-sensitive key names.
    return key == QLatin1String("SIMID") || key == QLatin1String("TID");
}

void TGridStyles::RegisterTexts()
{
    // Registers texts for the non-empty hint constants of EventDefs.
    TLanguageManager::Instance().RegisterConstants({
        {"NewEvent", "Új"},
        {"QueuedEvent", "Ütemezve"},
        {"SuccessEvent", "Sikeres"},
        {"ReplacedEvent", "Helyettesített"},
        {"FailedEvent", "Sikertelen"},
        {"ProcessEvent", "Feldolgozás alatt"},
        {"CanceledEvent", "Leállítva"},
        {"BlockedEvent", "Blokkolva"},
    });
}
