/*
 * Holds the static description of the main window's pages: the layout groups, the fields with
 * their captions, kinds and bindings, the editors' validators and key filters, the grids and the
 * look-up columns of those grids. Each list is built on the first call to its accessor and then
 * kept in a function-local static, so the Find and Of functions return pointers that stay valid
 * and equal from call to call. Other code relies on that identity, for example by using a field
 * definition's address as a hash key. Table names in the form module.table are resolved by
 * LookupTable, which reads the global data module each time and yields null while that module does
 * not exist. The period checks pick the validator of a channel's sign-of-life period from its
 * protocol.
 */
#include "ui/frame/TMainFields.h"

#include "connection/JobTypes.h"
#include "data/TdmAdminPermissions.h"
#include "data/TdmGsmOperators.h"
#include "data/TdmInEvents.h"
#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "data/TdmModuleManager.h"
#include "data/TdmServiceEvents.h"
#include "data/TdmShemas.h"
#include "data/TdmStatus.h"
#include "data/TdmUevCfg.h"
#include "data/TdmWifi.h"

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

namespace MainFields
{
namespace
{
using K = TFieldKind;
// Short names keep the long field tables below readable; Unbound marks controls that are read and
// written by code rather than by the binder.
constexpr TFieldSource Settings = TFieldSource::Settings;
constexpr TFieldSource Props = TFieldSource::ModuleProperties;
constexpr TFieldSource Unbound = TFieldSource::None;

// Fills the single placeholder of the pattern; for example N("lgM%1", 3) gives "lgM3".
QString N(const char* pattern, int n)
{
    return QString::fromUtf8(pattern).arg(n);
}

QList<TGroupDef> DeclareGroups()
{
    // Each entry gives the group's name, its parent (a page layout or another group) and its
    // caption; lgStaticIP sits inside lgWifi, so a parent need not be a page.
    QList<TGroupDef> groups = {
        {"lgConnectionParameters", "lcConnectionParameters", "Internetes kapcsolódás paraméterei"},
        {"lgInternet", "lcOtherSettings", "Internet"},
        {"lgOtherSettings", "lcOtherSettings", "Egyéb beállítások"},
        {"lgWifi", "lcOtherSettings", "Wi-Fi"},
        {"lgStaticIP", "lgWifi", "Statikus IP"},
        {"lgRemoteMonitoringGSM", "lcChannels", "Távfelügyelet GSM"},
        {"lgSMS", "lcChannels", "SMS"},
        {"lgEmail", "lcChannels", "E-mail"},
        {"lgVolume", "lcAdvancedOptions", "Hangerő"},
        {"lgDtmfToneDurations", "lcAdvancedOptions", "DTMF"},
        {"lcAdvancedOptionsNetwork", "lcAdvancedOptions", "Hálózat"},
        {"lgAdminPermissionsSim", "lcAdminPermissions", "SIM"},
        {"lgAdminPermissionsIdentifiers", "lcAdminPermissions", "Azonosítók"},
        {"lgAdminPermissionsTransmissions", "lcAdminPermissions", "Átvitelek"},
    };
    // Each of the four IP channels gets a group on the channels page plus a details group nested
    // inside it with an empty caption; for n = 2 these are lgM2 and lgM2Details.
    for (int n = 1; n <= 4; ++n)
    {
        groups.append({N("lgM%1", n), "lcChannels", N("IP csatorna %1", n)});
        groups.append({N("lgM%1Details", n), N("lgM%1", n), ""});
    }
    return groups;
}

QList<TFieldDef> DeclareFields()
{
    // The order of this list matters: the window walks Fields() in this order when it builds its
    // list of edit controls.
    QList<TFieldDef> f;
    const auto add = [&f](TFieldDef def) { f.append(std::move(def)); };
    const QString cp = "lgConnectionParameters";

    // Connection page: the fields of each connection mode.
    add({cp, "meAdminPassword", "Admin jelszó", K::Password, Unbound, "", "", "", "", cmUSB});
    // A look-up field stores the key column (UID) of the chosen row under its settings key and
    // shows the list column (NAME).
    add({cp, "dblcYuxModuleName", "Modul név", K::Lookup, Settings, "YUX_MODULE", "dmModuleManager.mdYuxModule", "UID",
         "NAME", cmYUX});
    add({cp, "dblcYuxServer", "YUX szerver", K::Lookup, Settings, "YUX_SERVER", "dmModuleManager.mdYux", "UID", "NAME",
         cmYUX});
    add({cp, "dbmeYuxGroupIdentifier", "Csoportkód", K::Text, Settings, "YUX_GROUP_IDENTIFIER", "", "", "", cmYUX});
    add({cp, "dbmeYUXIdentifier", "Modul azonosító", K::Text, Settings, "YUX_IDENTIFIER", "", "", "", cmYUX});
    add({cp, "dbmeYuxPassword", "Jelszó", K::Password, Settings, "YUX_PASSWORD", "", "", "", cmYUX});
    add({cp, "dblcVORNMonModuleName", "Modul név", K::Lookup, Settings, "VORNMON_MODULE",
         "dmModuleManager.mdVornmonModule", "UID", "NAME", cmVORNMon});
    add({cp, "dblcVornmonServer", "VORNMon", K::Lookup, Settings, "VORNMON_SERVER", "dmModuleManager.mdVornmon", "UID",
         "NAME", cmVORNMon});
    add({cp, "dbmeVORNMonIdentifier", "Modul azonosító", K::Text, Settings, "VORNMON_IDENTIFIER", "", "", "",
         cmVORNMon});
    add({cp, "dbmeVornmonPassword", "Jelszó", K::Password, Settings, "VORNMON_PASSWORD", "", "", "", cmVORNMon});
    add({cp, "dblcVornApiModuleName", "Modul név", K::Lookup, Settings, "VORNAPI_MODULE",
         "dmModuleManager.mdCloudModule", "UID", "NAME", cmVornApi});
    add({cp, "dblcVornApiService", "Cloud", K::Lookup, Settings, "VORNAPI_SERVER", "dmModuleManager.mdCloud", "UID",
         "NAME", cmVornApi});
    add({cp, "dbmeVornApiIdentifier", "Modul azonosító", K::Text, Settings, "VORNAPI_IDENTIFIER", "", "", "",
         cmVornApi});
    add({cp, "dbmeVornapiPassword", "Jelszó", K::Password, Settings, "VORNAPI_PASSWORD", "", "", "", cmVornApi});
    add({cp, "dblcUdpModuleName", "Modul név", K::Lookup, Settings, "UDP_MODULE", "dmModuleManager.mdUdpModule", "UID",
         "NAME", cmUDP});
    add({cp, "dblcUdpServer", "Hálózat", K::Lookup, Settings, "UDP_SERVER", "dmModuleManager.mdUdp", "UID", "NAME",
         cmUDP});
    add({cp, "dbmeUdpModuleIp", "IP-cím", K::Text, Settings, "UDP_MODULE_IP", "", "", "", cmUDP});
    add({cp, "dbmeUdpPassword", "Jelszó", K::Password, Settings, "UDP_PASSWORD", "", "", "", cmUDP});
    // No mode is given, so this check box keeps the default mode member, unlike the mode-specific
    // fields above.
    add({cp, "cbStorePassword", "Jelszó megjegyzése modul mentésekor", K::Check, Unbound});

    // General settings: internet, identifiers and the other settings, Wi-Fi.
    add({"lgInternet", "dbmeSimPin", "SIM PIN", K::Password, Props, "GPRS:APN1.PIN.DISPLAY"});
    add({"lgInternet", "dbmeAPN", "APN", K::Text, Props, "GPRS:APN1.APN"});
    add({"lgInternet", "dbmeApnUser", "APN felhasználó", K::Text, Props, "GPRS:APN1.UN"});
    add({"lgInternet", "dbmeApnPassword", "APN jelszó", K::Password, Props, "GPRS:APN1.PW"});
    add({"lgInternet", "dbcbGprsAon1Iccl", "ICCID zárolás", K::Check, Props, "GPRS:APN1.ICCL"});
    // This look-up stores the NAME column of the chosen server row while showing FRIENDLY_NAME.
    add({"lgOtherSettings", "dblcEnableCloud", "Felhő", K::Lookup, Props, "REM:IPR1.IP.DISPLAY",
         "dmMain.mdRemoteConnectionServers", "NAME", "FRIENDLY_NAME"});
    add({"lgOtherSettings", "dbmeIpcDid", "Eszközazonosító", K::Text, Props, "IPC:CFG.DID.HEX"});
    add({"lgOtherSettings", "dbmeIpcSid", "Csoportkód", K::Text, Props, "IPC:CFG.SID.HEX"});
    add({"lgOtherSettings", "dbmeIpcUC", "Ügyfél azonosító", K::Text, Props, "IPC:CFG.UC"});
    add({"lgOtherSettings", "lblUserCodeForCidRequired", "", K::Label, Unbound});
    add({"lgOtherSettings", "dbmeIpcSiaId", "SIA ügyfélazonosító", K::Text, Props, "IPC:CFG.SIAID"});
    add({"lgOtherSettings", "dbceArmAtim", "Élesítési idő", K::Number, Props, "ARM:CFG.ATIM"});
    add({"lgOtherSettings", "dbceArmAcnt", "Élesítési számláló", K::Number, Props, "ARM:CFG.ACNT"});
    // The arm mode's stored value is the ID column of mdArmModes; the field checks compare that
    // key with the one picked before when asking about input events.
    add({"lgOtherSettings", "dblcArmMode", "Élesítési mód", K::Lookup, Props, "ARM:CFG.MODE", "dmMain.mdArmModes", "ID",
         "CAPTION"});
    // The two time-server boxes are combos with no look-up table; their lists are filled by the
    // field checks rather than by a table.
    add({"lgOtherSettings", "dbccbNtpServer1", "Időszerver 1", K::Combo, Props, "NTP:CFG.H1"});
    add({"lgOtherSettings", "dbccbNtpServer2", "Időszerver 2", K::Combo, Props, "NTP:CFG.H2"});
    // The Wi-Fi access point: the stored row of dmWifi; the SSID list offers the visible networks.
    const auto onTable = [&add](const QString& table, TFieldDef def) {
        // The Unbound source written in each definition below is replaced here, so for these
        // fields the key member names a column of the given table instead of a property.
        def.Source = TFieldSource::Table;
        def.Table = table;
        add(std::move(def));
    };
    const QString ap = "dmWifi.mdAPList";
    // The SSID is stored in the SSID column of mdAPList, while its drop-down list is filled from
    // the visible networks in mdVisibleAPList.
    onTable(ap, {"lgWifi", "dblcSSID", "SSID", K::Combo, Unbound, "SSID", "dmWifi.mdVisibleAPList", "SSID", "SSID"});
    onTable(ap, {"lgWifi", "dbmeWPA", "WPA kulcs", K::Password, Unbound, "WPA.DISPLAY"});
    onTable(ap, {"lgWifi", "dblcIs", "Címzés", K::Lookup, Unbound, "IS", "dmWifi.mdIpSource", "ID", "CAPTION"});
    // The five static-IP fields share one shape and differ only in control, caption and column, so
    // they are added from a table of triples.
    for (const auto& [name, caption, field] :
         {std::tuple<const char*, const char*, const char*>{"dbmeIP", "IP-cím", "IP"},
          {"dbmeGateway", "Átjáró", "GW"},
          {"dbmeNetmask", "Alhálózati maszk", "NM"},
          {"dbmeDns1", "DNS szerver 1", "DNS1"},
          {"dbmeDns2", "DNS szerver 2", "DNS2"}})
        onTable(ap, {"lgStaticIP", name, caption, K::Text, Unbound, field});

    // Channels: the IP channels, the GSM voice channels, SMS and e-mail.
    for (int n = 1; n <= 4; ++n)
    {
        // For n = 2, the name, address, port, protocol, force and period fields go into lgM2, and
        // the protocol, key and encryption fields go into lgM2Details.
        const QString g = N("lgM%1", n);
        const QString d = N("lgM%1Details", n);
        add({g, N("dbmeIpcName%1", n), "Név", K::Text, Props, N("IPC%1:CFG.NAME", n)});
        add({g, N("dbmeIpcIp%1", n), "Cím", K::Text, Props, N("IPC%1:CFG.IP", n)});
        add({g, N("dbceIpcPort%1", n), "Port", K::Number, Props, N("IPC%1:CFG.PORT", n)});
        add({g, N("dblcIpcProto%1", n), "Protokoll", K::Lookup, Props, N("IPC%1:CFG.PROTO", n), "dmMain.mdProtocols",
             "NAME", "NAME"});
        add({g, N("dblcIpc%1Force", n), "Kényszerítés", K::Lookup, Props, N("IPC%1:CFG.FORCE", n), "dmMain.mdYesNo",
             "VALUE", "CAPTION"});
        add({g, N("dbceIpcLfq%1", n), "Életjel periódus", K::Number, Props, N("IPC%1:CFG.LFQ.DISPLAY", n)});
        add({d, N("dbcbbInternetProtokol%1", n), "Internet protokoll", K::Combo, Props, N("IPC%1:CFG.NP", n)});
        add({d, N("dbmeIpc%1crk", n), "Kulcs", K::Password, Props, N("IPC%1:CFG.CRK", n)});
        add({d, N("dbcbSC%1", n), "Titkosítás", K::Check, Props, N("IPC%1:CFG.CS", n)});
    }
    // Two GSM voice channels, each with a name and a delay field; the captions carry the channel
    // number, for example "Név 2".
    for (int n = 1; n <= 2; ++n)
    {
        add({"lgRemoteMonitoringGSM", N("dbmeGsmC%1Name", n), N("Név %1", n), K::Text, Props, N("GSMC%1:CFG.NAME", n)});
        add({"lgRemoteMonitoringGSM", N("dbceGsmC%1TD", n), N("Késleltetés %1", n), K::Number, Props,
             N("GSMC%1:CFG.TD", n)});
    }
    // Ten SMS rows, each consisting of an unbound number label such as "3." followed by a name
    // field and a phone-number field.
    for (int n = 1; n <= 10; ++n)
    {
        add({"lgSMS", N("lblS%1", n), N("%1.", n), K::Label, Unbound});
        add({"lgSMS", N("dbmeSmsName%1", n), "Név", K::Text, Props, N("SMSC%1:CFG.NAME", n)});
        add({"lgSMS", N("dbmeSms%1", n), "Telefonszám", K::Text, Props, N("SMSC%1:CFG.PHNR", n)});
    }
    add({"lgSMS", "dbmeSmsForward", "SMS továbbítás", K::Text, Props, "CALL:FWNR1.PN"});
    for (int n = 1; n <= 4; ++n)
    {
        add({"lgEmail", N("dbmeEmailName%1", n), N("Név %1", n), K::Text, Props, N("EMAIL%1:CFG.NAME", n)});
        add({"lgEmail", N("dbmeEmail%1", n), N("E-mail cím %1", n), K::Text, Props, N("EMAIL%1:CFG.ADDR", n)});
    }

    // Mobile devices and IP cameras.
    for (int n = 1; n <= 4; ++n)
    {
        // Each of the four mobile-device and IP-camera rows is numbered in its caption, because
        // the rows share one layout without per-row groups.
        add({"lcAppids", N("dbmeAppid%1Name", n), N("Név %1", n), K::Text, Props, N("APPID%1:CFG.NAME", n)});
        add({"lcAppids", N("dbmeAppid%1Pwd", n), N("PIN %1", n), K::Password, Props, N("APPID%1:CFG.PW.DISPLAY", n)});
        add({"lcIpCam", N("dbmeCam%1Name", n), N("Név %1", n), K::Text, Props, N("CAM%1:CFG.NAME", n)});
        add({"lcIpCam", N("dbmeCam%1Url", n), N("URL-cím %1", n), K::Text, Props, N("CAM%1:CFG.URL.DISPLAY", n)});
    }

    // Advanced options.
    add({"lcAdvancedOptions", "dblcFactoryresetLock", "Gyári visszaállítás tiltása", K::Lookup, Props, "DEV:UCFG.LOCK",
         "dmMain.mdFactoryResetLockStates", "ID", "CAPTION"});
    // The three limit fields share a validator entry that accepts an empty entry (see
    // DeclareValidators).
    add({"lcAdvancedOptions", "dbceSmsSendLimit", "SMS küldési korlát", K::Number, Props, "GSM:CONF.SLM.DISPLAY"});
    add({"lcAdvancedOptions", "dbceSmsForwardLimit", "SMS továbbítási korlát", K::Number, Props,
         "GSM:CONF.SLMF.DISPLAY"});
    add({"lcAdvancedOptions", "dbceCallLimit", "Hívás korlát", K::Number, Props, "GSM:CONF.OCL.DISPLAY"});
    add({"lcAdvancedOptions", "dbceEvCcfgMax", "Események száma", K::Number, Props, "EV:CCFG.MAX"});
    add({"lgVolume", "dbceMicVolume", "Mikrofon", K::Number, Props, "GVOICE:CFG.NVM"});
    add({"lgVolume", "dbceSpeakerVolume", "Hangszóró", K::Number, Props, "GVOICE:CFG.NVS"});
    add({"lcAdvancedOptionsNetwork", "dblcNetworkSelectionMode", "Hálózat választás", K::Lookup, Props, "MDM1:CFG.NWS",
         "dmMain.mdNetworkSelectionModes", "ID", "CAPTION"});
    add({"lcAdvancedOptionsNetwork", "dbcbChangeGsmNetworkIfDetectedError", "Hálózatváltás hiba esetén", K::Check,
         Props, "MDM1:CFG.NWCE"});
    add({"lcAdvancedOptionsNetwork", "dbcbVolteCall", "VoLTE hívás", K::Check, Props, "MDM1:CFG.VE"});
    add({"lcAdvancedOptionsNetwork", "dblcGsmOperator", "Operátor", K::Lookup, Props, "MDM1:CFG.OPS",
         "dmGsmOperators.mdGsmOperators", "ID", "CAPTION"});

    // Protected settings: one protection flag of dmAdminPermissions each.
    for (const auto& [group, flag, caption] :
         {std::tuple<const char*, const char*, const char*>{"lgAdminPermissionsSim", "PIN1", "SIM PIN módosítás"},
          {"lgAdminPermissionsSim", "APN1", "APN módosítása"},
          {"lgAdminPermissionsSim", "ICCL", "ICCID zárolás és feloldás"},
          {"lgAdminPermissionsIdentifiers", "UC", "Ügyfél azonosító módosítása"},
          {"lgAdminPermissionsIdentifiers", "SIAID", "SIA ügyfélazonosító módosítása"},
          {"lgAdminPermissionsIdentifiers", "SID", "Csoportkód módosítása"},
          {"lgAdminPermissionsIdentifiers", "DID", "Eszközazonosító módosítása"},
          {"lgAdminPermissionsTransmissions", "IPC", "Távfelügyeleti szerverek beállítása"}})
        onTable("dmAdminPermissions.mdAdminPermissionsInterface",
                {group, QString("dbcbProtect") + flag, caption, K::Check, Unbound, flag});

    // Program settings: the debug lines of the log, the status page's identifier QR code.
    add({"lcKandrosSettings", "dbcbLogDebug", "Részletes naplózás", K::Check, Settings, "LOG_DEBUG"});
    // Settings-source fields store the program's own settings rather than module properties.
    add({"lcKandrosSettings", "dbcbStatusTidQrCode", "Azonosító QR-kódja a Státusz oldalon", K::Check, Settings,
         "STATUS_TID_QRCODE"});

    // Module status: the terminal identifier's QR code.
    add({"lcModuleStatus", "imgTID", "", K::Label, Unbound});
    // Controls that are not listed here, or are listed as Unbound, are not bound by the table.
    return f;
}

// Each entry lists its editors, the validator kind, the key filter, the range settings and, for
// Field validators, the FieldValidators check to run.
QList<TValidatorDef> DeclareValidators()
{
    using V = TValidatorKind;
    using F = TKeyFilterKind;
    using C = FieldValidators::TKind;
    // For example, range(0, 255) gives minimum 0, maximum 255 and nullable false; the limits below
    // pass true so that an empty entry is kept.
    const auto range = [](double minimum, double maximum, bool nullable = false) {
        TEditorSettings settings;
        settings.Minimum = minimum;
        settings.Maximum = maximum;
        settings.Nullable = nullable;
        return settings;
    };
    // For example, family("dbceIpcPort%1", 4) gives dbceIpcPort1 to dbceIpcPort4.
    const auto family = [](const char* pattern, int last) {
        QStringList names;
        for (int n = 1; n <= last; ++n)
            names << N(pattern, n);
        return names;
    };
    TEditorSettings did;
    // The tag reaches FieldValidators::Validate as its third argument (through ValidateField),
    // which lets the same HexIdentifier check tell the device and group identifiers apart from the
    // customer code.
    did.Tag = 3;
    TEditorSettings uc;
    uc.Tag = 4;
    // ValidatorOf returns the first entry that lists an editor, so an editor named in two entries
    // gets only the earlier one.
    QList<TValidatorDef> v = {
        // Zero-as-empty limits: an empty entry stays empty.
        {{"dbceSmsForwardLimit", "dbceSmsSendLimit", "dbceCallLimit"},
         V::CurrencyRange,
         F::Number,
         range(0, 999, true)},
        {family("dbceIpcPort%1", 4), V::CurrencyRange, F::Number, range(0, 65535)},
        {{"dbceEvCcfgMax"}, V::CurrencyRange, F::Number, range(0, 9999)},
        {{"dbceArmAtim", "dbceArmAcnt"}, V::CurrencyRange, F::Number, range(0, 255)},
        {{"dbceMicVolume", "dbceSpeakerVolume"}, V::CurrencyRange, F::Number, range(0, 100)},
        {{"dbceGsmC1TD", "dbceGsmC2TD"}, V::CurrencyRange, F::None, range(0, 255)},
        // The channels page gives each period the check of its channel's protocol (PeriodValidator).
        {family("dbceIpcLfq%1", 4), V::YuxLfq, F::Number, range(TfrmBase::LfqMinimum, TfrmBase::Lfq600Maximum)},
        {{"dbmeIpcDid", "dbmeIpcSid"}, V::Field, F::None, did, C::HexIdentifier},
        {{"dbmeIpcUC"}, V::Field, F::None, uc, C::HexIdentifier},
        {{"dbmeIpcSiaId"}, V::Field, F::None, {}, C::SiaId},
        {{"dbmeSimPin"}, V::Field, F::None, {}, C::SimPin},
        {family("dbmeAppid%1Pwd", 4), V::Field, F::None, {}, C::AppidPin},
        {family("dbmeEmail%1", 4), V::Field, F::None, {}, C::EmailAddress},
        {family("dbmeIpc%1crk", 4), V::Field, F::None, {}, C::AesKey},
        {{"dbmeIP", "dbmeGateway", "dbmeNetmask", "dbmeDns1", "dbmeDns2"}, V::Field, F::None, {}, C::IpAddress},
    };
    // The name and address fields get no check, only the apostrophe key filter; MakeValidator
    // returns an empty validator for the None kind.
    QStringList apostrophe = family("dbmeIpcName%1", 4) + family("dbmeSmsName%1", 10) + family("dbmeIpcIp%1", 4) +
                             QStringList{"dbmeGsmC1Name", "dbmeGsmC2Name"} + family("dbmeAppid%1Name", 4) +
                             family("dbmeCam%1Name", 4) + family("dbmeEmailName%1", 4);
    // This entry is appended last, so any editor also listed above would resolve to that earlier
    // entry instead.
    v.append({apostrophe, V::None, F::Apostrophe, {}});
    return v;
}

QList<TGridDef> DeclareGrids()
{
    // Each entry pairs a grid view with the table it shows; every table named here has an entry in
    // LookupTable.
    return {
        {"gtvKandrosEvents", "dmMain.mdKandrosEvents"},
        {"gtvEvents", "dmStatusAndDebug.mdEvents"},
        {"gtvInEvents", "dmInEvents.mdInEvents"},
        {"gtvServiceEvents", "dmServiceEvents.mdServiceEvents"},
        {"gtvShemas", "dmShemas.mdShemas"},
        {"gtvInputs", "dmInputs.mdInputs"},
        {"gtvDebugLog", "dmStatusAndDebug.mdDebugLog"},
        {"gtvVoiceCaptions", "dmMain.mdVoiceCaptions"},
        {"gtvUevCfg", "dmUevCfg.mdUevCfg"},
        // The status page's list of the debug lines the module sends unasked.
        {"gtvModuleEvents", "dmStatusAndDebug.mdDebug"},
    };
}

QList<TGridLookupDef> DeclareGridLookups()
{
    // Each entry gives the view, the grid column, the look-up table and that table's key and
    // caption columns; a grid column can be listed for several views.
    QList<TGridLookupDef> lookups = {
        {"gtvInEvents", "INID", "dmInEvents.mdIns", "ID", "CAPTION"},
        {"gtvInEvents", "CTYPE", "dmInEvents.mdInEventTypes", "ID", "CAPTION"},
        {"gtvServiceEvents", "CTYPE", "dmServiceEvents.mdEventTypes", "ID", "CAPTION"},
        {"gtvServiceEvents", "ETYPE", "dmServiceEvents.mdErrorTypes", "CODE", "CAPTION"},
        {"gtvServiceEvents", "ECM", "dmServiceEvents.mdEcmTypes", "ID", "CAPTION"},
        {"gtvUevCfg", "CTYPE", "dmUevCfg.mdEventTypes", "ID", "CAPTION"},
        {"gtvUevCfg", "ECM", "dmMain.mdEcmTypes", "ID", "CAPTION"},
        {"gtvInputs", "ISEN.ME", "dmMain.mdMeasurements", "ID", "NAME"},
        {"gtvInputs", "OSEN.ME", "dmMain.mdMeasurements", "ID", "NAME"},
    };
    // The columns the three event grids share: relay mode words, camera and voice caption.
    for (const char* view : {"gtvInEvents", "gtvServiceEvents", "gtvUevCfg"})
    {
        // Four shared columns for each of the three event grids add twelve entries, giving 21
        // look-ups in total.
        lookups.append({view, "RP1.DISPLAY", "dmMain.mdRpTypes", "ID", "CAPTION"});
        lookups.append({view, "RP2.DISPLAY", "dmMain.mdRpTypes", "ID", "CAPTION"});
        lookups.append({view, "CAM", "dmInputs.mdIpCam", "INDEX", "CAPTION"});
        lookups.append({view, "VI", "dmMain.mdVoiceCaptions", "NAME", "CAPTION"});
    }
    return lookups;
}
} // namespace

const QList<TGroupDef>& Groups()
{
    // The list is built on the first call and never changed afterwards, which is why the pointers
    // the finders return stay valid.
    static const QList<TGroupDef> groups = DeclareGroups();
    return groups;
}

const QList<TFieldDef>& Fields()
{
    // A field definition's address therefore identifies it for the whole run.
    static const QList<TFieldDef> fields = DeclareFields();
    return fields;
}

const QList<TGridDef>& Grids()
{
    static const QList<TGridDef> grids = DeclareGrids();
    return grids;
}

const QList<TGridLookupDef>& GridLookups()
{
    static const QList<TGridLookupDef> lookups = DeclareGridLookups();
    return lookups;
}

const QList<TValidatorDef>& Validators()
{
    static const QList<TValidatorDef> validators = DeclareValidators();
    return validators;
}

// A linear search by control name that returns the first match, or null when the name is not in
// the table.
const TFieldDef* FindField(const QString& control)
{
    for (const TFieldDef& def : Fields())
        if (def.Control == control)
            return &def;
    return nullptr;
}

// Matches the group's own name, not its parent; the result is null for a page layout name that is
// only ever used as a parent.
const TGroupDef* FindGroup(const QString& name)
{
    for (const TGroupDef& def : Groups())
        if (def.Name == name)
            return &def;
    return nullptr;
}

// The result is null for a view that has no grid entry.
const TGridDef* FindGrid(const QString& view)
{
    for (const TGridDef& def : Grids())
        if (def.View == view)
            return &def;
    return nullptr;
}

const QList<TPeriodCheck>& PeriodChecks()
{
    // The entry with the empty protocol is last on purpose: PeriodCheckOf falls back to the last
    // entry.
    static const QList<TPeriodCheck> checks = {
        {"YUX", TValidatorKind::YuxLfq, TfrmBase::Lfq600Maximum},
        {"SIA IP", TValidatorKind::Lfq86400, TfrmBase::Lfq86400Maximum},
        {QString(), TValidatorKind::Lfq600, TfrmBase::Lfq600Maximum},
    };
    return checks;
}

// Matches the protocol text exactly; for example "SIA IP" gives Lfq86400 with the 86400 maximum,
// "YUX" gives YuxLfq, and any other protocol falls through to Lfq600.
const TPeriodCheck& PeriodCheckOf(const QString& protocol)
{
    const QList<TPeriodCheck>& checks = PeriodChecks();
    for (const TPeriodCheck& check : checks)
        if (check.Protocol == protocol)
            return check;
    // The list is never empty, so back() always names the fallback check.
    return checks.back();
}

// Keeps the key filter and the other settings of the editor's table entry, and narrows the entry
// to this one editor with the protocol's validator and range.
TValidatorDef PeriodValidator(const QString& editor, const TPeriodCheck& check)
{
    TValidatorDef def{};
    // An editor without a table entry starts from a default entry, so it gets no key filter.
    if (const TValidatorDef* period = ValidatorOf(editor))
        def = *period;
    def.Editors = {editor};
    def.Validator = check.Validator;
    def.Settings.Minimum = TfrmBase::LfqMinimum;
    // For example, dbceIpcLfq2 with the SIA IP protocol ends up with editors {dbceIpcLfq2},
    // validator Lfq86400, the LfqMinimum to Lfq86400Maximum range and the Number key filter kept
    // from its entry.
    def.Settings.Maximum = check.Maximum;
    return def;
}

const TValidatorDef* ValidatorOf(const QString& editor)
{
    // The first entry that lists the editor wins; null means the editor has neither a check nor a
    // key filter.
    for (const TValidatorDef& def : Validators())
        if (def.Editors.contains(editor))
            return &def;
    return nullptr;
}

// The columns the drop-down list shows for a connection look-up; controls that are not in the map,
// such as dblcVornApiService, get an empty list.
QStringList ListColumns(const QString& control)
{
    // A module is told apart by its identifier and server, a relay server by its kind.
    static const QStringList modules = {"NAME", "IDENTIFIER", "SERVER_NAME"};
    static const QStringList relays = {"NAME", "SERVER_TYPE_NAME"};
    static const std::map<QString, QStringList> columns = {
        {"dblcYuxModuleName", modules}, {"dblcVORNMonModuleName", modules}, {"dblcVornApiModuleName", modules},
        {"dblcUdpModuleName", modules}, {"dblcYuxServer", relays},          {"dblcVornmonServer", relays},
    };
    const auto it = columns.find(control);
    return it == columns.end() ? QStringList() : it->second;
}

TMemData* LookupTable(const QString& name)
{
    using TResolve = std::function<TMemData*()>;
    // Wraps a pointer-to-member so that the resolver reads dmModuleManager when it is called
    // rather than when the map is built.
    const auto manager = [](TMemData TdmModuleManager::*table) -> TResolve {
        return [table] { return dmModuleManager ? &(dmModuleManager->*table) : nullptr; };
    };
    const auto status = [](TMemData TdmStatusAndDebug::*table) -> TResolve {
        return [table] { return dmStatusAndDebug ? &(dmStatusAndDebug->*table) : nullptr; };
    };
    // The map is built once, but each resolver checks its global module pointer on every call, so
    // a module created or freed later is seen correctly.
    static const std::map<QString, TResolve> tables = {
        {"dmMain.mdKandrosEvents", [] { return dmMain ? &dmMain->mdKandrosEvents : nullptr; }},
        {"dmMain.mdVoiceCaptions", [] { return dmMain ? &dmMain->mdVoiceCaptions : nullptr; }},
        {"dmMain.mdProtocols", [] { return dmMain ? &dmMain->mdProtocols : nullptr; }},
        {"dmMain.mdYesNo", [] { return dmMain ? &dmMain->mdYesNo : nullptr; }},
        {"dmMain.mdRemoteConnectionServers", [] { return dmMain ? &dmMain->mdRemoteConnectionServers : nullptr; }},
        {"dmMain.mdFactoryResetLockStates", [] { return dmMain ? &dmMain->mdFactoryResetLockStates : nullptr; }},
        {"dmMain.mdNetworkSelectionModes", [] { return dmMain ? &dmMain->mdNetworkSelectionModes : nullptr; }},
        {"dmModuleManager.mdYux", manager(&TdmModuleManager::mdYux)},
        {"dmModuleManager.mdYuxModule", manager(&TdmModuleManager::mdYuxModule)},
        {"dmModuleManager.mdVornmon", manager(&TdmModuleManager::mdVornmon)},
        {"dmModuleManager.mdVornmonModule", manager(&TdmModuleManager::mdVornmonModule)},
        {"dmModuleManager.mdCloud", manager(&TdmModuleManager::mdCloud)},
        {"dmModuleManager.mdCloudModule", manager(&TdmModuleManager::mdCloudModule)},
        {"dmModuleManager.mdUdp", manager(&TdmModuleManager::mdUdp)},
        {"dmModuleManager.mdUdpModule", manager(&TdmModuleManager::mdUdpModule)},
        {"dmModuleManager.cdsModule", manager(&TdmModuleManager::cdsModule)},
        {"dmModuleManager.cdsServer", manager(&TdmModuleManager::cdsServer)},
        {"dmStatusAndDebug.mdEvents", status(&TdmStatusAndDebug::mdEvents)},
        {"dmStatusAndDebug.mdModuleStatus2", status(&TdmStatusAndDebug::mdModuleStatus2)},
        {"dmStatusAndDebug.mdDebugLog", status(&TdmStatusAndDebug::mdDebugLog)},
        {"dmStatusAndDebug.mdDebug", status(&TdmStatusAndDebug::mdDebug)},
        {"dmShemas.mdShemas", [] { return dmShemas ? &dmShemas->mdShemas : nullptr; }},
        {"dmInputs.mdInputs", [] { return dmInputs ? &dmInputs->mdInputs : nullptr; }},
        {"dmInputs.mdIpCam", [] { return dmInputs ? &dmInputs->mdIpCam : nullptr; }},
        {"dmMain.mdRpTypes", [] { return dmMain ? &dmMain->mdRpTypes : nullptr; }},
        {"dmMain.mdEcmTypes", [] { return dmMain ? &dmMain->mdEcmTypes : nullptr; }},
        {"dmMain.mdMeasurements", [] { return dmMain ? &dmMain->mdMeasurements : nullptr; }},
        {"dmMain.mdArmModes", [] { return dmMain ? &dmMain->mdArmModes : nullptr; }},
        {"dmInEvents.mdInEvents", [] { return dmInEvents ? &dmInEvents->mdInEvents : nullptr; }},
        {"dmInEvents.mdInEventTypes", [] { return dmInEvents ? &dmInEvents->mdInEventTypes : nullptr; }},
        {"dmInEvents.mdIns", [] { return dmInEvents ? &dmInEvents->mdIns : nullptr; }},
        {"dmServiceEvents.mdServiceEvents",
         [] { return dmServiceEvents ? &dmServiceEvents->mdServiceEvents : nullptr; }},
        {"dmServiceEvents.mdEventTypes", [] { return dmServiceEvents ? &dmServiceEvents->mdEventTypes : nullptr; }},
        {"dmServiceEvents.mdErrorTypes", [] { return dmServiceEvents ? &dmServiceEvents->mdErrorTypes : nullptr; }},
        {"dmServiceEvents.mdEcmTypes", [] { return dmServiceEvents ? &dmServiceEvents->mdEcmTypes : nullptr; }},
        {"dmUevCfg.mdUevCfg", [] { return dmUevCfg ? &dmUevCfg->mdUevCfg : nullptr; }},
        {"dmUevCfg.mdEventTypes", [] { return dmUevCfg ? &dmUevCfg->mdEventTypes : nullptr; }},
        {"dmWifi.mdAPList", [] { return dmWifi ? &dmWifi->mdAPList : nullptr; }},
        {"dmWifi.mdIpSource", [] { return dmWifi ? &dmWifi->mdIpSource : nullptr; }},
        {"dmWifi.mdVisibleAPList", [] { return dmWifi ? &dmWifi->mdVisibleAPList : nullptr; }},
        {"dmAdminPermissions.mdAdminPermissionsInterface",
         [] { return dmAdminPermissions ? &dmAdminPermissions->mdAdminPermissionsInterface : nullptr; }},
        {"dmGsmOperators.mdGsmOperators", [] { return dmGsmOperators ? &dmGsmOperators->mdGsmOperators : nullptr; }},
    };
    const auto it = tables.find(name);
    // An unknown name and a module that does not exist yet both give null, so callers cannot tell
    // the two cases apart.
    return it == tables.end() ? nullptr : it->second();
}

} // namespace MainFields
