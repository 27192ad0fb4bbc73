#pragma once

#include "platform/TMemData.h"

#include <QList>
#include <QString>

// The main program's lists of the module registry: the servers, the configuration of each server
// kind and the modules as ModuleManager.mm3 holds them, and the lookup lists built from them per
// connection kind. The fields tagged RegistryColumn are columns of the list's registry table, in
// statement order. The configuration lists follow the current server: they show only the row whose
// UID is the server's UID_SERVER_CONFIG.
class TModuleRegistryTables
{
public:
    static constexpr int RegistryColumn = 1;

    TModuleRegistryTables();
    TModuleRegistryTables(const TModuleRegistryTables&) = delete;
    TModuleRegistryTables& operator=(const TModuleRegistryTables&) = delete;

    // The configuration list and registry table of a server kind; none for a kind without one.
    TMemData* ConfigList(const QString& serverType);
    static QString ConfigTable(const QString& serverType);
    QList<TMemData*> ConfigLists();
    // The lists a connect fills and a disconnect closes: all but the protocols.
    QList<TMemData*> ConnectedLists();
    // The current server's UID_SERVER_CONFIG; empty when the server list is closed.
    QString CurrentConfigUid() const;
    // "123/456" for a YUX identifier of six characters; empty otherwise.
    static QString IdentifierDisplay(const QString& identifier);

    // The registry's lists.
    TMemData cdsServer{"cdsServer"};
    TMemData cdsServerConfigCloud{"cdsServerConfigCloud"};
    TMemData cdsServerConfigVornmon{"cdsServerConfigVornmon"};
    TMemData cdsServerConfigQorNext{"cdsServerConfigQorNext"};
    TMemData cdsModule{"cdsModule"};
    // Lookup lists.
    TMemData mdServerType{"mdServerType"};
    TMemData mdProtocols{"mdProtocols"};
    TMemData mdCloud{"mdCloud"};
    TMemData mdVornmon{"mdVornmon"};
    TMemData mdYux{"mdYux"};
    TMemData mdUdp{"mdUdp"};
    TMemData mdCloudModule{"mdCloudModule"};
    TMemData mdVornmonModule{"mdVornmonModule"};
    TMemData mdYuxModule{"mdYuxModule"};
    TMemData mdUdpModule{"mdUdpModule"};

private:
    void DefineLists();
};
