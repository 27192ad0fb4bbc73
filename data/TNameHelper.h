#pragma once

#include "platform/TMemData.h"

#include <QHash>
#include <QString>

// Unique names of a table's live rows, taken as a snapshot before an edit: name to record number
// (the 1-based position of the row among the shown rows) and name to use count. Names compare
// exactly.
class TNameHelper
{
public:
    // Records every row whose STATUS is below 3 (a later row with a name replaces an earlier one's
    // record number). A pending edit is posted first; the cursor is left where it was.
    void Init(TMemData& table, const QString& fieldName);
    // True when the name is not recorded, or recorded with exactly this record number.
    bool IsUnique(const QString& name, int recNo) const;
    void Append(const QString& name, int recNo);
    // Raises and returns the name's count; 0 (and nothing stored) for an unknown name.
    int GetCount(const QString& name);
    bool GetRecno(const QString& name, int* recNo) const;
    void Clear();

private:
    QHash<QString, int> m_Names;
    QHash<QString, int> m_NamesCount;
};
