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
#include "data/archive/TConfigArchive.h"
#include "data/lists/TLookupLists.h"
#include "data/properties/TPropertyExchange.h"
#include "data/properties/TPropertyRules.h"
#include "data/properties/TPropertyTable.h"
#include "data/properties/TRecipientLabels.h"
#include "data/session/TModuleSession.h"
#include "data/settings/TMainSettings.h"
#include "data/stages/TStageMachine.h"
#include "platform/TInputLimits.h"
#include "platform/TMemData.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

class TdmAdminPermissions;

// The program's central data module. It holds, through its parts, the settings row with its two
// settings files, the installed languages and the program events (TMainSettings), the connected
// module's properties with the mirror of what was last read or written (TPropertyTable), their
// rules (TPropertyRules, TRecipientLabels) and exchange with the module (TPropertyExchange), the
// read/write stage machine (TStageMachine), the lookup lists behind the drop-down lists
// (TLookupLists), the configuration archive (TConfigArchive) and the module session with its
// commands (TModuleSession). Itself it creates the parts in order, initialises and localises them
// and the other data modules in a fixed order, and gives the window one face for all of them.
// Main thread only.
//
// While the module is created, reinitialised or loads an archive it is in its init phase: the
// settings handlers write nothing then, so what start-up reads is never written back.
class TdmMain : public TdmBase, public TMainDataModuleLink, private TStageHost
{
public:
    // Creation: the settings row with its defaults, the languages, the program-event table, the
    // time zones, Init with the status module, then the settings files. modules: the other data
    // modules that exist (the registry first, at creation).
    explicit TdmMain(const TDataModules& modules = {});
    ~TdmMain() override;

    // The texts of every part.
    static void RegisterTexts();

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

    // The settings part, whose init phase the archive holds while it loads.
    TMainSettings& Settings() { return m_Settings; }

    bool InitPhase() const { return m_Settings.InitPhase(); }
    TNameHelper& Names() { return m_Names; }
    bool Cloning() const { return m_Cloning; }
    bool Importing() const { return m_Importing; }
    // Held while tables are loaded from their text form (a configuration archive, a ".mds" file):
    // field handlers that derive one column from another stay quiet, the file carries both.
    void SetImporting(bool importing) { m_Importing = importing; }
    bool CanCalcFields() const { return m_CanCalcFields; }

    // The registry and the status module, when they exist; without them the server identifier of
    // a module's remote parameters stays empty and the module's identifier is unknown.
    void SetRegistryLink(TModuleRegistryLink* link);
    void SetStatusLink(TModuleStatusLink* link) { m_StatusLink = link; }
    const TModuleStatusLink* StatusLink() const { return m_StatusLink; }
    void SetModemFotaLink(TModemFotaLink* link) { m_Stages.SetModemFotaLink(link); }
    void SetEventFollowLink(TEventFollowLink* link) { m_Stages.SetEventFollowLink(link); }

    // The device-table data modules made after this one (schemes, inputs ...): reinitialised at
    // every Init after the others, localised at every Localize. A module removes itself when it goes.
    void AddDeviceTableModule(TdmBase* module) { m_DeviceTableModules.push_back(module); }
    void RemoveDeviceTableModule(TdmBase* module) { std::erase(m_DeviceTableModules, module); }
    const std::vector<TdmBase*>& DeviceTableModules() const { return m_DeviceTableModules; }
    // The admin permissions' data module whose rows are registered for their write stage; nullptr
    // while there is none.
    TdmAdminPermissions* AdminPermissions() const;
    // The number of inputs of the connected module: the connection manager's, or source's when set.
    int ConnectedModuleInputs() const;
    void SetConnectedInputsSource(std::function<int()> source) { m_ConnectedInputs = std::move(source); }

    // ---- Settings, languages and program events (TMainSettings)

    TMemField& Setting(const QString& name) const { return m_Settings.Setting(name); }
    void SetSetting(const QString& name, const QVariant& value) { m_Settings.SetSetting(name, value); }
    TConnectSettings ConnectSettings() const { return m_Settings.ConnectSettings(); }
    void ClearIniFile() { m_Settings.ClearIniFile(); }
    static int SettingsLanguageId() { return TMainSettings::SettingsLanguageId(); }
    void AddKandrosEvent(const QString& event) { m_Settings.AddKandrosEvent(event); }
    // TMainDataModuleLink: the device link's events, recorded once the texts are localised.
    void AppendKandrosEvent(const QString& event) override { m_Settings.AppendKandrosEvent(event); }
    void AppendConnectionModeEvent(TConnectionMode mode) override { m_Settings.AppendConnectionModeEvent(mode); }

    // ---- Lookup lists (TLookupLists)

    void InitMeasurements() { m_Lists.InitMeasurements(); }
    void InitLsMeasurements() { m_Lists.InitLsMeasurements(); }
    void InitRemoteConnectionServers() { m_Lists.InitRemoteConnectionServers(); }
    void InitNetworkSelectionModes() { m_Lists.InitNetworkSelectionModes(); }
    void InitCidList() { m_Lists.InitCidList(); }
    void NeedCidList() { m_Lists.NeedCidList(); }
    void InitTimeZones() { m_Lists.InitTimeZones(); }
    // The push application slots' list; a module identifier that is known also goes to DEV:UCFG.MAC.
    void InitAppids();
    void SetCidListFilter(TCidListFilter filter) { m_Lists.SetCidListFilter(filter); }
    int GetRate(int measurement) const { return m_Lists.GetRate(measurement); }
    static constexpr const char* CidListFileName = TLookupLists::CidListFileName;
    static constexpr const char* TimeZoneListFileName = TLookupLists::TimeZoneListFileName;

    // ---- Module properties (TPropertyTable, TPropertyExchange)

    void InitModuleProperties() { m_Properties.InitModuleProperties(); }
    void CopyModulePropertiesToMirror() { m_Properties.CopyModulePropertiesToMirror(); }
    [[nodiscard]] bool BuildModulePropertiesCommand(QString& todo, QString& refusedField, QString& reason)
    {
        return m_Properties.BuildModulePropertiesCommand(todo, refusedField, reason);
    }
    void ReadModuleProperties() { m_Exchange.ReadModuleProperties(); }
    void WriteModuleProperties() { m_Exchange.WriteModuleProperties(); }

    // ---- Property rules and recipient columns (TPropertyRules, TRecipientLabels)

    bool OnReadWriteData() const { return m_Rules.OnReadWriteData(); }
    void SetOnReadWriteData(bool value) { m_Rules.SetOnReadWriteData(value); }
    const QLocale& FormatSettings() const { return m_Rules.FormatSettings(); }
    void SetFormatSettings(const QLocale& locale) { m_Rules.SetFormatSettings(locale); }
    static TTimeQuantity OptimizeTimeMeValue(int quantity) { return TPropertyRules::OptimizeTimeMeValue(quantity); }
    static TTimeQuantity OptimizeLsTimeMeValue(int quantity) { return TPropertyRules::OptimizeLsTimeMeValue(quantity); }
    void AttachQuantityRules(TMemData& table, const QString& quantity) { m_Rules.AttachQuantityRules(table, quantity); }
    void RegisterRecipientTable(TRecipientColumns* table, TRecipientTableKind kind)
    {
        m_Recipients.RegisterRecipientTable(table, kind);
    }
    void UnregisterRecipientTable(TRecipientColumns* table) { m_Recipients.UnregisterRecipientTable(table); }
    void RelabelSmsColumns() { m_Recipients.RelabelSmsColumns(); }
    void ClearSmsNumber(const QString& index) { m_Recipients.ClearSmsNumber(index); }
    void DeleteAppid(int index) { m_Recipients.DeleteAppid(index); }

    // ---- Read/write stages and the table writer (TStageMachine)

    using TTableStage = ::TTableStage;
    void StepOperationStatusCallback() { m_Stages.StepOperationStatusCallback(); }
    void ResetReadWriteOperationStatus() { m_Stages.ResetReadWriteOperationStatus(); }
    void ResetOperationStatusCallback() { m_Stages.ResetOperationStatusCallback(); }
    void SuccessReadOperationStatusCallback() { m_Stages.SuccessReadOperationStatusCallback(); }
    void WriteMemdata(const QString& table, const QString& keyField, const QString& progressbarText, TMemData& memdata,
                      const TCallbackProcedure& callbackProcedure,
                      const TCallbackProcedure& callbackProcedureCaseOfFailure, TWriteMode writeMode)
    {
        m_Stages.WriteMemdata(table, keyField, progressbarText, memdata, callbackProcedure,
                              callbackProcedureCaseOfFailure, writeMode);
    }
    bool RunReadWriteStage() { return m_Stages.RunReadWriteStage(); }
    void RegisterTableStage(TConfigTable table, const TTableStage& stage) { m_Stages.RegisterTableStage(table, stage); }
    TMemData* RegisteredMemdata(TConfigTable table) const { return m_Stages.RegisteredMemdata(table); }
    void ReadMemdata(const QString& table, TMemData& memdata, const QStringList& fieldNames,
                     const QString& progressbarText)
    {
        m_Stages.ReadMemdata(table, memdata, fieldNames, progressbarText);
    }
    bool QueueStageJob(TJob job, const QString& sender) { return m_Stages.QueueStageJob(std::move(job), sender); }
    quint64 StageSequence() const { return m_Stages.StageSequence(); }
    [[nodiscard]] bool WriteProgress(int jobPosition, int& position, int& max) const
    {
        return m_Stages.WriteProgress(jobPosition, position, max);
    }

    // ---- Configuration archives (TConfigArchive)

    [[nodiscard]] bool SaveCfgToFile(const QString& fileName) { return m_Archive.SaveCfgToFile(fileName); }
    TLoadCfgFromFileResult LoadCfgFromFile(const QString& fileName) { return m_Archive.LoadCfgFromFile(fileName); }
    void SetInputLimits(const TInputLimits& limits) { m_Archive.SetInputLimits(limits); }
    const TInputLimits& InputLimits() const { return m_Archive.InputLimits(); }

    // ---- Module session, editions and module commands (TModuleSession)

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

private:
    // TStageHost.
    void StartReadProperties() override;
    void StartWriteProperties() override;
    void ReinitTables() override;

    TDataModules m_Modules;
    TModuleStatusLink* m_StatusLink = nullptr;
    std::vector<TdmBase*> m_DeviceTableModules;
    std::function<int()> m_ConnectedInputs;
    TNameHelper m_Names;
    bool m_Cloning = false;
    bool m_Importing = false;
    bool m_CanCalcFields = true;

    // The parts, each made with the parts it builds on.
    TMainSettings m_Settings{Name()};
    TPropertyTable m_Properties{m_Settings};
    TLookupLists m_Lists{Name(), m_Properties.mdModuleProperties};
    TRecipientLabels m_Recipients{m_Settings, m_Properties};
    TPropertyRules m_Rules{m_Settings, m_Properties, m_Lists, m_Recipients};
    TStageMachine m_Stages{m_Settings, m_Properties, *this};
    TPropertyExchange m_Exchange{m_Settings, m_Properties, m_Rules, m_Lists, m_Stages};
    TModuleSession m_Session{m_Settings, m_Lists, [this] { Init(true); }};
    TConfigArchive m_Archive{*this};

public:
    // The parts' tables, as the window binds them.
    TMemData& mdSettings = m_Settings.mdSettings;
    TMemData& mdLanguages = m_Settings.mdLanguages;
    TMemData& mdKandrosEvents = m_Settings.mdKandrosEvents;
    TMemData& mdModuleProperties = m_Properties.mdModuleProperties;
    TMemData& mdModulePropertiesMirror = m_Properties.mdModulePropertiesMirror;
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
