/*
 * Implements the central data module's creation and teardown, its Init and Localize passes, and a
 * few queries the window makes across its parts. Creation switches the init phase on before
 * settings, languages and tables are built, and DoAfterCreated switches it off; the destructor
 * switches it on again. Init holds the init phase for its whole pass and reaches the fixed data
 * modules first, the status and debug module only on request, and the registered device-table
 * modules last. The stage-host overrides let the stage machine start property reads and writes and
 * rebuild the tables.
 */
#include "data/TdmMain.h"

#include "Common/TLogger.h"
#include "connection/TConnectionManager.h"
#include "data/LookupListTexts.h"
#include "data/TdmAdminPermissions.h"
#include "platform/TDBHelper.h"

// Starts null; nothing in this file assigns it.
TdmMain* dmMain = nullptr;

void TdmMain::RegisterTexts()
{
    TMainSettings::RegisterTexts();
    TPropertyExchange::RegisterTexts();
    TLookupLists::RegisterTexts();
    TStageMachine::RegisterTexts();
    RegisterLookupListTexts();
    TModuleSession::RegisterTexts();
    TConfigArchive::RegisterTexts();
}

TdmMain::TdmMain(const TDataModules& modules) : TdmBase("dmMain"), m_Modules(modules)
{
    const QString sender = "DataModuleCreate (" + Name() + ")";
    LogLine(ltDebug, sender, "Create..");
    RegisterTexts();
    m_Settings.SetInitPhase(true);

    // The module manager, when given, is initialised before localization and settings.
    if (m_Modules.ModuleManager)
        m_Modules.ModuleManager->Init();
    m_Settings.InitLocalization();
    m_Settings.InitSettings();
    m_Settings.InitKandrosEvents();
    m_Lists.InitTimeZones();
    // Init runs before the settings files are loaded, so the modules are first initialised against
    // the default settings row.
    Init(true);
    m_Settings.LoadSettings();
    m_Settings.LoadConnectionSettings();
    LogLine(ltDebug, sender, "Success.");
}

TdmMain::~TdmMain()
{
    // Nothing is written back while the tables close.
    m_Settings.SetInitPhase(true);
    m_Names.Clear();
}

void TdmMain::DoAfterCreated()
{
    m_Settings.SetInitPhase(false);
}

void TdmMain::SetRegistryLink(TModuleRegistryLink* link)
{
    m_Rules.SetRegistryLink(link);
    m_Exchange.SetRegistryLink(link);
}

// ---------------------------------------------------------------------------------------------
// Init and Localize

void TdmMain::Init(bool initDebugAndStatus)
{
    LogLine(ltDebug, "Init (dmMain)", "Init..");
    {
        // The init phase is held only for this block and ends before the "Done." line.
        TMainSettings::TInitPhase phase(m_Settings);
        m_Properties.InitModuleProperties();
        m_Lists.InitRemoteConnectionServers();
        // Null modules are skipped. The module manager is not in this list, unlike in Localize.
        for (TdmBase* module : {m_Modules.Wifi, m_Modules.InEvents, m_Modules.ServiceEvents, m_Modules.AdminPermissions,
                                m_Modules.UevCfg, m_Modules.ImportLog})
            if (module)
                module->Init();
        if (initDebugAndStatus && m_Modules.StatusAndDebug)
            m_Modules.StatusAndDebug->Init();
        // Device-table modules come last, in the order they added themselves.
        for (TdmBase* module : m_DeviceTableModules)
            module->Init();
    }
    LogLine(ltDebug, "Init (dmMain)", "Done.");
}

void TdmMain::Localize()
{
    LogLine(ltDebug, "Localize (dmMain)", "Localize..");
    m_Settings.Localize();
    m_Lists.Localize();
    m_Session.InitOutputModeCaptions();
    m_Settings.AddConnectionModeEvent();
    m_Recipients.RelabelSmsColumns();

    // Unlike Init, the status and debug module is always localised here, and so is the module
    // manager.
    for (TdmBase* module : {m_Modules.Wifi, m_Modules.StatusAndDebug, m_Modules.InEvents, m_Modules.ServiceEvents,
                            m_Modules.AdminPermissions, m_Modules.UevCfg, m_Modules.ImportLog, m_Modules.ModuleManager})
        if (module)
            module->Localize();
    for (TdmBase* module : m_DeviceTableModules)
        module->Localize();
    m_Settings.SetSetting("LOCALIZED", true);
}

// ---------------------------------------------------------------------------------------------
// What the window asks across the parts

int TdmMain::GetMemdataRecordCount(TMemData& memdata)
{
    memdata.CheckBrowseMode();
    TControlsDisabled disabled(memdata);
    // A bookmark is taken only when there is a row to return to.
    const TBookmark bookmark = memdata.IsEmpty() ? TBookmark{} : memdata.GetBookmark();
    int count = 0;
    memdata.First();
    while (!memdata.Eof())
    {
        // Rows marked deleted or higher are not counted. Example: statuses ssNone, ssNone and
        // ssDeleted give 2.
        if (memdata.FieldByName(StatusFieldName).AsInteger() < ssDeleted)
            ++count;
        memdata.Next();
    }
    if (!bookmark.IsNull())
        (void)memdata.GotoBookmark(bookmark);
    return count;
}

// Preference order: the injected source, then the global connection manager, and 4 when neither
// exists.
int TdmMain::ConnectedModuleInputs() const
{
    if (m_ConnectedInputs)
        return m_ConnectedInputs();
    if (const TConnectionManager* manager = g_ConnectionManager)
        return manager->ConnectedModuleInputs();
    return 4;
}

// Finds the device-table module whose table is the one registered for the admin permissions stage.
// With nothing registered, rows is null, no module's table matches, and the result is nullptr.
TdmAdminPermissions* TdmMain::AdminPermissions() const
{
    TMemData* rows = RegisteredMemdata(TConfigTable::AdminPermissions);
    for (TdmBase* module : m_DeviceTableModules)
        if (auto* permissions = dynamic_cast<TdmAdminPermissions*>(module);
            permissions && rows == &permissions->mdAdminPermissions)
            return permissions;
    return nullptr;
}

void TdmMain::InitAppids()
{
    m_Lists.InitAppids();
    m_Properties.SetModuleIdentifier(m_StatusLink ? m_StatusLink->TID() : QString());
}

// ---------------------------------------------------------------------------------------------
// The property stages of the read/write sequences

void TdmMain::StartReadProperties()
{
    // Tables are reset, without the status module, before the properties are read.
    InitBeforeRead();
    m_Exchange.ReadModuleProperties();
}

void TdmMain::StartWriteProperties()
{
    m_Exchange.WriteModuleProperties();
}

void TdmMain::ReinitTables()
{
    // Rebuilding for the stage machine also leaves the status and debug module untouched.
    Init(false);
}
