#pragma once

#include "connection/JobTypes.h"
#include "connection/Types.h"

#include <QObject>
#include <QStringList>

#include <functional>

class TConnectionPage;
class TMainActions;
class TfrmMain;

// The main window's way to a module: the connection mode chosen on the connection page, the checks
// of the page's fields before a connect, the connector configuration handed to the connection
// manager, the registry's module picked on the page, the direct connect and the desktop launcher of
// the registry page, the disconnect, and the command line acted on once the window is shown.
class TModuleConnector : public QObject
{
public:
    TModuleConnector(TfrmMain& window, TConnectionPage& page);

    void ApplyConnectionMode(TConnectionMode mode);
    void actConnectExecute();
    void actDirectConnectExecute();
    void actCreateModuleShortcutExecute();
    // The user's disconnect: nothing while an entry is refused (its check tells why again);
    // otherwise as EndConnection.
    void DisconnectModule();
    // The disconnects the program makes itself (a firmware's end, an upload whose link was lost, a
    // refused password, a restart): the link ends, the tables start anew and the connection page
    // comes to the front. A refused entry does not hold it and is left as it is, unchecked.
    // moduleRestarts: the module has taken a firmware image and restarts; its notice shows for the
    // restart wait once the link is closed.
    void EndConnection(bool moduleRestarts = false);
    // The data modules ask for the disconnect: after a short pause, in which the synchronised calls
    // already queued run, the module is disconnected.
    void ForceDisconnect();
    // A firmware upload has ended: the module is disconnected at once, with no wait in between that
    // a box the upload left could hold (that box stays until the user answers it).
    void DisconnectAfterUpload(bool moduleRestarts);
    // The connection manager gave up a connect that got no answer: the window is back where a
    // connect starts, and a box shows text (what got no answer and what to check).
    void ConnectGivenUp(const QString& text);
    // Acts on a command line: the first parameter is argument text (key CM picks the mode).
    void DoAfterShow(const QStringList& parameters);
    // The mode a command line connects in (key CM of its first parameter); cmNone when it names none.
    static TConnectionMode CommandLineMode(const QStringList& parameters);
    // Start-up, before the device link starts: the mode the command line connects in becomes the
    // program's mode, so the link starts in it and the program events name only that mode.
    void ApplyCommandLineMode(const QStringList& parameters);

    // The connector configuration of the last connect handed to the connection manager.
    const TConnectorConfig& LastConnectorConfig() const { return m_LastConnectorConfig; }
    // How many connects were handed to the connection manager.
    int Connects() const { return m_Connects; }
    // Where a multi-program YUX identifier takes its three random hexadecimal digits (1..0xFFF);
    // null: the system's random generator.
    static void SetOwnIdentifierDigits(std::function<int()> source);

private:
    void ModuleNameChanged(TConnectionMode mode);
    bool BuildConnectorConfig(TConnectionMode mode, TConnectorConfig& config);

    TfrmMain& m_Window;
    TConnectionPage& m_Page;
    const TMainActions& m_Actions;
    // Set while the connector itself picks a module: the picker's change is not the user's.
    bool m_ModuleNameChange = false;
    TConnectorConfig m_LastConnectorConfig;
    int m_Connects = 0;
};
