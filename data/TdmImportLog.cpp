#include "data/TdmImportLog.h"

#include "Common/TLogger.h"
#include "platform/TLanguageManager.h"

#include <QCoreApplication>
#include <QTime>

TdmImportLog* dmImportLog = nullptr;

namespace
{
const char* const TypeConstants[] = {"Information", "Error", "Warning", "Summary"};
} // namespace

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

TdmImportLog::TdmImportLog() : TdmBase("dmImportLog")
{
    RegisterTexts();
    mdImportLog.AddField("TIMESTAMP", TFieldType::String, 10);
    mdImportLog.AddField("INFORMATION", TFieldType::String, 100);
    mdImportLog.AddField("TYPE", TFieldType::Integer);
    mdImportLog.Open();
    mdImportLogTypes.AddField("VALUE", TFieldType::Integer);
    mdImportLogTypes.AddField("CAPTION", TFieldType::String, 25);
    mdImportLogTypes.Open();
}

QString TdmImportLog::TypeName(TImportLogType type)
{
    switch (type)
    {
    case iltDefault:
        return QStringLiteral("iltDefault");
    case iltError:
        return QStringLiteral("iltError");
    case iltWarning:
        return QStringLiteral("iltWarning");
    case iltSummary:
        return QStringLiteral("iltSummary");
    }
    return QString::number(static_cast<int>(type));
}

void TdmImportLog::Init()
{
    InitImportLog();
}

void TdmImportLog::Localize()
{
    TControlsDisabled disabled(mdImportLogTypes);
    mdImportLogTypes.Close();
    mdImportLogTypes.Open();
    for (int value = 0; value < 4; ++value)
    {
        mdImportLogTypes.Append();
        mdImportLogTypes.FieldByName("VALUE").SetAsInteger(value);
        mdImportLogTypes.FieldByName("CAPTION").SetAsString(LangText(TypeConstants[value]));
        mdImportLogTypes.Post();
    }
}

void TdmImportLog::InitImportLog()
{
    {
        TControlsDisabled disabled(mdImportLog);
        mdImportLog.Close();
        mdImportLog.Open();
    }
    m_SuccessCount = 0;
    m_WarningCount = 0;
    m_ErrorCount = 0;
}

void TdmImportLog::AddToImportLog(const QString& information, TImportLogType type, const QString& logText)
{
    mdImportLog.Append();
    mdImportLog.FieldByName("TIMESTAMP").SetAsString(QTime::currentTime().toString("HH:mm:ss"));
    mdImportLog.FieldByName("INFORMATION").SetAsString(information);
    mdImportLog.FieldByName("TYPE").SetAsInteger(type);
    mdImportLog.Post();
    LogLine(ltInfo, "AddToImportLog (" + Name() + ")",
            TypeName(type) + ": " + (logText.isEmpty() ? information : logText));
    // Lets the log's grid repaint during a long import; clicks wait until it has ended.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    switch (type)
    {
    case iltDefault:
        ++m_SuccessCount;
        break;
    case iltError:
        ++m_ErrorCount;
        break;
    case iltWarning:
        ++m_WarningCount;
        break;
    case iltSummary:
        break;
    }
}

void TdmImportLog::AddSummaryToImportLog()
{
    const QString text = LangText("Successful") + ": " + QString::number(m_SuccessCount) + ", " + LangText("Warning") +
                         ": " + QString::number(m_WarningCount) + ", " + LangText("Error") + ": " +
                         QString::number(m_ErrorCount) + ", ";
    AddToImportLog(text, iltSummary);
}
