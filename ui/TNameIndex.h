#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

// An index of the objects under one root by object name, for windows that look their widgets up by
// name many times. Built by one walk of the tree; a name that occurs more than once is left out, so
// its look-ups fall back to the normal search. A hit is only used while the object still lives, still
// bears the name and still sits under the scope asked for; objects made or renamed after the walk are
// found by the normal search.
class TNameIndex
{
public:
    void Build(const QObject* root);
    void Clear() { m_Objects.clear(); }
    qsizetype Count() const { return m_Objects.size(); }

    // What scope->findChild<T*>(name) returns: the indexed object when it fits, else the search.
    template <class T> T* Find(const QObject* scope, const QString& name) const
    {
        if (auto* found = qobject_cast<T*>(Lookup(scope, name)))
            return found;
        return scope->findChild<T*>(name);
    }

private:
    QObject* Lookup(const QObject* scope, const QString& name) const;

    QHash<QString, QPointer<QObject>> m_Objects;
};
