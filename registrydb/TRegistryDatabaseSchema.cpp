// The schema steps and the group-code rewrite of the registry file.
#include "registrydb/TRegistryDatabase.h"

#include "Common/TLogMask.h"
#include "Common/TLogger.h"
#include "registrydb/YuxIdentifier.h"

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
        LogLine(ltError, sender, result.Message());
    return result;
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
