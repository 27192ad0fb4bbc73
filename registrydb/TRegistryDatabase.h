#pragma once

#include "registrydb/RegistryTypes.h"
#include "registrydb/TRegistryFileLock.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct sqlite3;

// The module registry file: the user's working copy of ModuleManager.mm3, seeded from the shipped
// copy, opened through SQLite with no busy wait (a lock held by the other program fails at once with
// "database is locked"), foreign keys on, never created by the programs. Every statement is prepared
// on its own with every value bound; the log shows statements with their placeholders, never values.
// The schema steps bring an older file up to date, each in one transaction with its marker row in
// FUNCTIONS, so a file upgraded by either program is complete for the other.
//
// Main thread only. While connected, a shared lock on the companion lock file marks the file as in
// use (TRegistryFileLock).
class TRegistryDatabase
{
public:
    // componentName and className name the owner in log senders ("UpdateYuxGroupCode (dmModuleManager)",
    // "Connect (TdmModuleManager)").
    explicit TRegistryDatabase(const QString& fileName, const QString& componentName = "dmModuleManager",
                               const QString& className = "TdmModuleManager");
    ~TRegistryDatabase();
    TRegistryDatabase(const TRegistryDatabase&) = delete;
    TRegistryDatabase& operator=(const TRegistryDatabase&) = delete;

    const QString& FileName() const { return m_FileName; }

    // When the working copy is missing and the shipped one exists, copies the shipped one into place:
    // written under a temporary name (0600) in the working copy's folder (created 0700), then renamed,
    // never over an existing file. True when the working copy exists afterwards.
    bool SeedWorkingCopy(const QString& shippedFileName);

    // Opens the file (never creating it), reads INFORMATIONS, applies the missing schema steps and the
    // group-code rewrite; both programs follow the same steps and the same rewrite, rules only names
    // the caller. False with ErrorMessage() when the file cannot be opened or a step fails; a failed
    // step is rolled back and the file left closed. A rewrite that cannot be written (the file locked
    // by the other program) is logged and left for the next connect.
    bool Connect(TRegistryRules rules);
    // Closes the file (an open transaction is rolled back) and releases the shared lock.
    void Disconnect();
    bool IsConnected() const { return m_Db != nullptr; }
    // The reason of the last failed Connect.
    const QString& ErrorMessage() const { return m_ErrorMessage; }

    // BEGIN IMMEDIATE: fails at once with "database is locked" while the other program writes.
    [[nodiscard]] TRegistryResult BeginTransaction();
    // On failure the transaction is rolled back and the result carries the commit's message.
    [[nodiscard]] TRegistryResult CommitTransaction();
    // Rolls back when a transaction is still open.
    void RollbackTransaction();
    bool InTransaction() const;

    // Runs one statement; a failure is logged under sender (default "Run (" + component + ")") with
    // its message (ltError) and "SQL = " + the statement's text (ltDebug). changes: rows written.
    [[nodiscard]] TRegistryResult Execute(const TSqlStatement& statement, const QString& sender = {},
                                          qint64* changes = nullptr);
    // Runs one query and returns every row.
    [[nodiscard]] TRegistryResult Select(const TSqlStatement& statement, TRegistryRows& rows,
                                         const QString& sender = {});
    // Runs one query and hands its rows on one at a time as they are read: the columns' names to
    // columns first, then each row to each. A failure part way ends it (the rows handed on stay
    // handed on) and is logged as Select's.
    [[nodiscard]] TRegistryResult SelectEach(const TSqlStatement& statement,
                                             const std::function<void(const QStringList&)>& columns,
                                             const std::function<void(const QVariantList&)>& each,
                                             const QString& sender = {});
    // BuildSql, then Execute; opNone writes nothing.
    [[nodiscard]] TRegistryResult Write(TOperation operation, const QString& table, const TRegistryFields& fields,
                                        TAppendForm appendForm = TAppendForm::Insert, const QString& sender = {});
    // A new row of table made from fields, except the columns named in copied: those take what the
    // row whose first field is sourceKey holds in the file, also a value no list could read. When
    // that row is gone, the new row takes the values of fields.
    [[nodiscard]] TRegistryResult WriteCopy(const QString& table, const TRegistryFields& fields,
                                            const QStringList& copied, const QVariant& sourceKey,
                                            const QString& sender = {});

    // The group code of a server's YUX identifiers (YuxIdentifier::ServerGroupCode over the server's
    // kind and relay row); none for an unknown server.
    [[nodiscard]] TRegistryResult ServerGroupCode(const QString& serverUid, std::optional<QString>& groupCode);
    // The module on that server held under any form of the identifier (YuxIdentifier::Forms), the
    // stored form first; moduleType limits it to one module type when not empty. An empty moduleUid
    // when there is none or the identifier is empty.
    [[nodiscard]] TRegistryResult FindModuleUID(const QString& serverUid, const QString& identifier,
                                                const QString& moduleType, QString& moduleUid);

    // The schema steps "BINORCOM", "QOR.NEXT" and "MAC.ADDRESS", each only when its marker is missing,
    // each in its own transaction with its marker; then the look-up indexes (CreateLookupIndexes).
    [[nodiscard]] TRegistryResult UpdateDatabaseSchema();
    // Gives the 3-character identifiers of the modules of every YUX relay server the server's group
    // code (YuxIdentifier::StoredForm); only 3-character identifiers change, so running it again
    // changes nothing it changed before. A server whose password gives no group code is skipped and
    // logged. A module whose six-character form is already held by another row of its server keeps
    // its identifier (it would become a second row of one module) and is logged. Runs in the open
    // transaction, else in one of its own when anything changes.
    [[nodiscard]] TRegistryResult UpdateYuxGroupCode();

private:
    struct TStep
    {
        const char* marker;
        std::function<TRegistryResult()> apply;
    };

    TRegistryResult Run(const QString& sql, const QVariantList& values = {}, TRegistryRows* rows = nullptr,
                        qint64* changes = nullptr);
    // Run with each row handed on as it is read (neither callback: the rows are stepped over).
    TRegistryResult RunEach(const QString& sql, const QVariantList& values,
                            const std::function<void(const QStringList&)>& columns,
                            const std::function<void(const QVariantList&)>& each, qint64* changes);
    void LogFailure(const QString& sender, const TRegistryResult& result, const QString& sql) const;
    TRegistryResult HasRow(const QString& sql, const QVariantList& values, bool& found);
    TRegistryResult RunStep(const TStep& step);
    TRegistryResult AddColumnIfMissing(const QString& table, const QString& column, const QString& sql);
    // The indexes that answer the look-ups made for each row of an import, a migration or a connect
    // (a module by server and identifier or MAC address, a server by its configuration row, a
    // configuration row by address and port, a row by UID), each made in one transaction when its
    // table has no index that begins with its columns; plain indexes, which every program and
    // SQLite version that reads the file passes over. They need no marker: the file's schema shows
    // them. Every look-up answers the same without them, only slower, so a file that cannot take them
    // is no failure: one the other program holds gets them at a later connect, a read-only file (or
    // one in a write-protected folder) is used without them; the log says which, as information.
    void CreateLookupIndexes();
    QString Sender(const QString& method) const { return method + " (" + m_ComponentName + ")"; }

    QString m_FileName;
    QString m_ComponentName;
    QString m_ClassName;
    QString m_ErrorMessage;
    sqlite3* m_Db = nullptr;
    TRegistryFileLock m_Lock;
};
