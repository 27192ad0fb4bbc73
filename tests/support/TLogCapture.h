#pragma once

#include "Common/TLogger.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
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
    void Clear()
    {
        m_Logger->FlushNow();
        m_Offset = QFile(m_Logger->CurrentFileName()).size();
    }

private:
    QTemporaryDir m_Dir;
    std::unique_ptr<TLogger> m_Logger;
    qint64 m_Offset = 0;
};
