/*
 * At construction, one pass over the shown rows files each row of the server under its identifier
 * and its MAC as bookmarks. Find turns those bookmarks back into shown rows. RefileCurrent keeps
 * both hashes in step after the current row changes, using the reverse map from bookmark serial to
 * keys.
 */
#include "data/moduleregistry/TModuleIndex.h"

TModuleIndex::TModuleIndex(TMemData& modules, QString serverUid) : m_Modules(modules), m_ServerUid(std::move(serverUid))
{
    const int serverField = modules.FieldByName("UID_SERVER").Index();
    const int identifierField = modules.FieldByName("IDENTIFIER").Index();
    const int macField = modules.FieldByName("MAC_IDENTIFIER").Index();
    for (int row = 0; row < modules.RecordCount(); ++row)
        if (modules.ViewValue(row, serverField).toString() == m_ServerUid)
            File(modules.ViewBookmark(row), modules.ViewValue(row, identifierField).toString(),
                 modules.ViewValue(row, macField).toString());
}

int TModuleIndex::Find(const QString& key) const
{
    int first = -1;
    // Bookmarks whose rows are no longer shown give a negative row and are skipped; the lowest
    // remaining row wins.
    for (const TBookmark& bookmark : m_Rows.value(key))
        if (const int row = m_Modules.ViewRow(bookmark); row >= 0 && (first < 0 || row < first))
            first = row;
    return first;
}

void TModuleIndex::RefileCurrent()
{
    const TBookmark bookmark = m_Modules.GetBookmark();
    for (const QString& key : m_Keys.take(bookmark.serial))
    {
        QList<TBookmark>& rows = m_Rows[key];
        // The old keys are removed first, so a changed identifier leaves no stale entry. A row
        // moved to another server is simply not filed again.
        rows.removeIf([&](const TBookmark& filed) { return filed.serial == bookmark.serial; });
        if (rows.isEmpty())
            m_Rows.remove(key);
    }
    if (m_Modules.FieldByName("UID_SERVER").AsString() == m_ServerUid)
        File(bookmark, m_Modules.FieldByName("IDENTIFIER").AsString(),
             m_Modules.FieldByName("MAC_IDENTIFIER").AsString());
}

void TModuleIndex::File(const TBookmark& bookmark, const QString& identifier, const QString& mac)
{
    QStringList keys;
    for (const QString& key : {identifier, mac})
        if (!key.isEmpty() && !keys.contains(key))
            keys.append(key);
    for (const QString& key : keys)
        m_Rows[key].append(bookmark);
    m_Keys.insert(bookmark.serial, keys);
}
