#pragma once

#include "platform/TImportLog.h"
#include "platform/TMemData.h"

// What a migration or an archive import added and skipped.
struct TImportCounters
{
    int ServerSuccess = 0;
    int ServerWarning = 0;
    int ModuleSuccess = 0;
    int ModuleWarning = 0;

    // The summary line of the import log.
    QString SummaryText() const;
};

// The wizard's import log: one row per line the migration or the archive import reports, shown on
// the log page while the import runs. Each line also goes to the program log, and lets the window
// repaint (user input waits until the import has ended).
class TdmImportLog : public TImportLogSink
{
public:
    TdmImportLog();

    void Init() { InitImportLog(); }
    // The captions of the four line types in the current language.
    void Localize();
    void InitImportLog();
    void AddToImportLog(const QString& information, TImportLogType type, const QString& logText = QString()) override;
    // The migration and the import write their own summary lines.
    void AddSummaryToImportLog() override {}

    // The type's name as the program log shows it ("Default", "Error", "Warning", "Summary").
    static QString TypeName(TImportLogType type);

    // TIMESTAMP text 10, INFORMATION text 250, TYPE integer (a TImportLogType).
    TMemData mdImportLog{"mdImportLog"};
    // VALUE integer 0..3, CAPTION text 25.
    TMemData mdImportLogTypes{"mdImportLogTypes"};
};

extern TdmImportLog* dmImportLog;
