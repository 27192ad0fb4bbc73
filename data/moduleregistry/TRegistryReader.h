#pragma once

#include "data/moduleregistry/TModuleRegistryTables.h"
#include "data/moduleregistry/Types.h"
#include "registrydb/TRegistryDatabase.h"

#include <QString>
#include <QStringList>

#include <memory>

// Reads the module registry into the main program's lists and keeps what is derived from them: the
// configuration lists on the current server (while scrolling is on), the lookup lists per
// connection kind with their captions, and the lookup of a server's parameters. Main thread only.
class TRegistryReader
{
public:
    TRegistryReader(TModuleRegistryTables& tables, TRegistryDatabase& registry, QString moduleName);
    ~TRegistryReader();
    TRegistryReader(const TRegistryReader&) = delete;
    TRegistryReader& operator=(const TRegistryReader&) = delete;

    // Reads the server kinds and every list of the connected file, switches their filters on and
    // shows the first server with its configuration. False when a list cannot be read.
    [[nodiscard]] bool Load();
    // Closes every list the connect filled, filters off; the server kinds are forgotten.
    void Close();

    // While on, moving in the server list brings the configuration lists to the server.
    bool CanScroll() const { return m_CanScroll; }
    void SetCanScroll(bool canScroll) { m_CanScroll = canScroll; }
    // Brings the configuration lists to the current server (those in an edit are left alone).
    void SelectServerConfig();

    void InitServerProtocols();
    void InitServerTypes(); // ends with InitServerLists
    void InitServerLists();
    void InitModuleLists();

    // The server's name, kind and configuration; empty for an unknown UID. The server list returns
    // to the row that was current.
    TServerParameters GetServerParameters(const QString& serverUid);

    // A server lookup: a pending edit of the server list is posted, its controls are disabled, and
    // at the end the list (and with it the configuration lists) returns to the row that was current,
    // when that row still exists.
    class TKeepServerPosition;

private:
    class TServerScrollListener;

    [[nodiscard]] bool LoadList(TMemData& list, const QString& table, const TSqlStatement& query);
    void ServerScrolled();
    QString Sender(const QString& method) const { return method + " (" + m_ModuleName + ")"; }

    TModuleRegistryTables& m_Tables;
    TRegistryDatabase& m_Registry;
    QString m_ModuleName;
    bool m_CanScroll = false;
    QStringList m_ServerTypes; // SERVER_TYPE.UID in file order, read at connect
    std::unique_ptr<TServerScrollListener> m_ScrollListener;
};

class TRegistryReader::TKeepServerPosition
{
public:
    explicit TKeepServerPosition(TRegistryReader& reader);
    ~TKeepServerPosition();
    TKeepServerPosition(const TKeepServerPosition&) = delete;
    TKeepServerPosition& operator=(const TKeepServerPosition&) = delete;

private:
    TRegistryReader& m_Reader;
    TBookmark m_Bookmark;
};
