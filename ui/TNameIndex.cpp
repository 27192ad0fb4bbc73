/*
 * Fills and queries the name map by walking every descendant of the root once with a stack,
 * keeping only names that occur exactly once.
 */
#include "ui/TNameIndex.h"

#include <QSet>

void TNameIndex::Build(const QObject* root)
{
    m_Objects.clear();
    QSet<QString> repeated;
    QList<const QObject*> pending{root};
    while (!pending.isEmpty())
    {
        const QObject* parent = pending.takeLast();
        for (QObject* child : parent->children())
        {
            pending.append(child);
            const QString name = child->objectName();
            if (name.isEmpty() || repeated.contains(name))
                continue;
            // A second occurrence drops the name and marks it repeated, so a third occurrence
            // cannot add it back.
            if (m_Objects.contains(name))
            {
                m_Objects.remove(name);
                repeated.insert(name);
            }
            else
                m_Objects.insert(name, child);
        }
    }
}

QObject* TNameIndex::Lookup(const QObject* scope, const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    const auto it = m_Objects.constFind(name);
    if (it == m_Objects.constEnd())
        return nullptr;
    QObject* object = it->data();
    if (!object || object->objectName() != name)
        return nullptr;
    // Only a strict descendant of scope counts; the scope object itself is never returned here.
    for (const QObject* parent = object->parent(); parent; parent = parent->parent())
        if (parent == scope)
            return object;
    return nullptr;
}
