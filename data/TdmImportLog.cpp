/*
 * Builds the main program's import log with its settings and sender name, and registers the
 * language texts for the log's line types and its summary.
 */
#include "data/TdmImportLog.h"

#include "platform/TLanguageManager.h"

TdmImportLog* dmImportLog = nullptr;

void TdmImportLog::RegisterTexts()
{
    TLanguageManager::Instance().RegisterConstants({
        {"Information", "Információ"},
        {"Error", "Hiba"},
        {"Warning", "Figyelmeztetés"},
        {"Summary", "Összesítés"},
        {"Successful", "Sikeres"},
    });
}

TdmImportLog::TdmImportLog()
    : TdmBase("dmImportLog"), TImportLog({100, false, QStringLiteral("AddToImportLog (dmImportLog)")})
{
    RegisterTexts();
}
