#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QTableView;

// A grid as text for a spreadsheet: a header line of the visible column captions, then every row
// of the grid's model, fields separated by ";", lines ended by CR LF, UTF-8. A field that holds ";",
// a double quote, CR or LF is put in double quotes with its quotes doubled; other fields are written
// as they are, with nothing added before or after the value.
namespace CsvExport
{
inline constexpr char Separator = ';';

QByteArray Field(const QString& value);
QByteArray Line(const QStringList& fields);
QByteArray Text(const QStringList& header, const QList<QStringList>& rows);

// The grid's visible columns in the order shown, their captions, and each row's shown texts (what
// the column's delegate displays, dates and times as the grid shows them; check columns as "1" or
// "0").
QList<int> VisibleColumns(const QTableView& view);
QStringList Header(const QTableView& view);
QList<QStringList> Rows(const QTableView& view);
QByteArray GridText(const QTableView& view);

// Writes the grid to fileName, replacing an existing file only once the new one is complete; false
// with an error text when it cannot be written (an existing file is then left as it was).
[[nodiscard]] bool SaveGrid(const QTableView& view, const QString& fileName, QString* errorText = nullptr);
} // namespace CsvExport
