#pragma once

// The main data module with every table a configuration archive carries: the schemes, inputs and
// voice slots of their own data modules, and stand-ins for the event tables, SMS commands, access
// points and admin permissions, registered as the data modules register them.

#include "datamodules/StagesLinkSupport.h"

#include "Common/TApplicationManager.h"
#include "Common/TSecrets.h"
#include "data/TdmInputs.h"
#include "data/TdmShemas.h"
#include "data/TdmVoiceCaptions.h"
#include "platform/Folders.h"
#include "platform/TZipArchive.h"

#include <QTemporaryDir>

#include <tuple>

namespace ArchiveTest
{
using namespace StagesTest;

// The program's identity, as the identification file names it.
struct TApplicationFixture
{
    TApplicationFixture()
    {
        manager = std::make_unique<TApplicationManager>("VORN", "ArchiveTest", "6.2.0.11");
        g_ApplicationManager = manager.get();
    }
    ~TApplicationFixture() { g_ApplicationManager = nullptr; }
    std::unique_ptr<TApplicationManager> manager;
};

class TStandInTables : public TdmBase
{
public:
    TStandInTables() : TdmBase("dmStandIns")
    {
        auto declare = [](TMemData& table, const QList<std::pair<QString, int>>& fields) {
            table.AddField("STATUS", TFieldType::Integer);
            for (const auto& [name, tag] : fields)
                table.AddField(name,
                               name == "ACTIVE"  ? TFieldType::Boolean
                               : name == "INPUT" ? TFieldType::Integer
                                                 : TFieldType::String,
                               50, tag);
            table.OnNewRecord = [](TMemData& t) { TDBHelper::InitFieldsOnNewRecord(t); };
        };
        declare(events, {{"UID", 2}, {"INPUT", 1}, {"SCHEME", 1}, {"ACTIVE", 1}});
        declare(service, {{"UID", 2}, {"EVENT", 1}, {"ACTIVE", 1}});
        declare(uev, {{"UID", 2}, {"CMD", 1}, {"TEXT", 1}});
        declare(aps, {{"SSID.BACKUP", 0}, {"SSID", 1}, {"WPA", 1}, {"WPA.DISPLAY", 0}});
        declare(admins, {{"UID", 2}, {"NAME", 1}, {"PASSWORD", 1}});
        // The shown key is derived from the stored one, as the access points' rule derives it.
        aps.FieldByName("WPA").OnChange = [](TMemField& f) {
            f.DataSet().FieldByName("WPA.DISPLAY").SetAsString("clear " + f.AsString());
        };
        Init();
    }
    void Localize() override {}
    void Init() override
    {
        for (TMemData* table : Tables())
        {
            table->Close();
            table->Open();
            RowState::UseViewRule(*table);
        }
    }
    std::vector<TMemData*> Tables() { return {&events, &service, &uev, &aps, &admins}; }

    TMemData events{"mdInEvents"};
    TMemData service{"mdServiceEvents"};
    TMemData uev{"mdUevCfg"};
    TMemData aps{"mdAPList"};
    TMemData admins{"mdAdminPermissions"};
};

struct TArchiveModules
{
    TArchiveModules(bool pro, bool wifi, int inputs)
    {
        TDataModules modules;
        modules.InEvents = &standIns;
        dm = std::make_unique<TdmMain>(modules);
        dm->DoAfterCreated();
        dm->SetSetting("POWER_USER", true);
        dm->SetSetting("UID_NEW", "0123456789");
        if (pro)
            dm->SetProVersion();
        else
            dm->SetStandardVersion();
        if (wifi)
            dm->SetWifiVersion();
        else
            dm->SetModemVersion();
        dm->SetConnectedInputsSource([inputs] { return inputs; });
        shemas = std::make_unique<TdmShemas>(*dm);
        this->inputs = std::make_unique<TdmInputs>(*dm);
        voice = std::make_unique<TdmVoiceCaptions>(*dm);
        auto reg = [this](TConfigTable table, const char* module, TMemData& memdata, const QStringList& fields) {
            dm->RegisterTableStage(
                table,
                {[this, module, &memdata, fields] { dm->ReadMemdata(module, memdata, fields, "Reading"); }, &memdata});
        };
        reg(TConfigTable::InEvents, "INEV", standIns.events, {"UID", "INPUT", "SCHEME", "ACTIVE"});
        reg(TConfigTable::ServiceEvents, "SRVEV", standIns.service, {"UID", "EVENT", "ACTIVE"});
        reg(TConfigTable::UevCfg, "UEVCFG", standIns.uev, {"UID", "CMD", "TEXT"});
        reg(TConfigTable::APList, "APLIST", standIns.aps, {"SSID", "WPA"});
        reg(TConfigTable::AdminPermissions, "CFGACR", standIns.admins, {"UID", "NAME", "PASSWORD"});
    }
    ~TArchiveModules()
    {
        voice.reset();
        inputs.reset();
        shemas.reset();
        dm.reset();
    }

    void Property(const QString& name, const QVariant& value)
    {
        TMemData& p = dm->mdModuleProperties;
        if (!p.Editing())
            p.Edit();
        p.FieldByName(name).SetValue(value);
        p.Post();
    }

    int Status() const { return dm->Setting("READ_WRITE_OPERATION_STATUS").AsInteger(); }
    // A read (0) or write (1) sequence ticked as the main window's timer ticks it, to its end.
    [[nodiscard]] bool Run(int type)
    {
        dm->SetSetting("READ_WRITE_OPERATION_TYPE", type);
        dm->SetSetting("READ_WRITE_OPERATION_STATUS", 1);
        return PumpUntil([&] { return !dm->RunReadWriteStage(); }, std::chrono::milliseconds(15000));
    }

    TStandInTables standIns; // outlives the main data module, which reinitialises it
    std::unique_ptr<TdmMain> dm;
    std::unique_ptr<TdmShemas> shemas;
    std::unique_ptr<TdmInputs> inputs;
    std::unique_ptr<TdmVoiceCaptions> voice;
};

inline QString Reply(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + "\r";
    return text;
}

// A configuration with Unicode names, empty values, rounded companions and secrets.
inline void FillSample(TArchiveModules& m, const QString& channelName = QString::fromUtf8("Központ – ő 中心"))
{
    TMemData& p = m.dm->mdModuleProperties;
    p.Edit();
    p.FieldByName("IPC1:CFG.NAME").SetAsString(channelName);
    p.FieldByName("IPC2:CFG.NAME").SetAsString("");
    p.FieldByName("IPC1:CFG.LFQ").SetAsInteger(90500);
    p.FieldByName("ERR:CFG.P1L").SetAsInteger(11700);
    p.FieldByName("DEV:UCFG.MAC").SetAsString("00:11:22:33:44:55");
    p.FieldByName("MDM1:CFG.NWS").SetAsInteger(2);
    p.FieldByName("APPID1:CFG.PW.DISPLAY").SetAsString("Titok-1");
    p.FieldByName("GPRS:APN1.PIN.DISPLAY").SetAsString("1234");
    p.Post();
    m.shemas->RefreshFrom(
        Reply({"<0><DEFAULT><m1,1><m2,0><><><><>", QString::fromUtf8("<1><Éjszaka><m2,1><c1,0><><><><>")}));
    m.inputs->RefreshFrom(
        Reply({QString::fromUtf8("<0><IN1><Bejárati ajtó><NO><5><5><0><0><0><0><0><0>"),
               "<1><IN2><Ablak><NC><100><200><10><20><0><0><0><0>", "<2><IN3><Ablak><NO><5><5><0><0><1><0><0><0>",
               "<3><IN4><><NO><5><5><0><0><0><0><0><0>"}));
    m.voice->RefreshFrom(Reply({QString::fromUtf8("<0><1><Riasztás><1>"), "<1><2><><0>"}));
    AddRow(m.standIns.events, {{"UID", "A1B2C3D4E5"}, {"INPUT", 1}, {"SCHEME", "DEFAULT"}, {"ACTIVE", true}});
    AddRow(m.standIns.events, {{"UID", "B1B2C3D4E5"}, {"INPUT", 2}, {"SCHEME", QString::fromUtf8("Éjszaka")}});
    AddRow(m.standIns.service, {{"UID", "5A00000001"}, {"EVENT", QString::fromUtf8("Tápfeszültség hiba")}});
    AddRow(m.standIns.uev, {{"UID", "7C00000001"}, {"CMD", "ARM"}, {"TEXT", QString::fromUtf8("Élesítve ✓")}});
    AddRow(m.standIns.aps, {{"SSID.BACKUP", "Home"}, {"SSID", "Home"}, {"WPA", "E1F2"}});
    AddRow(m.standIns.admins, {{"UID", "AA00000001"}, {"NAME", QString::fromUtf8("Admin Ő")}, {"PASSWORD", "X"}});
}

// The table entries of an archive, in their order.
inline QStringList EntryNames()
{
    return {"properties.mds", "shemas.mds", "inevents.mds",      "uevcfg.mds",           "serviceevents.mds",
            "inputs.mds",     "aps.mds",    "voicecaptions.mds", "admin_permissions.mds"};
}

inline QByteArray TableText(TMemData& table)
{
    return TDBHelper::SaveMemdataToBytes(table);
}

// The module tables of two sets of modules side by side (the properties apart).
inline std::vector<std::tuple<QString, TMemData*, TMemData*>> TableTriples(TArchiveModules& a, TArchiveModules& b)
{
    return {{"shemas.mds", &a.shemas->mdShemas, &b.shemas->mdShemas},
            {"inevents.mds", &a.standIns.events, &b.standIns.events},
            {"uevcfg.mds", &a.standIns.uev, &b.standIns.uev},
            {"serviceevents.mds", &a.standIns.service, &b.standIns.service},
            {"inputs.mds", &a.inputs->mdInputs, &b.inputs->mdInputs},
            {"aps.mds", &a.standIns.aps, &b.standIns.aps},
            {"voicecaptions.mds", &a.dm->mdVoiceCaptions, &b.dm->mdVoiceCaptions},
            {"admin_permissions.mds", &a.standIns.admins, &b.standIns.admins}};
}

// Every property as "name=value" but those a load sets from the connected module or the import.
inline QStringList PropertyTexts(TdmMain& dm)
{
    QStringList texts;
    TMemData& p = dm.mdModuleProperties;
    for (int i = 0; i < p.FieldCount(); ++i)
    {
        const QString name = p.Field(i).FieldName();
        if (name != "DEV:UCFG.MAC" && name != "MDM1:CFG.NWS" && !name.startsWith("GVOICE:CFG.NV"))
            texts << name + "=" + p.Field(i).AsString();
    }
    return texts;
}

// Everything a load may change: every table whole, and the flags.
inline QByteArray Fingerprint(TArchiveModules& m)
{
    QByteArray bytes;
    for (TMemData* table : {&m.dm->mdModuleProperties, &m.dm->mdModulePropertiesMirror, &m.shemas->mdShemas,
                            &m.inputs->mdInputs, &m.dm->mdVoiceCaptions})
        bytes += table->SaveToBinary();
    for (TMemData* table : m.standIns.Tables())
        bytes += table->SaveToBinary();
    for (const char* flag : {"IMPORT", "ENABLE_WRITE", "EVENTS_FOLLOW"})
        bytes += m.dm->Setting(flag).AsString().toUtf8();
    return bytes;
}

// "inputs.mds" with rows IN1..INn.
inline QByteArray InputsText(int rows)
{
    TArchiveModules m(false, false, rows);
    m.inputs->ConfigureInputs(rows);
    return TableText(m.inputs->mdInputs);
}
} // namespace ArchiveTest
