#pragma once

#include "connection/JobTypes.h"
#include "data/moduleregistry/TModuleRegistryTables.h"
#include "data/moduleregistry/TRegistryEditor.h"
#include "data/moduleregistry/TRegistryReader.h"
#include "registrydb/TRegistryDatabase.h"

#include <QString>

#include <functional>

// Moves a module between the registry and the connection settings of the main data module: a
// registry module's identifier, server and password into the fields of its connection kind, and the
// module the connection fields of the mode in force describe into the registry (added, or its row
// updated). Main thread only.
class TModuleConnectionMapping
{
public:
    TModuleConnectionMapping(TModuleRegistryTables& tables, TRegistryReader& reader, TRegistryEditor& editor,
                             TRegistryDatabase& registry, QString moduleName);
    TModuleConnectionMapping(const TModuleConnectionMapping&) = delete;
    TModuleConnectionMapping& operator=(const TModuleConnectionMapping&) = delete;

    // The main data module's settings row holding the connection fields (kept in edit state); without
    // it no module moves.
    void SetConnectionSettings(TMemData* settings) { m_ConnectionSettings = settings; }
    // The connection mode in force (default: the connection manager's).
    void SetConnectionModeSource(std::function<TConnectionMode()> source)
    {
        m_ConnectionModeSource = std::move(source);
    }

    // See TdmModuleManager.
    bool GetModuleFromManager(const QString& moduleUid, TConnectionMode& mode);
    bool AddModuleToManager(bool storePassword, QString& moduleUid);
    bool HasStoredPassword(const QString& moduleUid);

private:
    TConnectionMode ConnectionMode() const;
    QString Sender(const QString& method) const { return method + " (" + m_ModuleName + ")"; }

    TModuleRegistryTables& m_Tables;
    TRegistryReader& m_Reader;
    TRegistryEditor& m_Editor;
    TRegistryDatabase& m_Registry;
    QString m_ModuleName;
    TMemData* m_ConnectionSettings = nullptr;
    std::function<TConnectionMode()> m_ConnectionModeSource;
};
