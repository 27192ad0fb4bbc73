// The import log both programs keep, in each program's form: what a line stores, what the program
// log gets of it (never the imported values a caller keeps out of it), and what it counts.

#include "platform/TImportLog.h"

#include "platform/MemDataTestSupport.h"
#include "support/QtPrinters.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace
{
// Keeps only Info-level captured lines, as "sender | text", so each case checks the sender and the
// text together.
QStringList Logged()
{
    QStringList lines;
    for (const TPlatformLogCapture::TLine& line : TPlatformLogCapture::Lines())
        if (line.level == PlatformLog::Level::Info)
            lines.append(line.sender + " | " + line.text);
    return lines;
}
} // namespace

TEST(TImportLog, EachProgramsFormStoresAndLogsItsLines)
{
    const QString longText = QString("x").repeated(300);
    struct TCase
    {
        const char* name;
        TImportLogForm form;
        qsizetype stored; // characters of the long line kept
        QStringList logged;
    };
    // The main program logs under the form's sender with an "iltX: " prefix; the registry tool has
    // no sender, truncates INFORMATION to 250 characters and logs the type name as the sender.
    const TCase cases[] = {
        {"main program",
         {100, false, "AddToImportLog (dmImportLog)"},
         300,
         {"AddToImportLog (dmImportLog) | iltWarning: " + longText,
          "AddToImportLog (dmImportLog) | iltError: Hibás sor: #4", "AddToImportLog (dmImportLog) | iltDefault: kept",
          "AddToImportLog (dmImportLog) | iltSummary: done"}},
        {"registry tool",
         {250, true, {}},
         250,
         {"Warning | " + longText, "Error | Hibás sor: #4", "Default | kept", "Summary | done"}},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TPlatformLogCapture log;
        TImportLog importLog(c.form);
        importLog.AddToImportLog(longText, iltWarning);
        // The third argument is what reaches the program log instead of the stored line, so the
        // part after "#4" must not appear in any captured text.
        importLog.AddToImportLog("Hibás sor: #4 | 123;secret value", iltError, "Hibás sor: #4");
        importLog.AddToImportLog("kept", iltDefault);
        importLog.AddToImportLog("done", iltSummary);

        TMemData& rows = importLog.mdImportLog;
        EXPECT_EQ(rows.FieldByName("INFORMATION").Size(), c.form.informationSize);
        // Type codes in append order: warning 2, error 1, default 0, summary 3.
        EXPECT_EQ(Column(rows, "TYPE"), (QStringList{"2", "1", "0", "3"}));
        rows.First();
        EXPECT_TRUE(
            QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(rows.FieldByName("TIMESTAMP").AsString()).hasMatch());
        EXPECT_EQ(rows.FieldByName("INFORMATION").AsString(), longText.left(c.stored));
        EXPECT_EQ(Logged(), c.logged);
        EXPECT_FALSE(TPlatformLogCapture::AllText().contains("secret value"));
        EXPECT_EQ(importLog.SuccessCount(), 1);
        EXPECT_EQ(importLog.WarningCount(), 1);
        EXPECT_EQ(importLog.ErrorCount(), 1);

        // InitImportLog empties the rows and sets all three counters back to zero.
        importLog.InitImportLog();
        EXPECT_TRUE(rows.IsEmpty());
        EXPECT_EQ(importLog.SuccessCount() + importLog.WarningCount() + importLog.ErrorCount(), 0);
    }
}
