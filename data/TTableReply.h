#pragma once

#include "platform/TMemData.h"

#include <QList>
#include <QString>
#include <QStringList>

// The module's answers to table reads, as the data slot hands them over in its result text.
namespace TableReply
{
// Rows of a table: every ">" and every LF removed, split at CR and the piece after the last CR
// dropped; blank lines give no row; of each line the first character (its "<") is dropped and the
// rest split at "<". Piece 0, the module's row index, is not kept: each row is its values in the
// module's column order.
QList<QStringList> Rows(const QString& resultText);
// Records of the event and debug lists: the same, but every "<" is removed and the line split at ">".
QList<QStringList> Records(const QString& resultText);

// Appends one row per reply row to memdata: value n goes to fieldNames[n], the rest keep their
// new-row defaults, STATUS (when the table has it) is 0. A yes/no field takes "1" and "0" (the module's
// form) as well as its own text form. A value its field cannot take is left out
// and logged under sender with the field's name (never the value); extra values are ignored. The
// table is emptied first and its views hear one reset. Returns the number of rows appended.
int Fill(TMemData& memdata, const QList<QStringList>& rows, const QStringList& fieldNames, const QString& sender);
} // namespace TableReply
