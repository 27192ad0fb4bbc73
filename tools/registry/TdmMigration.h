#pragma once

#include "platform/TInputLimits.h"
#include "platform/TMemData.h"
#include "tools/registry/TdmWizardImportLog.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

class TdmRegistryAccess;

// Migration of the module lists that older versions of the service software kept in files of their
// own: a protected archive (".modules", ".modules2", ".modules3") holding an identification file
// "*.info" and the table text "modules2.mds", or a table file in the memory table's binary form
// (".mmd"). Each row of the file becomes candidate servers and modules (groups A to F of its
// columns); the wizard lets the user name and choose them, and Import writes the chosen ones in one
// transaction. Servers and modules the registry already has are marked at the load and looked up
// again inside the import's transaction, so a module the file lists twice, or that the main program
// added while the wizard was open, is written once, and a second run of the same file adds nothing.
// Main thread only.
class TdmMigration
{
public:
    static constexpr const char* ComponentName = "dmMigration";

    TdmMigration(TdmRegistryAccess& registry, TdmWizardImportLog& importLog, QByteArray password, QString brandPath);

    // What a file may hold (tests make the limits small).
    void SetInputLimits(const TInputLimits& limits) { m_Limits = limits; }

    // Refills mdFileNameTips with the older registry files under the brand folder.
    void Init();
    // Reads the file and builds mdServers and mdModules. False when the file cannot be read or a row
    // is not usable, with the reason: in errorText the detail (also logged), in message the reason
    // for the user in the active language; the lists are then empty.
    [[nodiscard]] bool LoadFile(const QString& fileName, QString* errorText = nullptr, QString* message = nullptr);
    // Writes the servers that are not EXISTING and the modules chosen for IMPORT in one transaction;
    // false when anything failed (nothing is then written). A server or module the registry has by
    // then is skipped like one marked at the load; the modules of such a server are written with the
    // registry's server.
    bool Import();

    const QString& ModuleType() const { return m_ModuleType; }
    // Also gives the type to every candidate module.
    void SetModuleType(const QString& moduleType);

    TMemData mdFileNameTips{"mdFileNameTips"}; // NAME
    TMemData mdFileContent{"mdFileContent"};   // the rows of the loaded file
    TMemData mdServers{"mdServers"};
    TMemData mdModules{"mdModules"};
    TMemData mdProtocols{"mdProtocols"}; // PROTOCOL, NAME: 0 VORNmon, 1 YUX

    const TImportCounters& Counters() const { return m_Counters; }

    // The name of the candidate server with that UID as mdServers holds it now (the user may have
    // renamed it); nothing when no candidate has that UID. The modules grid shows and sorts its
    // server column through this, so it answers from an index of mdServers' shown rows, rebuilt when
    // that index no longer fits.
    std::optional<QString> ServerName(const QString& uid) const;

    // The module type the first of the known words in the text sets, or the previous one.
    static QString ModuleTypeFromName(const QString& text, const QString& previous);

private:
    struct TRowValues;

    void DefineTables();
    void ClearLists();
    bool ReadFile(QString& errorText, QString& message);
    bool ReadArchive(QString& errorText, QString& message);
    bool BuildLists(QString& errorText);
    bool AddRow(QString& errorText);
    QString FindServer(const QString& address, qint32 port, const QString& password, int protocol);
    void AddModule(const TRowValues& row, const QString& serverUid, const QString& identifier);
    // Whether the registry has the server or the module: asked at the load, and again at the import.
    bool ServerInRegistry(const QString& address, qint32 port, const QString& password, QString& serverUid,
                          QString& serverName);
    bool ModuleInRegistry(const QString& serverUid, const QString& identifier, const QString& mac);
    bool ImportServers(QHash<QString, QString>& registryServers);
    bool ImportModules(const QHash<QString, QString>& registryServers);
    void AddLine(const char* constant, const QString& text, int type, const QString& logText = QString());
    static QString Sender(const QString& method) { return method + " (" + ComponentName + ")"; }

    TdmRegistryAccess& m_Registry;
    TdmWizardImportLog& m_ImportLog;
    QByteArray m_Password;
    QString m_BrandPath;
    QString m_Path;
    QString m_FileName; // upper case
    QString m_ModuleType;
    TInputLimits m_Limits;
    TImportCounters m_Counters;
    // The candidate server of each address and port, and the UIDs of every candidate server, while
    // the lists are built.
    QHash<std::pair<QString, qint32>, QString> m_ServerOfAddress;
    QSet<QString> m_ServerUids;
    // The shown row of each candidate server's UID in mdServers, and how many rows it was built from.
    mutable QHash<QString, int> m_ServerRowOfUid;
    mutable int m_ServerRowsIndexed = -1;
};

extern TdmMigration* dmMigration;
