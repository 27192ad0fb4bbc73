#pragma once

#include "Common/TLogger.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

// Installs an application log in a temporary folder (debug lines in clear) for the life of the
// object, so a test can look at what was logged. Every thread that logs must have stopped before
// the capture goes away: declare it before the objects under test.
class TLogCapture
{
public:
    TLogCapture()
    {
        TLoggerTiming timing;
        timing.firstFlush = std::chrono::hours(1);
        timing.flushInterval = std::chrono::hours(1);
        m_Logger = std::make_unique<TLogger>(m_Dir.path(), "capture.log", "", "", timing);
        m_Logger->SetParameters(true, true);
        SetApplicationLogger(m_Logger.get());
        Clear();
    }
    ~TLogCapture()
    {
        // A failed case shows the end of what was logged: why a wait ran out is often only there.
        if (testing::Test::HasFailure())
            PrintTail(TailOnFailure);
        SetApplicationLogger(nullptr);
        m_Logger.reset();
    }

    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;

    // What was logged since creation or the last Clear, as it stands in the file.
    QString Text()
    {
        m_Logger->FlushNow();
        QFile file(m_Logger->CurrentFileName());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        file.seek(m_Offset);
        QString text = QString::fromUtf8(file.readAll());
        text.remove(QChar(0xFEFF));
        return text;
    }
    // The lines logged since creation or the last Clear.
    QStringList Lines() { return Text().split("\r\n", Qt::SkipEmptyParts); }
    // Lines whose sender column holds sender and whose text holds text.
    QStringList Lines(const QString& sender, const QString& text)
    {
        QStringList result;
        for (const QString& line : Lines())
        {
            const QStringList columns = line.split(" | ");
            if (columns.size() < 4)
                continue;
            const QString message = columns.mid(3).join(" | ");
            if (columns[2].contains(sender) && message.contains(text))
                result.append(line);
        }
        return result;
    }
    int Count(const QString& sender, const QString& text) { return static_cast<int>(Lines(sender, text).size()); }
    // The level column of each of those lines, as the log writes it: "Info", "Warnin", "Error", "Debug".
    QStringList Levels(const QString& sender, const QString& text)
    {
        QStringList levels;
        for (const QString& line : Lines(sender, text))
            levels.append(line.section(" | ", 1, 1).trimmed());
        return levels;
    }
    void Clear()
    {
        m_Logger->FlushNow();
        m_Offset = QFile(m_Logger->CurrentFileName()).size();
    }

private:
    static constexpr int TailOnFailure = 150;

    void PrintTail(int count)
    {
        m_Logger->FlushNow();
        QFile file(m_Logger->CurrentFileName());
        if (!file.open(QIODevice::ReadOnly))
            return;
        QString text = QString::fromUtf8(file.readAll());
        text.remove(QChar(0xFEFF));
        const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
        std::fprintf(stderr, "-- the last %d lines logged in this case:\n",
                     int(std::min<qsizetype>(count, lines.size())));
        for (const QString& line : lines.mid(std::max<qsizetype>(0, lines.size() - count)))
            std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    }

    QTemporaryDir m_Dir;
    std::unique_ptr<TLogger> m_Logger;
    qint64 m_Offset = 0;
};
