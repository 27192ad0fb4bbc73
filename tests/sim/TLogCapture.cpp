/*
 * Points the application log at a logger that writes into a temporary folder, then reads back what
 * was logged after a remembered file offset. Every read flushes first.
 */
#include "sim/TLogCapture.h"

#include "Common/TLogger.h"

#include <QFile>

TLogCapture::TLogCapture()
{
    TLoggerTiming timing;
    // Hour-long flush times keep the logger from flushing on its own, so reads flush explicitly.
    timing.firstFlush = std::chrono::hours(1);
    timing.flushInterval = std::chrono::hours(1);
    m_Logger = std::make_unique<TLogger>(m_Dir.path(), "capture.log", "", "", timing);
    m_Logger->SetParameters(true, true);
    SetApplicationLogger(m_Logger.get());
    Clear();
}

TLogCapture::~TLogCapture()
{
    // The logger is uninstalled before it is destroyed, so no later log call reaches a freed
    // logger.
    SetApplicationLogger(nullptr);
    m_Logger.reset();
}

QStringList TLogCapture::Lines()
{
    m_Logger->FlushNow();
    QFile file(m_Logger->CurrentFileName());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    file.seek(m_Offset);
    QString text = QString::fromUtf8(file.readAll());
    text.remove(QChar(0xFEFF));
    return text.split("\r\n", Qt::SkipEmptyParts);
}

QStringList TLogCapture::Lines(const QString& sender, const QString& text)
{
    QStringList result;
    for (const QString& line : Lines())
    {
        const QStringList columns = line.split(" | ");
        if (columns.size() < 4)
            continue;
        // The message is joined back from column 3 on, so text that contains " | " still matches.
        const QString message = columns.mid(3).join(" | ");
        if (columns[2].contains(sender) && message.contains(text))
            result.append(line);
    }
    return result;
}

void TLogCapture::Clear()
{
    m_Logger->FlushNow();
    m_Offset = QFile(m_Logger->CurrentFileName()).size();
}
