#pragma once

#include "platform/TMemData.h"
#include "registrydb/TRegistryDatabase.h"

#include <QHash>
#include <QString>
#include <QVariant>

// The values each registry list's row held when its edit or clone began, so that a post writes what
// the user changed and nothing else: an edit updates only the changed columns, and a clone copies the
// unchanged ones from the row it was made from as the file holds it. A value the list could not read
// (left empty there) thus stays in the file, and a clone takes it over. Rows without a start (appends)
// are written whole.
class TRegistryEditStarts
{
public:
    // Remembers the current row of list: its key (the first column) and every column tagged tag.
    void Begin(const TMemData& list, int tag);
    void Forget(const TMemData& list) { m_Starts.remove(&list); }
    void Clear() { m_Starts.clear(); }

    // Writes the current row of list (its columns tagged tag) into table by operation.
    [[nodiscard]] TRegistryResult Write(TRegistryDatabase& registry, const TMemData& list, int tag,
                                        const QString& table, TOperation operation, const QString& sender) const;

private:
    struct TStart
    {
        QVariant key;
        QHash<QString, QVariant> values;
    };

    QHash<const TMemData*, TStart> m_Starts;
};
