#pragma once

#include "platform/TInputLimits.h"
#include "platform/TMemData.h"
#include "tools/registry/TdmWizardImportLog.h"

#include <QByteArray>
#include <QString>

class TdmRegistryAccess;

// Moves a whole registry to another computer through a portable archive (".mm3ex"): the export
// writes the registry's tables as table text entries; the import merges such an archive into the
// local registry. Servers the registry already has are reused (the built-in direct server always
// maps onto the local one), new ones are added, modules follow their servers, and a module the
// registry already has is skipped, so importing one archive twice adds nothing the second time.
// Every decision goes to the import log. The import writes in one transaction: all or nothing.
// Main thread only.
class TdmExportImport
{
public:
    static constexpr const char* ComponentName = "dmExportImport";

    TdmExportImport(TdmRegistryAccess& registry, TdmWizardImportLog& importLog, QByteArray password);

    // What an archive may hold (tests make the limits small).
    void SetInputLimits(const TInputLimits& limits) { m_Limits = limits; }

    // True once the target holds the new archive (an existing target is replaced only then).
    [[nodiscard]] bool ExportToFile(const QString& fileName);
    // False when the archive is missing or unreadable, the registry cannot be reached or the commit
    // fails (nothing is then written); true otherwise, also when single rows failed (the log has
    // them).
    [[nodiscard]] bool ImportFromFile(const QString& fileName);

    TMemData mdServerTypes{"mdServerTypes"};
    TMemData mdServers{"mdServers"};
    TMemData mdServerConfigCloud{"mdServerConfigCloud"};
    TMemData mdServerConfigVornmon{"mdServerConfigVornmon"};
    TMemData mdServerConfigQorNext{"mdServerConfigQorNext"};
    TMemData mdModuleTypes{"mdModuleTypes"};
    TMemData mdModules{"mdModules"};

    const TImportCounters& Counters() const { return m_Counters; }

private:
    void DefineTables();
    bool Import(const QString& fileName);
    void CreateServersTodo();
    void RefreshServerTypes();
    void RefreshModuleTypes();
    void RefreshTypes(TMemData& table, const QString& registryTable, const char* constant, const char* method);
    void CreateModulesTodo();
    void AddLine(const char* constant, const QString& text, int type);
    static QString Sender(const QString& method) { return method + " (" + ComponentName + ")"; }

    TdmRegistryAccess& m_Registry;
    TdmWizardImportLog& m_ImportLog;
    QByteArray m_Password;
    TInputLimits m_Limits;
    TImportCounters m_Counters;
};

extern TdmExportImport* dmExportImport;
