#pragma once

#include <QString>
#include <QtGlobal>

// What one file from outside may hold: configuration archives, registry exports and backups, older
// registry files and table files. Every reader of such a file checks these before it builds
// anything from it, so a small archive that unpacks to a huge table is refused, with the table and
// the limit named, and the memory a load takes is bounded by these values, not by the file.
//
// The values leave a wide margin over real data. A configuration's widest table is its property
// row of about 200 fields, and its lists hold tens of rows; a large registry holds some thousands of
// modules, its widest table 16 columns; an older module list about 20 columns.
struct TInputLimits
{
    qint64 MaxEntrySize = qint64(32) * 1024 * 1024;      // one archive entry, unpacked
    qint64 MaxTotalSize = qint64(128) * 1024 * 1024;     // all entries read from one archive, unpacked
    qint64 MaxFileSize = qint64(64) * 1024 * 1024;       // one table file read from disk
    qint64 MaxDatabaseSize = qint64(1024) * 1024 * 1024; // the registry file a backup holds
    qint64 MaxRows = 100000;                             // rows of one table
    qint64 MaxColumns = 1000;                            // columns (fields) of one table
    qint64 MaxCells = 2000000;                           // rows times columns of one table

    // False, with a text that names the table and the limit passed, when a table of this many rows
    // and columns may not be read.
    [[nodiscard]] bool CheckTable(const QString& tableName, qint64 rows, qint64 columns, QString* errorText) const;
};
