#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

// Names and records shared by everything that reads or writes the module registry file.
namespace Registry
{
// The registry file, in the user's and in the all-users Common folder.
inline constexpr const char* FileName = "ModuleManager.mm3";

// Server kinds (SERVER_TYPE.UID, the ConfigType of a server).
inline constexpr const char* ServerTypeVornmon = "45B0413608"; // relay receiver: PROTOCOL 0 VORNMon, 1 YUX
inline constexpr const char* ServerTypeCloud = "FCBEFB21ED";   // API relay
inline constexpr const char* ServerTypeDirect = "B42DB1CBCF";  // direct UDP connection
inline constexpr const char* ServerTypeQorNext = "5CEBAF651F"; // QOR.Next cloud service

// Module types (MODULE_TYPE.UID).
inline constexpr const char* ModuleTypeMorbel2 = "6F926A3132";
inline constexpr const char* ModuleTypeTavine = "51F6B33AA3";
inline constexpr const char* ModuleTypeQuarl4 = "C65D5A2948";
inline constexpr const char* ModuleTypePortix = "7E0137426E";
inline constexpr const char* ModuleTypeBinor = "C239699A73";
inline constexpr const char* ModuleTypeVallor = "AC0FA7E85C";

// Built-in servers.
inline constexpr const char* BuiltInCloudServer = "8AB04CAEE1";
inline constexpr const char* BuiltInNetworkServer = "C72EBF0F7C";

// Relay protocols (SERVER_CONFIG_VORNMON.PROTOCOL, SERVER_CONFIG_QORNEXT.PROTOCOL, MODULE.PROTOCOL).
inline constexpr int ProtocolVornmon = 0;
inline constexpr int ProtocolYux = 1;

// Markers of the applied schema steps (FUNCTIONS.FUNCTION), in the order the steps run.
inline constexpr const char* MarkerBinorcom = "BINORCOM";
inline constexpr const char* MarkerQorNext = "QOR.NEXT";
inline constexpr const char* MarkerMacAddress = "MAC.ADDRESS";

// Length of the row identifiers (UID columns).
inline constexpr int IdentifierLength = 10;
} // namespace Registry

// A fresh GUID as upper-case hexadecimal text without braces and hyphens, cut to its first length
// characters (32 at most).
QString GetNewGuidAsIdentifier(int length = Registry::IdentifierLength);

// Which program connects. Both apply the same schema steps and give the YUX identifiers their group
// codes at every connect by the same rule (YuxIdentifier), so whichever upgrades a file first, the
// file ends the same.
enum class TRegistryRules
{
    MainProgram,
    MaintenanceTool,
};

// The pending change of a registry row; it selects the statement a write builds.
enum TOperation
{
    opNone,
    opAppend,
    opEdit,
    opClone,
    opDelete,
};

// What an append does with a row whose key exists: the main program refuses it; the maintenance
// tool's import replaces it, either through the table's key (InsertOrReplace) or, for tables that
// need not have one, by an update of the rows with that key followed by InsertIfMissing, which adds
// the row only when no row has the key.
enum class TAppendForm
{
    Insert,
    InsertOrReplace,
    InsertIfMissing,
};

// One column of a row to write: its name and its value. A null or invalid value is written as NULL.
struct TRegistryField
{
    QString name;
    QVariant value;
};
using TRegistryFields = QList<TRegistryField>;

// One SQL statement with "?" placeholders and the values bound to them in order. The text is what
// the log shows; the values never reach it.
struct TSqlStatement
{
    QString sql;
    QVariantList values;

    bool IsEmpty() const { return sql.isEmpty(); }
};

// The rows a query returned, with their values as SQLite stored them: integers as qint64, real
// numbers as double, texts whole as QString, NULL as a null QVariant.
struct TRegistryRows
{
    QStringList columns;
    QList<QVariantList> rows;

    int Column(const QString& name) const { return static_cast<int>(columns.indexOf(name)); }
    QVariant Value(int row, const QString& name) const
    {
        const int column = Column(name);
        return column < 0 ? QVariant() : rows.at(row).at(column);
    }
};

// What kind of failure a registry call met, as the user is told it.
enum class TRegistryFailure
{
    None,
    Locked,   // the other program holds the file, or a transaction is still open
    ReadOnly, // the file (or its folder) cannot be written
    DiskFull,
    Damaged, // the file is damaged or is no database
    Other,   // any other failure, also one the program found before SQLite was asked
};

// The outcome of a registry call: success, or SQLite's message and result code.
class TRegistryResult
{
public:
    TRegistryResult() = default;
    static TRegistryResult Failure(const QString& message, int code = -1) { return TRegistryResult(message, code); }

    bool Ok() const { return m_Ok; }
    explicit operator bool() const { return m_Ok; }
    const QString& Message() const { return m_Message; }
    int Code() const { return m_Code; }
    // The other program holds the file (or a transaction is still open): the user may retry later.
    bool IsLocked() const
    {
        return m_Message.contains("database is locked") ||
               m_Message.contains("cannot start a transaction within a transaction");
    }
    // The kind of the failure, by IsLocked and SQLite's result code; None on success.
    TRegistryFailure Kind() const;

private:
    TRegistryResult(const QString& message, int code) : m_Ok(false), m_Message(message), m_Code(code) {}

    bool m_Ok = true;
    QString m_Message;
    int m_Code = 0;
};
