#pragma once

#include "cloud/TQorNextClientLink.h"
#include "data/moduleregistry/TModuleRegistryTables.h"
#include "data/moduleregistry/TRegistryEditor.h"
#include "data/moduleregistry/TRegistryReader.h"
#include "data/moduleregistry/Types.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The QOR.Next cloud service's part of the registry: a server's device list asked for and merged
// into that server's modules (each device finds its row through a TModuleIndex), and the relay
// parameters of one device asked for while the caller waits. Main thread only; the cloud client's
// answers arrive through its callbacks on the main thread.
class TRegistryCloudService
{
public:
    // refresh reads the registry again (after a merge that failed half-way).
    TRegistryCloudService(TModuleRegistryTables& tables, TRegistryReader& reader, TRegistryEditor& editor,
                          const TModuleManagerTiming& timing, QString moduleName, std::function<void()> refresh);
    ~TRegistryCloudService();
    TRegistryCloudService(const TRegistryCloudService&) = delete;
    TRegistryCloudService& operator=(const TRegistryCloudService&) = delete;

    // The cloud client (default: the program's global one).
    void SetCloudLink(TQorNextClientLink* link) { m_CloudLink = link; }

    // See TdmModuleManager.
    void GetQorNextModules();
    bool GetQorNextConnectionParameters(const QString& identifier, const QString& serverUid,
                                        TQorNextConnectionParameters& parameters);
    // Merges a device list that waited for an edit to end, once no edit is pending.
    void RunPendingMerge();

private:
    struct TDeviceList
    {
        QString serverUid;
        QList<TQorNextDevice> devices;
    };

    TQorNextClientLink* CloudLink() const;
    // The language text whose constant is message without blanks; RequestFailed when there is none
    // (the message itself is logged).
    QString MessageText(const QString& message, const QString& sender) const;
    void GetQorNextModulesCallbackProcedure(TQorNextJobNumber job, const QString& serverUid);
    void MergeDeviceList(const TDeviceList& list);

    TModuleRegistryTables& m_Tables;
    TRegistryReader& m_Reader;
    TRegistryEditor& m_Editor;
    TModuleManagerTiming m_Timing;
    QString m_ModuleName;
    std::function<void()> m_Refresh;
    TQorNextClientLink* m_CloudLink = nullptr;
    TQorNextJobNumber m_DeviceListJob = 0;
    std::optional<TDeviceList> m_PendingDeviceList;
    QObject m_Context; // owner of the queued calls into this piece
};
