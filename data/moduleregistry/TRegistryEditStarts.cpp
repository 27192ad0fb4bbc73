/*
 * Remembers, per list, the values of the registry-tagged columns when an edit or clone begins, and
 * at post turns them into the smallest write. Begin takes the snapshot. Write compares the current
 * values against it: an edit sends the key plus the changed columns, and a clone lets WriteCopy
 * copy the unchanged columns from the source row. Any other operation, or a row with no snapshot,
 * is written whole.
 */
#include "data/moduleregistry/TRegistryEditStarts.h"

#include "Common/TLogger.h"

namespace
{
TRegistryFields Columns(const TMemData& list, int tag)
{
    TRegistryFields fields;
    for (int i = 0; i < list.FieldCount(); ++i)
        if (const TMemField& field = list.Field(i); field.Tag() == tag)
            fields.append({field.FieldName(), field.Value()});
    return fields;
}

// Two invalid values count as equal, an invalid value never equals a valid one, and otherwise
// QVariant equality decides.
bool Same(const QVariant& a, const QVariant& b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a == b;
}
} // namespace

void TRegistryEditStarts::Begin(const TMemData& list, int tag)
{
    TStart start;
    const TRegistryFields fields = Columns(list, tag);
    // A closed or empty list, or one without tagged columns, has no row to remember, so any older
    // snapshot of it is dropped.
    if (fields.isEmpty() || !list.Active() || list.IsEmpty())
    {
        Forget(list);
        return;
    }
    start.key = fields.first().value;
    for (const TRegistryField& field : fields)
        start.values.insert(field.name, field.value);
    m_Starts.insert(&list, start);
}

TRegistryResult TRegistryEditStarts::Write(TRegistryDatabase& registry, const TMemData& list, int tag,
                                           const QString& table, TOperation operation, const QString& sender) const
{
    TRegistryFields fields = Columns(list, tag);
    const auto start = m_Starts.constFind(&list);
    if (start == m_Starts.constEnd() || fields.isEmpty() || (operation != opEdit && operation != opClone))
        return registry.Write(operation, table, fields, TAppendForm::Insert, sender);

    if (operation == opEdit)
    {
        // The row is found by the key it had when the edit began.
        TRegistryFields changed{{fields.first().name, start->key}};
        for (qsizetype i = 1; i < fields.size(); ++i)
            if (!Same(fields[i].value, start->values.value(fields[i].name)))
                changed.append(fields[i]);
        // When only the key is left, nothing is written and a default result is returned.
        if (changed.size() == 1)
        {
            LogLine(ltDebug, sender, table + ": nothing changed");
            return {};
        }
        return registry.Write(opEdit, table, changed, TAppendForm::Insert, sender);
    }
    // Columns still equal to the source row are named as copied, so the file supplies them from
    // the row keyed start->key.
    QStringList copied;
    for (qsizetype i = 1; i < fields.size(); ++i)
        if (Same(fields[i].value, start->values.value(fields[i].name)))
            copied.append(fields[i].name);
    return registry.WriteCopy(table, fields, copied, start->key, sender);
}
