// The schema steps and the group-code rewrite of the registry file.
#include "registrydb/TRegistryDatabase.h"

#include "Common/TLogMask.h"
#include "Common/TLogger.h"
#include "registrydb/YuxIdentifier.h"

#include <QMap>

#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace
{
const char* const CreateFunctions = "CREATE TABLE IF NOT EXISTS FUNCTIONS (FUNCTION VARCHAR2(30)) ";
// The bare identifiers of a server take its group code (first value), unless another row of the
// server already holds the result: a module held in both forms is not made into two equal rows.
const char* const RewriteStatement =
    "UPDATE MODULE SET IDENTIFIER = ? || IDENTIFIER WHERE LENGTH(IDENTIFIER) = 3 AND UID_SERVER = ? "
    "AND NOT EXISTS (SELECT 1 FROM MODULE O WHERE O.UID_SERVER = MODULE.UID_SERVER "
    "AND O.IDENTIFIER = ? || MODULE.IDENTIFIER)";
// Whether the rewrite has anything to do for a server (its UID, then its group code).
const char* const PendingQuery =
    "SELECT 1 FROM MODULE M WHERE LENGTH(M.IDENTIFIER) = 3 AND M.UID_SERVER = ? AND NOT EXISTS "
    "(SELECT 1 FROM MODULE O WHERE O.UID_SERVER = M.UID_SERVER AND O.IDENTIFIER = ? || M.IDENTIFIER) LIMIT 1";
// The bare rows the rewrite leaves alone, with the row that holds their six-character form.
const char* const HeldBackQuery =
    "SELECT M.UID, M.IDENTIFIER, MIN(O.UID) FROM MODULE M JOIN MODULE O ON O.UID_SERVER = M.UID_SERVER "
    "AND O.IDENTIFIER = ?2 || M.IDENTIFIER WHERE LENGTH(M.IDENTIFIER) = 3 AND M.UID_SERVER = ?1 "
    "GROUP BY M.UID ORDER BY M.UID";

// The look-ups made for each row of an import, a migration or a connect, and the index that answers
// each. Without them every look-up reads its whole table, and a list of n rows takes time that grows
// with n squared. A key on UID (as the shipped file has) already answers the look-ups by UID.
struct TLookupIndex
{
    const char* name;
    const char* table;
    const char* columns;
};
const TLookupIndex LookupIndexes[] = {
    {"IX_MODULE_SERVER_IDENTIFIER", "MODULE", "UID_SERVER, IDENTIFIER"},
    {"IX_MODULE_SERVER_MAC", "MODULE", "UID_SERVER, MAC_IDENTIFIER"},
    {"IX_MODULE_UID", "MODULE", "UID"},
    {"IX_SERVER_UID", "SERVER", "UID"},
    {"IX_SERVER_UID_SERVER_CONFIG", "SERVER", "UID_SERVER_CONFIG"},
    {"IX_SERVER_NAME", "SERVER", "NAME"},
    {"IX_SERVER_CONFIG_CLOUD_UID", "SERVER_CONFIG_CLOUD", "UID"},
    {"IX_SERVER_CONFIG_CLOUD_ADDRESS", "SERVER_CONFIG_CLOUD", "ADDRESS, PORT"},
    {"IX_SERVER_CONFIG_VORNMON_UID", "SERVER_CONFIG_VORNMON", "UID"},
    {"IX_SERVER_CONFIG_VORNMON_ADDRESS", "SERVER_CONFIG_VORNMON", "ADDRESS, PORT"},
    {"IX_SERVER_CONFIG_QORNEXT_UID", "SERVER_CONFIG_QORNEXT", "UID"},
    {"IX_SERVER_CONFIG_QORNEXT_ADDRESS", "SERVER_CONFIG_QORNEXT", "ADDRESS, PORT"},
};

// Opens a transaction when none is open and ends it with the scope: committed by Commit, otherwise
// rolled back. Inside an open transaction it does nothing; the owner of that one decides.
class TStepTransaction
{
public:
    explicit TStepTransaction(TRegistryDatabase& database) : m_Database(database) {}
    ~TStepTransaction()
    {
        if (m_Own)
            m_Database.RollbackTransaction();
    }
    TRegistryResult Begin()
    {
        if (m_Database.InTransaction())
            return {};
        TRegistryResult result = m_Database.BeginTransaction();
        m_Own = result.Ok();
        return result;
    }
    TRegistryResult Commit()
    {
        if (!m_Own)
            return {};
        m_Own = false;
        return m_Database.CommitTransaction();
    }

private:
    TRegistryDatabase& m_Database;
    bool m_Own = false;
};
} // namespace

TRegistryResult TRegistryDatabase::HasRow(const QString& sql, const QVariantList& values, bool& found)
{
    TRegistryRows rows;
    const TRegistryResult result = Run(sql, values, &rows);
    found = result && !rows.rows.isEmpty();
    return result;
}

TRegistryResult TRegistryDatabase::AddColumnIfMissing(const QString& table, const QString& column, const QString& sql)
{
    TRegistryRows columns;
    TRegistryResult result = Run("PRAGMA table_info(" + table + ")", {}, &columns);
    if (!result)
        return result;
    for (const QVariantList& row : columns.rows)
        if (row.value(columns.Column("name")).toString().compare(column, Qt::CaseInsensitive) == 0)
            return {};
    return Run(sql);
}

TRegistryResult TRegistryDatabase::RunStep(const TStep& step)
{
    TStepTransaction transaction(*this);
    TRegistryResult result = transaction.Begin();
    if (!result)
        return result;
    if (!(result = Run(CreateFunctions)))
        return result;
    // Another program may have applied the step since the markers were read.
    bool applied = false;
    if (!(result = HasRow("SELECT 1 FROM FUNCTIONS WHERE FUNCTION = ? LIMIT 1", {step.marker}, applied)))
        return result;
    if (!applied)
    {
        if (!(result = step.apply()))
            return result;
        if (!(result = Run(QString("INSERT INTO FUNCTIONS(FUNCTION) VALUES ('%1')").arg(step.marker))))
            return result;
    }
    return transaction.Commit();
}

TRegistryResult TRegistryDatabase::UpdateDatabaseSchema()
{
    const TStep steps[] = {
        {Registry::MarkerBinorcom,
         [this] {
             TRegistryResult result =
                 AddColumnIfMissing("MODULE", "ICCID2", "ALTER TABLE MODULE ADD COLUMN ICCID2 VARCHAR2(20)");
             if (result)
                 result = AddColumnIfMissing("MODULE", "PHONE_NUMER2",
                                             "ALTER TABLE MODULE ADD COLUMN PHONE_NUMER2 VARCHAR2(30)");
             return result;
         }},
        {Registry::MarkerQorNext,
         [this] {
             TRegistryResult result =
                 Run("CREATE TABLE IF NOT EXISTS SERVER_CONFIG_QORNEXT(UID VARCHAR2(10) PRIMARY KEY,ADDRESS "
                     "VARCHAR2(60),PORT INTEGER,COMPANY VARCHAR2(60),USER_NAME VARCHAR2(60),USER_PASSWORD "
                     "VARCHAR2(60), PROTOCOL INTEGER, PASSWORD VARCHAR(50));");
             bool known = false;
             if (result)
                 result =
                     HasRow("SELECT 1 FROM SERVER_TYPE WHERE UID = ? LIMIT 1", {Registry::ServerTypeQorNext}, known);
             if (result && !known)
                 result = Run("INSERT INTO SERVER_TYPE(UID,NAME) VALUES ('5CEBAF651F','QOR.Next')");
             return result;
         }},
        {Registry::MarkerMacAddress,
         [this] {
             TRegistryResult result =
                 AddColumnIfMissing("MODULE", "MAC_IDENTIFIER", "ALTER TABLE MODULE ADD MAC_IDENTIFIER VARCHAR2(50);");
             if (result)
                 result = AddColumnIfMissing("MODULE", "PROTOCOL", "ALTER TABLE MODULE ADD PROTOCOL INTEGER;");
             if (result)
                 result = Run("UPDATE MODULE SET MAC_IDENTIFIER = IDENTIFIER WHERE LENGTH(IDENTIFIER) = 17");
             return result;
         }},
    };

    const QString sender = Sender("UpdatedatabaseShema");
    // Reading the markers first keeps an up-to-date file free of write locks.
    bool haveFunctions = false;
    TRegistryResult result = HasRow("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'FUNCTIONS' "
                                    "COLLATE NOCASE",
                                    {}, haveFunctions);
    for (const TStep& step : steps)
    {
        if (!result)
            break;
        bool applied = false;
        if (haveFunctions)
            result = HasRow("SELECT 1 FROM FUNCTIONS WHERE FUNCTION = ? LIMIT 1", {step.marker}, applied);
        if (!result || applied)
            continue;
        result = RunStep(step);
        if (result)
        {
            haveFunctions = true;
            LogLine(ltInfo, sender, QString("Schema step %1 applied").arg(step.marker));
        }
        else
            result = TRegistryResult::Failure(QString("Schema step %1: %2").arg(step.marker, result.Message()),
                                              result.Code());
    }
    if (!result)
    {
        LogLine(ltError, sender, result.Message());
        return result;
    }
    CreateLookupIndexes();
    return result;
}

void TRegistryDatabase::CreateLookupIndexes()
{
    const QString sender = Sender("UpdatedatabaseShema");
    // Read first: a file that has its indexes stays free of write locks.
    QMap<QString, QStringList> indexesOfTable; // by upper-case table name: each index's columns, joined
    QStringList missing;
    TRegistryResult result;
    for (const TLookupIndex& index : LookupIndexes)
    {
        const QString table = QString(index.table).toUpper();
        if (!indexesOfTable.contains(table))
        {
            TRegistryRows rows;
            if (!(result = Run("SELECT L.name, I.name FROM pragma_index_list(?) L, pragma_index_info(L.name) I "
                               "WHERE L.partial = 0 ORDER BY L.seq, I.seqno",
                               {table}, &rows)))
                break;
            QMap<QString, QStringList> columnsOfIndex;
            for (const QVariantList& row : rows.rows)
                columnsOfIndex[row[0].toString()].append(row[1].toString().toUpper());
            QStringList& known = indexesOfTable[table];
            for (const QStringList& columns : std::as_const(columnsOfIndex))
                known.append(columns.join(",") + ",");
        }
        // An index whose first columns are these answers the look-up as well.
        const QString wanted = QString(index.columns).toUpper().remove(' ') + ",";
        const QStringList& known = indexesOfTable[table];
        if (std::none_of(known.begin(), known.end(),
                         [&](const QString& columns) { return columns.startsWith(wanted); }))
            missing.append(
                QString("CREATE INDEX IF NOT EXISTS %1 ON %2(%3)").arg(index.name, index.table, index.columns));
    }
    const auto notMade = [&] {
        LogLine(ltWarning, sender,
                "The look-up indexes cannot be made now (" + result.Message() +
                    "); the look-ups read whole tables until a later connect makes them");
    };
    if (!result)
        return notMade();
    if (missing.isEmpty())
        return;
    // A file SQLite could open for reading only stays so: it is used as it is, at every connect.
    if (sqlite3_db_readonly(m_Db, "main") == 1)
    {
        LogLine(ltInfo, sender,
                "The registry file is read-only: it is used without the look-up indexes (the look-ups read "
                "whole tables)");
        return;
    }
    // Made without the failure lines of a write: the other program holding the file is expected.
    const bool own = !InTransaction();
    if (own)
        result = Run("BEGIN IMMEDIATE");
    for (const QString& sql : std::as_const(missing))
        if (result)
            result = Run(sql);
    if (own && result)
        result = Run("COMMIT");
    if (own && !result)
        RollbackTransaction();
    if (result)
        LogLine(ltInfo, sender, QString("Look-up indexes made: %1").arg(missing.size()));
    else if (result.IsLocked())
        LogLine(ltInfo, sender,
                "The look-up indexes are not made now: another program holds the registry file (" + result.Message() +
                    "); the look-ups read whole tables until a later connect makes them");
    else if (result.Kind() == TRegistryFailure::ReadOnly)
        LogLine(ltInfo, sender,
                "The registry file or its folder is write-protected (" + result.Message() +
                    "): the file is used without the look-up indexes (the look-ups read whole tables)");
    else
        notMade();
}

TRegistryResult TRegistryDatabase::UpdateYuxGroupCode()
{
    const QString sender = Sender("UpdateYuxGroupCode");
    TRegistryRows servers;
    TRegistryResult result = Run("SELECT S.UID, S.UID_SERVER_TYPE, C.PROTOCOL, C.PASSWORD FROM SERVER S "
                                 "JOIN SERVER_CONFIG_VORNMON C ON C.UID = S.UID_SERVER_CONFIG "
                                 "WHERE S.UID_SERVER_TYPE = ? AND C.PROTOCOL = ? ORDER BY S.UID",
                                 {Registry::ServerTypeVornmon, Registry::ProtocolYux}, &servers);
    if (!result)
        return result;

    struct TRewrite
    {
        QString server;
        QString code;
    };
    QList<TRewrite> rewrites;
    for (const QVariantList& row : servers.rows)
    {
        const QString server = row[0].toString();
        const std::optional<QString> code =
            YuxIdentifier::ServerGroupCode(row[1].toString(), row[2], row[3].toString());
        if (!code)
        {
            LogLine(ltError, sender,
                    "Server " + server +
                        ": its password gives no group code (the second character is not a "
                        "hexadecimal digit); its modules keep their identifiers");
            continue;
        }
        TRegistryRows held;
        if (!(result = Run(HeldBackQuery, {server, *code}, &held)))
            return result;
        for (const QVariantList& module : held.rows)
            LogLine(ltWarning, sender,
                    "Module " + module[0].toString() + " of server " + server + " keeps its identifier " +
                        module[1].toString() + ": module " + module[2].toString() +
                        " holds it with the group code already; remove the one that is not wanted");
        bool pending = false;
        if (!(result = HasRow(PendingQuery, {server, *code}, pending)))
            return result;
        if (pending)
            rewrites.append({server, *code});
    }
    if (rewrites.isEmpty())
        return {};

    TStepTransaction transaction(*this);
    if (!(result = transaction.Begin()))
        return result;
    for (const TRewrite& rewrite : rewrites)
    {
        LogLine(ltDebug, sender,
                QString("YUX pwd = ") + TLogMask::Mask + ", -> " + rewrite.code + ", " + RewriteStatement);
        if (!(result = Run(RewriteStatement, {rewrite.code, rewrite.server, rewrite.code})))
            return result;
    }
    return transaction.Commit();
}
