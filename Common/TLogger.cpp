#include "Common/TLogger.h"

#include "Common/TEncryptionAES.h"
#include "platform/Folders.h"
#include "platform/PlatformLog.h"
#include "platform/TCodePage.h"
#include "platform/TIniFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>

#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>
#include <utility>

TLogger* g_Logger = nullptr;

namespace
{
struct TEarlyLine
{
    TLogType type;
    QString sender;
    QString text;
};

// Guards g_Logger and the early lines. Calls that are inside the application log are counted, so
// the log is not freed under a caller on another thread.
std::mutex g_LoggerMutex;
std::atomic<int> g_LogCalls{0};
QList<TEarlyLine> g_EarlyLines;
bool g_LoggerRetired = false; // an application log existed and has been freed
constexpr int MaxEarlyLines = 10000;

void PlatformSink(PlatformLog::Level level, const QString& sender, const QString& text)
{
    static const TLogType types[] = {ltInfo, ltWarning, ltError, ltDebug};
    LogLine(types[static_cast<int>(level)], sender, text);
}

// Platform code reports through LogLine from the start, so its early lines are kept as well.
const bool g_PlatformSinkInstalled = (PlatformLog::SetSink(&PlatformSink), true);

// "hh:nn:ss:zzz" of the current local time. Taken from the C library: the time zone is read once,
// where QTime::currentTime() looks it up again on every call, which costs more than the rest of a
// log call.
QString TimeText()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto msec = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // Written digit by digit: every log line starts with it, and a formatted print costs more than
    // the rest of the head. The local time of a second is worked out once per thread, as the C
    // library takes a lock of its own for it.
    thread_local std::time_t lastSecond = -1;
    thread_local char16_t digits[12] = {0, 0, u':', 0, 0, u':', 0, 0, u':', 0, 0, 0};
    const auto put = [](int at, int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            digits[at + i] = static_cast<char16_t>(u'0' + value % 10);
    };
    if (seconds != lastSecond)
    {
        std::tm local = {};
        localtime_r(&seconds, &local);
        put(0, local.tm_hour, 2);
        put(3, local.tm_min, 2);
        put(6, local.tm_sec, 2);
        lastSecond = seconds;
    }
    put(9, static_cast<int>(msec), 3);
    return QString(reinterpret_cast<const QChar*>(digits), 12);
}

QString WithSlash(const QString& path)
{
    return path.isEmpty() || path.endsWith('/') ? path : path + '/';
}

// CR LF followed by "," becomes ",": a list continued on the next line stays on one line.
QString JoinCommaLines(const QString& text)
{
    return text.contains(QLatin1String("\r\n,")) ? QString(text).replace(QLatin1String("\r\n,"), QLatin1String(","))
                                                 : text;
}

QString Fit(const QString& text, int width)
{
    return text.size() >= width ? text.left(width) : text.leftJustified(width, ' ');
}
} // namespace

QString LogTypeText(TLogType type)
{
    // Made once: every log line shows one.
    static const std::array<QString, 7> texts = [] {
        const char* names[] = {"Info", "Warning", "Error", "Debug", "Event", "Debug2", "?"};
        std::array<QString, 7> fitted;
        for (size_t i = 0; i < fitted.size(); ++i)
            fitted[i] = Fit(QString::fromLatin1(names[i]), 6);
        return fitted;
    }();
    const int index = static_cast<int>(type);
    return texts[index >= 0 && index < 6 ? index : 6];
}

QString EscapeLineBreaks(const QString& text)
{
    if (!text.contains('\r') && !text.contains('\n'))
        return text;
    QString result;
    result.reserve(text.size() + 8);
    qsizetype from = 0; // the text from here up to the next break goes over as it is
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        const QChar c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        result.append(QStringView(text).mid(from, i - from));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        {
            result += QLatin1String("\\r\\n");
            ++i;
        }
        else
            result += c == '\r' ? QLatin1String("\\r") : QLatin1String("\\n");
        from = i + 1;
    }
    result.append(QStringView(text).mid(from));
    return result;
}

void SetApplicationLogger(TLogger* logger)
{
    {
        std::lock_guard lock(g_LoggerMutex);
        g_Logger = logger;
        g_LoggerRetired = logger == nullptr;
        // The lines kept so far go first, before any line logged from now on.
        if (logger)
            for (const TEarlyLine& line : std::exchange(g_EarlyLines, {}))
                logger->Log(line.type, line.sender, line.text);
    }
    // Calls still inside the previous log finish before the caller may free it.
    for (int calls = g_LogCalls.load(); calls != 0; calls = g_LogCalls.load())
        g_LogCalls.wait(calls);
}

bool LogsDebug()
{
    std::lock_guard lock(g_LoggerMutex);
    // Before the log exists its lines are kept for it, and it sorts them out.
    return g_Logger ? g_Logger->LogDebug() : !g_LoggerRetired;
}

void LogLine(TLogType logType, const QString& sender, const QString& text)
{
    TLogger* logger = nullptr;
    {
        std::lock_guard lock(g_LoggerMutex);
        logger = g_Logger;
        if (!logger)
        {
            if (!g_LoggerRetired && g_EarlyLines.size() < MaxEarlyLines)
                g_EarlyLines.append({logType, sender, text});
            return;
        }
        ++g_LogCalls;
    }
    struct TCallEnd
    {
        ~TCallEnd()
        {
            if (--g_LogCalls == 0)
                g_LogCalls.notify_all();
        }
    } callEnd;
    logger->Log(logType, sender, text);
}

TLogger::TLogger(const QString& path, const QString& fileName, const QString& fileNamePrefix,
                 const QString& configurationFileName, const TLoggerTiming& timing, const TLoggerOptions& options)
    : TThread("Logger"), m_Path(WithSlash(path)), m_FileName(fileName), m_FileNamePrefix(fileNamePrefix),
      m_Timing(timing), m_Options(options)
{
    ReadDebugSettings(configurationFileName);
    m_TimeToFlush = std::chrono::steady_clock::now() + m_Timing.firstFlush;
    if (m_Options.program)
        m_ApplicationVersion = m_Options.program->version;
    WriteBanner();
    Start();
}

TLogger::~TLogger()
{
    m_Closed = true;
    // The thread ends first; then the last lines are written and the file closed here, so no two
    // threads ever touch the file at once.
    StopAndJoin(m_Timing.stopWait);
    Flush();
    std::lock_guard fileLock(m_FileMutex);
    CloseFile();
}

void TLogger::WriteBanner()
{
    const QString start = "Start  | ";
    const QString separator = start + QString(45, QChar(0x2500)) + " ";
    LogSimple(start);
    LogSimple(separator);
    LogSimple(start + QString::fromUtf8("  \u2588\u2588  \u2588\u2588   \u2584\u2588\u2588\u2588\u2584  "));
    LogSimple(start + QString::fromUtf8("  \u2588\u2588 \u2588\u2588   \u2588\u2588   \u2588\u2588 "));
    LogSimple(start +
              QString::fromUtf8("  \u2588\u2588\u2588\u2588\u2584   \u2588\u2588\u2580\u2580\u2580\u2588\u2588 "));
    LogSimple(start + QString::fromUtf8("  \u2588\u2588  \u2580\u2588\u2588 \u2588\u2588   \u2588\u2588 "));
    LogSimple(separator);
    LogSimple(start);
    LogSimple(start + "OS version: " + QSysInfo::prettyProductName() + " (" + QSysInfo::kernelType() + " " +
              QSysInfo::kernelVersion() + ")");
    const QLocale locale = QLocale::system();
    const QString region = QLocale::territoryToString(locale.territory());
    if (!region.isEmpty())
        LogSimple(start + "OS region: " + QLocale::languageToString(locale.language()) + " (" + region + ")");
    else
        LogSimple(start + "OS region definition failed: no territory for " + locale.name());
    if (!m_Options.toolForm)
    {
        const QStringList ui = locale.uiLanguages();
        if (!ui.isEmpty())
            LogSimple(start + "UI language: " + QLocale::languageToString(QLocale(ui.first()).language()));
        else
            LogSimple(start + "UI language definition failed: no user-interface language");
    }
    LogSimple(start + "Application path: " + Folders::ProgramDir() + "/" + Folders::ProgramFileName());
    // The tool's application manager writes the rest when it takes the log over.
    if (m_Options.toolForm)
        return;
    LogSimple(start + "Application version: " + m_ApplicationVersion);
    if (m_Options.program)
    {
        LogSimple(start + "Application common: " + m_Options.program->commonAppdataPath);
        LogSimple(start + "Application local: " + m_Options.program->appdataPath);
        LogSimple(start + "System MAC address: " + m_Options.program->macAddress);
    }
    LogSimple(start);
}

void TLogger::SetParameters(bool expertMode, bool logDebug)
{
    m_ExpertMode = expertMode;
    m_LogDebug = logDebug;
}

void TLogger::ReadDebugSettings(const QString& configurationFileName)
{
    if (configurationFileName.isEmpty() || !QFileInfo::exists(configurationFileName))
        return;
    const TIniFile ini(configurationFileName, false);
    m_LogDebug = ini.ReadInteger("Debug", "Logging", 1) == 1;
    m_ExpertMode = ini.ReadInteger("Debug", "Expert.Mode", 0) == 1;
}

void TLogger::SetLogFile(const QString& path, const QString& fileNamePrefix)
{
    std::lock_guard fileLock(m_FileMutex);
    CloseFile();
    m_Path = WithSlash(path);
    m_FileNamePrefix = fileNamePrefix;
}

void TLogger::Log(TLogType logType, const QString& sender, const QString& text)
{
    if (m_Closed.load())
        return;
    if ((logType == ltDebug && !m_LogDebug.load()) || (logType == ltDebug2 && !m_LogDebug2.load()))
        return;
    if (logType == ltError)
        m_ErrorLogged = true;
    // Built in one piece: a chain of "+" makes a new text for every part, on every line.
    constexpr int typeWidth = 6;
    constexpr int senderWidth = 45;
    QString head;
    head.reserve(12 + 3 + typeWidth + 3 + senderWidth + 3);
    head += TimeText();
    head += QLatin1String(" | ");
    head += LogTypeText(logType);
    head += QLatin1String(" | ");
    head += QStringView(sender).left(senderWidth);
    head.resize(head.size() + std::max<qsizetype>(0, senderWidth - sender.size()), QLatin1Char(' '));
    head += QLatin1String(" | ");
    // The cipher text is made of the text as given.
    if ((logType == ltDebug || logType == ltDebug2) && !m_ExpertMode.load())
        AddLine({head, text, true});
    else
        AddLine({head + EscapeLineBreaks(m_Options.toolForm ? JoinCommaLines(text) : text), QString(), false});
}

void TLogger::LogSimple(const QString& text)
{
    if (m_Closed.load())
        return;
    AddLine({TimeText() + " | " + EscapeLineBreaks(text), QString(), false});
}

void TLogger::AppendFinishedLine(QByteArray& block, const TPendingLine& line)
{
    // Appended piece by piece: the cipher text is ASCII and goes in as it is.
    block += line.head.toUtf8();
    if (line.encipher)
    {
        block += "@@ ";
        block += TEncryptionAES::EncryptStringECBAES(TCodePage::ToAnsi(line.text));
    }
    block += "\r\n";
}

void TLogger::AddLine(TPendingLine line)
{
    std::lock_guard lock(m_CriticalSection);
    if (m_Buffer.size() + m_LinesOnTheirWay > MaxBufferedLines)
    {
        m_Buffer.clear();
        m_LinesOnTheirWay = 0;
        ++m_BufferGeneration;
        const QLocale locale;
        const QDateTime now = QDateTime::currentDateTime();
        m_Buffer.append({locale.toString(now.date(), QLocale::ShortFormat) + " " +
                             locale.toString(now.time(), QLocale::LongFormat) + "TLog.Buffer.Clear...",
                         QString(), false});
    }
    m_Buffer.append(std::move(line));
}

int TLogger::BufferedLines() const
{
    std::lock_guard lock(m_CriticalSection);
    return static_cast<int>(m_Buffer.size() + m_LinesOnTheirWay);
}

QString TLogger::CurrentFileName() const
{
    if (!m_FileName.isEmpty())
        return m_Path + m_FileName;
    return m_Path + QDate::currentDate().toString("yyyyMMdd") + (m_FileNamePrefix.isEmpty() ? "" : "_") +
           m_FileNamePrefix + ".log";
}

void TLogger::FlushNow()
{
    Flush();
}

void TLogger::Execute()
{
    while (!m_DoTerminate.load())
    {
        try
        {
            if (std::chrono::steady_clock::now() > m_TimeToFlush)
            {
                m_TimeToFlush = std::chrono::steady_clock::now() + m_Timing.flushInterval;
                Flush();
            }
            std::lock_guard fileLock(m_FileMutex);
            if (m_FileStream && QDate::currentDate() > m_TimeOfOpen)
                CloseFile();
        }
        catch (const std::exception& e)
        {
            std::fprintf(stderr, "Logger: %s\n", e.what());
        }
        const auto untilFlush =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_TimeToFlush - std::chrono::steady_clock::now());
        Sleep(std::clamp(untilFlush, std::chrono::milliseconds(1), m_Timing.flushInterval));
        CountPass();
    }
}

void TLogger::Flush()
{
    std::lock_guard fileLock(m_FileMutex);
    // The lines leave the buffer for m_Writing (a swap, so a line added meanwhile copies nothing) and
    // count as buffered until they are in the file: a failed write puts them back in front of the
    // lines added since, and BufferedLines never misses lines that are on their way.
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_CriticalSection);
        if (m_Buffer.isEmpty())
            return;
        m_Writing.swap(m_Buffer);
        m_LinesOnTheirWay = m_Writing.size();
        generation = m_BufferGeneration;
    }
    try
    {
        if (OpenFile())
        {
            QByteArray block("\xEF\xBB\xBF");
            for (const TPendingLine& line : std::as_const(m_Writing))
                AppendFinishedLine(block, line);
            if (m_FileStream->write(block) == block.size() && m_FileStream->flush())
            {
                m_Writing.clear(); // keeps its capacity for the next pass
                std::lock_guard lock(m_CriticalSection);
                // An overflow meanwhile has already stopped counting these lines.
                if (m_BufferGeneration == generation)
                    m_LinesOnTheirWay = 0;
                return;
            }
            // The file could not be written: the lines wait for the next pass, within the buffer limit.
            CloseFile();
        }
    }
    catch (...)
    {
        PutBackWriting(generation);
        throw;
    }
    PutBackWriting(generation);
}

void TLogger::PutBackWriting(uint64_t generation)
{
    std::lock_guard lock(m_CriticalSection);
    if (m_BufferGeneration == generation)
    {
        m_Writing.append(std::move(m_Buffer));
        m_Buffer.swap(m_Writing);
        m_LinesOnTheirWay = 0;
    }
    m_Writing.clear();
}

bool TLogger::OpenFile()
{
    if (m_FileStream)
        return true;
    const QString name = CurrentFileName();
    Folders::EnsurePrivateFolder(QFileInfo(name).absolutePath());
    auto file = std::make_unique<QFile>(name);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append, QFile::ReadOwner | QFile::WriteOwner))
        return false;
    file->setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    m_FileStream = std::move(file);
    m_TimeOfOpen = QDate::currentDate();
    return true;
}

void TLogger::CloseFile()
{
    if (!m_FileStream)
        return;
    m_FileStream->close();
    m_FileStream.reset();
}
