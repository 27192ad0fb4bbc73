/*
 * Checks a table's size against the limits in the order rows, columns, then cells, and reports
 * only the first limit passed.
 */
#include "platform/TInputLimits.h"

bool TInputLimits::CheckTable(const QString& tableName, qint64 rows, qint64 columns, QString* errorText) const
{
    QString text;
    if (rows > MaxRows)
        text = QString("The table %1 has %2 rows, more than the limit of %3").arg(tableName).arg(rows).arg(MaxRows);
    else if (columns > MaxColumns)
        text = QString("The table %1 has %2 columns, more than the limit of %3")
                   .arg(tableName)
                   .arg(columns)
                   .arg(MaxColumns);
    // Divided, so that no product of two large numbers can overflow.
    else if (columns > 0 && rows > MaxCells / columns)
        text = QString("The table %1 has %2 values (%3 rows of %4 columns), more than the limit of %5")
                   .arg(tableName)
                   .arg(rows * columns)
                   .arg(rows)
                   .arg(columns)
                   .arg(MaxCells);
    // With the default limits, 5000 rows of 500 columns pass both single limits, but 2000000 / 500
    // is 4000 and 5000 > 4000, so the cells text is set. A table with 0 columns skips the cells
    // test.
    if (text.isEmpty())
        return true;
    if (errorText)
        *errorText = text;
    return false;
}
