/*
 * Keeps the import log as an in-memory table with a time, a text and a type per row, together with
 * a table of the four type values and their captions in the active language. InitImportLog empties
 * the log before an import, and each AddToImportLog call appends one row and mirrors it to the
 * program log. Localize rebuilds the type captions and runs once in the constructor.
 * TImportCounters::SummaryText builds the closing line from the four counters.
 */
#include "tools/registry/TdmImportLog.h"

#include "Common/TLogger.h"
#include "platform/TLanguageManager.h"

#include <QCoreApplication>
#include <QTime>

TdmImportLog* dmImportLog = nullptr;

namespace
{
// Indexed by the type value 0 to 3, which is also the bound of the loop in Localize.
const char* const TypeConstants[] = {"Information", "Error", "Warning", "Summary"};
} // namespace

QString TImportCounters::SummaryText() const
{
    return LangText("SuccessfulServerAdd") + ": " + QString::number(ServerSuccess) + ", " +
           LangText("WarningServerAdd") + ": " + QString::number(ServerWarning) + ", " +
           LangText("SuccessfulModuleAdd") + ": " + QString::number(ModuleSuccess) + ", " +
           LangText("WarningModuleAdd") + ": " + QString::number(ModuleWarning);
}

TdmImportLog::TdmImportLog()
{
    mdImportLog.AddField("TIMESTAMP", TFieldType::String, 10).SetDisplayLabel("Időpont");
    mdImportLog.AddField("INFORMATION", TFieldType::String, 250).SetDisplayLabel("Információ");
    mdImportLog.AddField("TYPE", TFieldType::Integer).SetDisplayLabel("Tipus");
    mdImportLog.Open();
    mdImportLogTypes.AddField("VALUE", TFieldType::Integer);
    mdImportLogTypes.AddField("CAPTION", TFieldType::String, 25);
    mdImportLogTypes.Open();
    Localize();
}

QString TdmImportLog::TypeName(TImportLogType type)
{
    switch (type)
    {
    case iltDefault:
        return QStringLiteral("Default");
    case iltError:
        return QStringLiteral("Error");
    case iltWarning:
        return QStringLiteral("Warning");
    case iltSummary:
        return QStringLiteral("Summary");
    }
    // A value outside the four known types is logged under its number.
    return QString::number(static_cast<int>(type));
}

void TdmImportLog::Localize()
{
    // Held until the end of the scope, across the close, open and refill.
    TControlsDisabled disabled(mdImportLogTypes);
    mdImportLogTypes.Close();
    mdImportLogTypes.Open();
    for (int value = 0; value < 4; ++value)
    {
        mdImportLogTypes.Append();
        mdImportLogTypes.FieldByName("VALUE").SetAsInteger(value);
        mdImportLogTypes.FieldByName("CAPTION").SetAsString(
            TLanguageManager::Instance().TextOr(TypeConstants[value], TypeConstants[value]));
        mdImportLogTypes.Post();
    }
}

void TdmImportLog::InitImportLog()
{
    TControlsDisabled disabled(mdImportLog);
    mdImportLog.Close();
    mdImportLog.Open();
}

void TdmImportLog::AddToImportLog(const QString& information, TImportLogType type, const QString& logText)
{
    mdImportLog.Append();
    // Only the time of day is recorded; rows from different days cannot be told apart.
    mdImportLog.FieldByName("TIMESTAMP").SetAsString(QTime::currentTime().toString("HH:mm:ss"));
    // Cut to 250 characters to fit the field's size.
    mdImportLog.FieldByName("INFORMATION").SetAsString(information.left(250));
    mdImportLog.FieldByName("TYPE").SetAsInteger(type);
    mdImportLog.Post();
    // The program log receives logText when it is given, and the shown text otherwise.
    LogLine(ltInfo, TypeName(type), logText.isEmpty() ? information : logText);
    // The grid repaints during a long import; clicks and keys wait until it has ended.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
