/*
 * Keeps a table's listener list without duplicates, along with the nesting count of disabled
 * controls. Resets are forwarded to every listener while enabled; otherwise only a mark that rows
 * changed is kept, for the outermost Enable to report.
 */
#include "platform/TMemDataNotifier.h"

#include <utility>

void TMemDataNotifier::Add(TMemDataListener* listener)
{
    if (listener && std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
        m_Listeners.push_back(listener);
}

void TMemDataNotifier::Remove(TMemDataListener* listener)
{
    m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
}

void TMemDataNotifier::Destroyed()
{
    // The list is emptied before any listener is told, so a listener removing itself meanwhile
    // finds nothing to remove.
    const std::vector<TMemDataListener*> listeners = std::exchange(m_Listeners, {});
    for (TMemDataListener* listener : listeners)
        listener->MemDataDestroyed();
}

bool TMemDataNotifier::Enable(TMissed* missed)
{
    if (m_DisableCount == 0)
        return false;
    // Example: two Disable calls need two Enable calls; only the second hands back the missed
    // flags and clears them.
    if (--m_DisableCount > 0)
        return false;
    missed->changed = std::exchange(m_ChangedWhileDisabled, false);
    missed->moved = std::exchange(m_MovedWhileDisabled, false);
    return !m_Listeners.empty();
}

void TMemDataNotifier::BeginReset()
{
    if (Notifying())
        Each([](TMemDataListener* listener) { listener->MemDataBeginReset(); });
    else
        MarkChanged();
}

void TMemDataNotifier::EndReset()
{
    if (Notifying())
        Each([](TMemDataListener* listener) { listener->MemDataEndReset(); });
}
