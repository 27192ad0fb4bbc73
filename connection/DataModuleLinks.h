#pragma once

#include "connection/JobTypes.h"

#include <QDateTime>
#include <QString>

// The calls that the device link makes into the data modules. The data modules implement these
// interfaces; the program's start-up hands them to the connection manager. Every call runs on the
// main thread (the device link synchronises before calling).

// The main data module: module identity, admin privileges, editions and program events.
class TMainDataModuleLink
{
public:
    virtual ~TMainDataModuleLink() = default;

    // Callback of the identifier read ("ID:UID?"); takes the data slot's ResultText.
    virtual void InitUID() = 0;
    // Callback of the password check, and run directly when no password was given and after a
    // disconnection; takes the data slot's ResultText.
    virtual void SetAdminPrivileges() = 0;
    virtual void SetProVersion() = 0;
    virtual void SetStandardVersion() = 0;
    virtual void SetWifiVersion() = 0;
    virtual void SetModemVersion() = 0;
    // Appends a program event to the program-event table (when the module's texts are localised).
    virtual void AppendKandrosEvent(const QString& event) = 0;
    // The device link has taken a connection mode. The line is put in words here, on the main thread,
    // in the language the user sees at that moment (by default appended as AppendKandrosEvent).
    virtual void AppendConnectionModeEvent(TConnectionMode mode);
};

// The status and debug data module: receives the items the module sends without a request.
class TStatusAndDebugLink
{
public:
    virtual ~TStatusAndDebugLink() = default;

    virtual void ReceiveModuleStatusInformation(const QString& tag, const QString& information) = 0;
    // arrived: invalid when the item carries no time; idOfDebugType -1 when not known.
    virtual void ReceiveDebugInformation(const QString& tag, const QString& information, const QDateTime& arrived,
                                         int idOfDebugType, bool unlimited) = 0;
    virtual void ReceiveEvents(const QString& tag, const QString& information) = 0;
};

// The main data module's settings that the connect sequence needs. They are read on the main thread
// and handed over with TConnectionManager::Connect, never read from the manager's thread.
struct TConnectSettings
{
    QString SlogChannels = QStringLiteral("STATE,DEBUG,MSG,GSMA"); // SLOG_CHANNELS
    bool EventsFollow = false;                                     // EVENTS_FOLLOW
};
