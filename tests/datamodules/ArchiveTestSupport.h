#pragma once

// The main data module with every table a configuration archive carries, each in its own data
// module: schemes, inputs, voice slots, input and service events, SMS commands, access points and
// admin permissions.

#include "datamodules/StagesLinkSupport.h"

#include "Common/TApplicationManager.h"
#include "Common/TSecrets.h"
#include "data/TdmAdminPermissions.h"
#include "data/TdmInEvents.h"
#include "data/TdmInputs.h"
#include "data/TdmServiceEvents.h"
#include "data/TdmShemas.h"
#include "data/TdmUevCfg.h"
#include "data/TdmVoiceCaptions.h"
#include "data/TdmWifi.h"
#include "platform/Folders.h"
#include "platform/TZipArchive.h"

#include <QFile>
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

struct TArchiveModules
{
    TArchiveModules(bool pro, bool wifi, int inputs) : TArchiveModules()
    {
        if (pro)
            dm->SetProVersion();
        else
            dm->SetStandardVersion();
        if (wifi)
            dm->SetWifiVersion();
        else
            dm->SetModemVersion();
        dm->SetConnectedInputsSource([inputs] { return inputs; });
    }
    // Edition, link and inputs left to the connected module's type answer.
    TArchiveModules()
    {
        dm = std::make_unique<TdmMain>(TDataModules{});
        dm->DoAfterCreated();
        dm->SetSetting("POWER_USER", true);
        dm->SetSetting("UID_NEW", "0123456789");
        shemas = std::make_unique<TdmShemas>(*dm);
        this->inputs = std::make_unique<TdmInputs>(*dm);
        voice = std::make_unique<TdmVoiceCaptions>(*dm);
        inEvents = std::make_unique<TdmInEvents>(*dm, this->inputs.get(), shemas.get());
        serviceEvents = std::make_unique<TdmServiceEvents>(*dm, shemas.get());
        uevCfg = std::make_unique<TdmUevCfg>(*dm, shemas.get());
        this->wifi = std::make_unique<TdmWifi>(*dm);
        permissions = std::make_unique<TdmAdminPermissions>(*dm);
    }
    ~TArchiveModules()
    {
        permissions.reset();
        wifi.reset();
        uevCfg.reset();
        serviceEvents.reset();
        inEvents.reset();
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

    TMemData& InEvents() { return inEvents->mdInEvents; }
    TMemData& ServiceEvents() { return serviceEvents->mdServiceEvents; }
    TMemData& UevCfg() { return uevCfg->mdUevCfg; }
    TMemData& APs() { return wifi->mdAPList; }
    TMemData& Permissions() { return permissions->mdAdminPermissions; }
    TMemData& PermissionFlags() { return permissions->mdAdminPermissionsInterface; }
    // The tables of the data modules beside the main data module's.
    std::vector<TMemData*> Tables()
    {
        return {&shemas->mdShemas, &inputs->mdInputs, &InEvents(), &ServiceEvents(), &UevCfg(), &APs(),
                &Permissions(),    &PermissionFlags()};
    }

    std::unique_ptr<TdmMain> dm;
    std::unique_ptr<TdmShemas> shemas;
    std::unique_ptr<TdmInputs> inputs;
    std::unique_ptr<TdmVoiceCaptions> voice;
    std::unique_ptr<TdmInEvents> inEvents;
    std::unique_ptr<TdmServiceEvents> serviceEvents;
    std::unique_ptr<TdmUevCfg> uevCfg;
    std::unique_ptr<TdmWifi> wifi;
    std::unique_ptr<TdmAdminPermissions> permissions;
};

// The rows of one module table of the whole-configuration image, as the module's reply gives them.
inline QString FixtureRows(const QString& table)
{
    QFile file(ImageFile("whole-configuration.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString rows;
    bool inside = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
    {
        if (line.startsWith(QLatin1Char('[')))
            inside = line.startsWith("[TABLE " + table + " ");
        else if (inside && line.startsWith(QLatin1Char('<')))
            rows += line + "\r";
    }
    return rows;
}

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
    for (auto [module, table] :
         std::initializer_list<std::pair<TDeviceTable*, const char*>>{{m.shemas.get(), "EVSCH"},
                                                                      {m.inputs.get(), "INCF"},
                                                                      {m.voice.get(), "VFLIST"},
                                                                      {m.inEvents.get(), "INEV"},
                                                                      {m.serviceEvents.get(), "SRVEV"},
                                                                      {m.uevCfg.get(), "UEVCFG"},
                                                                      {m.wifi.get(), "APLIST"},
                                                                      {m.permissions.get(), "CFGACR"}})
        module->RefreshFrom(FixtureRows(table));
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

// A table's text with the row states of the access points and the admin permissions left out: a load
// decides them (every loaded access point and permission is new to the connected module).
inline QString ComparableText(const QString& name, TMemData& table)
{
    QStringList lines = QString::fromUtf8(TableText(table)).split("\r\n");
    if ((name != "aps.mds" && name != "admin_permissions.mds") || lines.isEmpty())
        return lines.join("\r\n");
    const qsizetype status = lines[0].split(QLatin1Char('\t')).indexOf("STATUS");
    for (QString& line : lines)
    {
        QStringList values = line.split(QLatin1Char('\t'));
        if (status >= 0 && status < values.size())
            values.removeAt(status);
        line = values.join(QLatin1Char('\t'));
    }
    return lines.join("\r\n");
}

// The module tables of two sets of modules side by side (the properties apart).
inline std::vector<std::tuple<QString, TMemData*, TMemData*>> TableTriples(TArchiveModules& a, TArchiveModules& b)
{
    return {{"shemas.mds", &a.shemas->mdShemas, &b.shemas->mdShemas},
            {"inevents.mds", &a.InEvents(), &b.InEvents()},
            {"uevcfg.mds", &a.UevCfg(), &b.UevCfg()},
            {"serviceevents.mds", &a.ServiceEvents(), &b.ServiceEvents()},
            {"inputs.mds", &a.inputs->mdInputs, &b.inputs->mdInputs},
            {"aps.mds", &a.APs(), &b.APs()},
            {"voicecaptions.mds", &a.dm->mdVoiceCaptions, &b.dm->mdVoiceCaptions},
            {"admin_permissions.mds", &a.Permissions(), &b.Permissions()},
            {"permission flags", &a.PermissionFlags(), &b.PermissionFlags()}};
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
    for (TMemData* table : {&m.dm->mdModuleProperties, &m.dm->mdModulePropertiesMirror, &m.dm->mdVoiceCaptions})
        bytes += table->SaveToBinary();
    for (TMemData* table : m.Tables())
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
