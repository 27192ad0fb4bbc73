/*
 * Builds the in-memory pick lists that a module's settings pages offer, such as units, modes,
 * protocols, event types, CID codes and time zones. The constructor declares each table's fields
 * once. Localize then refills the tables with captions in the language now in force, and it runs
 * again whenever the texts must change. Some lists depend on the module's property row or on the
 * connected module's number of inputs. The CID list and the time-zone list come from binary files
 * in the common data folder, and only their captions are refreshed later. The CID list is loaded
 * on first need and is shown through a filter that SetCidListFilter selects.
 */
#include "data/lists/TLookupLists.h"

#include "Common/TApplicationManager.h"
#include "Common/TLogger.h"
#include "connection/TConnectionManager.h"
#include "platform/TLanguageManager.h"

#include <QFileInfo>

namespace
{
QString NoneCaption()
{
    // Caption of the row with an empty identifier that heads the relay-type and ECM-type lists, so
    // that choosing it clears the setting.
    return "(" + LangText("None") + ")";
}

// The time-zone fields after ID and NAME, as the operating system's time-zone records hold them.
const char* const TimeZoneNumbers[] = {"STD_BIAS", "STD_MONTH", "STD_DAY_OF_WEEK", "STD_DAY", "STD_HOUR", "STD_MIN",
                                       "DLT_BIAS", "DLT_MONTH", "DLT_DAY_OF_WEEK", "DLT_DAY", "DLT_HOUR", "DLT_MIN"};

// The rate of a unit of a unit list; 1 when the list has no such unit.
int RateOf(const TMemData& units, int measurement)
{
    // Every way of not finding the unit gives 1: a closed list, a missing ID or RATE field, an
    // unknown identifier or a rate that rounds to 0. A caller can therefore multiply or divide by
    // the result without a zero check.
    if (!units.Active())
        return 1;
    const TMemField* id = units.FindField("ID");
    const TMemField* rate = units.FindField("RATE");
    if (!id || !rate)
        return 1;
    for (int row = 0; row < units.RecordCount(); ++row)
        if (units.ViewValue(row, id->Index()).toInt() == measurement)
        {
            // RATE is stored as a float, so it is rounded; for example, identifier 3 in the plain
            // unit list gives 60000.
            const int value = qRound(units.ViewValue(row, rate->Index()).toDouble());
            return value == 0 ? 1 : value;
        }
    return 1;
}
} // namespace

// Registers the built-in texts for the keys that the Init methods pass to LangText. Localize needs
// them in place, since a missing key makes LangText fail where no fallback exists.
void TLookupLists::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"Monostable", "Monostabil"},
        {"BistableOn", "Bistabil be"},
        {"BistableOff", "Bistabil ki"},
        {"Switch", "Állapotváltás"},
        {"PulseSeq", "Impulzus sorozat"},
        {"Millisecond", "ezredmásodperc"},
        {"Second", "másodperc"},
        {"Minute", "perc"},
        {"Hour", "óra"},
        {"AckMode0", "Nincs"},
        {"AckMode1", "Hívás megszakítás nyugtáz"},
        {"AckMode2", "Nyugta"},
        {"AckMode3", "*= Nyugta, #=leállítás"},
        {"IncomingCallMode0", "Hívás fogadás"},
        {"IncomingCallMode1", "Hívás fogadás, jelszó elhagyható"},
        {"IncomingCallMode2", "Hívás elutasítás"},
        {"DateFormat1", "YYYY.MM.DD. hh:mm:ss"},
        {"DateFormat2", "DD/MM/YYYY hh:mm:ss"},
        {"AlarmEvent", "Riasztó"},
        {"InputEvent", "Bemenet"},
        {"ServiceEvent", "Szerviz esemény"},
        {"UevCfgEvent", "SMS parancs"},
        {"UTC", "UTC"},
        {"Local", "Helyi"},
        {"No", "Nem"},
        {"Yes", "Igen"},
        {"FactoryResetLocked", "Tiltott"},
        {"FactoryResetEnabled", "Engedélyezett"},
        {"RejectingCall", "Hívás elutasítás"},
        {"ReceiveCAll", "Hívás beemelés"},
        {"ArmOnly", "Csak élesítés"},
        {"DisArmOnly", "Csak hatástalanítás"},
        {"ArmOrDisArm", "Élesítés/Hatástalanítás"},
        {"BlockOnlineMode", "Tiltás"},
        {"EnableOnlineMode", "Engedélyezés"},
        {"ConnectionModeYUX", "YUX-QOR (Centrál szerver)"},
        {"ConnectionModeVORNMon", "VORNMon / QOR.Next"},
        {"ConnectionModeVornApi", "Felhő"},
        {"ConnectionModeUDP", "Direkt IP"},
        {"ArmMode0", "mindig éles"},
        {"ArmMode1K4", "4: kapcsolóval (Z4, vagy Z6 aktív: éles, inaktív: kikapcsol)"},
        {"ArmMode1K6", "6:4:kapcsolóval (Z4, vagy Z6 aktív: éles, inaktív: kikapcsol)"},
        {"ArmMode2K4", "4:egyféle impulzussal (Z4, vagy Z6 impulzus: élesít/kikapcsol)"},
        {"ArmMode2K6", "6:egyféle impulzussal (Z4, vagy Z6 impulzus: élesít/kikapcsol)"},
        {"ArmMode3K4", "4:kétféle impulzussal (Z3, vagy Z5 impulzus: élesít; Z4, vagy Z6 impulzus: kikapcsol)"},
        {"ArmMode3K6", "6:kétféle impulzussal (Z3, vagy Z5 impulzus: élesít; Z4, vagy Z6 impulzus: kikapcsol)"},
        {"ArmMode4", "csak telefonos mód"},
        {"ArmModeDescription0", "ArmModeDescription0"},
        {"ArmModeDescription1K4", "ArmModeDescription1K4"},
        {"ArmModeDescription1K6", "ArmModeDescription1K6"},
        {"ArmModeDescription2K4", "ArmModeDescription2K4"},
        {"ArmModeDescription2K6", "ArmModeDescription2K6"},
        {"ArmModeDescription3K4", "ArmModeDescription3K4"},
        {"ArmModeDescription3K6", "ArmModeDescription3K6"},
        {"ArmModeDescription4", "ArmModeDescription4"},
        {"M1", "M1"},
        {"M2", "M2"},
        {"M3", "M3"},
        {"M4", "M4"},
        {"APPID1", "P1"},
        {"APPID2", "P2"},
        {"APPID3", "P3"},
        {"APPID4", "P4"},
        {"Automatic", "Automatikus"},
        {"OnlyGPRS", "Csak 2G (GPRS)"},
        {"Only3G", "Csak 3G"},
        {"Only4G", "Csak LTE"},
    });
}

// The tables only get their fields here and hold no rows until Localize or an Init method fills
// them.
TLookupLists::TLookupLists(QString moduleName, const TMemData& properties)
    : m_ModuleName(std::move(moduleName)), m_Properties(properties)
{
    DeclareTables();
}

// Gives an empty string while the property row is closed or has no record, so the lists built from
// properties fall back to their default captions and modes.
QString TLookupLists::PropertyText(const QString& name) const
{
    if (!m_Properties.Active() || m_Properties.IsEmpty())
        return QString();
    return m_Properties.FieldByName(name).AsString();
}

// Rebuilds every list from scratch. The CID list is refreshed only when something has already
// asked for it, so the file is not read merely because the language changed.
void TLookupLists::Localize()
{
    InitProtocols();
    InitMeasurements();
    InitLsMeasurements();
    InitRpTypes();
    InitTabTypes();
    InitYesNo();
    InitConnectionModes();
    InitGsmMode();
    InitAckMode();
    InitIncomingCallMode();
    InitArmModes();
    InitTimeType();
    InitTimeZones();
    InitEcmTypes();
    InitUnknownIcomingCall();
    InitNetworkSelectionModes();
    if (m_CidListLoaded)
        InitCidList();
    InitFactoryResetLockStates();
    InitDateFormat();
    InitRemoteConnectionServers();
}

// For example, GetRate(2) gives 1000, since seconds are counted in milliseconds; GetRateForLS(4)
// gives 3600000.
int TLookupLists::GetRate(int measurement) const
{
    return RateOf(mdMeasurements, measurement);
}

int TLookupLists::GetRateForLS(int measurement) const
{
    return RateOf(mdLsMeasurements, measurement);
}

// FillList sets values by field position, so each table's field order here must match the order of
// values in its Init method. In mdTimeType and mdGsmMode the caption field comes first for that
// reason.
void TLookupLists::DeclareTables()
{
    constexpr TFieldType Int = TFieldType::Integer;
    constexpr TFieldType Text = TFieldType::String;
    mdRpTypes.AddField("ID", Text, 10);
    mdRpTypes.AddField("CAPTION", Text, 25);
    for (TMemData* units : {&mdMeasurements, &mdLsMeasurements})
    {
        units->AddField("ID", Int);
        units->AddField("RATE", TFieldType::Float);
        units->AddField("NAME", Text, 50);
    }
    // Only the plain unit list gets a sort order; the LS unit list keeps the order in which its
    // rows are added.
    mdMeasurements.SetSortFields({{"RATE", false}});
    mdProtocols.AddField("NAME", Text, 10);
    for (TMemData* list : {&mdAckMode, &mdIncomingCallMode, &mdConnectionModes, &mdNetworkSelectionModes})
    {
        list->AddField("ID", Int);
        list->AddField("CAPTION", Text, 50);
    }
    mdDateFormat.AddField("KEY", Text, 25);
    mdDateFormat.AddField("CAPTION", Text, 25);
    mdTabTypes.AddField("ID", Text, 5);
    mdTabTypes.AddField("CAPTION", Text, 20);
    mdTimeType.AddField("CAPTION", Text, 10);
    mdTimeType.AddField("VALUE", Text, 5);
    mdYesNo.AddField("VALUE", Int);
    mdYesNo.AddField("CAPTION", Text, 10);
    mdFactoryResetLockStates.AddField("ID", Text, 10);
    mdFactoryResetLockStates.AddField("CAPTION", Text, 25);
    mdUnknownIcomingCall.AddField("VALUE", Int);
    mdUnknownIcomingCall.AddField("CAPTION", Text, 50);
    mdEcmTypes.AddField("ID", Text, 5);
    mdEcmTypes.AddField("CAPTION", Text, 50);
    mdGsmMode.AddField("CAPTION", Text, 20);
    mdGsmMode.AddField("ID", Text, 5);
    mdArmModes.AddField("ID", Int);
    mdArmModes.AddField("CAPTION", Text, 35);
    mdArmModes.AddField("DESCRIPTION", Text, 120);
    mdRemoteConnectionServers.AddField("NAME", Text, 5);
    mdRemoteConnectionServers.AddField("FRIENDLY_NAME", Text, 50);
    mdAppids.AddField("ID", Text, 5);
    mdAppids.AddField("CAPTION", Text, 50);

    mdCidList.AddField("ID", Text, 4);
    mdCidList.AddField("CODE", Text, 3);
    mdCidList.AddField("CAPTION", Text, 50);
    mdCidList.AddField("TYPE", Text, 1);
    // The filter reads m_CidListFilter each time a record is checked. Changing that member alone
    // does not refilter the table, which is why SetCidListFilter switches filtering off and on.
    // New-event rows have TYPE "1" and recovery rows have TYPE "3"; with clfNone every row shows.
    mdCidList.OnFilterRecord = [this](TMemData& table) {
        switch (m_CidListFilter)
        {
        case clfNewEvent:
            return table.FieldByName("TYPE").AsString() == QLatin1String("1");
        case clfRecovery:
            return table.FieldByName("TYPE").AsString() == QLatin1String("3");
        case clfNone:
            break;
        }
        return true;
    };

    // The time-zone list gets ID, NAME and then the twelve numeric fields in TimeZoneNumbers
    // order, so its file's records must have the same layout.
    mdTimeZones.AddField("ID", Int);
    mdTimeZones.AddField("NAME", Text, 100);
    for (const char* name : TimeZoneNumbers)
        mdTimeZones.AddField(name, Int);
    mdTimeZones.SetSortFields({{"STD_BIAS", true}});
}

// Close followed by Open drops the old rows, so each call replaces the list's contents. Surplus
// values in a row are ignored, and fields without a value stay unset. The list is left on its
// first row.
void TLookupLists::FillList(TMemData& table, const QList<QVariantList>& rows)
{
    // Keeps the controls bound to the table from following every row while it is rebuilt.
    TControlsDisabled disabled(table);
    table.Close();
    table.Open();
    for (const QVariantList& row : rows)
    {
        table.Append();
        for (int i = 0; i < row.size() && i < table.FieldCount(); ++i)
            table.Field(i).SetValue(row[i]);
        table.Post();
    }
    table.First();
}

void TLookupLists::InitRpTypes()
{
    FillList(mdRpTypes, {{QString(), NoneCaption()},
                         {"mono", LangText("Monostable")},
                         {"on", LangText("BistableOn")},
                         {"off", LangText("BistableOff")},
                         {"switch", LangText("Switch")},
                         {"pulse", LangText("PulseSeq")}});
}

void TLookupLists::InitMeasurements()
{
    FillList(mdMeasurements,
             {{1, 1.0, LangText("Millisecond")}, {2, 1000.0, LangText("Second")}, {3, 60000.0, LangText("Minute")}});
}

void TLookupLists::InitLsMeasurements()
{
    // The LS units have no milliseconds but add hours, so GetRateForLS(1) finds no row and gives
    // 1.
    FillList(mdLsMeasurements,
             {{2, 1000.0, LangText("Second")}, {3, 60000.0, LangText("Minute")}, {4, 3600000.0, LangText("Hour")}});
}

void TLookupLists::InitProtocols()
{
    FillList(mdProtocols, {{"YUX"}, {"SIA IP"}, {"VORNMON"}});
}

void TLookupLists::InitAckMode()
{
    FillList(
        mdAckMode,
        {{0, LangText("AckMode0")}, {1, LangText("AckMode1")}, {2, LangText("AckMode2")}, {3, LangText("AckMode3")}});
}

void TLookupLists::InitIncomingCallMode()
{
    FillList(
        mdIncomingCallMode,
        {{0, LangText("IncomingCallMode0")}, {1, LangText("IncomingCallMode1")}, {2, LangText("IncomingCallMode2")}});
}

void TLookupLists::InitDateFormat()
{
    FillList(mdDateFormat,
             {{"YYYY.MM.DD. hh:mm:ss", LangText("DateFormat1")}, {"DD/MM/YYYY hh:mm:ss", LangText("DateFormat2")}});
}

void TLookupLists::InitTabTypes()
{
    FillList(mdTabTypes, {{"EVCFG", LangText("AlarmEvent")},
                          {"INEV", LangText("InputEvent")},
                          {"SRVEV", LangText("ServiceEvent")},
                          {"UEVCFG", LangText("UevCfgEvent")}});
}

void TLookupLists::InitTimeType()
{
    FillList(mdTimeType, {{LangText("UTC"), "U"}, {LangText("Local"), "L"}});
}

void TLookupLists::InitYesNo()
{
    FillList(mdYesNo, {{0, LangText("No")}, {1, LangText("Yes")}});
}

void TLookupLists::InitFactoryResetLockStates()
{
    FillList(mdFactoryResetLockStates, {{"1", LangText("FactoryResetLocked")}, {"0", LangText("FactoryResetEnabled")}});
}

void TLookupLists::InitUnknownIcomingCall()
{
    FillList(mdUnknownIcomingCall, {{0, LangText("RejectingCall")}, {1, LangText("ReceiveCAll")}});
}

void TLookupLists::InitEcmTypes()
{
    FillList(mdEcmTypes, {{QString(), NoneCaption()},
                          {"a", LangText("ArmOnly")},
                          {"d", LangText("DisArmOnly")},
                          {"ad", LangText("ArmOrDisArm")}});
}

void TLookupLists::InitGsmMode()
{
    FillList(mdGsmMode, {{LangText("BlockOnlineMode"), "GSM"}, {LangText("EnableOnlineMode"), "NET"}});
}

void TLookupLists::InitConnectionModes()
{
    FillList(mdConnectionModes, {{int(cmYUX), LangText("ConnectionModeYUX")},
                                 {int(cmVORNMon), LangText("ConnectionModeVORNMon")},
                                 {int(cmVornApi), LangText("ConnectionModeVornApi")},
                                 {int(cmUDP), LangText("ConnectionModeUDP")}});
}

void TLookupLists::InitArmModes()
{
    // Without a connection the module is taken for a 4-input one.
    const TConnectionManager* manager = g_ConnectionManager;
    // A missing manager or a 4-input module selects the K4 texts, and any other input count
    // selects K6. For example, with 6 inputs mode 2 is captioned by the key ArmMode2K6.
    const QString kind = !manager || manager->ConnectedModuleInputs() == 4 ? "K4" : "K6";
    QList<QVariantList> rows;
    rows.append({0, LangText("ArmMode0"), LangText("ArmModeDescription0")});
    // Only modes 1 to 3 differ between the two variants; modes 0 and 4 have one text each.
    for (int mode = 1; mode <= 3; ++mode)
        rows.append({mode, LangText("ArmMode" + QString::number(mode) + kind),
                     LangText("ArmModeDescription" + QString::number(mode) + kind)});
    rows.append({4, LangText("ArmMode4"), LangText("ArmModeDescription4")});
    FillList(mdArmModes, rows);
}

void TLookupLists::InitRemoteConnectionServers()
{
    QList<QVariantList> rows;
    for (int n = 1; n <= 4; ++n)
    {
        // Each of the four IP channels is read from its own property fields, for example
        // IPC2:CFG.PROTO and IPC2:CFG.NAME.
        const QString channel = "IPC" + QString::number(n) + ":CFG.";
        // Channels that use the SIA IP protocol are left out of the server list. For example, when
        // only IPC2 uses it, the list holds m1, m3 and m4.
        if (PropertyText(channel + "PROTO") == QLatin1String("SIA IP"))
            continue;
        const QString name = PropertyText(channel + "NAME");
        // The configured name is shown when there is one; otherwise the built-in text M1 to M4 is
        // used.
        rows.append({"m" + QString::number(n), name.isEmpty() ? LangText("M" + QString::number(n)) : name});
    }
    FillList(mdRemoteConnectionServers, rows);
}

void TLookupLists::InitAppids()
{
    QList<QVariantList> rows;
    for (int n = 1; n <= 4; ++n)
    {
        const QString name = PropertyText("APPID" + QString::number(n) + ":CFG.NAME");
        rows.append({QString::number(n), name.isEmpty() ? LangText("APPID" + QString::number(n)) : name});
    }
    FillList(mdAppids, rows);
}

void TLookupLists::InitNetworkSelectionModes()
{
    bool ok = false;
    // NC is a bit mask of the technologies the modem offers: bit 0 is 2G, bit 1 is 3G and bit 2 is
    // LTE. When NC is not a number, no technology is offered.
    const int offered = PropertyText("MDM1:CFG.NC").toInt(&ok);
    const int technologies = ok ? offered : 0;
    const int selected = PropertyText("MDM1:CFG.NWS").toInt();
    // The modem's current selection always keeps its own row.
    QList<QVariantList> rows{{0, LangText("Automatic")}};
    const char* const captions[] = {"OnlyGPRS", "Only3G", "Only4G"};
    // Mode n appears when bit n-1 is set or when it is the current selection. For example, NC=1
    // and NWS=3 give the rows 0, 1 and 3.
    for (int mode = 1; mode <= 3; ++mode)
        if ((technologies & (1 << (mode - 1))) != 0 || selected == mode)
            rows.append({mode, LangText(captions[mode - 1])});
    FillList(mdNetworkSelectionModes, rows);
}

void TLookupLists::LoadReferenceList(TMemData& table, const QString& fileName, const QString& prefix,
                                     const QString& captionField)
{
    // The log source is "Init", then the table's name without its first two characters, then the
    // module name in brackets.
    const QString sender = "Init" + table.Name().mid(2) + " (" + m_ModuleName + ")";
    TControlsDisabled disabled(table);
    if (!table.Active())
        table.Open();
    const QString folder = g_ApplicationManager ? g_ApplicationManager->CommonDataPath() : QString();
    // The file is read only into an empty table, so a later call keeps the loaded rows and only
    // renames them. When the common data folder is unknown or the file is absent, the list stays
    // empty and nothing is logged.
    if (table.IsEmpty() && !folder.isEmpty())
    {
        const QString path = folder + "/" + fileName;
        QString error;
        if (QFileInfo::exists(path) && !table.LoadFromBinaryFile(path, &error))
        {
            // A damaged list stays empty; the program goes on without it.
            LogLine(ltError, sender, error);
            // Reopening drops any rows that the failed load left behind.
            table.Close();
            table.Open();
        }
    }

    // Every row, also those the filter hides, gets the caption of the language now in force.
    const bool filtered = table.Filtered();
    // The filter is switched off during the loop so that rows now hidden also get the current
    // language's caption, and its previous state is restored afterwards.
    table.SetFiltered(false);
    QStringList missing;
    table.First();
    while (!table.Eof())
    {
        const QString id = table.FieldByName("ID").AsString();
        QString caption;
        try
        {
            // The text key is the prefix followed by the row's ID, for example "Cid" followed by
            // the CID row's identifier.
            caption = LangText(prefix + id);
        }
        catch (const ELanguageError&)
        {
            // No constant: the row's own text, else its identifier.
            caption = table.FieldByName(captionField).AsString();
            if (caption.isEmpty())
                caption = id;
            missing.append(prefix + id);
        }
        table.Edit();
        table.FieldByName(captionField).SetAsString(caption);
        table.Post();
        table.Next();
    }
    table.SetFiltered(filtered);
    table.First();
    // All rows without a text are reported in one warning that gives their keys and their count.
    if (!missing.isEmpty())
        LogLine(ltWarning, sender,
                "No text for " + missing.join(", ") + "; the list's own caption is shown for these " +
                    QString::number(missing.size()) + " rows.");
}

void TLookupLists::InitCidList()
{
    // The flag is set before the load, so Localize refreshes this list from now on even when its
    // file was absent or damaged and the list stayed empty.
    m_CidListLoaded = true;
    LoadReferenceList(mdCidList, CidListFileName, "Cid", "CAPTION");
}

// Lets a page load the CID list on its first use; later calls do nothing, since Localize keeps it
// up to date.
void TLookupLists::NeedCidList()
{
    if (!m_CidListLoaded)
        InitCidList();
}

void TLookupLists::InitTimeZones()
{
    LoadReferenceList(mdTimeZones, TimeZoneListFileName, "TimeZone", "NAME");
}

void TLookupLists::SetCidListFilter(TCidListFilter filter)
{
    // The new filter value is set while filtering is off, and switching filtering back on makes
    // the table run the filter again with that value.
    TControlsDisabled disabled(mdCidList);
    mdCidList.SetFiltered(false);
    m_CidListFilter = filter;
    mdCidList.SetFiltered(true);
}
