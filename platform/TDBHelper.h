#pragma once

#include "platform/TImportLog.h"
#include "platform/TInputLimits.h"
#include "platform/TMemData.h"
#include "platform/TRecordStatus.h"

#include <QByteArray>
#include <QString>

#include <vector>

// One column of a key-value import file: the table field that receives the value, its zero-based
// position in the line, and the pattern the value must match exactly once.
struct TFieldInfo
{
    QString Name;
    qint32 Index = 0;
    QString Regex;
};
using TFieldInfos = std::vector<TFieldInfo>;

// Operations every data module uses on its tables: new-row defaults, row clones, row identifiers,
// the row-state reset after a write, table copies and the ".mds" table text form.
//
// The ".mds" form: UTF-8 with a byte-order mark, every line ending in CR LF. Line 1 names the
// visible fields in field order; each further line is one shown row. A TAB follows every written
// name or value unless its field is the table's last field (so a hidden last field leaves a
// trailing TAB). Values are the fields' text forms (null as empty; date-times as
// "2024.05.01. 14:05:09", the date alone at midnight); TAB, CR and LF inside a value are written as
// the characters 5, 6 and 7.
class TDBHelper
{
public:
    // Integer fields 0, text fields empty, Boolean fields false; floats and date-times stay null.
    static void InitFieldsOnNewRecord(TMemData& dataSet);
    // Appends a copy of the current row (STATUS 1, FROM.MODULE false, a fresh UID), left in insert
    // state for the caller to post.
    static void CloneRecord(TMemData& memdata);
    // Ten upper-case hexadecimal digits cut from a fresh GUID.
    static QString GetNewGuidAsIdentifier();
    // After a successful write: rows in state 1 or 2 become 0, rows in state 3 are removed; the
    // filter is switched on afterwards.
    static void ResetOperationStatus(TMemData& memdata);
    // Replaces the target's rows by the source's through the binary form.
    [[nodiscard]] static bool CopyMemdata(TMemData& source, TMemData& target, QString* errorText = nullptr);

    static QByteArray SaveMemdataToBytes(TMemData& memdata);
    // Written in one piece (the old file stays until the new one is complete), owner-only.
    [[nodiscard]] static bool SaveMemdataToFile(TMemData& memdata, const QString& fileName,
                                                QString* errorText = nullptr);
    // Replaces the rows by those of the text, each appended through the table's handlers. Fields
    // named in exceptions (comma-separated, exact) keep their new-row defaults, as do fields a short
    // line lacks; empty lines are skipped and extra values ignored. The whole text is checked first,
    // its size against the limits before anything is built from it: on any failure the table keeps
    // its rows and the error (table and field names, line numbers, limits) comes back.
    [[nodiscard]] static bool LoadMemdataFromBytes(TMemData& memdata, const QByteArray& data, const QString& exceptions,
                                                   QString* errorText = nullptr, const TInputLimits& limits = {});
    // A missing file changes nothing and is not an error.
    [[nodiscard]] static bool LoadMemdataFromFile(TMemData& memdata, const QString& fileName, const QString& exceptions,
                                                  QString* errorText = nullptr, const TInputLimits& limits = {});
    // The size check of LoadMemdataFromBytes alone, for a reader that makes a table's fields from
    // the text's first line: the rows (lines after the first that are not empty) and the columns
    // (the names of the first line, or fieldCount when more) of the text against the limits.
    [[nodiscard]] static bool CheckMemdataText(const QString& tableName, const QByteArray& data, int fieldCount,
                                               const TInputLimits& limits, QString* errorText);
    // Merges a ";"-separated key-value file (first line a header) into the table, reporting every
    // line to importLog. 0 success (also for a missing file), 1 the file could not be read, 2 any
    // other failure (also a file over the limits, which changes nothing).
    static int LoadMemdataFromKeyValueFile(TMemData& memdata, const QString& fileName, const QString& keyField,
                                           const TFieldInfos& fieldInfos, TImportLogSink& importLog,
                                           const TInputLimits& limits = {});

    // The built-in texts of the import-log lines.
    static void RegisterTexts();
};
