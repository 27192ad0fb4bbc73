#pragma once

#include "data/TdmMainSession.h"
#include "platform/TMemData.h"

#include <QList>
#include <QString>

#include <functional>

class TLookupLists;
class TMainSettings;

// The session with the connected module: who it is (its identifier, edition and variant), which
// privilege level the user has, and the main window's one-shot module commands and uploads turned
// into module jobs. The identity facts are recorded as program events. Main thread only: job
// callbacks and the connection manager's calls arrive through thread synchronisation.
class TModuleSession
{
public:
    // reinitTables: rebuilds the module tables with the status module (a newly identified module).
    TModuleSession(TMainSettings& settings, TLookupLists& lists, std::function<void()> reinitTables);
    TModuleSession(const TModuleSession&) = delete;
    TModuleSession& operator=(const TModuleSession&) = delete;

    // The built-in texts of the session's events and messages.
    static void RegisterTexts();

    // Callback of the identifier read: a new module (or any after a factory reset) reinitialises
    // the tables; the same one keeps them.
    void InitUID();
    // The level of the password check's answer (the data slot's result text); with setLowLevel
    // level 0 without an answer and without a program event.
    void SetAdminPrivileges(bool setLowLevel);
    // Before the main window connects: level 0, no firmware update, the last denial forgotten.
    void DoBeforeConnect();

    void SetProVersion();
    void SetStandardVersion();
    void SetWifiVersion();
    void SetModemVersion();
    // The display label of RP2_DISPLAY by the number of the module's inputs.
    void InitOutputModeCaptions();
    // The modules that rebuild their lists by the module's edition and variant.
    void AddEditionLink(TModuleEditionLink* link);
    void RemoveEditionLink(TModuleEditionLink* link);

    // One-shot module commands. None of them takes part in a read or write sequence: the
    // operation status counter stays as it is.
    void RestartModule();
    void FactoryResestModule();
    // value: the clock text to set; refused (nothing sent) when it cannot be part of a command.
    void SyncTime(const QString& value);
    void SendTestMessage();
    void StopAlarm();
    // Modem 1 logs on "GSMState:ATLOG", any other index on "GSMState:ATLOG1".
    void SetATLog(int modemIndex, bool activation);
    // The main window disconnects when the upload ends, whatever its outcome.
    void FirmwareUpload(const QString& firmware);
    // fileName: the voice file; the slot is named after it as the upload names it in the module.
    void VoiceUpload(int voiceIndex, const QString& fileName);
    void VoiceUploadSucces();
    void SyncTimeSucces();
    void SyncTimeFailed();

    // The module's voice slots (NAME "1".."15", STATUS, CAPTION, ST).
    TMemData mdVoiceCaptions{"mdVoiceCaptions"};

private:
    // IS_PRO_VERSION or IS_WIFI_VERSION, and the lists that depend on it.
    void SetEdition(bool pro);
    void SetVariant(bool wifi);
    // Queues a one-shot command as a silent write; false when no data slot took it.
    bool QueueModuleCommand(const QString& sender, const QString& todo, const QString& progressText = QString());

    TMainSettings& m_Settings;
    TLookupLists& m_Lists;
    std::function<void()> m_ReinitTables;
    QList<TModuleEditionLink*> m_EditionLinks;
    int m_VoiceIndex = 0;
    QString m_VoiceFileName;
};
