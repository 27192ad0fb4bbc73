/*
 * Keeps an import's log lines in the in-memory table mdImportLog and the type captions in
 * mdImportLogTypes. Each AddToImportLog appends a row, writes the line to the program log, lets
 * pending non-input events run, then counts the line by its type. Captions come from the language
 * manager, falling back to the constant's name.
 */
#include "platform/TImportLog.h"

#include "platform/PlatformLog.h"
#include "platform/TLanguageManager.h"

#include <QCoreApplication>
#include <QTime>

namespace
{
// Indexed by TImportLogType value 0 to 3; iltDefault's caption comes from "Information".
const char* const TypeConstants[] = {"Information", "Error", "Warning", "Summary"};

// The constant's text; its name when it has none, so a log line never fails on a caption.
QString Text(const char* constant)
{
    return TLanguageManager::Instance().TextOr(constant, constant);
}

// The type as the program log names it: its constant name ("iltError"), or that without "ilt".
QString TypeName(TImportLogType type, bool constantName)
{
    const char* name = nullptr;
    switch (type)
    {
    case iltDefault:
        name = "Default";
        break;
    case iltError:
        name = "Error";
        break;
    case iltWarning:
        name = "Warning";
        break;
    case iltSummary:
        name = "Summary";
        break;
    }
    // A value outside the four enumerators is logged as its number, so 7 gives "7".
    if (!name)
        return QString::number(static_cast<int>(type));
    return constantName ? "ilt" + QString::fromLatin1(name) : QString::fromLatin1(name);
}
} // namespace

TImportLog::TImportLog(TImportLogForm form) : m_Form(std::move(form))
{
    // Fields are added before Open; the width of 10 holds the "HH:mm:ss" stamp.
    mdImportLog.AddField("TIMESTAMP", TFieldType::String, 10);
    mdImportLog.AddField("INFORMATION", TFieldType::String, m_Form.informationSize);
    mdImportLog.AddField("TYPE", TFieldType::Integer);
    mdImportLog.Open();
    mdImportLogTypes.AddField("VALUE", TFieldType::Integer);
    mdImportLogTypes.AddField("CAPTION", TFieldType::String, 25);
    mdImportLogTypes.Open();
}

void TImportLog::InitImportLog()
{
    {
        TControlsDisabled disabled(mdImportLog);
        // Closing and reopening drops every row while keeping the field definitions.
        mdImportLog.Close();
        mdImportLog.Open();
    }
    m_SuccessCount = 0;
    m_WarningCount = 0;
    m_ErrorCount = 0;
}

void TImportLog::LocalizeImportLogTypes()
{
    TControlsDisabled disabled(mdImportLogTypes);
    mdImportLogTypes.Close();
    mdImportLogTypes.Open();
    for (int value = 0; value < 4; ++value)
    {
        mdImportLogTypes.Append();
        mdImportLogTypes.FieldByName("VALUE").SetAsInteger(value);
        mdImportLogTypes.FieldByName("CAPTION").SetAsString(Text(TypeConstants[value]));
        mdImportLogTypes.Post();
    }
}

void TImportLog::AddToImportLog(const QString& information, TImportLogType type, const QString& logText)
{
    mdImportLog.Append();
    mdImportLog.FieldByName("TIMESTAMP").SetAsString(QTime::currentTime().toString("HH:mm:ss"));
    // Without cutInformation, the whole text is stored even when it exceeds the field size.
    mdImportLog.FieldByName("INFORMATION")
        .SetAsString(m_Form.cutInformation ? information.left(m_Form.informationSize) : information);
    mdImportLog.FieldByName("TYPE").SetAsInteger(type);
    mdImportLog.Post();
    const QString text = logText.isEmpty() ? information : logText;
    if (m_Form.sender.isEmpty())
        PlatformLog::Write(PlatformLog::Level::Info, TypeName(type, false), text);
    else
        PlatformLog::Write(PlatformLog::Level::Info, m_Form.sender, TypeName(type, true) + ": " + text);
    // The log's grid repaints during a long import; clicks and keys wait until it has ended.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Counted only after the row is posted and logged.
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

void TImportLog::AddSummaryToImportLog()
{
    // With 3 successes, 0 warnings and 1 error, and no translations, this gives "Successful: 3,
    // Warning: 0, Error: 1, ", trailing separator included. The summary itself counts nothing.
    AddToImportLog(Text("Successful") + ": " + QString::number(m_SuccessCount) + ", " + Text("Warning") + ": " +
                       QString::number(m_WarningCount) + ", " + Text("Error") + ": " + QString::number(m_ErrorCount) +
                       ", ",
                   iltSummary);
}
