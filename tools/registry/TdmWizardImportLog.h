#pragma once

#include "platform/TImportLog.h"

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

// The wizard's import log: texts of 250 characters (a longer one is cut), each line logged under
// its type's name ("Default", "Error", "Warning", "Summary"). It writes no summary line: the
// migration and the archive import write their own.
class TdmWizardImportLog : public TImportLog
{
public:
    TdmWizardImportLog();

    void Init() { InitImportLog(); }
    // The captions of the four line types in the current language.
    void Localize() { LocalizeImportLogTypes(); }
    void AddSummaryToImportLog() override {}
};

extern TdmWizardImportLog* dmWizardImportLog;
