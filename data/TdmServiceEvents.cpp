// The service events, their types with Contact ID codes, and the incoming-call operations.
#include "data/TdmServiceEvents.h"

#include "data/TdmMain.h"

#include "platform/TLanguageManager.h"

// Stays null until assigned; nothing in this file sets it.
TdmServiceEvents* dmServiceEvents = nullptr;

namespace
{
// Decides whether InitErrorTypes lists a type: Always is listed on every module, Modem only while
// IS_WIFI_VERSION is false, and Pro only while IS_PRO_VERSION is true.
enum class TPresence
{
    Always,
    Modem, // IS_WIFI_VERSION false
    Pro,   // IS_PRO_VERSION true
};

// One fixed service-event type. Its id, code, Contact ID code, partition and zone are copied
// unchanged into mdErrorTypes. Its caption is a language key, resolved through LangText when the
// list is filled and by UnlistedCaption.
struct TErrorType
{
    int id;
    // Matched against a row's ETYPE, both by Locate in mdServiceEventsETYPEChange and by
    // UnlistedCaption.
    const char* code;
    const char* caption; // constant
    // Copied into a row's CCODE when its ETYPE is set to this type; several types share a code,
    // for example "660" for MTC and MTUC.
    const char* cid;
    // Goes to CPART; ZONE below goes to CZONE.
    const char* partition;
    const char* zone;
    TPresence presence;
};

// In the order the list shows them.
const TErrorType ErrorTypes[] = {
    {1, "GSM", "GsmError", "351", "00", "000", TPresence::Modem},
    {2, "NW", "NwError", "363", "00", "000", TPresence::Always},
    {3, "PWR", "PwrError", "302", "00", "000", TPresence::Always},
    {12, "ARM", "ArmedLocal", "409", "01", "000", TPresence::Always},
    {13, "RARM", "ArmedRemote", "407", "01", "000", TPresence::Always},
    {14, "DA", "DisarmedLocal", "409", "01", "000", TPresence::Always},
    {15, "RDA", "DisarmedRemote", "407", "01", "000", TPresence::Always},
    {16, "AFL", "LocalAlarmFailed", "454", "01", "000", TPresence::Always},
    {17, "AFR", "RemoteAlarmFailed", "471", "01", "000", TPresence::Always},
    {18, "TST", "TestReport", "602", "00", "000", TPresence::Always},
    {19, "MTC", "IncomingCall", "660", "00", "000", TPresence::Modem},
    {20, "MTUC", "UnknownIncomingCall", "660", "00", "000", TPresence::Modem},
    {4, "MRS1", "AppidControlOutput1", "668", "00", "001", TPresence::Pro},
    {5, "MRS2", "AppidControlOutput2", "668", "00", "002", TPresence::Pro},
    {6, "MRS3", "AppidControlOutput3", "668", "00", "003", TPresence::Pro},
    {7, "MRS4", "AppidControlOutput4", "668", "00", "004", TPresence::Pro},
    {21, "EDS", "EntryDelayStarted", "670", "00", "000", TPresence::Always},
    {22, "LDS", "LeaveDelayStarted", "671", "00", "000", TPresence::Always},
    {23, "MNLA1", "MNLA1", "665", "00", "001", TPresence::Always},
    {24, "MNLA2", "MNLA2", "665", "00", "002", TPresence::Always},
    {25, "CFC", "CFC", "306", "00", "000", TPresence::Always},
    {26, "SMSA", "SMSA", "666", "00", "000", TPresence::Modem},
    {27, "SMSF", "SMSF", "667", "00", "000", TPresence::Modem},
    {28, "OCL", "OCL", "669", "00", "000", TPresence::Modem},
};

} // namespace

// Gives a Hungarian default text to every caption key of ErrorTypes, to the ECM option keys used
// by InitEcmTypes, and to the progress text key named in the constructor.
void TdmServiceEvents::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"SelectSrvEvents", "A szerviz események olvasása folyamatban van, kérem várjon!"},
        {"Alarm", "Riasztás"},
        {"Recovery", "Helyreállás"},
        {"ArmOnly", "Csak élesítés"},
        {"DisArmOnly", "Csak hatástalanítás"},
        {"ArmOrDisArm", "Élesítés/Hatástalanítás"},
        {"GsmError", "GSM hiba"},
        {"NwError", "Hálózat hiba"},
        {"PwrError", "Tápfeszültség alacsony"},
        {"ArmedLocal", "ArmedLocal"},
        {"ArmedRemote", "ArmedRemote"},
        {"DisarmedLocal", "DisarmedLocal"},
        {"DisarmedRemote", "DisarmedRemote"},
        {"LocalAlarmFailed", "LocalAlarmFailed"},
        {"RemoteAlarmFailed", "RemoteAlarmFailed"},
        {"TestReport", "TestReport"},
        {"IncomingCall", "Bejövő hívás"},
        {"UnknownIncomingCall", "Ismeretlen hívó"},
        {"AppidControlOutput1",
         "1-es indexű APPID kapcsolta a relét(új esemény: bekapcsolta, visszaállás: kikapcsolta)"},
        {"AppidControlOutput2",
         "2-es indexű APPID kapcsolta a relét(új esemény: bekapcsolta, visszaállás: kikapcsolta)"},
        {"AppidControlOutput3",
         "3-as indexű APPID kapcsolta a relét(új esemény: bekapcsolta, visszaállás: kikapcsolta)"},
        {"AppidControlOutput4",
         "4-es indexű APPID kapcsolta a relét(új esemény: bekapcsolta, visszaállás: kikapcsolta)"},
        {"EntryDelayStarted", "Entry delay started"},
        {"LeaveDelayStarted", "Leave delay started"},
        {"MNLA1", "első figyelmeztetés limitet elérte a forgalom"},
        {"MNLA2", "második figyelmeztetés limitet elérte a forgalom"},
        {"CFC", "Beállítások módosultak"},
        {"SMSA", "A globális SMS számláló túllépést jelző szerviz esemény"},
        {"SMSF", "Az SMS továbbítás számláló túllépést jelző szerviz esemény"},
        {"OCL", "Napi kimenő hívás korlát elérve"},
    });
}

// The configuration ties the table to the "SRVEV" table of the module, shows "SelectSrvEvents"
// while reading, and expects the five reply fields listed.
TdmServiceEvents::TdmServiceEvents(TdmMain& main, TdmShemas* shemas)
    : TdmEventTable(main, shemas, "dmServiceEvents", mdServiceEvents,
                    {TConfigTable::ServiceEvents,
                     "SRVEV",
                     "SelectSrvEvents",
                     ReplyFields({"ETYPE", "EVQ", "ECM", "NAME", "UID"}),
                     43,
                     blFail,
                     "RefreshServiceEvents (dmServiceEvents)",
                     {}})
{
    RegisterTexts();
    // The second list gives ETYPE, ECM and EVQ their type and size; for ETYPE and ECM it also
    // gives a column caption key and its Hungarian default.
    DeclareFields("STATUS NAME CCODE CTYPE CPART CZONE SNAME S1-10 MSG RP1 RP1.DISPLAY ETYPE UID E1-4 P1-4 CAM RP2 "
                  "RP2.DISPLAY VI T1-10 ECM EVQ",
                  {{"ETYPE", TFieldType::String, 10, 1, "ColumnErrorType", "Hiba típus"},
                   {"ECM", TFieldType::String, 128, 1, "ColumnIncomingCallAction", "Művelet"},
                   {"EVQ", TFieldType::String, 64, 1}});
    // Every edit of ETYPE runs the qualifier and Contact ID logic of mdServiceEventsETYPEChange.
    mdServiceEvents.FieldByName("ETYPE").OnChange = [this](TMemField& f) { mdServiceEventsETYPEChange(f); };

    // The sizes fit the longest values in ErrorTypes: five-letter codes such as "MNLA1",
    // three-digit CID and zone, two-digit partition.
    mdErrorTypes.AddField("ID", TFieldType::Integer);
    mdErrorTypes.AddField("CODE", TFieldType::String, 5);
    mdErrorTypes.AddField("CAPTION", TFieldType::String, 100);
    mdErrorTypes.AddField("CID", TFieldType::String, 3);
    mdErrorTypes.AddField("PARTITION", TFieldType::String, 2);
    mdErrorTypes.AddField("ZONE", TFieldType::String, 3);
    // An event may be of a type the module's edition does not offer (an incoming call's on a Wi-Fi
    // module): shown by the caption of its type.
    mdErrorTypes.UnlistedCaption = [](const QString& code) {
        // Searches the whole fixed list rather than the filtered table, so a code that
        // InitErrorTypes dropped still gets a caption. For example, "MTC" on a Wi-Fi module shows
        // LangText("IncomingCall").
        for (const TErrorType& type : ErrorTypes)
            if (code == QLatin1String(type.code))
                return LangText(type.caption);
        // A code found nowhere in ErrorTypes shows as empty.
        return QString();
    };
    // Filled by FillEventTypes through InitServiceEventTypes; mdEcmTypes holds the IDs "", "a",
    // "d" and "ad".
    mdEventTypes.AddField("ID", TFieldType::String, 4);
    mdEventTypes.AddField("CAPTION", TFieldType::String, 80);
    mdEcmTypes.AddField("ID", TFieldType::String, 5);
    mdEcmTypes.AddField("CAPTION", TFieldType::String, 50);
    // Called only after every table of this module has its fields.
    Start();
}

void TdmServiceEvents::Init()
{
    InitServiceEvents();
    InitErrorTypes();
}

// InitErrorTypes is called again here so that its captions, which are resolved when the list is
// filled, follow the current language.
void TdmServiceEvents::LocalizeLookups()
{
    InitServiceEventTypes();
    InitEcmTypes();
    InitErrorTypes();
}

// Rebuilds the list from scratch on every call, so a change of edition or variant takes effect
// without reopening the module.
void TdmServiceEvents::InitErrorTypes()
{
    const bool wifi = Main().Setting("IS_WIFI_VERSION").AsBoolean();
    const bool pro = Main().Setting("IS_PRO_VERSION").AsBoolean();
    TViewsOff off(mdErrorTypes);
    mdErrorTypes.Close();
    mdErrorTypes.Open();
    for (const TErrorType& type : ErrorTypes)
    {
        // Worked example: on a Wi-Fi module that is not Pro, the six Modem types (GSM, MTC, MTUC,
        // SMSA, SMSF, OCL) and the four Pro types (MRS1-4) are skipped, leaving 14 of the 24
        // types.
        if ((type.presence == TPresence::Modem && wifi) || (type.presence == TPresence::Pro && !pro))
            continue;
        mdErrorTypes.Append();
        mdErrorTypes.FieldByName("ID").SetAsInteger(type.id);
        mdErrorTypes.FieldByName("CODE").SetAsString(type.code);
        mdErrorTypes.FieldByName("CAPTION").SetAsString(LangText(type.caption));
        mdErrorTypes.FieldByName("CID").SetAsString(type.cid);
        mdErrorTypes.FieldByName("PARTITION").SetAsString(type.partition);
        mdErrorTypes.FieldByName("ZONE").SetAsString(type.zone);
        mdErrorTypes.Post();
    }
    // Leaves the cursor on the first listed type.
    mdErrorTypes.First();
}

// "(None)" with an empty ID means no incoming-call action; "a", "d" and "ad" are arming,
// disarming, or either.
void TdmServiceEvents::InitEcmTypes()
{
    TViewsOff off(mdEcmTypes);
    mdEcmTypes.Close();
    mdEcmTypes.Open();
    for (const auto& [id, caption] : {std::pair<const char*, QString>{"", "(" + LangText("None") + ")"},
                                      {"a", LangText("ArmOnly")},
                                      {"d", LangText("DisArmOnly")},
                                      {"ad", LangText("ArmOrDisArm")}})
    {
        mdEcmTypes.Append();
        mdEcmTypes.FieldByName("ID").SetAsString(id);
        mdEcmTypes.FieldByName("CAPTION").SetAsString(caption);
        mdEcmTypes.Post();
    }
    mdEcmTypes.First();
}

// SNAME "DEFAULT" matches the name TdmShemas::Init gives to its single default scheme.
void TdmServiceEvents::NewRecordDefaults(TMemData& table)
{
    table.FieldByName("ETYPE").SetAsString("NW");
    table.FieldByName("CTYPE").SetAsString("1");
    table.FieldByName("VI").SetAsInteger(1);
    table.FieldByName("UID").SetAsString(NewUid());
    table.FieldByName("SNAME").SetAsString("DEFAULT");
}

// Keeps a row's qualifier, Contact ID code, zone, partition and incoming-call columns consistent
// with its ETYPE.
void TdmServiceEvents::mdServiceEventsETYPEChange(TMemField& field)
{
    // A loaded or cloned row keeps its own codes.
    if (Importing() || Cloning())
        return;
    TMemData& table = field.DataSet();
    const QString type = field.AsString();
    // The qualifier (CTYPE) of these types is left as it is.
    static const QStringList keepQualifier{"GSM", "NW", "PWR", "MRS1", "MRS2", "MRS3", "MRS4"};
    // Only ARM and RARM get qualifier "3". DA, RDA and every other type outside keepQualifier get
    // "1", while NW, for example, keeps its current value.
    if (type == QLatin1String("ARM") || type == QLatin1String("RARM"))
        table.FieldByName("CTYPE").SetAsString("3");
    else if (!keepQualifier.contains(type))
        table.FieldByName("CTYPE").SetAsString("1");
    // Only a type of the list now offered sets the codes.
    if (mdErrorTypes.Active())
    {
        // Locate moves the lookup's cursor; turning views off keeps that move out of any view
        // bound to mdErrorTypes.
        TViewsOff off(mdErrorTypes);
        // Fails for a type the current edition does not list, such as MTC on a Wi-Fi module;
        // CCODE, CZONE and CPART then keep their previous values.
        if (mdErrorTypes.Locate("CODE", type))
        {
            // For example, MRS2 gives CCODE "668", CZONE "002" and CPART "00".
            table.FieldByName("CCODE").SetAsString(mdErrorTypes.FieldByName("CID").AsString());
            table.FieldByName("CZONE").SetAsString(mdErrorTypes.FieldByName("ZONE").AsString());
            table.FieldByName("CPART").SetAsString(mdErrorTypes.FieldByName("PARTITION").AsString());
        }
    }
    // Only MTC keeps EVQ and ECM; MTUC clears them as well.
    if (type != QLatin1String("MTC"))
    {
        table.FieldByName("EVQ").Clear();
        table.FieldByName("ECM").Clear();
    }
}
