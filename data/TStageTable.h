#pragma once

#include <QString>

// The module tables that a configuration read or write passes through, one stage each.
enum class TConfigTable
{
    Schemes,          // "EVSCH"
    Inputs,           // "INCF"
    InEvents,         // "INEV"
    ServiceEvents,    // "SRVEV"
    APList,           // "APLIST", Wi-Fi variant
    VoiceCaptions,    // "VFLIST", modem variant
    AdminPermissions, // "CFGACR"
    UevCfg,           // "UEVCFG"
    GsmOperators,     // read only, modem variant
    VisibleAPList,    // read only: the last read stage
};
inline constexpr int ConfigTableCount = 10;

// What one stage of a sequence does.
enum class TStageKind
{
    None,            // no stage has this status
    ReadProperties,  // reinitialise the tables without the status module, then read "CFG"
    ReadTable,       // the table's registered read
    FinishRead,      // the visible access points, which end the read
    ResetTables,     // empty the module's tables before an archive is written
    WriteTable,      // the table writer on the table's memory table
    WriteProperties, // the changed parameters; its success ends the write
};

// Which module variant a stage applies to.
enum class TStageVariant
{
    Any,
    WiFi,
    Modem
};

struct TStage
{
    TStageKind Kind = TStageKind::None;
    TConfigTable Table = TConfigTable::Schemes; // for the table stages
    TStageVariant Variant = TStageVariant::Any;

    // True when the stage is left out for this variant.
    bool SkippedFor(bool wifi) const
    {
        return (Variant == TStageVariant::WiFi && !wifi) || (Variant == TStageVariant::Modem && wifi);
    }
};

// How a table is written: the module's table name, the key field, the progress text constant.
struct TTableWriteInfo
{
    const char* ModuleTable = nullptr; // null: the table is only read
    const char* KeyField = nullptr;
    const char* ProgressConst = nullptr;
};

// The stage tables of a read (type 0) and a write (type 1): the stage an odd status names.
namespace StageTable
{
// The stage of status for the operation type; Kind None for an even status, an idle type or a status
// past the last stage.
TStage Find(int type, int status);
// The last stage's status of a read and of a write.
inline constexpr int LastReadStatus = 21;
inline constexpr int LastWriteStatus = 19;
const TTableWriteInfo& WriteInfo(TConfigTable table);
// The progress texts of the write stages, as built-in texts.
void RegisterTexts();
} // namespace StageTable
