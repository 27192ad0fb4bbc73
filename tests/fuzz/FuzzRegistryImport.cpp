// Registry import: the table texts of an export archive (the input, its entries split at 0x1E in
// the archive's entry order) either merge into the registry or are refused with the registry's
// servers and modules as they were; an archive that merged once adds nothing the second time.
#include "FuzzRegistrySupport.h"
#include "platform/TZipArchive.h"
#include "tools/registry/TdmExportImport.h"
#include "tools/registry/TdmWizardImportLog.h"

#include <QFile>

#include <cstddef>
#include <cstdint>

namespace
{
const QByteArray Password = "FuzzExport0123ABCD";
const char* const EntryNames[] = {
    "ServerType.mds", "Server.mds", "ServerConfigCloud.mds", "ServerConfigVornmon.mds", "ServerConfigQorNext.mds",
    "ModuleType.mds", "Module.mds"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzRegistry::TFolder& folder = FuzzRegistry::Folder();
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QList<TZipEntry> entries;
    const QList<QByteArray> parts = input.split('\x1e');
    for (qsizetype i = 0; i < parts.size() && i < qsizetype(std::size(EntryNames)); ++i)
        entries.append(TZipEntry{EntryNames[i], parts[i]});
    if (!TZipArchive(folder.Path("fuzz.mm3ex"), Password).Save(entries))
        __builtin_trap();

    // Every run starts from a fresh copy of the shipped registry.
    TdmRegistryAccess& access = folder.FreshRegistry();
    const auto before = FuzzRegistry::Counts(access);
    if (before.first == 0)
        __builtin_trap();
    TdmWizardImportLog log;
    TdmExportImport import(access, log, Password);
    if (!import.ImportFromFile(folder.Path("fuzz.mm3ex")))
    {
        if (FuzzRegistry::Counts(access) != before || log.mdImportLog.IsEmpty())
            __builtin_trap();
        return 0;
    }
    folder.Written();
    const auto merged = FuzzRegistry::Counts(access);
    if (merged.first != before.first + import.Counters().ServerSuccess ||
        merged.second != before.second + import.Counters().ModuleSuccess)
        __builtin_trap();
    if (!import.ImportFromFile(folder.Path("fuzz.mm3ex")) || import.Counters().ServerSuccess != 0 ||
        import.Counters().ModuleSuccess != 0 || FuzzRegistry::Counts(access) != merged)
        __builtin_trap();
    return 0;
}
