#pragma once

#include <utility>

// Sets a guard flag for the life of the object and gives it back its value afterwards, so a pair of
// change handlers never loops.
class TGuard
{
public:
    explicit TGuard(bool& guard) : m_Guard(guard), m_Saved(std::exchange(guard, true)) {}
    ~TGuard() { m_Guard = m_Saved; }
    TGuard(const TGuard&) = delete;
    TGuard& operator=(const TGuard&) = delete;

private:
    bool& m_Guard;
    bool m_Saved;
};
