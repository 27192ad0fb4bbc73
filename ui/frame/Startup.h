#pragma once

#include "connection/JobTypes.h"

#include <QString>

#include <memory>

// Start-up and shutdown of Quarl4Kandros: creates the singletons in order, runs the message loop
// and tears them down in reverse order. Returns the process exit code.
int RunQuarl4Kandros(int argc, char** argv);

// Shows an error without any of the program's own forms (they may not exist yet). Under the
// offscreen platform the text only goes to standard error, as nobody could close a box there.
void ShowStartupError(const QString& text);

// The language the program starts in, before anything shows or logs a text: the language files of
// the program's folder loaded, the language chosen in the settings (TdmMain::SettingsLanguageId)
// made active, with Qt's own texts in it.
void ApplySettingsLanguage();

class TConnectionManager;
class TConnector;
struct TConnectionManagerTiming;

// The device link's timings of the program: the built-in ones, with the firmware's restart wait
// from key FirmwareRestartWaitMs and the connect's deadline from key ConnectDeadlineMs of section UI
// of settingsFile (milliseconds, zero or more; the built-in 30000 and 15000 when the file or the key
// is missing or wrong).
TConnectionManagerTiming ProgramManagerTiming(const QString& settingsFile);

// The transports of the program, by connection mode (none for cmNone); the device link itself
// knows none of them. The UDP and relay settings are those read at start-up.
std::shared_ptr<TConnector> CreateConnector(TConnectionMode mode);

// The program's forms and data modules with the links between them, made in start-up's order
// around one connection manager (the program's, or a test's own) and freed in reverse order.
// frmMain and the data modules' globals point at them while they live.
class TProgramForms
{
public:
    TProgramForms();
    ~TProgramForms();
    TProgramForms(const TProgramForms&) = delete;
    TProgramForms& operator=(const TProgramForms&) = delete;

    // The main window, the data modules, the progress window and the message box, wired to the
    // manager and to the user interface link. The manager's thread may still be suspended.
    void Create(TConnectionManager& manager);
    // Everything Create made, in reverse order; the manager must be stopped first.
    void Free();
    // What the failed start-up's path frees (the registry and the status module).
    void FreeOnError();

private:
    struct TLinks;
    std::unique_ptr<TLinks> m_Links;
};
