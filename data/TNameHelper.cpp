/*
 * Builds and queries a snapshot of a table's names. Init walks the rows with the controls disabled
 * and fills two hashes, name to record number and name to count. Append, GetCount and GetRecno
 * then read or extend these hashes without touching the table again.
 */
#include "data/TNameHelper.h"

#include "platform/TRecordStatus.h"

void TNameHelper::Init(TMemData& table, const QString& fieldName)
{
    Clear();
    table.CheckBrowseMode();
    TControlsDisabled disabled(table);
    const TBookmark bookmark = table.GetBookmark();
    const TMemField& name = table.FieldByName(fieldName);
    const TMemField* status = table.FindField(StatusFieldName);
    table.First();
    while (!table.Eof())
    {
        if (!status || status->AsInteger() < ssDeleted)
        {
            m_Names.insert(name.AsString(), table.RecNo());
            // Init stores a count of 1 even for a repeated name, so duplicates among the rows
            // count once; Append adds to the count instead.
            m_NamesCount.insert(name.AsString(), 1);
        }
        table.Next();
    }
    if (table.BookmarkValid(bookmark))
        table.GotoBookmark(bookmark);
}

bool TNameHelper::IsUnique(const QString& name, int recNo) const
{
    const auto it = m_Names.constFind(name);
    return it == m_Names.constEnd() || *it == recNo;
}

void TNameHelper::Append(const QString& name, int recNo)
{
    m_Names.insert(name, recNo);
    m_NamesCount.insert(name, m_NamesCount.value(name, 0) + 1);
}

int TNameHelper::GetCount(const QString& name)
{
    const auto it = m_NamesCount.find(name);
    if (it == m_NamesCount.end())
        return 0;
    // Example: a name that Init recorded returns 2 on the first call and 3 on the next.
    return ++*it;
}

bool TNameHelper::GetRecno(const QString& name, int* recNo) const
{
    const auto it = m_Names.constFind(name);
    if (it == m_Names.constEnd())
        return false;
    if (recNo)
        *recNo = *it;
    return true;
}

void TNameHelper::Clear()
{
    m_Names.clear();
    m_NamesCount.clear();
}
