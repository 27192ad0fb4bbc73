/*
 * Builds the main program's module registry and connects it. The constructor registers the
 * module's texts, builds the registry database over the working file together with the reader,
 * editor, connection mapping and cloud pieces that share it, seeds the working file from the
 * shipped one, and refreshes. Connect opens the file, loads the lists, ensures the default cloud
 * and network, turns on scrolling and builds the lookup lists. Disconnect undoes that in reverse,
 * dropping any pending edit. Localize sets column captions in the current language.
 */
#include "data/TdmModuleManager.h"

#include "cloud/TQorNextClient.h"
#include "data/TFieldCaptions.h"
#include "platform/TLanguageManager.h"

// Starts null; nothing in this file assigns it.
TdmModuleManager* dmModuleManager = nullptr;

void TdmModuleManager::RegisterTexts()
{
    TQorNextClient::RegisterTexts(); // the messages the cloud client ends a job with
    // Each entry is a key and the default text that LangText and MessageText return for it.
    TLanguageManager::Instance().RegisterConstants({
        {"ServerType45B0413608", "VORNMON vevő"},
        {"ServerTypeFCBEFB21ED", "Felhő"},
        {"ServerTYpeB42DB1CBCF", "Közvetlen kapcsolat"},
        {"ServerType5CEBAF651F", "QOR.Next"},
        {"Cloud8AB04CAEE1", "Cloud (Morbel2, Quarl4, BINORCOM SIA IP)"},
        {"DefaultNetwork", "Alapértelmezett"},
        {"DatabaseIsLocked", "Adatbázis zárolva."},
        // Why a registry write failed (TRegistryEditor::FailureText), after RegistrySaveFailed.
        {"RegistrySaveFailed", "A mentés sikertelen!"},
        {"RegistryReadOnly", "A modulnyilvántartás fájlja vagy mappája írásvédett."},
        {"RegistryDiskFull", "Nincs elég szabad hely a lemezen a modulnyilvántartás írásához."},
        {"RegistryDamaged", "A modulnyilvántartás fájlja sérült."},
        {"RegistryNotWritten", "A modulnyilvántartás írása nem sikerült."},
        {"QorNextGetDeviceListFailed", "Az eszközlista letöltése sikertelen!"},
        {"QorNextGetDeviceListSuccess", "Az eszközlista letöltése sikeres."},
        {"QorNextGetConnectionParametersFailed", "A kapcsolódáshoz szükséges információk lekérdezése sikertelen!"},
        {"QorNextGetConnectionParametersTimeOut", "A szolgáltatás nem válaszolt időben."},
    });
}

// Members are built in declaration order (registry, availability flag, reader, editor, mapping,
// cloud), so every piece receives references to pieces already constructed; the cloud piece gets a
// callback that reconnects through Refresh.
TdmModuleManager::TdmModuleManager(const QString& workingFileName, const QString& shippedFileName,
                                   const TModuleManagerTiming& timing)
    : TdmBase("dmModuleManager"), m_Registry(workingFileName, "dmModuleManager", "TdmModuleManager"),
      m_Reader(*this, m_Registry, Name()), m_Editor(*this, m_Reader, m_Registry, Name()),
      m_Mapping(*this, m_Reader, m_Editor, m_Registry, Name()),
      m_Cloud(*this, m_Reader, m_Editor, timing, Name(), [this] { Refresh(); })
{
    RegisterTexts();
    // A device list that came during an edit is merged when the edit ends.
    m_Editor.SetAfterEdit([this] { m_Cloud.RunPendingMerge(); });
    // When seeding fails, Connect refuses at once, so the Refresh below leaves every list closed.
    m_DatabaseIsAvailable = m_Registry.SeedWorkingCopy(shippedFileName);
    Refresh();
}

TdmModuleManager::~TdmModuleManager()
{
    // Closes the lists and the file and drops any pending edit before the pieces are destroyed.
    Disconnect();
}

void TdmModuleManager::Localize()
{
    InitServerProtocols();
    InitServerTypes();
    // The column captions of the registry's grids and of the connection page's module lists.
    const TFieldCaption name{"NAME", "ColumnName", "Név"};
    const TFieldCaption comment{"COMMENT", "ColumnComment", "Megjegyzés"};
    FieldCaptions::Apply(cdsServer,
                         {name, comment, {"ADDRESS", "ColumnAddress", "Cím"}, {"PORT", "ColumnPort", "Port"}});
    FieldCaptions::Apply(cdsModule, {name,
                                     comment,
                                     {"ICCID", "ColumnIccid", "ICCID"},
                                     {"PHONE_NUMER", "ColumnPhoneNumber", "Telefonszám"},
                                     {"PHONE_NUMER2", "ColumnPhoneNumber2", "Telefonszám 2"},
                                     {"MAC_IDENTIFIER", "ColumnMac", "MAC"},
                                     {"PROTOCOL", "ColumnProtocol", "Protokoll"},
                                     {"IDENTIFIER.DISPLAY", "ColumnOtherIdentifier", "Egyéb azonosító"}});
    for (TMemData* relays : {&mdVornmon, &mdYux})
        FieldCaptions::Apply(*relays, {name, {"SERVER_TYPE_NAME", "ColumnServerType", "Típus"}});
    for (TMemData* modules : {&mdCloudModule, &mdVornmonModule, &mdYuxModule, &mdUdpModule})
    {
        // The two relay module lists caption SERVER_NAME as a server; the cloud and direct module
        // lists caption it as a service.
        const bool relay = modules == &mdVornmonModule || modules == &mdYuxModule;
        FieldCaptions::Apply(*modules, {name,
                                        {"IDENTIFIER", "ColumnIdentifier", "Azonosító"},
                                        relay ? TFieldCaption{"SERVER_NAME", "ColumnServer", "Szerver"}
                                              : TFieldCaption{"SERVER_NAME", "ColumnService", "Szolgáltatás"}});
    }
}

// ---------------------------------------------------------------------------------------------
// Connection

bool TdmModuleManager::Connect()
{
    if (!m_DatabaseIsAvailable)
        return false;
    if (!m_Registry.Connect(TRegistryRules::MainProgram))
        return false;
    // A failed load disconnects again, so the file is never left open behind closed or partial
    // lists.
    if (!m_Reader.Load())
    {
        Disconnect();
        return false;
    }
    // The defaults are ensured before the lookup lists are built, so those lists include them.
    m_Editor.InitDefaultCloud();
    m_Editor.InitDefaultNetwork();
    m_Reader.SetCanScroll(true);
    m_Reader.InitServerTypes();
    m_Reader.InitModuleLists();
    return true;
}

void TdmModuleManager::Disconnect()
{
    m_Reader.Close();
    m_Editor.Forget(); // a pending edit goes with its list
    m_Registry.Disconnect();
}

void TdmModuleManager::Refresh()
{
    // The current module's UID is read before Disconnect closes the list; after reconnecting, the
    // list returns to it only when it was non-empty and the list reopened.
    QString module;
    if (cdsModule.Active() && !cdsModule.IsEmpty())
        module = cdsModule.FieldByName("UID").AsString();
    Disconnect();
    Connect();
    if (!module.isEmpty() && cdsModule.Active())
        cdsModule.Locate("UID", module);
}
