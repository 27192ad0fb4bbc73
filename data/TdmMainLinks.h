#pragma once

#include "Common/DefaultServer.h"
#include "registrydb/RegistryTypes.h"

#include <QString>

class TdmBase;

// What the main data module asks of the module registry: the registry server that stands for a
// cloud address and port (added to the registry when it has none; empty when there is none), and
// the address and port of a registry server.
class TModuleRegistryLink
{
public:
    virtual ~TModuleRegistryLink() = default;
    virtual QString GetCloudUID(const QString& address, const QString& port) = 0;
    // False when the registry has no such server. Without a registry only the built-in cloud server
    // is known.
    virtual bool GetServerAddress(const QString& serverUid, QString& address, int& port)
    {
        return BuiltInServerAddress(serverUid, address, port);
    }
    static bool BuiltInServerAddress(const QString& serverUid, QString& address, int& port)
    {
        if (serverUid != QLatin1String(Registry::BuiltInCloudServer))
            return false;
        address = DefaultServer::Address();
        port = DefaultServer::Port;
        return true;
    }
};

// What the main data module reads of the module's status: its identifier (TID), empty while
// unknown.
class TModuleStatusLink
{
public:
    virtual ~TModuleStatusLink() = default;
    virtual QString TID() const = 0;
    // The module's firmware version (FWV), empty while unknown.
    virtual QString FWV() const { return {}; }
};

// The other data modules that the main data module initialises and localises, in the order it
// calls them. A module that does not exist (yet) is null and left out.
struct TDataModules
{
    TdmBase* ModuleManager = nullptr;
    TdmBase* Wifi = nullptr;
    TdmBase* StatusAndDebug = nullptr;
    TdmBase* InEvents = nullptr;
    TdmBase* ServiceEvents = nullptr;
    TdmBase* AdminPermissions = nullptr;
    TdmBase* UevCfg = nullptr;
    TdmBase* ImportLog = nullptr;
};
