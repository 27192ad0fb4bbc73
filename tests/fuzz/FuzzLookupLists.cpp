// The shipped lookup lists: any "CidCodeNames.bla" or "TimeZoneInformations.bla" (the input's first
// byte chooses which; the rest is the file) either loads or leaves its list empty; every loaded row
// gets a caption, the event-code filter shows only rows of its type, and choosing a loaded time
// zone sets the module's bias and daylight rules without fault.
#include "Common/TApplicationManager.h"
#include "Common/TLogger.h"
#include "data/TdmMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
struct TModule
{
    TModule()
    {
        SetApplicationLogger(nullptr); // nothing is kept or written
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_RUNTIME_DIR"})
            qputenv(name, (folder.path() + "/" + name).toUtf8());
        manager = std::make_unique<TApplicationManager>("VORN", "FuzzLookupLists", "2.1.0.1");
        g_ApplicationManager = manager.get();
        QDir().mkpath(manager->CommonDataPath());
        dm = std::make_unique<TdmMain>();
        dm->DoAfterCreated();
    }
    QString File(const char* name) const { return manager->CommonDataPath() + "/" + name; }

    QTemporaryDir folder;
    std::unique_ptr<TApplicationManager> manager;
    std::unique_ptr<TdmMain> dm;
};

TModule& Module()
{
    static TModule module;
    return module;
}

void Reset(TMemData& table)
{
    table.SetFiltered(false);
    table.Close();
    table.Open();
}

void CheckCidList(TdmMain& dm)
{
    TMemData& list = dm.mdCidList;
    const int rows = list.RecordCount();
    for (list.First(); !list.Eof(); list.Next())
        if (list.FieldByName("CAPTION").AsString().isEmpty() && !list.FieldByName("ID").AsString().isEmpty())
            __builtin_trap();
    dm.SetCidListFilter(clfRecovery);
    for (list.First(); !list.Eof(); list.Next())
        if (list.FieldByName("TYPE").AsString() != "3")
            __builtin_trap();
    dm.SetCidListFilter(clfNone);
    if (list.RecordCount() != rows)
        __builtin_trap();
}

void CheckTimeZones(TdmMain& dm)
{
    TMemData& zones = dm.mdTimeZones;
    TMemData& properties = dm.mdModuleProperties;
    int tried = 0;
    for (zones.First(); !zones.Eof() && tried < 8; zones.Next(), ++tried)
    {
        if (zones.FieldByName("ID").IsNull())
            continue;
        if (!properties.Editing())
            properties.Edit();
        properties.FieldByName("SYS:DATE.TZI").SetAsInteger(zones.FieldByName("ID").AsInteger());
    }
    if (properties.Editing())
        properties.Cancel();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    TModule& module = Module();
    TdmMain& dm = *module.dm;
    const bool cidList = (data[0] & 1) == 0;
    const char* name = cidList ? TdmMain::CidListFileName : TdmMain::TimeZoneListFileName;
    {
        QFile file(module.File(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data + 1), static_cast<qint64>(size - 1)) !=
                static_cast<qint64>(size - 1))
            return 0;
    }
    if (cidList)
    {
        Reset(dm.mdCidList);
        dm.InitCidList();
        CheckCidList(dm);
    }
    else
    {
        Reset(dm.mdTimeZones);
        dm.InitTimeZones();
        CheckTimeZones(dm);
    }
    QFile::remove(module.File(name));
    return 0;
}
