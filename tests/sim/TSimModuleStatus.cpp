/*
 * Holds the simulated module's 29 status values in a map keyed by name, seeded by position from a
 * fixed table, and builds the text of the two status answers from them. Answer reads the values in
 * the order of Keys, so an answer's positions follow the key list and not the map's alphabetical
 * order. The split decides how many values go into the first answer and whether a second answer
 * exists. Nothing here is locked; the owner must guard it.
 */
#include "sim/TSimModuleStatus.h"

#include <iterator>

namespace
{
// A running module: good signal, 12 V supply, inputs at rest, outputs off, disarmed, the first
// notification channel connected and the second not configured, the cloud connected, on its access
// point "Home".
const char* const RunningModuleValues[] = {"3",      "2026.12.14. 21:05:09",
                                           "4.2.1",  "0",
                                           "0",      "1",
                                           "1",      "1",
                                           "1",      "1",
                                           "1",      "8936000000000000001",
                                           "120",    "12000",
                                           "GSM",    "Telenor",
                                           "K-0042", "Quarl4 K4",
                                           "2",      "0",
                                           "-1",     "-1",
                                           "0",      "0",
                                           "1",      "Home",
                                           "2.1.0",  "3600",
                                           "1800"};

// Wraps each value in angle brackets and joins them: {"3", "0"} gives "<3><0>", and an empty list
// gives an empty string.
QString StatusItems(const QStringList& values)
{
    QString text;
    for (const QString& value : values)
        text += "<" + value + ">";
    return text;
}
} // namespace

const QStringList& TSimModuleStatus::Keys()
{
    static const QStringList keys = {"RFP", "DTS",   "FWv",  "REL1", "REL2", "IN1",  "IN2",  "IN3",  "IN4", "IN5",
                                     "IN6", "SIMID", "GUTM", "PWR",  "ACT",  "PRN",  "TID",  "TPv",  "S1S", "S2S",
                                     "S3S", "S4S",   "ARM",  "ADE",  "TAST", "WAPN", "WVER", "SUTM", "IUTM"};
    return keys;
}

TSimModuleStatus::TSimModuleStatus()
{
    // The constructor pairs the table with Keys by index, so a value added to one and not the
    // other stops the build.
    static_assert(std::size(RunningModuleValues) == 29);
    for (qsizetype i = 0; i < Keys().size(); ++i)
        m_Values[Keys()[i]] = QString::fromUtf8(RunningModuleValues[i]);
}

void TSimModuleStatus::Set(const QString& key, const QString& value)
{
    // Any key is stored, including one outside Keys; such a value never shows up in an answer,
    // because Answer reads only the names in Keys.
    m_Values[key] = value;
}

QString TSimModuleStatus::Value(const QString& key) const
{
    // An unknown key gives an empty string.
    return m_Values.value(key);
}

bool TSimModuleStatus::IsQuery(const QString& key)
{
    return key == QLatin1String("REM:STS1") || key == QLatin1String("REM:STS2");
}

std::optional<QString> TSimModuleStatus::Answer(const QString& key) const
{
    // A key with no stored value still takes its position as an empty "<>" item.
    QStringList values;
    for (const QString& name : Keys())
        values << m_Values.value(name);
    // Any split outside 1..28 counts as 0, one answer. With 15, STS1 carries items 1..15 and then
    // "<cntd.>", and STS2 carries items 16..29. With 0 or 29, STS1 carries all 29 items without
    // the marker.
    const int split = m_Split > 0 && m_Split < Keys().size() ? m_Split : 0;
    if (key == QLatin1String("REM:STS1"))
        return "REM:STS1=" + StatusItems(split ? values.mid(0, split) : values) + (split ? "<cntd.>" : "");
    if (key == QLatin1String("REM:STS2") && split)
        return "REM:STS2=" + StatusItems(values.mid(split));
    // Reached for any other key, and for STS2 when there is no split.
    return std::nullopt;
}
