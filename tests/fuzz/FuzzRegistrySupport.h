#pragma once

// The registry tool's readers under the fuzzer: its built-in texts, a private folder, and a copy
// of the shipped registry that is made again only after a run has written to it.

#include "Common/TLogger.h"
#include "platform/TLanguageManager.h"
#include "tools/registry/MaintenanceTexts.h"
#include "tools/registry/TdmRegistryAccess.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <utility>

namespace FuzzRegistry
{
class TFolder
{
public:
    TFolder()
    {
        SetApplicationLogger(nullptr); // nothing is kept or written
        qputenv("XDG_DATA_HOME", (folder.path() + "/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (folder.path() + "/config").toUtf8());
        MaintenanceTexts::Register();
        TLanguageManager::Instance().SetActiveLanguage(MaintenanceTexts::BuiltInLanguageId);
    }

    TdmRegistryAccess& FreshRegistry()
    {
        if (!access || written)
        {
            access.reset();
            QFile::remove(Path("ModuleManager.mm3"));
            access = std::make_unique<TdmRegistryAccess>(Path("ModuleManager.mm3"), KANDROS_SHIPPED_REGISTRY);
            written = false;
        }
        return *access;
    }
    // The run wrote to the registry: the next run starts from a fresh copy.
    void Written() { written = true; }
    QString Path(const QString& name) const { return folder.path() + "/" + name; }

private:
    QTemporaryDir folder;
    std::unique_ptr<TdmRegistryAccess> access;
    bool written = true;
};

inline TFolder& Folder()
{
    static TFolder folder;
    return folder;
}

// The registry's servers and modules as the file holds them now.
inline std::pair<int, int> Counts(TdmRegistryAccess& access)
{
    access.Refresh();
    return {access.cdsServer.RecordCount(), access.cdsModule.RecordCount()};
}
} // namespace FuzzRegistry
