#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs a program that nobody here wrote (python3, openssl) to check our formats against it.
struct TToolResult
{
    bool started = false;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;

    bool Ok() const { return started && exitCode == 0; }
};

inline TToolResult RunTool(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                           int timeoutMs = 30000)
{
    TToolResult result;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs))
        return result;
    result.started = true;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs))
    {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    return result;
}

// The system's Python 3 (the Debian package scripts/deps installs), not a wrapper that PATH may put
// in front of it and that takes seconds to start.
inline QString PythonProgram()
{
    return QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

// python3 -c script args...; the script's standard output is the result.
inline TToolResult RunPython(const QString& script, const QStringList& arguments = {}, const QByteArray& input = {})
{
    return RunTool(PythonProgram(), QStringList{"-c", script} + arguments, input);
}
