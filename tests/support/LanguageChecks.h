#pragma once

#include "platform/TLanguageManager.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

// Checks of what a user reads: texts that look like a program's identifiers, Hungarian left in an
// English text, and the language files that carry a program's texts.
namespace LanguageChecks
{
// No blank and a capital inside a word ("GetStatus", "UevCfg"), or capitals joined by "_" or "."
// ("ITEM.KEY", "RECORD_INDEX").
inline bool LooksLikeIdentifier(const QString& text)
{
    static const QRegularExpression innerCapital(QStringLiteral("^\\S*[a-z][A-Z]\\S*$"));
    static const QRegularExpression joinedCapitals(QStringLiteral("^[A-Z0-9]+([._][A-Z0-9]+)+$"));
    const QString trimmed = text.trimmed();
    return innerCapital.match(trimmed).hasMatch() || joinedCapitals.match(trimmed).hasMatch();
}

inline bool HasHungarianLetters(const QString& text)
{
    static const QRegularExpression letters(QStringLiteral("[áéíóöőúüűÁÉÍÓÖŐÚÜŰ]"));
    return letters.match(text).hasMatch();
}

// A name, a code or a number reads the same in every language: a text without a small letter
// ("SSID:", "M1", "APPID", "12").
inline bool IsNameOrNumber(const QString& text)
{
    static const QRegularExpression small(QStringLiteral("\\p{Ll}"));
    return !small.match(text).hasMatch();
}

// The keys of a language file's [Constants] section as written, in file order (repeats kept).
inline QStringList ConstantKeys(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList keys;
    bool constants = false;
    for (const QString& raw : QString::fromUtf8(file.readAll()).split('\n'))
    {
        const QString line = raw.trimmed();
        if (line.startsWith('['))
            constants = line.compare(QLatin1String("[Constants]"), Qt::CaseInsensitive) == 0;
        else if (constants && !line.isEmpty() && !line.startsWith(';') && line.contains('='))
            keys.append(line.section('=', 0, 0).trimmed());
    }
    return keys;
}

// The keys that a language file holds more than once (names compared without regard to case).
inline QStringList RepeatedKeys(const QStringList& keys)
{
    QHash<QString, int> counts;
    for (const QString& key : keys)
        ++counts[key.toLower()];
    QStringList repeated;
    for (const QString& key : keys)
        if (counts.value(key.toLower()) > 1 && !repeated.contains(key, Qt::CaseInsensitive))
            repeated.append(key);
    return repeated;
}

// What is wrong with translated, the text of constant name in another language than reference. A
// text may equal the reference only when it is a name or a number, or when name is in same (a word
// that both languages write alike).
inline QStringList TranslationProblems(const QString& name, const QString& reference, const QString& translated,
                                       const QSet<QString>& same, bool english)
{
    QStringList problems;
    if (translated.trimmed().isEmpty() && !reference.trimmed().isEmpty())
        problems << name + ": empty";
    else if (translated == reference && !IsNameOrNumber(reference) && !same.contains(name))
        problems << name + ": the same text in both languages: \"" + translated + "\"";
    if (english && HasHungarianLetters(translated))
        problems << name + ": Hungarian letters in \"" + translated + "\"";
    if (LooksLikeIdentifier(translated) && !LooksLikeIdentifier(reference))
        problems << name + ": reads like an identifier: \"" + translated + "\"";
    if (translated.count(QLatin1String("%s")) != reference.count(QLatin1String("%s")))
        problems << name + ": another number of %s than \"" + reference + "\"";
    return problems;
}

// The texts of a constant that begin or end with a blank (a group's caption too: its frame spaces it,
// and a screen reader reads its name as written).
inline QStringList BlankAtAnEnd(const QString& name, const QStringList& texts)
{
    QStringList problems;
    for (const QString& text : texts)
        if (text != text.trimmed())
            problems << name + ": a blank at an end of \"" + text + "\"";
    return problems;
}

// The texts of a constant with two blanks in a row ("de  maximum").
inline QStringList TwoBlanksInARow(const QString& name, const QStringList& texts)
{
    QStringList problems;
    for (const QString& text : texts)
        if (text.contains(QLatin1String("  ")))
            problems << name + ": two blanks in a row in \"" + text + "\"";
    return problems;
}
} // namespace LanguageChecks
