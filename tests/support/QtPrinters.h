/*
 * Each overload writes one Qt value to the stream GoogleTest's printer hands it, quoting text so
 * that empty strings and edge spaces stay visible.
 */
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable failure messages for Qt values in GoogleTest assertions.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Bytes print as text and again as hex, so unprintable or non-UTF-8 content still shows: "ab"
// prints as "ab" (6162).
inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << "\" (" << bytes.toHex().toStdString() << ')';
}

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[';
    for (qsizetype i = 0; i < list.size(); ++i)
        *out << (i ? ", " : "") << '"' << list[i].toStdString() << '"';
    *out << ']';
}

inline void PrintTo(const QSize& size, std::ostream* out)
{
    *out << size.width() << 'x' << size.height();
}
