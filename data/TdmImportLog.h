#pragma once

#include "data/TdmBase.h"
#include "platform/TImportLog.h"
#include "platform/TMemData.h"

// The log of a key-file import: one row per reported line, counters of the import's successes,
// warnings and errors, and a summary line.
class TdmImportLog : public TdmBase, public TImportLogSink
{
public:
    TdmImportLog();

    // Init: InitImportLog. Localize: the four type captions again.
    void Init() override;
    void Localize() override;

    // Empties the log and sets the counters to 0.
    void InitImportLog();
    // Appends an entry stamped "hh:mm:ss"; the application log gets the type's name and logText
    // (the information when logText is empty). iltDefault counts as a success, iltWarning and
    // iltError as such; iltSummary counts nothing.
    void AddToImportLog(const QString& information, TImportLogType type, const QString& logText = QString()) override;
    // "Successful: n, Warning: n, Error: n, " (with the language's texts) as an iltSummary entry.
    void AddSummaryToImportLog() override;

    int SuccessCount() const { return m_SuccessCount; }
    int WarningCount() const { return m_WarningCount; }
    int ErrorCount() const { return m_ErrorCount; }

    static QString TypeName(TImportLogType type);
    static void RegisterTexts();

    // TIMESTAMP text 10, INFORMATION text 100, TYPE integer (a TImportLogType).
    TMemData mdImportLog{"mdImportLog"};
    // VALUE integer 0..3, CAPTION text 25.
    TMemData mdImportLogTypes{"mdImportLogTypes"};

private:
    int m_SuccessCount = 0;
    int m_WarningCount = 0;
    int m_ErrorCount = 0;
};

extern TdmImportLog* dmImportLog;
