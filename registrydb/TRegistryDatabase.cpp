/*
 * Holds one SQLite connection to the registry file and runs every statement through RunEach, which
 * prepares exactly one statement, binds each QVariant by its type, steps it and hands rows to
 * callbacks. Run collects those rows into TRegistryRows; Execute, Select and SelectEach add
 * failure logging, and Write builds its statement with BuildSql first. Until Connect succeeds,
 * every statement fails with "the registry is not connected". Connect takes the shared file lock,
 * opens the file with no busy wait, turns on foreign keys, reads INFORMATIONS and upgrades the
 * schema, and Disconnect undoes the connection and the lock. Transactions are plain BEGIN
 * IMMEDIATE, COMMIT and ROLLBACK statements on that one connection.
 */
#include "registrydb/TRegistryDatabase.h"

#include "Common/TLogger.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"
#include "platform/TAtomicFile.h"
#include "platform/TInputLimits.h"
#include "registrydb/RegistrySql.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Lets unique_ptr finalize a prepared statement on every return path of RunEach, so no statement
// outlives its call and sqlite3_close is not refused for an open one.
struct TStatementDeleter
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using TStatementPtr = std::unique_ptr<sqlite3_stmt, TStatementDeleter>;

// Carries the connection's last message and extended result code; Kind later masks the code to its
// primary part.
TRegistryResult Failure(sqlite3* db)
{
    return TRegistryResult::Failure(QString::fromUtf8(sqlite3_errmsg(db)), sqlite3_extended_errcode(db));
}

// Binds integers and bool as 64-bit integers, float and double as reals, byte arrays as blobs, and
// every other type as UTF-8 text from toString. SQLITE_TRANSIENT makes SQLite copy the bytes,
// because the local QByteArray is gone when the function returns.
int Bind(sqlite3_stmt* statement, int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(statement, index);
    switch (value.typeId())
    {
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob64(statement, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                   SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text64(statement, index, text.constData(), static_cast<sqlite3_uint64>(text.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

QVariant ColumnValue(sqlite3_stmt* statement, int column)
{
    // The type is chosen per row by what SQLite stored, so one column may give qint64 in one row
    // and QString in another.
    switch (sqlite3_column_type(statement, column))
    {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qint64>(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        // Passing the byte count keeps the text whole even when it holds NUL characters.
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(statement, column)));
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(statement, column)));
    }
    default:
        return QVariant();
    }
}

// True when only blanks and semicolons follow the first statement.
bool OnlyOneStatement(const char* tail)
{
    // sqlite3_prepare_v2 compiles only the first statement and points tail at the rest, so "UPDATE
    // ...; DELETE ..." is refused instead of silently dropping the DELETE; a trailing SQL comment
    // also counts as further text.
    for (; tail && *tail; ++tail)
        if (*tail != ';' && *tail != ' ' && *tail != '\t' && *tail != '\r' && *tail != '\n')
            return false;
    return true;
}
} // namespace

TRegistryDatabase::TRegistryDatabase(const QString& fileName, const QString& componentName, const QString& className)
    : m_FileName(fileName), m_ComponentName(componentName), m_ClassName(className)
{
}

TRegistryDatabase::~TRegistryDatabase()
{
    Disconnect();
}

bool TRegistryDatabase::SeedWorkingCopy(const QString& shippedFileName)
{
    const QString sender = "DataModuleCreate (" + m_ClassName + ")";
    const QFileInfo working(m_FileName);
    // A dangling symlink counts as present here, but exists() follows it, so the call returns
    // false without writing through the link.
    if (working.exists() || working.isSymLink())
        return working.exists();
    QFile shipped(shippedFileName);
    if (!shipped.exists())
        return false;
    // Logs the failure but still answers whether a working copy exists by now, since another
    // program may have placed one meanwhile.
    auto fail = [&](const QString& reason) {
        LogLine(ltError, sender, "Cannot copy " + shippedFileName + " to " + m_FileName + ": " + reason);
        return QFileInfo::exists(m_FileName);
    };
    if (!Folders::EnsurePrivateFolder(working.absolutePath()))
        return fail("the folder cannot be created");
    QByteArray content;
    QString error;
    // The shipped file is read whole, up to MaxDatabaseSize.
    if (!PrivateFile::Read(shippedFileName, TInputLimits{}.MaxDatabaseSize, &content, &error))
        return fail(error);

    // The copy is whole or absent under the working name, and the name is synced with its folder.
    TAtomicFile copy(m_FileName);
    if (!copy.Write(content) || !copy.Commit(TAtomicFile::TMode::NoReplace))
    {
        // EEXIST without a rename means the working name appeared before this commit, so the copy
        // already there is used.
        if (copy.Error() == EEXIST && !copy.Renamed()) // another program seeded it first
            return true;
        return fail(copy.ErrorText());
    }
    LogLine(ltInfo, sender, "Registry copied from " + shippedFileName + " to " + m_FileName);
    return true;
}

bool TRegistryDatabase::Connect(TRegistryRules)
{
    // An open connection returns true at once, with nothing checked again.
    if (m_Db)
        return true;
    m_ErrorMessage.clear();
    const QString sender = "Connect (" + m_ClassName + ")";
    // Each failure also closes the connection and releases the lock, so a failed Connect leaves
    // neither behind.
    auto fail = [&](const QString& message) {
        m_ErrorMessage = message;
        LogLine(ltError, sender, message);
        Disconnect();
        return false;
    };

    // The programs never create the registry (nor its lock file) where there is none.
    if (!QFileInfo::exists(m_FileName))
        return fail("unable to open database file: " + m_FileName);
    QString lockError;
    // The shared lock is taken before SQLite opens the file and is held until Disconnect.
    if (!m_Lock.Acquire(m_FileName, TRegistryFileLock::Shared, &lockError))
        return fail(lockError);
    const QByteArray name = QFile::encodeName(m_FileName);
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE, a file removed since the check above makes the open fail instead
    // of creating an empty database.
    const int opened = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (opened != SQLITE_OK)
    {
        // The handle may be null when SQLite could not allocate it, so the message then comes from
        // the result code; a non-null handle must still be closed.
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(opened));
        sqlite3_close(db);
        return fail(message + ": " + m_FileName);
    }
    m_Db = db;
    sqlite3_busy_timeout(m_Db, 0);
    // Each result then carries the extended code, and Kind keeps only its low byte.
    sqlite3_extended_result_codes(m_Db, 1);

    // Foreign keys are a per-connection setting, so every connect switches them on.
    const TRegistryResult foreignKeys = Run("PRAGMA foreign_keys=ON");
    if (!foreignKeys)
        return fail(foreignKeys.Message());
    TRegistryRows informations;
    // A file without an INFORMATIONS table fails Connect here, before any schema step runs.
    const TRegistryResult read = Run("SELECT * FROM INFORMATIONS", {}, &informations);
    if (!read)
        return fail(read.Message());

    const TRegistryResult schema = UpdateDatabaseSchema();
    if (!schema)
        return fail(schema.Message());

    // Every connect of either program repeats the rewrite, so identifiers that an older program left
    // bare get their group code; a failure (the file locked by the other program) leaves it for the
    // next connect.
    const TRegistryResult rewrite = UpdateYuxGroupCode();
    if (!rewrite)
        LogLine(ltError, Sender("UpdateYuxGroupCode"), rewrite.Message());
    return true;
}

void TRegistryDatabase::Disconnect()
{
    if (m_Db)
    {
        if (sqlite3_close(m_Db) != SQLITE_OK) // every statement is finalised after its call
            LogLine(ltError, "Connect (" + m_ClassName + ")", QString::fromUtf8(sqlite3_errmsg(m_Db)));
        m_Db = nullptr;
    }
    // The lock is released after the close, so it never shows the file as free while this
    // connection still has it open.
    m_Lock.Release();
}

TRegistryResult TRegistryDatabase::BeginTransaction()
{
    // IMMEDIATE takes the write lock at BEGIN, so a program that is writing is noticed here rather
    // than at the transaction's first write.
    return Execute({"BEGIN IMMEDIATE", {}}, Sender("BeginTransaction"));
}

TRegistryResult TRegistryDatabase::CommitTransaction()
{
    const TRegistryResult result = Execute({"COMMIT", {}}, Sender("CommitTransaction"));
    // A failed COMMIT, for example on a busy file, can leave the transaction open; rolling it back
    // leaves the connection outside any transaction.
    if (!result)
        RollbackTransaction();
    return result;
}

void TRegistryDatabase::RollbackTransaction()
{
    // SQLite reports an error for a ROLLBACK with no open transaction, so it is sent only while
    // autocommit is off.
    if (!InTransaction())
        return;
    const TRegistryResult result = Run("ROLLBACK");
    if (!result)
        LogLine(ltError, Sender("RollbackTransaction"), result.Message());
}

bool TRegistryDatabase::InTransaction() const
{
    // SQLite turns autocommit off from BEGIN until COMMIT or ROLLBACK, so zero means a transaction
    // is open.
    return m_Db && sqlite3_get_autocommit(m_Db) == 0;
}

TRegistryResult TRegistryDatabase::Execute(const TSqlStatement& statement, const QString& sender, qint64* changes)
{
    const TRegistryResult result = Run(statement.sql, statement.values, nullptr, changes);
    if (!result)
        LogFailure(sender.isEmpty() ? Sender("Run") : sender, result, statement.sql);
    return result;
}

TRegistryResult TRegistryDatabase::Select(const TSqlStatement& statement, TRegistryRows& rows, const QString& sender)
{
    const TRegistryResult result = Run(statement.sql, statement.values, &rows);
    if (!result)
        LogFailure(sender.isEmpty() ? Sender("Run") : sender, result, statement.sql);
    return result;
}

TRegistryResult TRegistryDatabase::Write(TOperation operation, const QString& table, const TRegistryFields& fields,
                                         TAppendForm appendForm, const QString& sender)
{
    TSqlStatement statement;
    const TRegistryResult built = BuildSql(operation, table, fields, statement, appendForm);
    if (!built)
    {
        // A refused statement is logged without any SQL, because none was built.
        LogLine(ltError, sender.isEmpty() ? Sender("Run") : sender, built.Message());
        return built;
    }
    // opNone gives an empty statement, so this returns success without touching the connection,
    // even when it is not connected.
    if (statement.IsEmpty())
        return {};
    return Execute(statement, sender);
}

TRegistryResult TRegistryDatabase::SelectEach(const TSqlStatement& statement,
                                              const std::function<void(const QStringList&)>& columns,
                                              const std::function<void(const QVariantList&)>& each,
                                              const QString& sender)
{
    // No change count is asked for, because a query writes no rows.
    const TRegistryResult result = RunEach(statement.sql, statement.values, columns, each, nullptr);
    if (!result)
        LogFailure(sender.isEmpty() ? Sender("Run") : sender, result, statement.sql);
    return result;
}

TRegistryResult TRegistryDatabase::Run(const QString& sql, const QVariantList& values, TRegistryRows* rows,
                                       qint64* changes)
{
    // With neither callback the rows are stepped over, which is how Execute runs its statements to
    // completion.
    if (!rows)
        return RunEach(sql, values, {}, {}, changes);
    *rows = {};
    return RunEach(
        sql, values, [rows](const QStringList& names) { rows->columns = names; },
        [rows](const QVariantList& row) { rows->rows.append(row); }, changes);
}

TRegistryResult TRegistryDatabase::RunEach(const QString& sql, const QVariantList& values,
                                           const std::function<void(const QStringList&)>& columns,
                                           const std::function<void(const QVariantList&)>& each, qint64* changes)
{
    // Zeroed first, so every failure reports no changes.
    if (changes)
        *changes = 0;
    if (!m_Db)
        return TRegistryResult::Failure("the registry is not connected");
    // Blank text is caught before prepare, which would give a null statement for it.
    if (sql.trimmed().isEmpty())
        return TRegistryResult::Failure("empty statement");

    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* prepared = nullptr;
    const char* tail = nullptr;
    // A syntax error or an unknown table fails here, with SQLite's message and extended code.
    if (sqlite3_prepare_v2(m_Db, text.constData(), static_cast<int>(text.size()), &prepared, &tail) != SQLITE_OK)
        return Failure(m_Db);
    const TStatementPtr statement(prepared);
    // Text that holds only a SQL comment, such as "-- none", prepares to a null statement.
    if (!statement)
        return TRegistryResult::Failure("empty statement");
    if (!OnlyOneStatement(tail))
        return TRegistryResult::Failure("more than one statement in one call");
    const int parameters = sqlite3_bind_parameter_count(statement.get());
    // A mismatch is refused before binding: "WHERE UID = ?" with two values gives "2 values for 1
    // parameters".
    if (parameters != values.size())
        return TRegistryResult::Failure(QString("%1 values for %2 parameters").arg(values.size()).arg(parameters));
    for (int i = 0; i < parameters; ++i)
        if (Bind(statement.get(), i + 1, values[i]) != SQLITE_OK)
            return Failure(m_Db);

    const int count = sqlite3_column_count(statement.get());
    if (columns)
    {
        QStringList names;
        for (int column = 0; column < count; ++column)
            names.append(QString::fromUtf8(sqlite3_column_name(statement.get(), column)));
        columns(names);
    }
    QVariantList row;
    for (;;)
    {
        // With no busy wait, a file that the other program holds can end here with SQLITE_BUSY,
        // whose message is "database is locked".
        const int step = sqlite3_step(statement.get());
        if (step == SQLITE_DONE)
            break;
        if (step != SQLITE_ROW)
            return Failure(m_Db);
        if (!each)
            continue;
        // One list is reused for every row, so each must copy whatever it keeps.
        row.clear();
        for (int column = 0; column < count; ++column)
            row.append(ColumnValue(statement.get(), column));
        each(row);
    }
    if (changes)
        *changes = sqlite3_changes64(m_Db);
    return {};
}

void TRegistryDatabase::LogFailure(const QString& sender, const TRegistryResult& result, const QString& sql) const
{
    LogLine(ltError, sender, result.Message());
    LogLine(ltDebug, sender, "SQL = " + sql);
}
