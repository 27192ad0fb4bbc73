/*
 * Changes one environment variable for the object's lifetime. Each constructor first records
 * whether the variable was set and what it held, and the destructor restores exactly that.
 */
#pragma once

#include <QByteArray>
#include <QtGlobal>

// Sets (or unsets) one environment variable while the object lives, then restores it.
class TEnvGuard
{
public:
    TEnvGuard(const char* name, const QByteArray& value) : m_Name(name), m_Had(qEnvironmentVariableIsSet(name))
    {
        m_Saved = qgetenv(name);
        qputenv(name, value);
    }
    explicit TEnvGuard(const char* name) : m_Name(name), m_Had(qEnvironmentVariableIsSet(name))
    {
        m_Saved = qgetenv(name);
        qunsetenv(name);
    }
    ~TEnvGuard()
    {
        // m_Had tells a variable that was set to an empty value apart from one that was not set at
        // all.
        if (m_Had)
            qputenv(m_Name, m_Saved);
        else
            qunsetenv(m_Name);
    }
    TEnvGuard(const TEnvGuard&) = delete;
    TEnvGuard& operator=(const TEnvGuard&) = delete;

private:
    const char* m_Name;
    bool m_Had;
    QByteArray m_Saved;
};
