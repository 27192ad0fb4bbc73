#pragma once

#include "connection/DataModuleLinks.h"
#include "connection/JobTypes.h"
#include "data/TNameHelper.h"
#include "data/TStageLinks.h"
#include "data/TStageTable.h"
#include "data/TTableWriter.h"
#include "data/TdmBase.h"
#include "data/TdmMainLinks.h"
#include "data/TdmMainRules.h"
#include "data/TdmMainSession.h"
#include "platform/TInputLimits.h"
#include "platform/TMemData.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <utility>
#include <vector>

class TConnectionManager;
class TdmAdminPermissions;

// Which rows of the Contact-ID list are shown.
enum TCidListFilter
{
    clfNone,     // every row
    clfNewEvent, // TYPE "1"
    clfRecovery  // TYPE "3"
};

// What loading a configuration archive gave.
enum TLoadCfgFromFileResult
{
    lrSuccessful,
    lrUnsuccessful,     // missing, unreadable or damaged archive, or a table that does not load
    lrIncorrectVersion, // made for another edition, variant or number of inputs: nothing loaded
    lrUnknownVersion,   // no identification file, but as many inputs as the module: loaded
    lrDifferentVersion  // made by another major version of the program: loaded
};

// The program's central data module: the settings row and its two settings files, the installed
// languages, the program events shown to the user, the connected module's properties ("CFG") with
// the mirror of what was last read or written, the read/write stage counter, and the lookup lists
// behind the drop-down lists. It initialises and localises the other data modules in a fixed order.
// Main thread only.
//
// While the module is created, reinitialised or loads an archive it is in its init phase: the
// settings handlers write nothing then, so what start-up reads is never written back.
class TdmMain : public TdmBase, public TMainDataModuleLink
{
public:
    // Creation: the settings row with its defaults, the languages, the program-event table, the
    // time zones, Init with the status module, then the settings files. modules: the other data
    // modules that exist (the registry first, at creation).
    explicit TdmMain(const TDataModules& modules = {});
    ~TdmMain() override;

    // Ends the init phase; called once by start-up after every form and data module exists.
    void DoAfterCreated();

    // Rebuilds the module tables and reinitialises the other data modules; the status and debug
    // module only when initDebugAndStatus.
    void Init(bool initDebugAndStatus);
    void Init() override { Init(true); }
    // Init without the status and debug module, before a read from the module.
    void InitBeforeRead() { Init(false); }
    // Reloads every caption and lookup list in the language now in force, then localises the other
    // data modules; the first call records the connection mode as a program event. It runs no
    // events meanwhile: nothing sees the lists of one module rebuilt and those of the next not yet.
    void Localize() override;

    // Forgets the saved layout: section [Style] and the window placement keys of [Main] of the
    // user's settings file (the other keys of [Main] stay).
    void ClearIniFile();
    // Rows of the table whose STATUS is below 3; the filter and the current row stay as they were.
    int GetMemdataRecordCount(TMemData& memdata);

    bool OnReadWriteData() const { return m_OnReadWriteData; }
    void SetOnReadWriteData(bool value) { m_OnReadWriteData = value; }
    bool InitPhase() const { return m_InitPhase; }
    TNameHelper& Names() { return m_Names; }
    bool Cloning() const { return m_Cloning; }
    bool Importing() const { return m_Importing; }
    // Held while tables are loaded from their text form (a configuration archive, a ".mds" file):
    // field handlers that derive one column from another stay quiet, the file carries both.
    void SetImporting(bool importing) { m_Importing = importing; }
    bool CanCalcFields() const { return m_CanCalcFields; }
    const QLocale& FormatSettings() const { return m_FormatSettings; }

    // The registry and the status module, when they exist; without them the server identifier of
    // a module's remote parameters stays empty and the module's identifier is unknown.
    void SetRegistryLink(TModuleRegistryLink* link) { m_RegistryLink = link; }
    void SetStatusLink(TModuleStatusLink* link) { m_StatusLink = link; }

    // The settings of the connect sequence, read here on the main thread for TConnectionManager::Connect.
    TConnectSettings ConnectSettings() const;

    // The settings row's field (the row is always in edit or insert state).
    TMemField& Setting(const QString& name) const { return mdSettings.FieldByName(name); }
    void SetSetting(const QString& name, const QVariant& value);

    // TMainDataModuleLink. The connection manager's program events are recorded once the texts
    // are localised (LOCALIZED).
    void InitUID() override;
    void SetAdminPrivileges() override;
    void SetProVersion() override;
    void SetStandardVersion() override;
    void SetWifiVersion() override;
    void SetModemVersion() override;
    void AppendKandrosEvent(const QString& event) override;
    // Appends a program event whatever LOCALIZED says (this module's own events and the progress
    // window's).
    void AddKandrosEvent(const QString& event);

    // ---- Module properties

    // A fresh property row (the new-row defaults apply), copied to the mirror.
    void InitModuleProperties();
    // The mirror := the property row's exchanged fields.
    void CopyModulePropertiesToMirror();
    // Queues the read of "CFG"; the property views stay suspended until the read ends.
    void ReadModuleProperties();
    // Success callback of that read: the reply's values into the property row.
    void RefreshModuleProperties();
    // Queues the write of the parameters changed since the mirror (all of them while IMPORT).
    void WriteModuleProperties();
    // The command text of that write: one line "name=value" per parameter to send, in field order,
    // joined by CR. False, with the refused parameter's name, when a value cannot be part of a module
    // command (a line break, byte 03 or NUL).
    [[nodiscard]] bool BuildModulePropertiesCommand(QString& todo, QString& refusedField, QString& reason);

    // ---- Read/write stages and the table writer (TdmMainStages.cpp)
    //
    // A read or write is a sequence of stages, one module table each (StageTable). A stage raises
    // READ_WRITE_OPERATION_STATUS from odd to even when it queues its job, its success callback
    // raises it again, its failure ends the sequence (0). Every sequence has a number: a change of
    // the counter that no stage of the running sequence made (the window starting a sequence, a
    // cancel) begins a new one, and the callbacks of an older sequence change no stage state.

    // READ_WRITE_OPERATION_STATUS += 1; also the success callback of a stage's job. Nothing while
    // the counter is 0 (no sequence runs).
    void StepOperationStatusCallback();
    // READ_WRITE_OPERATION_STATUS := 0.
    void ResetReadWriteOperationStatus();
    // Failure callback of every stage: the sequence stops (0). A failed read clears ENABLE_WRITE,
    // EVENTS_FOLLOW and IMPORT and reinitialises the tables without the status module; a failed
    // write (type 1) keeps the tables, their row states, ENABLE_WRITE and IMPORT, so the write can
    // be repeated. The property views suspended by the read are resumed.
    void ResetOperationStatusCallback();
    // The last write stage succeeded: IMPORT off, writing on, the mirror refreshed. (Each table's
    // row states were reset when its own stage succeeded.)
    void SuccessWriteOperationStatusCallback();
    // The read ended: IMPORT off, writing on; then the modem firmware offer or event following
    // (READ_WRITE_OPERATION_POST_OP).
    void SuccessReadOperationStatusCallback();
    // The first write stage: with IMPORT, empties the module tables whose write stage will run;
    // without it the stage is passed over.
    void ResetTables();
    // The table writer: one multi-todo job with the table's change lines (TableWriter). A table that
    // cannot be sent is refused before anything is sent, with a message naming table and field; the
    // rows keep their states and the sequence ends. When the job succeeds the table's row states are
    // reset; when it fails the rows of the lines the module took (as the job itself reports them, in
    // its own TJobResult) are marked done.
    void WriteMemdata(const QString& table, const QString& keyField, const QString& progressbarText, TMemData& memdata,
                      const TCallbackProcedure& callbackProcedure,
                      const TCallbackProcedure& callbackProcedureCaseOfFailure, TWriteMode writeMode);

    // One tick of the read/write timer: starts the stage that the type and the odd status name, or
    // skips it (+2) when the variant or a missing data module leaves it out; an even status waits.
    // When a sequence is over (type set, status 0) the type returns to -1; IMPORT is left as the
    // sequence's end set it. A stage that throws ends its sequence. True while a sequence runs.
    bool RunReadWriteStage();

    // A module table's part in the sequences, given by the data module that holds it.
    struct TTableStage
    {
        // The read stage: raises the counter and queues its job (ReadMemdata does both).
        std::function<void()> Read;
        // The table the write stage sends (StageTable::WriteInfo names the module's table and key).
        TMemData* Memdata = nullptr;
    };
    // Until a table is registered its stages are skipped, and ResetTables leaves its module table.
    void RegisterTableStage(TConfigTable table, const TTableStage& stage);
    // A read stage of a plain table: the reply's values go to fieldNames in the module's column
    // order (TableReply), every row as read (0); then the counter is raised.
    void ReadMemdata(const QString& table, TMemData& memdata, const QStringList& fieldNames,
                     const QString& progressbarText);
    // Queues a stage's job: its callbacks are bound to the running sequence and end the stage if
    // they throw; when no data slot takes it the stage fails at once. False in that case.
    bool QueueStageJob(TJob job, const QString& sender);
    // The number of the running sequence.
    quint64 StageSequence() const { return m_StageSequence; }

    // The device-table data modules made after this one (schemes, inputs ...): reinitialised at
    // every Init after the others, localised at every Localize. A module removes itself when it goes.
    void AddDeviceTableModule(TdmBase* module) { m_DeviceTableModules.push_back(module); }
    void RemoveDeviceTableModule(TdmBase* module) { std::erase(m_DeviceTableModules, module); }

    void SetModemFotaLink(TModemFotaLink* link) { m_FotaLink = link; }
    void SetEventFollowLink(TEventFollowLink* link) { m_EventFollowLink = link; }

private:
    void AttachStageHandlers();
    static void RegisterStageTexts();
    void SetOperationStatus(int status);
    // callback bound to the running sequence: later it runs only while that sequence runs, and a
    // throw ends the sequence.
    TCallbackProcedure StageCallback(TCallbackProcedure callback);
    void EndStageOnError(const QString& sender, const QString& what);
    void StartStage(const TStage& stage, int status);
    // Queues a job whose callbacks are already bound; when no data slot takes it, its failure
    // callback runs at once.
    bool QueueBoundJob(const TJob& job, const QString& sender);

    std::array<TTableStage, ConfigTableCount> m_TableStages;
    std::vector<TdmBase*> m_DeviceTableModules;
    quint64 m_StageSequence = 1;
    bool m_OwnStatusChange = false;
    TModemFotaLink* m_FotaLink = nullptr;
    TEventFollowLink* m_EventFollowLink = nullptr;

public:
    // ---- Lookup lists

    void InitRpTypes();
    void InitMeasurements();
    void InitLsMeasurements();
    void InitProtocols();
    void InitAckMode();
    void InitIncomingCallMode();
    void InitDateFormat();
    void InitTabTypes();
    void InitTimeType();
    void InitYesNo();
    void InitFactoryResetLockStates();
    void InitUnknownIcomingCall();
    void InitEcmTypes();
    void InitGsmMode();
    void InitConnectionModes();
    void InitArmModes();
    void InitRemoteConnectionServers();
    void InitAppids();
    void InitNetworkSelectionModes();
    // The shipped lists: loaded once from the shared Common folder, captions by constant name.
    void InitCidList();
    void InitTimeZones();
    void InitKandrosEvents();
    void SetCidListFilter(TCidListFilter filter);
    TCidListFilter CidListFilter() const { return m_CidListFilter; }

    // Built-in texts of the module's constants.
    static void RegisterTexts();
    // The language chosen for the program: [UI] Language of the user's settings file when it holds
    // one, else that of the all-users ".common" file, else the built-in texts (1038).
    static int SettingsLanguageId();

    // Settings, languages and program events.
    TMemData mdSettings{"mdSettings"};
    TMemData mdLanguages{"mdLanguages"};
    TMemData mdKandrosEvents{"mdKandrosEvents"};
    // The module's parameters and the values last read or written.
    TMemData mdModuleProperties{"mdModuleProperties"};
    TMemData mdModulePropertiesMirror{"mdModulePropertiesMirror"};
    // Lookup lists.
    TMemData mdRpTypes{"mdRpTypes"};
    TMemData mdMeasurements{"mdMeasurements"};
    TMemData mdLsMeasurements{"mdLsMeasurements"};
    TMemData mdProtocols{"mdProtocols"};
    TMemData mdAckMode{"mdAckMode"};
    TMemData mdIncomingCallMode{"mdIncomingCallMode"};
    TMemData mdDateFormat{"mdDateFormat"};
    TMemData mdTabTypes{"mdTabTypes"};
    TMemData mdTimeType{"mdTimeType"};
    TMemData mdYesNo{"mdYesNo"};
    TMemData mdFactoryResetLockStates{"mdFactoryResetLockStates"};
    TMemData mdUnknownIcomingCall{"mdUnknownIcomingCall"};
    TMemData mdEcmTypes{"mdEcmTypes"};
    TMemData mdGsmMode{"mdGsmMode"};
    TMemData mdConnectionModes{"mdConnectionModes"};
    TMemData mdArmModes{"mdArmModes"};
    TMemData mdRemoteConnectionServers{"mdRemoteConnectionServers"};
    TMemData mdAppids{"mdAppids"};
    TMemData mdNetworkSelectionModes{"mdNetworkSelectionModes"};
    TMemData mdCidList{"mdCidList"};
    TMemData mdTimeZones{"mdTimeZones"};

    // Names of the shipped lists in the shared Common folder.
    static constexpr const char* CidListFileName = "CidCodeNames.bla";
    static constexpr const char* TimeZoneListFileName = "TimeZoneInformations.bla";

private:
    // Sets the init phase for the life of the object and restores what it was.
    class TInitPhase
    {
    public:
        explicit TInitPhase(TdmMain& owner) : m_Owner(owner), m_Saved(owner.m_InitPhase) { owner.m_InitPhase = true; }
        ~TInitPhase() { m_Owner.m_InitPhase = m_Saved; }
        TInitPhase(const TInitPhase&) = delete;
        TInitPhase& operator=(const TInitPhase&) = delete;

    private:
        TdmMain& m_Owner;
        bool m_Saved;
    };

    void DeclareTables();
    void DeclarePropertyTables();
    void DeclareListTables();
    static void RegisterListTexts();
    void InitLocalization();
    void InitSettings();
    void LoadSettings();
    void LoadConnectionSettings();
    void AttachSettingsHandlers();
    void OnSettingChange(TMemField& field);
    void mdSettingsNewRecord(TMemData& table);
    void EnsureSettingsEditing();

    // The fixed lists: rows of values in field order, the caption by constant name at the end.
    void FillList(TMemData& table, const QList<QVariantList>& rows);
    // Loads a shipped list once, then captions every row from the constant prefix + ID.
    void LoadReferenceList(TMemData& table, const QString& fileName, const QString& prefix,
                           const QString& captionField);

    void ResumeModulePropertiesViews();
    QString PropertyText(const QString& name) const;
    // The connection manager of the program, when it exists.
    static TConnectionManager* ConnectionManager();

    // The settings files: the user's ".local", the all-users ".local" it is copied from, and ".common".
    QString UserSettingsFile() const;
    QString AllUsersSettingsFile() const;
    QString CommonSettingsFile() const;
    QString AppdataPath() const;
    QString CommonDataPath() const;

    TDataModules m_Modules;
    TModuleRegistryLink* m_RegistryLink = nullptr;
    TModuleStatusLink* m_StatusLink = nullptr;

    bool m_InitPhase = false;
    bool m_OnReadWriteData = false;
    TNameHelper m_Names;
    TCidListFilter m_CidListFilter = clfNone;
    bool m_Cloning = false;
    bool m_Importing = false;
    bool m_CanCalcFields = true;
    bool m_OnDataChange = false;
    QLocale m_FormatSettings;

    bool m_PropertiesViewsSuspended = false;

    // ---- Property rules (TdmMainRules.cpp)
    //
    // Change rules keep each stored parameter and its shown companion consistent (passwords, camera
    // addresses, units, hexadecimal identifiers, the time separator), derive parameters from others
    // and relabel and clear the recipient columns of the event tables. Each family has a guard so a
    // pair never loops; the clearing and quantity rules do nothing in the init phase.
public:
    // The event tables register for recipient labels (given the current ones at once) and clearing.
    void RegisterRecipientTable(TRecipientColumns* table, TRecipientTableKind kind);
    void UnregisterRecipientTable(TRecipientColumns* table);
    // Clear recipient n's marks in the event tables (nothing in the init phase).
    void ClearSmsNumber(const QString& index);
    void ClearEmailAddress(const QString& index);
    void ClearPush(const QString& index);
    // Empties push application slot 1-4 (the password stays) and clears its marks.
    void DeleteAppid(int index);
    static TTimeQuantity OptimizeTimeMeValue(int currentQuantity);
    static TTimeQuantity OptimizeLsTimeMeValue(int currentQuantity);
    // Milliseconds per unit of mdMeasurements and mdLsMeasurements; 1 for an unknown unit.
    int GetRate(int measurement) const;
    int GetRateForLS(int measurement) const;
    // Rules of a quantity group X, X.DISPLAY, X.ME, X.RATE of any table (the inputs' ISEN and OSEN).
    void OnQuantityChange(TMemField& field);
    void OnMeasurementChange(TMemField& field);
    void AttachQuantityRules(TMemData& table, const QString& quantity);
    void OnHexValueChange(TMemField& field);
    void OnTimeValueChange(TMemField& field);
    // The SMS recipients' column labels in the captions now in force.
    void RelabelSmsColumns();
    void SetFormatSettings(const QLocale& locale) { m_FormatSettings = locale; }

private:
    void AttachPropertyRules();
    void mdModulePropertiesNewRecord(TMemData& table);
    void OnEncodedChange(TMemField& field);
    void OnUnitChange(TMemField& field);
    void OnZeroAsEmptyChange(TMemField& field);
    void OnServerChange(TMemField& field);
    void OnProtocolChange(TMemField& field);
    void OnServiceModeChange(TMemField& field);
    void OnTimeZoneChange(TMemField& field);
    void LabelSms(int n);
    void LabelEmail(int n);
    void LabelAppid(int n);
    void LabelChannel(int n);
    void LabelVoiceChannel(int n);
    void SetRecipientLabel(const QString& column, const QString& label, bool followedOnly);
    void ClearRecipientColumn(const QString& column);

    std::vector<std::pair<TRecipientColumns*, TRecipientTableKind>> m_RecipientTables;
    bool m_OnEncrypting = false;
    bool m_OnHexValueChange = false;
    bool m_OnQuantityChange = false;
    bool m_DataChange = false;
    // ---- Module session, editions and module commands (TdmMainSession.cpp)

public:
    // The level of the password check's answer (the data slot's result text); with setLowLevel
    // level 0 without an answer and without a program event.
    void SetAdminPrivileges(bool setLowLevel);
    // Before the main window connects: level 0, no firmware update, the last denial forgotten.
    void DoBeforeConnect();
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
    static void RegisterSessionTexts();
    void DeclareVoiceCaptionTables();
    // IS_PRO_VERSION or IS_WIFI_VERSION, and the lists that depend on it.
    void SetEdition(bool pro);
    void SetVariant(bool wifi);
    // Queues a one-shot command as a silent write; false when no data slot took it.
    bool QueueModuleCommand(const QString& sender, const QString& todo, const QString& progressText = QString());

    QList<TModuleEditionLink*> m_EditionLinks;
    int m_VoiceIndex = 0;
    QString m_VoiceFileName;

    // ---- Configuration archives (TdmMainArchive.cpp)
    //
    // An archive holds the identification file and one ".mds" table text per module table, in a
    // fixed order; the admin permissions as their flag row. A table whose data module does not exist
    // in this program is left out when saving and its entry is passed over when loading.
public:
    // Writes the whole configuration in memory to fileName; an existing file is replaced only when
    // the new archive is complete. True only when the new archive is in place.
    [[nodiscard]] bool SaveCfgToFile(const QString& fileName);
    // Checks the archive and loads its tables. Every entry is read and checked before any table
    // changes: the parameters and the permission flags must be exactly one row. A loaded permission
    // flag row ticks its flags, each adding its row as new; permission rows (an archive of the
    // earlier form) load as they were saved. A loaded table that the next write could not send (two
    // rows of one key) is refused after its rows are in place, and the tables are put back. A damaged
    // archive, a wrong password or a table that does not load or is refused shows LoadCfgFileError
    // and leaves the tables and flags as they were.
    TLoadCfgFromFileResult LoadCfgFromFile(const QString& fileName);
    // The memory table registered for a module table's write stage; nullptr while none is.
    TMemData* RegisteredMemdata(TConfigTable table) const { return m_TableStages[size_t(table)].Memdata; }
    // The admin permissions' data module whose rows are registered for their write stage; nullptr
    // while there is none.
    TdmAdminPermissions* AdminPermissions() const;
    // The number of inputs of the connected module: the connection manager's, or source's when set.
    int ConnectedModuleInputs() const;
    void SetConnectedInputsSource(std::function<int()> source) { m_ConnectedInputs = std::move(source); }
    // What a configuration archive may hold (tests make the limits small).
    void SetInputLimits(const TInputLimits& limits) { m_InputLimits = limits; }
    const TInputLimits& InputLimits() const { return m_InputLimits; }

private:
    static void RegisterArchiveTexts();

    std::function<int()> m_ConnectedInputs;
    TInputLimits m_InputLimits;
};

extern TdmMain* dmMain;
