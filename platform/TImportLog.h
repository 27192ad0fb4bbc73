#pragma once

#include "platform/TMemData.h"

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

// Where the import logs of the programs differ.
struct TImportLogForm
{
    // Size of the INFORMATION field.
    int informationSize = 100;
    // A longer text is cut to that size; otherwise the size limits editors only and the text is kept
    // whole.
    bool cutInformation = false;
    // The program log's sender of every line, which then reads the type's constant name ("iltError")
    // + ": " + the text. Empty: the sender is the type's name ("Default", "Error", "Warning",
    // "Summary") and the line is the text alone.
    QString sender;
};

// The import log of both programs: one row per line an import reports (the time "hh:mm:ss", the
// text, its type), counters of the successes, warnings and errors, and the four types' captions in
// the current language. Each line also goes to the program log, and lets the windows repaint (user
// input waits until the import has ended).
class TImportLog : public TImportLogSink
{
public:
    explicit TImportLog(TImportLogForm form);

    // Empties the log and sets the counters to 0.
    void InitImportLog();
    // Refills mdImportLogTypes with the captions of the constants "Information", "Error", "Warning"
    // and "Summary" (a constant without a text shows its name).
    void LocalizeImportLogTypes();
    // Appends an entry stamped with the current time; the program log gets logText (the information
    // when logText is empty). iltDefault counts as a success, iltWarning and iltError as such;
    // iltSummary counts nothing.
    void AddToImportLog(const QString& information, TImportLogType type, const QString& logText = QString()) override;
    // "Successful: n, Warning: n, Error: n, " (the texts of those constants) as an iltSummary entry.
    void AddSummaryToImportLog() override;

    int SuccessCount() const { return m_SuccessCount; }
    int WarningCount() const { return m_WarningCount; }
    int ErrorCount() const { return m_ErrorCount; }

    // TIMESTAMP text 10, INFORMATION text (the form's size), TYPE integer (a TImportLogType).
    TMemData mdImportLog{"mdImportLog"};
    // VALUE integer 0..3, CAPTION text 25.
    TMemData mdImportLogTypes{"mdImportLogTypes"};

private:
    TImportLogForm m_Form;
    int m_SuccessCount = 0;
    int m_WarningCount = 0;
    int m_ErrorCount = 0;
};
