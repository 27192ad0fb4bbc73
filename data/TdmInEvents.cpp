// The input events and their input and qualifier lookups.
#include "data/TdmInEvents.h"

#include "data/RowState.h"
#include "data/TdmMain.h"

#include "platform/TLanguageManager.h"

TdmInEvents* dmInEvents = nullptr;

void TdmInEvents::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"SelectInevs", "A bemeneti események olvasása folyamatban van, kérem várjon!"},
        {"Alarm", "Riasztás"},
        {"Recovery", "Helyreállás"},
    });
}

// The reply head is INID, an unnamed piece, NAME and UID, followed by the shared tail from
// ReplyFields.
TdmInEvents::TdmInEvents(TdmMain& main, TdmInputs* inputs, TdmShemas* shemas)
    : TdmEventTable(main, shemas, "dmInEvents", mdInEvents,
                    {TConfigTable::InEvents,
                     "INEV",
                     "SelectInevs",
                     ReplyFields({"INID", QString(), "NAME", "UID"}),
                     42,
                     blFail,
                     "RefreshInEvents (dmInEvents)",
                     {}}),
      m_Inputs(inputs)
{
    RegisterTexts();
    // This order is the one the writer and the text form walk, so T4 after T10 is part of the
    // layout.
    DeclareFields("STATUS INID NAME CCODE CTYPE CPART CZONE SNAME S1-10 MSG RP1 RP1.DISPLAY UID E1-4 P1-4 CAM RP2 "
                  "RP2.DISPLAY VI T1-3 T5-10 T4",
                  {});
    // The INID handler can be attached only after DeclareFields has created the field. The two
    // lookups are declared before Start because Start runs Init, which fills mdIns.
    mdInEvents.FieldByName("INID").OnChange = [this](TMemField& f) { mdInEventsINIDChange(f); };
    mdInEventTypes.AddField("ID", TFieldType::String, 4);
    mdInEventTypes.AddField("CAPTION", TFieldType::String, 50);
    mdIns.AddField("ID", TFieldType::String, 2);
    mdIns.AddField("CAPTION", TFieldType::String, 10);
    Start();
    if (m_Inputs)
        m_Inputs->SetReadLink(this);
}

TdmInEvents::~TdmInEvents()
{
    if (m_Inputs)
        m_Inputs->SetReadLink(nullptr);
}

void TdmInEvents::Init()
{
    InitInEvents();
    InitIns();
}

void TdmInEvents::LocalizeLookups()
{
    InitInEventTypes();
}

void TdmInEvents::NewRecordDefaults(TMemData& table)
{
    table.FieldByName("INID").SetAsInteger(1);
    table.FieldByName("CTYPE").SetAsString("1");
    table.FieldByName("UID").SetAsString(NewUid());
    table.FieldByName("VI").SetAsInteger(1);
    table.FieldByName("SNAME").SetAsString("DEFAULT");
}

// Any INID change rewrites the Contact ID columns. For example, INID 7 gives CCODE "130", CPART
// "01" and CZONE "007"; INID 1234 gives "1234", since rightJustified does not cut longer text.
void TdmInEvents::mdInEventsINIDChange(TMemField& field)
{
    TMemData& table = field.DataSet();
    table.FieldByName("CCODE").SetAsString("130");
    table.FieldByName("CPART").SetAsString("01");
    table.FieldByName("CZONE").SetAsString(QString::number(field.AsInteger()).rightJustified(3, '0'));
}

void TdmInEvents::InitIns()
{
    TViewsOff off(mdIns);
    mdIns.Close();
    mdIns.Open();
    // One lookup row per row of the inputs table; for example, 4 inputs give IDs "1".."4" with
    // captions "IN1".."IN4". There are none when the inputs module is absent or its table is
    // inactive.
    const int inputs = m_Inputs && m_Inputs->mdInputs.Active() ? m_Inputs->mdInputs.RecordCount() : 0;
    for (int i = 1; i <= inputs; ++i)
    {
        mdIns.Append();
        mdIns.FieldByName("ID").SetAsString(QString::number(i));
        mdIns.FieldByName("CAPTION").SetAsString("IN" + QString::number(i));
        mdIns.Post();
    }
    mdIns.First();
}

bool TdmInEvents::HasInEvent(int index)
{
    // Only rows the view rule shows count, so rows already deleted do not.
    return AnyShownRow([index](TMemData& t) { return t.FieldByName("INID").AsInteger() == index; });
}

void TdmInEvents::DeleteInEvents(int index)
{
    // Posts any pending edit before searching. Every row with that INID is then deleted one Locate
    // at a time, and the previous current row is restored only if its bookmark is still valid.
    mdInEvents.CheckBrowseMode();
    if (!mdInEvents.Active() || mdInEvents.IsEmpty())
        return;
    TViewsOff off(mdInEvents);
    const TBookmark at = mdInEvents.GetBookmark();
    while (mdInEvents.Locate("INID", index))
        RowState::DeleteRow(mdInEvents);
    if (mdInEvents.BookmarkValid(at))
        mdInEvents.GotoBookmark(at);
}
