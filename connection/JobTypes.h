#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// Records and enumerations of module jobs, connection modes and the progress and message states
// that the device link publishes for the main window.

// Kind of a module job; selects the data slot's handler.
enum TJobType
{
    jtNone,
    jtRead,
    jtWrite,
    jtSelect,
    jtAdd,
    jtModify,
    jtDelete,
    jtReset,
    jtCount,
    jtFollow,
    jtStopFollow,
    jtMultiTodo,
    jtCheckPassword,
    jtChangePasswords,
    jtFirmwareUpload,
    jtGetStatus,
    jtRunCustomCommand,
    jtGetDebugLog,
    jtVoiceUpload,
    jtDeleteVoice,
    jtArm,
    jtDisarm
};

enum TOperationDirection
{
    odWrite,
    odRead
};

enum TConnectionMode
{
    cmNone,
    cmUSB,
    cmYUX,
    cmVORNMon,
    cmVornApi,
    cmUDP
};

// What the module-type answer said about the connected module.
enum TModuleIdentification
{
    miNone, // not yet known
    miYes,  // a supported module of the program's major version
    miNo,   // not a supported module
    miMaybe // a supported module of another major version
};

enum TMessageType
{
    mtNone,
    mtQuestion,
    mtError,
    mtWarning,
    mtInformation
};

enum TTransferMode
{
    tmNone,
    tmRead,
    tmWrite,
    tmExport,
    tmImport,
    tmConnecting,
    tmDisconnecting,
    tmReset,
    tmDelete,
    tmInitialize1,
    tmInitialize2
};

// A method of the caller without arguments, run on the main thread.
using TCallbackProcedure = std::function<void()>;

// The answer of one job, for that job's own callbacks: the data slot sets it on the main thread right
// before each callback of the job runs. Unlike the data slot's shared ResultText, no other job can
// replace it. Given is false when the callback comes without an answer (a job refused or abandoned
// before it had one, or never taken). Failed: the job ended in a failure (the user's own stop is
// none, nor is a cancel of a job for which any cancel is silent).
struct TJobResult
{
    bool Given = false;
    QString Text;
    bool Failed = false;
};

// One module request. A default-constructed job is the zero-filled record callers start from.
struct TJob
{
    TJobType JobType = jtNone;
    TCallbackProcedure CallbackProcedure;              // success (or always, with ForcedCallback)
    TCallbackProcedure CallbackProcedureCaseOfFailure; // failure, when assigned
    QString Table;
    QString Filter;
    QString Todo;                // commands or values; several are separated by CR
    bool SilentMode = false;     // no progress display and no failure message
    bool ForcedCallback = false; // the success callback runs even when the job failed
    QString ProgressbarText;
    bool NoWaitJob = false; // set by TDataSlot::ExecuteJob: true while the job runs as a waiting request
    TOperationDirection Direction = odWrite;
    // A select: the value columns of the reply rows (0 the first after the row index) that logs hide.
    QList<int> MaskedColumns;
    // A multi-todo order that means to empty its table: its "DEL" lines may have an empty filter
    // (every row). Every other job's "DEL" without a filter is refused.
    bool IntendedClear = false;
    // When set, receives the job's answer before each of its callbacks (TJobResult).
    std::shared_ptr<TJobResult> Result;
};

// Names of the values, as written in log lines ("cmUSB", "miYes", ...).
QString ConnectionModeName(TConnectionMode mode);
QString ModuleIdentificationName(TModuleIdentification value);
QString JobTypeName(TJobType type);
