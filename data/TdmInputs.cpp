// The alarm inputs, their polarities and the IP camera lookup.
#include "data/TdmInputs.h"

#include "data/RowState.h"
#include "data/TFieldCaptions.h"
#include "data/TdmMain.h"

#include "platform/TDBHelper.h"
#include "platform/TLanguageManager.h"

// Starts null; nothing in this file assigns it.
TdmInputs* dmInputs = nullptr;

// Default texts for the constants: the two polarity captions used by InitInputPolarities, and the
// camera captions InitIpCam falls back on when a camera has no name of its own.
void TdmInputs::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"NormallyOpen", "NO"},
        {"NormallyClose", "NC"},
        {"IpCam1", "Kamera 1."},
        {"IpCam2", "Kamera 2."},
        {"IpCam3", "Kamera 3."},
        {"IpCam4", "Kamera 4."},
    });
}

// The table descriptor lists the 11 columns read and written for "INCF"; the count matches the
// list. The order of the body matters: texts are registered before Localize looks them up, tables
// are declared before Init opens them, and the module joins the main module last so its Init and
// Localize passes reach it.
TdmInputs::TdmInputs(TdmMain& main)
    : TdmBase("dmInputs"), TDeviceTable(main, mdInputs,
                                        {TConfigTable::Inputs,
                                         "INCF",
                                         "SelectShemas",
                                         {"ID", "NAME", "POL", "ISEN", "OSEN", "ED", "LD", "H24", "LIM", "FORC", "FOL"},
                                         11,
                                         blFail,
                                         "RefreshInputs (dmMain)"})
{
    RegisterTexts();
    DeclareTables();
    RegisterStages();
    Init();
    Localize();
    main.AddDeviceTableModule(this);
}

// Leaves the main module's Init and Localize passes, then registers an empty stage for the Inputs
// table so the stage machine no longer points at this module's rows.
TdmInputs::~TdmInputs()
{
    Main().RemoveDeviceTableModule(this);
    Main().RegisterTableStage(TConfigTable::Inputs, {});
}

void TdmInputs::DeclareTables()
{
    mdInputs.AddField("STATUS", TFieldType::Integer);
    mdInputs.AddField("ID", TFieldType::String, 10, 1).SetReadOnly(true);
    mdInputs.AddField("POL", TFieldType::String, 5, 1);
    // Each quantity gets four columns: stored value, shown value, rate and unit (.ME); the rules
    // attached below work across them.
    for (const char* quantity : {"ISEN", "OSEN"})
    {
        mdInputs.AddField(quantity, TFieldType::Integer, 0, 1);
        mdInputs.AddField(QString(quantity) + ".DISPLAY", TFieldType::Integer);
        mdInputs.AddField(QString(quantity) + ".RATE", TFieldType::Integer);
        mdInputs.AddField(QString(quantity) + ".ME", TFieldType::Integer);
    }
    for (const char* name : {"ED", "LD", "H24", "LIM", "FORC", "FOL"})
        mdInputs.AddField(name, TFieldType::Integer, 0, 1);
    mdInputs.AddField("NAME", TFieldType::String, 20, 1);
    mdInputs.AddCalculatedField("INDEX", TFieldType::Integer);
    mdInputs.SetSortFields({{"ID"}});
    mdInputs.OnNewRecord = [this](TMemData& t) { mdInputsNewRecord(t); };
    // INDEX is the number after the two-letter prefix of ID: "IN3" gives "3", so 3; a tail that is
    // not a number, such as "INX", gives 0.
    mdInputs.OnCalcFields = [](TMemData& t) {
        bool ok = false;
        const int index = t.FieldByName("ID").AsString().mid(2).toInt(&ok);
        t.FieldByName("INDEX").SetAsInteger(ok ? index : 0);
    };
    Main().AttachQuantityRules(mdInputs, "ISEN");
    Main().AttachQuantityRules(mdInputs, "OSEN");

    mdInputPolarities.AddField("ID", TFieldType::String, 5);
    mdInputPolarities.AddField("CAPTION", TFieldType::String, 10);
    mdIpCam.AddField("INDEX", TFieldType::String, 5);
    mdIpCam.AddField("CAPTION", TFieldType::String, 50);
}

// The generic initialisation runs first so the defaults set after it are the ones that remain:
// both quantities start at 5 with rate 1 and unit 1.
void TdmInputs::mdInputsNewRecord(TMemData& table)
{
    TDBHelper::InitFieldsOnNewRecord(table);
    // Unit and rate first: the quantity rules then keep stored and shown values equal.
    for (const char* quantity : {"ISEN", "OSEN"})
    {
        const QString q = quantity;
        table.FieldByName(q + ".ME").SetAsInteger(1);
        table.FieldByName(q + ".RATE").SetAsInteger(1);
        table.FieldByName(q).SetAsInteger(5);
        table.FieldByName(q + ".DISPLAY").SetAsInteger(5);
    }
}

// Resets the inputs table with its views held off, then rebuilds the camera list, which is built
// from the current camera properties.
void TdmInputs::Init()
{
    TViewsOff off(mdInputs);
    mdInputs.Close();
    mdInputs.Open();
    InitIpCam();
}

// The polarity list is rebuilt here because its captions come from LangText in the language now in
// force.
void TdmInputs::Localize()
{
    // The grid's columns, with the words of the input dialog.
    FieldCaptions::Apply(mdInputs, {
                                       {"ID", "ColumnInput", "Bemenet"},
                                       {"NAME", "ColumnName", "Név"},
                                       {"POL", "ColumnPolarity", "Polaritás"},
                                       {"ISEN.DISPLAY", "ColumnSensitivity", "Érzékenység"},
                                       {"ISEN.ME", "ColumnUnit", "ME"},
                                       {"OSEN.DISPLAY", "ColumnRestoreSensitivity", "Visszaállás-érzékenység"},
                                       {"OSEN.ME", "ColumnUnit", "ME"},
                                       {"ED", "ColumnEntryDelay", "Belépési késleltetés"},
                                       {"LD", "ColumnLeaveDelay", "Kilépési késleltetés"},
                                       {"H24", "ColumnZone24", "24 órás zóna"},
                                       {"LIM", "ColumnLimited", "Limited"},
                                       {"FORC", "ColumnForced", "Forced"},
                                       {"FOL", "ColumnFollow", "Follow"},
                                   });
    InitInputPolarities();
}

// Two fixed rows: ID is the value stored in an input's POL, CAPTION the translated word; the
// cursor is left on the first row.
void TdmInputs::InitInputPolarities()
{
    TViewsOff off(mdInputPolarities);
    mdInputPolarities.Close();
    mdInputPolarities.Open();
    for (const auto& [id, text] : {std::pair<const char*, const char*>{"NO", "NormallyOpen"}, {"NC", "NormallyClose"}})
    {
        mdInputPolarities.Append();
        mdInputPolarities.FieldByName("ID").SetAsString(id);
        mdInputPolarities.FieldByName("CAPTION").SetAsString(LangText(text));
        mdInputPolarities.Post();
    }
    mdInputPolarities.First();
}

// The empty-INDEX row comes first so an input can choose no camera. Cameras 1 to 4 are tried in
// order and skipped when their URL.DISPLAY property is empty; the caption is the camera's NAME,
// else the IpCam text. Example: only camera 2 has an address and no name, giving rows "" and "2"
// with the "IpCam2" caption.
void TdmInputs::InitIpCam()
{
    TViewsOff off(mdIpCam);
    mdIpCam.Close();
    mdIpCam.Open();
    mdIpCam.Append();
    mdIpCam.FieldByName("INDEX").SetAsString(QString());
    mdIpCam.FieldByName("CAPTION").SetAsString("(" + LangText("None") + ")");
    mdIpCam.Post();
    for (int n = 1; n <= 4; ++n)
    {
        const QString group = "CAM" + QString::number(n) + ":CFG.";
        if (Property(group + "URL.DISPLAY").isEmpty())
            continue;
        const QString name = Property(group + "NAME");
        mdIpCam.Append();
        mdIpCam.FieldByName("INDEX").SetAsString(QString::number(n));
        mdIpCam.FieldByName("CAPTION").SetAsString(name.isEmpty() ? LangText("IpCam" + QString::number(n)) : name);
        mdIpCam.Post();
    }
    mdIpCam.First();
}

// Appends to the rows already present without clearing them; an inputCount of 0 or less adds
// nothing. IDs run "IN1", "IN2" ..., all with polarity "NO" and no delays.
void TdmInputs::ConfigureInputs(int inputCount)
{
    TViewsOff off(mdInputs);
    mdInputs.CheckBrowseMode();
    for (int i = 1; i <= inputCount; ++i)
    {
        mdInputs.Append();
        mdInputs.FieldByName("ID").SetAsString("IN" + QString::number(i));
        mdInputs.FieldByName("POL").SetAsString("NO");
        for (const char* name : {"ED", "LD", "H24"})
            mdInputs.FieldByName(name).SetAsInteger(0);
        mdInputs.FieldByName("STATUS").SetAsInteger(ssNone);
        mdInputs.Post();
    }
    mdInputs.First();
}

// After a read the linked module rebuilds its input lookup from the fresh rows; with no link set,
// nothing happens.
void TdmInputs::AfterRead()
{
    if (m_ReadLink)
        m_ReadLink->InitIns();
}
