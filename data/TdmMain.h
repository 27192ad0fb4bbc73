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
#include "data/lists/TLookupLists.h"
#include "data/session/TModuleSession.h"
#include "data/settings/TMainSettings.h"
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

// What loading a configuration archive gave.
enum TLoadCfgFromFileResult
{
    lrSuccessful,
    lrUnsuccessful,     // missing, unreadable or damaged archive, or a table that does not load
    lrIncorrectVersion, // made for another edition, variant or number of inputs: nothing loaded
    lrUnknownVersion,   // no identification file, but as many inputs as the module: loaded
    lrDifferentVersion  // made by another major version of the program: loaded
};

// The program's central data module. The settings row with its two settings files, the installed
// languages and the program events are TMainSettings'; the lookup lists behind the drop-down lists
// TLookupLists'; the module session with its commands TModuleSession'. It holds the connected
// module's properties ("CFG") with the mirror of what was last read or written, their rules, the
// read/write stage counter and the configuration archive, creates its parts in order, and
// initialises and localises them and the other data modules in a fixed order. Main thread only.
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

    // The texts of every part.
    static void RegisterTexts();

    // The parts.
    TMainSettings& Settings() { return m_Settings; }
    TLookupLists& Lists() { return m_Lists; }
    TModuleSession& Session() { return m_Session; }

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

    // Rows of the table whose STATUS is below 3; the filter and the current row stay as they were.
    int GetMemdataRecordCount(TMemData& memdata);

    bool OnReadWriteData() const { return m_OnReadWriteData; }
    void SetOnReadWriteData(bool value) { m_OnReadWriteData = value; }
    bool InitPhase() const { return m_Settings.InitPhase(); }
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

    // ---- Settings, languages and program events (TMainSettings)

    TMemField& Setting(const QString& name) const { return m_Settings.Setting(name); }
    void SetSetting(const QString& name, const QVariant& value) { m_Settings.SetSetting(name, value); }
    TConnectSettings ConnectSettings() const { return m_Settings.ConnectSettings(); }
    void ClearIniFile() { m_Settings.ClearIniFile(); }
    static int SettingsLanguageId() { return TMainSettings::SettingsLanguageId(); }
    void AddKandrosEvent(const QString& event) { m_Settings.AddKandrosEvent(event); }
    // TMainDataModuleLink: the device link's events, recorded once the texts are localised.
    void AppendKandrosEvent(const QString& event) override { m_Settings.AppendKandrosEvent(event); }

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
    // ---- Lookup lists (TLookupLists)

    void InitMeasurements() { m_Lists.InitMeasurements(); }
    void InitLsMeasurements() { m_Lists.InitLsMeasurements(); }
    void InitRemoteConnectionServers() { m_Lists.InitRemoteConnectionServers(); }
    void InitNetworkSelectionModes() { m_Lists.InitNetworkSelectionModes(); }
    void InitCidList() { m_Lists.InitCidList(); }
    void InitTimeZones() { m_Lists.InitTimeZones(); }
    // The push application slots' list; a module identifier that is known also goes to DEV:UCFG.MAC.
    void InitAppids();
    void SetCidListFilter(TCidListFilter filter) { m_Lists.SetCidListFilter(filter); }
    static constexpr const char* CidListFileName = TLookupLists::CidListFileName;
    static constexpr const char* TimeZoneListFileName = TLookupLists::TimeZoneListFileName;

    // The module's parameters and the values last read or written.
    TMemData mdModuleProperties{"mdModuleProperties"};
    TMemData mdModulePropertiesMirror{"mdModulePropertiesMirror"};

private:
    // Sets the init phase for the life of the object and restores what it was.
    class TInitPhase : public TMainSettings::TInitPhase
    {
    public:
        explicit TInitPhase(TdmMain& owner) : TMainSettings::TInitPhase(owner.m_Settings) {}
    };

    void DeclarePropertyTables();
    void ResumeModulePropertiesViews();
    QString PropertyText(const QString& name) const;
    // The connection manager of the program, when it exists.
    static TConnectionManager* ConnectionManager();

    TDataModules m_Modules;
    TModuleRegistryLink* m_RegistryLink = nullptr;
    TModuleStatusLink* m_StatusLink = nullptr;

    bool m_OnReadWriteData = false;
    TNameHelper m_Names;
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
    int GetRate(int measurement) const { return m_Lists.GetRate(measurement); }
    int GetRateForLS(int measurement) const { return m_Lists.GetRateForLS(measurement); }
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
    void AttachSettingRules();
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
    // ---- Module session, editions and module commands (TModuleSession)

public:
    // TMainDataModuleLink.
    void InitUID() override { m_Session.InitUID(); }
    void SetAdminPrivileges() override { m_Session.SetAdminPrivileges(false); }
    void SetProVersion() override { m_Session.SetProVersion(); }
    void SetStandardVersion() override { m_Session.SetStandardVersion(); }
    void SetWifiVersion() override { m_Session.SetWifiVersion(); }
    void SetModemVersion() override { m_Session.SetModemVersion(); }

    void SetAdminPrivileges(bool setLowLevel) { m_Session.SetAdminPrivileges(setLowLevel); }
    void DoBeforeConnect() { m_Session.DoBeforeConnect(); }
    void AddEditionLink(TModuleEditionLink* link) { m_Session.AddEditionLink(link); }
    void RemoveEditionLink(TModuleEditionLink* link) { m_Session.RemoveEditionLink(link); }
    void RestartModule() { m_Session.RestartModule(); }
    void FactoryResestModule() { m_Session.FactoryResestModule(); }
    void SyncTime(const QString& value) { m_Session.SyncTime(value); }
    void SendTestMessage() { m_Session.SendTestMessage(); }
    void StopAlarm() { m_Session.StopAlarm(); }
    void SetATLog(int modemIndex, bool activation) { m_Session.SetATLog(modemIndex, activation); }
    void FirmwareUpload(const QString& firmware) { m_Session.FirmwareUpload(firmware); }
    void VoiceUpload(int voiceIndex, const QString& fileName) { m_Session.VoiceUpload(voiceIndex, fileName); }
    void VoiceUploadSucces() { m_Session.VoiceUploadSucces(); }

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

    // The parts, each made with the parts it builds on.
    TMainSettings m_Settings{Name()};
    TLookupLists m_Lists{Name(), mdModuleProperties};
    TModuleSession m_Session{m_Settings, m_Lists, [this] { Init(true); }};

public:
    // The parts' tables, as the window binds them.
    TMemData& mdSettings = m_Settings.mdSettings;
    TMemData& mdLanguages = m_Settings.mdLanguages;
    TMemData& mdKandrosEvents = m_Settings.mdKandrosEvents;
    TMemData& mdVoiceCaptions = m_Session.mdVoiceCaptions;
    TMemData& mdRpTypes = m_Lists.mdRpTypes;
    TMemData& mdMeasurements = m_Lists.mdMeasurements;
    TMemData& mdLsMeasurements = m_Lists.mdLsMeasurements;
    TMemData& mdProtocols = m_Lists.mdProtocols;
    TMemData& mdAckMode = m_Lists.mdAckMode;
    TMemData& mdIncomingCallMode = m_Lists.mdIncomingCallMode;
    TMemData& mdDateFormat = m_Lists.mdDateFormat;
    TMemData& mdTabTypes = m_Lists.mdTabTypes;
    TMemData& mdTimeType = m_Lists.mdTimeType;
    TMemData& mdYesNo = m_Lists.mdYesNo;
    TMemData& mdFactoryResetLockStates = m_Lists.mdFactoryResetLockStates;
    TMemData& mdUnknownIcomingCall = m_Lists.mdUnknownIcomingCall;
    TMemData& mdEcmTypes = m_Lists.mdEcmTypes;
    TMemData& mdGsmMode = m_Lists.mdGsmMode;
    TMemData& mdConnectionModes = m_Lists.mdConnectionModes;
    TMemData& mdArmModes = m_Lists.mdArmModes;
    TMemData& mdRemoteConnectionServers = m_Lists.mdRemoteConnectionServers;
    TMemData& mdAppids = m_Lists.mdAppids;
    TMemData& mdNetworkSelectionModes = m_Lists.mdNetworkSelectionModes;
    TMemData& mdCidList = m_Lists.mdCidList;
    TMemData& mdTimeZones = m_Lists.mdTimeZones;
};

extern TdmMain* dmMain;
