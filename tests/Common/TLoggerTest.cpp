#include "Common/TLogger.h"
#include "support/FileMode.h"

#include "Common/TApplicationManager.h"
#include "Common/TEncryptionAES.h"
#include "platform/PlatformLog.h"
#include "platform/TCodePage.h"
#include "sim/SimWait.h"
#include "support/QtPrinters.h"
#include "support/TempFolders.h"
#include "support/TestChild.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
const QByteArray Bom("\xEF\xBB\xBF");

// The thread never flushes on its own during a test unless the test wants it to.
TLoggerTiming QuietTiming()
{
    TLoggerTiming timing;
    timing.firstFlush = std::chrono::hours(1);
    timing.flushInterval = std::chrono::milliseconds(20);
    timing.stopWait = std::chrono::milliseconds(2000);
    return timing;
}

TLoggerTiming BusyTiming()
{
    TLoggerTiming timing;
    timing.firstFlush = std::chrono::milliseconds(20);
    timing.flushInterval = std::chrono::milliseconds(20);
    timing.stopWait = std::chrono::milliseconds(2000);
    return timing;
}

// The lines of a log file: every flushed block starts with a byte-order mark, every line ends CR LF.
QStringList LogLines(const QString& fileName)
{
    QByteArray data = ReadWholeFile(fileName);
    data.replace(Bom, "");
    QStringList lines = QString::fromUtf8(data).split("\r\n");
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// "hh:nn:ss:zzz | type   | sender (45)                                   | text"
const QRegularExpression LogLineFormat(R"(^(\d\d):(\d\d):(\d\d):(\d\d\d) \| (.{6}) \| (.{45}) \| (.*)$)");

QStringList LinesOfSender(const QStringList& lines, const QString& sender)
{
    QStringList result;
    for (const QString& line : lines)
    {
        const auto m = LogLineFormat.match(line);
        if (m.hasMatch() && m.captured(6).trimmed() == sender)
            result.append(line);
    }
    return result;
}

QString TextOf(const QString& line)
{
    return LogLineFormat.match(line).captured(7);
}

class TLoggerTest : public testing::Test
{
protected:
    QString LogFolder() const { return m_Folders.Root() + "/Logs/"; }

    std::unique_ptr<TLogger> MakeLogger(const QString& configuration = {}, const TLoggerTiming& timing = QuietTiming())
    {
        QString configurationFile;
        if (!configuration.isEmpty())
        {
            configurationFile = m_Folders.Root() + "/test.local";
            EXPECT_TRUE(WriteTextFile(configurationFile, configuration.toUtf8()));
        }
        return std::make_unique<TLogger>(LogFolder(), QString(), "test", configurationFile, timing);
    }

    TTempFolders m_Folders;
};
} // namespace

// The daily file is named YYYYMMDD_prefix.log; a fixed file name replaces it.
TEST_F(TLoggerTest, FileNames)
{
    auto logger = MakeLogger();
    EXPECT_EQ(logger->CurrentFileName(), LogFolder() + QDate::currentDate().toString("yyyyMMdd") + "_test.log");
    TLogger noPrefix(m_Folders.Root() + "/Other", QString(), QString(), QString(), QuietTiming());
    EXPECT_EQ(noPrefix.CurrentFileName(),
              m_Folders.Root() + "/Other/" + QDate::currentDate().toString("yyyyMMdd") + ".log");
    TLogger fixed(m_Folders.Root() + "/Other/", "fixed.txt", "ignored", QString(), QuietTiming());
    EXPECT_EQ(fixed.CurrentFileName(), m_Folders.Root() + "/Other/fixed.txt");
}

// Time, the type cut or padded to six characters, the sender cut or padded to 45, the text.
TEST_F(TLoggerTest, LineFormat)
{
    struct TCase
    {
        TLogType type;
        QString typeText;
    };
    const TCase cases[] = {
        {ltInfo, "Info  "}, {ltWarning, "Warnin"}, {ltError, "Error "}, {ltDebug, "Debug "}, {ltEvent, "Event "},
    };
    const QString longSender = "AVeryLongMethodNameThatDoesNotFit (SomeUnitWithALongName)";
    auto logger = MakeLogger("[Debug]\nLogging=1\nExpert.Mode=1\n");
    for (const TCase& c : cases)
        logger->Log(c.type, "Write (Channel)", "text of " + c.typeText);
    logger->Log(ltInfo, longSender, "long sender");
    logger->Log(ltInfo, "", "no sender");
    const QString fileName = logger->CurrentFileName();
    logger.reset();

    const QStringList lines = LinesOfSender(LogLines(fileName), "Write (Channel)");
    ASSERT_EQ(lines.size(), 5);
    for (int i = 0; i < 5; ++i)
    {
        const auto m = LogLineFormat.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        EXPECT_EQ(m.captured(5), cases[i].typeText);
        EXPECT_EQ(m.captured(6), QString("Write (Channel)").leftJustified(45, ' '));
        EXPECT_EQ(m.captured(7), "text of " + cases[i].typeText);
        EXPECT_LT(m.captured(1).toInt(), 24);
        EXPECT_LT(m.captured(2).toInt(), 60);
    }
    const QStringList all = LogLines(fileName);
    const QStringList cut = LinesOfSender(all, longSender.left(45).trimmed());
    ASSERT_EQ(cut.size(), 1);
    EXPECT_TRUE(cut[0].contains(" | " + longSender.left(45) + " | long sender"));
    EXPECT_TRUE(all.last().endsWith(" | Info   | " + QString(45, ' ') + " | no sender"));
}

// The banner opens every log: 17 lines "Start  | " after the time, with the system's and the
// application manager's facts.
TEST_F(TLoggerTest, StartBanner)
{
    TApplicationManager manager("VORN", "Quarl4", "2.1.0.153");
    TLoggerOptions options;
    options.program = manager.LogProgram();
    auto logger = std::make_unique<TLogger>(LogFolder(), QString(), "test", QString(), QuietTiming(), options);
    EXPECT_EQ(logger->ApplicationVersion(), "2.1.0.153");
    const QString fileName = logger->CurrentFileName();
    logger.reset();

    const QStringList lines = LogLines(fileName);
    ASSERT_EQ(lines.size(), 17);
    const QRegularExpression simple(R"(^\d\d:\d\d:\d\d:\d\d\d \| Start  \| (.*)$)");
    QStringList texts;
    for (const QString& line : lines)
    {
        const auto m = simple.match(line);
        EXPECT_TRUE(m.hasMatch()) << line.toStdString();
        texts.append(m.captured(1));
    }
    const QString separator = QString(45, QChar(0x2500)) + " ";
    EXPECT_EQ(texts[0], "");
    EXPECT_EQ(texts[1], separator);
    EXPECT_EQ(texts[6], separator);
    EXPECT_EQ(texts[7], "");
    EXPECT_TRUE(texts[8].startsWith("OS version: "));
    EXPECT_TRUE(texts[9].startsWith("OS region: ") || texts[9].startsWith("OS region definition failed: "));
    EXPECT_TRUE(texts[10].startsWith("UI language: ") || texts[10].startsWith("UI language definition failed: "));
    EXPECT_EQ(texts[11], "Application path: " + QCoreApplication::applicationFilePath());
    EXPECT_EQ(texts[12], "Application version: 2.1.0.153");
    EXPECT_EQ(texts[13], "Application common: " + manager.CommonAppdataPath());
    EXPECT_EQ(texts[14], "Application local: " + manager.AppdataPath());
    EXPECT_EQ(texts[15], "System MAC address: " + manager.MacAddress());
    EXPECT_EQ(texts[16], "");
}

// The logger names the program it is given at set-up and asks nobody else: a log made without one
// (the module log of a test, a capture) names no version or folder, whatever program runs.
TEST_F(TLoggerTest, TheBannerNamesOnlyTheProgramItIsGiven)
{
    TApplicationManager manager("VORN", "Quarl4", "2.1.0.153");
    g_ApplicationManager = &manager;
    auto logger = MakeLogger();
    g_ApplicationManager = nullptr;
    EXPECT_EQ(logger->ApplicationVersion(), "");
    const QString fileName = logger->CurrentFileName();
    logger.reset();
    const QStringList lines = LogLines(fileName);
    EXPECT_EQ(lines.filter("| Start  | Application version: ").size(), 1);
    EXPECT_TRUE(lines.filter(manager.AppdataPath()).isEmpty());
    EXPECT_TRUE(lines.filter("System MAC address").isEmpty());
}

// One entry is always one line: CR LF, a lone CR and a lone LF are all written as escapes.
TEST_F(TLoggerTest, LineBreaksAreEscaped)
{
    struct TCase
    {
        QString text;
        QString written;
    };
    const TCase cases[] = {
        {"a\r\nb", "a\\r\\nb"}, {"a\rb", "a\\rb"}, {"a\nb", "a\\nb"}, {"\n\r\r\n", "\\n\\r\\r\\n"}, {"end\r", "end\\r"},
    };
    auto logger = MakeLogger();
    for (const TCase& c : cases)
        logger->Log(ltInfo, "Escape (Test)", c.text);
    logger->LogSimple("simple\rline\nbreaks");
    const QString fileName = logger->CurrentFileName();
    logger.reset();

    const QByteArray data = ReadWholeFile(fileName);
    EXPECT_EQ(data.count('\r'), data.count("\r\n"));
    EXPECT_EQ(data.count('\n'), data.count("\r\n"));
    const QStringList lines = LinesOfSender(LogLines(fileName), "Escape (Test)");
    ASSERT_EQ(lines.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(TextOf(lines[i]), cases[i].written);
    EXPECT_TRUE(LogLines(fileName).last().endsWith(" | simple\\rline\\nbreaks"));
}

// Each flushed block begins with its own byte-order mark.
TEST_F(TLoggerTest, ByteOrderMarkPerFlush)
{
    auto logger = MakeLogger();
    const QString fileName = logger->CurrentFileName();
    logger->FlushNow();
    logger->Log(ltInfo, "Block (Test)", "second block");
    logger->FlushNow();
    logger->FlushNow(); // nothing buffered: nothing written
    logger->Log(ltInfo, "Block (Test)", "third block");
    logger.reset();

    const QByteArray data = ReadWholeFile(fileName);
    EXPECT_TRUE(data.startsWith(Bom));
    EXPECT_EQ(data.count(Bom), 3);
    EXPECT_EQ(data.count("\r\n" + Bom), 2);
    EXPECT_EQ(LinesOfSender(LogLines(fileName), "Block (Test)").size(), 2);
}

// Debug lines: dropped when Logging is 0; encrypted as "@@ " + hexadecimal when Expert.Mode is 0;
// plain in expert mode. SetParameters switches both at run time.
TEST_F(TLoggerTest, DebugLinesFollowTheSettings)
{
    struct TCase
    {
        const char* configuration;
        bool written;
        bool plain;
    };
    const TCase cases[] = {
        {"[Debug]\nLogging=0\nExpert.Mode=1\n", false, false},
        {"[Debug]\nLogging=1\nExpert.Mode=0\n", true, false},
        {"[debug]\nlogging=1\nexpert.mode=1\n", true, true},
        {"[Other]\nX=1\n", true, false}, // defaults: debug lines kept, expert mode off
        {"", true, false},               // no settings file at all
    };
    const QString secret = QString::fromUtf8("REQ => STATUS ő 0123456789ABCDEF");
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.configuration);
        QDir(LogFolder()).removeRecursively();
        auto logger = MakeLogger(c.configuration);
        logger->Log(ltDebug, "Debug (Test)", secret);
        logger->Log(ltInfo, "Info (Test)", "always");
        const QString fileName = logger->CurrentFileName();
        logger.reset();

        const QStringList lines = LogLines(fileName);
        EXPECT_EQ(LinesOfSender(lines, "Info (Test)").size(), 1);
        const QStringList debug = LinesOfSender(lines, "Debug (Test)");
        ASSERT_EQ(debug.size(), c.written ? 1 : 0);
        if (!c.written)
            continue;
        if (c.plain)
        {
            EXPECT_EQ(TextOf(debug[0]), secret);
            continue;
        }
        const QString text = TextOf(debug[0]);
        ASSERT_TRUE(text.startsWith("@@ "));
        EXPECT_FALSE(text.contains("STATUS"));
        const QByteArray hex = text.mid(3).toLatin1();
        EXPECT_EQ(hex, hex.toUpper());
        const std::optional<QByteArray> decrypted = TEncryptionAES::DecryptStringECBAES(hex);
        ASSERT_TRUE(decrypted);
        QByteArray plain = *decrypted;
        plain.truncate(plain.indexOf('\0') < 0 ? plain.size() : plain.indexOf('\0'));
        EXPECT_EQ(TCodePage::FromAnsi(plain), secret);
    }
}

TEST_F(TLoggerTest, SetParametersSwitchesAtRunTime)
{
    auto logger = MakeLogger("[Debug]\nLogging=0\n");
    EXPECT_FALSE(logger->LogDebug());
    logger->Log(ltDebug, "Debug (Test)", "dropped");
    logger->SetParameters(true, true);
    logger->Log(ltDebug, "Debug (Test)", "plain");
    logger->SetParameters(false, true);
    logger->Log(ltDebug, "Debug (Test)", "hidden");
    const QString fileName = logger->CurrentFileName();
    logger.reset();
    const QStringList debug = LinesOfSender(LogLines(fileName), "Debug (Test)");
    ASSERT_EQ(debug.size(), 2);
    EXPECT_EQ(TextOf(debug[0]), "plain");
    EXPECT_TRUE(TextOf(debug[1]).startsWith("@@ "));
}

// The log may hold what was sent to the module: it is for its owner only.
TEST_F(TLoggerTest, FileIsPrivateInAPrivateFolder)
{
    auto logger = MakeLogger();
    const QString fileName = logger->CurrentFileName();
    logger->FlushNow();
    EXPECT_EQ(ModeOf(LogFolder()), 0700);
    EXPECT_EQ(ModeOf(fileName), 0600);
    logger.reset();

    // An existing file that others could read is made private when it is opened.
    ASSERT_TRUE(QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    logger = MakeLogger();
    logger->FlushNow();
    EXPECT_EQ(ModeOf(fileName), 0600);
}

// A flush that cannot open the file keeps the lines; the thread tries again at its next pass and
// writes each line once.
TEST_F(TLoggerTest, LinesSurviveAFailedOpenAndAreRetried)
{
    const QString blocker = m_Folders.Root() + "/blocker";
    ASSERT_TRUE(WriteTextFile(blocker, "a file where the log folder should be"));
    auto logger = std::make_unique<TLogger>(blocker + "/Logs/", QString(), "test", QString(), QuietTiming());
    for (int i = 0; i < 100; ++i)
        logger->Log(ltInfo, "Retry (Test)", QString("line %1").arg(i));
    const int buffered = logger->BufferedLines();
    logger->FlushNow();
    EXPECT_EQ(logger->BufferedLines(), buffered);
    logger->Log(ltInfo, "Retry (Test)", "line 100");
    logger->FlushNow();
    EXPECT_EQ(logger->BufferedLines(), buffered + 1);

    ASSERT_TRUE(QFile::remove(blocker));
    const QString fileName = logger->CurrentFileName();
    logger->FlushNow();
    EXPECT_EQ(logger->BufferedLines(), 0);
    logger.reset();
    const QStringList lines = LinesOfSender(LogLines(fileName), "Retry (Test)");
    ASSERT_EQ(lines.size(), 101);
    for (int i = 0; i < 101; ++i)
        EXPECT_EQ(TextOf(lines[i]), QString("line %1").arg(i));
}

TEST_F(TLoggerTest, ThreadRetriesOnItsOwn)
{
    const QString blocker = m_Folders.Root() + "/blocker";
    ASSERT_TRUE(WriteTextFile(blocker, "x"));
    auto logger = std::make_unique<TLogger>(blocker + "/Logs/", QString(), "test", QString(), BusyTiming());
    logger->Log(ltInfo, "Retry (Test)", "kept");
    const QString fileName = logger->CurrentFileName();
    // A few passes that failed to write.
    const uint64_t passes = logger->Passes();
    const auto wait = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (logger->Passes() < passes + 3 && std::chrono::steady_clock::now() < wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(logger->Passes(), passes + 3);
    EXPECT_GT(logger->BufferedLines(), 0);
    ASSERT_TRUE(QFile::remove(blocker));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (logger->BufferedLines() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(logger->BufferedLines(), 0);
    EXPECT_EQ(LinesOfSender(LogLines(fileName), "Retry (Test)").size(), 1);
    logger.reset();
    EXPECT_EQ(LinesOfSender(LogLines(fileName), "Retry (Test)").size(), 1);
}

// Freeing the logger stops its thread first and then writes every line, also while the thread was
// busy flushing; nothing logged before is lost.
TEST_F(TLoggerTest, DestroyWritesEveryLine)
{
    for (const TLoggerTiming& timing : {QuietTiming(), BusyTiming()})
    {
        QDir(LogFolder()).removeRecursively();
        auto logger = MakeLogger({}, timing);
        const QString fileName = logger->CurrentFileName();
        std::vector<std::thread> workers;
        for (int w = 0; w < 4; ++w)
            workers.emplace_back([&logger, w] {
                for (int i = 0; i < 2000; ++i)
                    logger->Log(ltInfo, QString("Worker%1 (Test)").arg(w), QString::number(i));
            });
        for (std::thread& worker : workers)
            worker.join();
        logger.reset();
        const QStringList lines = LogLines(fileName);
        for (int w = 0; w < 4; ++w)
        {
            const QStringList own = LinesOfSender(lines, QString("Worker%1 (Test)").arg(w));
            ASSERT_EQ(own.size(), 2000);
            for (int i = 0; i < 2000; i += 500)
                EXPECT_EQ(TextOf(own[i]), QString::number(i));
        }
    }
}

// With more than 524288 lines buffered, the buffer is emptied and starts again with the marker.
TEST_F(TLoggerTest, BufferOverflowMarker)
{
    auto logger = MakeLogger();
    while (logger->BufferedLines() <= TLogger::MaxBufferedLines)
        logger->LogSimple("x");
    EXPECT_EQ(logger->BufferedLines(), TLogger::MaxBufferedLines + 1);
    logger->LogSimple("after the overflow");
    EXPECT_EQ(logger->BufferedLines(), 2);
    const QString fileName = logger->CurrentFileName();
    logger.reset();
    const QStringList lines = LogLines(fileName);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("TLog.Buffer.Clear...")) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains(" | "));
    EXPECT_TRUE(lines[1].endsWith(" | after the overflow"));
}

namespace
{
// A program's life in a fresh process: lines logged before the application log exists, through it
// and through the platform hook, and after it has been freed.
KANDROS_TEST_CHILD(ApplicationLogLifecycle)
{
    if (arguments.isEmpty())
        return 2;
    LogLine(ltError, "Early (Test)", "before the log existed");
    LogLine(ltInfo, "Early (Test)", "second early line");
    auto* logger = new TLogger(arguments[0], "app.log", QString(), QString(), QuietTiming());
    SetApplicationLogger(logger);
    LogLine(ltInfo, "Middle (Test)", "while the log exists");
    PlatformLog::Write(PlatformLog::Level::Warning, "Platform (Test)", "through the platform hook");
    SetApplicationLogger(nullptr);
    delete logger;
    LogLine(ltInfo, "Late (Test)", "after the log was freed");
    PlatformLog::Write(PlatformLog::Level::Error, "Platform (Test)", "after the log was freed");
    return 0;
}
} // namespace

TEST_F(TLoggerTest, ApplicationLogKeepsEarlyLinesAndIgnoresLateOnes)
{
    QProcess child;
    TestChild::Start(child, "ApplicationLogLifecycle", {LogFolder()});
    ASSERT_TRUE(child.waitForFinished(20000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAllStandardError().toStdString();
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();

    const QStringList lines = LogLines(LogFolder() + "app.log");
    const QStringList early = LinesOfSender(lines, "Early (Test)");
    ASSERT_EQ(early.size(), 2);
    EXPECT_TRUE(early[0].contains(" | Error  | "));
    EXPECT_EQ(TextOf(early[0]), "before the log existed");
    EXPECT_EQ(TextOf(early[1]), "second early line");
    EXPECT_LT(lines.indexOf(early[1]), lines.indexOf(LinesOfSender(lines, "Middle (Test)").value(0)));
    const QStringList platform = LinesOfSender(lines, "Platform (Test)");
    ASSERT_EQ(platform.size(), 1);
    EXPECT_TRUE(platform[0].contains(" | Warnin | "));
    EXPECT_TRUE(LinesOfSender(lines, "Late (Test)").isEmpty());
    EXPECT_FALSE(child.readAllStandardError().contains("after the log was freed"));
}

// Other threads may still log while the application log is being freed: their calls either reach
// the log or do nothing, and never touch a freed logger.
TEST_F(TLoggerTest, LoggingDuringTeardownIsSafe)
{
    constexpr int Workers = 4;
    auto* logger = new TLogger(LogFolder(), "race.log", QString(), QString(), BusyTiming());
    SetApplicationLogger(logger);
    std::atomic<bool> stop{false};
    std::array<std::atomic<int>, Workers> calls{}; // the calls each worker has ended
    std::vector<std::thread> workers;
    for (std::atomic<int>& ended : calls)
        workers.emplace_back([&stop, &ended] {
            while (!stop)
            {
                LogLine(ltInfo, "Racer (Test)", "line");
                ++ended;
            }
        });
    // Waits until every worker has ended a call it began after the calls counted in from.
    const auto eachCalledAfter = [&calls](const std::array<int, Workers>& from) {
        return SimWait::Until([&] {
            for (int w = 0; w < Workers; ++w)
                if (calls[w].load() < from[w] + 2)
                    return false;
            return true;
        });
    };
    const auto counted = [&calls] {
        std::array<int, Workers> now{};
        for (int w = 0; w < Workers; ++w)
            now[w] = calls[w].load();
        return now;
    };
    EXPECT_TRUE(eachCalledAfter(counted())) << "every worker logs while the log exists";
    SetApplicationLogger(nullptr);
    delete logger;
    EXPECT_TRUE(eachCalledAfter(counted())) << "every worker logs after the log was freed";
    stop = true;
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_FALSE(LinesOfSender(LogLines(LogFolder() + "race.log"), "Racer (Test)").isEmpty());
}

namespace
{
TLoggerOptions ToolForm()
{
    TLoggerOptions options;
    options.toolForm = true;
    return options;
}
} // namespace

// The registry tool's log: a list continued after CR LF stays on its line (CR LF "," becomes ","),
// other line breaks are still escaped, and an encrypted debug line carries the text as given.
TEST_F(TLoggerTest, ToolFormJoinsLinesBeforeAComma)
{
    struct TCase
    {
        QString text;
        QString tool; // the tool's line
        QString main; // the main program's line
    };
    const TCase cases[] = {
        {"a\r\n,b", "a,b", "a\\r\\n,b"},
        {"UID,\r\nNAME\r\n,COMMENT", "UID,\\r\\nNAME,COMMENT", "UID,\\r\\nNAME\\r\\n,COMMENT"},
        {"a\n,b", "a\\n,b", "a\\n,b"},
        {"a\r,b", "a\\r,b", "a\\r,b"},
        {"\r\n,\r\n,", ",,", "\\r\\n,\\r\\n,"},
    };
    for (const bool tool : {true, false})
    {
        SCOPED_TRACE(tool ? "tool" : "main program");
        QDir(LogFolder()).removeRecursively();
        auto logger = std::make_unique<TLogger>(LogFolder(), QString(), "test", QString(), QuietTiming(),
                                                tool ? ToolForm() : TLoggerOptions{});
        for (const TCase& c : cases)
            logger->Log(ltInfo, "Join (Test)", c.text);
        logger->Log(ltDebug, "Debug (Test)", cases[0].text);
        const QString fileName = logger->CurrentFileName();
        logger.reset();

        const QStringList lines = LinesOfSender(LogLines(fileName), "Join (Test)");
        ASSERT_EQ(lines.size(), std::size(cases));
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(TextOf(lines[static_cast<int>(i)]), tool ? cases[i].tool : cases[i].main);
        const QStringList debug = LinesOfSender(LogLines(fileName), "Debug (Test)");
        ASSERT_EQ(debug.size(), 1);
        const std::optional<QByteArray> decrypted =
            TEncryptionAES::DecryptStringECBAES(TextOf(debug[0]).mid(3).toLatin1());
        ASSERT_TRUE(decrypted);
        QByteArray plain = *decrypted;
        plain.truncate(plain.indexOf('\0') < 0 ? plain.size() : plain.indexOf('\0'));
        EXPECT_EQ(plain, "a\r\n,b");
    }
}

// ltDebug2 lines are written only when switched on, whatever the debug settings say; ltError is
// remembered.
TEST_F(TLoggerTest, Debug2LinesAndErrorFlag)
{
    auto logger = MakeLogger("[Debug]\nLogging=1\nExpert.Mode=1\n");
    logger->Log(ltDebug2, "Debug2 (Test)", "never");
    logger->Log(ltDebug, "Debug (Test)", "written");
    EXPECT_FALSE(logger->ErrorLogged());
    logger->Log(ltError, "Error (Test)", "failed");
    EXPECT_TRUE(logger->ErrorLogged());
    logger->SetLogDebug2(true);
    logger->Log(ltDebug2, "Debug2 (Test)", "switched on");
    logger->SetParameters(true, false); // debug lines off: ltDebug2 does not follow
    logger->Log(ltDebug2, "Debug2 (Test)", "still on");
    logger->Log(ltDebug, "Debug (Test)", "dropped");
    const QString fileName = logger->CurrentFileName();
    logger.reset();

    const QStringList lines = LogLines(fileName);
    const QStringList debug2 = LinesOfSender(lines, "Debug2 (Test)");
    ASSERT_EQ(debug2.size(), 2);
    EXPECT_EQ(LogLineFormat.match(debug2[0]).captured(5), "Debug2");
    EXPECT_EQ(TextOf(debug2[0]), "switched on");
    EXPECT_EQ(TextOf(debug2[1]), "still on");
    EXPECT_EQ(LinesOfSender(lines, "Debug (Test)").size(), 1);
}

// The tool's log starts in one place and is re-pointed before its first write: every line, the
// banner included, goes to the new file, none to the first. Its banner stops at the program path.
TEST_F(TLoggerTest, RepointedLogTakesTheEarlierLines)
{
    auto logger = std::make_unique<TLogger>(m_Folders.Root() + "/program", QString(), "default", QString(),
                                            QuietTiming(), ToolForm());
    const QString first = logger->CurrentFileName();
    EXPECT_EQ(first, m_Folders.Root() + "/program/" + QDate::currentDate().toString("yyyyMMdd") + "_default.log");
    logger->Log(ltInfo, "Early (Test)", "before");
    logger->SetLogFile(LogFolder(), "Mobrix");
    logger->Log(ltInfo, "Late (Test)", "after");
    const QString second = logger->CurrentFileName();
    EXPECT_EQ(second, LogFolder() + QDate::currentDate().toString("yyyyMMdd") + "_Mobrix.log");
    logger.reset();

    EXPECT_FALSE(QFileInfo::exists(first));
    const QStringList lines = LogLines(second);
    ASSERT_EQ(lines.size(), 13);
    EXPECT_TRUE(lines[10].endsWith("| Start  | Application path: " + QCoreApplication::applicationFilePath()))
        << lines[10].toStdString();
    EXPECT_TRUE(lines.filter("UI language").isEmpty());
    EXPECT_TRUE(lines.filter("Application version").isEmpty());
    EXPECT_EQ(TextOf(lines[11]), "before");
    EXPECT_EQ(TextOf(lines[12]), "after");
}
