#pragma once

#include "support/TestPaths.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// The simulated module program (sim_module) as a test starts it.
namespace SimModuleProgram
{
inline QString Program()
{
    return QString(TestPaths::BinDir) + "/sim_module";
}

inline QString WholeModuleImage()
{
    return QString::fromUtf8(TestPaths::DataDir) + "/../e2e/whole-module.txt";
}

// Its first line, "PORT <n>": the port it answers on; -1 when it does not come within waitMs.
inline int ReadPort(QProcess& process, int waitMs)
{
    while (!process.canReadLine())
        if (!process.waitForReadyRead(waitMs))
            return -1;
    const QString line = QString::fromUtf8(process.readLine()).trimmed();
    return line.startsWith("PORT ") ? line.mid(5).toInt() : -1;
}
} // namespace SimModuleProgram
