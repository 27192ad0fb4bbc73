// Configuration archive reader: whatever the archive holds, a load that is refused leaves every table
// and flag as it was, and a load that is taken leaves no value that the next write could not send.
// The first byte chooses the input's form: odd, the rest is an archive file as it is; even, the rest
// is the identification entry's name and the nine table texts, separated by byte 1E, packed into an
// archive with the program's password (so that the checks behind the encryption are reached).
#include "Common/TSecrets.h"
#include "connection/ModuleCommand.h"
#include "data/ModuleProperties.h"
#include "data/TdmAdminPermissions.h"
#include "data/TdmInEvents.h"
#include "data/TdmInputs.h"
#include "data/TdmMain.h"
#include "data/TdmServiceEvents.h"
#include "data/TdmShemas.h"
#include "data/TdmUevCfg.h"
#include "data/TdmVoiceCaptions.h"
#include "data/TdmWifi.h"
#include "platform/PlatformLog.h"
#include "platform/TDBHelper.h"
#include "platform/TZipArchive.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
void Silent(PlatformLog::Level, const QString&, const QString&) {}

const char* const EntryNames[] = {"properties.mds", "shemas.mds",        "inevents.mds",
                                  "uevcfg.mds",     "serviceevents.mds", "inputs.mds",
                                  "aps.mds",        "voicecaptions.mds", "admin_permissions.mds"};

// The main data module with every table module an archive fills.
struct TModules
{
    TModules()
    {
        dm = std::make_unique<TdmMain>();
        dm->DoAfterCreated();
        dm->SetConnectedInputsSource([] { return 4; });
        shemas = std::make_unique<TdmShemas>(*dm);
        inputs = std::make_unique<TdmInputs>(*dm);
        voice = std::make_unique<TdmVoiceCaptions>(*dm);
        inEvents = std::make_unique<TdmInEvents>(*dm, inputs.get(), shemas.get());
        serviceEvents = std::make_unique<TdmServiceEvents>(*dm, shemas.get());
        uevCfg = std::make_unique<TdmUevCfg>(*dm, shemas.get());
        wifi = std::make_unique<TdmWifi>(*dm);
        permissions = std::make_unique<TdmAdminPermissions>(*dm);
        inputs->ConfigureInputs(4);
    }
    // The module tables whose values a write sends.
    std::vector<TMemData*> ModuleTables()
    {
        return {&shemas->mdShemas,
                &inputs->mdInputs,
                &dm->mdVoiceCaptions,
                &inEvents->mdInEvents,
                &serviceEvents->mdServiceEvents,
                &uevCfg->mdUevCfg,
                &wifi->mdAPList,
                &permissions->mdAdminPermissions};
    }
    QByteArray Fingerprint()
    {
        QByteArray bytes = dm->mdModuleProperties.SaveToBinary();
        for (TMemData* table : ModuleTables())
            bytes += table->SaveToBinary();
        bytes += permissions->mdAdminPermissionsInterface.SaveToBinary();
        for (const char* flag : {"IMPORT", "ENABLE_WRITE"})
            bytes += dm->Setting(flag).AsString().toUtf8();
        return bytes;
    }
    // Every value of an exchanged field can be part of a module command.
    bool Sendable()
    {
        QString reason;
        TMemData& p = dm->mdModuleProperties;
        for (const QString& name : ModuleProperties::ParameterNames())
            if (!ModuleCommand::CheckCommandValue(p.FieldByName(name).AsString(), ModuleCommand::TValueKind::Text,
                                                  reason))
                return false;
        for (TMemData* table : ModuleTables())
            for (int row = 0; row < table->RecordCount(); ++row)
                for (int i = 0; i < table->FieldCount(); ++i)
                    if (table->Field(i).Tag() >= 1 &&
                        !ModuleCommand::CheckCommandValue(table->ViewText(row, i),
                                                          ModuleCommand::TValueKind::TableValue, reason))
                        return false;
        return true;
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

const QString& ArchiveFile()
{
    static QTemporaryDir folder;
    static const QString fileName = folder.path() + "/fuzz.cfgk4";
    return fileName;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PlatformLog::SetSink(&Silent);
    if (size < 1)
        return 0;
    static TModules modules;
    const QByteArray input(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    QFile::remove(ArchiveFile());
    if (data[0] % 2 == 1)
    {
        QFile file(ArchiveFile());
        if (!file.open(QIODevice::WriteOnly) || file.write(input) != input.size())
            return 0;
    }
    else
    {
        const QList<QByteArray> pieces = input.split('\x1e');
        QList<TZipEntry> entries;
        if (!pieces[0].isEmpty())
            entries.append({QString::fromUtf8(pieces[0]), QByteArray("exe name: Quarl4Kandros\r\n")});
        for (qsizetype i = 1; i < pieces.size() && i <= 9; ++i)
            entries.append({EntryNames[i - 1], pieces[i]});
        TZipArchive zip(ArchiveFile(), TSecrets::ArchivePassword());
        if (!zip.Save(entries))
            return 0;
    }

    TdmMain& dm = *modules.dm;
    dm.SetSetting("IMPORT", false);
    const QByteArray before = modules.Fingerprint();
    const TLoadCfgFromFileResult result = dm.LoadCfgFromFile(ArchiveFile());
    if (dm.InitPhase() || dm.Importing())
        __builtin_trap();
    if (result == lrUnsuccessful || result == lrIncorrectVersion)
    {
        if (modules.Fingerprint() != before)
            __builtin_trap();
        return 0;
    }
    if (!dm.Setting("IMPORT").AsBoolean() || !modules.Sendable())
        __builtin_trap();
    return 0;
}
