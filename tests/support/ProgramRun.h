/*
 * Test base that runs a built program as a child process in a private set of folders and reads
 * back its logs. SetUp makes a temporary root holding a copy of the build's share folder, a home
 * and an owner-only runtime folder, then prepares an environment that points HOME and the XDG
 * variables at them. Start launches the program with that environment and keeps every process for
 * TearDown to kill and delete. WaitUntilRunning and Finish wait on a started process, and
 * LogLines, Event and IndexOfMatch locate expected lines in its log files.
 */
#pragma once

#include "support/FileMode.h"
#include "support/TempFolders.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

// A built program started as a process from the build tree, offscreen, in folders of its own: a
// private user folder, runtime folder and home, and a copy of the build's all-users data folder.
namespace ProgramRun
{
inline constexpr int StartWaitMs = 30000;

// Stops at the first folder or file that cannot be made. QFile::copy does not overwrite, so the
// target must not already hold the files.
inline bool CopyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    if (!QDir().mkpath(to))
        return false;
    while (it.hasNext())
    {
        const QString source = it.next();
        const QString target = to + "/" + QDir(from).relativeFilePath(source);
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(source, target))
            return false;
    }
    return true;
}

using ::ModeOf;

// The lines of a log file without the byte-order marks of its flushes.
inline QStringList LogLines(const QString& fileName)
{
    QByteArray data = ReadWholeFile(fileName);
    // Marks are removed everywhere, not only at the start, because later flushes put them in the
    // middle of the file.
    data.replace("\xEF\xBB\xBF", "");
    QStringList lines = QString::fromUtf8(data).split("\r\n");
    // Lines end in CRLF, and the empty piece after the last break is dropped, so "a\r\nb\r\n"
    // gives two lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The line an ltEvent of sender writes.
inline QRegularExpression Event(const QString& sender, const QString& text)
{
    // The sender is padded to the log's 45-character column, and both texts are escaped so dots or
    // brackets match literally. A matching line starts with a stamp such as 12:34:56:789 followed
    // by "Event" and two blanks.
    return QRegularExpression(R"(^\d\d:\d\d:\d\d:\d\d\d \| Event  \| )" +
                              QRegularExpression::escape(sender.leftJustified(45, ' ')) + R"( \| )" +
                              QRegularExpression::escape(text) + "$");
}

// The line an ltEvent of the sender "Application" writes.
inline QRegularExpression ApplicationEvent(const QString& text)
{
    return Event("Application", text);
}

// Returns the index of the first matching line, or -1 when none matches.
inline int IndexOfMatch(const QStringList& lines, const QRegularExpression& pattern)
{
    for (int i = 0; i < lines.size(); ++i)
        if (pattern.match(lines[i]).hasMatch())
            return i;
    return -1;
}

class TProgramRun : public testing::Test
{
protected:
    // program: the file in the build's bin folder; productFolder: its folder under VORN.
    TProgramRun(QString program, QString productFolder)
        : m_Program(std::move(program)), m_ProductFolder(std::move(productFolder))
    {
    }

    // Each ASSERT ends SetUp at its first failure, leaving the later folders and the environment
    // unprepared.
    void SetUp() override
    {
        ASSERT_TRUE(m_Root.isValid());
        ASSERT_TRUE(QFileInfo::exists(Program())) << "build " << m_Program.toStdString() << " first";
        ASSERT_TRUE(CopyFolder(QString(TestPaths::BinDir) + "/../share", Share()));
        ASSERT_TRUE(QDir().mkpath(Home()));
        // mkdir rather than mkpath, with owner-only permissions, so the runtime folder is new and
        // private to this run.
        ASSERT_TRUE(QDir().mkdir(Runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_Environment = QProcessEnvironment::systemEnvironment();
        m_Environment.insert("HOME", Home());
        m_Environment.insert("XDG_DATA_HOME", Home() + "/.local/share");
        m_Environment.insert("XDG_DATA_DIRS", Share());
        m_Environment.insert("XDG_RUNTIME_DIR", Runtime());
        m_Environment.insert("QT_QPA_PLATFORM", "offscreen");
        m_Environment.insert("LC_ALL", "C");
        // Removing the variable keeps a value inherited from the test's own environment away from
        // the program.
        m_Environment.remove("KANDROS_PROGRAM_DIR");
    }

    void TearDown() override
    {
        // Processes still running are killed and given up to 5 s to end before the QProcess
        // objects are deleted.
        for (QProcess* process : m_Processes)
            if (process->state() != QProcess::NotRunning)
            {
                process->kill();
                process->waitForFinished(5000);
            }
        qDeleteAll(m_Processes);
    }

    QString Program() const { return QString(TestPaths::BinDir) + "/" + m_Program; }
    QString Share() const { return m_Root.path() + "/share"; }
    QString Home() const { return m_Root.path() + "/home"; }
    QString Runtime() const { return m_Root.path() + "/runtime"; }
    QString UserData() const { return Home() + "/.local/share"; }
    QString Appdata() const { return UserData() + "/VORN/" + m_ProductFolder; }
    QString CommonAppdata() const { return Share() + "/VORN/" + m_ProductFolder; }
    QString Logs() const { return Appdata() + "/Logs"; }
    // The lock file takes the program name in lower case, so a program Foo locks runtime/foo.lock.
    QString LockFile() const { return Runtime() + "/" + m_Program.toLower() + ".lock"; }

    QProcess& Start()
    {
        // Kept on the heap in m_Processes, so the returned reference stays valid until TearDown. A
        // failed start is only an EXPECT, so the caller still receives the process.
        auto* process = new QProcess;
        m_Processes.append(process);
        process->setProcessEnvironment(m_Environment);
        process->start(Program(), {});
        EXPECT_TRUE(process->waitForStarted(StartWaitMs));
        return *process;
    }

    // The instance lock appears once the start checks have passed (the signal watcher is in place
    // before them).
    bool WaitUntilRunning(QProcess& process)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartWaitMs);
        while (!QFileInfo::exists(LockFile()))
        {
            if (process.state() == QProcess::NotRunning || std::chrono::steady_clock::now() > deadline)
                return false;
            // Serves as a 20 ms pause that also returns early when the process exits.
            process.waitForFinished(20);
        }
        return true;
    }

    static bool Finish(QProcess& process)
    {
        return process.state() == QProcess::NotRunning || process.waitForFinished(StartWaitMs);
    }

    QStringList DailyLogs(const QString& pattern) const { return QDir(Logs()).entryList({pattern}, QDir::Files); }

    QTemporaryDir m_Root;
    QProcessEnvironment m_Environment;
    QList<QProcess*> m_Processes;

private:
    QString m_Program;
    QString m_ProductFolder;
};
} // namespace ProgramRun
