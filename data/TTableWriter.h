#pragma once

#include "platform/TMemData.h"

#include <QString>
#include <QStringList>

#include <vector>

// Which changed rows the table writer sends.
enum TWriteMode
{
    wmAll,
    wmNew,
    wmModify,
    wnNewAndMod,
    wmDelete
};

// The change lines of one memory table for the module's multi-todo job, and the row of each line.
struct TTableChanges
{
    QStringList Lines;           // "ADD", "MOD" or "DEL", byte 03, items "<name=value>" (MOD: key, 03, items)
    std::vector<TBookmark> Rows; // the row each line came from, with the table's filter off
    bool Refused = false;        // a line could not be sent: Lines and Rows are empty
    QString RefusedField;        // the field whose value or key was refused
    QString Reason;              // why, without the value
    bool KeyRefused = false;     // the key was empty or named more than one row
    // The refused row: its key value when that can be shown (not empty, and it passes the value
    // check), else empty; and its place among the rows not deleted (1 the first in the table's order;
    // 0 for a deleted row).
    QString RefusedKey;
    int RefusedRow = 0;
};

// Turns a table's changed rows into the module's table-write lines ("Table writes"), and brings the
// row states in line with what the module took.
//
// Row states (STATUS): 1 new gives an "ADD" line with every field of tag 1 or 2, 2 modified a "MOD"
// line naming the row by its key with every field of tag 1, 3 deleted a "DEL" line naming it; 0 and 4
// give none. While import is set (the module's tables were emptied first) states 0 and 2 count as 1
// and 3 as 0. Field names go lower-case, a Boolean as "1" or "0", any other value as its text (null
// as empty). The key name is the key field cut before ".BACKUP", lower-case; its value is that of
// the key field itself (the name the module still knows).
namespace TableWriter
{
// Walks every row, deleted ones included; the filter, the current row and a pending edit's post are
// as before afterwards, also when a field throws. Nothing is sent for a refused table: a value with
// CR, LF, byte 03, NUL, "<" or ">"; an "ADD" or "MOD" whose key is also the key of another row the
// module will hold (states 0, 1, 2), since the module changes every row with that key; a "MOD" or
// "DEL" key that is empty; a "DEL" key that another row the module holds when the line runs bears
// (a row as read or changed, or a new row added by an earlier line). So a row deleted and a new row
// of its key added after it go through: the deletion runs first.
TTableChanges Build(TMemData& memdata, const QString& keyField, TWriteMode mode, bool import);
// The refused row of changes as a message names it: by its key ("„Scheme A”") when that can be
// shown, else by its place ("3."), else as a deleted row (language constant "TableDeletedRow"). The
// refused value itself is never shown.
QString RefusedRowText(const TTableChanges& changes);
// "name", from "NAME"; "ssid", from "SSID.BACKUP".
QString KeyName(const QString& keyField);
// The rows the module took: a deleted row goes, a new or modified one returns to 0; a key field
// "X.BACKUP" takes the value of "X", so the next write names the row as the module now knows it.
// Rows that no longer exist are passed over. The filter is switched on afterwards.
void MarkDone(TMemData& memdata, const std::vector<TBookmark>& rows, const QString& keyField);
// After an import write: rows still marked deleted were never sent and go.
void DropDeleted(TMemData& memdata);
} // namespace TableWriter
