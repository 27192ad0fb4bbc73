/*
 * Builds the table of alarm event codes. Each row pairs a three-digit code string with an English
 * name, a Hungarian caption and whether the event has a restore, an arming qualifier or neither.
 * CidCodes hands every caller the same vector, built on the first call. Rows run in ascending code
 * order with no code repeated, but names do repeat across ranges: Polling loop open is both 141
 * and 331, and Sensor tamper is both 144 and 383. The code string, not a name, is what tells rows
 * apart.
 */
#include "CidCodes.h"

namespace LookupGen
{
// Source: SIA DC-05-1999.09, Digital Communication Standard, Contact ID protocol, Appendix C
// "Event codes", as the list is reproduced in open-source alarm receivers and home-automation
// bindings. The range headings that the appendix repeats under a second number (160, 210, 340, 360,
// 440, 510, 540, 560, 610) and the codes reserved for one panel maker (651-653) are left out.
//
// A code has a restore row when the condition it reports can end: alarms, supervisory and trouble
// conditions, disables and bypasses. Open/close codes report the arming as their qualifier 3
// ("closing"). Commands, access reports, tests and log notices are one-off reports.
//
// The Hungarian names are the program's built-in texts; a restore reads as the event's name followed
// by "visszaállás", an arming as the name followed by "(zárás)". One word stands for one thing
// throughout: zone "zóna", sensor and detector "érzékelő", expansion module "bővítő", tamper
// "szabotázs", burglary "betörés", intrusion "behatolás", fire "tűz", panic "pánik", alarm
// "riasztás", trouble, failure and fault "hiba", open circuit "szakadás", short "rövidzár",
// supervision "felügyelet", watch and monitoring "figyelés", loss "kiesés", AC loss "hálózati
// tápfeszültség kiesés", low battery "alacsony akkumulátorfeszültség", bell "sziréna", sounder
// "hangjelző", bypass "kiiktatás", shunt "áthidalás", disable "tiltás", open/close "nyitás/zárás",
// arm/disarm "élesítés/hatástalanítás", STAY "otthon mód", access (doors) "beléptetés"/"beléptető",
// access point "beléptetési pont", remote access "távoli hozzáférés", walk test "sétateszt",
// exception "rendkívüli". A caption holds at most 50 characters, so the panel's own battery (302) is
// "Központ" rather than "Rendszer".
namespace
{
// R, C and N are one-letter aliases of the three TCidRestore values, kept in an unnamed namespace
// so they do not leak out of this file. R marks a condition with a second, ending report. Besides
// the alarm, trouble, disable and bypass ranges, it also sits on scattered rows among one-off
// reports: 423 forced access, 426 door propped open, 427, 428, 432 to 434, 466, 604 fire test, 607
// walk test, 609 video transmitter active, 626 time/date inaccurate, 641 and 654.
constexpr TCidRestore R = TCidRestore::Restore;
// C marks the arming reports: 400 to 403, 407 to 409, 441, 442, 450 to 452 and 456. Neighbouring
// open/close codes such as 404 to 406 and 453 to 455 report a missed or cancelled action and carry
// N instead.
constexpr TCidRestore C = TCidRestore::Closing;
// N marks reports with no second state. Within 100 to 393 and 500 to 577, where nearly every row
// is R, the only N rows are 121, 124, 125, 305, 306, 313, 339, 354, 531 and 532: duress reports,
// resets, a programming change, a failed transmission and module added or removed.
constexpr TCidRestore N = TCidRestore::None;
} // namespace

// The vector is a function-local static, so the language guarantees it is initialised exactly
// once, even when first calls come from several threads at the same time. Being const, it never
// changes afterwards, so references and iterators into it stay valid until the program ends.
const std::vector<TCidCode>& CidCodes()
{
    // Captions keep within 50 characters even with a suffix. Counting one space before visszaállás
    // (11 letters), 302's 38-character caption becomes exactly 50; Rendszer, one letter longer
    // than Központ, would make it 51. 388 Behatolásérzékelő alacsony érzékenység also reaches
    // exactly 50 as a restore, so lengthening either caption overflows. The longest arming
    // caption, 442, is 37 characters, or 45 with (zárás). In 321 to 327 the English names are bare
    // device names, and the captions add hiba from their range.
    static const std::vector<TCidCode> codes = {
        // Medical alarms
        {"100", "Medical", "Segélykérés kezelőről (A)", R},
        {"101", "Personal emergency", "Személyi vészjelzés", R},
        {"102", "Fail to report in", "Elmaradt jelentkezés", R},
        // Fire alarms
        {"110", "Fire", "Tűz", R},
        {"111", "Smoke", "Füst", R},
        {"112", "Combustion", "Égés", R},
        {"113", "Water flow", "Vízáramlás", R},
        {"114", "Heat", "Hő", R},
        {"115", "Pull station", "Kézi jelzésadó", R},
        {"116", "Duct", "Légcsatorna", R},
        {"117", "Flame", "Láng", R},
        {"118", "Near alarm", "Előriasztás", R},
        // Panic alarms
        {"120", "Panic", "Pánik", R},
        {"121", "Duress", "Kényszerítés", N},
        {"122", "Silent", "Néma pánik", R},
        {"123", "Audible", "Hangos pánik", R},
        {"124", "Duress - access granted", "Kényszerítés - belépés engedélyezve", N},
        {"125", "Duress - egress granted", "Kényszerítés - kilépés engedélyezve", N},
        // Burglar alarms
        {"130", "Burglary", "Betörés", R},
        {"131", "Perimeter", "Héjvédelem", R},
        {"132", "Interior", "Térvédelem", R},
        {"133", "24 hour (safe)", "24 órás (széf)", R},
        {"134", "Entry/exit", "Belépés/kilépés", R},
        {"135", "Day/night", "Nappal/éjjel", R},
        {"136", "Outdoor", "Kültéri", R},
        {"137", "Tamper", "Szabotázs", R},
        {"138", "Near alarm", "Előriasztás", R},
        {"139", "Intrusion verifier", "Behatolás-megerősítő", R},
        // General alarms
        {"140", "General alarm", "Általános riasztás", R},
        {"141", "Polling loop open", "Lekérdező hurok szakadás", R},
        {"142", "Polling loop short", "Lekérdező hurok rövidzár", R},
        {"143", "Expansion module failure", "Bővítő hiba", R},
        {"144", "Sensor tamper", "Érzékelő szabotázs", R},
        {"145", "Expansion module tamper", "Bővítő szabotázs", R},
        {"146", "Silent burglary", "Néma betörés", R},
        {"147", "Sensor supervision failure", "Érzékelő felügyeleti hiba", R},
        // 24 hour non-burglary
        {"150", "24 hour non-burglary", "24 órás, nem betörés jellegű", R},
        {"151", "Gas detected", "Gáz észlelés", R},
        {"152", "Refrigeration", "Hűtés", R},
        {"153", "Loss of heat", "Fűtés kiesés", R},
        {"154", "Water leakage", "Vízszivárgás", R},
        {"155", "Foil break", "Fóliaszakadás", R},
        {"156", "Day trouble", "Nappali hiba", R},
        {"157", "Low bottled gas level", "Alacsony palackos gázszint", R},
        {"158", "High temperature", "Magas hőmérséklet", R},
        {"159", "Low temperature", "Alacsony hőmérséklet", R},
        {"161", "Loss of air flow", "Légáramlás kiesés", R},
        {"162", "Carbon monoxide detected", "Szén-monoxid észlelés", R},
        {"163", "Tank level", "Tartályszint", R},
        // Fire supervisory
        {"200", "Fire supervisory", "Tűz felügyeleti jelzés", R},
        {"201", "Low water pressure", "Alacsony víznyomás", R},
        {"202", "Low CO2", "Alacsony CO2-szint", R},
        {"203", "Gate valve sensor", "Tolózár-érzékelő", R},
        {"204", "Low water level", "Alacsony vízszint", R},
        {"205", "Pump activated", "Szivattyú működésbe lépett", R},
        {"206", "Pump failure", "Szivattyú hiba", R},
        // System troubles
        {"300", "System trouble", "Rendszerhiba", R},
        {"301", "AC loss", "Hálózati tápfeszültség kiesés", R},
        {"302", "Low system battery", "Központ alacsony akkumulátorfeszültség", R},
        {"303", "RAM checksum bad", "RAM ellenőrzőösszeg hiba", R},
        {"304", "ROM checksum bad", "ROM ellenőrzőösszeg hiba", R},
        {"305", "System reset", "Rendszer-újraindítás", N},
        {"306", "Panel programming changed", "Központ programozása megváltozott", N},
        {"307", "Self-test failure", "Önteszt hiba", R},
        {"308", "System shutdown", "Rendszerleállás", R},
        {"309", "Battery test failure", "Akkumulátorteszt hiba", R},
        {"310", "Ground fault", "Földzárlat", R},
        {"311", "Battery missing/dead", "Akkumulátor hiányzik/lemerült", R},
        {"312", "Power supply overcurrent", "Tápegység túláram", R},
        {"313", "Engineer reset", "Telepítői nyugtázás", N},
        // Sounder and relay troubles
        {"320", "Sounder/relay", "Hangjelző/relé hiba", R},
        {"321", "Bell 1", "Sziréna 1 hiba", R},
        {"322", "Bell 2", "Sziréna 2 hiba", R},
        {"323", "Alarm relay", "Riasztási relé hiba", R},
        {"324", "Trouble relay", "Hibajelző relé hiba", R},
        {"325", "Reversing relay", "Polaritásváltó relé hiba", R},
        {"326", "Notification appliance circuit #3", "Jelzőeszköz-áramkör #3 hiba", R},
        {"327", "Notification appliance circuit #4", "Jelzőeszköz-áramkör #4 hiba", R},
        // System peripheral troubles
        {"330", "System peripheral trouble", "Rendszerperiféria hiba", R},
        {"331", "Polling loop open", "Lekérdező hurok szakadás", R},
        {"332", "Polling loop short", "Lekérdező hurok rövidzár", R},
        {"333", "Expansion module failure", "Bővítő hiba", R},
        {"334", "Repeater failure", "Átjátszó hiba", R},
        {"335", "Local printer out of paper", "Helyi nyomtatóból kifogyott a papír", R},
        {"336", "Local printer failure", "Helyi nyomtató hiba", R},
        {"337", "Expansion module DC loss", "Bővítő egyenfeszültség kiesés", R},
        {"338", "Expansion module low battery", "Bővítő alacsony akkumulátorfeszültség", R},
        {"339", "Expansion module reset", "Bővítő újraindítás", N},
        {"341", "Expansion module tamper", "Bővítő szabotázs", R},
        {"342", "Expansion module AC loss", "Bővítő hálózati tápfeszültség kiesés", R},
        {"343", "Expansion module self-test failure", "Bővítő önteszt hiba", R},
        {"344", "RF receiver jam detect", "RF-vevő zavarás észlelés", R},
        // Communication troubles
        {"350", "Communication trouble", "Kommunikációs hiba", R},
        {"351", "Telco 1 fault", "Telefonvonal 1 hiba", R},
        {"352", "Telco 2 fault", "Telefonvonal 2 hiba", R},
        {"353", "Long range radio transmitter fault", "Nagy hatótávú rádióadó hiba", R},
        {"354", "Failure to communicate event", "Esemény továbbítása sikertelen", N},
        {"355", "Loss of radio supervision", "Rádiós felügyelet kiesés", R},
        {"356", "Loss of central polling", "Központi lekérdezés kiesés", R},
        {"357", "Long range radio VSWR problem", "Nagy hatótávú rádióadó VSWR hiba", R},
        // Protection loop
        {"370", "Protection loop", "Védelmi hurok hiba", R},
        {"371", "Protection loop open", "Védelmi hurok szakadás", R},
        {"372", "Protection loop short", "Védelmi hurok rövidzár", R},
        {"373", "Fire trouble", "Tűzjelző hiba", R},
        {"374", "Exit error alarm (zone)", "Kilépési hiba riasztás (zóna)", R},
        {"375", "Panic zone trouble", "Pánikzóna hiba", R},
        {"376", "Hold-up zone trouble", "Támadásjelző zóna hiba", R},
        {"377", "Swinger trouble", "Ismétlődő riasztás hiba", R},
        {"378", "Cross-zone trouble", "Keresztzóna hiba", R},
        // Sensor troubles
        {"380", "Sensor trouble", "Érzékelő hiba", R},
        {"381", "Loss of supervision - RF", "Felügyelet kiesés - RF", R},
        {"382", "Loss of supervision - RPM", "Felügyelet kiesés - RPM", R},
        {"383", "Sensor tamper", "Érzékelő szabotázs", R},
        {"384", "RF low battery", "RF alacsony akkumulátorfeszültség", R},
        {"385", "Smoke detector high sensitivity", "Füstérzékelő magas érzékenység", R},
        {"386", "Smoke detector low sensitivity", "Füstérzékelő alacsony érzékenység", R},
        {"387", "Intrusion detector high sensitivity", "Behatolásérzékelő magas érzékenység", R},
        {"388", "Intrusion detector low sensitivity", "Behatolásérzékelő alacsony érzékenység", R},
        {"389", "Sensor self-test failure", "Érzékelő önteszt hiba", R},
        {"391", "Sensor watch trouble", "Érzékelőfigyelés hiba", R},
        {"392", "Drift compensation error", "Driftkompenzációs hiba", R},
        {"393", "Maintenance alert", "Karbantartási figyelmeztetés", R},
        // Open/close
        {"400", "Open/close", "Nyitás/zárás", C},
        {"401", "O/C by user", "Nyitás/zárás felhasználó által", C},
        {"402", "Group O/C", "Csoportos nyitás/zárás", C},
        {"403", "Automatic O/C", "Automatikus nyitás/zárás", C},
        {"404", "Late to O/C", "Elkésett nyitás/zárás", N},
        {"405", "Deferred O/C", "Halasztott nyitás/zárás", N},
        {"406", "Cancel", "Visszavonás", N},
        {"407", "Remote arm/disarm", "Távoli élesítés/hatástalanítás", C},
        {"408", "Quick arm", "Gyorsélesítés", C},
        {"409", "Keyswitch O/C", "Kulcskapcsolós nyitás/zárás", C},
        // Remote access
        {"410", "Remote access", "Távoli hozzáférés", N},
        {"411", "Callback request made", "Visszahívás kérés", N},
        {"412", "Successful download/access", "Sikeres letöltés/hozzáférés", N},
        {"413", "Unsuccessful access", "Sikertelen hozzáférés", N},
        {"414", "System shutdown command received", "Rendszerleállítási parancs érkezett", N},
        {"415", "Dialer shutdown command received", "Tárcsázó leállítási parancs érkezett", N},
        {"416", "Successful upload", "Sikeres feltöltés", N},
        // Access control
        {"420", "Access control", "Beléptetés", N},
        {"421", "Access denied", "Belépés megtagadva", N},
        {"422", "Access report by user", "Felhasználói belépés", N},
        {"423", "Forced access", "Erőszakos belépés", R},
        {"424", "Egress denied", "Kilépés megtagadva", N},
        {"425", "Egress granted", "Kilépés engedélyezve", N},
        {"426", "Access door propped open", "Beléptető ajtó nyitva maradt", R},
        {"427", "Access point door status monitor trouble", "Beléptetési pont ajtófigyelő hiba", R},
        {"428", "Access point request to exit trouble", "Beléptetési pont kilépéskérő hiba", R},
        {"429", "Access program mode entry", "Beléptető programozási mód kezdete", N},
        {"430", "Access program mode exit", "Beléptető programozási mód vége", N},
        {"431", "Access threat level change", "Beléptető fenyegetettségi szint változás", N},
        {"432", "Access relay/trigger failure", "Beléptető relé/kioldó hiba", R},
        {"433", "Access RTE shunt", "Beléptető kilépéskérő áthidalás", R},
        {"434", "Access DSM shunt", "Beléptető ajtófigyelő áthidalás", R},
        // Open/close: armed STAY
        {"441", "Armed STAY", "Élesítés otthon módban", C},
        {"442", "Keyswitch armed STAY", "Kulcskapcsolós élesítés otthon módban", C},
        // Open/close exceptions
        {"450", "Exception O/C", "Rendkívüli nyitás/zárás", C},
        {"451", "Early O/C", "Korai nyitás/zárás", C},
        {"452", "Late O/C", "Késői nyitás/zárás", C},
        {"453", "Failed to open", "Elmaradt nyitás", N},
        {"454", "Failed to close", "Elmaradt zárás", N},
        {"455", "Auto-arm failed", "Automatikus élesítés sikertelen", N},
        {"456", "Partial arm", "Részleges élesítés", C},
        {"457", "Exit error (user)", "Kilépési hiba (felhasználó)", N},
        {"458", "User on premises", "Felhasználó a helyszínen", N},
        {"459", "Recent close", "Nemrégi zárás", N},
        {"461", "Wrong code entry", "Hibás kód bevitele", N},
        {"462", "Legal code entry", "Érvényes kód bevitele", N},
        {"463", "Re-arm after alarm", "Újraélesítés riasztás után", N},
        {"464", "Auto-arm time extended", "Automatikus élesítés ideje meghosszabbítva", N},
        {"465", "Panic alarm reset", "Pánikriasztás törlése", N},
        {"466", "Service on/off premises", "Szerviz a helyszínen", R},
        // System disables
        {"500", "System disables", "Rendszertiltás", R},
        {"501", "Access reader disable", "Beléptető olvasó tiltás", R},
        // Sounder and relay disables
        {"520", "Sounder/relay disable", "Hangjelző/relé tiltás", R},
        {"521", "Bell 1 disable", "Sziréna 1 tiltás", R},
        {"522", "Bell 2 disable", "Sziréna 2 tiltás", R},
        {"523", "Alarm relay disable", "Riasztási relé tiltás", R},
        {"524", "Trouble relay disable", "Hibajelző relé tiltás", R},
        {"525", "Reversing relay disable", "Polaritásváltó relé tiltás", R},
        {"526", "Notification appliance circuit #3 disable", "Jelzőeszköz-áramkör #3 tiltás", R},
        {"527", "Notification appliance circuit #4 disable", "Jelzőeszköz-áramkör #4 tiltás", R},
        // System peripheral disables
        {"530", "System peripheral disables", "Rendszerperiféria tiltás", R},
        {"531", "Module added", "Modul hozzáadva", N},
        {"532", "Module removed", "Modul eltávolítva", N},
        // Communication disables
        {"550", "Communication disables", "Kommunikáció tiltás", R},
        {"551", "Dialer disabled", "Tárcsázó tiltás", R},
        {"552", "Radio transmitter disabled", "Rádióadó tiltás", R},
        {"553", "Remote upload/download disabled", "Távoli feltöltés/letöltés tiltás", R},
        // Bypasses
        {"570", "Zone/sensor bypass", "Zóna/érzékelő kiiktatás", R},
        {"571", "Fire bypass", "Tűzzóna kiiktatás", R},
        {"572", "24 hour zone bypass", "24 órás zóna kiiktatás", R},
        {"573", "Burglary bypass", "Betörészóna kiiktatás", R},
        {"574", "Group bypass", "Csoportos kiiktatás", R},
        {"575", "Swinger bypass", "Ismétlődő riasztás kiiktatás", R},
        {"576", "Access zone shunt", "Beléptető zóna áthidalás", R},
        {"577", "Access point bypass", "Beléptetési pont kiiktatás", R},
        // Test and miscellaneous
        {"600", "Test/miscellaneous", "Teszt/egyéb", N},
        {"601", "Manual trigger test report", "Kézzel indított tesztjelentés", N},
        {"602", "Periodic test report", "Periodikus tesztjelentés", N},
        {"603", "Periodic RF transmission", "Periodikus RF adás", N},
        {"604", "Fire test", "Tűzteszt", R},
        {"605", "Status report to follow", "Állapotjelentés következik", N},
        {"606", "Listen-in to follow", "Belehallgatás következik", N},
        {"607", "Walk test mode", "Sétateszt mód", R},
        {"608", "Periodic test - system trouble present", "Periodikus teszt - rendszerhiba fennáll", N},
        {"609", "Video transmitter active", "Videóadó aktív", R},
        {"611", "Point tested OK", "Zóna tesztelve, rendben", N},
        {"612", "Point not tested", "Zóna nincs tesztelve", N},
        {"613", "Intrusion zone walk tested", "Behatolási zóna sétatesztelve", N},
        {"614", "Fire zone walk tested", "Tűzzóna sétatesztelve", N},
        {"615", "Panic zone walk tested", "Pánikzóna sétatesztelve", N},
        {"616", "Service request", "Szervizkérés", N},
        // Event log
        {"620", "Event log", "Eseménynapló", N},
        {"621", "Event log reset", "Eseménynapló törlése", N},
        {"622", "Event log 50% full", "Eseménynapló 50%-ban megtelt", N},
        {"623", "Event log 90% full", "Eseménynapló 90%-ban megtelt", N},
        {"624", "Event log overflow", "Eseménynapló túlcsordulás", N},
        {"625", "Time/date reset", "Idő/dátum beállítás", N},
        {"626", "Time/date inaccurate", "Idő/dátum pontatlan", R},
        {"627", "Program mode entry", "Programozási mód kezdete", N},
        {"628", "Program mode exit", "Programozási mód vége", N},
        {"629", "32 hour event log marker", "32 órás eseménynapló-jelölő", N},
        // Scheduling
        {"630", "Schedule change", "Ütemezés változás", N},
        {"631", "Exception schedule change", "Rendkívüli ütemezés változás", N},
        {"632", "Access schedule change", "Beléptető ütemezés változás", N},
        // Personnel monitoring
        {"640", "Personnel monitoring", "Személyfigyelés", N},
        {"641", "Senior watch trouble", "Idősfigyelés hiba", R},
        {"642", "Latch-key supervision", "Hazaérkezés felügyelet", N},
        // Miscellaneous
        {"650", "Miscellaneous", "Egyéb", N},
        {"654", "System inactivity", "Rendszertétlenség", R},
    };
    // Returns a reference, so no caller receives a copy. A caller that needs its own, changeable
    // list has to copy it.
    return codes;
}
} // namespace LookupGen
