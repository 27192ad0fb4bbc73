#pragma once

#include "Common/LogTypes.h"
#include "platform/TThread.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

struct TLoggerTiming
{
    std::chrono::milliseconds firstFlush{10000}; // the first write comes this long after creation
    std::chrono::milliseconds flushInterval{1000};
    std::chrono::milliseconds stopWait{3000};
};

// Where one program's log differs from the main program's.
struct TLoggerOptions
{
    // The registry tool's log: CR LF followed by "," becomes "," (a continued list stays on its line),
    // and the banner ends with the program path; the application manager adds the version, folder and
    // MAC lines when it re-points the log (SetLogFile).
    bool toolForm = false;
    // The program the banner names (its version, folders and MAC address); without it the version is
    // empty and no folder is named. The logger is told at set-up and never asks the application
    // manager.
    std::optional<TLogProgram> program;
};

// Collects log lines from any thread and writes them to a daily file once a second.
class TLogger : public TThread
{
public:
    static constexpr int MaxBufferedLines = 524288;

    TLogger(const QString& path, const QString& fileName, const QString& fileNamePrefix,
            const QString& configurationFileName, const TLoggerTiming& timing = {}, const TLoggerOptions& options = {});
    ~TLogger() override;

    void Log(TLogType logType, const QString& sender, const QString& text);
    void LogSimple(const QString& text);
    void SetParameters(bool expertMode, bool logDebug);
    // ltDebug2 lines are written only while this is on (never, unless a caller switches it on).
    void SetLogDebug2(bool logDebug2) { m_LogDebug2 = logDebug2; }
    // Reads [Debug] Logging (1: debug lines written, the default) and Expert.Mode (1: in plain text,
    // default 0) from a settings file; a missing file changes nothing.
    void ReadDebugSettings(const QString& configurationFileName);
    // Points the daily file at another folder and prefix; lines not yet written go there too. Main
    // thread, before or between flushes.
    void SetLogFile(const QString& path, const QString& fileNamePrefix);
    // An ltError line has been logged.
    bool ErrorLogged() const { return m_ErrorLogged.load(); }

    const QString& Path() const { return m_Path; }
    const QString& FileName() const { return m_FileName; }
    const QString& ApplicationVersion() const { return m_ApplicationVersion; }
    bool LogDebug() const { return m_LogDebug.load(); }
    bool ExpertMode() const { return m_ExpertMode.load(); }
    // The file the next flush writes to.
    QString CurrentFileName() const;
    // Writes what is buffered now (normally done by the thread once a second).
    void FlushNow();
    int BufferedLines() const;

protected:
    void Execute() override;

private:
    // A line as logged. Debug lines keep their text and are enciphered when written, on the log's
    // own thread, so a caller pays only for copying the text.
    struct TPendingLine
    {
        QString head; // time, type and sender, or the whole line
        QString text; // the debug text to encipher after head; empty for a finished line
        bool encipher = false;
    };

    void Flush();
    bool OpenFile();
    void CloseFile();
    void AddLine(TPendingLine line);
    // The lines of m_Writing that did not reach the file go back in front of the buffer (unless an
    // overflow of that generation dropped them meanwhile).
    void PutBackWriting(uint64_t generation);
    // Appends the line as the file holds it (debug text enciphered), with its CR LF.
    static void AppendFinishedLine(QByteArray& block, const TPendingLine& line);
    void WriteBanner();

    QString m_Path;
    QString m_FileName;
    QString m_FileNamePrefix;
    TLoggerTiming m_Timing;
    TLoggerOptions m_Options;
    mutable std::mutex m_CriticalSection; // guards m_Buffer, m_LinesOnTheirWay and the swap into m_Writing
    std::mutex m_FileMutex;               // guards the file (the thread, FlushNow and the destructor)
    QList<TPendingLine> m_Buffer;
    // The lines a flush is writing (only the flush touches it, under m_FileMutex) and their count
    // (under m_CriticalSection; an overflow sets it to 0).
    QList<TPendingLine> m_Writing;
    qsizetype m_LinesOnTheirWay = 0;
    uint64_t m_BufferGeneration = 0; // counts the overflow clearings of m_Buffer
    std::unique_ptr<QFile> m_FileStream;
    QDate m_TimeOfOpen;
    std::chrono::steady_clock::time_point m_TimeToFlush;
    std::atomic<bool> m_LogDebug{true};
    std::atomic<bool> m_ExpertMode{false};
    std::atomic<bool> m_LogDebug2{false};
    std::atomic<bool> m_ErrorLogged{false};
    std::atomic<bool> m_Closed{false};
    QString m_ApplicationVersion;
};

// The application log. Lines logged while it does not exist yet are kept and handed to it when it
// is created; after it has been freed, logging does nothing.
extern TLogger* g_Logger;
// Returns once no LogLine call is still inside the previous log, which may then be freed.
void SetApplicationLogger(TLogger* logger);
void LogLine(TLogType logType, const QString& sender, const QString& text);
// Whether an ltDebug line logged now would be kept. A caller whose debug text costs much to make
// (masked, joined from many parts) asks first, so debug lines cost nothing while they are off.
bool LogsDebug();
// Replaces each line break (CR LF, lone CR, lone LF) by the characters "\r\n", "\r" or "\n".
QString EscapeLineBreaks(const QString& text);
