#include "data/TdmMain.h"

#include "Common/TApplicationManager.h"
#include "Common/TLogger.h"
#include "connection/TConnectionManager.h"
#include "data/LookupListTexts.h"
#include "platform/TDBHelper.h"
#include "platform/TLanguageManager.h"

TdmMain* dmMain = nullptr;

void TdmMain::RegisterTexts()
{
    TMainSettings::RegisterTexts();
    TLanguageManager::Instance().RegisterConstants({
        {"ReadProperties", "A beállítások olvasása volyamatban van, kérem várjon!"},
        {"WriteProperties", "A beállítások írása folyamatban van, kérem várjon!"},
        {"PropertyValueRefused",
         "A(z) %s beállítás értéke nem küldhető el a modulnak, mert tiltott karaktert (sortörést) tartalmaz. "
         "Semmi sem került elküldésre."},
    });
    TLookupLists::RegisterTexts();
    RegisterStageTexts();
    RegisterLookupListTexts();
    TModuleSession::RegisterTexts();
    RegisterArchiveTexts();
}

TdmMain::TdmMain(const TDataModules& modules) : TdmBase("dmMain"), m_Modules(modules)
{
    const QString sender = "DataModuleCreate (" + Name() + ")";
    LogLine(ltDebug, sender, "Create..");
    RegisterTexts();
    m_Settings.SetInitPhase(true);
    m_CanCalcFields = true;
    m_FormatSettings = QLocale::system();
    DeclarePropertyTables();
    AttachSettingRules();
    AttachStageHandlers();

    if (m_Modules.ModuleManager)
        m_Modules.ModuleManager->Init();
    m_Settings.InitLocalization();
    m_Settings.InitSettings();
    m_Settings.InitKandrosEvents();
    m_Lists.InitTimeZones();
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

TConnectionManager* TdmMain::ConnectionManager()
{
    return g_ConnectionManager;
}

// ---------------------------------------------------------------------------------------------
// Init and Localize

void TdmMain::Init(bool initDebugAndStatus)
{
    LogLine(ltDebug, "Init (dmMain)", "Init..");
    {
        TInitPhase phase(*this);
        InitModuleProperties();
        InitRemoteConnectionServers();
        for (TdmBase* module : {m_Modules.Wifi, m_Modules.InEvents, m_Modules.ServiceEvents, m_Modules.AdminPermissions,
                                m_Modules.UevCfg, m_Modules.ImportLog})
            if (module)
                module->Init();
        if (initDebugAndStatus && m_Modules.StatusAndDebug)
            m_Modules.StatusAndDebug->Init();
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
    RelabelSmsColumns();

    for (TdmBase* module : {m_Modules.Wifi, m_Modules.StatusAndDebug, m_Modules.InEvents, m_Modules.ServiceEvents,
                            m_Modules.AdminPermissions, m_Modules.UevCfg, m_Modules.ImportLog, m_Modules.ModuleManager})
        if (module)
            module->Localize();
    for (TdmBase* module : m_DeviceTableModules)
        module->Localize();
    SetSetting("LOCALIZED", true);
}

int TdmMain::GetMemdataRecordCount(TMemData& memdata)
{
    memdata.CheckBrowseMode();
    TControlsDisabled disabled(memdata);
    const TBookmark bookmark = memdata.IsEmpty() ? TBookmark{} : memdata.GetBookmark();
    int count = 0;
    memdata.First();
    while (!memdata.Eof())
    {
        if (memdata.FieldByName(StatusFieldName).AsInteger() < ssDeleted)
            ++count;
        memdata.Next();
    }
    if (!bookmark.IsNull())
        (void)memdata.GotoBookmark(bookmark);
    return count;
}

void TdmMain::InitAppids()
{
    m_Lists.InitAppids();
    const QString tid = m_StatusLink ? m_StatusLink->TID() : QString();
    if (tid.isEmpty() || !mdModuleProperties.Active() || mdModuleProperties.IsEmpty() ||
        tid == PropertyText("DEV:UCFG.MAC"))
        return;
    if (!mdModuleProperties.Editing())
        mdModuleProperties.Edit();
    mdModuleProperties.FieldByName("DEV:UCFG.MAC").SetAsString(tid);
}
