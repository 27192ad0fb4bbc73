#pragma once

#include "connection/JobTypes.h"
#include "platform/TMemData.h"

#include <QString>
#include <QVariant>

#include <functional>

class TLogger;

// What the status module reads of the connection: the link kind and the connected module's input
// count. By default both come from the program's connection manager.
struct TStatusLinkInfo
{
    std::function<TConnectionMode()> ConnectionMode;
    std::function<int()> ConnectedModuleInputs;
};

// What the status module and its pieces read and set around them: the link, the main data module's
// settings row and module properties row (unset: the settings' defaults are taken), and the module
// log that module lines are written to. Main thread only.
class TStatusSurroundings
{
public:
    explicit TStatusSurroundings(TStatusLinkInfo linkInfo) : m_LinkInfo(std::move(linkInfo)) {}

    void SetMainTables(TMemData* settings, TMemData* properties)
    {
        m_Settings = settings;
        m_Properties = properties;
    }
    void SetModuleLogger(TLogger* logger) { m_ModuleLogger = logger; }

    bool IsUsb() const;
    bool IsWifi() const;
    int Inputs() const;
    // A field of the settings row; fallback when there is none or it is null.
    QVariant Setting(const char* name, const QVariant& fallback) const;
    // Sets a field of the settings row (put into edit); nothing when there is none.
    void SetSetting(const char* name, const QVariant& value) const;
    TMemData* Properties() const { return m_Properties; }

    // A line the module sent, to the module log (secrets masked, on one line).
    void ModuleLog(const QString& line) const;
    // Module text on one log line: secrets masked, line breaks escaped.
    static QString LogSafe(const QString& text);

private:
    TStatusLinkInfo m_LinkInfo;
    TMemData* m_Settings = nullptr;
    TMemData* m_Properties = nullptr;
    TLogger* m_ModuleLogger = nullptr;
};
