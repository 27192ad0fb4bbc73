// Older registry files: any "modules2.mds" table text in a protected ".modules2" archive (or, when
// the input starts with a zero byte, the rest as a binary ".mmd" table) is either refused with a
// reason and empty lists, or gives candidates whose modules all name a server; the chosen ones are
// written whole or not at all, and a second run of the same file adds nothing.
#include "FuzzRegistrySupport.h"
#include "platform/TZipArchive.h"
#include "tools/registry/TdmMigration.h"
#include "tools/registry/TdmWizardImportLog.h"

#include <QFile>

#include <cstddef>
#include <cstdint>

namespace
{
const QByteArray Password = "FuzzModules0123ABCD";

// Every candidate module names a candidate server or one the registry has.
bool ModulesHaveServers(TdmMigration& migration, TdmRegistryAccess& access)
{
    TMemData& modules = migration.mdModules;
    for (modules.First(); !modules.Eof(); modules.Next())
    {
        const QString server = modules.FieldByName("UID_SERVER").AsString();
        if (server.isEmpty() || (!migration.mdServers.Locate("UID", server) && !access.ServerExists(server)))
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzRegistry::TFolder& folder = FuzzRegistry::Folder();
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString fileName;
    if (input.startsWith('\0'))
    {
        fileName = folder.Path("fuzz quarl4.mmd");
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input.mid(1)) != input.size() - 1)
            return 0;
    }
    else
    {
        fileName = folder.Path("fuzz.modules2");
        if (!TZipArchive(fileName, Password).Save({{"Quarl4.info", "[Info]\n"}, {"modules2.mds", input}}))
            __builtin_trap();
    }

    TdmRegistryAccess& access = folder.FreshRegistry();
    TdmWizardImportLog log;
    TdmMigration migration(access, log, Password, QString());
    QString error;
    if (!migration.LoadFile(fileName, &error))
    {
        if (error.isEmpty() || !migration.mdServers.IsEmpty() || !migration.mdModules.IsEmpty())
            __builtin_trap();
        return 0;
    }
    if (!ModulesHaveServers(migration, access))
        __builtin_trap();
    if (migration.ModuleType().isEmpty())
        migration.SetModuleType("C65D5A2948");
    const auto before = FuzzRegistry::Counts(access);
    if (!migration.Import())
    {
        if (FuzzRegistry::Counts(access) != before)
            __builtin_trap();
        return 0;
    }
    folder.Written();
    const auto written = FuzzRegistry::Counts(access);
    if (written.first != before.first + migration.Counters().ServerSuccess ||
        written.second != before.second + migration.Counters().ModuleSuccess)
        __builtin_trap();
    if (!migration.LoadFile(fileName, &error))
        __builtin_trap();
    if (migration.ModuleType().isEmpty())
        migration.SetModuleType("C65D5A2948");
    if (!migration.Import() || migration.Counters().ServerSuccess != 0 || migration.Counters().ModuleSuccess != 0 ||
        FuzzRegistry::Counts(access) != written)
        __builtin_trap();
    return 0;
}
