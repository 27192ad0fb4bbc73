#pragma once

#include <algorithm>
#include <vector>

// Receives the changes of a table's shown rows (positions are 0-based rows of the filtered and
// sorted view). Nothing is reported while the table's controls are disabled; a table changed
// meanwhile reports one reset when they are enabled again.
class TMemDataListener
{
public:
    virtual ~TMemDataListener() = default;
    virtual void MemDataBeginReset() = 0;
    virtual void MemDataEndReset() = 0;
    virtual void MemDataBeginInsert(int row) = 0;
    virtual void MemDataEndInsert() = 0;
    virtual void MemDataBeginRemove(int row) = 0;
    virtual void MemDataEndRemove() = 0;
    // The row at from moves so that it ends up at to.
    virtual void MemDataBeginMove(int from, int to) = 0;
    virtual void MemDataEndMove() = 0;
    virtual void MemDataRowsChanged(int first, int last) = 0;
    virtual void MemDataHeaderChanged() = 0;
    virtual void MemDataCurrentChanged(int row) = 0;
    virtual void MemDataDestroyed() = 0;
};

// The listeners of one in-memory table and the nesting of its DisableControls. While the controls
// are disabled nothing is told; what happened meanwhile (rows changed, or only the cursor moved) is
// remembered and told once by the outermost enable.
class TMemDataNotifier
{
public:
    // What the outermost EnableControls has to tell.
    struct TMissed
    {
        bool changed = false;
        bool moved = false;
    };

    TMemDataNotifier() = default;
    TMemDataNotifier(const TMemDataNotifier&) = delete;
    TMemDataNotifier& operator=(const TMemDataNotifier&) = delete;

    void Add(TMemDataListener* listener);
    void Remove(TMemDataListener* listener);
    bool Empty() const { return m_Listeners.empty(); }
    // Tells every listener; one that a call removes meanwhile is not told any more.
    template <class TCall> void Each(TCall call);
    // Tells every listener that the table is gone, and forgets them.
    void Destroyed();

    // There are listeners and the controls are enabled.
    bool Notifying() const { return m_DisableCount == 0 && !m_Listeners.empty(); }
    void Disable() { ++m_DisableCount; }
    bool Disabled() const { return m_DisableCount > 0; }
    // Ends one disable. True for the outermost one while there are listeners, with what they missed.
    bool Enable(TMissed* missed);
    // Rows changed unheard: the listeners start over when they hear again.
    void MarkChanged() { m_ChangedWhileDisabled = true; }
    void MarkMoved() { m_MovedWhileDisabled = true; }

    // A reset told, or marked to be told later.
    void BeginReset();
    void EndReset();

private:
    std::vector<TMemDataListener*> m_Listeners;
    int m_DisableCount = 0;
    bool m_ChangedWhileDisabled = false;
    bool m_MovedWhileDisabled = false;
};

template <class TCall> void TMemDataNotifier::Each(TCall call)
{
    const std::vector<TMemDataListener*> listeners = m_Listeners;
    for (TMemDataListener* listener : listeners)
        if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) != m_Listeners.end())
            call(listener);
}
