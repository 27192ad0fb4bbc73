/*
 * Builds the wizard's import log and its summary line. The constructor hands the log settings to
 * TImportLog, labels the three log columns and localizes the line types, while TImportCounters
 * turns its four counts into one line of language texts.
 */
#include "tools/registry/TdmWizardImportLog.h"

#include "platform/TLanguageManager.h"

TdmWizardImportLog* dmWizardImportLog = nullptr;

QString TImportCounters::SummaryText() const
{
    return LangText("SuccessfulServerAdd") + ": " + QString::number(ServerSuccess) + ", " +
           LangText("WarningServerAdd") + ": " + QString::number(ServerWarning) + ", " +
           LangText("SuccessfulModuleAdd") + ": " + QString::number(ModuleSuccess) + ", " +
           LangText("WarningModuleAdd") + ": " + QString::number(ModuleWarning);
}

TdmWizardImportLog::TdmWizardImportLog() : TImportLog({250, true, {}})
{
    mdImportLog.FieldByName("TIMESTAMP").SetDisplayLabel("Időpont");
    mdImportLog.FieldByName("INFORMATION").SetDisplayLabel("Információ");
    mdImportLog.FieldByName("TYPE").SetDisplayLabel("Típus");
    Localize();
}
