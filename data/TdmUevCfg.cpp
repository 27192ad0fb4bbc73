// The SMS commands.
#include "data/TdmUevCfg.h"

#include "data/TdmMain.h"

#include "platform/TLanguageManager.h"

// Starts null; nothing in this file assigns it.
TdmUevCfg* dmUevCfg = nullptr;

void TdmUevCfg::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"SelectUevCfg", "Az SMS parancsok olvasása folyamatban van, kérem várjon!"},
        {"Alarm", "Riasztás"},
        {"Recovery", "Helyreállás"},
    });
}

TdmUevCfg::TdmUevCfg(TdmMain& main, TdmShemas* shemas)
    : TdmEventTable(main, shemas, "dmUevCfg", mdUevCfg,
                    {TConfigTable::UevCfg,
                     "UEVCFG",
                     "SelectUevCfg",
                     ReplyFields({"NAME", "CMD", "ECM", "UID"}),
                     42,
                     blFail,
                     "RefreshUevCfg (dmUevCfg)",
                     {"CMD"}})
{
    RegisterTexts();
    // Only CMD and ECM get their types, sizes and captions here.
    DeclareFields("STATUS NAME S3 CCODE CTYPE CPART CZONE SNAME S1-2 CMD S4-10 MSG RP1 RP1.DISPLAY UID E1-4 P1-4 CAM "
                  "RP2 RP2.DISPLAY VI T1-3 T5-10 T4 ECM",
                  {{"CMD", TFieldType::String, 30, 1, "ColumnSmsCommand", "Parancs"},
                   {"ECM", TFieldType::String, 25, 1, "ColumnArmAction", "Élesítés"}});
    mdEventTypes.AddField("ID", TFieldType::String, 4);
    mdEventTypes.AddField("CAPTION", TFieldType::String, 80);
    // Called after the fields and the event-type lookup are declared.
    Start();
}

// A new command gets a fresh UID, and the scheme "DEFAULT" in SNAME. Its event codes are
// zero-filled to three, two and three digits. ECM is left empty, so by default the command does
// not change the arming state.
void TdmUevCfg::NewRecordDefaults(TMemData& table)
{
    table.FieldByName("CTYPE").SetAsString("1");
    table.FieldByName("UID").SetAsString(NewUid());
    table.FieldByName("VI").SetAsInteger(1);
    table.FieldByName("SNAME").SetAsString("DEFAULT");
    table.FieldByName("ECM").Clear();
    table.FieldByName("CCODE").SetAsString("000");
    table.FieldByName("CPART").SetAsString("00");
    table.FieldByName("CZONE").SetAsString("000");
}
