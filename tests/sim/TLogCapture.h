#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class TLogger;

// Installs an application log in a temporary folder (debug lines in clear) for the life of the
// object, so a test can look at what was logged. Every thread that logs must have stopped before
// the capture goes away: declare it before the objects under test.
class TLogCapture
{
public:
    TLogCapture();
    ~TLogCapture();

    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;

    // The lines logged since creation or the last Clear.
    QStringList Lines();
    // Lines whose sender column holds sender and whose text holds text.
    QStringList Lines(const QString& sender, const QString& text);
    int Count(const QString& sender, const QString& text) { return static_cast<int>(Lines(sender, text).size()); }
    void Clear();

private:
    QTemporaryDir m_Dir;
    std::unique_ptr<TLogger> m_Logger;
    qint64 m_Offset = 0;
};
