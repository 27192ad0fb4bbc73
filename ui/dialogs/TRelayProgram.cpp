/*
 * Converts relay program text to a TRelayProgramValue and back. Parse takes the type from its
 * argument and reads only what follows the first comma. Build writes the type word and the
 * numbers, and Defaults supplies a fallback value. Parse checks form only; the Min and Max limits
 * are left to TimeInRange and its callers.
 */
#include "ui/dialogs/TRelayProgram.h"

#include <QStringList>

namespace RelayProgramText
{
namespace
{
// A whole unsigned decimal number that fits 64 bits.
bool ReadNumber(const QString& text, qint64& number)
{
    // Only digits are allowed after trimming, so signs are refused; toLongLong still fails on
    // values above the qint64 range. Example: " 007 " gives 7.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    for (const QChar c : trimmed)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    bool ok = false;
    number = trimmed.toLongLong(&ok);
    return ok;
}

bool Fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

QString SequenceText(const TRelaySequence& s)
{
    return QString::number(s.On) + ' ' + QString::number(s.Off) + ' ' + QString::number(s.Repeat) + ' ' +
           QString::number(s.Pause);
}
} // namespace

bool Parse(TRPType type, const QString& text, TRelayProgramValue& value, QString* error)
{
    // The word before the comma is not checked. Example: "mono, 250" gives OnTime 250, while
    // "mono, 1, 2" fails because everything after the comma must be one number.
    const qsizetype comma = text.indexOf(',');
    if (comma < 0)
        return Fail(error, "no parameters");
    TRelayProgramValue parsed;
    parsed.Type = type;
    if (type == rptMono)
    {
        if (!ReadNumber(text.mid(comma + 1), parsed.OnTime))
            return Fail(error, "the on-time is not a whole number");
        value = parsed;
        return true;
    }
    const QStringList parts = text.split(',');
    // The comma found above guarantees at least one sequence. Example: "pulse, 5 5 1 5" splits
    // into two parts, giving count 1.
    const int count = static_cast<int>(parts.size()) - 1;
    if (count > MaxSequences)
        return Fail(error, "more than three sequences");
    for (int n = 0; n < count; ++n)
    {
        // Numbers are separated by spaces, and repeated spaces are allowed; an empty part such as
        // in "pulse,," fails the four-number check.
        const QStringList numbers = parts.at(n + 1).trimmed().split(' ', Qt::SkipEmptyParts);
        if (numbers.size() != 4)
            return Fail(error, QString("sequence %1 does not hold four numbers").arg(n + 1));
        // parsed starts zeroed, so sequences past count stay all zero.
        TRelaySequence& s = parsed.Sequences[n];
        if (!ReadNumber(numbers[0], s.On) || !ReadNumber(numbers[1], s.Off) || !ReadNumber(numbers[2], s.Repeat) ||
            !ReadNumber(numbers[3], s.Pause))
            return Fail(error, QString("sequence %1 holds a value that is not a whole number").arg(n + 1));
    }
    parsed.Count = count;
    value = parsed;
    return true;
}

QString Build(const TRelayProgramValue& value)
{
    if (value.Type == rptMono)
        return "mono, " + QString::number(value.OnTime);
    QString text = "pulse";
    // The bound on MaxSequences keeps an out-of-range Count inside the array; a Count of 0 or less
    // writes just "pulse".
    for (int n = 0; n < value.Count && n < MaxSequences; ++n)
        text += ", " + SequenceText(value.Sequences[n]);
    return text;
}

TRelayProgramValue Defaults(TRPType type)
{
    TRelayProgramValue value;
    value.Type = type;
    value.OnTime = DefaultTime;
    value.Count = 1;
    // Both the mono and the pulse fields are filled whatever the type; Build of a pulse default
    // gives "pulse, 5 5 1 5".
    value.Sequences[0] = {DefaultTime, DefaultTime, DefaultRepeat, DefaultTime};
    return value;
}
} // namespace RelayProgramText
