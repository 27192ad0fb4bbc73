#pragma once

#include "Common/TLogger.h"

#include <QTemporaryDir>

#include <memory>

// An application log in a temporary folder for one test, with debug lines in clear; Text() gives
// what has been logged so far.
class TLogCapture
{
public:
    TLogCapture()
    {
        m_Logger = std::make_unique<TLogger>(m_Dir.path(), "capture.log", QString(), QString());
        m_Logger->SetParameters(true, true);
        SetApplicationLogger(m_Logger.get());
    }
    ~TLogCapture()
    {
        SetApplicationLogger(nullptr);
        m_Logger.reset();
    }
    QString Text()
    {
        m_Logger->FlushNow();
        QFile file(m_Logger->CurrentFileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QTemporaryDir m_Dir;
    std::unique_ptr<TLogger> m_Logger;
};
