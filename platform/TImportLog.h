#pragma once

#include <QString>

enum TImportLogType
{
    iltDefault = 0,
    iltError = 1,
    iltWarning = 2,
    iltSummary = 3,
};

// Where an import reports its lines (the import-log data module of each program).
class TImportLogSink
{
public:
    virtual ~TImportLogSink() = default;
    // information is shown to the user and may quote the imported file; logText, when not empty,
    // is what the application log gets instead, so no imported value reaches the log.
    virtual void AddToImportLog(const QString& information, TImportLogType type,
                                const QString& logText = QString()) = 0;
    virtual void AddSummaryToImportLog() = 0;
};
